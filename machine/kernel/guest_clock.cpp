#include "machine/kernel/guest_clock.h"

extern "C" {

uint64_t psx_cycle_count = 0;
uint32_t g_psx_cyc_batch = 0;
uint32_t g_psx_cyc_batch_limit = 0;
uint32_t* g_psx_cyc_local_acc = nullptr;
uint32_t g_psx_cyc_bb_defer = 0;
uint64_t psx_next_service_cycle = 0;
uint32_t psx_in_device_service = 0;

uint64_t psx_get_cycle_count(void) {
    return psx_cycle_count + g_psx_cyc_batch + (g_psx_cyc_local_acc ? *g_psx_cyc_local_acc : 0);
}

void psx_cycle_batch_discard(void) {
    if (g_psx_cyc_local_acc) {
        *g_psx_cyc_local_acc = 0;
        g_psx_cyc_local_acc = nullptr;
    }
    g_psx_cyc_bb_defer = 0;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
}

}  // extern "C"

// Devices are stepped by the device service once it exists; nothing to catch up yet.
extern "C" void psx_devices_mmio_sync(void) {}
