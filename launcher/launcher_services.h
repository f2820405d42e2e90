// Services the launcher's entry and window loop call around the screens: the console
// settings file, the START FROM hand-over, the bind stores, colour emoji and the flag
// sheet, the moderation list and downloaded cover art.
#pragma once

#include <cstdint>

#include "launcher/launcher_c_api.h"
#include "launcher/launcher_input.h"

struct LauncherModel;

// The console settings file (config.ini): whether the console keeps one, reading it into
// a block, and writing the keys that differ from the snapshot.
bool launcher_settings_supported(const OstrelLauncherCGameInfo* game);
void launcher_settings_load(OstrelLauncherCSettings* settings, const OstrelLauncherCGameInfo* game);
void launcher_settings_save(const OstrelLauncherCSettings* now, const OstrelLauncherCSettings* snapshot,
                            const OstrelLauncherCGameInfo* game);

// START FROM: the scan of slots and replays (saves_dir null: the default folder), and the
// choice handed to the runtime through the environment.
void psx_start_from_load(LauncherModel* m, const char* base_path, const char* saves_dir);
void psx_start_from_apply(LauncherModel* m, int suppress);

// Bind stores.
void launcher_binds_load(LauncherModel* m, const char* config_ini_path, const char* keybinds_ini_path);
void launcher_binds_sync_psx_pad_sources(LauncherModel* m, const LauncherPadDevice* devices, int count);
void launcher_binds_hydrate_snes_pad_names(LauncherModel* m, const LauncherPadDevice* devices, int count);
// kind 0 clears, 1 button, 2 axis (direction -1 or +1); players from 1.
void launcher_binds_set_pad_button(LauncherModel* m, int player, int slot, int kind, int number, int direction);
void launcher_binds_set_button_slot(LauncherModel* m, int player, int button, int slot, int code);
void launcher_binds_set_button(LauncherModel* m, int player, int button, int scancode);
void launcher_binds_set_field(LauncherModel* m, int player, int button, int slot, int field, int value);
void launcher_binds_set_camera(LauncherModel* m, int action, int scancode);
void launcher_binds_set_hotkey_key(LauncherModel* m, int hotkey, int slot, int scancode, int modifiers);
void launcher_binds_prepare_psx_launch(LauncherModel* m, const LauncherPadDevice* devices, int count);

// Colour emoji and the flag sheet: the backend's name ("none" without one), and the sheet
// loaded from a PNG (0 when it cannot be).
const char* ostrel_emoji_backend_name();
int ostrel_emoji_flags_load(const char* path);
void ostrel_emoji_flags_free();

// The moderation list of the lobby screens, read from the assets folder.
void ostrel_moderation_load(const char* base_dir);

// Whether a downloaded cover picture at path is complete and may be shown.
int launcher_cover_check_file(const char* path);
