// The optional 50 % frame blend of the software present path (PSX_FRAME_BLEND): each
// picture is averaged with the one before it, which is kept unblended.
#pragma once

#include <cstddef>
#include <cstdint>

namespace psx::frontend {

inline constexpr size_t kPresentBlendPixels = 327680; // 0x50000: 640 x 512

// One blended pixel: each channel halved and summed, opaque.
inline uint32_t blend_pixel(uint32_t current, uint32_t previous) {
    return 0xFF000000u | (((current >> 1) & 0x7F7F7Fu) + ((previous >> 1) & 0x7F7F7Fu));
}

// Blends the picture of n pixels with the previous one of the same count and keeps the
// unblended picture; a picture of another count is only kept. False when n is beyond the
// history's size (nothing changes).
bool present_blend_apply(uint32_t* pixels, size_t n);
// Whether PSX_FRAME_BLEND switched the blend on (read once).
bool present_blend_enabled();
void present_blend_reset(); // tests

} // namespace psx::frontend
