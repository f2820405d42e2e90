/* The three root counters (timers 0-2), raising interrupt lines 4-6. */
#ifndef VDZ_MACHINE_INTERRUPTS_ROOT_COUNTERS_H
#define VDZ_MACHINE_INTERRUPTS_ROOT_COUNTERS_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

#define PSX_TIMER_SOURCE_WIRE_BYTES 60u

typedef struct RootCounter {
    uint16_t count;
    uint32_t mode;
    uint16_t target;
    uint32_t toggle;
} RootCounter;

PSX_EXPORT extern const uint32_t timer_irq[3];
PSX_EXPORT extern uint64_t g_timer_irq_fired[3];

/* Reads the source profiles (a bad one ends the process with status 4) and resets. */
PSX_EXPORT void timers_init(void);
PSX_EXPORT uint32_t timers_read(uint32_t addr);
PSX_EXPORT void timers_write(uint32_t addr, uint32_t value);
/* Cycles until the next timer interrupt among the lines enabled in irq_mask. */
PSX_EXPORT uint32_t timers_cycles_to_irq(uint32_t irq_mask);
PSX_EXPORT void timers_advance(uint32_t cycles);
PSX_EXPORT void timer_fire_irq(int i);
/* Older stepping entry kept for compiled code; the device service does not use it. */
PSX_EXPORT void timers_tick(uint32_t cycles, uint32_t aux);

PSX_EXPORT void timers_get_snapshot(uint16_t counts[3], uint32_t modes[3], uint16_t targets[3], uint32_t toggles[3],
                                    uint32_t remainders[3]);
PSX_EXPORT void timers_set_snapshot(const uint16_t counts[3], const uint32_t modes[3], const uint16_t targets[3],
                                    const uint32_t toggles[3], const uint32_t remainders[3]);
PSX_EXPORT void timers_get_debug(uint32_t i, uint32_t* count, uint32_t* target, uint32_t* mode, uint64_t* fired);

PSX_EXPORT int timers_source_active(void);
PSX_EXPORT int timers_source_raster_enabled(void);
PSX_EXPORT int timers_source_hblank_counter_read(uint32_t addr);
PSX_EXPORT size_t timers_source_wire_bytes(void);
PSX_EXPORT void timers_source_wire_write(uint8_t* buf);
PSX_EXPORT int timers_source_wire_read(const uint8_t* buf, size_t size);
/* The raster clock's reports: kind 1 horizontal blank, kind 2 VBlank level change. */
PSX_EXPORT void timers_source_raster_event(void* unused, uint64_t cycle, int kind, int level);
PSX_EXPORT void timers_source_raster_finish(uint64_t cycle);
PSX_EXPORT int timers_source_perturb(const char* name);

PSX_END_DECLS

#endif
