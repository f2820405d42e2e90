/* The three root counters (timers 0-2), raising interrupt lines 4-6. */
#ifndef VDZ_MACHINE_INTERRUPTS_ROOT_COUNTERS_H
#define VDZ_MACHINE_INTERRUPTS_ROOT_COUNTERS_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT uint32_t timers_read(uint32_t addr);
PSX_EXPORT void timers_write(uint32_t addr, uint32_t value);
/* Cycles until the next timer interrupt among the lines enabled in irq_mask. */
PSX_EXPORT uint32_t timers_cycles_to_irq(uint32_t irq_mask);
PSX_EXPORT void timers_advance(uint32_t cycles);

PSX_END_DECLS

#endif
