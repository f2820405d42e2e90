// The launcher hand-over: the settings record and block seeded from the values in
// effect, the game-info record, the launcher window, and its outcome acted on.
#pragma once

#include "app/settings/game_config_apply.h"
#include "config/user_settings.h"

struct StartupOptions;

namespace psx::app {

// The player's settings record as the launcher is shown it: the values in effect, with
// presence flags where settings.toml or start-up gave them.
VAVAdadizV4::UserSettings seed_launcher_record(const StartupOptions& opts, const GameStartValues& start);

// Runs the launcher and acts on its outcome. -1 to start the session; otherwise the exit
// status (window closed 0, a verification that asked to stop 1).
int run_launcher_handover(StartupOptions& opts, const char* argv0, GameStartValues& start);

} // namespace psx::app
