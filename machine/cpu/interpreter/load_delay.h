/* The R3000A's delayed load, for the full and the predecoded interpreter alike. A loaded
 * value lands in its register only after the next instruction, which still reads the old
 * value; a second load to the same register in that slot replaces the first, and an
 * instruction that writes the register itself wins over the load. The load in flight is
 * kept in CPUState (load_delay_reg, _value, _stage) so that exceptions, interrupts and
 * saved states see it. Inside the CPU folder and the kernel's entry points only. */
#ifndef VDZ_MACHINE_CPU_LOAD_DELAY_H
#define VDZ_MACHINE_CPU_LOAD_DELAY_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"

namespace psx::load_delay {

// Before each instruction: a load issued two instructions ago lands now, one issued by the
// previous instruction moves to its last stage.
[[gnu::always_inline]] inline void advance(CPUState* ctx) {
    if (ctx->load_delay_reg) {
        if (ctx->load_delay_stage == 1) {
            ctx->gpr[ctx->load_delay_reg] = ctx->load_delay_value;
            ctx->load_delay_reg = 0;
            ctx->load_delay_stage = 0;
            ctx->gpr[0] = 0;
        } else {
            ctx->load_delay_stage = 1;
        }
    }
}

// An instruction about to write reg at once (0: none): a load in flight to reg is dropped.
[[gnu::always_inline]] inline void overwrite(CPUState* ctx, uint32_t reg) {
    if (reg != 0 && reg == ctx->load_delay_reg) {
        ctx->load_delay_reg = 0;
        ctx->load_delay_stage = 0;
    }
}

// What LWL and LWR merge into: the value of a load still in flight to rt, else rt's own.
[[gnu::always_inline]] inline uint32_t merge_base(const CPUState* ctx, uint32_t rt) {
    return (ctx->load_delay_reg == rt && rt != 0) ? ctx->load_delay_value : ctx->gpr[rt];
}

// A delayed read into rt (non-zero). execute() runs the instruction, which writes rt at once,
// and answers non-zero when the step ended there (an exception): that answer is returned
// and nothing is held back. Otherwise rt keeps its old value and the new one is in flight;
// a load in flight to another register lands now, one to rt is replaced.
template <class Execute>
[[gnu::always_inline]] inline int issue(CPUState* ctx, uint32_t rt, Execute&& execute) {
    const uint32_t old = ctx->gpr[rt];
    if (const int r = execute()) return r;
    const uint32_t loaded = ctx->gpr[rt];
    ctx->gpr[rt] = old;
    if (ctx->load_delay_reg && ctx->load_delay_reg != rt) {
        ctx->gpr[ctx->load_delay_reg] = ctx->load_delay_value;
        ctx->gpr[0] = 0;
    }
    ctx->load_delay_reg = rt;
    ctx->load_delay_value = loaded;
    ctx->load_delay_stage = 0;
    return 0;
}

// A load in flight lands at once (an exception or interrupt entry, a syscall).
inline void commit(CPUState* ctx) {
    if (ctx->load_delay_reg) ctx->gpr[ctx->load_delay_reg] = ctx->load_delay_value;
    ctx->load_delay_stage = 0;
    ctx->load_delay_reg = 0;
    ctx->gpr[0] = 0;
}

} // namespace psx::load_delay

#endif
