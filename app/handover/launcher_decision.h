// Whether the launcher window runs before the game.
#pragma once

struct StartupOptions;

namespace psx::app {

struct LauncherDecisionInput {
    bool headless = false;
    bool hidden_window = false;
    bool launcher_requested = false;
    bool no_launcher = false;
    bool no_launcher_env = false; // PSX_NO_LAUNCHER present, whatever its value
    bool skip_setting = false;    // settings.toml asks to skip it (second decision on)
};

// The verdict: --launcher wins over --no-launcher unless the run is headless or hidden.
bool launcher_verdict(const LauncherDecisionInput& in);
// The last check before the window opens. A headless or hidden run never gets the
// launcher, even when it was asked for.
bool launcher_path_taken(const LauncherDecisionInput& in);

// The input as the flags, the options and the environment stand now.
LauncherDecisionInput launcher_decision_input(const StartupOptions& opts, bool skip_setting);
// Computes the verdict into g_launcher_runs and returns it.
bool decide_launcher(const StartupOptions& opts, bool skip_setting);

} // namespace psx::app
