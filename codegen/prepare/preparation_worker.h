// The preparation worker: before a session starts, on a thread of its own, it decides
// where captured code is stored, initialises the compiled-code loader, finds the toolchain
// beside the executable and hands the background compile its command. A hard failure is
// thrown; start-up keeps it and refuses to start the game.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace psx::prepare {

namespace fs = std::filesystem;

// What start-up read from game.toml and the command line.
struct OverlayWorkerInputs {
    std::string program_path; // argv[0]
    fs::path exe_dir;         // the executable's directory as start-up found it; empty: from program_path
    fs::path project_root;
    std::string game_id;
    bool capture_history = false;
    std::string capture_history_dir;
    uint32_t config_hash = 0;
    std::vector<uint32_t> native_block_list;
    std::string backend;
    std::optional<std::string> game_toml_path;
    bool autocompile_cmd_given = false;
    std::string autocompile_cmd;
    bool tcc_autocompile_cmd_given = false;
    std::string tcc_autocompile_cmd;
};

// The thread body.
void overlay_prepare_worker(const OverlayWorkerInputs& in);

// Start-up's handle on the worker thread: the inputs stay in start-up's frame until the
// join, and whatever the worker throws comes back from join instead of ending the process.
class OverlayWorkerThread {
  public:
    void start(const OverlayWorkerInputs& in);
    // Null when the worker finished (or never started); joining twice is harmless.
    std::exception_ptr join();
    ~OverlayWorkerThread() { join(); }

  private:
    std::thread thread_;
    std::exception_ptr failure_;
};

// The store or root value against its base: the value itself when absolute.
fs::path resolve_overlay_capture_path(const fs::path& base, const std::string& value);

// PSX_OVERLAY_CAPTURES / PSX_OVERLAY_CAPTURE_ROOT from an environment file, with the
// directory relative values resolve against.
struct CaptureEnvValues {
    std::string store;
    std::string root;
    fs::path base;
};
// Reads one environment file into values (later lines override); false when it cannot be opened.
bool read_capture_env_file(const fs::path& file, CaptureEnvValues* values);
// The process environment, then the files: project root ".vavadadiz.env", ".env", then
// ".vavadadiz.env" beside the executable and in up to seven folders above it.
CaptureEnvValues find_capture_env(const fs::path& project_root, const fs::path& exe_dir);

// The store path (steps of choosing and creating its folder), before it is handed over.
fs::path choose_capture_store(const CaptureEnvValues& values, const fs::path& exe_dir, const std::string& game_id);

// The toolchain's compiler from compiler.txt's first line; throws on a broken bundle.
fs::path resolve_overlay_compiler_path(const fs::path& toolchain_dir, const std::string& line);

// Everything the composed default command names.
struct AutocompilePaths {
    fs::path python, toolchain, store, ravedailer, cache, compiler, tcc;
    std::optional<std::string> game_toml;
    bool zad = false;
};
// The default compile command as the words of its argument vector.
std::vector<std::string> compose_autocompile_command(const AutocompilePaths& paths, const std::string& word);

} // namespace psx::prepare
