/* Idle-loop skip: jumps guest time over polling loops that wait for an interrupt. */
#ifndef VDZ_MACHINE_KERNEL_IDLE_SKIP_H
#define VDZ_MACHINE_KERNEL_IDLE_SKIP_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* -1 until resolved from "PSX_IDLE_SKIP" or the configuration. */
PSX_EXPORT extern int32_t g_idle_skip_enabled;

PSX_EXPORT int psx_idle_skip_is_enabled(void);
/* Called by the interrupt check at an idle poll point; may advance guest time. */
PSX_EXPORT void psx_idle_note_check(CPUState* ctx, uint32_t pc);
/* Cycles until the next event that could end an idle loop: the sources enabled in I_MASK,
 * with the VBlank edge always counted (at least 1). */
PSX_EXPORT uint32_t devices_cycles_to_next_idle_event(void);
PSX_EXPORT uint32_t psx_idle_cycles_to_next_observable_event(void);
/* Forgets the detector's armed state after a state load. */
PSX_EXPORT void psx_idle_skip_resync_after_restore(void);

PSX_END_DECLS

#endif
