#include "machine/kernel/bios_hle.h"

#include "codegen/bios/bios_registry.h"

namespace {
bool s_events_on = false;
bool s_boot_skip_on = false;
bool s_boot_skip_done = false;
}  // namespace

extern "C" {

PsxBiosHleHook g_psx_bios_hle_hook = nullptr;

// Every table call runs the BIOS's own code until the event functions are carried out here.
int bios_hle_dispatch(CPUState* ctx, uint32_t pc) { return 0; }

void psx_bios_hle_configure(int events, int boot_skip) {
    s_events_on = events && psx_bios_image.deliver_event_ret != 0;
    s_boot_skip_on = boot_skip && psx_bios_image.shell_entry_phys != 0;
    s_boot_skip_done = false;
    g_psx_bios_hle_hook = (s_events_on || s_boot_skip_on) ? bios_hle_dispatch : nullptr;
}

int psx_bios_hle_events_on(void) { return s_events_on; }
int psx_bios_hle_boot_skip_on(void) { return s_boot_skip_on; }

}  // extern "C"
