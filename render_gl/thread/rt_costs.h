// What one guest frame costs the render thread, on the CPU and (with timer queries) on the
// GPU: a frame runs from its first executed record to its cost mark (op 37), without the
// time the render thread idles, swaps or draws generated frames. Render thread only, except
// the atomic results.
#pragma once

#include <cstdint>

namespace psx::gl {

// Whether frames are measured: dynamic resolution's switch, or frame generation on.
bool rtc_measure_on();
bool rtc_active();
// The first record of a frame; the cost mark; pause and resume around generated frames;
// the render thread gave the context away.
void rtc_frame_start();
void rtc_cost_mark();
void rtc_pause();
void rtc_resume();
void rtc_invalidate();
// Exponential averages in seconds (frame generation's cost model).
double rtc_real_frame_avg_s();
double rtc_gpu_avg_s();
// How many timer queries exist (0 or 32) and whether the timer was decided on.
int rtc_query_count();
int rtc_timer_state();
// Tests: everything back to its start (deletes the queries with a context current).
void rtc_reset();
// Where the measurement reads the clock, the render thread's idle time and its swap time
// (all ns); null puts back the ring's and the swap's own.
struct RtcSources {
    uint64_t (*now_ns)();
    uint64_t (*idle_ns)();
    uint64_t (*swap_ns)();
};
void rtc_set_sources(const RtcSources* sources);
// Every measured frame's CPU and GPU ns (0 without a timer) as it is counted, on the render
// thread (benchmarks want the samples, not the averages); null stops it.
using RtcFrameObserver = void (*)(uint64_t cpu_ns, uint64_t gpu_ns);
void rtc_set_frame_observer(RtcFrameObserver observe);

} // namespace psx::gl
