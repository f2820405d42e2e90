// Display pixels to packed RGB for the picture commands, through the GPU's display
// conversion (the screen colour table, or packed 24-bit).
#pragma once

#include <cstdint>
#include <vector>

#include "gpu/display_state.h"

namespace psx::debug {

// The display described by info, at most 640 x 512, from vram (a 1024 x 512 copy; null:
// the live VRAM). False when memory is short.
bool display_to_rgb(const uint16_t* vram, const GpuDisplayInfo& info, std::vector<uint8_t>* rgb, int* width,
                    int* height);

} // namespace psx::debug
