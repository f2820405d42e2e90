// Who keeps time for presents: the wall-clock pacer or the display driver's vsync, given
// the guest's video standard and the panel the window is on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/exported.h"

namespace psx::frontend {

inline constexpr double kNtscFrameMs = 16.683350016683352; // 1000 / 59.94
inline constexpr double kPalFrameMs = 20.0;

struct PresentCadence {
    double guest_interval_ms = kNtscFrameMs;
    double pacer_interval_ms = kNtscFrameMs;
    double host_refresh_hz = 0;         // 0: not measured
    double host_highest_refresh_hz = 0; // highest fullscreen refresh at the current size
    int display_id = -1;                // display of the last measure; -1 before the first
    uint64_t measure_stamp_ms = 0;
    bool timing_generation_seen = false;
    uint32_t timing_generation = 0;
    bool interpolation_on = false; // frame interpolation on the OpenGL presenter
    int interpolation_mode = 0;
    int interpolation_rate = 0;
    bool fixed_pacing = false; // a mod set the VBlank rate; the video standard no longer moves it
};

// The cadence state of the process (tests set the measured values through it).
PresentCadence& present_cadence();
void present_cadence_reset(); // tests

int host_driver_vsync_unreliable();
void host_driver_vsync_forget(); // tests: the next call decides again
int present_effective_swap_interval();
void apply_present_cadence();
void log_present_cadence();
void refresh_host_display_cadence(int force_log, int force_measure);
void sync_guest_cadence_to_video_standard();
int present_should_wall_pace();
void present_session_reset();

} // namespace psx::frontend

PSX_BEGIN_DECLS
/* The software path gave up vsync after slow presents. */
PSX_EXPORT extern int g_present_vsync_disabled;
PSX_EXPORT int psx_present_vsync_owns_cadence(void);
/* The cadence as JSON members without braces; returns the snprintf length and never
 * writes past size. */
PSX_EXPORT int psx_display_timing_json(char* buffer, size_t size);
PSX_END_DECLS
