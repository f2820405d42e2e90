/*
 * Times the host's work with performance-counter stamps and turns the growing totals into printed
 * rates, one benchmark line and an optional timed exit. Callers bracket a span with
 * runtime_perf_stamp and runtime_perf_add, which fill the totals in s_reports; guest work is
 * instead measured from runtime_perf_frame_end to the next frame's diagnostics. The frame report
 * and the diagnostics each keep their own earlier readings and subtract them from current ones, so
 * they can run at different intervals.
 */
#include "frontend/session/runtime_reports.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "codegen/capture/autocapture.h"
#include "codegen/loader/loader_diagnostics.h"
#include "codegen/loader/overlay_loader.h"
#include "debug/timing/video_telemetry.h"
#include "devices/spu/audio_trace.h"
#include "frontend/audio/audio_output.h"
#include "frontend/audio/resampling_buffer.h"
#include "frontend/frame/fps_telemetry.h"
#include "frontend/frame/frame_steps.h"
#include "frontend/frontend_switches.h"
#include "frontend/session/host_exit.h"
#include "frontend/frame/frame_pacing.h"
#include "platform/platform.h"
#include "platform/platform_audio.h"
#include "frontend/frame/readiness_receipt.h"
#include "frontend/video/dynamic_resolution.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/core/host_time.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/kernel/bios_hle.h"
#include "machine/memory/bus_context.h"
#include "netplay/netplay_frame.h"
#include "render_gl/scale/dynres.h"
#include "render_gl/present/frame_pacer.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/xr/openxr_layer.h"
#include "render_gl/framegen/frame_generation.h"
#include "render_gl/thread/render_ring.h"
#include "savestate/slots/savestate_status.h"

namespace psx::frontend {

namespace {

constexpr int kCounters = static_cast<int>(PerfCounter::Count);
constexpr unsigned kDefaultDiagMs = 5000;
constexpr long kLowestDiagMs = 250;
constexpr long kHighestDiagMs = 600000;
constexpr double kLegacyBytesPerSecond = 176400.0; // 44.1 kHz, stereo, 16-bit

// Every counter one report differences against the previous one.
struct Snapshot {
    // Raw performance-counter ticks; only differences of two snapshots go through millis() or
    // seconds().
    uint64_t wall = 0;
    uint64_t work[kCounters] = {};
    uint64_t dirty_insns = 0;
    uint64_t dirty_dispatches = 0;
    uint64_t overlay_native = 0;
    uint64_t overlay_interp = 0;
    uint32_t overlay_loads = 0;
    uint64_t overlay_invalidations = 0;
    uint32_t overlay_unregistered = 0; // no source yet
    uint64_t overlay_stale = 0;
    uint64_t overlay_revalidations = 0;
    uint64_t load_total_us = 0;
    // The maximum and the last load time are printed as they stand in the newer snapshot;
    // subtracting them, as is done for the total, would give a meaningless figure.
    uint64_t load_max_us = 0;
    uint64_t load_last_us = 0;
    uint64_t shadow_calls = 0;
    uint64_t shadow_divergences = 0;
    uint32_t first_divergence = 0;
    uint32_t capture_triggers = 0;
    int32_t capture_overlays = 0; // no source yet
    uint64_t capture_last_dispatch_delta = 0;
    // Cadence only.
    uint64_t spu_frames = 0;
    uint64_t audio_underruns = 0;
    uint64_t audio_overflows = 0;
    uint64_t frames = 0;
};

// Frame numbers that open and close the benchmark; start is at least 1 and end lies above it
// whenever set is true.
struct BenchWindow {
    bool set = false;
    unsigned long long start = 0;
    unsigned long long end = 0;
};

// Readings behind the periodic frame line. The start pair stays fixed for the averages since the
// first frame, while the last group moves on with each printed line.
struct FrameReport {
    bool started = false;
    int32_t interval_ms = 0;
    uint64_t start = 0; // counter at the first frame
    uint64_t last = 0;  // counter at the last report
    uint64_t start_frame = 0;
    uint64_t last_frame = 0;
    uint64_t last_pacer = 0;
    RenderThreadStats last_ring{};
    uint64_t last_generated = 0, last_real = 0;
};

struct PerfDiag {
    bool started = false;
    bool on = false;
    unsigned interval_ms = kDefaultDiagMs;
    BenchWindow bench;
    bool bench_started = false;
    // Makes the benchmark a single result: once set, the window is not looked at again until a
    // reset.
    bool bench_printed = false;
    Snapshot bench_start;
    bool baseline_taken = false;
    Snapshot baseline;
};

// Everything the reports remember between frames, in one value so that runtime_reports_reset can
// clear it by assignment.
struct ReportState {
    uint64_t totals[kCounters] = {};
    uint64_t frame_end = 0; // counter at the end of the previous frame, 0 before the first
    FrameReport report;
    bool exit_started = false;
    int64_t exit_after_ms = 0;
    uint64_t exit_start = 0;
    PerfDiag diag;
};
ReportState s_reports;

uint64_t real_perf_counter() { return platform::perf_counter(); }
uint64_t real_perf_frequency() { return platform::perf_frequency(); }

// Filled by position, so the entries must keep the order of the members in ReportNeighbours.
const ReportNeighbours kRealNeighbours{
    real_perf_counter,    real_perf_frequency,   psx_openxr_stats,
    savestate_get_status, savestate_status_json, psx_netplay_timing_take,
    psx_video_telemetry_cadence,
};
ReportNeighbours s_neighbours = kRealNeighbours;

uint64_t now() { return s_neighbours.perf_counter(); }

// A frequency of 0 gives 0 seconds instead of a division by zero. With 10,000,000 ticks a second,
// 5,000,000 ticks become 0.5.
double seconds(uint64_t ticks) {
    const uint64_t f = s_neighbours.perf_frequency();
    return f ? static_cast<double>(ticks) / static_cast<double>(f) : 0.0;
}
double millis(uint64_t ticks) { return seconds(ticks) * 1000.0; }

// Both values are stored by the first host_frame_reports call, so spans stamped before it are not
// counted even when a switch asks for reports.
bool counting() { return s_reports.diag.on || s_reports.report.interval_ms > 0; }

// The time the shared pacer gave up after falling far behind, on the pacer's own clock.
uint64_t pacer_lost_us() {
    const uint64_t f = psx_host_perf_frequency();
    return f ? static_cast<uint64_t>(static_cast<double>(frame_pacer_shared()->lost_ticks) * 1e6 / f) : 0;
}

// Collects the counters the benchmark and the cadence line share. The audio counters and the frame
// number stay 0 here; cadence_snapshot fills them in.
Snapshot take_snapshot() {
    Snapshot s;
    s.wall = now();
    for (int i = 0; i < kCounters; ++i) s.work[i] = s_reports.totals[i];
    s.dirty_insns = g_dirty_ram_insns_run;
    s.dirty_dispatches = g_dirty_ram_blocks_run;
    // The loader hands out its counters through one long parameter list; the names not copied
    // below exist only to receive values the reports do not print.
    uint32_t libraries = 0, zero = 0, pc = 0, addr = 0, len = 0, again = 0;
    uint64_t invalidations = 0, native = 0, misses = 0, failed = 0, revalidations = 0;
    overlay_loader_get_counters(&libraries, &invalidations, &zero, &native, &misses, &failed, &pc, &addr, &len, &again,
                                &revalidations);
    s.overlay_native = native;
    // Misses of the native lookup are what the reports call interp, and failed ones what they call
    // stale.
    s.overlay_interp = misses;
    s.overlay_loads = libraries;
    s.overlay_invalidations = invalidations;
    s.overlay_stale = failed;
    s.overlay_revalidations = revalidations;
    overlay_loader_get_load_timing(&s.load_total_us, &s.load_max_us, &s.load_last_us);
    overlay_loader_get_shadow_summary(&s.shadow_calls, &s.shadow_divergences, &s.first_divergence);
    int enabled = 0;
    overlay_autocapture_get_status(&enabled, &s.capture_triggers, &s.capture_last_dispatch_delta);
    return s;
}

// Accepts text made of decimal digits alone. The first-character test is needed because strtoull
// itself skips leading spaces and takes a sign, so "-1" would otherwise come back as a huge
// number.
bool whole_unsigned(const std::string& text, unsigned long long* out) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    // errno catches a value too large for the type, and the end pointer catches trailing text such
    // as "12x". The output is written only on success.
    if (errno != 0 || *end != '\0') return false;
    *out = v;
    return true;
}

// Reads the diagnostic switches once. A bad interval or window is reported on stderr and dropped,
// leaving the default interval or no benchmark, so the diagnostics still run.
void perf_diag_first_frame() {
    PerfDiag& d = s_reports.diag;
    d.started = true;
    d.on = psx::switches::kRuntimePerfDiag.get();
    if (!d.on) return;
    if (const auto& ms = psx::switches::kRuntimePerfDiagMs.get()) {
        errno = 0;
        char* end = nullptr;
        const long v = std::strtol(ms->c_str(), &end, 10);
        // No digits at all, or text after them, as in "5s", is refused. A number too large for
        // long is not: strtol returns the largest long, which the clamp below brings down to the
        // upper bound.
        if (end == ms->c_str() || *end != '\0') {
            std::fprintf(stderr, "vavadadiz: ignoring invalid PSX_RUNTIME_PERF_DIAG_MS='%s'\n", ms->c_str());
        } else {
            // Clamps to 250 through 600000 ms: 100 becomes 250, 1000 stays, 900000 becomes 600000.
            d.interval_ms = static_cast<unsigned>(v <= kLowestDiagMs   ? kLowestDiagMs
                                                  : v > kHighestDiagMs ? kHighestDiagMs
                                                                       : v);
        }
    }
    if (const auto& window = psx::switches::kBenchWindow.get()) {
        const size_t colon = window->find(':');
        unsigned long long start = 0, end = 0;
        // The colon test has to come first, since the substr calls rely on a found position.
        // "100:200" is accepted; "0:50", "200:200" and "100:" are refused, the last because its
        // second half is empty.
        if (colon != std::string::npos && whole_unsigned(window->substr(0, colon), &start) &&
            whole_unsigned(window->substr(colon + 1), &end) && start >= 1 && end > start) {
            d.bench = BenchWindow{true, start, end};
        } else {
            std::fprintf(stderr,
                         "vavadadiz: ignoring invalid PSX_BENCH_WINDOW='%s' (expected start:end, start >= 1, end > "
                         "start)\n",
                         window->c_str());
        }
    }
    if (d.bench.set)
        std::printf("vavadadiz: runtime perf diagnostics enabled: interval=%u ms, bench=%llu:%llu\n", d.interval_ms,
                    d.bench.start, d.bench.end);
    else
        std::printf("vavadadiz: runtime perf diagnostics enabled: interval=%u ms\n", d.interval_ms);
    std::fflush(stdout);
    std::fflush(stderr);
}

// Prints the difference between the snapshots taken at the window's two ends. The window is half
// open: 100:200 covers 100 frames, from the reports of frame 100 to those of frame 200.
void print_bench(const Snapshot& a, const Snapshot& b) {
    const BenchWindow& w = s_reports.diag.bench;
    // Turns one counter's tick growth into milliseconds for the whole window, not into a rate per
    // second.
    auto work = [&](PerfCounter c) {
        const int i = static_cast<int>(c);
        return millis(b.work[i] - a.work[i]);
    };
    std::printf(
        "[BENCH] window=%llu:%llu frames=%llu wall_ms=%.3f guest_work_ms=%.3f pacer_ms=%.3f autocapture_main_ms=%.3f "
        "provider_poll_ms=%.3f dirty_insns=+%llu dirty_dispatches=+%llu overlay_native=+%llu overlay_interp=+%llu "
        "overlay_loads=+%u overlay_invalidations=+%u overlay_unregistered=+%u overlay_stale=+%llu "
        "overlay_revalidations=+%u capture_triggers=+%u capture_overlays=+%d capture_last_dispatch_delta=%llu\n",
        w.start, w.end, w.end - w.start, millis(b.wall - a.wall), work(PerfCounter::GuestWork),
        work(PerfCounter::PacerWait), work(PerfCounter::Autocapture), work(PerfCounter::ProviderPoll),
        static_cast<unsigned long long>(b.dirty_insns - a.dirty_insns),
        static_cast<unsigned long long>(b.dirty_dispatches - a.dirty_dispatches),
        static_cast<unsigned long long>(b.overlay_native - a.overlay_native),
        static_cast<unsigned long long>(b.overlay_interp - a.overlay_interp), b.overlay_loads - a.overlay_loads,
        static_cast<unsigned>(b.overlay_invalidations - a.overlay_invalidations),
        b.overlay_unregistered - a.overlay_unregistered,
        static_cast<unsigned long long>(b.overlay_stale - a.overlay_stale),
        static_cast<unsigned>(b.overlay_revalidations - a.overlay_revalidations),
        b.capture_triggers - a.capture_triggers, b.capture_overlays - a.capture_overlays,
        static_cast<unsigned long long>(b.capture_last_dispatch_delta));
    std::fflush(stdout);
}

// Adds the sound output's frame count, the audio losses and the frame number to the common
// counters, so that the cadence line can difference them too.
Snapshot cadence_snapshot(uint64_t frame) {
    Snapshot s = take_snapshot();
    AudioTraceStats trace{};
    audio_trace_get_stats(&trace);
    s.spu_frames = trace.frames[AUDIO_TAP_SPU_OUT];
    double fill = 0, target = 0, corr = 0;
    int32_t legacy = 0, rate = 0;
    psx_audio_out_stats(&fill, &target, &s.audio_underruns, &s.audio_overflows, &corr, &legacy, &rate);
    s.frames = frame;
    return s;
}

// Prints one line of rates for the time between two snapshots. Speeds are divided by the measured
// wall time, not by the configured interval, because a line appears at the first frame past the
// interval and so covers slightly more.
void print_cadence(const Snapshot& a, const Snapshot& b) {
    const double secs = seconds(b.wall - a.wall);
    // Two snapshots with the same wall time, or a counter frequency of 0, give rates of 0 instead
    // of dividing by zero.
    auto rate = [secs](double n) { return secs > 0 ? n / secs : 0.0; };
    // Milliseconds of work per second of wall time: 2500 ms of guest work over 5 s prints as 500.
    auto work = [&](PerfCounter c) {
        const int i = static_cast<int>(c);
        return rate(millis(b.work[i] - a.work[i]));
    };
    double fill = 0, target = 0, corr = 0;
    uint64_t underruns = 0, overflows = 0;
    int32_t legacy = 0, host_rate = 0;
    // Read again because fill and correction are momentary values that no snapshot holds; the loss
    // counts from this call are ignored in favour of the snapshot differences.
    psx_audio_out_stats(&fill, &target, &underruns, &overflows, &corr, &legacy, &host_rate);
    uint64_t underrun_delta = b.audio_underruns - a.audio_underruns;
    uint64_t overflow_delta = b.audio_overflows - a.audio_overflows;
    if (audio_legacy_mode()) {
        // In legacy mode the fill comes from the bytes queued at the device: 17640 bytes at 176400
        // bytes a second are 100 ms. The resampler's losses and correction are shown as 0 in this
        // mode.
        fill = psx_sdl_audio_queued_size() / kLegacyBytesPerSecond * 1000.0;
        underrun_delta = overflow_delta = 0;
        corr = 0;
    }
    uint32_t hot_entry = 0;
    uint64_t hot_count = 0;
    // The hot entry is fetched at print time and shown directly, not as a difference, which is why
    // it is absent from Snapshot.
    overlay_loader_take_hot_native(&hot_entry, &hot_count);
    // Sources this build lacks (the OpenGL upload and draw counters) print 0.
    std::printf(
        "vavadadiz: runtime cadence: guest=%.2f Hz, spu=%.1f Hz, audio_fill=%.1f ms, underruns=+%llu, "
        "overflows=+%llu, corr=%+.5f; GL upload=%.1f calls/s %.1f rect/s %.2f Mpix/s, cpu=%.1f tex=%.1f draw=%.1f "
        "ms/s; work guest=%.1f pacer=%.1f autocapture=%.1f provider_poll=%.1f ms/s, dirty=%.0f insn/s %.0f "
        "dispatch/s; overlay native=+%llu interp=+%llu hot_native_owner=0x%08X/activations>=+%llu shadow=+%llu "
        "div=+%llu first_div=0x%08X loads=+%u revalidations=+%u load_wall=%.1f ms max=%.1f last=%.1f ms; capture "
        "triggers=+%u overlays=+%d last_dispatch_delta=%llu\n",
        rate(static_cast<double>(b.frames - a.frames)), rate(static_cast<double>(b.spu_frames - a.spu_frames)), fill,
        static_cast<unsigned long long>(underrun_delta), static_cast<unsigned long long>(overflow_delta), corr, 0.0,
        0.0, 0.0, 0.0, 0.0, 0.0, work(PerfCounter::GuestWork), work(PerfCounter::PacerWait),
        work(PerfCounter::Autocapture), work(PerfCounter::ProviderPoll),
        rate(static_cast<double>(b.dirty_insns - a.dirty_insns)),
        rate(static_cast<double>(b.dirty_dispatches - a.dirty_dispatches)),
        static_cast<unsigned long long>(b.overlay_native - a.overlay_native),
        static_cast<unsigned long long>(b.overlay_interp - a.overlay_interp), hot_entry,
        static_cast<unsigned long long>(hot_count), static_cast<unsigned long long>(b.shadow_calls - a.shadow_calls),
        static_cast<unsigned long long>(b.shadow_divergences - a.shadow_divergences), b.first_divergence,
        b.overlay_loads - a.overlay_loads, static_cast<unsigned>(b.overlay_revalidations - a.overlay_revalidations),
        (b.load_total_us - a.load_total_us) / 1000.0, b.load_max_us / 1000.0, b.load_last_us / 1000.0,
        b.capture_triggers - a.capture_triggers, b.capture_overlays - a.capture_overlays,
        static_cast<unsigned long long>(b.capture_last_dispatch_delta));
    OpenXrStats xr{};
    s_neighbours.openxr_stats(&xr);
    // Nothing is printed for a session that neither runs nor has submitted anything, which keeps
    // the line out of ordinary flat-screen runs.
    if (xr.running || xr.submitted) // stereo pairs and pass statistics have no source in this build
        std::printf(
            "vavadadiz: VR pairs=%llu shed=%llu empty=%llu failures=%llu avg_pair_ms=%.3f last_pair_ms=%.3f "
            "verify=%llu mismatch=%llu\n",
            0ull, 0ull, static_cast<unsigned long long>(xr.empty), static_cast<unsigned long long>(xr.failures), 0.0,
            0.0, 0ull, 0ull);
    std::fflush(stdout);
}

// Adds this frame's guest work first, then serves the benchmark, then the cadence line. The order
// matters: snapshots taken further down must already contain the guest work up to this frame.
void perf_diag_frame(uint64_t frame) {
    PerfDiag& d = s_reports.diag;
    if (!d.started) perf_diag_first_frame();
    if (!d.on) return;
    const uint64_t t = now();
    // Without the zero test the first frame would add the counter's entire value as guest work.
    if (s_reports.frame_end != 0) s_reports.totals[static_cast<int>(PerfCounter::GuestWork)] += t - s_reports.frame_end;

    // Both ends match on exact frame numbers. If the diagnostics first run at frame 150, a window
    // of 100:200 never opens, and reaching 200 prints nothing because bench_started is still
    // false.
    if (d.bench.set && !d.bench_printed) {
        if (frame == d.bench.start) {
            d.bench_start = take_snapshot();
            d.bench_started = true;
        } else if (frame == d.bench.end && d.bench_started) {
            print_bench(d.bench_start, take_snapshot());
            d.bench_printed = true;
        }
    }

    // The first frame only sets the starting point, since a rate needs two readings.
    if (!d.baseline_taken) {
        d.baseline = cadence_snapshot(frame);
        d.baseline_taken = true;
        return;
    }
    // With the default interval nothing is printed until a frame arrives at least 5000 ms after
    // the baseline.
    if (millis(t - d.baseline.wall) < d.interval_ms) return;
    const Snapshot current = cadence_snapshot(frame);
    print_cadence(d.baseline, current);
    // Reusing the same snapshot makes consecutive lines meet without a gap; the time spent
    // printing falls into the next line.
    d.baseline = current;
}

// Prints two lines per interval: rates since the last report, then totals since the start. The
// first call only reads the switch and, when the interval is positive, takes the starting values.
void frame_report(uint64_t frame) {
    FrameReport& r = s_reports.report;
    if (!r.started) {
        r.started = true;
        r.interval_ms = psx::switches::kFrameReportMs.get();
        if (r.interval_ms <= 0) return;
        std::printf("vavadadiz: frame report every %d ms\n", r.interval_ms);
        r.start = r.last = now();
        r.start_frame = r.last_frame = frame;
        // Pacer time gathered before the first report must not count as waiting in the first
        // interval.
        r.last_pacer = s_reports.totals[static_cast<int>(PerfCounter::PacerWait)];
        rt_get_stats(&r.last_ring);
        gl_renderer_frame_gen_counts(&r.last_generated, &r.last_real);
        return;
    }
    if (r.interval_ms <= 0) return;
    const uint64_t t = now();
    const double interval = seconds(t - r.last);
    if (interval * 1000.0 < r.interval_ms) return;
    const double elapsed = seconds(t - r.start);
    const uint64_t pacer = s_reports.totals[static_cast<int>(PerfCounter::PacerWait)];
    RenderThreadStats ring{};
    rt_get_stats(&ring);
    // The emulator thread's three waits on the ring: frames ahead, a full ring, acquires.
    auto ring_waits = [](const RenderThreadStats& s) { return s.backpressure_ns + s.ring_full_ns + s.acquire_ns; };
    // Brings both kinds of waiting to seconds: the pacer's total is in counter ticks, the ring's
    // times are in nanoseconds.
    const double waits =
        seconds(pacer - r.last_pacer) + static_cast<double>(ring_waits(ring) - ring_waits(r.last_ring)) * 1e-9;
    // Whatever was not spent waiting counts as busy: 0.4 s of waits in a 1 s interval gives 60 %.
    const double emu_busy = interval > 0 ? 100.0 * (1.0 - waits / interval) : 0.0;
    // Stays 0 while no render thread is active. Otherwise it is the thread's own busy time over
    // the interval, so 0.25 s in 1 s gives 25 %.
    const double render_busy = gl_renderer_render_thread_active() && interval > 0
                                   ? 100.0 * (ring.busy_ns - r.last_ring.busy_ns) * 1e-9 / interval
                                   : 0.0;
    int active = 0, level = 0, floor = 0, ceiling = 0;
    psx_dynres_summary(&active, &level, &floor, &ceiling);
    uint64_t generated = 0, real = 0;
    gl_renderer_frame_gen_counts(&generated, &real);
    // Generated and real frames are rated separately over the same interval; their last counts are
    // moved on right after, before anything is printed.
    const double gen_fps = interval > 0 ? (generated - r.last_generated) / interval : 0.0;
    const double real_fps = interval > 0 ? (real - r.last_real) / interval : 0.0;
    r.last_generated = generated;
    r.last_real = real;
    // fps covers the last interval and avg_fps the whole run: 300 frames in the latest 5 s show 60
    // as fps even if a slow start holds the average lower.
    std::printf(
        "vavadadiz: frames=%llu elapsed_ms=%llu fps=%.1f avg_fps=%.1f emu_busy=%.1f%% render_busy=%.1f%% "
        "dynres=%d load=%.2f gen_fps=%.1f real_fps=%.1f\n",
        static_cast<unsigned long long>(frame), static_cast<unsigned long long>(elapsed * 1000.0),
        interval > 0 ? (frame - r.last_frame) / interval : 0.0, elapsed > 0 ? (frame - r.start_frame) / elapsed : 0.0,
        emu_busy, render_busy, level, psx_dynres_load(), gen_fps, real_fps);
    // What a watcher of the run needs beside the rates: the frames that reached the
    // screen, the pacer's share, whether the game runs on its own (latch and boot turbo)
    // and the sound path's losses, all as totals since the start.
    PsxVideoTelemetry presented{};
    psx_video_telemetry_snapshot(&presented);
    double fill = 0, target = 0, corr = 0;
    uint64_t underruns = 0, drops = 0;
    int32_t legacy = 0, host_rate = 0;
    psx_audio_out_stats(&fill, &target, &underruns, &drops, &corr, &legacy, &host_rate);
    // What the device took and what was made for it, to tell the device's clock from ours.
    rab_stats frames{};
    // The output buffer is read only once the resampler is ready; until then pushed and pulled
    // print as 0 from the cleared struct.
    if (audio_resampler_ready()) rab_get_stats(&audio_output_buffer(), &frames);
    std::printf(
        "vavadadiz: frame totals: vblanks=%llu presents=%llu elapsed_us=%llu pacer_wait_us=%llu pacer_lost_us=%llu "
        "game_started=%d boot_turbo=%d load_acceleration=%d audio_fill_ms=%.1f audio_underruns=%llu "
        "audio_drops=%llu audio_pushed=%llu audio_pulled=%llu\n",
        static_cast<unsigned long long>(frame), static_cast<unsigned long long>(presented.presents),
        static_cast<unsigned long long>(elapsed * 1e6), static_cast<unsigned long long>(seconds(pacer) * 1e6),
        static_cast<unsigned long long>(pacer_lost_us()),
        fntrace_is_game_started(), psx_bios_hle_boot_turbo_active(), turbo_frame().load_acceleration ? 1 : 0, fill,
        static_cast<unsigned long long>(underruns), static_cast<unsigned long long>(drops),
        static_cast<unsigned long long>(frames.frames_pushed), static_cast<unsigned long long>(frames.frames_pulled));
    std::fflush(stdout);
    // Uses the time read at the top of the report instead of a new one, so intervals adjoin and
    // the printing itself is charged to the next one.
    r.last = t;
    r.last_frame = frame;
    r.last_pacer = pacer;
    r.last_ring = ring;
}

// The delay runs from the first frame's reports, not from process start. Zero or a negative value
// turns the exit off for good.
void timed_exit(uint64_t) {
    if (!s_reports.exit_started) {
        s_reports.exit_started = true;
        s_reports.exit_after_ms = psx::switches::kExitAfterMs.get();
        if (s_reports.exit_after_ms <= 0) return;
        std::printf("vavadadiz: will exit after %lld ms (PSX_EXIT_AFTER_MS)\n",
                    static_cast<long long>(s_reports.exit_after_ms));
        std::fflush(stdout);
        s_reports.exit_start = now();
        return;
    }
    if (s_reports.exit_after_ms <= 0) return;
    // Tested once per frame, so the exit comes with the first frame at or after the deadline and a
    // long frame delays it.
    if (millis(now() - s_reports.exit_start) < static_cast<double>(s_reports.exit_after_ms)) return;
    std::printf("vavadadiz: PSX_EXIT_AFTER_MS reached, exiting\n");
    host_exit("exit_after_ms", 0);
}

} // namespace

// The diagnostics come after the receipt, the frame report and the timed exit, so the time those
// three take is included in the guest work that perf_diag_frame measures.
void host_frame_reports(uint64_t frame) {
    readiness_receipt_frame(frame);
    frame_report(frame);
    timed_exit(frame);
    perf_diag_frame(frame);
    fps_telemetry_frame(frame);
}

ReportNeighbours& report_neighbours() { return s_neighbours; }

uint64_t runtime_perf_stamp() { return counting() ? now() : 0; }

// A zero stamp means nothing was counting when the span began; subtracting it would add the
// counter's full value. Count is refused because it would index one past the end of totals.
void runtime_perf_add(PerfCounter counter, uint64_t stamp) {
    if (stamp == 0 || counter == PerfCounter::Count) return;
    s_reports.totals[static_cast<int>(counter)] += now() - stamp;
}

uint64_t runtime_perf_total(PerfCounter counter) {
    return counter == PerfCounter::Count ? 0 : s_reports.totals[static_cast<int>(counter)];
}

// Kept only for the diagnostics, as the frame report uses no guest work. The first stamp is made
// after the frame that turned the diagnostics on, so guest work starts with the following frame.
void runtime_perf_frame_end() {
    if (s_reports.diag.on) s_reports.frame_end = now();
}

// The switches must be reset along with the state: clearing the started flags makes the next frame
// read them again, and they should then give fresh values.
void runtime_reports_reset() {
    s_reports = ReportState{};
    s_neighbours = kRealNeighbours;
    readiness_receipt_reset();
    fps_telemetry_reset();
    psx::switches::kFrameReportMs.reset();
    psx::switches::kExitAfterMs.reset();
    psx::switches::kRuntimePerfDiag.reset();
    psx::switches::kRuntimePerfDiagMs.reset();
    psx::switches::kBenchWindow.reset();
    psx::switches::kOpenxrReadyFile.reset();
    psx::switches::kLoadSlot.reset();
    psx::switches::kFpsTelemetry.reset();
    psx::switches::kNetplayTiming.reset();
}

} // namespace psx::frontend
