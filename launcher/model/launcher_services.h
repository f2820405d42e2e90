// Services the launcher's entry and window loop call around the screens: the console
// settings file, the START FROM hand-over, the bind stores, colour emoji and the flag
// sheet, the moderation list and downloaded cover art.
#pragma once

#include <cstdint>

#include "launcher/launcher_c_api.h"
#include "launcher/bindings/console_binds.h"
#include "launcher/media/cover_art.h"
#include "launcher/emoji/emoji.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/platform/launcher_input.h"
#include "launcher/net/moderation_list.h"
#include "launcher/bindings/pad_assign.h"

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


// The moderation list of the lobby screens, read from the assets folder.

// Whether a downloaded cover picture at path is complete and may be shown.
