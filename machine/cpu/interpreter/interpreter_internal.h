/* What the interpreter shares with its predecoded fast path: the held mode probes, the
 * delay-slot marker, the executed-code marks and the per-instruction charge. Inside the
 * CPU folder only. */
#ifndef VDZ_MACHINE_CPU_INTERPRETER_INTERNAL_H
#define VDZ_MACHINE_CPU_INTERPRETER_INTERNAL_H

#include <stdint.h>

#include "machine/clock/guest_clock.h"
#include "machine/clock/lockstep.h"
#include "machine/cpu/cpu_state.h"
#include "machine/cpu/interpreter/instruction_results.h"
#include "machine/cpu/interpreter/muldiv_stalls.h"
#include "machine/cpu/interpreter/timed_loads.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/icache.h"
#include "machine/seams/devices.h"

namespace psx::interp {

// The delay slot being executed.
struct DelaySlotMarker {
    bool in_delay_slot = false;
    uint32_t delay_slot_pc = 0;
    bool slot_exception = false;
};
extern DelaySlotMarker g_slot;

// Mode probes as a block read them; live reads while no block holds them.
struct ModeProbes {
    bool held = false;
    bool source_gpu = false;
    bool lockstep = false;
    bool icache = false;
};
extern ModeProbes g_modes;

inline bool source_mode() { return g_modes.held ? g_modes.source_gpu : psx::source_gpu_runtime_on(); }
inline bool lockstep_mode() { return g_modes.held ? g_modes.lockstep : psx_lockstep_replay_active() != 0; }
inline bool icache_mode() { return g_modes.held ? g_modes.icache : psx_icache_enabled() != 0; }

// Sets the executed-code bits of a word-aligned RAM PC, writing only a bit not yet set.
inline void mark_executed(uint32_t pc) {
    if (pc & 3) return;
    const uint32_t phys = pc & 0x1FFFFFFFu;
    if (phys >= g_psx_ram_size) return;
    const uint32_t wbit = phys >> 2, pbit = phys >> 12;
    uint8_t& wb = g_dirty_ram_exec_pc_bitmap[wbit >> 3];
    if (!(wb & (1u << (wbit & 7)))) wb |= (uint8_t)(1u << (wbit & 7));
    uint8_t& pb = g_dirty_ram_exec_page_bitmap[pbit >> 3];
    if (!(pb & (1u << (pbit & 7)))) pb |= (uint8_t)(1u << (pbit & 7));
}

// A fetch that misses the instruction cache fills its line and charges the fill.
inline void icache_step(CPUState* ctx, uint32_t pc) {
    if (!lockstep_mode() && icache_mode() && g_psx_icache_tv[(pc >> 2) & 0x3FF] != pc) psx_icache_fetch_miss(ctx, pc);
}

// One instruction's cycle when no load credit absorbs it. The base charge's common paths
// are inline: a cycle that meets no deadline goes straight onto the counter, or into the
// open batch while it stays under its limit.
[[gnu::always_inline]] inline void charge_uncredited_cycle() {
    if (lockstep_mode()) return;
    if (g_psx_gcs_recip_q16 == 0x10000u && !g_psx_cyc_local_acc) {
        if (g_psx_cyc_batch == 0) {
            if (psx_cycle_count + 1 <= g_psx_cycle_fast_limit) {
                ++psx_cycle_count;
                return;
            }
        } else if (!g_event_step_conservative && !psx_in_device_service &&
                   g_psx_cyc_batch + 1 < g_psx_cyc_batch_limit) {
            ++g_psx_cyc_batch;
            return;
        }
    }
    psx_cyc_base_charge();
}
// One instruction's cycle: absorbed by the selected load credit, else charged.
inline void charge_base_cycle(CPUState* ctx) {
    uint8_t& credit = ctx->ld_credit[ctx->ld_credit_sel];
    if (credit) {
        --credit;
        return;
    }
    charge_uncredited_cycle();
}

// The previous load's credit is committed once the next instruction has its cycle.
inline void commit_load_credit(CPUState* ctx, uint32_t written_reg) {
    uint32_t t = ctx->ld_timing_target;
    if (written_reg == t && t < 32) t = 0;
    ctx->ld_credit[t] = (uint8_t)ctx->ld_timing_credit;
    ctx->ld_last_target = (uint8_t)t;
    ctx->ld_credit_sel |= (uint8_t)(t & 31);
    ctx->ld_timing_target = PSX_LD_CREDIT_SCRATCH;
}

// One instruction's cycle step: its cycle, the registers it reads lose their credit, the
// previous load's credit is committed.
inline void cyc_step(CPUState* ctx, uint32_t reg_mask, uint32_t written_reg) {
    charge_base_cycle(ctx);
    reg_mask &= ~1u;
    while (reg_mask) {
        const int r = __builtin_ctz(reg_mask);
        ctx->ld_credit[r] = 0;
        reg_mask &= reg_mask - 1;
    }
    commit_load_credit(ctx, written_reg);
}

// MULT/MULTU/DIV/DIVU into HI/LO (their results: instruction_results.h) with their result
// latency.
inline void set_hilo(CPUState* ctx, psx::r3000::HiLo r, uint32_t latency) {
    ctx->hi = r.hi;
    ctx->lo = r.lo;
    psx_muldiv_set(ctx, latency);
}
inline void mult_signed(CPUState* ctx, uint32_t s, uint32_t t) {
    set_hilo(ctx, psx::r3000::muldiv_mult(s, t), psx_mult_latency_s((int32_t)s));
}
inline void mult_unsigned(CPUState* ctx, uint32_t s, uint32_t t) {
    set_hilo(ctx, psx::r3000::muldiv_multu(s, t), psx_mult_latency_u(s));
}
inline void div_signed(CPUState* ctx, uint32_t s, uint32_t t) { set_hilo(ctx, psx::r3000::muldiv_div(s, t), 37); }
inline void div_unsigned(CPUState* ctx, uint32_t s, uint32_t t) { set_hilo(ctx, psx::r3000::muldiv_divu(s, t), 37); }

// The register-dependency mask of an instruction word (bit n: register n).
uint32_t reg_mask_of(uint32_t word);
// Whether a word is a branch or jump (refused in a delay slot).
bool is_control_transfer(uint32_t word);
// The word the processor executes at pc: RAM, or under the source GPU the held cache word.
uint32_t fetch_executed_word(uint32_t pc);

} // namespace psx::interp

#endif
