// The recorded frame: which frame's memory accesses are kept, the read-watch span within
// it with the reads it caught, and the four RAM snapshot slots of the frame history.
#pragma once

#include <cstdint>
#include <vector>

namespace psx::debug {

struct RecordedAccess {
    uint8_t kind; // 4: a RAM read
    uint32_t address, value, pc, ra;
    uint64_t cycle;
};

inline constexpr uint32_t kRecordedAccessMax = 400000;

struct FrameRecord {
    int64_t frame = -1; // negative: disarmed
    uint64_t count = 0;
    uint64_t overflow = 0;
    bool read_watch = false;
    uint32_t read_lo = 0, read_hi = 0; // hi excluded
    uint32_t snapshot_addr[4] = {};
    bool snapshot_active[4] = {};
    std::vector<RecordedAccess> accesses; // grown as reads come, up to kRecordedAccessMax
};
const FrameRecord& frame_record();
void frame_record_arm(int64_t frame); // empties the record
void frame_record_watch_reads(uint32_t lo, uint32_t hi);
void frame_record_clear_snapshots();
// Address 0 switches the slot off. slot outside 0..3: nothing.
void frame_record_set_snapshot(int slot, uint32_t address);
void frame_record_reset(); // tests

} // namespace psx::debug
