#include "machine/kernel/idle_skip.h"

#include <algorithm>
#include <cstdlib>

#include "machine/clock/clock_units.h"
#include "machine/dma/dma.h"
#include "machine/interrupts/frame_clock.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/interrupts/root_counters.h"
#include "machine/kernel/kernel_switches.h"
#include "machine/seams/devices.h"
#include "machine/seams/netplay.h"
#include "machine/seams/savestate.h"

// Only the setting is resolved until the loop detector is built; nothing is skipped.
extern "C" {

int32_t g_idle_skip_enabled = -1;

int psx_idle_skip_is_enabled(void) {
    if (g_idle_skip_enabled < 0) g_idle_skip_enabled = psx::switches::kIdleSkip.get() ? 1 : 0;
    if (psx_netplay_active() || psx_selfcheck_enabled()) return 0;
    return g_idle_skip_enabled;
}

void psx_idle_note_check(CPUState*, uint32_t) {}
void psx_idle_skip_resync_after_restore(void) {}

uint32_t devices_cycles_to_next_idle_event(void) {
    const uint32_t mask = i_mask;
    uint32_t d = interrupts_cycles_to_vblank();
    d = std::min(d, timers_cycles_to_irq(mask));
    d = std::min(d, cdrom_cycles_to_irq(mask));
    d = std::min(d, dma_cycles_to_deliverable_irq(mask));
    d = std::min(d, sio_cycles_to_irq(mask));
    if (mask & (1u << PSX_IRQ_SPU)) d = std::min(d, psx_spu_sample_event_cycles_to_next());
    return d ? d : 1;
}

uint32_t psx_idle_cycles_to_next_observable_event(void) { return devices_cycles_to_next_idle_event(); }

} // extern "C"

namespace {
[[maybe_unused]] const bool s_restore_listener = (psx::clock_on_restore(psx_idle_skip_resync_after_restore), true);
}
