#include "debug/rings/device_trace.h"

#include "debug/rings/ring_copy.h"
#include "machine/clock/guest_clock.h"
#include "machine/core/zero_pages.h"
#include "machine/seams/frontend.h"

namespace {

constexpr uint32_t kRing = PSX_DEVICE_TRACE_RING;
PsxDeviceEvent s_ring[kRing];
bool s_armed = false;
uint64_t s_total = 0;

} // namespace

extern "C" {

void device_trace_arm(int on) { s_armed = on != 0; }

void device_trace_reset(void) {
    s_total = 0;
    psx::zero_pages(s_ring, sizeof s_ring);
}

int device_trace_is_armed(void) { return s_armed; }
uint64_t device_trace_total(void) { return s_total; }

void device_trace_note(uint32_t source, uint32_t arg) {
    if (!s_armed) return;
    s_ring[s_total % kRing] = {s_total, psx_get_cycle_count(), static_cast<uint32_t>(s_frame_count), source, arg};
    ++s_total;
}

int device_trace_get(PsxDeviceEvent* out, int capacity) {
    return psx::debug::copy_newest(s_ring, kRing, s_total, out, capacity);
}

const PsxDeviceEvent* device_trace_at(uint64_t seq) {
    const PsxDeviceEvent& e = s_ring[seq % kRing];
    return seq < s_total && e.seq == seq ? &e : nullptr;
}

const char* device_source_str(uint32_t source) {
    static const char* const kLines[] = {"vblank", "gpu",  "cdrom", "dma", "timer0", "timer1",
                                         "timer2", "sio0", "sio1",  "spu", "pio"};
    return source < sizeof kLines / sizeof kLines[0] ? kLines[source] : "?";
}

} // extern "C"
