// After game.toml: the player's settings.toml over the title's values, the legacy and
// presentation switches, the writable-state folder, the game options, the mod runtime and
// the compiled-code preparation worker; later, the launcher's baseline.
#pragma once

#include <exception>
#include <filesystem>

#include "app/settings/game_config_apply.h"
#include "app/stages/run_settings.h"
#include "config/user_settings.h"

struct StartupOptions;

namespace psx::app {

// Step 1: settings.toml beside the executable. A file that does not parse is moved to
// "settings.toml.bad" (replacing an older one) and the player is warned; the record then
// holds no player settings.
VAVAdadizV4::UserSettings read_player_settings(const char* argv0, GameStartValues& start, RunSettings& run);

// Step 2: each value settings.toml sets replaces the title's.
void apply_player_settings(const VAVAdadizV4::UserSettings& settings, StartupOptions& opts, const char* argv0,
                           GameStartValues& start, RunSettings& run);

// Step 3: legacy values the mods own now, then the presentation switches.
void apply_presentation_switches(RunSettings& run);

// Step 4: --memcard-dir. False when the folder could not be created (the start is refused).
bool apply_memcard_dir(const StartupOptions& opts, const char* argv0, GameStartValues& start, RunSettings& run,
                       int warnings_before);

// Step 6: game_options.toml beside game.toml arms the options' persistence file.
void arm_game_options(const StartupOptions& opts, const GameStartValues& start);

// Steps 1 to 8. -1 to go on; otherwise the exit status.
int prepare_run(StartupOptions& opts, const char* argv0, GameStartValues& start);

// Step 9: the launcher's player-settings provider from the values in effect and what
// settings.toml holds now.
void seed_launcher_baseline(const GameStartValues& start, RunSettings& run);

// The preparation worker started by step 8: waits for it and hands back what it threw
// (null when it finished or never started).
std::exception_ptr join_preparation_worker();
bool preparation_worker_started();

} // namespace psx::app
