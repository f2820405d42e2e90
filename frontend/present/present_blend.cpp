/*
 * Averages each software picture with the unblended one before it, using a history buffer that is
 * allocated on first use at its full size.
 */
#include "frontend/present/present_blend.h"

#include <algorithm>
#include <memory>

#include "frontend/frontend_switches.h"

namespace psx::frontend {

namespace {
struct BlendState {
    std::unique_ptr<uint32_t[]> prev;
    size_t held = 0; // pixels in prev
};
BlendState s_blend;
} // namespace

bool present_blend_apply(uint32_t* pixels, size_t n) {
    if (!pixels || n > kPresentBlendPixels) return false;
    if (!s_blend.prev) s_blend.prev = std::make_unique<uint32_t[]>(kPresentBlendPixels);
    uint32_t* __restrict prev = s_blend.prev.get();
    uint32_t* __restrict px = pixels;
    // Also true for the first picture, since held starts at 0: it is stored and shown unblended.
    if (n != s_blend.held) {
        std::copy(px, px + n, prev);
        s_blend.held = n;
        return true;
    }
    for (size_t i = 0; i < n; ++i) {
        const uint32_t cur = px[i];
        px[i] = blend_pixel(cur, prev[i]);
        // Keeping the unblended pixel limits the mix to two pictures. White after black gives
        // 0x7F7F7F, and a second white gives 0xFEFEFE because each half is rounded down.
        prev[i] = cur;
    }
    return true;
}

bool present_blend_enabled() { return psx::switches::kFrameBlend.get(); }

void present_blend_reset() { s_blend = BlendState{}; }

} // namespace psx::frontend
