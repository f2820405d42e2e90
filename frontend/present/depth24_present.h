// The 24-bit display on the software picture paths: rows of the scan-out staged into the
// present buffer, and the cut-over that shows the first two pictures of a movie that
// starts in 24-bit mode as black (once per movie), hiding what the previous picture left.
#pragma once

#include <cstdint>

#include "gpu/display_state.h"

namespace psx::frontend {

// Once per software present, with whether the display is in 24-bit mode.
void depth24_cutover_tick(bool is_24bit);
// Stages the 24-bit rows into pixels (rows of width pixels); the rows a cut-over blanks
// are opaque black. Returns the rows staged.
int depth24_stage_scanout(const GpuDisplayInfo* info, uint32_t* pixels, unsigned width);
// A host pause or a save-state load.
void depth24_cutover_reset();

// Start-up's 24-bit crop: the right margin cut when the crop flag is set or cropping to
// the picture is off.
struct Depth24Crop {
    int value = 8;
    bool flag = false;
};
void set_depth24_crop(const Depth24Crop& crop);

// What the cut-over reads; each starts as the real one.
struct Depth24Neighbours {
    int (*mdec_recently_active)(uint32_t frames);
    int (*crop_to_picture)();
    int (*stage)(const GpuDisplayInfo* info, uint32_t* frame, int row_pixels, int right_margin);
};
Depth24Neighbours& depth24_neighbours();
// Back to a process that has presented nothing (tests): state, crop, neighbours.
void depth24_present_reset();

} // namespace psx::frontend
