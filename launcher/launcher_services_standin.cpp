// Stand-in for the launcher services whose own work lands later: the START FROM hand-over
// and colour emoji. Each answers as a console with none of them: nothing read, nothing
// written, no emoji backend. The services' own files replace this one whole.
#include "launcher/launcher_services.h"

void psx_start_from_load(LauncherModel*, const char*, const char*) {}
void psx_start_from_apply(LauncherModel*, int) {}

const char* ostrel_emoji_backend_name() { return "none"; }
int ostrel_emoji_flags_load(const char*) { return 0; }
void ostrel_emoji_flags_free() {}
