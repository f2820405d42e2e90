/*
 * Paces callers against a deadline that moves on by whole intervals, not from each wake-up, so
 * small delays do not add up.
 */
#include "render_gl/frame_pacer.h"

#include "machine/core/host_time.h"

namespace {
FramePacer s_shared;
}

extern "C" {

FramePacer* frame_pacer_shared(void) { return &s_shared; }

void frame_pacer_reset(FramePacer* pacer) {
    if (pacer) pacer->deadline = 0;
}

void frame_pacer_wait(FramePacer* pacer, double interval_ms) {
    // The negated test turns away a NaN interval too.
    if (!pacer || !(interval_ms > 0)) return;
    const uint64_t frequency = psx_host_perf_frequency();
    const auto interval = static_cast<uint64_t>(interval_ms * static_cast<double>(frequency) / 1000.0);
    if (interval == 0) return;
    const uint64_t now = psx_host_perf_counter();
    // With 100-tick intervals and a deadline of 1000, a call at 1401 loses 401 ticks and waits
    // until 1501; at 1400 the deadline is kept and moves to 1100.
    if (pacer->deadline != 0 && now > pacer->deadline + 4 * interval) {
        pacer->lost_ticks += now - pacer->deadline;
        pacer->deadline = now;
    }
    if (pacer->deadline == 0) pacer->deadline = now;
    pacer->deadline += interval;
    psx_host_wait_until(pacer->deadline, frequency, 4 * interval);
}
}
