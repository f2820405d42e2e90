// The shadow diff: a selected candidate's guest code runs in the interpreter for real while
// its bus traffic is recorded, then the native function runs on a copy of the starting
// state with the recorded reads fed back, and the two end states are compared. The
// interpreter's result always stands; a candidate that diverges stops running natively.
#include "codegen/loader/shadow_diff.h"

#include <stdio.h>
#include <string.h>

#include <unordered_map>

#include "codegen/loader/loader_diagnostics.h"
#include "codegen/loader/loader_internal.h"
#include "codegen/loader/overlay_loader.h"
#include "machine/clock/guest_clock.h"
#include "machine/clock/lockstep.h"
#include "machine/cpu/dispatch/bios_dispatch.h"
#include "machine/cpu/cpu_traps.h"
#include "machine/cpu/trace/crossing_probe.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/dispatch/dispatch_state.h"
#include "machine/gte/gte.h"
#include "machine/gte/gte_precision.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/memory/bus_context.h"
#include "machine/clock/store_gate.h"
#include "machine/memory/icache.h"
#include "machine/memory/io_dispatch.h"
#include "machine/seams/debug.h"

namespace overlay_internal {
namespace {

// Clean passes saturate at this count. With no diff address set, a candidate that reaches it is no
// longer shadowed. One divergence sets the count back to 0, so a candidate at 31 passes needs 32
// more.
constexpr int32_t kCleanPassesTrusted = 32;
constexpr uint32_t kRecordCap = 512;
// Keeps one bad function from filling the log: at 16 records an entry, at least 32 different
// entries are needed to reach kRecordCap.
constexpr uint32_t kRecordsPerEntry = 16;
// Bounds the dispatches that follow the native call, so a replay that strays into a loop still
// ends and gets compared.
constexpr uint32_t kNativeSteps = 8192;
constexpr size_t kShadowMargin = 200;

// Divergence kinds, in the order the comparison tries them.
enum Kind : uint32_t {
    kPc = 1,
    kGpr = 2,
    kHi = 3,
    kLo = 4,
    kCop0 = 5,
    kGteData = 6,
    kGteCtrl = 7,
    kMuldivReady = 8,
    kGteReady = 9,
    kLdCredit = 10,
    kLdCreditSel = 11,
    kLdLastTarget = 12,
    kLdTimingTarget = 13,
    kLdTimingCredit = 14,
    kCycles = 15,
    kReplayImpossible = 16,
    kTrace = 17, // the bus traffic differed although the end states agree
    kSchedulerDivergence = 18,
};

// What enter() found, put back in separate parts: leave() restores the two switches,
// restore_run_state() the counters, bail flag and function address, and shadow_diff_run or
// escape_cleanup the device watch. The epoch is not restored; it tells an escape whether it
// unwinds past this shadow.
struct Saved {
    uint64_t epoch;
    bool irq_suppress;
    bool native_exec;
    uint64_t mmio_watch;
    int32_t phase;
    uint32_t call_bail;
    uint32_t func_addr;
    uint64_t suppress_counter, suppressed;
};

// Registers of both sides at the first divergence since the last reset. Slots 0 to 31 are the
// general registers, 32 is hi and 33 is lo.
struct Detail {
    bool captured;
    uint32_t entry;
    uint32_t native[34], interp[34];
};

// There is one instance, so one shadow can run at a time; shadow_diff_applies refuses while active
// is set. native_running is set just around the native half, which is how the escape and thread
// switch hooks tell the two halves apart. calls also counts the runs that end up in
// skipped_device.
struct ShadowState {
    bool active;
    bool native_running;
    bool thread_switch;
    int cand;
    Saved saved;
    uint64_t calls, divergences, skipped_device, interior_gated, escapes, native_escapes;
    OverlayShadowRecord records[kRecordCap];
    uint32_t record_count;
    uint64_t record_seq;
    std::unordered_map<uint32_t, uint32_t> per_entry;
    Detail detail;
};
ShadowState s_sh;

uint32_t diff_address() { return diff_addr().value_or(0) & kPhysMask; }

// Ranges are half open. The end is summed in 64 bits because a range reaching the top of the
// address space would wrap: 0xFFFFFF00 plus 0x100 is 0 in 32 bits, and nothing would match.
bool ranges_contain(const NativeCandidate& c, uint32_t phys) {
    for (int r = 0; r < c.range_count; ++r)
        if (phys >= c.range_start[r] && (uint64_t)phys < (uint64_t)c.range_start[r] + c.range_len[r]) return true;
    return false;
}

// Ranges that merely touch do not overlap: 0x1000 with length 0x100 against a start of 0x1100
// fails the strict comparison.
bool ranges_overlap(const NativeCandidate& a, const NativeCandidate& b) {
    for (int i = 0; i < a.range_count; ++i)
        for (int k = 0; k < b.range_count; ++k)
            if (a.range_start[i] < (uint64_t)b.range_start[k] + b.range_len[k] &&
                b.range_start[k] < (uint64_t)a.range_start[i] + a.range_len[i])
                return true;
    return false;
}

// Without a diff address every candidate is selected. With one, a candidate qualifies by its
// entry, by containing the address, or by sharing code with a candidate registered at that
// address. For address 0x1000, a candidate covering 0x10F0 to 0x110F does not contain it, but is
// selected if the one entered at 0x1000 covers 0x1000 to 0x10FF.
bool selected_for_diff(const NativeCandidate& c) {
    if (!diff_addr()) return true;
    const uint32_t at = diff_address();
    if (c.entry == at || ranges_contain(c, at)) return true;
    for (int ci = idx_head(at); ci >= 0; ci = candidates().rows[ci].next) {
        const NativeCandidate& reg = candidates().rows[ci];
        // The entry is tested as well, so being on the chain is not taken as proof that a row
        // starts at the address.
        if (reg.entry == at && ranges_overlap(c, reg)) return true;
    }
    return false;
}

// Saves the run state, then turns interrupt suppression on and native execution off for both
// halves. The replay still reaches the candidate because shadow_diff_run calls it directly through
// native_call. Each path out must go through leave(), or the switches stay changed and no later
// shadow can start.
void enter(int ci) {
    Saved& s = s_sh.saved;
    s_sh.active = true;
    s_sh.cand = ci;
    s.epoch = psx_exception_setjmp_epoch();
    s.irq_suppress = irq().suppress;
    s.native_exec = native().enabled;
    irq().suppress = true;
    refresh_poll_skip();
    native().enabled = false;
    forget_direct_verdicts();
    s.mmio_watch = g_shadow_mmio_watch;
    s.phase = g_exec_phase;
    s.call_bail = g_psx_call_bail;
    s.func_addr = g_debug_current_func_addr;
    s.suppress_counter = irq().suppress_counter;
    s.suppressed = irq().suppressed;
    s_sh.thread_switch = false;
}

// The values a run may change that the shadow puts back before it reports.
void restore_run_state() {
    const Saved& s = s_sh.saved;
    g_debug_current_func_addr = s.func_addr;
    irq().suppress_counter = s.suppress_counter;
    irq().suppressed = s.suppressed;
    g_psx_call_bail = s.call_bail;
}

void leave() {
    const Saved& s = s_sh.saved;
    native().enabled = s.native_exec;
    irq().suppress = s.irq_suppress;
    refresh_poll_skip();
    s_sh.active = false;
    s_sh.native_running = false;
}

// Ends a shadow that a non-local exit has cut short, when the rest of shadow_diff_run will not
// run. It cannot know how far the run got, so it closes or aborts every recorder and replay. The
// candidate gets the same device_touch mark as a divergence and loses its passes. leave() comes
// last because it clears native_running, which is read here.
void escape_cleanup() {
    if (s_sh.cand >= 0 && s_sh.cand < candidates().count) {
        NativeCandidate& c = candidates().rows[s_sh.cand];
        c.device_touch = 1;
        c.diff_passes = 0;
        forget_direct_verdicts();
    }
    gte_replay_side_effects_end();
    psx_cycle_replay_end();
    psx_icache_shadow_abort();
    ls_shadow_abort();
    ++s_sh.escapes;
    if (s_sh.native_running) {
        ++s_sh.native_escapes;
        gte_precision_speculative_end();
    }
    restore_run_state();
    g_shadow_mmio_watch = s_sh.saved.mmio_watch;
    g_exec_phase = s_sh.saved.phase;
    leave();
}

// Kind 0 means both sides agree; otherwise it holds a Kind value, with the element index and the
// two differing values.
struct Compared {
    uint32_t kind = 0, index = 0, native = 0, interp = 0;
};

// Stops at the first unequal element and leaves out untouched when all n agree.
template <typename T>
bool differs(const T* a, const T* b, uint32_t n, uint32_t kind, Compared& out) {
    for (uint32_t i = 0; i < n; ++i)
        if (a[i] != b[i]) {
            out = {kind, i, (uint32_t)a[i], (uint32_t)b[i]};
            return true;
        }
    return false;
}

// Returning can show as pc 0 or as pc at the return address, so both become 0. With ret
// 0x80010010, a side ending there matches a side ending with 0, while 0x80020000 is kept and
// reported as a kPc difference.
uint32_t handed_back(uint32_t pc, uint32_t ret) { return pc == ret ? 0 : pc; }

// The first difference wins and hides later ones, so a kGpr result does not say that hi or the
// cycles agree. RAM is not looked at here; a wrong store shows up through the trace check in
// shadow_diff_run.
Compared compare(const CPUState& nat, const CPUState& interp, uint32_t ret, uint64_t nat_cycles,
                 uint64_t interp_cycles) {
    Compared d;
    const uint32_t np = handed_back(nat.pc, ret), ip = handed_back(interp.pc, ret);
    if (np != ip) return {kPc, 0, np, ip};
    if (differs(nat.gpr, interp.gpr, 32, kGpr, d)) return d;
    if (nat.hi != interp.hi) return {kHi, 0, nat.hi, interp.hi};
    if (nat.lo != interp.lo) return {kLo, 0, nat.lo, interp.lo};
    if (differs(nat.cop0, interp.cop0, 32, kCop0, d)) return d;
    if (differs(nat.gte_data, interp.gte_data, 32, kGteData, d)) return d;
    if (differs(nat.gte_ctrl, interp.gte_ctrl, 32, kGteCtrl, d)) return d;
    if (nat.muldiv_ready_cycle != interp.muldiv_ready_cycle)
        return {kMuldivReady, 0, (uint32_t)nat.muldiv_ready_cycle, (uint32_t)interp.muldiv_ready_cycle};
    if (nat.gte_ready_cycle != interp.gte_ready_cycle)
        return {kGteReady, 0, (uint32_t)nat.gte_ready_cycle, (uint32_t)interp.gte_ready_cycle};
    if (differs(nat.ld_credit, interp.ld_credit, 33, kLdCredit, d)) return d;
    if (nat.ld_credit_sel != interp.ld_credit_sel) return {kLdCreditSel, 0, nat.ld_credit_sel, interp.ld_credit_sel};
    if (nat.ld_last_target != interp.ld_last_target)
        return {kLdLastTarget, 0, nat.ld_last_target, interp.ld_last_target};
    if (nat.ld_timing_target != interp.ld_timing_target)
        return {kLdTimingTarget, 0, nat.ld_timing_target, interp.ld_timing_target};
    if (nat.ld_timing_credit != interp.ld_timing_credit)
        return {kLdTimingCredit, 0, nat.ld_timing_credit, interp.ld_timing_credit};
    // The full 64-bit counts are compared but only their low halves are reported here;
    // note_divergence stores the full counts in cycle_native and cycle_interp.
    if (nat_cycles != interp_cycles) return {kCycles, 0, (uint32_t)nat_cycles, (uint32_t)interp_cycles};
    return d;
}

// ok starts false, so a trace that was not replayed to its end cannot pass for a match.
struct TraceResult {
    bool ok = false;
    uint32_t ops = 0, replayed = 0, kind = 0, pc = 0, addr = 0, expected = 0, actual = 0;
};

// Demotes the candidate first and logs second: the marks and the divergence count apply even when
// the log is full and the function returns early.
void note_divergence(NativeCandidate& c, const Compared& d, const CPUState& nat, const CPUState& interp,
                     uint64_t nat_cycles, uint64_t interp_cycles, const TraceResult& t) {
    c.diff_passes = 0;
    c.device_touch = 1;
    forget_direct_verdicts();
    ++s_sh.divergences;
    // A thread switch during the replay blacklists the candidate whichever kind was reported,
    // since the comparison may have hit another difference first. The valid count drops only if
    // this candidate was part of it.
    if (s_sh.thread_switch && c.state != kCandidateBlacklisted) {
        if (c.state == kCandidateValid && candidates().valid > 0) --candidates().valid;
        c.state = kCandidateBlacklisted;
        msg("blacklist shadow scheduler divergence 0x%08X", c.entry);
    }
    if (!s_sh.detail.captured) {
        s_sh.detail.captured = true;
        s_sh.detail.entry = c.entry;
        overlay_regs_snap(&nat, s_sh.detail.native);
        overlay_regs_snap(&interp, s_sh.detail.interp);
    }
    uint32_t& per = s_sh.per_entry[c.entry];
    // The log keeps the earliest records and drops later ones, both overall and for each entry.
    if (s_sh.record_count >= kRecordCap || per >= kRecordsPerEntry) return;
    ++per;
    OverlayShadowRecord& r = s_sh.records[s_sh.record_count++];
    r = OverlayShadowRecord{};
    r.seq = s_sh.record_seq++;
    r.entry = c.entry;
    r.kind = d.kind;
    r.index = d.index;
    r.reg = d.kind == kGpr ? d.index : 0;
    r.reg_native = d.native;
    r.reg_interp = d.interp;
    r.hi_differs = nat.hi != interp.hi;
    r.lo_differs = nat.lo != interp.lo;
    // The comparison covers no RAM, so there is no offset to give.
    r.ram_off = -1;
    r.cycle_native = nat_cycles;
    r.cycle_interp = interp_cycles;
    r.trace_ops = t.ops;
    r.replay_ops = t.replayed;
    r.trace_kind = t.kind;
    r.trace_pc = t.pc;
    r.trace_addr = t.addr;
    r.trace_expected = t.expected;
    r.trace_actual = t.actual;
}

const char* const kRegNames[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                   "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                   "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};

} // namespace

bool shadow_active() { return s_sh.active; }

// Decides whether this dispatch is shadowed. Addresses below kKernelWindowEnd are excluded, and so
// is anything dispatched while a shadow is already running. A set diff address overrides the pass
// limit, so its candidates go on being compared after 32 clean passes.
bool shadow_diff_applies(int ci, uint32_t phys) {
    const NativeCandidate& c = candidates().rows[ci];
    return diff_mode() && selected_for_diff(c) && phys >= kKernelWindowEnd && !s_sh.active &&
           (diff_addr().has_value() || c.diff_passes < kCleanPassesTrusted);
}

void shadow_note_interior_gated() { ++s_sh.interior_gated; }

// ctx takes part in the interpreter half alone and leaves with its result; the native half works
// on scratch. Every start of a recorder or replay below has to be matched by an end or abort
// before leave().
void shadow_diff_run(CPUState* ctx, uint32_t pc, int ci) {
    NativeCandidate& c = candidates().rows[ci];
    enter(ci);
    // Batched cycles are flushed before the clock is read, so cycles pending from earlier code are
    // not billed to this run.
    psx_cyc_batch_flush();
    const CPUState snapshot = *ctx;
    const uint64_t start_cycle = psx_get_cycle_count();
    // Read before the run because guest code may overwrite r31; both halves and the comparison
    // need the same return address.
    const uint32_t ret = ctx->gpr[31];

    // The interpreter on the real context, recorded.
    psx_icache_shadow_record_begin();
    ls_shadow_record_begin();
    g_shadow_mmio_watch = 1;
    const uint64_t mmio_before = g_shadow_mmio_hits;
    dirty_ram_dispatch(ctx, pc, ret);
    TraceResult t;
    int exception = 0;
    const bool recorded = ls_shadow_record_end(&t.ops, &exception) != 0;
    const bool touched = g_shadow_mmio_hits != mmio_before;
    g_shadow_mmio_watch = s_sh.saved.mmio_watch;
    ++s_sh.calls;
    // Without a complete recording, or after a device access, there is nothing reliable to feed
    // the native function. The run is dropped without a verdict: neither the clean passes nor the
    // divergences change, and the interpreter's result stands.
    if (!recorded || touched) {
        ++s_sh.skipped_device;
        psx_icache_shadow_abort();
        leave();
        return;
    }
    psx_cyc_batch_flush();
    const uint64_t interp_cycles = psx_get_cycle_count() - start_cycle;

    // The native function on a copy of the starting state, fed the recorded reads.
    CPUState scratch = snapshot;
    uint64_t native_end = start_cycle;
    // Each replay starts only if the one before it did, so the last flag stands for all four. If
    // the cycle replay fails to start, for example, the trace and instruction cache replays are
    // still closed below, the native function is not run and the result is kReplayImpossible.
    const bool ls_began = ls_shadow_replay_begin() != 0;
    const bool ic_began = ls_began && psx_icache_shadow_replay_begin() != 0;
    const bool cyc_began = ic_began && psx_cycle_replay_begin(start_cycle) != 0;
    const bool gte_began = cyc_began && gte_replay_side_effects_begin() != 0;
    const bool replayed = gte_began;
    if (replayed) {
        // A tier hold forbids native code here too; the refusal is reported to the witness
        // instead.
        if (tier_hold_active()) {
            witness_dispatch_refused(pc & kPhysMask);
        } else {
            s_sh.native_running = true;
            scratch.pc = pc;
            native_call(c, &scratch);
            // The native function may come back with pc naming more guest code to run, so the loop
            // dispatches until pc is 0 or the return address, a bail is raised or the step limit
            // is hit. An unfinished replay keeps its pc, which the comparison then sees.
            for (uint32_t steps = 0; scratch.pc && scratch.pc != ret && !g_psx_call_bail && steps < kNativeSteps;
                 ++steps) {
                const uint32_t target = scratch.pc;
                // Cleared first, so a dispatch that leaves no further target ends the loop.
                scratch.pc = 0;
                const int32_t phase = g_exec_phase;
                g_exec_phase = 3;
                psx_dispatch_call(&scratch, target, ret);
                g_exec_phase = phase;
            }
            s_sh.native_running = false;
        }
        // Must precede psx_cycle_replay_end, or cycles still batched by the native half would be
        // missing from native_end.
        psx_cyc_batch_flush();
    }
    // The replays close in the reverse order of their start, each only if it began.
    if (gte_began) gte_replay_side_effects_end();
    if (cyc_began) native_end = psx_cycle_replay_end();
    if (ic_began) psx_icache_shadow_replay_end();
    if (ls_began)
        t.ok = ls_shadow_replay_end(&t.replayed, &t.kind, &t.pc, &t.addr, &t.expected, &t.actual) != 0;
    else
        ls_shadow_abort();
    psx_icache_shadow_abort();
    // Undoes what the runs did to the bail flag and counters. A bail raised for a thread switch in
    // the replay must not reach the real guest.
    restore_run_state();

    const uint64_t native_cycles = native_end - start_cycle;
    Compared d;
    if (!replayed) {
        d.kind = kReplayImpossible;
    } else {
        d = compare(scratch, *ctx, ret, native_cycles, interp_cycles);
        // Catches a native function whose registers and cycles agree but whose bus traffic does
        // not, such as one storing a wrong value. The index then holds the trace's own kind.
        if (!d.kind && !t.ok) d = {kTrace, t.kind, t.actual, t.expected};
    }
    if (!d.kind && s_sh.thread_switch) d.kind = kSchedulerDivergence;
    if (!d.kind) {
        if (c.diff_passes < kCleanPassesTrusted) ++c.diff_passes;
    } else {
        note_divergence(c, d, scratch, *ctx, native_cycles, interp_cycles, t);
    }
    leave();
}

// Record contents stay in place, but with the count at 0 the readers reach none of them. The saved
// values need no clearing because enter() overwrites them.
void shadow_reset() {
    s_sh.active = false;
    s_sh.native_running = false;
    s_sh.thread_switch = false;
    s_sh.cand = -1;
    s_sh.calls = s_sh.divergences = s_sh.skipped_device = s_sh.interior_gated = 0;
    s_sh.escapes = s_sh.native_escapes = 0;
    s_sh.record_count = 0;
    s_sh.record_seq = 0;
    s_sh.per_entry.clear();
    s_sh.detail = Detail{};
}

} // namespace overlay_internal

using namespace overlay_internal;

extern "C" {

void overlay_loader_shadow_scheduler_escape_fixup(void) {
    // Cycles held by running native code are flushed before escape_cleanup ends the cycle replay.
    // Clearing the pointer stops a second fixup from flushing them again, and the store gate must
    // be updated with it because it mirrors whether a flush is pending.
    if (g_overlay_flush_pending_cycles) {
        g_overlay_flush_pending_cycles();
        g_overlay_flush_pending_cycles = nullptr;
        psx_store_gate_set(PSX_STORE_GATE_FLUSH_PENDING, g_overlay_flush_pending_cycles != nullptr);
    }
    if (s_sh.active) escape_cleanup();
    // A scheduler escape unwinds every native frame, past the loader's own restores.
    overlay_loader_escape_reset();
    g_mixed_depth = 0;
}

void overlay_loader_shadow_escape_fixup(uint64_t epoch) {
    if (g_overlay_flush_pending_cycles) {
        g_overlay_flush_pending_cycles();
        g_overlay_flush_pending_cycles = nullptr;
        psx_store_gate_set(PSX_STORE_GATE_FLUSH_PENDING, g_overlay_flush_pending_cycles != nullptr);
    }
    // Only a shadow that the escape unwinds is cleaned up. One entered at epoch 5 is ended by an
    // escape to epoch 5 or 4, but an escape to 6 lands inside it and the run goes on.
    if (s_sh.active && s_sh.saved.epoch >= epoch) escape_cleanup();
}

// Returns 1 when the switch falls in the native half, where it must not happen for real: the bail
// ends the replay loop and the flag makes the run a divergence. In the interpreter half it returns
// 0, as that run is the real one.
int overlay_loader_shadow_native_thread_switch_bail(void) {
    if (!s_sh.active || !s_sh.native_running) return 0;
    s_sh.thread_switch = true;
    g_psx_call_bail = 1;
    return 1;
}

int psx_overlay_shadow_diff_active(void) { return s_sh.active ? 1 : 0; }

void overlay_loader_set_diff_mode(int on) { set_diff_mode(on != 0); }

// Each output may be null. The captured entry is 0 until a divergence has been captured.
void overlay_loader_get_shadow_summary(uint64_t* calls, uint64_t* divergences, uint32_t* captured_entry) {
    if (calls) *calls = s_sh.calls;
    if (divergences) *divergences = s_sh.divergences;
    if (captured_entry) *captured_entry = s_sh.detail.captured ? s_sh.detail.entry : 0;
}

uint32_t overlay_loader_shadow_record_count(void) { return s_sh.record_count; }

int overlay_loader_shadow_record(uint32_t i, OverlayShadowRecord* out) {
    if (i >= s_sh.record_count || !out) return 0;
    *out = s_sh.records[i];
    return 1;
}

int overlay_loader_dump_shadow(char* buf, size_t size) {
    if (!buf || !size) return 0;
    size_t len = 0;
    // snprintf returns the length it wanted, so len is held to size - 1. With size 100, len 90 and
    // a 25 byte piece, 9 bytes fit, len becomes 99 and later calls add nothing.
    auto put = [&](const char* fmt, auto... args) {
        if (len + 1 >= size) return;
        const int n = snprintf(buf + len, size - len, fmt, args...);
        if (n > 0) len += (size_t)n < size - len ? (size_t)n : size - len - 1;
    };
    // Leaves a valid empty string even when size is 1 and put writes nothing.
    buf[0] = 0;
    put("{\"diff_mode\":%d,\"shadow_calls\":%llu,\"divergences\":%llu,\"skipped_device\":%llu,\"interior_gated\":%llu,"
        "\"in_shadow\":%d,\"native_exec\":%d,\"escapes\":%llu,\"escapes_native\":%llu,\"records\":[",
        diff_mode() ? 1 : 0, (unsigned long long)s_sh.calls, (unsigned long long)s_sh.divergences,
        (unsigned long long)s_sh.skipped_device, (unsigned long long)s_sh.interior_gated, s_sh.active ? 1 : 0,
        native().enabled ? 1 : 0, (unsigned long long)s_sh.escapes, (unsigned long long)s_sh.native_escapes);
    // len stays below size, so the subtraction cannot wrap. No new record is started with less
    // than the margin left.
    for (uint32_t i = 0; i < s_sh.record_count && size - len >= kShadowMargin; ++i) {
        const OverlayShadowRecord& r = s_sh.records[i];
        put("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"kind\":%u,\"index\":%u,\"reg\":%u,\"reg_native\":\"0x%08X\","
            "\"reg_interp\":\"0x%08X\",\"hi\":%u,\"lo\":%u,\"ram_off\":%d,\"ram_native\":%u,\"ram_interp\":%u,",
            i ? "," : "", (unsigned long long)r.seq, r.entry, r.kind, r.index, r.reg, r.reg_native, r.reg_interp,
            r.hi_differs, r.lo_differs, r.ram_off, r.ram_native, r.ram_interp);
        put("\"cycle_native\":%llu,\"cycle_interp\":%llu,\"trace_ops\":%u,\"replay_ops\":%u,\"trace_kind\":%u,"
            "\"trace_pc\":\"0x%08X\",\"trace_addr\":\"0x%08X\",\"trace_expected\":\"0x%08X\","
            "\"trace_actual\":\"0x%08X\"}",
            (unsigned long long)r.cycle_native, (unsigned long long)r.cycle_interp, r.trace_ops, r.replay_ops,
            r.trace_kind, r.trace_pc, r.trace_addr, r.trace_expected, r.trace_actual);
    }
    put("]}");
    return (int)len;
}

// Lists just the general registers that differ, while hi and lo are written in either case. The
// list is empty before a capture, and also when the first divergence lay elsewhere, such as in the
// cycles.
int overlay_loader_dump_shadow_detail(char* buf, size_t size) {
    if (!buf || !size) return 0;
    size_t len = 0;
    auto put = [&](const char* fmt, auto... args) {
        if (len + 1 >= size) return;
        const int n = snprintf(buf + len, size - len, fmt, args...);
        if (n > 0) len += (size_t)n < size - len ? (size_t)n : size - len - 1;
    };
    buf[0] = 0;
    const Detail& d = s_sh.detail;
    put("{\"captured\":%d,\"addr\":\"0x%08X\",\"regs\":[", d.captured ? 1 : 0, d.entry);
    // Equal registers are skipped, so the register number cannot tell whether a comma is due.
    bool first = true;
    for (int r = 0; r < 32; ++r) {
        if (d.native[r] == d.interp[r]) continue;
        put("%s{\"r\":%d,\"name\":\"%s\",\"native\":\"0x%08X\",\"interp\":\"0x%08X\"}", first ? "" : ",", r,
            kRegNames[r], d.native[r], d.interp[r]);
        first = false;
    }
    put("],\"hi\":{\"native\":\"0x%08X\",\"interp\":\"0x%08X\"},\"lo\":{\"native\":\"0x%08X\",\"interp\":\"0x%08X\"}}",
        d.native[32], d.interp[32], d.native[33], d.interp[33]);
    return (int)len;
}

} // extern "C"
