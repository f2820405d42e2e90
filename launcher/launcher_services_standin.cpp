// Stand-in for the launcher service whose own work lands later: the START FROM hand-over.
// It answers as a console without it: nothing read, nothing written. The service's own file
// replaces this one whole.
#include "launcher/launcher_services.h"

void psx_start_from_load(LauncherModel*, const char*, const char*) {}
void psx_start_from_apply(LauncherModel*, int) {}
