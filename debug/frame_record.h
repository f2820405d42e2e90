// The recorded frame: which frame's memory accesses are kept, the read-watch span within
// it, and the four RAM snapshot slots of the frame history.
#pragma once

#include <cstdint>

namespace psx::debug {

struct FrameRecord {
    int64_t frame = -1; // negative: disarmed
    uint64_t count = 0;
    uint64_t overflow = 0;
    bool read_watch = false;
    uint32_t read_lo = 0, read_hi = 0; // hi excluded
    uint64_t snapshot_frames[4] = {};
    bool snapshot_used[4] = {};
};
const FrameRecord& frame_record();
void frame_record_arm(int64_t frame); // empties the record
void frame_record_watch_reads(uint32_t lo, uint32_t hi);
void frame_record_clear_snapshots();
void frame_record_reset(); // tests

} // namespace psx::debug
