// The widescreen pass of the drawing operations: its target and where VRAM coordinates
// land in the current wide image, with the horizontal stretch of backdrop art.
#ifndef VDZ_GPU_SW_SW_WIDE_PASS_H
#define VDZ_GPU_SW_SW_WIDE_PASS_H

#include <cstdint>

#include "gpu/sw/sw_internal.h"

namespace psx::sw {

// The pass into the current wide image; false when none is current.
bool wide_target(SwRasterTarget* out);

// Column of the current wide image at which VRAM column x lands, in pass pixels.
inline int64_t wide_x(int64_t x, int64_t s) {
    return s * (x + g_sw.wide_view_shift + g_sw.wide_margin - g_sw.wide_target_key);
}

// Backdrop art is widened about the displayed picture's centre before the mapping.
struct BackdropStretch {
    bool on = false;
    float centre = 0, factor = 1;
    int64_t map(int64_t x) const;
};
// Asks the enhancement whether the primitive is backdrop only when the stretch could apply.
BackdropStretch backdrop_stretch();

// Textured rectangle of one pass, texels from the native VRAM (the tile operation).
void raster_textured_rect_pass(const SwRasterTarget& t, int64_t x, int64_t y, int64_t w, int64_t h, int u, int v,
                               uint16_t clut_x, uint16_t clut_y, uint16_t page);

} // namespace psx::sw

#endif
