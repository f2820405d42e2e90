/*
 * Estimates one depth scale for a frame record from the middle of its per-vertex ratios, so a few
 * odd vertices hardly sway it.
 */
#include "render_gl/fg_reproject_math.h"

#include <algorithm>
#include <vector>

namespace psx::gl {

float rp_pz_scale(const FgFrameRecord& rec) {
    // Kept per thread so that its capacity is reused between calls.
    static thread_local std::vector<float> ratios;
    ratios.clear();
    for (uint32_t i = 0; i < rec.prims.count; ++i) {
        const FgPrim& p = rec.prims.items[i];
        for (int k = 0; k < 3; ++k)
            if (p.src[k] && p.vz[k] >= 1 && p.depth[k] >= 1) ratios.push_back(p.vz[k] / p.depth[k]);
    }
    // A handful of vertices says little about the scene's depth scale.
    if (ratios.size() <= 15) return 1;
    // An even count takes the upper middle value: 16 ratios give index 8.
    const size_t mid = ratios.size() / 2;
    std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(mid), ratios.end());
    return ratios[mid];
}

} // namespace psx::gl
