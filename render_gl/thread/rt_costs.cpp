/*
 * Measures what one rendered frame costs in CPU and GPU time. A frame runs from rtc_frame_start to
 * rtc_cost_mark, and pauses in between are cut out of both clocks. CPU cost is known at the mark,
 * but GPU results arrive later, so timed frames wait in a ring of query slots until collect reads
 * them in order. Totals and running averages are kept in atomics that the getters at the end read
 * without a lock.
 */
#include "render_gl/thread/rt_costs.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "render_gl/scale/dynres.h"
#include "render_gl/framegen/frame_generation.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/present/gl_swap_parts.h"
#include "render_gl/context/render_gl_switches.h"
#include "render_gl/thread/render_ring.h"

namespace psx::gl {

namespace {

// kSlots must stay a power of two because slot_of masks with kSlots - 1. Each slot owns kSegments
// consecutive queries, one for each unpaused stretch of a frame.
constexpr int kSlots = 8, kSegments = 4, kQueries = kSlots * kSegments;

struct Frame {
    bool active = false, paused = false, invalid = false, gpu = false;
    uint64_t start_ns = 0, idle_at_start = 0, swap_at_start = 0, paused_ns = 0, pause_start = 0, swap_snapshot = 0;
};

struct Timer {
    // The issued and collected counters run freely, and their unsigned difference is the number of
    // frames still waiting for GPU results.
    int state = -1; // -1 undecided, 0 off, 1 on
    GLuint queries[kQueries] = {};
    int segments[kSlots] = {};
    uint64_t cpu_ns[kSlots] = {};
    uint32_t issued = 0, collected = 0;
};

const RtcSources kOwnSources{rt_now_ns, rt_render_idle_ns, rt_swap_ns_total};
RtcSources s_src = kOwnSources;

uint64_t now() { return s_src.now_ns(); }
uint64_t idle() { return s_src.idle_ns(); }
uint64_t swapped() { return s_src.swap_ns(); }

std::atomic<bool> s_measure{false};
Frame s_frame;
Timer s_timer;
// frames measured, cost ns, CPU ns, GPU ns, GPU-timed frames, invalid frames.
std::atomic<uint64_t> s_results[6];
std::atomic<double> s_real_avg{0.0}, s_gpu_avg{0.0};
std::atomic<RtcFrameObserver> s_observer{nullptr};

void observe(uint64_t cpu, uint64_t gpu) {
    if (const RtcFrameObserver o = s_observer.load(std::memory_order_relaxed)) o(cpu, gpu);
}

// The order is fixed: gl_renderer_render_thread_costs reads s_results by the literal indices 0 to
// 5.
enum : int { kMeasured, kCost, kCpu, kGpu, kGpuFrames, kInvalid };

void add(int which, uint64_t v) { s_results[which].fetch_add(v, std::memory_order_relaxed); }

void average(std::atomic<double>& avg, double sample) {
    const double old = avg.load(std::memory_order_relaxed);
    // The first sample is taken whole, since 0 means no average yet. After that a sample weighs a
    // tenth: an old value of 0.010 and a sample of 0.020 give 0.011.
    avg.store(old > 0 ? 0.1 * sample + 0.9 * old : sample, std::memory_order_relaxed);
}

// Decides once until rtc_reset, and needs a current GL context because it may create queries.
void decide_timer() {
    if (s_timer.state >= 0) return;
    const bool entry_points = gl.GenQueries && gl.BeginQuery && gl.EndQuery && gl.GetQueryObjectui64v;
    s_timer.state = entry_points && switches::kDynresGpuTimer.get() ? 1 : 0;
    if (s_timer.state == 1) gl.GenQueries(kQueries, s_timer.queries);
}

int slot_of(uint32_t frame) { return static_cast<int>(frame & (kSlots - 1)); }

void collect() {
    while (s_timer.collected != s_timer.issued) {
        const int slot = slot_of(s_timer.collected);
        const int used = s_timer.segments[slot];
        GLint ready = 0;
        // Queries of one target finish in order, so the last segment being ready means the earlier
        // ones are too, and the reads below do not stall.
        if (gl.GetQueryObjectiv) gl.GetQueryObjectiv(s_timer.queries[slot * kSegments + used - 1], GL_QUERY_RESULT_AVAILABLE, &ready);
        if (!ready) return;
        uint64_t gpu = 0;
        for (int k = 0; k < used; ++k) {
            GLuint64 part = 0;
            gl.GetQueryObjectui64v(s_timer.queries[slot * kSegments + k], GL_QUERY_RESULT, &part);
            gpu += part;
        }
        const uint64_t cpu = s_timer.cpu_ns[slot];
        add(kCpu, cpu);
        add(kGpu, gpu);
        add(kGpuFrames, 1);
        // CPU and GPU work overlap, so the slower side counts: 4 ms CPU and 6 ms GPU cost 6 ms.
        add(kCost, std::max(cpu, gpu));
        add(kMeasured, 1);
        average(s_gpu_avg, static_cast<double>(gpu) * 1e-9);
        average(s_real_avg, static_cast<double>(cpu) * 1e-9);
        observe(cpu, gpu);
        ++s_timer.collected;
    }
}

} // namespace

// Frame generation plans with the real frame's cost, so it measures whatever dynamic
// resolution asks.
bool rtc_measure_on() { return s_measure.load(std::memory_order_relaxed) || gl_renderer_frame_generation() != 0; }
bool rtc_active() { return s_frame.active; }

void rtc_frame_start() {
    decide_timer();
    Frame& f = s_frame;
    f = Frame{};
    f.active = true;
    f.start_ns = now();
    f.idle_at_start = idle();
    f.swap_at_start = swapped();
    // With all eight slots waiting, the frame is measured by CPU time alone, so no pending query
    // is reused.
    f.gpu = s_timer.state == 1 && s_timer.issued - s_timer.collected < kSlots;
    if (f.gpu) {
        const int slot = slot_of(s_timer.issued);
        s_timer.segments[slot] = 1;
        gl.BeginQuery(GL_TIME_ELAPSED, s_timer.queries[slot * kSegments]);
    }
}

void rtc_pause() {
    Frame& f = s_frame;
    if (!f.active || f.paused) return;
    f.paused = true;
    f.pause_start = now();
    f.swap_snapshot = swapped();
    // Only one time-elapsed query can be active, so the pause ends this segment and rtc_resume
    // opens the next.
    if (f.gpu) gl.EndQuery(GL_TIME_ELAPSED);
}

void rtc_resume() {
    Frame& f = s_frame;
    if (!f.paused) return;
    f.paused = false;
    f.paused_ns += now() - f.pause_start;
    // The swaps made while paused are already in paused ns.
    f.swap_at_start += swapped() - f.swap_snapshot;
    if (!f.gpu) return;
    const int slot = slot_of(s_timer.issued);
    int k = s_timer.segments[slot];
    if (k >= kSegments) {
        // A frame has four segments, so a fourth pause finds none left. The last query is begun
        // again just to give the coming EndQuery a partner, and the frame's numbers are discarded.
        f.invalid = true;
        k = kSegments - 1;
    } else {
        s_timer.segments[slot] = k + 1;
    }
    gl.BeginQuery(GL_TIME_ELAPSED, s_timer.queries[slot * kSegments + k]);
}

void rtc_invalidate() {
    if (s_frame.active) s_frame.invalid = true;
}

void rtc_cost_mark() {
    Frame& f = s_frame;
    if (!f.active) return;
    // Closes a pause still open, so paused_ns is complete and a GPU-timed frame has a running
    // query to end.
    rtc_resume();
    f.active = false;
    if (f.invalid) {
        if (f.gpu) {
            gl.EndQuery(GL_TIME_ELAPSED);
            ++s_timer.issued;
            s_timer.collected = s_timer.issued;
        }
        add(kInvalid, 1);
        return;
    }
    const uint64_t end = now();
    const int64_t excluded = static_cast<int64_t>(f.paused_ns + (idle() - f.idle_at_start) +
                                                  (swapped() - f.swap_at_start));
    const int64_t wall = static_cast<int64_t>(end - f.start_ns);
    // Signed values let an excess of excluded time clamp to 0 instead of wrapping. A 10 ms wall
    // time with 2 ms paused, 1 ms idle and 3 ms swapping leaves 4 ms.
    const uint64_t cpu = wall > excluded ? static_cast<uint64_t>(wall - excluded) : 0;
    if (f.gpu) {
        gl.EndQuery(GL_TIME_ELAPSED);
        // The CPU time waits in the slot, and collect counts the frame once its GPU time is known.
        s_timer.cpu_ns[slot_of(s_timer.issued)] = cpu;
        ++s_timer.issued;
    } else {
        add(kMeasured, 1);
        add(kCost, cpu);
        add(kCpu, cpu);
        average(s_real_avg, static_cast<double>(cpu) * 1e-9);
        observe(cpu, 0);
    }
    // Runs after CPU-only frames too, which is how a full ring drains.
    if (s_timer.state == 1) collect();
}

double rtc_real_frame_avg_s() { return s_real_avg.load(std::memory_order_relaxed); }
double rtc_gpu_avg_s() { return s_gpu_avg.load(std::memory_order_relaxed); }
int rtc_query_count() { return s_timer.state == 1 ? kQueries : 0; }
int rtc_timer_state() { return s_timer.state; }

void rtc_set_sources(const RtcSources* sources) { s_src = sources ? *sources : kOwnSources; }
void rtc_set_frame_observer(RtcFrameObserver o) { s_observer.store(o, std::memory_order_relaxed); }

void rtc_reset() {
    if (s_timer.state == 1 && gl.DeleteQueries) gl.DeleteQueries(kQueries, s_timer.queries);
    // The state returns to undecided, so the next frame start creates queries anew. The clock
    // sources, observer and measure switch are kept.
    s_timer = Timer{};
    s_frame = Frame{};
    for (auto& r : s_results) r.store(0);
    s_real_avg.store(0);
    s_gpu_avg.store(0);
}

} // namespace psx::gl

extern "C" {

void gl_renderer_render_thread_measure(int on) { psx::gl::s_measure.store(on != 0, std::memory_order_relaxed); }

void gl_renderer_render_thread_costs(RenderThreadCosts* out) {
    if (!out) return;
    using psx::gl::s_results;
    out->frames_measured = s_results[0].load(std::memory_order_relaxed);
    out->cost_ns = s_results[1].load(std::memory_order_relaxed);
    out->cpu_ns = s_results[2].load(std::memory_order_relaxed);
    out->gpu_ns = s_results[3].load(std::memory_order_relaxed);
    out->gpu_frames = s_results[4].load(std::memory_order_relaxed);
    out->invalid_frames = s_results[5].load(std::memory_order_relaxed);
}

} // extern "C"
