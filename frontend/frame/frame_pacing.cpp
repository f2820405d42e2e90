#include "frontend/frame/frame_pacing.h"

#include <cmath>

#include "debug/timing/frame_timing.h"
#include "devices/mdec/mdec.h"
#include "frontend/frame/fast_forward.h"
#include "frontend/frame/frame_steps.h"
#include "frontend/frame/host_frame.h"
#include "frontend/frontend_switches.h"
#include "frontend/input/hotkeys/hotkeys.h"
#include "frontend/input/pads/pad_sampling.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_paths.h"
#include "gpu/depth24.h"
#include "machine/seams/netplay.h"
#include "platform/platform.h"
#include "platform/platform_gamepad.h"
#include "savestate/selfcheck/selfcheck.h"
#include "startup/session_values.h"

extern "C" {
uint64_t g_turbo_loads_frames = 0;
}

namespace psx::frontend {

namespace {

constexpr int kMaxSpeedFrames = 4; // one frame in four under "max"
constexpr int kTurboModulo = 30;

struct PacingState {
    bool was_active = false;
    int ff_counter = 0;
    int load_counter = 0;
    int fmv_counter = 0;
    uint32_t fmv_countdown = 0;
    int32_t pad_word = -1;
    TurboFrame turbo;
};

PacingState s_pace;

bool netplay_movie() { return psx_netplay_active() && gpu_display_is_depth24() && mdec_recently_active(8); }

const PacingNeighbours kRealNeighbours{netplay_movie};
PacingNeighbours s_pn = kRealNeighbours;

const auto& session() { return psx::startup::session_values(); }

// E.1: one frame in d presents while a netplay session shows a 24-bit movie.
bool netplay_fmv_divider_allows() {
    if (!s_pn.netplay_movie()) {
        s_pace.fmv_countdown = 0;
        return true;
    }
    const uint32_t d = psx::switches::kNetFmvPresentDiv.get();
    if (d < 2) return true;
    if (s_pace.fmv_countdown == 0) {
        s_pace.fmv_countdown = d - 1;
        return true;
    }
    --s_pace.fmv_countdown;
    return false;
}

// E.3: input taken again right before the present. False when the event drain asks the
// frame to stop.
bool low_latency_resample() {
    if (!session().low_latency_input || psx_netplay_active() || psx_selfcheck_input_locked()) return true;
    platform::gamepad_update();
    platform::pump_events();
    frame_neighbours().sample_pad(s_pace.pad_word);
    latency_ring_restamp_input(env_pad_hold_apply());
    return true;
}

} // namespace

void frame_pacing_counters_reset() {
    s_pace.ff_counter = s_pace.load_counter = s_pace.fmv_counter = 0;
    s_pace.fmv_countdown = 0;
}

void note_frame_pad_word(int32_t pad_word) { s_pace.pad_word = pad_word; }

TurboFrame& turbo_frame() { return s_pace.turbo; }

PacingNeighbours& pacing_neighbours() { return s_pn; }

void frame_pacing_reset() {
    s_pace = PacingState{};
    s_pn = kRealNeighbours;
    g_turbo_loads_frames = 0;
    set_fast_forward_active(false);
}

// C, D and E.
bool pace_and_present_frame() {
    const PresentCadence& cadence = present_cadence();
    const double interval = cadence.pacer_interval_ms;
    bool load_wait = false;
    if (!fast_forward_wanted()) {
        s_pace.ff_counter = 0;
        s_pace.was_active = false;
    } else {
        const double m = manual_fast_forward_multiplier();
        const int n = m < 0 ? kMaxSpeedFrames : static_cast<int>(std::ceil(m));
        set_fast_forward_active(true);
        if (!s_pace.was_active && !fast_forward_latched()) fast_forward_show_speed(false);
        s_pace.was_active = true;
        if (m >= 1 && interval > 0) {
            frame_neighbours().pacer_wait(interval / m);
            latency_ring_mark(LATENCY_MARK_PACER_DONE);
        }
        s_pace.ff_counter = (s_pace.ff_counter + 1) % n;
        if (s_pace.ff_counter) return true;
    }
    if (s_pace.turbo.load_acceleration) {
        ++g_turbo_loads_frames;
        if (interval > 0 && s_pace.turbo.load_speed_factor > 1) {
            frame_neighbours().pacer_wait(interval / s_pace.turbo.load_speed_factor);
            latency_ring_mark(LATENCY_MARK_PACER_DONE);
            load_wait = true;
        }
        s_pace.load_counter = (s_pace.load_counter + 1) % kTurboModulo;
        if (s_pace.load_counter) return true;
    }
    if (s_pace.turbo.fmv_skip) {
        s_pace.fmv_counter = (s_pace.fmv_counter + 1) % kTurboModulo;
        if (s_pace.fmv_counter) return true;
    }

    if (!netplay_fmv_divider_allows()) return false;
    if (!psx_netplay_active() && !psx_selfcheck_resim_active()) {
        if (!fast_forward_active() && !load_wait && present_should_wall_pace()) host_pacer_wait(interval);
        latency_ring_mark(LATENCY_MARK_PACER_DONE);
    }
    if (!low_latency_resample()) return false;
    present_frame();
    return false;
}

} // namespace psx::frontend
