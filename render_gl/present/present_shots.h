// Present shots taken at the swap, overlays included: one frame, or a burst of frames
// (PSX_PRESENT_SHOT_BURST) written when it ends.
#pragma once

#include <cstdint>

namespace psx::gl {

// One swap's shot work on the window_w x window_h back buffer; generated: the frame is a
// generated one, frame: the real-frame counter that names burst files.
void present_shots_at_swap(int window_w, int window_h, bool generated, uint64_t frame);
// Tests: the settings are read again at the next swap and a running burst is dropped.
void present_shots_reset();

} // namespace psx::gl
