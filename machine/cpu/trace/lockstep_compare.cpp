/*
 * Checks compiled code against the interpreter by recording its bus traffic and replaying it on a
 * copied CPU context. At block level, ls_at_leader closes the recording of the previous block,
 * replays it and opens the next one. At function level, ls_func_enter arms, the first leader takes
 * the snapshot and ls_func_exit replays. Both levels use the one recorder in psx::lockstep, so
 * they exclude each other. The first divergence stays latched in s_cmp and stops further checks of
 * that level until a reset.
 */
#include "machine/cpu/trace/lockstep_compare.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "machine/clock/lockstep.h"
#include "machine/cpu/dispatch/block_gate.h"
#include "machine/core/bounded_text.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/memory/bus.h"
#include "machine/memory/bus_context.h"
#include "machine/seams/debug.h"
#include "machine/seams/frontend.h"

extern "C" {
int32_t g_ls_leader_on = 0;
int32_t g_ls_func_on = 0;
int32_t g_ls_dirty_observe = 0;
}

namespace {

namespace ls = psx::lockstep;

// Bounds a replay that never meets the next leader; reaching it latches nothing at block level,
// unlike kFuncReplayCap, which reports path-cap.
constexpr uint32_t kBlockReplayCap = 512;
constexpr uint32_t kFuncReplayCap = 250000;
constexpr uint32_t kTraceKept = 48;
// Strips the segment bits, so addresses in different mirrors of the same memory compare equal.
constexpr uint32_t kPhys = 0x1FFFFFFFu;
// Room demanded before another item is written. An item such as ,"W4:801FFF00=12345678" takes 23
// characters, which leaves space for the closing brackets.
constexpr size_t kTraceItemRoom = 48;

// Indexed by BlockKind, so the order must match its values: 4 is write-val here but pc in
// kFuncKinds.
const char* const kBlockKinds[] = {
    "none",    "reg", "hi", "lo", "write-val", "read-addr", "write-addr", "trace-exhausted", "compiled-extra-ops",
    "path-cap"};
const char* const kFuncKinds[] = {
    "none",           "gpr",      "hi",         "lo", "pc", "write-val", "read-addr", "write-addr", "trace-exhausted",
    "trace-leftover", "path-cap", "unsupported"};

enum BlockKind : uint32_t { kBlkWriteVal = 4, kBlkReadAddr = 5, kBlkWriteAddr = 6, kBlkExhausted = 7 };
enum FuncKind : uint32_t {
    kFnGpr = 1,
    kFnHi = 2,
    kFnLo = 3,
    kFnPc = 4,
    kFnWriteVal = 5,
    kFnReadAddr = 6,
    kFnWriteAddr = 7,
    kFnExhausted = 8,
    kFnLeftover = 9,
    kFnPathCap = 10,
    kFnUnsupported = 11,
};

// A divergence as first seen. where is the block or function address and pc the place of the
// difference; trace keeps the first 48 recorded operations, while trace_ops holds the full count.
struct Latched {
    bool found;
    uint32_t kind, frame, where, pc, addr, expected, actual, reg;
    uint32_t trace_ops, replay_ops, steps, div_idx;
    PsxLsOp trace[kTraceKept];
    uint32_t trace_n;
};

// Frames lo to hi, both included. As hi 0 disarms, a window of frame 0 alone cannot be set. With
// record_only, recordings are counted but not replayed.
struct Window {
    uint32_t lo, hi;
    bool record_only;
    bool contains(uint32_t frame) const { return hi != 0 && frame >= lo && frame <= hi; }
};

// snap and block belong to the recording in progress: the context at its first instruction and the
// address it started from.
struct BlockLevel {
    Window window;
    uint64_t checked;
    bool recording;
    uint32_t block;
    CPUState snap;
    Latched div;
};

// active spans enter to exit; snapshot_taken tells whether a leader came in between, without which
// there is nothing to replay. recorded is where the replay starts, which may differ from entry.
struct FuncLevel {
    Window window;
    bool active;
    bool snapshot_taken;
    uint32_t entry, recorded, start_frame;
    CPUState snap;
    uint64_t checked, skipped_irq, skipped_overflow, skipped_unhandled, skipped_conflict, skipped_disabled;
    Latched div;
};

struct Compare {
    BlockLevel block;
    FuncLevel func;
};
Compare s_cmp;

uint32_t frame_now() { return (uint32_t)s_frame_count; }

// Must follow a change of either window, since compiled code tests these flags before it calls in.
void publish_flags() {
    g_ls_leader_on = (s_cmp.block.window.hi != 0 || s_cmp.func.window.hi != 0) ? 1 : 0;
    g_ls_func_on = s_cmp.func.window.hi != 0 ? 1 : 0;
    psx_block_gate_set(PSX_BLOCK_GATE_LOCKSTEP_LEADER, g_ls_leader_on != 0);
}

// Reads the counts and operations from the recorder, so it has to run before the next trace_reset.
// It overwrites d without a check; the callers see to it that the first divergence stays.
void latch(Latched& d, uint32_t kind, uint32_t frame, uint32_t where, uint32_t pc, uint32_t addr, uint32_t expected,
           uint32_t actual) {
    d.found = true;
    d.kind = kind;
    d.frame = frame;
    d.where = where;
    d.pc = pc;
    d.addr = addr;
    d.expected = expected;
    d.actual = actual;
    d.trace_ops = ls::recorded_ops();
    d.replay_ops = ls::replayed_ops();
    d.div_idx = ls::replayed_ops();
    d.trace_n = d.trace_ops < kTraceKept ? d.trace_ops : kTraceKept;
    for (uint32_t i = 0; i < d.trace_n; ++i) d.trace[i] = ls::op(i);
}

// Accepts RAM above the first 64 KB: 0x80010000 passes, 0x8000A000 does not.
bool recordable(uint32_t pc) {
    const uint32_t phys = pc & kPhys;
    return phys > 0xFFFFu && phys < g_psx_ram_size;
}

// Runs one instruction of a replay; false when the interpreter refused it.
bool replay_step(CPUState* c, uint32_t& pc, int* left_out) {
    ls::set_replay_pc(pc);
    uint32_t next = pc + 4;
    // Cleared first, so an abort left from earlier execution is not taken for this instruction's.
    g_interp_abort.flag = 0;
    const int left = exec_one(c, pc, &next);
    if (g_interp_abort.flag) return false;
    // When exec_one reports that control left, the new address is in the context; otherwise it is
    // in next, which starts as pc + 4.
    pc = left ? c->pc : next;
    if (left_out) *left_out = left;
    return true;
}

// Replays the finished block up to leader, the start of the next one. An instruction the
// interpreter refuses ends the replay without a divergence, and the block still counts as checked.
void replay_block(uint32_t leader, uint32_t frame) {
    BlockLevel& b = s_cmp.block;
    CPUState scratch = b.snap;
    const PsxInterpAbort saved_abort = g_interp_abort;
    ls::replay_start();
    uint32_t pc = b.block | 0x80000000u;
    for (uint32_t n = 0; n < kBlockReplayCap; ++n) {
        int left = 0;
        if (!replay_step(&scratch, pc, &left)) break;
        // Tested after the step, so a block that branches back to its own start still runs before
        // its leader is recognised.
        if (left || (pc & kPhys) == (leader & kPhys) || ls::flags().mismatch || ls::flags().exhausted) break;
    }
    ls::replay_stop();
    g_interp_abort = saved_abort;
    ++b.checked;
    const ls::TraceFlags& f = ls::flags();
    if (!f.mismatch && !f.exhausted) return;
    const ls::Mismatch& m = ls::mismatch();
    uint32_t kind = kBlkExhausted;
    if (f.mismatch)
        kind = m.kind == ls::kReadMismatch        ? kBlkReadAddr
               : m.kind == ls::kWriteAddrMismatch ? kBlkWriteAddr
                                                  : kBlkWriteVal;
    latch(b.div, kind, frame, b.block, f.mismatch ? m.pc : pc, m.addr, m.expected, m.actual);
}

// Replays a function on the snapshot and compares the end state with ctx, the compiled result. The
// interpreter's abort record and the debug addresses are saved here and put back at the end.
void replay_function(const CPUState* ctx) {
    FuncLevel& fn = s_cmp.func;
    CPUState scratch = fn.snap;
    const PsxInterpAbort saved_abort = g_interp_abort;
    const uint32_t saved_store_pc = g_debug_last_store_pc, saved_func = g_debug_current_func_addr;
    const uint32_t expected_end = ctx->pc;
    const uint32_t returns_to = fn.snap.gpr[31];
    ls::replay_start();
    uint32_t pc = fn.recorded, steps = 0;
    bool reached = false, aborted = false;
    for (;;) {
        // With a compiled end address of 0, this test is skipped and the return address below has
        // to end the replay.
        if (expected_end && (pc & kPhys) == (expected_end & kPhys)) {
            reached = true;
            break;
        }
        if (ls::flags().mismatch || ls::flags().exhausted || steps >= kFuncReplayCap) break;
        int left = 0;
        if (!replay_step(&scratch, pc, &left)) {
            aborted = true;
            break;
        }
        ++steps;
        // The function's own return: control back at the address it was called with.
        if (left && (pc & kPhys) == (returns_to & kPhys) && ls::replayed_ops() == ls::recorded_ops()) {
            reached = true;
            break;
        }
    }
    ls::replay_stop();
    const ls::TraceFlags& f = ls::flags();
    const ls::Mismatch& m = ls::mismatch();
    Latched& d = fn.div;
    const uint32_t frame = fn.start_frame, entry = fn.entry;
    // Keeps the first divergence: later calls in the same comparison change nothing.
    auto take = [&](uint32_t kind, uint32_t at, uint32_t addr, uint32_t expected, uint32_t actual, uint32_t reg) {
        if (d.found) return;
        latch(d, kind, frame, entry, at, addr, expected, actual);
        d.reg = reg;
        d.steps = steps;
    };
    // The causes are tested in order of precedence, and final registers are compared only when
    // path, traffic and end address agree. g_interp_abort is read here, before it is restored
    // below.
    if (aborted) {
        take(kFnUnsupported, g_interp_abort.pc, 0, 0, g_interp_abort.word, 0);
    } else if (f.mismatch) {
        const uint32_t kind = m.kind == ls::kReadMismatch        ? kFnReadAddr
                              : m.kind == ls::kWriteAddrMismatch ? kFnWriteAddr
                                                                 : kFnWriteVal;
        take(kind, m.pc, m.addr, m.expected, m.actual, 0);
    } else if (f.exhausted) {
        take(kFnExhausted, pc, 0, ls::recorded_ops(), ls::replayed_ops(), 0);
    } else if (!reached) {
        take(kFnPathCap, pc, 0, 0, 0, 0);
    } else if (ls::replayed_ops() != ls::recorded_ops()) {
        take(kFnLeftover, pc, 0, ls::recorded_ops(), ls::replayed_ops(), 0);
    } else if ((pc & kPhys) != (expected_end & kPhys)) {
        take(kFnPc, pc, 0, pc, expected_end, 0);
    } else {
        // Register 0 is skipped, being fixed at zero; the lowest differing register is the one
        // latched.
        for (uint32_t r = 1; r < 32 && !d.found; ++r)
            if (scratch.gpr[r] != ctx->gpr[r]) take(kFnGpr, pc, 0, scratch.gpr[r], ctx->gpr[r], r);
        if (scratch.hi != ctx->hi) take(kFnHi, pc, 0, scratch.hi, ctx->hi, 0);
        if (scratch.lo != ctx->lo) take(kFnLo, pc, 0, scratch.lo, ctx->lo, 0);
    }
    g_interp_abort = saved_abort;
    g_debug_last_store_pc = saved_store_pc;
    g_debug_current_func_addr = saved_func;
    ++fn.checked;
}

using Out = psx::BoundedText;

// Also closes the JSON object its callers opened, which is why their format strings end in a
// comma.
void put_trace(Out& o, const Latched& d) {
    o.put("\"trace\":[");
    for (uint32_t i = 0; i < d.trace_n && o.left() >= kTraceItemRoom; ++i)
        o.put("%s\"%c%d:%08X=%08X\"", i ? "," : "", d.trace[i].kind ? 'W' : 'R', d.trace[i].size, d.trace[i].addr,
              d.trace[i].value);
    o.put("]}");
}

const char* kind_name(const char* const* names, size_t n, uint32_t kind) { return kind < n ? names[kind] : "?"; }

} // namespace

namespace psx {
void lockstep_compare_reset_for_tests() {
    if (s_cmp.block.recording || s_cmp.func.active) ls::record_stop();
    s_cmp = Compare{};
    g_ls_dirty_observe = 0;
    publish_flags();
}
} // namespace psx

extern "C" {

void ls_at_leader(uint32_t block_pc, CPUState* ctx) {
    FuncLevel& fn = s_cmp.func;
    // An active function owns the recorder, so leaders inside it start no block recordings. The
    // first one takes the snapshot, as ls_func_enter is given no context.
    if (fn.active) {
        if (!fn.snapshot_taken && g_ls_mode == 0 && !fn.div.found) {
            fn.snap = *ctx;
            fn.recorded = block_pc | 0x80000000u;
            fn.snapshot_taken = true;
            ls::trace_reset();
            ls::record_start();
        }
        return;
    }
    BlockLevel& b = s_cmp.block;
    if (b.window.hi == 0 || b.div.found || g_ls_replay_active) return;
    const uint32_t frame = frame_now();
    if (!b.window.contains(frame)) {
        // The frame has left the window: the open recording is dropped without a replay.
        if (b.recording) {
            ls::record_stop();
            b.recording = false;
        }
        return;
    }
    if (b.recording) {
        ls::record_stop();
        b.recording = false;
        if (b.window.record_only)
            ++b.checked;
        else
            replay_block(block_pc, frame);
        if (b.div.found) return;
    }
    // One leader both ends a block and begins the next; the snapshot is taken before any of the
    // new block's traffic.
    if (recordable(block_pc) && !g_ls_dirty_observe && g_ls_mode == 0) {
        b.snap = *ctx;
        b.block = block_pc;
        ls::trace_reset();
        b.recording = true;
        ls::record_start();
    }
}

void ls_func_enter(uint32_t entry_pc, int enabled) {
    FuncLevel& fn = s_cmp.func;
    if (!enabled || fn.window.hi == 0 || fn.div.found) return;
    // A call nested in an active function counts as a conflict and stays part of the outer
    // recording.
    if (g_ls_mode != 0 || g_ls_replay_active || s_cmp.block.recording || fn.active) {
        ++fn.skipped_conflict;
        return;
    }
    if (psx_get_in_exception()) {
        ++fn.skipped_irq;
        return;
    }
    const uint32_t frame = frame_now();
    if (!fn.window.contains(frame)) {
        ++fn.skipped_disabled;
        return;
    }
    if (!recordable(entry_pc)) return;
    fn.active = true;
    fn.snapshot_taken = false;
    fn.entry = entry_pc;
    fn.start_frame = frame;
}

void ls_func_exit(uint32_t entry_pc, CPUState* ctx, int ok) {
    FuncLevel& fn = s_cmp.func;
    if (!fn.active) return;
    fn.active = false;
    if (fn.snapshot_taken) ls::record_stop();
    // Any exit ends the active recording, but one for another entry is counted as a conflict and
    // not replayed.
    if (entry_pc != fn.entry) {
        ++fn.skipped_conflict;
        return;
    }
    if (!fn.snapshot_taken || !ok || !ctx) {
        ++fn.skipped_unhandled;
        return;
    }
    // Recordings with an exception or an overflowing trace are skipped, as a replay could not
    // reproduce them fully.
    if (ls::flags().exception) {
        ++fn.skipped_irq;
        return;
    }
    if (ls::flags().overflow) {
        ++fn.skipped_overflow;
        return;
    }
    if (fn.window.record_only) {
        ++fn.checked;
        return;
    }
    replay_function(ctx);
}

void ls_set_window(uint32_t lo, uint32_t hi) {
    s_cmp.block.window.lo = lo;
    s_cmp.block.window.hi = hi;
    // Disarming stops an open block recording here, because ls_at_leader returns early once hi is
    // 0.
    if (hi == 0 && s_cmp.block.recording) {
        ls::record_stop();
        s_cmp.block.recording = false;
    }
    publish_flags();
}
void ls_set_record_only(int on) { s_cmp.block.window.record_only = on != 0; }
void ls_func_set_window(uint32_t lo, uint32_t hi) {
    s_cmp.func.window.lo = lo;
    s_cmp.func.window.hi = hi;
    publish_flags();
}
void ls_func_set_record_only(int on) { s_cmp.func.window.record_only = on != 0; }

int ls_get_diverge_json(char* buf, size_t size) {
    Out o(buf, size);
    const BlockLevel& b = s_cmp.block;
    const Latched& d = b.div;
    // reg is a constant 0: replay_block compares bus traffic, not registers.
    o.put(
        "{\"found\":%d,\"kind\":\"%s\",\"frame\":%u,\"block\":\"0x%08X\",\"pc\":\"0x%08X\",\"addr\":\"0x%08X\","
        "\"interp_expected\":\"0x%08X\",\"compiled_actual\":\"0x%08X\",\"reg\":0,\"blocks_checked\":%llu,"
        "\"window\":[%u,%u],\"div_idx\":%u,",
        d.found ? 1 : 0, kind_name(kBlockKinds, std::size(kBlockKinds), d.kind), d.frame, d.where, d.pc, d.addr,
        d.expected, d.actual, (unsigned long long)b.checked, b.window.lo, b.window.hi, d.div_idx);
    put_trace(o, d);
    return (int)o.len;
}

int ls_get_func_json(char* buf, size_t size) {
    Out o(buf, size);
    const FuncLevel& fn = s_cmp.func;
    const Latched& d = fn.div;
    o.put(
        "{\"found\":%d,\"kind\":\"%s\",\"frame\":%u,\"entry\":\"0x%08X\",\"pc\":\"0x%08X\",\"addr\":\"0x%08X\","
        "\"interp_expected\":\"0x%08X\",\"compiled_actual\":\"0x%08X\",\"reg\":%u,\"segments_checked\":%llu,"
        "\"skipped_irq\":%llu,\"skipped_overflow\":%llu,\"skipped_unhandled\":%llu,\"skipped_conflict\":%llu,"
        "\"skipped_disabled\":%llu,\"window\":[%u,%u],\"trace_ops\":%u,\"replay_ops\":%u,\"steps\":%u,"
        "\"div_idx\":%u,",
        d.found ? 1 : 0, kind_name(kFuncKinds, std::size(kFuncKinds), d.kind), d.frame, d.where, d.pc, d.addr,
        d.expected, d.actual, d.reg, (unsigned long long)fn.checked, (unsigned long long)fn.skipped_irq,
        (unsigned long long)fn.skipped_overflow, (unsigned long long)fn.skipped_unhandled,
        (unsigned long long)fn.skipped_conflict, (unsigned long long)fn.skipped_disabled, fn.window.lo, fn.window.hi,
        d.trace_ops, d.replay_ops, d.steps, d.div_idx);
    put_trace(o, d);
    return (int)o.len;
}

} // extern "C"
