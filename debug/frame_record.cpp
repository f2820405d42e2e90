#include "debug/frame_record.h"

namespace psx::debug {
namespace {
FrameRecord s_record;
} // namespace

const FrameRecord& frame_record() { return s_record; }

void frame_record_arm(int64_t frame) {
    s_record.frame = frame < 0 ? -1 : frame;
    s_record.count = s_record.overflow = 0;
}

void frame_record_watch_reads(uint32_t lo, uint32_t hi) {
    s_record.read_watch = lo < hi;
    s_record.read_lo = lo;
    s_record.read_hi = hi;
}

void frame_record_clear_snapshots() {
    for (int i = 0; i < 4; ++i) {
        s_record.snapshot_frames[i] = 0;
        s_record.snapshot_used[i] = false;
    }
}

void frame_record_reset() { s_record = FrameRecord{}; }

} // namespace psx::debug
