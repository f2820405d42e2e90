// The freeze watchdog's subject and pause flag, kept for the reports (the watchdogs' own
// bodies are the debug server's stand-ins).
#include <cstring>

#include "debug/rings/debug_hooks.h"

namespace {
char s_freeze_subject[32] = "psx-runtime";
int s_freeze_paused = 0;
} // namespace

extern "C" {

void freeze_heartbeat_start(const char* name) {
    if (!name || !*name) return;
    std::strncpy(s_freeze_subject, name, sizeof s_freeze_subject - 1);
    s_freeze_subject[sizeof s_freeze_subject - 1] = '\0';
}
const char* freeze_heartbeat_name(void) { return s_freeze_subject; }
void freeze_heartbeat_set_paused(int paused) { s_freeze_paused = paused ? 1 : 0; }
int freeze_heartbeat_paused(void) { return s_freeze_paused; }
}
