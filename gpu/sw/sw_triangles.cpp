// Software triangles: flat, Gouraud-shaded, textured and shaded textured, each drawn in the
// native pass and the high-resolution pass. Colours and texture coordinates are interpolated
// in single precision with the truncations of the console model; the float operation order
// matters and must not be re-associated.
#include <algorithm>
#include <cstdlib>

#include "gpu/sw/sw_internal.h"
#include "gpu/sw/sw_renderer.h"
#include "gpu/sw/sw_textured_spans.h"
#include "gpu/sw/sw_triangle_walk.h"
#include "gpu/sw/sw_wide_pass.h"

namespace psx::sw {
namespace {

void raster_flat_triangle(const SwRasterTarget& t, const TriPositions& p, uint16_t colour) {
    const PixelModes m = pixel_modes();
    const bool dirty = marks_dirty(t);
    // Bit 15 is dropped so that in the fill below it depends on m.set_mask alone.
    const uint16_t c = colour & 0x7FFF;
    for_each_row(t, p, [&](const TriRow& r) {
        uint16_t* row = t.buf + static_cast<size_t>(r.y) * t.width;
        bool wrote = false;
        // With neither blending nor mask checking the old pixels need not be read, so the span is
        // filled directly. walk_rows passes on only rows with x_begin < x_end, so something is
        // always written.
        if (!m.semi && !m.check_mask) {
            std::fill(row + r.x_begin, row + r.x_end, static_cast<uint16_t>(c | (m.set_mask ? 0x8000 : 0)));
            wrote = true;
        } else {
            // |= evaluates the call for every pixel; a short-circuiting || would stop drawing
            // after the first pixel that reports a write.
            for (int x = r.x_begin; x < r.x_end; ++x) wrote |= put_untextured(row + x, c, m);
        }
        if (wrote && dirty) gpu_vram_dirty_mark_row_impl(r.y);
    });
}

// rgb is indexed by vertex, then by channel, with 5-bit values. Rows arrive from for_each_row
// already clipped, while r.left and r.right stay unclipped for the interpolation.
void raster_gouraud_triangle(const SwRasterTarget& t, const TriPositions& p, const int (&rgb)[3][3]) {
    const PixelModes m = pixel_modes();
    const bool dirty = marks_dirty(t);
    for_each_row(t, p, [&](const TriRow& r) {
        // Edge values are truncated to whole channel steps before the span interpolation.
        int left[3], step[3];
        for (int ch = 0; ch < 3; ++ch) {
            // The cast cuts the product, not the sum, so the result is pulled towards the start
            // vertex: from 10 to 20 at 0.25 the offset 2.5 becomes 2 and gives 12, while from 20
            // to 10 it becomes -2 and gives 18.
            const int on_long =
                rgb[r.l0][ch] + static_cast<int>(r.a * static_cast<float>(rgb[r.l1][ch] - rgb[r.l0][ch]));
            const int on_short =
                rgb[r.s0][ch] + static_cast<int>(r.b * static_cast<float>(rgb[r.s1][ch] - rgb[r.s0][ch]));
            // The long edge may lie on either side, so the ends are swapped here to make step run
            // from left to right.
            left[ch] = r.long_left ? on_long : on_short;
            step[ch] = (r.long_left ? on_short : on_long) - left[ch];
        }
        // Never zero: a row is delivered only if its clipped span is not empty, which implies
        // right > left.
        const float width = static_cast<float>(r.right - r.left);
        const float dr = static_cast<float>(step[0]), dg = static_cast<float>(step[1]),
                    db = static_cast<float>(step[2]);
        uint16_t* row = t.buf + static_cast<size_t>(r.y) * t.width;
        bool wrote = false;
        for (int x = r.x_begin; x < r.x_end; ++x) {
            // The fraction is computed anew for each pixel instead of being accumulated, so no
            // rounding error builds up and a clipped span gets the same colours as an unclipped
            // one.
            const float f = span_fraction(x, r, width);
            const int cr = std::clamp(left[0] + static_cast<int>(f * dr), 0, 31);
            const int cg = std::clamp(left[1] + static_cast<int>(f * dg), 0, 31);
            const int cb = std::clamp(left[2] + static_cast<int>(f * db), 0, 31);
            // The channels were clamped to 0..31 first, so none can spill into its neighbour's
            // bits when packed.
            wrote |= put_untextured(row + x, static_cast<uint16_t>(cr | (cg << 5) | (cb << 10)), m);
        }
        if (wrote && dirty) gpu_vram_dirty_mark_row_impl(r.y);
    });
}

TriPositions native_positions(int x0, int y0, int x1, int y1, int x2, int y2) {
    return TriPositions{{x0, x1, x2}, {y0, y1, y2}};
}

// round(s * p / 65536), halves away from zero.
int64_t scale_precise(int64_t s, int32_t precise) {
    // Precise coordinates have 16 fraction bits. With s = 2 and 16384 (a quarter pixel) the
    // product is 32768, which rounds to 1; -16384 gives -1. Negative products are negated before
    // the shift because >> rounds down and would turn that second case into 0.
    const int64_t prod = s * precise;
    return prod >= 0 ? (prod + 32768) >> 16 : -((32768 - prod) >> 16);
}

// Positions of the high-resolution pass: the precise positions when the triangle has them.
TriPositions hires_positions(const TriPositions& native, int s) {
    TriPositions p{};
    // The flag covers all three vertices, so precise and native positions are never mixed within a
    // triangle.
    if (g_sw.precise_on) {
        const int32_t px[3] = {g_sw.precise_x0, g_sw.precise_x1, g_sw.precise_x2};
        const int32_t py[3] = {g_sw.precise_y0, g_sw.precise_y1, g_sw.precise_y2};
        for (int k = 0; k < 3; ++k) {
            p.x[k] = scale_precise(s, px[k]);
            p.y[k] = scale_precise(s, py[k]);
        }
    } else {
        for (int k = 0; k < 3; ++k) {
            p.x[k] = native.x[k] * s;
            p.y[k] = native.y[k] * s;
        }
    }
    return p;
}

// Positions of the widescreen pass: precise positions are placed as they are; otherwise
// backdrop art may be stretched before the mapping.
TriPositions wide_positions(const TriPositions& native, int s) {
    TriPositions p{};
    if (g_sw.precise_on) {
        const int32_t px[3] = {g_sw.precise_x0, g_sw.precise_x1, g_sw.precise_x2};
        const int32_t py[3] = {g_sw.precise_y0, g_sw.precise_y1, g_sw.precise_y2};
        for (int k = 0; k < 3; ++k) {
            // wide_x(0, s) serves as the origin and the scaled precise x is added to it, so the
            // backdrop stretch is not applied on this path.
            p.x[k] = wide_x(0, s) + scale_precise(s, px[k]);
            p.y[k] = scale_precise(s, py[k]);
        }
        return p;
    }
    const BackdropStretch st = backdrop_stretch();
    for (int k = 0; k < 3; ++k) {
        // The stretch works on native x, before the mapping to the wide image; y is only scaled.
        p.x[k] = wide_x(st.map(native.x[k]), s);
        p.y[k] = native.y[k] * s;
    }
    return p;
}

// The precise and perspective inputs describe one triangle only.
void consume_triangle_inputs() {
    // Left set, these flags would apply this triangle's positions and weights to the next one.
    // Only the flags are cleared; the values stay but are ignored while the flags are 0.
    g_sw.precise_on = 0;
    g_sw.perspective_on = 0;
}

// Draws one triangle in every pass: native VRAM, the high-resolution copy, the wide image.
template <class Raster>
void draw_passes(const TriPositions& native, Raster&& raster) {
    // The native pass uses the integer positions even when precise ones exist, so they affect only
    // the two optional passes.
    raster(native_target(), native);
    SwRasterTarget hires;
    if (hires_target(&hires)) raster(hires, hires_positions(native, hires.scale));
    SwRasterTarget wide;
    if (wide_target(&wide)) raster(wide, wide_positions(native, wide.scale));
    // Has to come last, because hires_positions and wide_positions still read precise_on.
    consume_triangle_inputs();
}

// Compares the two halves of the cross product, which are equal when the vertices lie on one line
// or coincide: (0,0), (2,2), (4,4) gives 2 * 4 == 4 * 2. The products are 128-bit so that they
// cannot overflow.
bool zero_area(const TriPositions& p) {
    const Int128 a = static_cast<Int128>(p.x[1] - p.x[0]) * (p.y[2] - p.y[0]);
    const Int128 b = static_cast<Int128>(p.x[2] - p.x[0]) * (p.y[1] - p.y[0]);
    return a == b;
}

// Gradient sign of a texture coordinate across the triangle along one screen axis, or 0 when
// it changes along both (cross is the doubled signed area).
Int128 texture_gradient(const TriPositions& p, const int* t, Int128 cross) {
    if (cross == 0) return 0;
    // These sums are the x and y derivatives of the coordinate multiplied by cross. For (0,0),
    // (16,0), (0,16) with u = 0, 16, 0, cross is 256, along_x is 16 * 16 = 256 and along_y is 0,
    // so u grows to the right.
    const Int128 along_x = static_cast<Int128>(t[0]) * (p.y[1] - p.y[2]) +
                           static_cast<Int128>(t[1]) * (p.y[2] - p.y[0]) +
                           static_cast<Int128>(t[2]) * (p.y[0] - p.y[1]);
    const Int128 along_y = static_cast<Int128>(t[0]) * (p.x[2] - p.x[1]) +
                           static_cast<Int128>(t[1]) * (p.x[0] - p.x[2]) +
                           static_cast<Int128>(t[2]) * (p.x[1] - p.x[0]);
    Int128 g = along_x == 0 ? along_y : (along_y == 0 ? along_x : 0);
    // The sums change sign with the winding order; dividing out the sign of cross makes the result
    // independent of it. Callers may rely on the sign only, as the magnitude is still scaled by
    // the area.
    return cross < 0 ? -g : g;
}

// Clamp rectangle of bilinear filtering for a textured triangle: its texel range, less the
// last row or column that the exclusive right and bottom edges never reach.
void sw_tri_uv_limits(const TriPositions& p, const int* u, const int* v) {
    int64_t lo[2] = {std::min({u[0], u[1], u[2]}), std::min({v[0], v[1], v[2]})};
    int64_t hi[2] = {std::max({u[0], u[1], u[2]}), std::max({v[0], v[1], v[2]})};
    // With perspective the coordinate is not linear across the screen, so these gradients do not
    // describe it and the full range is kept.
    if (!g_sw.perspective_on) {
        const Int128 cross = static_cast<Int128>(p.x[1] - p.x[0]) * (p.y[2] - p.y[0]) -
                             static_cast<Int128>(p.x[2] - p.x[0]) * (p.y[1] - p.y[0]);
        const Int128 g[2] = {texture_gradient(p, u, cross), texture_gradient(p, v, cross)};
        for (int axis = 0; axis < 2; ++axis) {
            // A rising coordinate loses its top value and a falling one its lowest: u from 0 to 16
            // is limited to 0..15, and from 16 down to 0 to 1..16. The hi > lo test keeps a
            // constant coordinate from producing an empty range.
            if (hi[axis] > lo[axis] && g[axis] > 0) --hi[axis];
            if (hi[axis] > lo[axis] && g[axis] < 0) ++lo[axis];
        }
    }
    set_uv_limits(lo[0], hi[0], lo[1], hi[1]);
}

// Completes tri, whose source and colour inputs the caller has already set, and then draws all
// passes from it. Texture coordinates and weights are the same in each pass; only the positions
// differ.
void draw_textured(const TriPositions& native, const int (&u)[3], const int (&v)[3], TexturedTriangle& tri,
                   bool shaded) {
    if (zero_area(native)) {
        // This path never reaches draw_passes, so the per-triangle flags have to be cleared here
        // as well.
        consume_triangle_inputs();
        return;
    }
    // Must run before draw_passes, which clears perspective_on; the same holds for the read of
    // that flag below.
    if (g_sw.filter_on) sw_tri_uv_limits(native, u, v);
    tri.perspective = g_sw.perspective_on != 0;
    const float q[3] = {g_sw.persp_q0, g_sw.persp_q1, g_sw.persp_q2};
    for (int k = 0; k < 3; ++k) {
        float* a = tri.attr[k];
        a[kAttrU] = static_cast<float>(u[k]);
        a[kAttrV] = static_cast<float>(v[k]);
        a[kAttrQ] = q[k];
        // u * q and v * q are linear on the screen while u and v are not, so dividing them by the
        // interpolated q restores the perspective-correct coordinate: u = 32 with q = 0.5 is
        // stored as 16, and 16 / 0.5 = 32.
        a[kAttrUQ] = a[kAttrU] * q[k];
        a[kAttrVQ] = a[kAttrV] * q[k];
    }
    draw_passes(native, [&](const SwRasterTarget& t, const TriPositions& p) {
        if (shaded) {
            raster_shaded_textured_triangle(t, p, tri);
        } else {
            raster_textured_triangle(t, p, tri);
        }
    });
}

} // namespace
} // namespace psx::sw

using psx::sw::g_sw;

extern "C" {

void sw_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour) {
    psx::sw::draw_passes(psx::sw::native_positions(x0, y0, x1, y1, x2, y2),
                         [&](const psx::sw::SwRasterTarget& t, const psx::sw::TriPositions& p) {
                             psx::sw::raster_flat_triangle(t, p, colour);
                         });
}

void sw_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2, uint16_t c2) {
    // Colours are 15-bit with red lowest, so 0x03E0 unpacks to {0, 31, 0}; bit 15 is ignored.
    const int rgb[3][3] = {{c0 & 31, (c0 >> 5) & 31, (c0 >> 10) & 31},
                           {c1 & 31, (c1 >> 5) & 31, (c1 >> 10) & 31},
                           {c2 & 31, (c2 >> 5) & 31, (c2 >> 10) & 31}};
    psx::sw::draw_passes(psx::sw::native_positions(x0, y0, x1, y1, x2, y2),
                         [&](const psx::sw::SwRasterTarget& t, const psx::sw::TriPositions& p) {
                             psx::sw::raster_gouraud_triangle(t, p, rgb);
                         });
}

void sw_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2, int u2,
                               int v2, uint64_t clut_page) {
    // Zero-initialised, so the colour attributes, which this kind does not set, are 0 rather than
    // indeterminate.
    psx::sw::TexturedTriangle tri{};
    // clut_page packs three 16-bit fields: the CLUT x in bits 0-15, its y in bits 16-31 and the
    // page in bits 32-47.
    tri.ts = psx::sw::texture_source(static_cast<uint16_t>(clut_page >> 32), static_cast<uint16_t>(clut_page),
                                     static_cast<uint16_t>(clut_page >> 16));
    tri.mod_r = g_sw.mod_r;
    tri.mod_g = g_sw.mod_g;
    tri.mod_b = g_sw.mod_b;
    tri.raw = g_sw.raw_texture != 0;
    const int u[3] = {u0, u1, u2}, v[3] = {v0, v1, v2};
    psx::sw::draw_textured(psx::sw::native_positions(x0, y0, x1, y1, x2, y2), u, v, tri, false);
}

// Unlike the unshaded kind, it takes the raw flag as an argument instead of from g_sw, and leaves
// the flat modulation at 0 because the colours come from the vertices.
void sw_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1, int v1,
                                      uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2, uint16_t clut_x,
                                      uint16_t clut_y, uint16_t page, int raw) {
    psx::sw::TexturedTriangle tri{};
    tri.ts = psx::sw::texture_source(page, clut_x, clut_y);
    const uint32_t c[3] = {c0, c1, c2};
    for (int k = 0; k < 3; ++k) {
        // Vertex colours have 8 bits per channel with red lowest; shifting by a further 3 keeps
        // the top five bits, so 0x80 becomes 16 and 0xFF becomes 31.
        tri.attr[k][psx::sw::kAttrR] = static_cast<float>((c[k] >> 3) & 31);
        tri.attr[k][psx::sw::kAttrG] = static_cast<float>((c[k] >> 11) & 31);
        tri.attr[k][psx::sw::kAttrB] = static_cast<float>((c[k] >> 19) & 31);
    }
    tri.raw = raw != 0;
    const int u[3] = {u0, u1, u2}, v[3] = {v0, v1, v2};
    psx::sw::draw_textured(psx::sw::native_positions(x0, y0, x1, y1, x2, y2), u, v, tri, true);
}

} // extern "C"
