/*
 * Decides whether the renderer's internal scale may move while the game runs, and between which
 * levels, and carries out the steps. dynres_setup clears the shared state, derives a floor and a
 * ceiling and starts two controllers with the same bounds; the host frame's step later samples one
 * of them and hands its level to dynres_apply_level. g_dynres is the on switch, while State holds
 * the controllers, the trace file and the timing totals. The resolution config has to be in place
 * before set-up, which reads the reference lines and the floor request from it.
 */
#include "frontend/video/dynamic_resolution.h"

#include <cstdio>
#include <string>

#include "frontend/video/dynres_internal.h"
#include "frontend/video/internal_resolution.h"
#include "frontend/video/video_neighbours.h"
#include "frontend/video/video_switches.h"

extern "C" {
bool g_dynres = false;
}

namespace psx::frontend {

namespace dynres {

namespace {
State s_state;
}

// The set-up here and the host frame's step work on this one instance. A reset assigns over it, so
// references already taken stay valid.
State& state() { return s_state; }

double now_seconds() {
    const VideoNeighbours& n = video_neighbours();
    const uint64_t freq = n.perf_frequency();
    return freq ? static_cast<double>(n.perf_counter()) / static_cast<double>(freq) : 0.0;
}

} // namespace dynres

namespace {

constexpr int kOpenGl = 1;

int reference_lines() {
    // Zero or less in the config counts as 240 lines per scale step, which also keeps the
    // divisions by this value valid.
    const int lines = resolution_config().reference_lines;
    return lines <= 0 ? 240 : lines;
}

// Scale level that shows a floor request's lines.
int floor_level_of(int32_t request) {
    // Codes from -101 down name a level directly: -101 is 1x and -103 gives 103 - 100 = 3x.
    if (request <= -101) return -request - 100;
    int64_t lines = 0;
    if (request == kResolutionDisplay || request == kResolutionAuto)
        lines = match_display_px_h(nullptr);
    else if (request >= 2)
        lines = request;
    else
        return 1;
    const int ref = reference_lines();
    // Rounds up so the level covers all requested lines: with 240 per step, 720 lines give 959 /
    // 240 = 3 and 721 give 960 / 240 = 4. An unmeasured display yields 0 lines and so 1x.
    return lines > ref ? static_cast<int>((lines + ref - 1) / ref) : 1;
}

bool dynres_wanted() {
    // A switch value of zero or more overrides the session; a negative one leaves the choice to
    // the session's automatic flag.
    const int env = psx::switches::kDynres.get();
    return env >= 0 ? env != 0 : session_resolution_automatic();
}

void close_trace() {
    dynres::State& s = dynres::state();
    // Clearing the pointer afterwards lets this run again, as both set-up and reset call it
    // whether or not a trace is open.
    if (s.trace) std::fclose(s.trace);
    s.trace = nullptr;
}

} // namespace

void dynres_setup() {
    dynres::State& s = dynres::state();
    // Set-up can run many times in a session, on each live resolution change, so the old trace is
    // closed before the pointer may be replaced below.
    close_trace();
    s.step = DynresController{};
    s.rt = DynrtController{};
    s.fixed_level = 0;
    s.last = dynres::LastStep{};
    s.step_total_ticks = 0;
    s.rt_acc = dynres::RenderThreadAccounting{};
    s.hold_reason = "";
    // Starting from false makes the next frame step see a running render thread as a mode change,
    // which starts that controller at the level then in force.
    s.rt_mode = false;
    g_dynres = false;

    const VideoNeighbours& n = video_neighbours();
    const bool opengl = n.backend() == kOpenGl;
    // Other backends get a ceiling of 0 and leave through the test below, with g_dynres still
    // false.
    const int ceiling = opengl ? n.dynres_ceiling() : 0;
    if (ceiling <= 1) {
        if (opengl && dynres_wanted()) {
            std::printf(
                "vavadadiz: dynamic resolution off: the internal scale is fixed here (1x, the "
                "high-resolution window, or dual raster)\n");
            std::fflush(stdout);
        }
        return;
    }

    int32_t floor_request = psx::switches::kDynresMin.get().value_or(resolution_config().dynres_min);
    int32_t request = effective_resolution_request();
    if (request == kResolutionAuto) request = kResolutionDisplay;
    // A floor given as "display" follows the request in effect when there is one: with a request
    // of 720 lines the floor becomes the level for 720, not for the display height. Automatic was
    // turned into the display code just above, so it changes nothing here.
    if (floor_request == kResolutionDisplay && request != 0) floor_request = request;
    int floor = floor_level_of(floor_request);
    // Keeps the floor within 1..ceiling. A floor request above the ceiling ends up equal to it,
    // which leaves no range to move in.
    if (floor > ceiling) floor = ceiling;
    if (floor < 1) floor = 1;

    DynresParams step_params{};
    DynrtParams rt_params{};
    dynres_default_params(&step_params);
    dynrt_default_params(&rt_params);
    dynres_init(&s.step, &step_params, floor, ceiling, ceiling);
    dynrt_init(&s.rt, &rt_params, floor, ceiling, ceiling);
    // The bounds alone decide here. Whether the session wants dynamic resolution is checked by
    // video_resolution_apply_live, which switches it off again when it does not.
    g_dynres = floor < ceiling;

    if (const int forced = psx::switches::kDynresForce.get(); forced > 0) {
        g_dynres = true;
        // Kept because a change of controller initialises the new one afresh, and
        // follow_render_thread then has to force this level again.
        s.fixed_level = forced;
        dynres_force(&s.step, forced);
        dynrt_force(&s.rt, forced);
        // Uses the level the controller holds after the force, not the raw switch value.
        n.step_scale_now(s.step.level);
    }

    if (const auto path = psx::switches::kDynresTrace.get(); path && !path->empty()) {
        // A failed open leaves the pointer null; the code that writes rows tests it, so the game
        // simply runs without a trace.
        s.trace = std::fopen(path->c_str(), "w");
        if (s.trace) {
            std::fputs("t_s,level,load,late,vblank_hz,decision\n", s.trace);
            std::fflush(s.trace);
        }
    }
    s.start_s = dynres::now_seconds();

    const int ref = reference_lines();
    std::printf("vavadadiz: dynamic resolution %s: %dx..%dx (%d..%d lines)\n",
                g_dynres ? "on" : "inert (floor = ceiling)", floor, ceiling, floor * ref, ceiling * ref);
    std::fflush(stdout);
}

void dynres_apply_level(int level) {
    const VideoNeighbours& n = video_neighbours();
    DynresStats stats{};
    // The comparison is with the renderer's own level, not the controller's, so calling this on
    // each frame costs no more than the query while nothing changes.
    n.dynres_stats(&stats);
    if (level == stats.level) return;
    const uint64_t t0 = n.perf_counter();
    const int stepped = n.step_scale_now(level);
    const uint64_t t1 = n.perf_counter();
    // A step the renderer did not take leaves the cost, the total and the last step untouched.
    if (!stepped) return;
    dynres::State& s = dynres::state();
    const uint64_t freq = n.perf_frequency();
    const double seconds = freq ? static_cast<double>(t1 - t0) / static_cast<double>(freq) : 0.0;
    dynres_note_step_cost(&s.step, seconds);
    // The next frame step subtracts this total from its busy time, so that the cost of changing
    // the scale is not mistaken for load from the game.
    s.step_total_ticks += t1 - t0;
    s.last = dynres::LastStep{stats.level, level, seconds * 1000.0, true};
}

bool dynres_active() { return g_dynres; }
// Clears the flag and nothing else: the controllers, their bounds and an open trace stay until the
// next set-up or reset.
void dynres_switch_off() { g_dynres = false; }
void dynres_mark_on() { g_dynres = true; }

void dynamic_resolution_reset() {
    // Has to come first, since the assignment below would overwrite the only pointer to the open
    // file.
    close_trace();
    dynres::state() = dynres::State{};
    g_dynres = false;
}

} // namespace psx::frontend

using namespace psx::frontend;

extern "C" {

int psx_dynres_force(int level) {
    if (!g_dynres) return -1;
    dynres::State& s = dynres::state();
    // The controller in charge takes the forced level, and the level it returns is applied at once
    // instead of on the next frame.
    const int forced = s.rt_mode ? dynrt_force(&s.rt, level) : dynres_force(&s.step, level);
    dynres_apply_level(forced);
    return forced;
}

void psx_dynres_summary(int* active, int* level, int* floor, int* ceiling) {
    DynresStats stats{};
    // Level and ceiling come from the renderer, so they are filled in even while dynamic
    // resolution is off; the floor then reads 0.
    video_neighbours().dynres_stats(&stats);
    if (active) *active = g_dynres ? 1 : 0;
    if (level) *level = stats.level;
    if (floor) *floor = g_dynres ? dynres::state().step.floor : 0;
    if (ceiling) *ceiling = stats.ceiling;
}

double psx_dynres_load(void) {
    if (!g_dynres) return 0.0;
    const dynres::State& s = dynres::state();
    return s.rt_mode ? s.rt.load : s.step.load;
}

int psx_dynres_status_json(char* buffer, size_t size) {
    const dynres::State& s = dynres::state();
    const VideoNeighbours& n = video_neighbours();
    const double now = dynres::now_seconds();
    DynresStats st{};
    n.dynres_stats(&st);

    const int lo = s.rt_mode ? s.rt.floor : s.step.floor;
    const int hi = s.rt_mode ? s.rt.ceiling : s.step.ceiling;
    std::string up;
    // The size test bounds the list: an entry holds at most 47 characters, so text of up to 231
    // characters can grow to 278 at most. While dynamic resolution is off the loop does not run
    // and the list stays empty.
    for (int level = lo; level <= hi && up.size() < 232 && g_dynres; ++level) {
        const double blocked =
            s.rt_mode ? dynrt_up_blocked_s(&s.rt, level, now) : dynres_up_blocked_s(&s.step, level, now);
        if (blocked > 0) {
            char entry[48];
            std::snprintf(entry, sizeof entry, "%s\"%d\":%.1f", up.empty() ? "" : ",", level, blocked);
            up += entry;
        }
    }

    const int env = psx::switches::kDynres.get();
    const int requested = env >= 0 ? env : (session_resolution_automatic() ? 1 : 0);
    const int ref = resolution_config().reference_lines <= 0 ? 240 : resolution_config().reference_lines;
    // Turns an absolute end time into the seconds left: until 12.5 at time 10 gives 2.5, and a
    // time already past gives 0.
    auto left = [now](double until) { return until > now ? until - now : 0.0; };
    using ull = unsigned long long;

    if (s.rt_mode) {
        const DynrtController& c = s.rt;
        RenderThreadCosts costs{};
        n.render_thread_costs(&costs);
        return std::snprintf(
            buffer, size,
            "\"mode\":\"render_thread\",\"enabled\":%d,\"requested\":%d,\"ceiling\":%d,\"floor\":%d,\"level\":%d,"
            "\"internal_lines\":%d,\"forced\":%d,\"load\":%.3f,\"budget\":%.3f,\"bp_share\":%.3f,\"guest_hz\":%.2f,"
            "\"cpu_ms\":%.3f,\"gpu_ms\":%.3f,\"guest_bound\":%d,\"over\":%d,\"scaled_share\":%.3f,\"hold\":\"%s\","
            "\"hold_s\":%.2f,\"last_reason\":\"%s\",\"downs\":%llu,\"ups\":%llu,\"undos\":%llu,\"relapses\":%llu,"
            "\"windows\":%llu,\"held_windows\":%llu,\"samples\":%llu,\"guest_bound_windows\":%llu,\"thin_windows\":%llu,\"steps\":%llu,"
            "\"last_from\":%d,\"last_to\":%d,\"last_ms\":%.3f,\"frames_measured\":%llu,\"gpu_frames\":%llu,"
            "\"frames_dropped\":%llu,\"down_blocked_s\":%.1f,\"up_blocked\":{%s},\"fast_downs\":%llu,"
            "\"descent_armed\":%d",
            g_dynres ? 1 : 0, requested, st.ceiling, g_dynres ? c.floor : 0, st.level, ref * st.level, c.forced, c.load,
            1.0 - c.params.margin, c.bp_share, c.guest_hz, s.rt_acc.avg_cpu_ms, s.rt_acc.avg_gpu_ms, c.guest_bound, c.over,
            c.s,
            s.hold_reason, left(c.hold_until), c.last_reason ? c.last_reason : "", (ull)c.downs, (ull)c.ups,
            (ull)c.undos, (ull)c.relapses, (ull)c.windows, (ull)c.held_windows, (ull)s.samples, (ull)c.guest_bound_windows,
            (ull)c.thin_windows, (ull)st.steps, st.last_from, st.last_to, st.last_ms, (ull)costs.frames_measured,
            (ull)costs.gpu_frames, (ull)costs.invalid_frames, left(c.down_blocked_until), up.c_str(),
            (ull)c.fast_downs, c.descent_armed);
    }
    const DynresController& c = s.step;
    // Values match the format by position only, so a new member has to go into the same place in
    // both. A return value of size or more means that the text was cut.
    return std::snprintf(
        buffer, size,
        "\"enabled\":%d,\"requested\":%d,\"ceiling\":%d,\"floor\":%d,\"level\":%d,\"internal_lines\":%d,\"forced\":%d,"
        "\"load\":%.3f,\"late\":%d,\"vblank_hz\":%.2f,\"scaled_share\":%.3f,\"hold\":\"%s\",\"hold_s\":%.2f,"
        "\"last_reason\":\"%s\",\"downs\":%llu,\"ups\":%llu,\"undos\":%llu,\"relapses\":%llu,\"windows\":%llu,"
        "\"held_windows\":%llu,\"samples\":%llu,\"steps\":%llu,\"deferred\":%llu,\"last_from\":%d,\"last_to\":%d,\"last_ms\":%.3f,"
        "\"last_interval_ms\":%.3f,\"last_prep_ms\":%.3f,\"last_seed_ms\":%.3f,\"last_rects_ms\":%.3f,"
        "\"last_wide_ms\":%.3f,\"hr_reallocs\":%llu,\"wide_reallocs\":%llu,\"step_cost_ms\":%.3f,"
        "\"down_blocked_s\":%.1f,\"up_blocked\":{%s}",
        g_dynres ? 1 : 0, requested, st.ceiling, g_dynres ? c.floor : 0, st.level, ref * st.level, c.forced, c.load,
        c.late, c.vblank_hz, c.s, s.hold_reason, left(c.hold_until), c.last_reason ? c.last_reason : "",
        (ull)c.downs, (ull)c.ups, (ull)c.undos, (ull)c.relapses, (ull)c.windows, (ull)c.held_windows, (ull)s.samples,
        (ull)st.steps,
        (ull)st.deferred, st.last_from, st.last_to, st.last_ms, s.last_interval_ms, st.last_prep_ms, st.last_seed_ms,
        st.last_rects_ms, st.last_wide_ms, (ull)st.hr_reallocs, (ull)st.wide_reallocs, c.step_cost_s * 1000.0,
        left(c.down_blocked_until), up.c_str());
}
}
