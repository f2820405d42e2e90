// Stand-in for the launcher services whose own work lands later: the console settings
// file and the START FROM hand-over. Each answers as a console with none of them: nothing
// read, nothing written. The services' own files replace this one whole.
#include "launcher/launcher_services.h"

bool launcher_settings_supported(const OstrelLauncherCGameInfo*) { return false; }
void launcher_settings_load(OstrelLauncherCSettings*, const OstrelLauncherCGameInfo*) {}
void launcher_settings_save(const OstrelLauncherCSettings*, const OstrelLauncherCSettings*,
                            const OstrelLauncherCGameInfo*) {}

void psx_start_from_load(LauncherModel*, const char*, const char*) {}
void psx_start_from_apply(LauncherModel*, int) {}
