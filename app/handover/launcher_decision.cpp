/*
 * Decides whether the launcher window opens, from one plain input record gathered from flags,
 * options and environment. decide_launcher also publishes the answer in a global.
 */
#include "app/handover/launcher_decision.h"

#include "app/app_switches.h"
#include "app/stages/startup_flags.h"
#include "app/stages/startup_options.h"

namespace psx::app {

// Gives the same answer as launcher_path_taken for every input, so a change to one rule belongs in
// both. With both switches given and a visible window, the launcher runs.
bool launcher_verdict(const LauncherDecisionInput& in) {
    if (in.headless) return false;
    if (in.launcher_requested || in.no_launcher) return in.launcher_requested && !in.hidden_window;
    if (in.hidden_window) return false;
    return !in.no_launcher_env && !in.skip_setting;
}

bool launcher_path_taken(const LauncherDecisionInput& in) {
    if (in.headless || in.hidden_window) return false;
    if (in.launcher_requested) return true;
    return !in.no_launcher_env && !in.no_launcher && !in.skip_setting;
}

LauncherDecisionInput launcher_decision_input(const StartupOptions& opts, bool skip_setting) {
    LauncherDecisionInput in;
    in.headless = g_headless != 0;
    in.hidden_window = g_hidden_window != 0;
    in.launcher_requested = opts.launcher_requested;
    in.no_launcher = opts.no_launcher;
    in.no_launcher_env = kAppSwitches.no_launcher.get();
    in.skip_setting = skip_setting;
    return in;
}

// Each call overwrites the global, so the latest decision stands.
bool decide_launcher(const StartupOptions& opts, bool skip_setting) {
    const bool runs = launcher_verdict(launcher_decision_input(opts, skip_setting));
    g_launcher_runs = runs ? 1 : 0;
    return runs;
}

} // namespace psx::app
