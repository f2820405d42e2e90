/*
 * Models the interlock with one ready cycle per CPU state: a new command waits for the old result
 * and sets the next ready cycle, while reads and stalls only wait.
 */
#include "machine/gte/gte_stalls.h"

#include "machine/clock/guest_clock.h"
#include "machine/gte/gte.h"

extern "C" {

uint32_t psx_gte_cmd_latency(uint32_t command) { return VAVAdadiz::GTE::PSX_GTE_LAT_M1[command & 0x3F]; }

void psx_gte_set(CPUState* ctx, uint32_t cycles) {
    psx_cyc_batch_flush();
    // With ready cycle 120 and the clock at 100, this waits 20; a scaled latency of 8 then makes
    // 128 the next ready cycle.
    if (ctx->gte_ready_cycle > psx_cycle_count) psx_advance_cycles((uint32_t)(ctx->gte_ready_cycle - psx_cycle_count));
    ctx->gte_ready_cycle = psx_cycle_count + (uint32_t)psx::guest_cycle_scale_apply(cycles);
}

void psx_gte_read(CPUState* ctx, uint32_t target_reg) {
    psx_cyc_batch_flush();
    if (ctx->gte_ready_cycle > psx_cycle_count) {
        uint32_t wait = (uint32_t)(ctx->gte_ready_cycle - psx_cycle_count);
        ctx->ld_timing_credit = wait;
        psx_advance_cycles(wait);
    } else {
        ctx->ld_timing_credit = 0;
    }
    ctx->ld_timing_target = (uint8_t)target_reg;
}

void psx_gte_stall(CPUState* ctx) {
    psx_cyc_batch_flush();
    if (ctx->gte_ready_cycle > psx_cycle_count) psx_advance_cycles((uint32_t)(ctx->gte_ready_cycle - psx_cycle_count));
}

} // extern "C"
