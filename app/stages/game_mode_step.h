// Game mode (a console-like session such as gamescope or Steam's gamepad UI): the game
// goes fullscreen and the launcher runs only while there is no disc to play yet.
#pragma once

#include "app/settings/game_config_apply.h"
#include "app/stages/run_settings.h"

struct StartupOptions;

namespace psx::app {

// Decides game mode from the environment and --game-mode / --no-game-mode and, when it
// holds for a visible run, settles no_launcher and the fullscreen setting. Returns
// whether game mode changed anything.
bool game_mode_step(StartupOptions& opts, const GameStartValues& start, RunSettings& run);

// The last check before the launcher window: whether the launcher path is taken.
bool final_launcher_decision(const StartupOptions& opts, const RunSettings& run);

} // namespace psx::app
