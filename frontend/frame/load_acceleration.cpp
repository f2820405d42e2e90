/*
 * Once per VBlank load_acceleration_frame runs the disc readings through the turbo-loads gate,
 * adds the boot turbo, logs a changed loading state and settles the FMV skip. The outcome then
 * leaves by three ways: speed through the shared TurboFrame, sound through AudioSinkFrame, and one
 * combined flag to fast forward. Machine and device readings go through the s_n table, so a test
 * can swap single entries. Settings, gate and last logged values persist between frames in s_load.
 */
#include "frontend/frame/load_acceleration.h"

#include <algorithm>

#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_debug.h"
#include "devices/mdec/mdec.h"
#include "frontend/frame/fast_forward.h"
#include "frontend/frame/fmv_skip.h"
#include "frontend/frame/frame_pacing.h"
#include "frontend/input/hotkeys/hotkeys.h"
#include "frontend/session/mod_presentation.h"
#include "platform/platform.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_records.h"
#include "frontend/frame/turbo_audio_sink.h"
#include "gpu/depth24.h"
#include "machine/core/host_time.h"
#include "machine/kernel/bios_hle.h"
#include "machine/memory/bus_context.h"
#include "machine/seams/netplay.h"
#include "modrt/hooks/audio_pacing.h"
#include "render_gl/present/frame_pacer.h"
#include "render_gl/present/gl_presenter.h"
#include "savestate/routes/input_route_session.h"
#include "savestate/selfcheck/selfcheck.h"

extern "C" {
int32_t g_turbo_loads_enabled = 0;
}

namespace psx::frontend {

namespace {

struct LoadAccelerationState {
    LoadAccelerationSettings settings;
    TurboLoadsGate gate{};
    // The last values logged to the load-transition ring.
    int read_active = 0;
    int loading = 0;
    int accelerated = 0;
};
LoadAccelerationState s_load;

// Converts the interval to host counter ticks: at 10 MHz, 16 ms is 160000 ticks, so 200000 ticks
// past the deadline is OneIntervalLate and 50000 is Due.
PacerLateness shared_pacer_lateness(double interval_ms) {
    const uint64_t deadline = frame_pacer_shared()->deadline;
    const uint64_t now = psx_host_perf_counter();
    // A zero deadline counts as not due. A future deadline must leave here too, because the
    // unsigned now - deadline below would wrap to a huge lateness.
    if (deadline == 0 || deadline > now) return PacerLateness::NotDue;
    const double interval = interval_ms * static_cast<double>(psx_host_perf_frequency()) / 1000.0;
    return static_cast<double>(now - deadline) >= interval ? PacerLateness::OneIntervalLate : PacerLateness::Due;
}

// Filled by position, so the order must match the struct. Many entries share the type int (*)(),
// and the compiler would accept two of them swapped.
const LoadAccelerationNeighbours kRealNeighbours{
    psx_netplay_active,
    psx_selfcheck_resim_active,
    input_route_session_armed,
    fntrace_is_game_started,
    gpu_display_is_depth24,
    cdrom_load_in_progress,
    cdrom_savestate_cd_wait_active,
    cdrom_data_load_read_now,
    cdrom_xa_mode_enabled,
    cdrom_data_read_active,
    cdrom_xa_stream_active,
    mdec_get_decode_count,
    psx_bios_hle_boot_turbo_active,
    psx_audio_sync_enabled,
    gl_renderer_interpolation_owns_cadence,
    fast_forward_wanted,
    manual_fast_forward_multiplier,
    platform::ticks_ms,
    shared_pacer_lateness,
};
LoadAccelerationNeighbours s_n = kRealNeighbours;

// Whether acceleration runs this frame.
bool step_gate(bool game_started) {
    const bool netplay = s_n.netplay_active() != 0;
    const int allowed = turbo_loads_gate_allowed(g_turbo_loads_enabled, netplay, s_n.selfcheck_resim_active(),
                                                 s_n.input_route_armed());
    if (!allowed) {
        // Clears the gate while acceleration is not allowed, so it starts afresh once it is
        // allowed again.
        turbo_loads_gate_reset(&s_load.gate);
        return false;
    }
    const int hold = s_load.settings.release_frames;
    // Before the game has started the gate is stepped with no read and no keep, so disc activity
    // during boot does not count as a load.
    if (!game_started) return turbo_loads_gate_step(&s_load.gate, 0, 0, hold) != 0;
    int read = 0;
    int keep = 0;
    // A 24-bit display is a movie: its streaming is not a load.
    if (!s_n.display_depth24()) {
        read = s_n.cd_data_load_read_now();
        keep = s_n.cd_load_in_progress() && !s_n.cd_xa_mode_enabled();
    }
    // Returns without stepping the gate, which therefore keeps its state until the wait is over.
    if (s_n.savestate_cd_wait_active()) return true;
    return turbo_loads_gate_step(&s_load.gate, read, keep, hold) != 0;
}

// Pushes a record only when one of the three values differs from the last push. All start at 0, so
// an idle start logs nothing.
void log_transition(uint32_t frame, int read_active, int loading, int accelerated) {
    if (read_active == s_load.read_active && loading == s_load.loading && accelerated == s_load.accelerated) return;
    LoadTransitionRecord r{};
    r.frame = frame;
    r.ticks_ms = static_cast<uint32_t>(s_n.ticks_ms());
    // Clamped to fit 16 bits: 70000 reads are stored as 65535, where a bare cast would give 4464.
    r.window_reads = static_cast<uint16_t>(std::min(turbo_loads_gate_window_reads(&s_load.gate), 65535));
    r.cd_data_read_active = static_cast<uint8_t>(read_active);
    r.loading = static_cast<uint8_t>(loading);
    r.load_acceleration = static_cast<uint8_t>(accelerated);
    load_transition_push(&r);
    s_load.read_active = read_active;
    s_load.loading = loading;
    s_load.accelerated = accelerated;
}

} // namespace

void set_load_acceleration_settings(const LoadAccelerationSettings& settings) { s_load.settings = settings; }
const LoadAccelerationSettings& load_acceleration_settings() { return s_load.settings; }
LoadAccelerationNeighbours& load_acceleration_neighbours() { return s_n; }
const TurboLoadsGate& load_acceleration_gate() { return s_load.gate; }

void load_acceleration_frame(uint32_t frame) {
    const bool game_started = s_n.game_started() != 0;
    // Only for the log. It can be 1 while accelerated is 0, for instance with turbo loads switched
    // off.
    const bool loading = game_started && (s_n.cd_load_in_progress() || s_n.savestate_cd_wait_active());
    const bool boot_turbo = s_n.boot_turbo_active() != 0;
    // step_gate stands on the left so that it runs every frame; after boot_turbo the || would skip
    // it.
    const bool accelerated = step_gate(game_started) || boot_turbo;
    log_transition(frame, s_n.cd_data_read_active() ? 1 : 0, loading ? 1 : 0, accelerated ? 1 : 0);

    const bool netplay = s_n.netplay_active() != 0;
    const bool resim = s_n.selfcheck_resim_active() != 0;
    const bool skip_allowed = mod_presentation().auto_skip_fmv && !netplay && !resim;
    // Called even when skipping is not allowed, so the step sees the decode count of each frame.
    const bool fmv_skip = fmv_skip_step(skip_allowed, s_n.mdec_decode_count(), s_n.cd_xa_stream_active() != 0);

    TurboFrame& turbo = turbo_frame();
    turbo.load_acceleration = accelerated;
    turbo.load_speed_factor = s_load.settings.speed_factor;
    turbo.fmv_skip = fmv_skip;

    AudioSinkFrame sound;
    sound.frame = frame;
    sound.fmv_skip = fmv_skip;
    sound.load_acceleration = accelerated;
    sound.boot_turbo = boot_turbo;
    sound.netplay = netplay;
    sound.selfcheck_resim = resim;
    // In netplay or a resimulation these fields keep their defaults, and the local fast-forward
    // and pacing state is not consulted.
    if (!netplay && !resim) {
        sound.fast_forward = s_n.fast_forward_wanted();
        sound.fast_forward_multiplier = s_n.fast_forward_multiplier();
        sound.audio_sync = s_n.audio_sync_enabled() != 0;
        sound.interpolation_owns_cadence = s_n.interpolation_owns_cadence() != 0;
        sound.pacer_interval_ms = present_cadence().pacer_interval_ms;
        // Passes the function, not a result, so lateness is measured when the sink calls it.
        sound.pacer_lateness = s_n.pacer_lateness;
    }
    turbo_audio_sink_frame(sound);

    set_fast_forward_active(accelerated || fmv_skip);
}

// Settings are part of s_load, so release_frames goes back to kTurboLoadsReleaseFrames as well.
void load_acceleration_reset() {
    s_load = LoadAccelerationState{};
    s_n = kRealNeighbours;
    g_turbo_loads_enabled = 0;
    fmv_skip_reset();
    turbo_audio_sink_reset();
    turbo_frame() = TurboFrame{};
}

} // namespace psx::frontend
