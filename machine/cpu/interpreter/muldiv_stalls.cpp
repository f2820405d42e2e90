#include "machine/cpu/interpreter/muldiv_stalls.h"

#include "machine/clock/guest_clock.h"

extern "C" {

// Indexed by the leading zeros of (operand | 0x400): wide operands take longest.
const uint8_t PSX_MULT_TAB24[24] = {14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14,
                                    10, 10, 10, 10, 10, 10, 10, 10, 10, 7,  7,  7};

uint32_t psx_mult_latency_u(uint32_t operand) { return PSX_MULT_TAB24[__builtin_clz(operand | 0x400u)]; }

uint32_t psx_mult_latency_s(int32_t operand) {
    uint32_t v = (uint32_t)operand;
    if (operand < 0) v ^= 0xFFFFFFFFu; // fold to the complement: count leading sign bits
    return psx_mult_latency_u(v);
}

void psx_muldiv_set(CPUState* ctx, uint32_t cycles) {
    psx_cyc_batch_flush();
    ctx->muldiv_ready_cycle = psx_cycle_count + (uint32_t)psx::guest_cycle_scale_apply(cycles);
}

void psx_muldiv_stall(CPUState* ctx) {
    // Nothing pending (as after compiled code's own charge): the flush would do nothing.
    if (psx::cyc_batch_pending()) psx_cyc_batch_flush();
    const uint64_t now = psx_cycle_count;
    if (now >= ctx->muldiv_ready_cycle) return;
    if (ctx->muldiv_ready_cycle == now + 1) {
        --ctx->muldiv_ready_cycle; // due next cycle: the instruction itself covers it
        return;
    }
    const uint64_t d = ctx->muldiv_ready_cycle - now;
    uint8_t& credit = ctx->ld_credit[ctx->ld_credit_sel];
    credit = d >= credit ? 0 : (uint8_t)(credit - d);
    psx_advance_cycles((uint32_t)d);
}

} // extern "C"
