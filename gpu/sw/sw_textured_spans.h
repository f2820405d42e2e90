// Raster routines of the textured triangles.
#ifndef VDZ_GPU_SW_SW_TEXTURED_SPANS_H
#define VDZ_GPU_SW_SW_TEXTURED_SPANS_H

#include "gpu/sw/sw_triangle_walk.h"

namespace psx::sw {

// Per-vertex attributes, interpolated together along the edges and across the spans.
enum TexturedAttr { kAttrU, kAttrV, kAttrR, kAttrG, kAttrB, kAttrQ, kAttrUQ, kAttrVQ, kAttrCount };

// Inputs of a textured triangle, the same in every pass.
struct TexturedTriangle {
    TextureSource ts;
    alignas(16) float attr[3][kAttrCount]; // u, v; 5-bit colours (shaded); weight q, u * q, v * q
    bool perspective;
    int mod_r, mod_g, mod_b; // flat modulation of the unshaded kind
    bool raw;
};

void raster_textured_triangle(const SwRasterTarget& t, const TriPositions& p, const TexturedTriangle& tri);
void raster_shaded_textured_triangle(const SwRasterTarget& t, const TriPositions& p, const TexturedTriangle& tri);

} // namespace psx::sw

#endif
