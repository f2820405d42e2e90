// Software triangles: flat, Gouraud-shaded, textured and shaded textured.
//
// Edges are walked at integer rows in 32.32 fixed point so that a pixel is drawn exactly when
// ceil(left crossing) <= x < ceil(right crossing) and top <= y < bottom: shared edges of the
// two triangles of a quad cover every pixel once. Colours and texture coordinates are
// interpolated in single precision with the truncations of the console model; the exact
// float operation order matters and must not be re-associated.
#include <algorithm>
#include <cstdlib>

#include "gpu/sw/sw_internal.h"
#include "gpu/sw/sw_renderer.h"

namespace psx::sw {
namespace {

using Int128 = __int128;

// Vertex positions in one pass's pixels.
struct TriPositions {
    int64_t x[3], y[3];
};

// x(y) of one edge: (xa * 2^32 + 0xFFFFF800 + slope * (y - ya)) >> 32, the ceiling of the
// exact crossing. I is int64_t while the coordinates are small enough, else 128-bit.
template <class I>
struct Edge {
    I base = 0;
    I slope = 0;
    int64_t ya = 0;
    void init(int64_t xa, int64_t y_a, int64_t xb, int64_t yb) {
        const I num = static_cast<I>(xb - xa) * (static_cast<I>(1) << 32);
        const I den = static_cast<I>(yb - y_a); // positive: edges run downwards
        slope = num / den;
        if (num % den != 0) slope += num > 0 ? 1 : -1;
        base = static_cast<I>(xa) * (static_cast<I>(1) << 32) + static_cast<I>(0xFFFFF800u);
        ya = y_a;
    }
    int64_t at(int64_t y) const { return static_cast<int64_t>((base + slope * static_cast<I>(y - ya)) >> 32); }
};

// One drawn row of a triangle.
struct TriRow {
    int y;
    int64_t left, right; // unclipped crossings
    int x_begin, x_end;  // clipped, end exclusive
    float a;             // fraction along the long edge (top to bottom)
    float b;             // fraction along the current short edge (s0 to s1)
    int l0, l1;          // long edge: top and bottom vertex
    int s0, s1;          // current short edge
    bool long_left;      // the long edge supplies the left-hand values
};

struct TriOrder {
    int top, mid, bot;
};

TriOrder order_by_y(const TriPositions& p) {
    int i[3] = {0, 1, 2};
    std::stable_sort(i, i + 3, [&](int l, int r) { return p.y[l] < p.y[r]; });
    return TriOrder{i[0], i[1], i[2]};
}

constexpr int64_t kNarrowLimit = int64_t{1} << 29;

bool needs_wide_edges(const TriPositions& p) {
    for (int k = 0; k < 3; ++k) {
        if (p.x[k] > kNarrowLimit || p.x[k] < -kNarrowLimit || p.y[k] > kNarrowLimit || p.y[k] < -kNarrowLimit)
            return true;
    }
    return false;
}

template <class I, class RowFn>
void walk_rows(const SwRasterTarget& t, const TriPositions& p, const TriOrder& o, RowFn&& row_fn) {
    const int64_t yt = p.y[o.top], ym = p.y[o.mid], yb = p.y[o.bot];
    if (yt == yb) return;
    const ClipBox c = effective_clip(t);
    if (c.x1 > c.x2 || c.y1 > c.y2) return;
    const int64_t y_begin = std::max<int64_t>(yt, c.y1);
    const int64_t y_end = std::min<int64_t>(yb, int64_t{c.y2} + 1);
    if (y_begin >= y_end) return;

    Edge<I> long_edge, upper, lower;
    long_edge.init(p.x[o.top], yt, p.x[o.bot], yb);
    if (ym > yt) upper.init(p.x[o.top], yt, p.x[o.mid], ym);
    if (yb > ym) lower.init(p.x[o.mid], ym, p.x[o.bot], yb);
    const float long_height = static_cast<float>(yb - yt);
    const float upper_height = static_cast<float>(std::max<int64_t>(1, ym - yt));
    const float lower_height = static_cast<float>(std::max<int64_t>(1, yb - ym));

    for (int64_t y = y_begin; y < y_end; ++y) {
        if (row_skipped(t, static_cast<int>(y))) continue;
        const int64_t xl = long_edge.at(y);
        int64_t xs;
        TriRow r;
        if (y < ym) {
            xs = upper.at(y);
            r.b = static_cast<float>(y - yt) / upper_height;
            r.s0 = o.top;
            r.s1 = o.mid;
        } else {
            xs = lower.at(y);
            r.b = static_cast<float>(y - ym) / lower_height;
            r.s0 = o.mid;
            r.s1 = o.bot;
        }
        r.long_left = xl <= xs;
        r.left = r.long_left ? xl : xs;
        r.right = r.long_left ? xs : xl;
        const int64_t xb = std::max<int64_t>(r.left, c.x1);
        const int64_t xe = std::min<int64_t>(r.right, int64_t{c.x2} + 1);
        if (xb >= xe) continue;
        r.l0 = o.top;
        r.l1 = o.bot;
        r.y = static_cast<int>(y);
        r.x_begin = static_cast<int>(xb);
        r.x_end = static_cast<int>(xe);
        r.a = static_cast<float>(y - yt) / long_height;
        row_fn(r);
    }
}

template <class RowFn>
void for_each_row(const SwRasterTarget& t, const TriPositions& p, RowFn&& row_fn) {
    const TriOrder o = order_by_y(p);
    if (needs_wide_edges(p)) {
        walk_rows<Int128>(t, p, o, row_fn);
    } else {
        walk_rows<int64_t>(t, p, o, row_fn);
    }
}

// Fraction of pixel x across a span; the unclipped ends are used so that clipping does not
// shift the interpolation.
inline float span_fraction(int x, const TriRow& r, float width) { return static_cast<float>(x - r.left) / width; }

void raster_flat_triangle(const SwRasterTarget& t, const TriPositions& p, uint16_t colour) {
    const PixelModes m = pixel_modes();
    const bool dirty = marks_dirty(t);
    const uint16_t c = colour & 0x7FFF;
    for_each_row(t, p, [&](const TriRow& r) {
        uint16_t* row = t.buf + static_cast<size_t>(r.y) * t.width;
        bool wrote = false;
        if (!m.semi && !m.check_mask) {
            std::fill(row + r.x_begin, row + r.x_end, static_cast<uint16_t>(c | (m.set_mask ? 0x8000 : 0)));
            wrote = true;
        } else {
            for (int x = r.x_begin; x < r.x_end; ++x) wrote |= put_untextured(row + x, c, m);
        }
        if (wrote && dirty) gpu_vram_dirty_mark_row_impl(r.y);
    });
}

// Value of a vertex attribute along an edge: start + fraction * (end - start).
inline float lerp_edge(const float* attr, int i0, int i1, float f) { return attr[i0] + f * (attr[i1] - attr[i0]); }

// Left and right values of one attribute on a row.
struct SpanEnds {
    float left, right;
};
inline SpanEnds span_ends(const float* attr, const TriRow& r) {
    const float on_long = lerp_edge(attr, r.l0, r.l1, r.a);
    const float on_short = lerp_edge(attr, r.s0, r.s1, r.b);
    return r.long_left ? SpanEnds{on_long, on_short} : SpanEnds{on_short, on_long};
}

void raster_gouraud_triangle(const SwRasterTarget& t, const TriPositions& p, const int (&rgb)[3][3]) {
    const PixelModes m = pixel_modes();
    const bool dirty = marks_dirty(t);
    for_each_row(t, p, [&](const TriRow& r) {
        // Edge values are truncated to whole channel steps before the span interpolation.
        int left[3], step[3];
        for (int ch = 0; ch < 3; ++ch) {
            const int on_long =
                rgb[r.l0][ch] + static_cast<int>(r.a * static_cast<float>(rgb[r.l1][ch] - rgb[r.l0][ch]));
            const int on_short =
                rgb[r.s0][ch] + static_cast<int>(r.b * static_cast<float>(rgb[r.s1][ch] - rgb[r.s0][ch]));
            left[ch] = r.long_left ? on_long : on_short;
            step[ch] = (r.long_left ? on_short : on_long) - left[ch];
        }
        const float width = static_cast<float>(r.right - r.left);
        const float dr = static_cast<float>(step[0]), dg = static_cast<float>(step[1]),
                    db = static_cast<float>(step[2]);
        uint16_t* row = t.buf + static_cast<size_t>(r.y) * t.width;
        bool wrote = false;
        for (int x = r.x_begin; x < r.x_end; ++x) {
            const float f = span_fraction(x, r, width);
            const int cr = std::clamp(left[0] + static_cast<int>(f * dr), 0, 31);
            const int cg = std::clamp(left[1] + static_cast<int>(f * dg), 0, 31);
            const int cb = std::clamp(left[2] + static_cast<int>(f * db), 0, 31);
            wrote |= put_untextured(row + x, static_cast<uint16_t>(cr | (cg << 5) | (cb << 10)), m);
        }
        if (wrote && dirty) gpu_vram_dirty_mark_row_impl(r.y);
    });
}

// Per-vertex inputs of a textured triangle, shared by all passes.
struct TexturedTriangle {
    TextureSource ts;
    float u[3], v[3];
    // Perspective: the weight and the weighted coordinates of each vertex.
    bool perspective;
    float q[3], uq[3], vq[3];
    // Shaded: 5-bit vertex colours used as the modulation; else the flat modulation.
    float r[3], g[3], b[3];
    int mod_r, mod_g, mod_b;
    bool raw;
};

constexpr int kFiltered = 3; // texel mode beyond the three depths: bilinear filtering

template <int TexelMode>
inline uint16_t sample(const TextureSource& ts, float u, float v, float offset) {
    if constexpr (TexelMode == kFiltered) {
        return texel_fetch_bilinear(ts, u + offset, v + offset);
    } else {
        return fetch_texel<TexelMode>(ts, trunc_to_int(u) & 0xFF, trunc_to_int(v) & 0xFF);
    }
}

template <int TexelMode, bool Shaded>
void raster_textured_rows(const SwRasterTarget& t, const TriPositions& p, const TexturedTriangle& tri) {
    const PixelModes m = pixel_modes();
    const bool dirty = marks_dirty(t);
    const float offset = bilinear_offset(t.scale);
    for_each_row(t, p, [&](const TriRow& r) {
        const SpanEnds u = span_ends(tri.u, r), v = span_ends(tri.v, r);
        const float du = u.right - u.left, dv = v.right - v.left;
        SpanEnds q{}, uq{}, vq{};
        if (tri.perspective) {
            q = span_ends(tri.q, r);
            uq = span_ends(tri.uq, r);
            vq = span_ends(tri.vq, r);
        }
        SpanEnds cr{}, cg{}, cb{};
        if constexpr (Shaded) {
            cr = span_ends(tri.r, r);
            cg = span_ends(tri.g, r);
            cb = span_ends(tri.b, r);
        }
        const float width = static_cast<float>(r.right - r.left);
        uint16_t* row = t.buf + static_cast<size_t>(r.y) * t.width;
        bool wrote = false;
        for (int x = r.x_begin; x < r.x_end; ++x) {
            const float f = span_fraction(x, r, width);
            float pu = u.left + f * du;
            float pv = v.left + f * dv;
            if (tri.perspective) {
                const float pq = q.left + f * (q.right - q.left);
                if (pq > 1e-12f) {
                    pu = (uq.left + f * (uq.right - uq.left)) / pq;
                    pv = (vq.left + f * (vq.right - vq.left)) / pq;
                }
            }
            const uint16_t texel = sample<TexelMode>(tri.ts, pu, pv, offset);
            int mr = tri.mod_r, mg = tri.mod_g, mb = tri.mod_b;
            if constexpr (Shaded) {
                mr = std::clamp(trunc_to_int(cr.left + f * (cr.right - cr.left)), 0, 31);
                mg = std::clamp(trunc_to_int(cg.left + f * (cg.right - cg.left)), 0, 31);
                mb = std::clamp(trunc_to_int(cb.left + f * (cb.right - cb.left)), 0, 31);
            }
            wrote |= put_textured(row + x, texel, mr, mg, mb, tri.raw, m);
        }
        if (wrote && dirty) gpu_vram_dirty_mark_row_impl(r.y);
    });
}

template <bool Shaded>
void raster_textured_any(const SwRasterTarget& t, const TriPositions& p, const TexturedTriangle& tri) {
    if (g_sw.filter_on) return raster_textured_rows<kFiltered, Shaded>(t, p, tri);
    switch (tri.ts.depth) {
        case 0: return raster_textured_rows<0, Shaded>(t, p, tri);
        case 1: return raster_textured_rows<1, Shaded>(t, p, tri);
        default: return raster_textured_rows<2, Shaded>(t, p, tri);
    }
}

void raster_textured_triangle(const SwRasterTarget& t, const TriPositions& p, const TexturedTriangle& tri) {
    raster_textured_any<false>(t, p, tri);
}

void raster_shaded_textured_triangle(const SwRasterTarget& t, const TriPositions& p, const TexturedTriangle& tri) {
    raster_textured_any<true>(t, p, tri);
}

TriPositions native_positions(int x0, int y0, int x1, int y1, int x2, int y2) {
    return TriPositions{{x0, x1, x2}, {y0, y1, y2}};
}

// round(s * p / 65536), halves away from zero.
int64_t scale_precise(int64_t s, int32_t precise) {
    const int64_t prod = s * precise;
    return prod >= 0 ? (prod + 32768) >> 16 : -((32768 - prod) >> 16);
}

// Positions of the high-resolution pass: the precise positions when the triangle has them.
TriPositions hires_positions(const TriPositions& native, int s) {
    TriPositions p{};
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

// The precise and perspective inputs describe one triangle only.
void consume_triangle_inputs() {
    g_sw.precise_on = 0;
    g_sw.perspective_on = 0;
}

// Draws one triangle in every pass: native VRAM, then the high-resolution copy.
template <class Raster>
void draw_passes(const TriPositions& native, Raster&& raster) {
    raster(native_target(), native);
    SwRasterTarget hires;
    if (hires_target(&hires)) raster(hires, hires_positions(native, hires.scale));
    consume_triangle_inputs();
}

bool zero_area(const TriPositions& p) {
    const Int128 a = static_cast<Int128>(p.x[1] - p.x[0]) * (p.y[2] - p.y[0]);
    const Int128 b = static_cast<Int128>(p.x[2] - p.x[0]) * (p.y[1] - p.y[0]);
    return a == b;
}

// Gradient sign of a texture coordinate across the triangle along one screen axis, or 0 when
// it changes along both (cross is the doubled signed area).
Int128 texture_gradient(const TriPositions& p, const int* t, Int128 cross) {
    if (cross == 0) return 0;
    const Int128 along_x = static_cast<Int128>(t[0]) * (p.y[1] - p.y[2]) +
                           static_cast<Int128>(t[1]) * (p.y[2] - p.y[0]) +
                           static_cast<Int128>(t[2]) * (p.y[0] - p.y[1]);
    const Int128 along_y = static_cast<Int128>(t[0]) * (p.x[2] - p.x[1]) +
                           static_cast<Int128>(t[1]) * (p.x[0] - p.x[2]) +
                           static_cast<Int128>(t[2]) * (p.x[1] - p.x[0]);
    Int128 g = along_x == 0 ? along_y : (along_y == 0 ? along_x : 0);
    return cross < 0 ? -g : g;
}

// Clamp rectangle of bilinear filtering for a textured triangle: its texel range, less the
// last row or column that the exclusive right and bottom edges never reach.
void sw_tri_uv_limits(const TriPositions& p, const int* u, const int* v) {
    int64_t lo[2] = {std::min({u[0], u[1], u[2]}), std::min({v[0], v[1], v[2]})};
    int64_t hi[2] = {std::max({u[0], u[1], u[2]}), std::max({v[0], v[1], v[2]})};
    if (!g_sw.perspective_on) {
        const Int128 cross = static_cast<Int128>(p.x[1] - p.x[0]) * (p.y[2] - p.y[0]) -
                             static_cast<Int128>(p.x[2] - p.x[0]) * (p.y[1] - p.y[0]);
        const Int128 g[2] = {texture_gradient(p, u, cross), texture_gradient(p, v, cross)};
        for (int axis = 0; axis < 2; ++axis) {
            if (hi[axis] > lo[axis] && g[axis] > 0) --hi[axis];
            if (hi[axis] > lo[axis] && g[axis] < 0) ++lo[axis];
        }
    }
    set_uv_limits(lo[0], hi[0], lo[1], hi[1]);
}

void draw_textured(const TriPositions& native, const int (&u)[3], const int (&v)[3], TexturedTriangle& tri,
                   bool shaded) {
    if (zero_area(native)) {
        consume_triangle_inputs();
        return;
    }
    if (g_sw.filter_on) sw_tri_uv_limits(native, u, v);
    tri.perspective = g_sw.perspective_on != 0;
    const float q[3] = {g_sw.persp_q0, g_sw.persp_q1, g_sw.persp_q2};
    for (int k = 0; k < 3; ++k) {
        tri.u[k] = static_cast<float>(u[k]);
        tri.v[k] = static_cast<float>(v[k]);
        tri.q[k] = q[k];
        tri.uq[k] = tri.u[k] * q[k];
        tri.vq[k] = tri.v[k] * q[k];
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
    psx::sw::TexturedTriangle tri{};
    tri.ts = psx::sw::texture_source(static_cast<uint16_t>(clut_page >> 32), static_cast<uint16_t>(clut_page),
                                     static_cast<uint16_t>(clut_page >> 16));
    tri.mod_r = g_sw.mod_r;
    tri.mod_g = g_sw.mod_g;
    tri.mod_b = g_sw.mod_b;
    tri.raw = g_sw.raw_texture != 0;
    const int u[3] = {u0, u1, u2}, v[3] = {v0, v1, v2};
    psx::sw::draw_textured(psx::sw::native_positions(x0, y0, x1, y1, x2, y2), u, v, tri, false);
}

void sw_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1, int v1,
                                      uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2, uint16_t clut_x,
                                      uint16_t clut_y, uint16_t page, int raw) {
    psx::sw::TexturedTriangle tri{};
    tri.ts = psx::sw::texture_source(page, clut_x, clut_y);
    const uint32_t c[3] = {c0, c1, c2};
    for (int k = 0; k < 3; ++k) {
        tri.r[k] = static_cast<float>((c[k] >> 3) & 31);
        tri.g[k] = static_cast<float>((c[k] >> 11) & 31);
        tri.b[k] = static_cast<float>((c[k] >> 19) & 31);
    }
    tri.raw = raw != 0;
    const int u[3] = {u0, u1, u2}, v[3] = {v0, v1, v2};
    psx::sw::draw_textured(psx::sw::native_positions(x0, y0, x1, y1, x2, y2), u, v, tri, true);
}

} // extern "C"
