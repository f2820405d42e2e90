/*
 * Turns a host frame into one sample for the controller in charge and applies the level that comes
 * back. dynres_frame_step measures the frame by subtracting the readings kept in StepMemory from
 * the current clock, host ledger and pacer total. It then asks decide_hold what stands in the way
 * and lets follow_render_thread change controllers; that must precede the sample, because a change
 * adds a hold of its own. Between steps, the pacer functions add to the shared wait total, and a
 * loaded save state leaves a hold for the next step to use up.
 */
#include "frontend/video/dynres_step.h"

#include <cstdio>
#include <cstring>

#include "frontend/present/present_cadence.h"
#include "frontend/video/dynamic_resolution.h"
#include "frontend/video/dynres_internal.h"
#include "frontend/video/video_neighbours.h"

namespace psx::frontend {

namespace {

// The seconds extend the controller's hold, blocked marks the sample itself, and short_hold lets
// the render-thread path cut the wait to half a second.
struct Hold {
    const char* reason = nullptr;
    double seconds = 0;
    bool blocked = false;
    bool short_hold = false;
};

// Null never matches, which covers the frames that have no reason to hold.
bool same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// What holds the controllers back this step; the first matching condition wins, then the
// overrides in order.
Hold decide_hold(dynres::StepMemory& m) {
    const VideoNeighbours& n = video_neighbours();
    Hold h;
    const bool started = n.game_started() != 0;
    if (n.display_blocked())
        h = Hold{"FMV or no display", 1, true};
    else if (n.fast_forward())
        h = Hold{"fast-forward", 1, true};
    else if (!started)
        h = Hold{"boot", 0, true};
    else if (!m.game_started)
        h = Hold{"game entry", 5, false};
    // Stored after the chain has compared it, so the 5 s entry hold is given on one step only,
    // where the game is seen running for the first time and no display block or fast-forward comes
    // first.
    m.game_started = started;
    // These two replace whatever the chain chose, and the later one wins when both apply.
    if (n.autocompile_busy()) h = Hold{"overlay compile", 1, true};
    if (n.netplay_resimulating()) h = Hold{"resim", 1, true};

    int w = 0, h_px = 0;
    if (n.window_pixels(&w, &h_px)) {
        // have_size keeps the first measurement from passing as a resize. The blocked flag set
        // above is left alone.
        if (m.have_size && (w != m.width || h_px != m.height)) {
            h.reason = "window resize";
            h.seconds = 1;
        }
        m.have_size = true;
        m.width = w;
        m.height = h_px;
    }

    h.short_hold = !h.blocked && h.seconds > 0 && same(h.reason, "game entry");
    if (m.pending_savestate_hold_s > 0) {
        // The longer hold wins: 2 s pending replaces 1 s, while the 5 s of a game entry stay. The
        // pending time is used up and the reason renamed in both cases.
        if (m.pending_savestate_hold_s > h.seconds) {
            h.seconds = m.pending_savestate_hold_s;
            h.short_hold = !h.blocked;
        }
        m.pending_savestate_hold_s = 0;
        h.reason = "savestate load";
    }
    return h;
}

void show_reason(dynres::State& s, const Hold& h, double hold_until, double now_s) {
    // A reason stays visible on later frames that bring none, until the controller's hold has run
    // out.
    if (h.reason)
        s.hold_reason = h.reason;
    else if (now_s >= hold_until)
        s.hold_reason = "";
}

// The controller of the new mode starts afresh when the render thread starts or stops.
void follow_render_thread(dynres::State& s, Hold& h) {
    const VideoNeighbours& n = video_neighbours();
    const bool active = n.render_thread_active() != 0;
    if (active == s.rt_mode) return;
    s.rt_mode = active;
    DynresStats stats{};
    n.dynres_stats(&stats);
    n.render_thread_measure(active ? 1 : 0);
    if (active) {
        const DynrtParams params = s.rt.params; // the init clears the record it would copy from
        // Starts at the level the renderer is at now, not at the ceiling as the set-up does, and
        // keeps the bounds the set-up found.
        dynrt_init(&s.rt, &params, s.rt.floor, s.rt.ceiling, stats.level);
        if (s.fixed_level > 0) dynrt_force(&s.rt, s.fixed_level);
    } else {
        const DynresParams params = s.step.params;
        dynres_init(&s.step, &params, s.step.floor, s.step.ceiling, stats.level);
        if (s.fixed_level > 0) dynres_force(&s.step, s.fixed_level);
    }
    // The counters are running totals. Without fresh baselines the first sample after the change
    // would include work and waits from before it.
    n.render_thread_costs(&s.rt_acc.baseline);
    RenderThreadStats ring{};
    n.ring_stats(&ring);
    s.rt_acc.backpressure_ns = ring.backpressure_ns + ring.ring_full_ns;
    if (!h.reason) h.reason = active ? "render thread started" : "render thread stopped";
    if (h.seconds < 1) h.seconds = 1;
}

int sample_step_controller(dynres::State& s, const Hold& h, const DynresSample& sample, double now_s) {
    if (h.seconds > 0) dynres_hold(&s.step, now_s, h.seconds);
    show_reason(s, h, s.step.hold_until, now_s);
    // The count moves when the controller closes a window, so comparing it after the sample gives
    // one trace row per window, not one per frame.
    const uint64_t windows = s.step.windows;
    ++s.samples;
    const int level = dynres_sample(&s.step, &sample, now_s);
    if (s.trace && s.step.windows != windows) {
        std::fprintf(s.trace, "%.3f,%d,%.3f,%d,%.2f,%s\n", now_s - s.start_s, level, s.step.load, s.step.late,
                     s.step.vblank_hz, s.step.last_reason ? s.step.last_reason : "");
        std::fflush(s.trace);
    }
    return level;
}

int sample_render_thread_controller(dynres::State& s, Hold h, double budget_s, double wall_s, double now_s) {
    const VideoNeighbours& n = video_neighbours();
    dynres::RenderThreadAccounting& acc = s.rt_acc;
    // The match is on the text, so these words must stay equal to those in decide_hold; rewording
    // one side would silently stop the arming.
    if (same(h.reason, "savestate load") || same(h.reason, "game entry") || same(h.reason, "window resize"))
        dynrt_arm_descent(&s.rt);
    // The step controller waits the full 5 s after a game entry, this one 0.5 s. The hold is
    // passed by value, so the cut stays local.
    if (h.short_hold && h.seconds > 0.5) h.seconds = 0.5;
    if (h.seconds > 0) dynrt_hold(&s.rt, now_s, h.seconds);
    show_reason(s, h, s.rt.hold_until, now_s);

    RenderThreadCosts costs{};
    n.render_thread_costs(&costs);
    RenderThreadStats ring{};
    if (n.ring_stats) n.ring_stats(&ring);
    const double cpu_ms = static_cast<double>(costs.cpu_ns - acc.baseline.cpu_ns) / 1e6;
    const double gpu_ms = static_cast<double>(costs.gpu_ns - acc.baseline.gpu_ns) / 1e6;
    const double cost_s = static_cast<double>(costs.cost_ns - acc.baseline.cost_ns) / 1e9;
    const uint64_t guest_frames = costs.frames_measured - acc.baseline.frames_measured;
    const uint64_t waited_ns = ring.backpressure_ns + ring.ring_full_ns;
    // A total below the stored one would wrap in the unsigned subtraction and look like an
    // enormous wait, so it counts as none.
    const double backpressure_s =
        waited_ns >= acc.backpressure_ns ? static_cast<double>(waited_ns - acc.backpressure_ns) / 1e9 : 0.0;
    acc.baseline = costs;
    acc.backpressure_ns = waited_ns;
    // Summed over frames until a window closes, whereas the baselines move on with each sample.
    acc.cpu_ms += cpu_ms;
    acc.gpu_ms += gpu_ms;
    acc.guest_frames += guest_frames;

    // Generated frames' cost beyond their allowance is carried until a measured frame takes it.
    uint64_t generated = 0, samples = 0, total_ns = 0;
    n.frame_gen_costs(&generated, &samples, &total_ns);
    // Adds the mean cost for each new generated frame: 6,000,000 ns over 3 samples is 2 ms each,
    // so 2 new frames add 4 ms. The comparison also skips a counter that went backwards.
    if (generated > acc.frame_gen_count && samples > 0) {
        const double per_frame_ms = static_cast<double>(total_ns) / static_cast<double>(samples) / 1e6;
        acc.frame_gen_debt_ms += per_frame_ms * static_cast<double>(generated - acc.frame_gen_count);
    }
    acc.frame_gen_count = generated;
    // Cost run up while blocked is dropped, so it does not land on the first frame after the
    // block.
    if (h.blocked) acc.frame_gen_debt_ms = 0;
    double oversize_s = 0;
    // With no guest frame measured the debt waits for a later sample. It is then added to the cost
    // and also passed on its own.
    if (guest_frames >= 1) {
        oversize_s = acc.frame_gen_debt_ms / 1000.0;
        acc.frame_gen_debt_ms = 0;
    }

    const DynrtSample sample{budget_s,       wall_s, static_cast<int32_t>(guest_frames), cost_s + oversize_s,
                             backpressure_s, h.blocked ? 1u : 0u, oversize_s};
    const int previous = s.rt.level;
    const uint64_t windows = s.rt.windows;
    ++s.samples;
    const int level = dynrt_sample(&s.rt, &sample, now_s);
    // A drop in level goes before the load test. With a margin of 0.1, for example, the second
    // branch begins at a load of 0.9.
    if (level < previous)
        n.frame_gen_hold(0, 0.25);
    else if (s.rt.load >= 1.0 - s.rt.params.margin)
        n.frame_gen_hold(1, 0.1);

    if (s.rt.windows != windows) {
        // A window without guest frames divides by 1 instead of 0.
        const double frames = acc.guest_frames ? static_cast<double>(acc.guest_frames) : 1.0;
        acc.avg_cpu_ms = acc.cpu_ms / frames;
        acc.avg_gpu_ms = acc.gpu_ms / frames;
        acc.cpu_ms = acc.gpu_ms = 0;
        acc.guest_frames = 0;
        if (s.trace) {
            // The set-up wrote the column names of the other controller, so these rows get a
            // second header, once per set-up.
            if (!acc.trace_header_written) {
                std::fputs("# render thread: t_s,level,load,bp_share,guest_hz,cpu_ms,gpu_ms,guest_bound,decision\n",
                           s.trace);
                acc.trace_header_written = true;
            }
            std::fprintf(s.trace, "%.3f,%d,%.3f,%.3f,%.2f,%.2f,%.2f,%d,%s\n", now_s - s.start_s, level, s.rt.load,
                         s.rt.bp_share, s.rt.guest_hz, acc.avg_cpu_ms, acc.avg_gpu_ms, s.rt.guest_bound,
                         s.rt.last_reason ? s.rt.last_reason : "");
            std::fflush(s.trace);
        }
    }
    return level;
}

} // namespace

void dynres_frame_step() {
    dynres::State& s = dynres::state();
    dynres::StepMemory& m = s.memory;
    const VideoNeighbours& n = video_neighbours();

    const uint64_t stamp = n.perf_counter();
    const uint64_t freq = n.perf_frequency();
    uint64_t ledger[DYNRES_LEDGER_SIZE] = {};
    n.host_ledger(ledger);
    // The first call has nothing to subtract from: it stores the readings and takes no sample.
    if (!m.primed) {
        m.primed = true;
        m.stamp = stamp;
        std::memcpy(m.ledger, ledger, sizeof ledger);
        m.pacer_ticks = s.pacer_wait_ticks;
        return;
    }

    auto seconds = [freq](uint64_t ticks) {
        return freq ? static_cast<double>(ticks) / static_cast<double>(freq) : 0.0;
    };
    const double wall = seconds(stamp - m.stamp);
    const double budget = present_cadence().pacer_interval_ms / 1000.0;
    const double pacer = seconds(s.pacer_wait_ticks - m.pacer_ticks);
    auto ledger_s = [&](int i) { return seconds(ledger[i] - m.ledger[i]); };
    const double interpolation = ledger_s(DYNRES_LEDGER_PACED_WAIT);
    const double render_pass = ledger_s(DYNRES_LEDGER_RENDER_PASS);
    const double present_overhead = ledger_s(DYNRES_LEDGER_PAIR_PRESENT);
    double swap = ledger_s(DYNRES_LEDGER_SWAP);
    const uint64_t presents = ledger[DYNRES_LEDGER_PAIR_COUNT] - m.ledger[DYNRES_LEDGER_PAIR_COUNT];
    // A swap that ran long on a late frame without a render pass is the frame's own time.
    if (render_pass <= 0 && wall > budget * s.step.params.late_factor) swap = 0;
    // One present belongs to the frame itself, so only the others' part is taken off: 6 ms over 3
    // presents removes 4 ms, and a single present removes nothing.
    const double present_share =
        presents >= 2 ? present_overhead * static_cast<double>(presents - 1) / static_cast<double>(presents) : 0;
    const double step_time = seconds(s.step_total_ticks);
    // Cleared once read, so that a scale step is deducted from one frame only.
    s.step_total_ticks = 0;
    // What is left is the frame's own work: 16 ms of wall time with 5 ms pacing, 1 ms swap and 2
    // ms render pass, the rest zero, leaves 8 ms busy.
    const double busy = wall - pacer - interpolation - swap - render_pass - present_share - step_time;
    m.stamp = stamp;
    std::memcpy(m.ledger, ledger, sizeof ledger);
    m.pacer_ticks = s.pacer_wait_ticks;

    const double now_s = seconds(stamp);
    const double interval_ms = wall * 1000.0;
    if (s.last.happened) {
        s.last.happened = false;
        s.last_interval_ms = interval_ms;
        if (s.trace) {
            // Leaves load, late and rate empty, so the row still has the six columns of the header
            // that set-up writes.
            std::fprintf(s.trace, "%.3f,%d,,,,step %d->%d %.2f ms interval %.2f ms\n", now_s - s.start_s, s.last.to,
                         s.last.from, s.last.to, s.last.ms, interval_ms);
            std::fflush(s.trace);
        }
    }

    Hold hold = decide_hold(m);
    follow_render_thread(s, hold);
    const int level = s.rt_mode
                          ? sample_render_thread_controller(s, hold, budget, wall, now_s)
                          : sample_step_controller(s, hold, DynresSample{budget, wall, busy, hold.blocked ? 1u : 0u}, now_s);
    dynres_apply_level(level);
}

uint64_t dynres_pacer_wait_start() { return g_dynres ? video_neighbours().perf_counter() : 0; }

void dynres_pacer_wait_done(uint64_t start) {
    // A zero start means counting was off when the wait began, so switching on in mid-wait adds
    // nothing.
    if (start == 0) return;
    dynres::state().pacer_wait_ticks += video_neighbours().perf_counter() - start;
}

// Assigned, not added: several loads before the next step still give one hold of 2 s.
void dynres_note_savestate_loaded() { dynres::state().memory.pending_savestate_hold_s = 2.0; }

} // namespace psx::frontend
