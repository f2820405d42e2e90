/*
 * Stands in for one guest library routine. An entry call is declined unless the mode argument, the
 * execution mode and the two pointer words all fit; an accepted call may first advance the clock,
 * then replays the routine's fetches, loads, stores, cycle charges and interrupt polls in
 * instruction order. Switches, site lists, counters and test probes share one static state, which
 * configuration must fill before the lookup by address can match. A refusal comes before any guest
 * register or clock is changed, so the caller can still run the real routine.
 */
#include "machine/kernel/vsync_query_hle.h"

#include <array>
#include <cinttypes>
#include <cstdio>

#include "machine/clock/guest_clock.h"
#include "machine/cpu/dispatch/dispatch_state.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/cpu/interpreter/timed_loads.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/kernel/interrupt_latches.h"
#include "machine/memory/icache.h"
#include "machine/seams/debug.h"
#include "machine/seams/devices.h"

namespace {

// One list of caller return addresses with its counters.
struct HorizonSites {
    std::array<uint32_t, PSX_VSYNC_HORIZON_SITES> pcs{};
    uint32_t count = 0;
    uint64_t hits = 0;
    uint64_t cycles = 0;

    // Only the first count entries are compared, since the unused slots hold zeros that were never
    // added.
    bool has(uint32_t ra) const {
        for (uint32_t i = 0; i < count; ++i)
            if (pcs[i] == ra) return true;
        return false;
    }
    void add(uint32_t ra) {
        if (ra == 0 || has(ra) || count == pcs.size()) return;
        pcs[count++] = ra;
    }
};

struct VsyncQueryState {
    uint32_t pc = 0, b = 0, c = 0, d = 0, e = 0;
    // The horizon_any switch drops the site test, so it starts off while the others start on.
    uint32_t enabled = 1, horizon = 1, extra_horizon = 1, horizon_any = 0;
    HorizonSites sites, extra_sites;
    uint64_t calls = 0, handled = 0, fallback_mode = 0, fallback_diagnostic = 0, fallback_layout = 0;
    const psx::VsyncQueryProbes* probes = nullptr;
};
VsyncQueryState s_vq;

bool load_in_progress() {
    // Each probe pointer is tested by itself, so a test may replace one answer and keep the real
    // source for the other.
    if (s_vq.probes && s_vq.probes->load_in_progress) return s_vq.probes->load_in_progress() != 0;
    return psx::machine_devices_seams.cdrom_load_in_progress() != 0;
}

uint32_t next_event_distance() {
    if (s_vq.probes && s_vq.probes->cycles_to_next_event) return s_vq.probes->cycles_to_next_event();
    return cycles_to_next_event();
}

// While the drive loads, the caller's wait may jump to the next interrupt-raising event.
void event_horizon(uint32_t ra) {
    if (!s_vq.horizon || !load_in_progress()) return;
    const bool extra = s_vq.extra_sites.has(ra);
    // A return address passes if any caller is allowed, if it is in the main list, or if it is in
    // the extra list while that list is switched on.
    if (!s_vq.horizon_any && !s_vq.sites.has(ra) && !(s_vq.extra_horizon && extra)) return;
    uint32_t n = next_event_distance();
    // A nearest event that is too close gives way to the CD-ROM interrupt if that one is far
    // enough. With n = 20 and cd = 5000 the jump is 5000 cycles; with cd = 40, n stays 20 and the
    // range check below ends the attempt.
    if (n < PSX_VSYNC_HORIZON_MIN) {
        const uint32_t cd = psx::machine_devices_seams.cdrom_cycles_to_irq(0xFFFFFFFFu);
        if (cd >= PSX_VSYNC_HORIZON_MIN) n = cd;
    }
    if (n < PSX_VSYNC_HORIZON_MIN || n > PSX_VSYNC_HORIZON_MAX) return;
    psx_advance_cycles(n);
    // A site in both lists is counted under the extra one, even when the main list let it through.
    HorizonSites& list = extra ? s_vq.extra_sites : s_vq.sites;
    ++list.hits;
    list.cycles += n;
}

// The routine's instructions as the interpreter times them: each takes its base cycle
// (or a load credit), drops the credit of the registers it names and commits the
// previous load's credit.
class Routine {
  public:
    Routine(CPUState* ctx, uint32_t pc) : ctx_(ctx), pc_(pc) {}

    void fill(uint32_t offset) { psx_icache_fetch(ctx_, pc_ + offset); }

    void plain(uint32_t regs) {
        psx_cyc_base(ctx_);
        // Register 0 is taken out of the mask, so its credit slot is never cleared here. The loop
        // then clears one slot per set bit, lowest first.
        regs &= ~1u;
        while (regs) {
            ctx_->ld_credit[__builtin_ctz(regs)] = 0;
            regs &= regs - 1;
        }
        // The commit follows the clearing, so an instruction that names the register just loaded
        // still leaves that load's credit in place. Pointing the target at the scratch slot
        // afterwards keeps the next instruction from committing the same load again.
        const uint32_t t = ctx_->ld_timing_target;
        ctx_->ld_credit[t] = (uint8_t)ctx_->ld_timing_credit;
        ctx_->ld_last_target = (uint8_t)t;
        ctx_->ld_credit_sel |= (uint8_t)(t & 31);
        ctx_->ld_timing_target = PSX_LD_CREDIT_SCRATCH;
    }

    uint32_t load(uint32_t addr, uint32_t rt, uint32_t base) { return psx_cyc_load_word(ctx_, addr, rt, 1u << base); }
    void load_timing(uint32_t addr, uint32_t rt, uint32_t base) {
        psx_cyc_load_word_timing_only(ctx_, addr, rt, 1u << base);
    }
    void store(uint32_t offset, uint32_t addr, uint32_t value) {
        // The bus reads this address to attribute and filter stores, so it must be set before the
        // write.
        g_debug_last_store_pc = pc_ + offset;
        ctx_->write_word(addr, value);
    }

    // The poll the interpreter makes where a branch lands; false when it sent control elsewhere.
    bool poll(uint32_t at) {
        // The check needs the landing address in ctx->pc as its resume point. A zero left there
        // afterwards counts as no redirection and is replaced by that address.
        ctx_->pc = at;
        psx_check_interrupts_at(ctx_, at);
        if (ctx_->pc == 0) ctx_->pc = at;
        return ctx_->pc == at;
    }

  private:
    CPUState* ctx_;
    uint32_t pc_;
};

constexpr uint32_t bit(uint32_t r) { return 1u << r; }
constexpr uint32_t kLibraryPage = 0x80090000u;

// r2 the result, r3 scratch, r4 the mode, r16/r17 saved, r29 the stack, r31 the return.
// False when an interrupt check sent control elsewhere (ctx->pc tells where).
bool run_routine(CPUState* ctx, uint32_t pc, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
    // Fetches are made at each 16-byte step the routine enters, and the calls between them follow
    // its four instructions in order. Moving a line changes the cycle count or the state an
    // interrupt sees at a poll.
    uint32_t* r = ctx->gpr;
    Routine rt(ctx, pc);
    rt.fill(0);
    rt.plain(bit(2));
    r[2] = kLibraryPage;
    r[2] = rt.load(c, 2, 2);
    rt.plain(bit(3));
    r[3] = kLibraryPage;
    r[3] = rt.load(d, 3, 3);
    rt.fill(16);
    rt.plain(bit(29));
    r[29] -= 32;
    rt.plain(bit(29) | bit(31));
    rt.store(20, r[29] + 24, r[31]);
    rt.plain(bit(29) | bit(17));
    rt.store(24, r[29] + 20, r[17]);
    rt.plain(bit(29) | bit(16));
    rt.store(28, r[29] + 16, r[16]);
    rt.fill(32);
    // The ports are read for their timing only: the result does not depend on them.
    rt.load_timing(PSX_VSYNC_GPUSTAT_PORT, 16, 2);
    // Zero stands in for both port values. The difference formed below is then 0 minus the cached
    // counter: a cached 0x10 gives r17 = 0xFFF0, which an interrupt handler can see until r17 is
    // reloaded from the stack.
    r[16] = 0;
    rt.load_timing(PSX_VSYNC_TIMER1_COUNT_PORT, 2, 3);
    r[2] = 0;
    rt.plain(bit(3));
    r[3] = kLibraryPage;
    r[3] = rt.load(e, 3, 3);
    rt.fill(48);
    rt.plain(0);
    rt.plain(bit(2) | bit(3));
    r[2] -= r[3];
    rt.plain(bit(4));
    rt.plain(bit(2) | bit(17));
    r[17] = r[2] & 0xFFFFu;
    // Leaving here keeps the 32-byte frame open and the saved registers on the guest stack, as an
    // interrupted routine would have them.
    if (!rt.poll(pc + 64)) return false;
    rt.fill(64);
    rt.plain(bit(2));
    r[2] = kLibraryPage;
    r[2] = rt.load(b, 2, 2);
    rt.plain(0);
    rt.plain(0);
    if (!rt.poll(pc + 304)) return false;
    rt.fill(304);
    // The saved registers come back from guest memory, not from host copies, so the loads are
    // timed and whatever the stack now holds takes effect.
    r[31] = rt.load(r[29] + 24, 31, 29);
    r[17] = rt.load(r[29] + 20, 17, 29);
    r[16] = rt.load(r[29] + 16, 16, 29);
    rt.plain(bit(29));
    r[29] += 32;
    rt.fill(320);
    rt.plain(bit(31));
    rt.plain(0);
    return rt.poll(r[31]);
}

} // namespace

namespace psx {
// The pointer is kept, so the probes must outlive their use; null restores the real sources.
void vsync_query_hle_set_probes_for_tests(const VsyncQueryProbes* probes) { s_vq.probes = probes; }
// This also removes any installed probes.
void vsync_query_hle_reset_for_tests() { s_vq = VsyncQueryState{}; }
} // namespace psx

extern "C" {

void psx_vsync_query_hle_configure(uint32_t pc, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
    s_vq.pc = pc;
    s_vq.b = b;
    s_vq.c = c;
    s_vq.d = d;
    s_vq.e = e;
}

int psx_vsync_query_hle_try(CPUState* ctx, uint32_t pc) {
    // A configured address of 0 means the shortcut is off, so even a jump to 0 does not match.
    if (s_vq.pc == 0 || pc != s_vq.pc) return 0;
    return psx_vsync_query_hle_enter(ctx, pc, s_vq.b, s_vq.c, s_vq.d, s_vq.e);
}

// Each call counted here ends in exactly one other counter: handled or one of the three fallbacks.
int psx_vsync_query_hle_enter(CPUState* ctx, uint32_t pc, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
    ++s_vq.calls;
    if (!s_vq.enabled || ctx->gpr[4] != 0xFFFFFFFFu) {
        ++s_vq.fallback_mode;
        return 0;
    }
    if (g_precise_mode) {
        ++s_vq.fallback_diagnostic;
        return 0;
    }
    // The pointer words are read on every call, so a routine whose data is not yet loaded or was
    // overwritten is left to run by itself.
    if (ctx->read_word(c) != PSX_VSYNC_GPUSTAT_PORT || ctx->read_word(d) != PSX_VSYNC_TIMER1_COUNT_PORT) {
        ++s_vq.fallback_layout;
        return 0;
    }
    ++s_vq.handled;
    // The skip comes before the routine so that the VBlank counter is loaded after the clock has
    // moved.
    event_horizon(ctx->gpr[31]);
    // A check that hands control elsewhere leaves the routine where the interpreter would
    // have left it; the caller follows ctx->pc.
    if (run_routine(ctx, pc, b, c, d, e)) ctx->pc = ctx->gpr[31];
    return 1;
}

void psx_vsync_query_hle_set_enabled(int flag) { s_vq.enabled = flag != 0; }
void psx_vsync_query_hle_set_horizon_enabled(int flag) { s_vq.horizon = flag != 0; }
void psx_vsync_query_hle_set_extra_horizon_enabled(int flag) { s_vq.extra_horizon = flag != 0; }
void psx_vsync_query_hle_set_horizon_any(int flag) { s_vq.horizon_any = flag != 0; }
void psx_vsync_query_hle_add_event_horizon_site(uint32_t ra) { s_vq.sites.add(ra); }
void psx_vsync_query_hle_add_extra_event_horizon_site(uint32_t ra) { s_vq.extra_sites.add(ra); }

int psx_vsync_query_hle_stats_json(char* buf, size_t size) {
    return std::snprintf(
        buf, size,
        "\"enabled\":%d,\"horizon_enabled\":%d,\"extra_horizon_enabled\":%d,\"horizon_any\":%d,\"calls\":%llu,"
        "\"handled\":%llu,\"fallback_mode\":%llu,\"fallback_diagnostic\":%llu,\"fallback_layout\":%llu,"
        "\"horizon_sites\":%u,\"horizon_hits\":%llu,\"horizon_cycles\":%llu,\"extra_horizon_sites\":%u,"
        "\"extra_horizon_hits\":%llu,\"extra_horizon_cycles\":%llu",
        (int)s_vq.enabled, (int)s_vq.horizon, (int)s_vq.extra_horizon, (int)s_vq.horizon_any,
        (unsigned long long)s_vq.calls, (unsigned long long)s_vq.handled, (unsigned long long)s_vq.fallback_mode,
        (unsigned long long)s_vq.fallback_diagnostic, (unsigned long long)s_vq.fallback_layout, s_vq.sites.count,
        (unsigned long long)s_vq.sites.hits, (unsigned long long)s_vq.sites.cycles, s_vq.extra_sites.count,
        (unsigned long long)s_vq.extra_sites.hits, (unsigned long long)s_vq.extra_sites.cycles);
}

void psx_vsync_query_hle_horizon_totals(uint64_t* out_hits, uint64_t* out_cycles) {
    if (out_hits) *out_hits = s_vq.sites.hits + s_vq.extra_sites.hits;
    if (out_cycles) *out_cycles = s_vq.sites.cycles + s_vq.extra_sites.cycles;
}

} // extern "C"
