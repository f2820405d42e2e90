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

PSX_END_DECLS

#endif
