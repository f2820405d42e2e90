#include "machine/kernel/idle_skip.h"

#include <cstdlib>

#include "machine/seams/netplay.h"
#include "machine/seams/savestate.h"

// Only the setting is resolved until the loop detector is built; nothing is skipped.
extern "C" {

int32_t g_idle_skip_enabled = -1;

int psx_idle_skip_is_enabled(void) {
    if (g_idle_skip_enabled < 0) {
        const char* v = getenv("PSX_IDLE_SKIP");
        g_idle_skip_enabled = v && v[0] == '1' ? 1 : 0;
    }
    if (psx_netplay_active() || psx_selfcheck_enabled()) return 0;
    return g_idle_skip_enabled;
}

void psx_idle_note_check(CPUState*, uint32_t) {}
void psx_idle_skip_resync_after_restore(void) {}

} // extern "C"
