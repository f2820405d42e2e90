/*
 * Turns the environment's game-mode signals and the command-line request into a launcher choice
 * and a fullscreen setting. game_mode_step writes its answer into the options and run settings it
 * is given, and final_launcher_decision reads both, so the step has to run first.
 */
#include "app/stages/game_mode_step.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/app_switches.h"
#include "app/handover/launcher_decision.h"
#include "app/stages/startup_flags.h"
#include "app/stages/startup_options.h"
#include "machine/core/game_mode.h"

namespace psx::app {

bool game_mode_step(StartupOptions& opts, const GameStartValues& start, RunSettings& run) {
    PsxGameModeInput in{};
    in.psx_game_mode = kAppSwitches.game_mode.get();
    in.xdg_current_desktop = kAppSwitches.xdg_current_desktop.get();
    in.gamescope_wayland_display = kAppSwitches.gamescope_wayland_display.get();
    in.steam_gamepad_ui = kAppSwitches.steam_gamepad_ui.get();
    in.override_mode = opts.game_mode_request;
    const char* reason = "";
    // A headless or hidden-window run returns here with opts and run untouched.
    if (!psx_game_mode_detect(&in, &reason) || g_headless || g_hidden_window) return false;

    std::error_code ec;
    // The error_code overload makes a failed existence check count as no disc instead of throwing.
    const bool disc_set_up =
        opts.disc_path || (!start.default_disc_path.empty() && std::filesystem::exists(start.default_disc_path, ec));
    const bool launcher_first = disc_set_up ? opts.launcher_requested && !opts.no_launcher : !opts.no_launcher;
    const char* outcome;
    if (launcher_first) {
        opts.no_launcher = false;
        outcome = "launcher first (no disc set up yet)";
    } else {
        opts.no_launcher = true;
        // Only 0 is raised to 1; another value stays as it was set.
        if (run.fullscreen == 0) run.fullscreen = 1;
        outcome = "no launcher";
    }
    std::printf("vavadadiz: game mode (%s): fullscreen, %s\n", reason ? reason : "", outcome);
    return true;
}

bool final_launcher_decision(const StartupOptions& opts, const RunSettings& run) {
    return launcher_path_taken(launcher_decision_input(opts, run.skip_launcher));
}

} // namespace psx::app
