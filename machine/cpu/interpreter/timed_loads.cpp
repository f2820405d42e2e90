/*
 * Charges the clock for a guest load and, except in the timing-only entries, performs the read. A
 * load leaves a credit and a target register in CPUState; the next load's commit moves that credit
 * into the target's slot of ld_credit, and psx_cyc_base spends the selected slot in place of real
 * cycles. The order is base charge, commit, wait cycles, read, then any cycles held back until
 * after the read. Two timing models share this state: psx_cyc_readmem with the scaled charge, and
 * t172_memory_before when source_gpu_runtime_on() answers true.
 */
#include "machine/cpu/interpreter/timed_loads.h"

#include <cstdlib>
#include <cstring>

#include "machine/clock/guest_clock.h"
#include "machine/clock/lockstep.h"
#include "machine/cpu/cpu_switches.h"
#include "machine/dma/dma.h"
#include "machine/memory/bus.h"
#include "machine/memory/data_shards.h"
#include "machine/memory/le_bytes.h"
#include "machine/seams/debug.h"
#include "machine/seams/devices.h"

extern "C" {
// -1 means the switch has not been read yet; psx_load_delay_enabled turns it into 0 or 1 on first
// use.
int g_psx_load_delay = -1;
}

namespace {

int mmio_wait_on() { return psx::switches::kMmioWait.get() ? 1 : 0; }
int mmio_wait_on_source() { return psx::switches::kMmioWaitSourceModel.get() ? 1 : 0; }
// A cycle count, not a flag: the extra cycles added to a timed main RAM load, none when it is zero
// or less.
int poll_proof() { return psx::switches::kPollProof.get(); }

inline bool is_io(uint32_t p) { return p >= 0x1F801000u && p <= 0x1F802FFFu; }

void clear_selected_credit(CPUState* ctx) {
    ctx->ld_credit[ctx->ld_credit_sel] = 0;
    ctx->ld_credit_sel = 0;
}

// Registers the instruction reads stop offering credit.
void clear_read_credits(CPUState* ctx, uint32_t mask) {
    // Bit 0 is dropped, so slot 0 keeps its credit. A mask of 0x121 clears slots 5 and 8.
    mask &= ~1u;
    while (mask) {
        ctx->ld_credit[__builtin_ctz(mask)] = 0;
        mask &= mask - 1;
    }
}

// The reads' credits go; then the previous load's credit is committed against this load's
// target.
void dependencies_and_commit(CPUState* ctx, uint32_t rt, uint32_t mask) {
    clear_read_credits(ctx, mask);
    uint32_t t = ctx->ld_timing_target;
    // A load to the same register as the previous one sends the old credit to slot 0 instead of
    // the register's own. If nothing was selected before, the clear_selected_credit that follows
    // in the load paths wipes the credit just committed.
    uint32_t index = (t == rt) ? 0 : t;
    ctx->ld_credit[index] = (uint8_t)ctx->ld_timing_credit;
    ctx->ld_last_target = (uint8_t)index;
    ctx->ld_credit_sel |= (uint8_t)(index & 31);
    ctx->ld_timing_target = PSX_LD_CREDIT_SCRATCH;
}

[[gnu::noinline]] void charge_poll_proof_extra(int extra, bool scaled) {
    if (psx_lockstep_replay_active()) return;
    // 0x10000 is 1.0 in 16.16 fixed point. Only an unscaled charge that stays within the fast
    // limit may be added straight to the counter.
    const bool unit_scale = !scaled || g_psx_gcs_recip_q16 == 0x10000u;
    if (unit_scale && !g_event_step_conservative && psx_cycle_count + (uint64_t)extra <= g_psx_cycle_fast_limit)
        psx_cycle_count += (uint64_t)extra;
    else if (scaled)
        psx_cyc_charge((uint32_t)extra);
    else
        psx_advance_cycles((uint32_t)extra);
}

// Off unless asked for: the test stays in line on every RAM load.
inline void charge_poll_proof(bool scaled) {
    const int extra = poll_proof();
    if (__builtin_expect(extra > 0, 0)) charge_poll_proof_extra(extra, scaled);
}

// True when a byte may be taken directly from g_psx_ram. That skips the bus call, so a lockstep
// mode, a replay, a recording, a read watch or a running DMA each forces the bus path. The last
// term keeps only addresses whose physical part is below 8 MB.
inline bool byte_shortcut_ok(uint32_t a) {
    return g_ls_mode == 0 && !g_ls_replay_active && a < 0xC0000000u && !g_ds_recording &&
           !g_ram_read_watch_active && g_dma_exec_depth == 0 && (a & 0x1F800000u) == 0;
}

uint32_t read_width(uint32_t addr, uint32_t width) {
    return width == 4 ? psx_read_word(addr) : width == 2 ? psx_read_half(addr) : psx_read_byte(addr);
}

} // namespace

namespace psx {
void timed_loads_reread_switches_for_tests() {
    g_psx_load_delay = -1;
    switches::kMmioWait.reset();
    switches::kMmioWaitSourceModel.reset();
    switches::kPollProof.reset();
}
} // namespace psx

extern "C" {

int psx_load_delay_enabled(void) {
    if (g_psx_load_delay < 0) g_psx_load_delay = psx::switches::kLoadDelay.get() ? 1 : 0;
    return g_psx_load_delay;
}

void psx_cyc_charge(uint32_t n) {
    if (n == 0) return;
    if (g_psx_gcs_recip_q16 != 0x10000u)
        psx_cyc_scaled_charge(n);
    else
        psx_cyc_batched_charge(n);
}

void psx_cpu_charge(uint32_t n) { psx_cyc_charge(n); }

void psx_cyc_base_charge(void) {
    if (g_psx_gcs_recip_q16 != 0x10000u) {
        psx_cyc_scaled_base_charge();
        return;
    }
    // The direct increment needs an empty batch and no local accumulator; otherwise the cycle
    // joins those pending. With a limit of 1000, a count of 999 is raised here and a count of 1000
    // goes to the batch.
    if (!g_psx_cyc_local_acc && g_psx_cyc_batch == 0 && psx_cycle_count + 1 <= g_psx_cycle_fast_limit) {
        ++psx_cycle_count;
        return;
    }
    psx_cyc_batched_charge(1);
}

// Charges an instruction's base cycle, or takes it from the selected credit. A credit of 5 makes
// five calls free, provided the selection stays and nothing clears the slot.
void psx_cyc_base(CPUState* ctx) {
    uint8_t& credit = ctx->ld_credit[ctx->ld_credit_sel];
    if (credit) {
        --credit;
        return;
    }
    psx_cyc_base_charge();
}

// Charges the wait for a read at physical address p and returns the cycles the caller must charge
// after reading. With split set, an I/O read keeps its tail back: a word at 0x1F801800 with MMIO
// waits on and no DMA penalty costs 24 before and 2 after.
uint32_t psx_cyc_readmem(CPUState* ctx, uint32_t p, uint32_t width, uint32_t tail, uint32_t rt, uint32_t split) {
    clear_selected_credit(ctx);
    // The 1 KB scratchpad costs no wait and leaves no credit, but the target is still recorded for
    // the next commit.
    if ((p & 0x1FFFFC00u) == 0x1F800000u) {
        ctx->ld_timing_credit = 0;
        ctx->ld_timing_target = (uint8_t)rt;
        return 0;
    }
    uint32_t w = 0;
    if (p < 0x800000u) {
        w = 3;
    } else if (is_io(p) && mmio_wait_on()) {
        if ((p & 0x1F803C00u) == 0x1F801C00u)
            w = width == 4 ? 36 : 16;
        else if (p >= 0x1F801800u && p <= 0x1F80180Fu)
            w = 6 * width;
        else if ((p >= 0x1F801810u && p <= 0x1F801817u) || (p >= 0x1F801820u && p <= 0x1F801827u) ||
                 (p >= 0x1F801040u && p <= 0x1F80105Fu) || (p >= 0x1F801070u && p <= 0x1F801077u) ||
                 (p >= 0x1F801080u && p <= 0x1F8010FFu) || p < 0x1F801024u || (p >= 0x1F801100u && p <= 0x1F80113Fu))
            w = 1;
    }
    const uint32_t total = w + tail + dma_cpu_read_penalty;
    ctx->ld_timing_credit = total;
    const uint32_t after = (split && is_io(p)) ? tail : 0;
    // The last term adds 2 cycles when bit 5 of the last committed target is set: 32 gives 2,
    // register 8 gives 0. A RAM word with tail 2 and no DMA penalty thus costs 5 or 7.
    psx_cyc_charge(total - after + ((ctx->ld_last_target >> 4) & 2));
    ctx->ld_timing_target = (uint8_t)rt;
    if (p < 0x800000u) charge_poll_proof(true);
    return after;
}

uint32_t t172_memory_before(CPUState* ctx, uint32_t a, uint32_t width, uint32_t rt, uint32_t mask, uint32_t lwc,
                            uint32_t split) {
    // A load with lwc set skips the base charge and the commit, just as psx_cyc_lwc2_read does on
    // its other path.
    if (!lwc) {
        psx_cyc_base(ctx);
        dependencies_and_commit(ctx, rt, mask);
    }
    clear_selected_credit(ctx);
    const uint32_t p = a & 0x1FFFFFFFu;
    if ((p & 0x1FFFFC00u) == 0x1F800000u) {
        ctx->ld_timing_credit = 0;
        ctx->ld_timing_target = (uint8_t)rt;
        return 0;
    }
    uint32_t h;
    if (p < 0x800000u)
        h = 7;
    else if (!mmio_wait_on_source())
        h = 4;
    else if (p >= 0x1F801800u && p <= 0x1F80180Fu)
        h = 6 * width + 4;
    else if ((p & 0x1F803C00u) == 0x1F801C00u)
        h = width == 4 ? 40 : 20;
    else if ((p >= 0x1F801070u && p <= 0x1F801077u) || (p >= 0x1F801810u && p <= 0x1F801817u) ||
             (p >= 0x1F801040u && p <= 0x1F80105Fu) || (p >= 0x1F801820u && p <= 0x1F801827u) ||
             (p >= 0x1F801000u && p <= 0x1F801023u) || (p >= 0x1F801080u && p <= 0x1F80113Fu))
        h = 5;
    else
        h = 4;
    // For RAM without a penalty, h = 7 gives l = 7, a credit of 5 and a charge of 5 or 7, the same
    // as psx_cyc_readmem. With lwc it is l = 6, a credit of 4 and a charge of 4 or 6.
    const uint32_t l = h + dma_cpu_read_penalty - lwc;
    ctx->ld_timing_credit = l - 2;
    uint32_t after = is_io(p) ? 2 - lwc : 0;
    bool exact = false;
    if (a < 0xC0000000u) {
        const bool cdrom = p >= 0x1F801800u && p <= 0x1F80180Fu;
        if (lwc && cdrom) exact = true;
        if (!lwc && split &&
            ((p >= 0x1F801070u && p <= 0x1F801077u) || (p >= 0x1F801080u && p <= 0x1F8010FFu) ||
             (width == 4 && p >= 0x1F801810u && p <= 0x1F801817u) || cdrom))
            exact = true;
    }
    // For these registers the whole wait moves behind the read, so only the DMA penalty and the 2
    // extra cycles can come before it. At h = 5 without lwc, 3 cycles are returned. The devices
    // are then brought up to the present before the caller reads.
    if (exact) after = h - lwc - 2;
    const uint32_t charge = ((ctx->ld_last_target & 32) ? l : l - 2) - after;
    if (charge) psx_advance_cycles(charge);
    if (exact) psx_devices_service_to_now();
    ctx->ld_timing_target = (uint8_t)rt;
    if (p < 0x800000u) charge_poll_proof(false);
    return after;
}

uint32_t source_bus_load(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask, uint32_t width, int timing_only,
                         int lwc) {
    uint32_t after = 0;
    // With load delay off, ordinary loads get no timing here, but lwc loads are still timed.
    if (psx_load_delay_enabled() || lwc) after = t172_memory_before(ctx, addr, width, rt, mask, lwc, !timing_only);
    uint32_t v = timing_only ? 0 : read_width(addr, width);
    if (after) psx_advance_cycles(after);
    return v;
}

namespace {

// The scaled charge of n in line: unscaled, it is the batched charge's common case.
inline bool batch_take(uint32_t n) { return g_psx_gcs_recip_q16 == 0x10000u && psx::cyc_batch_add(n); }

// psx_cyc_base, its charge taken in line while the batch has room.
inline void base_inline(CPUState* ctx) {
    uint8_t& credit = ctx->ld_credit[ctx->ld_credit_sel];
    if (credit) {
        --credit;
        return;
    }
    if (!batch_take(1)) psx_cyc_base_charge();
}

// A byte load from main RAM with load timing on: every step of slow_load for that case, in
// its order, without the calls. Byte loads are the runtime's in compiled code as well as in
// the interpreter, so this is the path a byte loop takes on every iteration.
inline uint32_t timed_ram_byte(CPUState* ctx, uint32_t a, uint32_t rt, uint32_t mask) {
    base_inline(ctx);
    dependencies_and_commit(ctx, rt, mask);
    // psx_cyc_readmem for RAM: 3 wait cycles and the tail of 2, nothing left after the read.
    clear_selected_credit(ctx);
    // These constants repeat the RAM case of psx_cyc_readmem and must change together with it, or
    // byte loads would cost different amounts on the two paths.
    const uint32_t total = 3u + 2u + dma_cpu_read_penalty;
    ctx->ld_timing_credit = total;
    const uint32_t n = total + ((ctx->ld_last_target >> 4) & 2);
    if (!batch_take(n)) psx_cyc_charge(n);
    ctx->ld_timing_target = (uint8_t)rt;
    charge_poll_proof(true);
    // The mask folds mirrors onto the RAM buffer: with a 2 MB mask, 0x80200010 reads offset 0x10.
    if (__builtin_expect(byte_shortcut_ok(a), 1)) return g_psx_ram[a & 0x1FFFFFFFu & g_psx_ram_mask];
    return psx_read_byte(a);
}

} // namespace

static uint32_t slow_load(CPUState* ctx, uint32_t a, uint32_t rt, uint32_t mask, uint32_t width) {
    if (psx::source_gpu_runtime_on()) return source_bus_load(ctx, a, rt, mask, width, 0, 0);
    if (!psx_load_delay_enabled()) return read_width(a, width);
    // The base charge must come before the commit, which clears the credits of the registers read.
    // In the other order, a selected credit among them would be lost and the free cycle charged.
    psx_cyc_base(ctx);
    dependencies_and_commit(ctx, rt, mask);
    const uint32_t after = psx_cyc_readmem(ctx, a & 0x1FFFFFFFu, width, 2, rt, 1);
    uint32_t v;
    if (width == 1 && byte_shortcut_ok(a))
        v = g_psx_ram[a & 0x1FFFFFFFu & g_psx_ram_mask];
    else
        v = read_width(a, width);
    if (after) psx_cyc_charge(after);
    return v;
}

uint32_t psx_cyc_load_word_slow(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask) {
    return slow_load(ctx, addr, rt, mask, 4);
}

uint32_t psx_cyc_load_half_slow(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask) {
    return slow_load(ctx, addr, rt, mask, 2);
}

uint32_t psx_cyc_load_byte(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask) {
    const uint32_t p = addr & 0x1FFFFFFFu;
    // Tests the variable directly, so a switch not read yet (-1) takes slow_load, which resolves
    // it for later calls.
    if (__builtin_expect(g_psx_load_delay > 0 && !psx::source_gpu_runtime_on() && p < 0x800000u, 1))
        return timed_ram_byte(ctx, addr, rt, mask);
    return slow_load(ctx, addr, rt, mask, 1);
}

uint32_t psx_cyc_lwc2_read(CPUState* ctx, uint32_t a) {
    if (psx::source_gpu_runtime_on()) return source_bus_load(ctx, a, 32, 0, 4, 0, 1);
    // Target 32 is no general register: once committed, its bit 5 costs the next load 2 extra
    // cycles. The tail is 1 here, not 2, and load delay being off does not skip this timing.
    const uint32_t after = psx_cyc_readmem(ctx, a & 0x1FFFFFFFu, 4, 1, 32, 1);
    uint32_t v;
    // The direct read drops the low two address bits and requires all four bytes to lie inside
    // RAM.
    if (byte_shortcut_ok(a) && ((a & 0x1FFFFFFCu) & g_psx_ram_mask) + 4 <= g_psx_ram_size)
        v = psx::le::load(g_psx_ram + ((a & 0x1FFFFFFCu) & g_psx_ram_mask), 4);
    else
        v = psx_read_word(a);
    if (after) psx_cyc_charge(after);
    return v;
}

// Returns 0, not the memory's value, since no read is made. Split is 0, so the tail is charged at
// once instead of being returned.
uint32_t psx_cyc_load_word_timing_only(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask) {
    if (psx::source_gpu_runtime_on()) return source_bus_load(ctx, addr, rt, mask, 4, 1, 0);
    if (!psx_load_delay_enabled()) return 0;
    psx_cyc_base(ctx);
    dependencies_and_commit(ctx, rt, mask);
    psx_cyc_readmem(ctx, addr & 0x1FFFFFFFu, 4, 2, rt, 0);
    return 0;
}

void psx_cyc_ram_load_timing(CPUState* ctx, uint32_t rt, uint32_t mask) {
    psx_cyc_base(ctx);
    clear_read_credits(ctx, mask);
    psx_cyc_charge(psx::ram_load_credit_steps(ctx, rt));
}

} // extern "C"
