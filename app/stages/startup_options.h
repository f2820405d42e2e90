// The start-up record the command line fills, and the scan that fills it.
#pragma once

#include <string>
#include <vector>

#include "netplay/netplay_config.h"

// One instance on main's frame for the whole process; texts point into the argument
// vector or the argument store and stay valid until exit.
struct StartupOptions {
    const char* bios_path = "bios/SCPH1001.BIN";
    bool bios_chosen = false;
    bool positional_taken = false;
    const char* game_config_path = nullptr;
    const char* disc_path = nullptr;
    const char* memcard_dir = nullptr;
    int renderer = -1; // -1 none, 0 software, 1 OpenGL, 2 Vulkan
    const char* window_title = nullptr;
    bool launcher_requested = false;
    bool launcher_disc_check = false;
    bool no_launcher = false;
    int game_mode_request = -1; // -1 none, 0 off, 1 on
    int debug_port = -1;        // -1: no debug server; 0 takes the server's own default
    PsxNetplayConfig netplay{};
};

namespace psx::app {

// Copies of path values. Reserved to the argument count before the scan and never grown
// past it, so the pointers handed out never move.
class ArgumentStore {
  public:
    explicit ArgumentStore(int argc);
    const char* keep(std::string text);

  private:
    std::vector<std::string> texts_;
};

// Value of the path option at argv[i] (a further argument must exist). Takes as many of
// the following words, joined by spaces, as name an existing file, so that an unquoted
// path with spaces works; leaves i on the last argument consumed.
const char* read_path_arg(int argc, char** argv, int& i, ArgumentStore& store);

// Defaults, with the netplay record from its defaults and the environment.
void startup_options_defaults(StartupOptions& opts);
// The option scan over argv[1..argc-1]. Unknown options are ignored.
void scan_options(int argc, char** argv, StartupOptions& opts, ArgumentStore& store);
// PSX_HEADLESS and PSX_HIDDEN_WINDOW, read after the scan.
void apply_startup_env(StartupOptions& opts);

} // namespace psx::app
