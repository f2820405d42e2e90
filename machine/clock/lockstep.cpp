/*
 * Records the guest's bus reads and writes as an ordered list of operations, then checks a second
 * run of the same code against that list. While recording, the read and write hooks append to one
 * shared trace. While replaying, they match each access with the operation at the cursor, and
 * reads are answered from the trace. The shadow calls wrap this in a fixed order: begin and end a
 * recording, then begin and end its replay, with abort as the way out at either stage. One static
 * trace holds everything, so only one recording or replay can exist at a time.
 */
#include "machine/clock/lockstep.h"

#include <vector>

#include "machine/clock/store_gate.h"

extern "C" {
int g_ls_mode = 0;
// Kept apart from the mode because the cycle clock tests it: cyc_batch_add refuses its short path
// while this is nonzero.
int g_ls_replay_active = 0;
int g_ls_suppress_record = 0;
}

namespace psx::lockstep {
namespace {

enum class Shadow : uint8_t { Idle, Recording, Recorded, Replaying };

struct Trace {
    std::vector<PsxLsOp> ops; // reserved once, never past the cap
    uint32_t cursor = 0;
    TraceFlags flags{};
    Mismatch mismatch{};
    uint32_t replay_pc = 0;
    Shadow shadow = Shadow::Idle;
    bool shadow_replayable = false;
};
Trace s_ls;

// Only the first mismatch keeps its details, since later ones are often just its consequences.
void flag_mismatch(uint32_t kind, uint32_t addr, uint32_t expected, uint32_t actual) {
    if (!s_ls.flags.mismatch) s_ls.mismatch = {kind, s_ls.replay_pc, addr, expected, actual};
    s_ls.flags.mismatch = true;
}

// The recorded op the replay reaches next, or null (and the exhaustion flag) past the end.
const PsxLsOp* next_op() {
    // The cursor stays put here; the hooks advance it once kind, size and address have matched.
    if (s_ls.cursor >= s_ls.ops.size()) {
        s_ls.flags.exhausted = true;
        return nullptr;
    }
    return &s_ls.ops[s_ls.cursor];
}

// Recording and replay see every store: none may take the bus's plain path.
void set_mode(int mode) {
    g_ls_mode = mode;
    psx_store_gate_set(PSX_STORE_GATE_LOCKSTEP, mode != 0);
    // Loads need the hook as well: replayed reads get their values from the trace, and a skipped
    // one would leave the cursor behind.
    psx_load_gate_set(PSX_LOAD_GATE_LOCKSTEP, mode != 0);
}

} // namespace

void trace_reset() {
    // Clearing keeps the capacity, so recording up to the cap never reallocates.
    if (s_ls.ops.capacity() < PSX_LS_TRACE_CAP) s_ls.ops.reserve(PSX_LS_TRACE_CAP);
    s_ls.ops.clear();
    s_ls.cursor = 0;
    s_ls.flags = {};
    s_ls.mismatch = {};
    s_ls.replay_pc = 0;
}
// Does not clear the trace, so operations append to what is there unless trace_reset ran first.
void record_start() { set_mode(1); }
void record_stop() { set_mode(0); }
void replay_start() {
    s_ls.cursor = 0;
    // The overflow, unreplayable and exception flags describe the recording and survive into the
    // replay.
    s_ls.flags.mismatch = s_ls.flags.exhausted = false;
    s_ls.mismatch = {};
    set_mode(2);
    g_ls_replay_active = 1;
}
void replay_stop() {
    set_mode(0);
    g_ls_replay_active = 0;
}
uint32_t recorded_ops() { return (uint32_t)s_ls.ops.size(); }
uint32_t replayed_ops() { return s_ls.cursor; }
// i must be below recorded_ops(); the reference holds until the trace is reset.
const PsxLsOp& op(uint32_t i) { return s_ls.ops[i]; }
const TraceFlags& flags() { return s_ls.flags; }
const Mismatch& mismatch() { return s_ls.mismatch; }
// Set this before the accesses it covers, because a mismatch copies the value at the moment it is
// flagged.
void set_replay_pc(uint32_t pc) { s_ls.replay_pc = pc; }

void reset_for_tests() {
    trace_reset();
    s_ls.shadow = Shadow::Idle;
    s_ls.shadow_replayable = false;
    set_mode(0);
    g_ls_replay_active = 0;
    g_ls_suppress_record = 0;
}

} // namespace psx::lockstep

using namespace psx::lockstep;

extern "C" {

uint32_t ls_read_hook(uint32_t addr, uint32_t width, uint32_t value) {
    if (g_ls_mode == 1) {
        if (s_ls.ops.size() >= PSX_LS_TRACE_CAP)
            s_ls.flags.overflow = true;
        else
            s_ls.ops.push_back({0, (uint8_t)width, addr, value});
        return value;
    }
    if (g_ls_mode != 2) return value;
    const PsxLsOp* o = next_op();
    if (!o) return 0;
    // On a mismatch the cursor does not move, so the next access is compared with the same
    // operation. Example: a 4-byte read of 0x100 recorded as 7 returns 7 in replay even if the
    // caller passes 9, but a 2-byte read there is flagged and returns 0.
    if (o->kind != 0 || o->size != width || o->addr != addr) {
        flag_mismatch(kReadMismatch, addr, addr, o->addr);
        return 0;
    }
    ++s_ls.cursor;
    return o->value;
}

void ls_write_hook(uint32_t addr, uint32_t width, uint32_t value) {
    if (g_ls_mode == 1) {
        if (s_ls.ops.size() >= PSX_LS_TRACE_CAP)
            s_ls.flags.overflow = true;
        else
            s_ls.ops.push_back({1, (uint8_t)width, addr, value});
        return;
    }
    if (g_ls_mode != 2) return;
    const PsxLsOp* o = next_op();
    if (!o) return;
    if (o->kind != 1 || o->size != width || o->addr != addr) {
        flag_mismatch(kWriteAddrMismatch, addr, addr, o->addr);
        return;
    }
    // A wrong value still consumes the operation, as the access itself lined up, so later accesses
    // stay in step.
    ++s_ls.cursor;
    if (o->value != value) flag_mismatch(kWriteValueMismatch, addr, value, o->value);
}

void ls_shadow_record_unreplayable(void) { s_ls.flags.unreplayable = true; }

void ls_note_exception_entry(void) {
    if (g_ls_mode == 1) s_ls.flags.exception = true;
}

int psx_lockstep_replay_active(void) { return g_ls_replay_active; }

// Begin and end calls nest by counting, and an unmatched end leaves the count at zero.
void ls_suppress_begin(void) { ++g_ls_suppress_record; }
void ls_suppress_end(void) {
    if (g_ls_suppress_record > 0) --g_ls_suppress_record;
}

int ls_shadow_record_begin(void) {
    // A finished recording may be replaced without being replayed; one in progress may not.
    if (g_ls_mode != 0 || g_ls_replay_active || s_ls.shadow == Shadow::Recording || s_ls.shadow == Shadow::Replaying)
        return 0;
    trace_reset();
    s_ls.shadow = Shadow::Recording;
    s_ls.shadow_replayable = false;
    record_start();
    return 1;
}

int ls_shadow_record_end(uint32_t* ops_out, int* exception_out) {
    if (s_ls.shadow != Shadow::Recording) return 0;
    record_stop();
    s_ls.shadow = Shadow::Recorded;
    // An overflowed trace lacks its tail, so a replay would run out of operations. An exception is
    // only reported to the caller and does not rule out replay.
    s_ls.shadow_replayable = !s_ls.flags.overflow && !s_ls.flags.unreplayable;
    if (ops_out) *ops_out = recorded_ops();
    if (exception_out) *exception_out = s_ls.flags.exception ? 1 : 0;
    return s_ls.shadow_replayable ? 1 : 0;
}

int ls_shadow_replay_begin(void) {
    if (g_ls_mode != 0 || g_ls_replay_active || s_ls.shadow != Shadow::Recorded || !s_ls.shadow_replayable) return 0;
    s_ls.shadow = Shadow::Replaying;
    replay_start();
    return 1;
}

int ls_shadow_replay_end(uint32_t* replay_ops_out, uint32_t* kind_out, uint32_t* pc_out, uint32_t* addr_out,
                         uint32_t* expected_out, uint32_t* actual_out) {
    if (s_ls.shadow != Shadow::Replaying) return 0;
    replay_stop();
    // Each recording can be replayed once; another replay needs a new recording.
    s_ls.shadow = Shadow::Idle;
    s_ls.shadow_replayable = false;
    const Mismatch& m = s_ls.mismatch;
    if (replay_ops_out) *replay_ops_out = s_ls.cursor;
    if (kind_out) *kind_out = s_ls.flags.mismatch ? m.kind : 0;
    if (pc_out) *pc_out = m.pc;
    if (addr_out) *addr_out = m.addr;
    if (expected_out) *expected_out = m.expected;
    if (actual_out) *actual_out = m.actual;
    // The cursor test catches a replay that stops early: with 5 operations recorded and 4
    // replayed, no flag is set, yet the result is 0.
    return (s_ls.cursor == recorded_ops() && !s_ls.flags.mismatch && !s_ls.flags.exhausted) ? 1 : 0;
}

void ls_shadow_abort(void) {
    // When idle, leaves alone a recording or replay started directly through record_start or
    // replay_start.
    if (s_ls.shadow == Shadow::Idle) return;
    if (g_ls_mode == 2 || g_ls_replay_active) replay_stop();
    if (g_ls_mode == 1) record_stop();
    s_ls.shadow = Shadow::Idle;
    s_ls.shadow_replayable = false;
}

} // extern "C"
