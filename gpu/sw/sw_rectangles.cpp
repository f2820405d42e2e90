// Software rectangles: flat, textured (each texel an s x s block in the high-resolution
// pass) and textured with a stretched or mirrored texture rectangle.
#include <algorithm>
#include <cstdlib>

#include "gpu/sw/sw_internal.h"
#include "gpu/sw/sw_renderer.h"
#include "gpu/sw/sw_wide_pass.h"

namespace psx::sw {
namespace {

using Int128 = __int128;

// Rows and columns of a rectangle that a pass may draw, in that pass's pixels.
struct RectSpan {
    int x1, x2, y1, y2; // inclusive; empty when x1 > x2 or y1 > y2
};

// Works in 64 bits, so scaled positions and x + w - 1 cannot overflow an int before they are
// clipped. A start of -4 with width 10 against a clip of 0-1023 gives columns 0 to 5. Zero or
// negative sizes come out empty. Every empty result is the same {1, 0, 1, 0}, which is why callers
// test only the x pair.
RectSpan clip_rect(const SwRasterTarget& t, int64_t x, int64_t y, int64_t w, int64_t h) {
    const ClipBox c = effective_clip(t);
    const int64_t x1 = std::max<int64_t>(x, c.x1), x2 = std::min<int64_t>(x + w - 1, c.x2);
    const int64_t y1 = std::max<int64_t>(y, c.y1), y2 = std::min<int64_t>(y + h - 1, c.y2);
    if (x1 > x2 || y1 > y2) return RectSpan{1, 0, 1, 0};
    return RectSpan{static_cast<int>(x1), static_cast<int>(x2), static_cast<int>(y1), static_cast<int>(y2)};
}

// Draws one pass. The position and size are already in that pass's pixels, so the caller
// multiplies by the scale first.
void raster_flat_rect(const SwRasterTarget& t, int64_t x, int64_t y, int64_t w, int64_t h, uint16_t colour) {
    const RectSpan r = clip_rect(t, x, y, w, h);
    if (r.x1 > r.x2) return;
    const PixelModes m = pixel_modes();
    const bool dirty = marks_dirty(t);
    // Bit 15 is dropped from the colour, so in the fill below the mask bit comes from set_mask
    // alone.
    const uint16_t c = colour & 0x7FFF;
    for (int py = r.y1; py <= r.y2; ++py) {
        if (row_skipped(t, py)) continue;
        uint16_t* row = t.buf + static_cast<size_t>(py) * t.width;
        bool wrote = false;
        // Without blending or a mask test the old pixel has no influence on the result, so the
        // whole row can be filled at once. The span is inclusive, hence the + 1 on its end.
        if (!m.semi && !m.check_mask) {
            std::fill(row + r.x1, row + r.x2 + 1, static_cast<uint16_t>(c | (m.set_mask ? 0x8000 : 0)));
            wrote = true;
        } else {
            for (int px = r.x1; px <= r.x2; ++px) wrote |= put_untextured(row + px, c, m);
        }
        // A row is marked once, and only if a pixel in it was really written; the mask test can
        // reject a whole row.
        if (wrote && dirty) gpu_vram_dirty_mark_row_impl(py);
    }
}

// The texture source and modulation of one rectangle, taken from g_sw once so that each pass of a
// draw uses the same values.
struct RectTexture {
    TextureSource ts;
    int mod_r, mod_g, mod_b;
    bool raw;
};

RectTexture rect_texture(uint16_t page, uint16_t clut_x, uint16_t clut_y) {
    return RectTexture{texture_source(page, clut_x, clut_y), g_sw.mod_r, g_sw.mod_g, g_sw.mod_b, g_sw.raw_texture != 0};
}

// Texture coordinates only increase; each texel covers an s x s block of the pass.
template <int Depth>
void textured_rect_rows(const SwRasterTarget& t, const RectSpan& r, int64_t x, int64_t y, int u, int v,
                        const RectTexture& tex) {
    const PixelModes m = pixel_modes();
    const bool dirty = marks_dirty(t);
    const int64_t s = t.scale;
    const bool filtered = g_sw.filter_on != 0;
    const float offset = bilinear_offset(t.scale);
    for (int py = r.y1; py <= r.y2; ++py) {
        if (row_skipped(t, py)) continue;
        // Counted from the unclipped top edge, so clipping cuts texels off instead of shifting the
        // texture.
        const int64_t i = py - y;
        // The division by s repeats each texel row s times, and the mask wraps within 256. With s
        // = 2, v = 250 and i = 13 the row is 250 + 6 = 256, which wraps to 0.
        const int tv = static_cast<int>(((v & 0xFF) + i / s) & 0xFF);
        // The filter needs the fraction that the integer path drops: at s = 2, i = 3 lies 1.5
        // texels down. No wrap is applied here because the bilinear fetch masks its texel indices
        // itself.
        const float fv = static_cast<float>(i) / static_cast<float>(s) + static_cast<float>(v) + offset;
        uint16_t* row = t.buf + static_cast<size_t>(py) * t.width;
        bool wrote = false;
        for (int px = r.x1; px <= r.x2; ++px) {
            const int64_t j = px - x;
            uint16_t texel;
            if (filtered) {
                const float fu = static_cast<float>(j) / static_cast<float>(s) + static_cast<float>(u) + offset;
                texel = texel_fetch_bilinear(tex.ts, fu, fv);
            } else {
                texel = fetch_texel<Depth>(tex.ts, static_cast<int>(((u & 0xFF) + j / s) & 0xFF), tv);
            }
            wrote |= put_textured(row + px, texel, tex.mod_r, tex.mod_g, tex.mod_b, tex.raw, m);
        }
        if (wrote && dirty) gpu_vram_dirty_mark_row_impl(py);
    }
}

void raster_textured_rect(const SwRasterTarget& t, int64_t x, int64_t y, int64_t w, int64_t h, int u, int v,
                          const RectTexture& tex) {
    if (w <= 0 || h <= 0) return;
    const RectSpan r = clip_rect(t, x, y, w, h);
    if (r.x1 > r.x2) return;
    // The depth becomes a template argument, so the choice of texel format is made once per
    // rectangle and not once per pixel.
    switch (tex.ts.depth) {
        case 0: return textured_rect_rows<0>(t, r, x, y, u, v, tex);
        case 1: return textured_rect_rows<1>(t, r, x, y, u, v, tex);
        default: return textured_rect_rows<2>(t, r, x, y, u, v, tex);
    }
}

// d * k / n, truncating toward zero, without overflow for any operands.
int64_t scaled_step(int64_t d, int64_t k, int64_t n) {
    constexpr int64_t kSmall = int64_t{1} << 31;
    // Two factors below 2^31 in magnitude have a product below 2^62, which fits 64 bits. Larger
    // ones take the slower 128-bit path. Truncation means that -10 * 3 / 4 gives -7, not -8.
    if (d < kSmall && d > -kSmall && k < kSmall && k > -kSmall) return d * k / n;
    return static_cast<int64_t>(static_cast<Int128>(d) * k / n);
}

// Spreads the texture range from ua to ub over w pixels, and va to vb over h. The far ends are
// exclusive, and an end below its start mirrors the texture. With ua = 10, ub = 2 and w = 4 the
// columns sample texels 10, 8, 6 and 4.
void raster_textured_rect_scaled(const SwRasterTarget& t, int64_t x, int64_t y, int64_t w, int64_t h, int ua, int va,
                                 int ub, int vb, const RectTexture& tex) {
    // Past this test w and h are positive, as the divisions by them below require.
    if (w <= 0 || h <= 0) return;
    const RectSpan r = clip_rect(t, x, y, w, h);
    if (r.x1 > r.x2) return;
    const PixelModes m = pixel_modes();
    const bool dirty = marks_dirty(t);
    const bool filtered = g_sw.filter_on != 0;
    const float offset = bilinear_offset(t.scale);
    const int64_t du = int64_t{ub} - ua, dv = int64_t{vb} - va;
    for (int py = r.y1; py <= r.y2; ++py) {
        if (row_skipped(t, py)) continue;
        const int64_t i = py - y;
        // The step may be negative in a mirrored rectangle. The mask then wraps the sum from
        // below, so -1 becomes 255.
        const int tv = static_cast<int>(((va & 0xFF) + scaled_step(dv, i, h)) & 0xFF);
        const float fv =
            static_cast<float>(dv) * static_cast<float>(i) / static_cast<float>(h) + static_cast<float>(va) + offset;
        uint16_t* row = t.buf + static_cast<size_t>(py) * t.width;
        bool wrote = false;
        for (int px = r.x1; px <= r.x2; ++px) {
            const int64_t k = px - x;
            uint16_t texel;
            if (filtered) {
                const float fu = static_cast<float>(du) * static_cast<float>(k) / static_cast<float>(w) +
                                 static_cast<float>(ua) + offset;
                texel = texel_fetch_bilinear(tex.ts, fu, fv);
            } else {
                texel = texel_fetch(tex.ts, static_cast<int>(((ua & 0xFF) + scaled_step(du, k, w)) & 0xFF), tv);
            }
            wrote |= put_textured(row + px, texel, tex.mod_r, tex.mod_g, tex.mod_b, tex.raw, m);
        }
        if (wrote && dirty) gpu_vram_dirty_mark_row_impl(py);
    }
}

// Texel range [lo, hi] of a stretched axis whose far end b is exclusive.
void exclusive_range(int a, int b, int64_t* lo, int64_t* hi) {
    // The start a is always included and b never is: 0 to 16 gives 0-15, while the mirrored 10 to
    // 2 gives 3-10. Equal ends give the single texel a, not an empty range.
    if (b > a) {
        *lo = a, *hi = int64_t{b} - 1;
    } else if (b < a) {
        *lo = int64_t{b} + 1, *hi = a;
    } else {
        *lo = *hi = a;
    }
}

} // namespace

// Draws a single pass for callers outside this file. It takes the modulation from g_sw at the time
// of the call. It does not set the filter's texel limits, so with filtering on it samples under
// those last stored by set_uv_limits.
void raster_textured_rect_pass(const SwRasterTarget& t, int64_t x, int64_t y, int64_t w, int64_t h, int u, int v,
                               uint16_t clut_x, uint16_t clut_y, uint16_t page) {
    raster_textured_rect(t, x, y, w, h, u, v, rect_texture(page, clut_x, clut_y));
}

} // namespace psx::sw

using psx::sw::g_sw;
using psx::sw::SwRasterTarget;

extern "C" {

// Repeats the rectangle in each target that exists. Blending and mask tests in a pass read that
// pass's own buffer, so the copies do not depend on the native result.
void sw_draw_flat_rect(int x, int y, int w, int h, uint16_t colour) {
    psx::sw::raster_flat_rect(psx::sw::native_target(), x, y, w, h, colour);
    SwRasterTarget hires;
    if (psx::sw::hires_target(&hires)) {
        const int64_t s = hires.scale;
        psx::sw::raster_flat_rect(hires, x * s, y * s, w * s, h * s, colour);
    }
    SwRasterTarget wide;
    if (psx::sw::wide_target(&wide)) {
        // inner is the image width without its two margins. A width of 400 with margins of 40
        // leaves 320, so with a key of 0 a rectangle from x = 0 with w = 320 covers it and is
        // widened to all 400 columns.
        const int64_t s = wide.scale, inner = int64_t{g_sw.wide_width} - 2 * int64_t{g_sw.wide_margin};
        // A rectangle across the whole displayed width fills the margins too.
        if (inner >= 1 && g_sw.wide_target_key >= x && int64_t{x} + w - g_sw.wide_target_key >= inner) {
            psx::sw::raster_flat_rect(wide, 0, y * s, s * g_sw.wide_width, h * s, colour);
        } else {
            const psx::sw::BackdropStretch st = psx::sw::backdrop_stretch();
            // Both edges are mapped, rather than the left edge and the width, so rectangles that
            // touch in native pixels share the same mapped edge and show no gap or overlap.
            const int64_t left = st.map(x), right = st.map(int64_t{x} + w);
            psx::sw::raster_flat_rect(wide, psx::sw::wide_x(left, s), y * s, s * (right - left), h * s, colour);
        }
    }
}

void sw_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t clut_x, uint16_t clut_y, uint16_t page) {
    if (w <= 0 || h <= 0) return;
    // The limits are the first and last texel the rectangle covers, and they keep the filter from
    // blending in texels beside them. They must be stored before the first pass samples.
    if (g_sw.filter_on) psx::sw::set_uv_limits(u, int64_t{u} + w - 1, v, int64_t{v} + h - 1);
    const psx::sw::RectTexture tex = psx::sw::rect_texture(page, clut_x, clut_y);
    psx::sw::raster_textured_rect(psx::sw::native_target(), x, y, w, h, u, v, tex);
    SwRasterTarget hires;
    if (psx::sw::hires_target(&hires)) {
        const int64_t s = hires.scale;
        psx::sw::raster_textured_rect(hires, x * s, y * s, w * s, h * s, u, v, tex);
    }
    SwRasterTarget wide;
    if (psx::sw::wide_target(&wide)) {
        const int64_t s = wide.scale;
        const psx::sw::BackdropStretch st = psx::sw::backdrop_stretch();
        if (st.on) {
            const int64_t left = st.map(x), right = st.map(int64_t{x} + w);
            // The stretched width no longer matches w texels, so the scaled rasteriser is needed.
            // It takes exclusive far ends, hence u + w and v + h. Vertically, h texels over h * s
            // rows still give s rows per texel.
            psx::sw::raster_textured_rect_scaled(wide, psx::sw::wide_x(left, s), y * s, s * (right - left), h * s, u, v,
                                                 u + w, v + h, tex);
        } else {
            psx::sw::raster_textured_rect(wide, psx::sw::wide_x(x, s), y * s, w * s, h * s, u, v, tex);
        }
    }
}

// clut_page packs three values: clut_x in bits 0-15, clut_y in bits 16-31 and the page in bits
// 32-47. For example 0x000501E00010 means clut_x 16, clut_y 480 and page 5.
void sw_draw_textured_rect_scaled(int x, int y, int w, int h, int ua, int va, int ub, int vb, uint64_t clut_page) {
    if (w <= 0 || h <= 0) return;
    if (g_sw.filter_on) {
        int64_t u_lo, u_hi, v_lo, v_hi;
        // The limits need the lowest and highest texel in order, whichever way the axis runs.
        psx::sw::exclusive_range(ua, ub, &u_lo, &u_hi);
        psx::sw::exclusive_range(va, vb, &v_lo, &v_hi);
        psx::sw::set_uv_limits(u_lo, u_hi, v_lo, v_hi);
    }
    const psx::sw::RectTexture tex =
        psx::sw::rect_texture(static_cast<uint16_t>(clut_page >> 32), static_cast<uint16_t>(clut_page),
                              static_cast<uint16_t>(clut_page >> 16));
    psx::sw::raster_textured_rect_scaled(psx::sw::native_target(), x, y, w, h, ua, va, ub, vb, tex);
    SwRasterTarget hires;
    if (psx::sw::hires_target(&hires)) {
        const int64_t s = hires.scale;
        psx::sw::raster_textured_rect_scaled(hires, x * s, y * s, w * s, h * s, ua, va, ub, vb, tex);
    }
    SwRasterTarget wide;
    if (psx::sw::wide_target(&wide)) {
        const int64_t s = wide.scale;
        const psx::sw::BackdropStretch st = psx::sw::backdrop_stretch();
        // The edges are mapped even when no stretch is on, since this path can draw any width.
        const int64_t left = st.map(x), right = st.map(int64_t{x} + w);
        psx::sw::raster_textured_rect_scaled(wide, psx::sw::wide_x(left, s), y * s, s * (right - left), h * s, ua, va,
                                             ub, vb, tex);
    }
}

} // extern "C"
