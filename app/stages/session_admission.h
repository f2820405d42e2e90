// The first stage of a game session after the launcher: the session is admitted step by
// step (preparation worker, disc, mods, session reset, BIOS, program-set lock, guest
// memory), each failing step refusing the start with its own reason.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/settings/game_config_apply.h"
#include "app/stages/run_settings.h"

struct StartupOptions;

namespace psx::app {

// main's locals that the session set-up reads and fills, from admission to machine start.
struct SessionSetup {
    StartupOptions& opts;
    GameStartValues& start;
    RunSettings& run;
    const char* argv0 = nullptr;
    bool netplay = false;

    std::filesystem::path disc_path; // chosen so far; the chosen disc after admission
    std::string session_disc;        // what the drive mounts ("" for none)
    std::string session_bios;        // what guest memory is built from
    int remembered_disc = 0;         // the roster's remembered selection (1-based, 0 none)
};

// main's locals as the earlier stages left them.
SessionSetup session_setup_from(StartupOptions& opts, GameStartValues& start, RunSettings& run, const char* argv0);

// The netplay flag: --netplay or any of the match options, or a launcher netplay launch.
bool session_is_netplay(const StartupOptions& opts);

// Steps A1 to A11. -1 to go on; otherwise the exit status (the reason is printed and, for
// every step but the session reset and the required-content check, recorded).
int admit_session(SessionSetup& s);

// The session-start reset; false after printing why the session cannot run.
bool reset_session_runtime(bool netplay, RunSettings& run, GameStartValues& start);

// Incremented at every session start; restarts at 1 after 0 or all ones.
uint64_t session_number();
uint64_t advance_session_number();
void set_session_number_for_tests(uint64_t n);

} // namespace psx::app
