// VRAM transfers between the renderer and the rest of the system, and display output as
// 32-bit host pixels. Values are stored and returned raw: bit 15 passes through unchanged.
#include <algorithm>
#include <cstring>

#include "gpu/sw/sw_internal.h"
#include "gpu/sw/sw_renderer.h"

namespace psx::sw {
namespace {

// 0xFF000000 | R8 << 16 | G8 << 8 | B8 with C8 = C5 << 3 | C5 >> 2; bit 15 is ignored.
inline uint32_t display_argb(uint16_t p) {
    // Copying the top three bits into the low end stretches 5 bits to the full 8-bit range: 31
    // becomes 248 | 7 = 255, 16 becomes 128 | 4 = 132, and 0 stays 0.
    const uint32_t r = p & 31, g = (p >> 5) & 31, b = (p >> 10) & 31;
    return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
}

// Converts count pixels beginning at column x and wraps at row_width, so x may lie outside the row
// and count may exceed its width.
void convert_row(uint32_t* out, const uint16_t* row, int row_width, int64_t x, int64_t count) {
    // % keeps the sign of x, hence the second step: x = -3 with a width of 1024 gives -3 + 1024 =
    // 1021.
    const int start = static_cast<int>(((x % row_width) + row_width) % row_width);
    if (start + count <= row_width) {
        for (int64_t i = 0; i < count; ++i) out[i] = display_argb(row[start + i]);
        return;
    }
    int col = start;
    for (int64_t i = 0; i < count; ++i) {
        out[i] = display_argb(row[col]);
        if (++col == row_width) col = 0;
    }
}

// The stride is in bytes, so output rows may carry padding; it has to be a multiple of 4 to keep
// the rows aligned for uint32_t.
uint32_t* out_row(uint32_t* out, int stride_bytes, int64_t row) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + row * stride_bytes);
}

// Replicates VRAM pixel (x, y) into its s x s block of the high-resolution copy.
inline void hires_block(int x, int y, uint16_t value) {
    const int s = g_sw.scale;
    for (int i = 0; i < s; ++i) {
        // The modulo keeps the block inside the buffer, and the row is widened to size_t before
        // the multiplication by the width.
        uint16_t* row = g_sw.hires + static_cast<size_t>((y * s + i) % g_sw.hires_height) * g_sw.hires_width;
        for (int k = 0; k < s; ++k) row[(x * s + k) % g_sw.hires_width] = value;
    }
}

} // namespace
} // namespace psx::sw

using psx::sw::g_sw;
using psx::sw::kVramHeight;
using psx::sw::kVramWidth;

extern "C" {

// Coordinates wrap through the masks, which works only because both VRAM dimensions are powers of
// two: x = -1 lands on the last column. The high-resolution copy is updated with every pixel so
// that it stays in step with VRAM.
void sw_vram_write(int x, int y, uint16_t value) {
    const int col = x & (kVramWidth - 1), row = y & (kVramHeight - 1);
    g_sw.vram[row * kVramWidth + col] = value;
    if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(row);
    if (g_sw.hires) psx::sw::hires_block(col, row, value);
}

uint16_t sw_vram_read(int x, int y) { return g_sw.vram[(y & (kVramHeight - 1)) * kVramWidth + (x & (kVramWidth - 1))]; }

// Takes one of three paths: a whole-VRAM copy, row copies for a rectangle that does not wrap, or a
// pixel loop that wraps and also feeds the high-resolution copy. The source is tightly packed, w
// pixels per row.
void sw_vram_transfer_in(int x, int y, int w, int h, const uint16_t* pixels) {
    if (w <= 0 || h <= 0 || !pixels) return;
    uint16_t* const vram = g_sw.vram;
    if (x == 0 && y == 0 && w == kVramWidth && h == kVramHeight) {
        std::memcpy(vram, pixels, sizeof(uint16_t) * kVramWidth * kVramHeight);
        gpu_vram_dirty_mark_all();
        if (g_sw.hires && g_sw.scale > 1) {
            // Rebuild the whole copy from VRAM: each pixel becomes an s x s block.
            const int s = g_sw.scale, hw = g_sw.hires_width;
            for (int row = 0; row < kVramHeight; ++row) {
                // Only the first of the s output rows is expanded pixel by pixel; the others are
                // copied from it. There is no wrapping here, so the buffer must hold kVramWidth *
                // s columns.
                uint16_t* first = g_sw.hires + static_cast<size_t>(row * s) * hw;
                const uint16_t* src = vram + row * kVramWidth;
                for (int col = 0; col < kVramWidth; ++col) std::fill(first + col * s, first + col * s + s, src[col]);
                for (int i = 1; i < s; ++i)
                    std::memcpy(first + static_cast<size_t>(i) * hw, first, hw * sizeof(uint16_t));
            }
        }
        return;
    }
    const int x0 = x & (kVramWidth - 1), y0 = y & (kVramHeight - 1);
    // Row copies are possible only without a high-resolution copy, since there each pixel has to
    // be expanded into a block.
    if (!g_sw.hires && x0 + w <= kVramWidth && y0 + h <= kVramHeight) {
        for (int i = 0; i < h; ++i) {
            std::memcpy(vram + (y0 + i) * kVramWidth + x0, pixels + static_cast<size_t>(i) * w, w * sizeof(uint16_t));
        }
        gpu_vram_dirty_mark_rect(x0, y0, w, h);
        return;
    }
    // Unsigned sums wrap with defined behaviour, so the masks below also give the right place for
    // negative coordinates.
    const unsigned ux = static_cast<unsigned>(x), uy = static_cast<unsigned>(y);
    const uint16_t* src = pixels;
    for (int i = 0; i < h; ++i) {
        const int row = static_cast<int>((uy + i) & (kVramHeight - 1));
        uint16_t* dst = vram + row * kVramWidth;
        for (int k = 0; k < w; ++k) {
            const int col = static_cast<int>((ux + k) & (kVramWidth - 1));
            const uint16_t value = *src++;
            dst[col] = value;
            if (g_sw.hires) psx::sw::hires_block(col, row, value);
        }
        // One mark per row is enough, after all its pixels are stored.
        if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(row);
    }
}

// Reads native VRAM into a tightly packed buffer. Whether a row wraps depends only on x0 and w, so
// every row of a call takes the same branch.
void sw_vram_transfer_out(int x, int y, int w, int h, uint16_t* pixels) {
    if (w <= 0 || h <= 0 || !pixels) return;
    const unsigned ux = static_cast<unsigned>(x), uy = static_cast<unsigned>(y);
    const int x0 = static_cast<int>(ux & (kVramWidth - 1));
    uint16_t* dst = pixels;
    for (int i = 0; i < h; ++i) {
        const uint16_t* row = g_sw.vram + ((uy + i) & (kVramHeight - 1)) * kVramWidth;
        if (x0 + w <= kVramWidth) {
            std::memcpy(dst, row + x0, w * sizeof(uint16_t));
            dst += w;
            continue;
        }
        for (int k = 0; k < w; ++k) *dst++ = row[(ux + k) & (kVramWidth - 1)];
    }
}

// Returns the number of pixels written, or 0 when there is nothing to do. Rows wrap through the
// mask, columns inside convert_row.
int sw_render_display(uint32_t* out, int stride_bytes, int x, int y, int w, int h) {
    if (w <= 0 || h <= 0 || !out) return 0;
    const unsigned uy = static_cast<unsigned>(y);
    for (int j = 0; j < h; ++j) {
        const uint16_t* row = g_sw.vram + ((uy + j) & (kVramHeight - 1)) * kVramWidth;
        psx::sw::convert_row(psx::sw::out_row(out, stride_bytes, j), row, kVramWidth, x & (kVramWidth - 1), w);
    }
    return static_cast<int>(int64_t{w} * h);
}

// The output is w * s by h * s pixels, and the caller must provide room for that. Without a
// high-resolution copy it falls back to native size, which the result reveals: 320 x 240 at scale
// 2 returns 307200, the fallback 76800.
int sw_render_display_hires(uint32_t* out, int stride_bytes, int x, int y, int w, int h) {
    if (!g_sw.hires || g_sw.scale <= 1) return sw_render_display(out, stride_bytes, x, y, w, h);
    const int64_t s = g_sw.scale;
    const int64_t out_w = int64_t{w} * s, out_h = int64_t{h} * s;
    if (out_w <= 0 || out_h <= 0 || !out) return 0;
    const int64_t hw = g_sw.hires_width, hh = g_sw.hires_height;
    for (int64_t k = 0; k < out_h; ++k) {
        const int64_t row = (((y * s + k) % hh) + hh) % hh;
        psx::sw::convert_row(psx::sw::out_row(out, stride_bytes, k), g_sw.hires + row * hw, static_cast<int>(hw), x * s,
                             out_w);
    }
    return static_cast<int>(out_w * out_h);
}

} // extern "C"
