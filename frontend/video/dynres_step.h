// The host frame's dynamic-resolution step: measures the interval since the last VBlank,
// decides what holds the controllers back, samples the controller in charge and applies the
// level it chooses. Runs after the present while dynamic resolution is on.
#pragma once

#include <cstdint>

namespace psx::frontend {

void dynres_frame_step();

// Wall pacing of the host frame, counted while dynamic resolution runs: the start stamp
// (0 when not counting) and the end of one wait.
uint64_t dynres_pacer_wait_start();
void dynres_pacer_wait_done(uint64_t start);

// A save state was loaded: the next step holds the controller for 2 s.
void dynres_note_savestate_loaded();

} // namespace psx::frontend
