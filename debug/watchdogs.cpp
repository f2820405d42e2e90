// The watchdogs' start-up calls. Neither watchdog runs in this build; the freeze
// watchdog's subject is kept for the reports.
#include <cstring>

#include "debug/debug_hooks.h"

namespace {
char s_freeze_subject[32] = "psx-runtime";
int s_freeze_paused = 0;
}

extern "C" {

void freeze_heartbeat_start(const char* name) {
    if (!name || !*name) return;
    std::strncpy(s_freeze_subject, name, sizeof s_freeze_subject - 1);
    s_freeze_subject[sizeof s_freeze_subject - 1] = '\0';
}
const char* freeze_heartbeat_name(void) { return s_freeze_subject; }
void starvation_watchdog_heartbeat(void) {}
void freeze_heartbeat_set_paused(int paused) { s_freeze_paused = paused ? 1 : 0; }
int freeze_heartbeat_paused(void) { return s_freeze_paused; }
void starvation_ring_reset(void) {}
}
