/*
 * Keeps the newest display events in a fixed ring indexed by sequence number modulo its size.
 * Writers claim a sequence number from an atomic total and fill that slot, and readers use the
 * same total to tell which numbers are still held. The frozen flag stops writers before they claim
 * anything.
 */
#include "debug/rings/gpu_timeline.h"

#include <atomic>

#include "machine/clock/guest_clock.h"
#include "machine/seams/frontend.h"

namespace {

constexpr uint32_t kRing = PSX_GPU_TIMELINE_RING;
PsxGpuTimelineRecord s_ring[kRing];
// The OpenGL presenter notes from its own thread: the total is taken atomically so two
// writers never share a slot.
std::atomic<uint64_t> s_total{0};
std::atomic<bool> s_frozen{false};

} // namespace

extern "C" {

void gpu_timeline_note(uint32_t kind, uint32_t value1, uint32_t value2) {
    if (s_frozen.load(std::memory_order_relaxed)) return;
    // fetch_add returns the old total, so numbering starts at 0; number 32,768 lands on slot 0
    // again.
    const uint64_t seq = s_total.fetch_add(1, std::memory_order_relaxed);
    s_ring[seq % kRing] = {psx_get_cycle_count(), static_cast<uint32_t>(s_frame_count), value1, value2, kind};
}

void gpu_timeline_set_frozen(int frozen) { s_frozen.store(frozen != 0, std::memory_order_relaxed); }
int gpu_timeline_frozen(void) { return s_frozen.load(std::memory_order_relaxed); }
uint64_t gpu_timeline_total(void) { return s_total.load(std::memory_order_relaxed); }

int gpu_timeline_get(uint64_t seq, PsxGpuTimelineRecord* out) {
    const uint64_t total = gpu_timeline_total();
    // With a total of 40,000 the oldest number still held is 7,232, exactly 32,768 behind.
    if (!out || seq >= total || total - seq > kRing) return 0;
    *out = s_ring[seq % kRing];
    return 1;
}

const char* gpu_timeline_kind_name(uint32_t kind) {
    static const char* const kNames[] = {"?",      "vblank",  "disp_start",   "draw_area",    "ll_start",
                                         "ll_end", "present", "present_skip", "disp_capture", "fill"};
    return kind >= 1 && kind < sizeof kNames / sizeof kNames[0] ? kNames[kind] : "?";
}

} // extern "C"
