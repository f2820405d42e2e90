/* VBlank, raster and field clocks, and the SPU sample events. */
#ifndef VDZ_MACHINE_INTERRUPTS_FRAME_CLOCK_H
#define VDZ_MACHINE_INTERRUPTS_FRAME_CLOCK_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT uint32_t interrupts_cycles_to_vblank(void);
PSX_EXPORT void interrupts_advance_cycles(uint32_t cycles);
PSX_EXPORT void interrupts_service_scheduled_events(void);
PSX_EXPORT uint32_t psx_spu_sample_event_cycles_to_next(void);
PSX_EXPORT void psx_spu_sample_event_service(void);
/* Guest cycles since the last VBlank edge. */
PSX_EXPORT uint32_t interrupts_cycles_since_vblank(void);
/* Guest cycle at which the SIO activity sequence last changed. */
PSX_EXPORT uint64_t interrupts_sio_change_cycle(void);
/* Takes the SIO sequence anew with the current cycle as its change cycle (init and restores). */
PSX_EXPORT void interrupts_sio_seq_resync(void);

PSX_END_DECLS

#ifdef __cplusplus
#include <vector>
namespace psx {
/* Test seam: one scripted device event `cycles` ahead of now (0xFFFFFFFF: none). When the
 * clock steps onto it, on_event runs (when set) and the event is gone. */
void frame_clock_test_arm_event(uint32_t cycles, void (*on_event)());
/* Sizes of the advances the device service made since the last reset. */
const std::vector<uint32_t>& frame_clock_test_steps();
void frame_clock_test_reset();
}  // namespace psx
#endif

#endif
