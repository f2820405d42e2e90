#include "gpu/video_timing.h"

#include "machine/clock/guest_clock.h"

namespace {
struct VideoTiming {
    int pal = 0;
    uint32_t generation = 0;
};
VideoTiming s_timing;

struct Standard {
    uint32_t vblank_cycles, hblank_cycles, lines;
};
constexpr Standard kNtsc{564480, 2146, 263};
constexpr Standard kPal{677376, 2157, 314};
} // namespace

extern "C" {

// The three lengths are the machine's (it starts them at kNtsc); the standard sets them.
int psx_video_timing_set_pal(int pal) {
    const int want = pal != 0;
    if (want == s_timing.pal) return 0;
    const Standard& s = want ? kPal : kNtsc;
    g_psx_vblank_cycles = s.vblank_cycles;
    g_psx_hblank_cycles = s.hblank_cycles;
    g_psx_lines_per_frame = s.lines;
    s_timing.pal = want;
    ++s_timing.generation;
    // The frame and line lengths moved every timing event, some perhaps nearer than the
    // deadline taken before: the next charge services.
    psx_devices_note_change();
    psx_next_service_cycle = 0;
    g_psx_cycle_fast_limit = 0;
    return 1;
}

int psx_video_timing_is_pal(void) { return s_timing.pal; }
uint32_t psx_video_timing_generation(void) { return s_timing.generation; }

} // extern "C"
