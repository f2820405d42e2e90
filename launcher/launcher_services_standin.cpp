// Stand-in for the launcher services whose own work lands later: the console settings
// file, the START FROM hand-over, the bind stores, colour emoji, the moderation list and
// cover downloads. Each answers as a console with none of them: nothing read, nothing
// written, no emoji backend. The services' own files replace this one whole.
#include "launcher/launcher_services.h"

bool launcher_settings_supported(const OstrelLauncherCGameInfo*) { return false; }
void launcher_settings_load(OstrelLauncherCSettings*, const OstrelLauncherCGameInfo*) {}
void launcher_settings_save(const OstrelLauncherCSettings*, const OstrelLauncherCSettings*,
                            const OstrelLauncherCGameInfo*) {}

void psx_start_from_load(LauncherModel*, const char*, const char*) {}
void psx_start_from_apply(LauncherModel*, int) {}

void launcher_binds_load(LauncherModel*, const char*, const char*) {}
void launcher_binds_sync_psx_pad_sources(LauncherModel*, const LauncherPadDevice*, int) {}
void launcher_binds_hydrate_snes_pad_names(LauncherModel*, const LauncherPadDevice*, int) {}
void launcher_binds_set_pad_button(LauncherModel*, int, int, int, int, int) {}
void launcher_binds_set_button_slot(LauncherModel*, int, int, int, int) {}
void launcher_binds_set_button(LauncherModel*, int, int, int) {}
void launcher_binds_set_field(LauncherModel*, int, int, int, int, int) {}
void launcher_binds_set_camera(LauncherModel*, int, int) {}
void launcher_binds_set_hotkey_key(LauncherModel*, int, int, int, int) {}
void launcher_binds_prepare_psx_launch(LauncherModel*, const LauncherPadDevice*, int) {}

const char* ostrel_emoji_backend_name() { return "none"; }
int ostrel_emoji_flags_load(const char*) { return 0; }
void ostrel_emoji_flags_free() {}

void ostrel_moderation_load(const char*) {}

int launcher_cover_check_file(const char*) { return 0; }
