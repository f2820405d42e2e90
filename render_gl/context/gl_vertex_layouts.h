// The vertex records the draw and copy programs read. Every field is a 32-bit float, packed
// in attribute order, so a record is uploaded as it is.
#pragma once

namespace psx::gl {

// Untextured triangles and lines. a packs the mask bit, the dither flag, perspective colour
// and the GTE depth (see the flat program).
struct FlatVertex {
    float x, y;       // VRAM pixels
    float r, g, b, a; // r, g, b in 0..1
};
static_assert(sizeof(FlatVertex) == 24);

// Textured triangles and rectangles: attribute locations 0..13 in field order.
struct TexVertex {
    float x, y;                           // 0: VRAM pixels
    float u, v;                           // 1: texel units
    float r, g, b, a;                     // 2: a carries PGXP depth when non-zero
    float page_x, page_y;                 // 3: texture page origin
    float clut_x, clut_y;                 // 4: CLUT origin
    float depth;                          // 5: 0 4-bit, 1 8-bit, 2 15-bit
    float raw;                            // 6: no colour modulation
    float lim_u0, lim_v0, lim_u1, lim_v1; // 7: inclusive sampling limits
    float semi;                           // 8: blend mode + 1 (0 none), plus 8 when it may dither
    float q;                              // 9: perspective weight, 0 affine
    float window;                         // 10: GP0(E2h) bits 0..19
    float hd_x, hd_y, hd_w, hd_h;         // 11: the replacement's source rectangle
    float hd_mode;                        // 12
    float filter;                         // 13: 0 nearest, 1 bilinear, 2 stable, 3 edge-directed, +16 LOD
};
static_assert(sizeof(TexVertex) == 108);

// Copy quads: six per rectangle.
struct QuadVertex {
    float x, y; // VRAM pixels
};
static_assert(sizeof(QuadVertex) == 8);

// Attribute component counts of TexVertex, location by location.
inline constexpr int kTexAttribSizes[14] = {2, 2, 4, 2, 2, 1, 1, 4, 1, 1, 1, 4, 1, 1};
static_assert([] {
    int floats = 0;
    for (int n : kTexAttribSizes) floats += n;
    return floats * 4 == sizeof(TexVertex);
}());

} // namespace psx::gl
