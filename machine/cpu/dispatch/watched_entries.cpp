/*
 * Counts how often two fixed guest addresses are entered within each frame and prints the tallies
 * as JSON. Entries reach a per-address counter through the address match, and a change of frame
 * number moves the finished count into a ring of recent frames. Reports read the same file-wide
 * state, which a reset replaces whole.
 */
#include "machine/cpu/dispatch/watched_entries.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace {

constexpr uint32_t kNoFrame = 0xFFFFFFFFu;
constexpr uint32_t kWatched[2] = {0x0001A954u, 0x00046264u}; // physical: any segment's alias counts

PsxFrameEntryCounter fresh() {
    PsxFrameEntryCounter c{};
    // Zero could be a real frame number, so this marker keeps the first entry from closing a frame
    // that never ran.
    c.cur_frame = kNoFrame;
    return c;
}

struct WatchedState {
    PsxFrameEntryCounter reentry = fresh(); // the interpreter's own re-entry count: kept empty
    PsxFrameEntryCounter dispatch[2] = {fresh(), fresh()};
};
WatchedState s_watch;

// A frame closes only when an entry arrives with another number, so the stored cycle is that later
// entry's, and the maximum leaves out the frame still open.
void note(PsxFrameEntryCounter& c, uint32_t frame, uint64_t cycle) {
    if (frame != c.cur_frame) {
        if (c.cur_frame != kNoFrame) {
            c.history[c.closed % PSX_WATCHED_HISTORY] = {c.cur_frame, c.cur_count, cycle};
            ++c.closed;
            c.max_per_frame = std::max(c.max_per_frame, c.cur_count);
        }
        c.cur_frame = frame;
        c.cur_count = 0;
    }
    ++c.cur_count;
}

// Appends to a bounded buffer; once it is full the rest is dropped.
struct Out {
    char* buf;
    size_t size;
    size_t len = 0;
    void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (len + 1 >= size) return;
        va_list ap;
        va_start(ap, format);
        const int n = std::vsnprintf(buf + len, size - len, format, ap);
        va_end(ap);
        // vsnprintf returns the length it wanted, not what fitted, so the clamp keeps len on the
        // terminator after a cut.
        if (n > 0) len = std::min(len + static_cast<size_t>(n), size - 1);
    }
};

void record_json(Out& out, const char* name, const PsxFrameEntryCounter& c) {
    out.add("  \"%s\": {\"max_per_frame\":%u,\"cur_frame\":%u,\"cur_count\":%u,\"history\":[", name, c.max_per_frame,
            c.cur_frame, c.cur_count);
    const uint32_t n = std::min<uint32_t>(c.closed, PSX_WATCHED_HISTORY);
    for (uint32_t i = 0; i < n; ++i) {
        // Oldest first: with 10 closed and room for 8, the slots run 2 to 7, then 0 and 1.
        const PsxFrameEntryRecord& r = c.history[(c.closed - n + i) % PSX_WATCHED_HISTORY];
        out.add("%s{\"f\":%u,\"n\":%u,\"cyc\":%" PRIu64 "}", i ? "," : "", r.frame, r.count, r.cycle);
    }
    out.add("]},\n");
}

} // namespace

extern "C" {

void dirty_ram_watch_entry(uint32_t pc, uint32_t frame, uint64_t cycle) {
    // Dropping the top three bits turns both 0x8001A954 and 0xA001A954 into 0x0001A954.
    const uint32_t phys = pc & 0x1FFFFFFFu;
    for (int i = 0; i < 2; ++i)
        if (phys == kWatched[i]) note(s_watch.dispatch[i], frame, cycle);
}

int dirty_ram_re954_json(char* buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    Out out{buffer, size};
    buffer[0] = '\0';
    record_json(out, "reentry_interp_8001A954", s_watch.reentry);
    record_json(out, "dispatch_8001A954", s_watch.dispatch[0]);
    record_json(out, "dispatch_80046264", s_watch.dispatch[1]);
    return static_cast<int>(out.len);
}

} // extern "C"

namespace psx {
const PsxFrameEntryCounter& watched_entry_counter(int which) { return s_watch.dispatch[which ? 1 : 0]; }
void watched_entries_reset() { s_watch = WatchedState{}; }
} // namespace psx
