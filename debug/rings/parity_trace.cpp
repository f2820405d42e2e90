/*
 * Records scheduling events in one ring and reads of watched words in another, both indexed by a
 * running total modulo the ring size. Stores get no ring of their own: each overwrites the
 * last-store entry of the watches it touches, and the next event copies those entries into its
 * record. Recording needs the trace armed and not frozen; an event that hits the trigger freezes
 * events, stores and reads alike. The thread found by the latest event is shared state, used to
 * label later stores.
 */
#include "debug/rings/parity_trace.h"

#include <cstring>

#include "debug/rings/ring_copy.h"
#include "machine/clock/guest_clock.h"
#include "machine/core/zero_pages.h"
#include "machine/memory/bus.h"
#include "machine/clock/store_gate.h"
#include "machine/seams/frontend.h"

namespace {

constexpr uint32_t kRing = PSX_PARITY_RING;
constexpr int kWatches = PSX_PARITY_WATCHES;
// The guest kernel keeps a pointer to the current thread's control-block pointer here.
constexpr uint32_t kCurrentTcbPointer = 0x108;
constexpr uint32_t kPhysMask = 0x1FFFFFFFu;

struct LastStore {
    uint32_t pc, frame, tcb;
    uint64_t cycle;
};

// Static so that pages of the rings never reached cost nothing.
PsxParityRecord s_events[kRing];
PsxParityRecord s_reads[kRing];

PsxParityConfig s_config;
LastStore s_last[kWatches];
bool s_armed = false;
bool s_frozen = false;
uint64_t s_events_total = 0;
uint64_t s_reads_total = 0;
uint32_t s_current_tcb = 0;

uint32_t host_frame() { return static_cast<uint32_t>(s_frame_count); }

void fill_last_store(PsxParityRecord& r, int i) {
    r.wwpc[i] = s_last[i].pc;
    r.wwcy[i] = s_last[i].cycle;
    r.wwf[i] = s_last[i].frame;
    r.wwt[i] = s_last[i].tcb;
}

// A zero address marks an unused watch, so guest address 0 cannot be watched.
bool watching(int i) { return i < s_config.watch_count && s_config.watch[i] != 0; }

// Whether the bytes [a, a + an) and [b, b + bn) share one, on physical addresses.
bool overlaps(uint32_t a, uint32_t an, uint32_t b, uint32_t bn) {
    // Masking makes the mirrors of one physical address compare equal, and 64-bit sums keep the
    // ends from wrapping. A one-byte store at 0x80010003 overlaps the word watched at 0x00010000,
    // since 0x10003 lies below 0x10004.
    const uint64_t pa = a & kPhysMask, pb = b & kPhysMask;
    return pb < pa + an && pa < pb + bn;
}

} // namespace

extern "C" {

void parity_trace_config(uint32_t filter_tcb, uint32_t trigger, uint32_t epc_offset, uint32_t state_offset,
                         const uint32_t* watch, int count) {
    s_config.filter_tcb = filter_tcb;
    s_config.trigger = trigger;
    s_config.epc_offset = epc_offset;
    s_config.state_offset = state_offset;
    s_config.watch_count = count < 0 ? 0 : count > kWatches ? kWatches : count;
    // Clearing every watch first leaves no old address behind when the new list is shorter or
    // null. The last stores go too, because they belong to watches by index and the addresses may
    // have changed.
    std::memset(s_config.watch, 0, sizeof s_config.watch);
    std::memset(s_last, 0, sizeof s_last);
    if (watch)
        for (int i = 0; i < s_config.watch_count; ++i) s_config.watch[i] = watch[i];
    s_reads_total = 0;
}

void parity_trace_get_config(PsxParityConfig* out) {
    if (out) *out = s_config;
}

void parity_trace_arm(int on) {
    // Only bit 0 of the probe mask belongs to this trace. The gate follows the whole mask, so
    // disarming here leaves it open while another bit is set. Arming does not lift a freeze; that
    // takes a reset.
    s_armed = on != 0;
    // Armed, every RAM store must reach parity_trace_note_write: none takes the bus's plain path.
    g_psx_store_probes = s_armed ? (g_psx_store_probes | 1u) : (g_psx_store_probes & ~1u);
    psx_store_gate_set(PSX_STORE_GATE_STORE_PROBES, g_psx_store_probes != 0);
}

void parity_trace_reset(void) {
    s_events_total = 0;
    s_reads_total = 0;
    s_frozen = false;
    s_current_tcb = 0;
    std::memset(s_last, 0, sizeof s_last);
    psx::zero_pages(s_events, sizeof s_events);
    psx::zero_pages(s_reads, sizeof s_reads);
}

int parity_trace_is_armed(void) { return s_armed; }
int parity_trace_is_frozen(void) { return s_frozen; }
uint64_t parity_trace_total(void) { return s_events_total; }
uint64_t parity_trace_reads_total(void) { return s_reads_total; }

void parity_trace_record(uint32_t kind, uint32_t pc, uint32_t ra, uint32_t sp, uint32_t target, PsxParityReadFn read,
                         void* context) {
    if (!read || !s_armed || s_frozen) return;
    const uint32_t tcb_pointer = read(context, kCurrentTcbPointer);
    // Two reads are needed: the first yields the address of the pointer, the second the control
    // block itself. A null first result counts as thread 0.
    const uint32_t current = tcb_pointer ? read(context, tcb_pointer) : 0;
    // Set before the filter test, so stores by a thread whose events are filtered out are still
    // labelled with that thread.
    s_current_tcb = current;
    const uint32_t filter = s_config.filter_tcb;
    if (filter && current != filter) return;

    PsxParityRecord& r = s_events[s_events_total % kRing];
    r.seq = s_events_total;
    r.frame = host_frame();
    r.kind = kind;
    r.cycle = psx_get_cycle_count();
    r.cur_tcb = current;
    r.pc = pc;
    r.ra = ra;
    r.sp = sp;
    // The saved EPC and state come from the filter thread's control block; without a filter both
    // stay 0.
    r.epc = filter ? read(context, filter + s_config.epc_offset) : 0;
    r.state = filter ? read(context, filter + s_config.state_offset) : 0;
    r.target = target;
    for (int i = 0; i < kWatches; ++i) {
        r.w[i] = watching(i) ? read(context, s_config.watch[i]) : 0;
        fill_last_store(r, i);
    }
    ++s_events_total;
    // Tested after the filter and after the total has moved on, so only a kept event can trigger,
    // and the triggering record is itself counted and readable as the newest one.
    if (s_config.trigger && target == s_config.trigger) {
        r.kind = PSX_PARITY_KIND_TRIGGER;
        s_frozen = true;
    }
}

void parity_trace_note_write(uint32_t addr, uint32_t size, uint32_t pc) {
    if (!s_armed || s_frozen) return;
    // A size of 0 is treated as one byte, as an empty range at the start of a watched word would
    // not overlap it.
    const uint32_t bytes = size ? size : 1;
    for (int i = 0; i < kWatches; ++i) {
        // No early exit here, unlike for reads: one store may touch several watches and must
        // update each of them.
        if (!watching(i) || !overlaps(addr, bytes, s_config.watch[i], 4)) continue;
        s_last[i] = {pc, host_frame(), s_current_tcb, psx_get_cycle_count()};
    }
}

void parity_trace_note_read(uint32_t addr, uint32_t value, uint32_t pc) {
    if (!s_armed || s_frozen) return;
    for (int i = 0; i < kWatches; ++i) {
        if (!watching(i) || !overlaps(addr, 4, s_config.watch[i], 4)) continue;
        PsxParityRecord& r = s_reads[s_reads_total % kRing];
        // The slot may hold an older read from before the ring wrapped. Clearing it leaves only
        // the matching watch's columns filled.
        r = PsxParityRecord{};
        r.seq = s_reads_total;
        r.frame = host_frame();
        r.cycle = psx_get_cycle_count();
        r.pc = pc;
        r.epc = addr;
        r.target = value;
        r.w[i] = value;
        fill_last_store(r, i);
        ++s_reads_total;
        // One read gives at most one record, under the lowest matching watch, even if several
        // watches overlap it.
        return;
    }
}

int parity_trace_get(PsxParityRecord* out, int capacity) {
    return psx::debug::copy_newest(s_events, kRing, s_events_total, out, capacity);
}

const PsxParityRecord* parity_trace_at(uint64_t seq) {
    // The slot may already hold a later event: with 131,073 events recorded, slot 0 holds number
    // 131,072, so asking for 0 fails the seq comparison and gives null.
    const PsxParityRecord& r = s_events[seq % kRing];
    return seq < s_events_total && r.seq == seq ? &r : nullptr;
}

int parity_trace_reads_get(PsxParityRecord* out, int capacity) {
    return psx::debug::copy_newest(s_reads, kRing, s_reads_total, out, capacity);
}

const char* parity_kind_str(uint32_t kind) {
    static const char* const kNames[] = {"dispatch", "changethread", "rfe", "yield", "save", "restore", "trigger"};
    return kind < sizeof kNames / sizeof kNames[0] ? kNames[kind] : "?";
}

} // extern "C"
