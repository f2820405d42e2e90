/* Why compiled code must call its block-start gates just now: one bit per reason, so that each
 * block start of compiled code tests a single word. Whoever turns a reason on or off sets its
 * bit beside its own word, which the runtime itself keeps reading. */
#ifndef VDZ_MACHINE_CPU_BLOCK_GATE_H
#define VDZ_MACHINE_CPU_BLOCK_GATE_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

enum {
    PSX_BLOCK_GATE_PRECISE_SLICE = 1u << 0, /* g_psx_precise_slice > 0 */
    PSX_BLOCK_GATE_LOCKSTEP_LEADER = 1u << 1, /* g_ls_leader_on */
    PSX_BLOCK_GATE_STEP_BOUNDARY = 1u << 2    /* g_psx_cpu_step_boundary_cb installed */
};

/* Zero when no block needs its gates. */
PSX_EXPORT extern uint32_t g_psx_block_gates;
/* Sets or clears one reason's bit (the switches change seldom: not in line). */
PSX_EXPORT void psx_block_gate_set(uint32_t bit, int on);

PSX_END_DECLS

#endif
