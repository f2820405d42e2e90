/*
 * Observes the interpreter's calls without changing guest state. callret_begin claims a ring slot
 * and stores registers and running counters as they stand before the call; callret_end takes the
 * same pointer afterwards, adds the resulting state and turns those counters into deltas. The two
 * must therefore bracket the call. sd_watch is independent of the ring and prints interrupt and
 * timing state for one chosen PC.
 */
#include "machine/cpu/interpreter/interpreter_diagnostics.h"

#include <cstdio>

#include "machine/clock/guest_clock.h"
#include "machine/cpu/cpu_switches.h"
#include "machine/cpu/cpu_traps.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/dispatch/dispatch_state.h"
#include "machine/cpu/trace/insn_log.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/memory/bus_context.h"
#include "machine/seams/debug.h"
#include "machine/seams/frontend.h"

namespace {
constexpr int kSdWatchLines = 8;
int s_sd_watch_printed = 0;
} // namespace

namespace psx {
void sd_watch_reset_for_tests() {
    switches::kSdWatchPc.reset();
    s_sd_watch_printed = 0;
}
} // namespace psx

extern "C" {

uint32_t g_callret_lo = 0, g_callret_hi = 0;
uint64_t g_callret_seq = 0;
PsxCallRetRecord g_callret_ring[PSX_CALLRET_RING_SIZE];

// Both bounds start at 0, so the window is empty and recording is off until the high bound is
// above the low one.
int callret_armed(void) { return g_callret_lo < g_callret_hi; }

PsxCallRetRecord* callret_begin(CPUState* ctx, uint32_t caller_pc, uint32_t target) {
    if (!callret_armed() || caller_pc < g_callret_lo || caller_pc >= g_callret_hi) return nullptr;
    // The sequence number keeps growing and its remainder picks the slot: call 64 lands in slot 0
    // again, over call 0.
    PsxCallRetRecord& r = g_callret_ring[g_callret_seq++ % PSX_CALLRET_RING_SIZE];
    // Clears what the slot's previous call left. Until callret_end runs, outcome stays 0, which no
    // PsxCallOutcome value uses.
    r = PsxCallRetRecord{};
    r.cycle = psx_get_cycle_count();
    r.frame = (uint32_t)s_frame_count;
    r.caller_pc = caller_pc;
    r.target = target;
    r.sp = ctx->gpr[29];
    r.ra = ctx->gpr[31];
    r.s0 = ctx->gpr[16];
    r.s3 = ctx->gpr[19];
    r.native_handoffs = g_dirty_ram_native_handoffs;
    r.blocks_run = g_dirty_ram_blocks_run;
    r.freeze_count = g_insn_freeze_count;
    return &r;
}

void callret_end(PsxCallRetRecord* r, const CPUState* ctx, uint32_t outcome) {
    // Callers can pass on callret_begin's result unchecked, null included.
    if (!r) return;
    r->outcome = outcome;
    r->pc_after = ctx->pc;
    r->ra_after = ctx->gpr[31];
    r->sp_after = ctx->gpr[29];
    r->s0_after = ctx->gpr[16];
    r->s3_after = ctx->gpr[19];
    r->v0_after = ctx->gpr[2];
    r->bail = g_psx_call_bail;
    r->rfe_escape_pending = (uint32_t)g_rfe_escape_pending;
    r->escape_reason = g_exc_escape_reason;
    r->in_exception = (uint32_t)psx_get_in_exception();
    r->native_handoffs_delta = g_dirty_ram_native_handoffs - r->native_handoffs;
    r->blocks_run_delta = g_dirty_ram_blocks_run - r->blocks_run;
    r->freeze_count_delta = g_insn_freeze_count - r->freeze_count;
    r->function = g_debug_current_func_addr;
}

void sd_watch(const char* tag, const CPUState* ctx, uint32_t pc, int result) {
    const uint32_t watched = psx::switches::kSdWatchPc.get();
    // A watched PC of 0 means off, and all tags share the one line budget.
    if (watched == 0 || pc != watched || s_sd_watch_printed >= kSdWatchLines) return;
    ++s_sd_watch_printed;
    std::fprintf(stderr,
                 "[sd-watch] %s pc=%08X cycle=%llu precise=%d istat=%08X imask=%08X sr=%08X inexc=%d cooldown=%d "
                 "result=%d\n",
                 tag, pc, (unsigned long long)psx_get_cycle_count(), (int)g_precise_mode, i_stat, i_mask,
                 ctx->cop0[PSX_COP0_SR], psx_get_in_exception(), psx_interrupt_cooldown_active(), result);
}

} // extern "C"
