// Project checkouts, fake build tools and environment scopes for the setup-host tests.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace host_test {

namespace fs = std::filesystem;

constexpr const char* kProductName = "Rivu_Vized_Ozuri_Rurazirora";
constexpr const char* kRootVar = "RIVU_VIZED_OZURI_OSTREL_PROJECT_ROOT";
constexpr const char* kGameDispatch = "generated/SLZX_640.27_dispatch.c";

// Sets or unsets environment variables for a scope and restores the old values.
class ScopedEnv {
  public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv();
    ScopedEnv& set(const std::string& name, const std::string& value);
    ScopedEnv& unset(const std::string& name);

  private:
    void save(const std::string& name);
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

void write_executable(const fs::path& path, const std::string& text);
std::vector<std::string> read_nul_separated(const fs::path& path);
// A Python 3 that runs without any PATH (the tests narrow PATH to fake tools).
std::string python3_path();

// A project checkout in a temporary folder, with the fake generator CLI in place of the real one.
class HostProject {
  public:
    // folder_name may hold any bytes a file name can.
    explicit HostProject(const std::string& folder_name = "project");
    const fs::path& temp() const { return tmp_.path(); }
    const fs::path& root() const { return root_; }
    fs::path build_dir() const { return root_ / "build-release"; }
    fs::path product() const { return build_dir() / kProductName; }

    void write(const std::string& rel, const std::string& text) const;
    void add_game_dispatch() const;
    void add_bios_backend() const;
    void add_sources() const {
        add_game_dispatch();
        add_bios_backend();
    }
    // A product that records its arguments ("product_argv", NUL-separated) and working
    // folder ("product_cwd") beside itself.
    fs::path add_product() const;
    void plan(const std::string& json) const;
    // The recorded calls of one subcommand, oldest first.
    std::vector<std::vector<std::string>> calls(const std::string& command) const;

    // Environment the fake CLI and project discovery need, for a child ("NAME=value") or
    // for this process.
    std::vector<std::string> child_env() const;
    void apply_env(ScopedEnv& env) const;

  private:
    vdz_test::TempDir tmp_;
    fs::path root_;
};

// A folder of fake build tools: /bin/sh scripts that use shell built-ins only, so that
// PATH can be narrowed to this folder.
class FakeTools {
  public:
    explicit FakeTools(const fs::path& dir);
    // cmake, ninja, cc, c++ and python3, each answering with status 0.
    FakeTools& add_standard_set();
    FakeTools& add(const std::string& name, const std::string& body = "exit 0");
    FakeTools& remove(const std::string& name);
    const fs::path& dir() const { return dir_; }

  private:
    fs::path dir_;
};

} // namespace host_test
