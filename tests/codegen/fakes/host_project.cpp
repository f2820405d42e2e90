/*
 * Lays out temporary project checkouts with a fake CLI, product and build tools, and reads back
 * what they recorded. The scripts leave files behind, which calls() and read_nul_separated turn
 * into argument lists. The fake CLI learns its record folder and plan from the environment, so
 * child_env or apply_env has to take effect before it runs.
 */
#include "fakes/host_project.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>

namespace host_test {

ScopedEnv::~ScopedEnv() {
    // Restoring backwards lets the oldest value win when a name was changed twice: with "a"
    // replaced by "b" and then by "c", the saved values are "a", "b", and "a" is put back last.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second)
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            ::unsetenv(it->first.c_str());
    }
}

void ScopedEnv::save(const std::string& name) {
    const char* old = std::getenv(name.c_str());
    // The value is copied because a later setenv may invalidate the pointer. An unset variable is
    // kept apart from an empty one, so that it is unset again and not left as "".
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

ScopedEnv& ScopedEnv::set(const std::string& name, const std::string& value) {
    save(name);
    ::setenv(name.c_str(), value.c_str(), 1);
    return *this;
}

ScopedEnv& ScopedEnv::unset(const std::string& name) {
    save(name);
    ::unsetenv(name.c_str());
    return *this;
}

void write_executable(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    vdz_test::write_file(path, text);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

std::vector<std::string> read_nul_separated(const fs::path& path) {
    std::string bytes = vdz_test::read_file(path);
    std::vector<std::string> parts;
    if (bytes.empty()) return parts;
    size_t start = 0;
    for (;;) {
        size_t end = bytes.find('\0', start);
        parts.push_back(bytes.substr(start, end == std::string::npos ? std::string::npos : end - start));
        // A NUL at the very end closes the last part and doesn't open another, while empty parts
        // in between are kept: the bytes a, NUL, NUL give "a" and "". A tail without a NUL still
        // counts as a part.
        if (end == std::string::npos || end + 1 == bytes.size()) break;
        start = end + 1;
    }
    return parts;
}

std::string python3_path() { return VDZ_TEST_PYTHON3; }

HostProject::HostProject(const std::string& folder_name) : root_(tmp_.path() / folder_name) {
    fs::create_directories(root_);
    fs::create_directories(tmp_.path() / "calls");
    write("game.toml", "[game]\nname = \"test\"\n");
    fs::path cli = fs::path(VDZ_SOURCE_DIR) / "tests/codegen/fakes/fake_cli.py";
    std::string script = vdz_test::read_file(cli);
    write_executable(root_ / "vavadadiz/vavadadiz_cli.py", script);
    // Both entry points get the same script.
    write_executable(root_ / "vavadadiz/tools/new_project_layout/update_disc_set.py", script);
}

void HostProject::write(const std::string& rel, const std::string& text) const {
    fs::path p = root_ / rel;
    fs::create_directories(p.parent_path());
    vdz_test::write_file(p, text);
}

void HostProject::add_game_dispatch() const { write(kGameDispatch, "/* game dispatch */\n"); }

void HostProject::add_bios_backend() const {
    write("vavadadiz/generated/SCPH1001_full.c", "/* bios */\n");
    write("vavadadiz/generated/SCPH1001_dispatch.c",
          "#include <stdint.h>\nconst void* SCPH1001_psx_bios_backend(void) { return 0; }\n");
}

fs::path HostProject::add_product() const {
    // The script finds its folder from $0, so it must be started by a path with a slash. It
    // empties product_argv first, so the file holds the last run only, and a run without arguments
    // reads back as an empty list.
    write_executable(product(),
                     "#!/bin/sh\n"
                     "d=${0%/*}\n"
                     ": > \"$d/product_argv\"\n"
                     "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$d/product_argv\"; done\n"
                     "pwd > \"$d/product_cwd\"\n");
    return product();
}

void HostProject::plan(const std::string& json) const { vdz_test::write_file(tmp_.path() / "plan.json", json); }

std::vector<std::vector<std::string>> HostProject::calls(const std::string& command) const {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(tmp_.path() / "calls")) {
        std::string name = e.path().filename().string();
        // A record's name is a four-character prefix followed by the subcommand. Comparing the
        // whole rest keeps a subcommand from matching a longer one that ends the same way.
        if (name.size() > 4 && name.substr(4) == command) files.push_back(e.path());
    }
    // Directory order is unspecified; sorting by name puts the prefixes in order.
    std::sort(files.begin(), files.end());
    std::vector<std::vector<std::string>> out;
    for (const fs::path& f : files) out.push_back(read_nul_separated(f));
    return out;
}

std::vector<std::string> HostProject::child_env() const {
    return {std::string(kRootVar) + "=" + root_.string(), "FAKE_CLI_RECORD_DIR=" + (tmp_.path() / "calls").string(),
            "FAKE_CLI_PLAN=" + (tmp_.path() / "plan.json").string(), "BRAMCOR_PYTHON=" + python3_path()};
}

void HostProject::apply_env(ScopedEnv& env) const {
    for (const std::string& kv : child_env()) {
        // Splits at the first '=', so a value may contain more of them.
        size_t eq = kv.find('=');
        env.set(kv.substr(0, eq), kv.substr(eq + 1));
    }
}

FakeTools::FakeTools(const fs::path& dir) : dir_(dir) { fs::create_directories(dir_); }

FakeTools& FakeTools::add_standard_set() {
    for (const char* name : {"cmake", "ninja", "cc", "c++", "python3"}) add(name);
    return *this;
}

FakeTools& FakeTools::add(const std::string& name, const std::string& body) {
    write_executable(dir_ / name, "#!/bin/sh\n" + body + "\n");
    return *this;
}

FakeTools& FakeTools::remove(const std::string& name) {
    // Removing a tool that isn't there is no error.
    fs::remove(dir_ / name);
    return *this;
}

} // namespace host_test
