// Choosing the internal scale from the GPU's limit and the memory budget, before any
// surface is allocated.
#pragma once

#include <cstdint>
#include <string>

namespace psx::gl {

struct ScaleInputs {
    int requested = 1;        // the player's scale
    int gpu_limit = 0;        // largest texture or framebuffer side; 0 unknown
    uint64_t budget = 0;      // bytes; 0 no budget
    int hires_window = -1;    // -1 when the surface fits, 0 never, 1 whenever a window scale fits
};

struct ScaleChoice {
    int full_scale = 1;     // n: the largest full-VRAM surface scale that fits
    int window_scale = 0;   // w: the largest displayed-area scale that fits, 0 when none
    int scale = 1;          // s_scale
    int vram_scale = 1;     // s_vram_scale
    bool hires_window = false;
    int reasons = 0;        // ScaleClampReason bits
    std::string message;    // the line to print, empty when nothing was lowered or windowed
};

ScaleChoice choose_internal_scale(const ScaleInputs& in);

// The smallest of the limits the GPU reported (values below 1 ignored; 0 when none), then
// a smaller PSX_GL_MAX_DIM-style override (0: none).
int combine_gpu_limits(const int* limits, int count, int override_dim);

} // namespace psx::gl

namespace psx::gl {
// The backend's scale operation: the player's scale, limited to 1..32, for the next
// initialisation (or live change) to resolve.
void request_internal_scale(int scale);
} // namespace psx::gl
