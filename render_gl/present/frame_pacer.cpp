/*
 * Paces frames against performance-counter deadlines kept in a FramePacer. Each wait adds one
 * period to the previous deadline rather than to the current time, so a slightly late wake-up
 * shortens the next wait and the average rate holds. A zero deadline means the next wait starts
 * from now, which is how a reset takes effect.
 */
#include "render_gl/present/frame_pacer.h"

#include <algorithm>

#include "machine/core/host_time.h"

namespace {
FramePacer s_shared;
constexpr uint64_t kLatePeriods = 12;
} // namespace

extern "C" {

FramePacer* frame_pacer_shared(void) { return &s_shared; }

void frame_pacer_reset(FramePacer* pacer) {
    if (pacer) pacer->deadline = 0;
}

uint64_t frame_pacer_wait(FramePacer* pacer, double period_ms) {
    const uint64_t frequency = psx_host_perf_frequency();
    const uint64_t now = psx_host_perf_counter();
    if (!pacer || !(period_ms > 0)) return now;
    const auto period = static_cast<uint64_t>(period_ms / 1000.0 * static_cast<double>(frequency));
    if (period == 0) return now;
    // A pacer this late starts again from now instead of racing through a burst.
    if (pacer->deadline != 0 && now > pacer->deadline + kLatePeriods * period) {
        pacer->lost_ticks += now - pacer->deadline;
        pacer->deadline = now;
    }
    if (pacer->deadline == 0) pacer->deadline = now;
    pacer->deadline += period;
    psx_host_wait_until(pacer->deadline, frequency, kLatePeriods * period);
    return pacer->deadline;
}

uint32_t frame_pacing_sleep_ms(uint64_t now, uint64_t deadline, uint64_t frequency, uint64_t max_ticks) {
    if (!(now < deadline) || frequency == 0) return 0;
    const uint64_t ms = std::min(deadline - now, max_ticks) * 1000 / frequency;
    // With a frequency of 1000000, a deadline 5000 ticks away gives 5 ms and a sleep of 4.
    return ms >= 2 ? static_cast<uint32_t>(ms - 1) : 0;
}
}
