/*
 * Collects RAM reads from one chosen frame inside a half-open address span and prints the ones at
 * requested addresses as JSON lines. Arming a frame and setting a span are separate steps that may
 * come in either order, and both end by refreshing the shared flag and load gate from the one
 * static record. The read hook then appends to that record, and the dump walks it without changing
 * it.
 */
#include "debug/rings/frame_record.h"

#include <cstdio>

#include "debug/rings/debug_hooks.h"
#include "machine/clock/guest_clock.h"
#include "machine/clock/store_gate.h"
#include "machine/seams/debug.h"
#include "machine/seams/frontend.h"
#include "savestate/seams/debug.h"

namespace psx::debug {
namespace {
FrameRecord s_record;

// Reads count as watched only when a span is set and a frame is armed, so each function here that
// changes either must call this last, after its fields are written. Otherwise the flag and the
// gate would describe the previous state.
void sync_read_watch_flag() {
    g_ram_read_watch_active = s_record.read_watch && s_record.frame >= 0 ? 1u : 0u;
    psx_load_gate_set(PSX_LOAD_GATE_READ_WATCH, g_ram_read_watch_active != 0);
}
} // namespace

const FrameRecord& frame_record() { return s_record; }

void frame_record_arm(int64_t frame) {
    s_record.frame = frame < 0 ? -1 : frame;
    s_record.count = s_record.overflow = 0;
    s_record.accesses.clear();
    sync_read_watch_flag();
}

void frame_record_watch_reads(uint32_t lo, uint32_t hi) {
    // An empty or reversed span (lo >= hi) switches the watch off, though its bounds are still
    // stored.
    s_record.read_watch = lo < hi;
    s_record.read_lo = lo;
    s_record.read_hi = hi;
    sync_read_watch_flag();
}

void frame_record_clear_snapshots() {
    for (int i = 0; i < 4; ++i) {
        s_record.snapshot_addr[i] = 0;
        s_record.snapshot_active[i] = false;
    }
}

void frame_record_set_snapshot(int slot, uint32_t address) {
    if (slot < 0 || slot > 3) return;
    s_record.snapshot_addr[slot] = address;
    s_record.snapshot_active[slot] = address != 0;
}

void frame_record_reset() {
    s_record = FrameRecord{};
    sync_read_watch_flag();
}

} // namespace psx::debug

using psx::debug::s_record;

extern "C" {

void debug_server_trace_ram_read_watch(uint32_t address, uint32_t value) {
    if (!s_record.read_watch || address < s_record.read_lo || address >= s_record.read_hi) return;
    // The sign test comes first because the cast would turn -1 into a huge unsigned frame number.
    if (s_record.frame < 0 || static_cast<uint64_t>(s_record.frame) != s_frame_count) return;
    // Once full, the record keeps its earliest reads and only counts later ones: 400,003 matching
    // reads leave count 400,000 and overflow 3.
    if (s_record.accesses.size() >= psx::debug::kRecordedAccessMax) {
        ++s_record.overflow;
        return;
    }
    s_record.accesses.push_back({4, address, value, 0, 0, psx_get_cycle_count()});
    s_record.count = s_record.accesses.size();
}

int debug_server_dump_watched_writes(FILE* file, const uint32_t* addresses, uint32_t count) {
    // A null address list is accepted only together with count 0, which prints coverage but no
    // reads.
    if (!file || (!addresses && count > 0) || count > 32) return 0;
    int ok = std::fprintf(file, "{\"kind\":\"coverage\",\"total_writes\":%llu,\"retained_writes\":%u}\n", 0ull, 0u) > 0;
    if (s_record.frame >= 0)
        ok = ok &&
             std::fprintf(file, "{\"kind\":\"recorded_frame_coverage\",\"frame\":%lld,\"count\":%u,\"overflow\":%u}\n",
                          static_cast<long long>(s_record.frame), static_cast<unsigned>(s_record.count),
                          static_cast<unsigned>(s_record.overflow)) > 0;
    for (size_t i = 0; count > 0 && i < s_record.accesses.size(); ++i) {
        const psx::debug::RecordedAccess& a = s_record.accesses[i];
        bool watched = false;
        for (uint32_t k = 0; k < count && !watched; ++k) watched = addresses[k] == a.address;
        if (!watched) continue;
        // After one failed print, ok stays 0 and the short circuit skips the remaining prints, so
        // the result covers the whole dump.
        ok = ok && std::fprintf(file,
                                "{\"kind\":\"recorded_read\",\"i\":%u,\"frame\":%lld,\"cycle\":%llu,\"addr\":%u,"
                                "\"new\":%u,\"pc\":%u,\"ra\":%u}\n",
                                static_cast<unsigned>(i), static_cast<long long>(s_record.frame),
                                static_cast<unsigned long long>(a.cycle), a.address, a.value, a.pc, a.ra) > 0;
    }
    return ok;
}

} // extern "C"
