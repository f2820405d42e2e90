// Texture sources and the bilinear texel fetch.
#include <cmath>

#include "gpu/sw/sw_internal.h"

namespace psx::sw {

TextureSource texture_source(uint16_t page, uint16_t clut_x, uint16_t clut_y) {
    TextureSource ts{};
    ts.vram = g_sw.vram;
    ts.page_x = (page & 0xF) * 64;
    ts.page_y = (page & 0x10) ? 256 : 0;
    // Bit 8 takes priority, so depth values 2 and 3 both select direct 16-bit texels. Page 0x95
    // gives page_x 320, page_y 256 and depth 1.
    ts.depth = (page & 0x100) ? 2 : ((page >> 7) & 1);
    ts.clut_row = g_sw.vram + (clut_y & 511) * kVramWidth;
    ts.clut_x = clut_x;
    // The keep mask clears the windowed bits and the set value replaces them. With mask 2 and
    // offset 3, u = 5 becomes 21.
    ts.window_keep_u = ~(g_sw.tw_mask_x * 8);
    ts.window_set_u = (g_sw.tw_mask_x & g_sw.tw_offset_x) * 8;
    ts.window_keep_v = ~(g_sw.tw_mask_y * 8);
    ts.window_set_v = (g_sw.tw_mask_y & g_sw.tw_offset_y) * 8;
    ts.window = g_sw.tw_mask_x != 0 || g_sw.tw_mask_y != 0;
    return ts;
}

namespace {

// One axis of the filter: the nearest texel, its neighbour on the side the sample leans to,
// and the neighbour's weight in 1/256 (at most 128).
struct FilterAxis {
    int near, far, weight;
};

FilterAxis filter_axis(float c) {
    // Floor, not truncation, keeps the fraction in 0-1 for negative coordinates.
    const float whole = std::floor(c);
    const int i = trunc_i32(whole);
    int f = trunc_i32((c - whole) * 256.0f);
    if (f > 255) f = 255;
    if (f < 0) f = 0;
    // 10.25 leans to texel 9 and 10.75 to texel 11, both with weight 64. Unsigned arithmetic lets
    // the neighbour wrap at the ends of the int range.
    const unsigned far = f < 128 ? static_cast<unsigned>(i) - 1u : static_cast<unsigned>(i) + 1u;
    return FilterAxis{i & 0xFF, static_cast<int>(far & 0xFFu), f < 128 ? 128 - f : f - 128};
}

int clamp_to(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

} // namespace

uint16_t texel_fetch_bilinear(const TextureSource& ts, float u, float v) {
    FilterAxis au = filter_axis(u);
    FilterAxis av = filter_axis(v);
    // With a texture window the limits are not applied, because the window remaps the coordinates
    // afterwards.
    if (!ts.window) {
        au.near = clamp_to(au.near, g_sw.uv_min_u, g_sw.uv_max_u);
        au.far = clamp_to(au.far, g_sw.uv_min_u, g_sw.uv_max_u);
        av.near = clamp_to(av.near, g_sw.uv_min_v, g_sw.uv_max_v);
        av.far = clamp_to(av.far, g_sw.uv_min_v, g_sw.uv_max_v);
    }
    const uint16_t a = texel_fetch(ts, au.near, av.near);
    // The nearest texel alone decides transparency. Its weight is at least 128 * 128, so sum
    // cannot be zero in the divisions below.
    if (a == 0) return 0;
    const uint16_t texels[4] = {a, texel_fetch(ts, au.far, av.near), texel_fetch(ts, au.near, av.far),
                                texel_fetch(ts, au.far, av.far)};
    const int wu = au.weight, wv = av.weight;
    const int weights[4] = {(256 - wu) * (256 - wv), wu * (256 - wv), (256 - wu) * wv, wu * wv};
    int sum = 0, sum_masked = 0, r = 0, g = 0, b = 0;
    for (int k = 0; k < 4; ++k) {
        if (texels[k] == 0) continue; // transparent neighbours do not bleed in
        const int w = weights[k];
        sum += w;
        if (texels[k] & 0x8000) sum_masked += w;
        r += w * (texels[k] & 31);
        g += w * ((texels[k] >> 5) & 31);
        b += w * ((texels[k] >> 10) & 31);
    }
    const int out = (r / sum) | ((g / sum) << 5) | ((b / sum) << 10);
    // The mask bit is set when masked texels hold at least half of the counted weight.
    return static_cast<uint16_t>(out | (sum <= 2 * sum_masked ? 0x8000 : 0));
}

} // namespace psx::sw
