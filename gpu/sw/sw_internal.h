/* Software renderer internals shared by its drawing modules: the renderer's one state
 * record, the per-pass target, and the pixel pipeline (texel fetch with CLUT and texture
 * window, bilinear fetch, modulation, semi-transparency, mask test and mask set). */
#ifndef VDZ_GPU_SW_SW_INTERNAL_H
#define VDZ_GPU_SW_SW_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "gpu/vram_dirty.h"

namespace psx::sw {

constexpr int kVramWidth = 1024;
constexpr int kVramHeight = 512;
constexpr int kMaxScale = 4;

struct SwRendererState {
    // Texture window, 5-bit values in units of 8 texels.
    uint8_t tw_mask_x = 0, tw_mask_y = 0, tw_offset_x = 0, tw_offset_y = 0;
    // Flat colour modulation: command colour >> 3, 16 is neutral.
    uint8_t mod_r = 16, mod_g = 16, mod_b = 16;
    int32_t raw_texture = 0;
    // Drawing area, inclusive.
    int32_t area_x1 = 0, area_y1 = 0, area_x2 = kVramWidth - 1, area_y2 = kVramHeight - 1;
    int32_t check_mask = 0;
    int32_t set_mask = 0;
    int32_t semi_on = 0;
    int32_t semi_mode = 0;
    int32_t filter_requested = 0;
    int32_t filter_on = 0;
    // The software VRAM must stay exact: enhancements off.
    int32_t faithful = 0;
    // Inputs of the next triangle only.
    int32_t precise_on = 0;
    int32_t precise_x0 = 0, precise_x1 = 0, precise_x2 = 0, precise_y0 = 0, precise_y1 = 0, precise_y2 = 0;
    int32_t perspective_on = 0;
    float persp_q0 = 0, persp_q1 = 0, persp_q2 = 0;
    uint32_t persp_count = 0;
    // Texel clamp rectangle of bilinear filtering.
    int32_t uv_min_u = 0, uv_min_v = 0, uv_max_u = 255, uv_max_v = 255;
    uint16_t* vram = nullptr;
    int32_t scale = 1;
    uint16_t* hires = nullptr;
    int32_t hires_width = kVramWidth, hires_height = kVramHeight;
    // Widescreen images, one per display buffer (key: its VRAM x); draws go to wide_current.
    int32_t wide_width = 0, wide_margin = 0, wide_target_key = 0;
    int32_t wide_view_on = 0, wide_view_shift = 0, wide_clip_left = 0, wide_clip_right = 0;
    uint16_t* wide_current = nullptr;
    int32_t wide_keys[4] = {-1, -1, -1, -1};
    uint16_t* wide_bufs[4] = {};
    // Scratch of the VRAM copy: one source row, and its band of the high-resolution copy.
    uint16_t copy_row[kVramWidth] = {};
    uint16_t copy_band[kMaxScale * kVramWidth * kMaxScale] = {};
    void* (*zeroed_alloc)(size_t, size_t) = nullptr;
};

extern SwRendererState g_sw;

// One draw pass: the buffer drawn into and its clip, all in that buffer's pixels.
struct SwRasterTarget {
    uint16_t* buf;
    int width, height;
    int scale;
    int skip_parity; // row parity not drawn (counted in VRAM rows), or -1
    int clip_x1, clip_y1, clip_x2, clip_y2;
};

SwRasterTarget native_target();
// The high-resolution pass; false when there is no high-resolution copy.
bool hires_target(SwRasterTarget* out);

// Clip of a target intersected with its buffer; empty when lo > hi.
struct ClipBox {
    int x1, y1, x2, y2;
};
inline ClipBox effective_clip(const SwRasterTarget& t) {
    ClipBox c{t.clip_x1 < 0 ? 0 : t.clip_x1, t.clip_y1 < 0 ? 0 : t.clip_y1,
              t.clip_x2 > t.width - 1 ? t.width - 1 : t.clip_x2, t.clip_y2 > t.height - 1 ? t.height - 1 : t.clip_y2};
    return c;
}

inline bool row_skipped(const SwRasterTarget& t, int y) {
    return t.skip_parity >= 0 && ((y / t.scale) & 1) == t.skip_parity;
}

// Whether writes into this target mark VRAM rows dirty.
inline bool marks_dirty(const SwRasterTarget& t) { return t.buf == g_sw.vram && g_psx_vram_dirty_tracking != 0; }

// Blend and mask modes of the primitive being drawn, read once per pass.
struct PixelModes {
    bool semi;
    int mode;
    bool check_mask;
    bool set_mask;
};
inline PixelModes pixel_modes() {
    return PixelModes{g_sw.semi_on != 0, g_sw.semi_mode, g_sw.check_mask != 0, g_sw.set_mask != 0};
}

inline int min_i(int a, int b) { return a < b ? a : b; }
inline int max_i(int a, int b) { return a > b ? a : b; }

// Semi-transparency of one 15-bit colour over another; the result has bit 15 clear.
inline uint16_t blend_pixels(uint16_t back, uint16_t fore, int mode) {
    int br = back & 31, bg = (back >> 5) & 31, bb = (back >> 10) & 31;
    int fr = fore & 31, fg = (fore >> 5) & 31, fb = (fore >> 10) & 31;
    switch (mode) {
        case 0: br = (br + fr) >> 1, bg = (bg + fg) >> 1, bb = (bb + fb) >> 1; break;
        case 1: br = min_i(br + fr, 31), bg = min_i(bg + fg, 31), bb = min_i(bb + fb, 31); break;
        case 2: br = max_i(br - fr, 0), bg = max_i(bg - fg, 0), bb = max_i(bb - fb, 0); break;
        default: br = min_i(br + (fr >> 2), 31), bg = min_i(bg + (fg >> 2), 31), bb = min_i(bb + (fb >> 2), 31); break;
    }
    return static_cast<uint16_t>(br | (bg << 5) | (bb << 10));
}

// Texel colour times a 5-bit modulation per channel (16 leaves the texel unchanged).
inline uint16_t modulate(uint16_t texel, int mr, int mg, int mb) {
    const int r = min_i(((texel & 31) * mr) >> 4, 31);
    const int g = min_i((((texel >> 5) & 31) * mg) >> 4, 31);
    const int b = min_i((((texel >> 10) & 31) * mb) >> 4, 31);
    return static_cast<uint16_t>(r | (g << 5) | (b << 10));
}

// One untextured pixel after the position tests; false when the mask test kept the old pixel.
inline bool put_untextured(uint16_t* p, uint16_t colour, const PixelModes& m) {
    const uint16_t back = *p;
    if (m.check_mask && (back & 0x8000)) return false;
    uint16_t c = colour & 0x7FFF;
    if (m.semi) c = blend_pixels(back, c, m.mode);
    *p = static_cast<uint16_t>(c | (m.set_mask ? 0x8000 : 0));
    return true;
}

// One textured pixel after the position tests: transparent texel, mask test, modulation,
// blend (only texels with bit 15), mask bit (forced, else the texel's).
inline bool put_textured(uint16_t* p, uint16_t texel, int mr, int mg, int mb, bool raw, const PixelModes& m) {
    if (texel == 0) return false;
    const uint16_t back = *p;
    if (m.check_mask && (back & 0x8000)) return false;
    uint16_t c = raw ? static_cast<uint16_t>(texel & 0x7FFF) : modulate(texel, mr, mg, mb);
    if (m.semi && (texel & 0x8000)) c = blend_pixels(back, c, m.mode);
    *p = static_cast<uint16_t>(c | (m.set_mask ? 0x8000 : (texel & 0x8000)));
    return true;
}

// Where texels come from: page, depth, CLUT and texture window, resolved once per primitive.
struct TextureSource {
    const uint16_t* vram;
    int page_x; // first VRAM column of the page
    int page_y; // 0 or 256
    int depth;  // 0 4-bit, 1 8-bit, 2 15-bit
    const uint16_t* clut_row;
    int clut_x;
    int window_keep_u, window_set_u, window_keep_v, window_set_v;
    bool window; // a texture window is set (bilinear filtering then does not clamp)
};

TextureSource texture_source(uint16_t page, uint16_t clut_x, uint16_t clut_y);

template <int Depth>
inline uint16_t fetch_texel(const TextureSource& ts, int u, int v) {
    u = (u & ts.window_keep_u) | ts.window_set_u;
    v = (v & ts.window_keep_v) | ts.window_set_v;
    const uint16_t* row = ts.vram + ((v + ts.page_y) & 511) * kVramWidth;
    if constexpr (Depth == 2) {
        return row[(ts.page_x + u) & 1023];
    } else if constexpr (Depth == 1) {
        const uint16_t word = row[(ts.page_x + (u >> 1)) & 1023];
        const int index = (word >> ((u & 1) * 8)) & 0xFF;
        return ts.clut_row[(ts.clut_x + index) & 1023];
    } else {
        const uint16_t word = row[(ts.page_x + (u >> 2)) & 1023];
        const int index = (word >> ((u & 3) * 4)) & 0xF;
        return ts.clut_row[(ts.clut_x + index) & 1023];
    }
}

// u and v already reduced to 0-255.
inline uint16_t texel_fetch(const TextureSource& ts, int u, int v) {
    switch (ts.depth) {
        case 0: return fetch_texel<0>(ts, u, v);
        case 1: return fetch_texel<1>(ts, u, v);
        default: return fetch_texel<2>(ts, u, v);
    }
}

// Filtered texel at (u, v), the caller having added the sample offset; 0x0000 when the
// nearest texel is transparent.
uint16_t texel_fetch_bilinear(const TextureSource& ts, float u, float v);

// Sample offset of bilinear filtering at a pass's scale.
inline float bilinear_offset(int scale) { return 0.5f / static_cast<float>(scale) - 0.015625f; }

// Truncation toward zero with the x86 conversion's answer (INT32_MIN) outside the int range
// and for NaN. Its low 8 bits are those of the exact truncation for every finite value:
// floats of magnitude 2^31 or more are multiples of 256.
inline int32_t trunc_i32(float f) {
    if (f > -2147483648.0f && f < 2147483648.0f) return static_cast<int32_t>(f);
    return INT32_MIN;
}

// Clamp rectangle of bilinear filtering from the texel range [lo, hi] of each axis; an axis
// whose range crosses a 256 boundary gets the whole page.
void set_uv_limits(int64_t u_lo, int64_t u_hi, int64_t v_lo, int64_t v_hi);

// Renderer-owned buffer of count zero pixels; null when the allocation fails.
uint16_t* alloc_pixels(size_t count);

} // namespace psx::sw

#endif
