#include "machine/interrupts/frame_clock.h"

// No frame clock until the VBlank and raster clocks are built: no events.
extern "C" {
uint32_t interrupts_cycles_to_vblank(void) { return 0xFFFFFFFFu; }
void interrupts_advance_cycles(uint32_t) {}
void interrupts_service_scheduled_events(void) {}
uint32_t psx_spu_sample_event_cycles_to_next(void) { return 0xFFFFFFFFu; }
void psx_spu_sample_event_service(void) {}
}
