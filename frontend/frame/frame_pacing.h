// The frame's pacing and present: whether fast forward, load acceleration or the FMV skip
// lets the frame be presented, the netplay movie divider, the wall pacer and the present
// itself (after the low-latency re-sample).
#pragma once

#include <cstdint>

#include "machine/exported.h"

PSX_BEGIN_DECLS
/* Frames run under load acceleration. */
PSX_EXPORT extern uint64_t g_turbo_loads_frames;
PSX_END_DECLS

namespace psx::frontend {

// Fast-forward pacing, frame skipping, wall pacing and the present; true when the frame
// was skipped without a present.
bool pace_and_present_frame();

// After the host stood still: the present counters of fast forward, load acceleration and
// the FMV skip, and the netplay movie countdown, start over.
void frame_pacing_counters_reset();
// The frame's pad word, for the low-latency re-sample.
void note_frame_pad_word(int32_t pad_word);

// What load acceleration and the FMV skip decided for this frame.
struct TurboFrame {
    bool load_acceleration = false;
    double load_speed_factor = 0; // N times real time; 0 uncapped
    bool fmv_skip = false;
};
TurboFrame& turbo_frame();

// The neighbours the pacing calls that tests stand in for; each starts as the real one.
struct PacingNeighbours {
    // A netplay session shows a 24-bit movie (the MDEC decoded within 8 frames).
    bool (*netplay_movie)();
};
PacingNeighbours& pacing_neighbours();

void frame_pacing_reset(); // tests: counters, pad word, turbo frame, neighbours, fast forward off

} // namespace psx::frontend
