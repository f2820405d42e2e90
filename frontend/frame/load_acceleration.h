// Load acceleration of the host frame: while the game reads data from the disc the frames
// run faster than real time (the turbo-loads gate decides), every change of the loading
// state goes to the load-transition ring, the FMV skip is decided, and then the frame's
// sound (normal, muted for a skip, or sunk) and the audio pump.
#pragma once

#include <cstdint>

#include "frontend/frame/turbo_audio_sink.h"
#include "frontend/frame/turbo_loads_gate.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS
/* Load acceleration is on for the session (the player's setting or a mod's request). */
PSX_EXPORT extern int32_t g_turbo_loads_enabled;
PSX_END_DECLS

namespace psx::frontend {

// Release frames of the gate at the start of each game run.
inline constexpr int32_t kTurboLoadsReleaseFrames = 6;

struct LoadAccelerationSettings {
    double speed_factor = 0; // N times real time; 0 uncapped
    int32_t release_frames = kTurboLoadsReleaseFrames;
};
void set_load_acceleration_settings(const LoadAccelerationSettings& settings);
const LoadAccelerationSettings& load_acceleration_settings();

// What the step reads of the machine, the devices and the other host services; each
// starts as the real one.
struct LoadAccelerationNeighbours {
    int (*netplay_active)();
    int (*selfcheck_resim_active)();
    int (*input_route_armed)();
    int (*game_started)();
    int (*display_depth24)();
    int (*cd_load_in_progress)();
    int (*savestate_cd_wait_active)();
    int (*cd_data_load_read_now)();
    int (*cd_xa_mode_enabled)();
    int (*cd_data_read_active)();
    int (*cd_xa_stream_active)();
    uint32_t (*mdec_decode_count)();
    int (*boot_turbo_active)();
    int (*audio_sync_enabled)();
    int (*interpolation_owns_cadence)();
    bool (*fast_forward_wanted)();
    double (*fast_forward_multiplier)();
    uint64_t (*ticks_ms)();
    PacerLateness (*pacer_lateness)(double interval_ms);
};
LoadAccelerationNeighbours& load_acceleration_neighbours();

const TurboLoadsGate& load_acceleration_gate();

// The host frame's step, once per VBlank (frame_steps.h's load_acceleration_and_audio_sink).
void load_acceleration_frame(uint32_t frame);

void load_acceleration_reset(); // tests: state, settings, neighbours, FMV skip and sink

} // namespace psx::frontend
