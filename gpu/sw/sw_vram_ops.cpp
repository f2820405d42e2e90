// VRAM fill and VRAM-to-VRAM copy: both write VRAM directly (no drawing area, no
// semi-transparency), wrap at the VRAM edges and keep the high-resolution copy in step.
#include <algorithm>
#include <cstring>

#include "gpu/sw/sw_internal.h"
#include "gpu/sw/sw_renderer.h"

namespace psx::sw {
namespace {

// Eight pixels a store: the compiler leaves a halfword fill one pixel a store.
void fill_pixels(uint16_t* at, int n, uint16_t value) {
    uint16_t eight[8];
    std::fill(eight, eight + 8, value);
    for (; n >= 8; n -= 8, at += 8) std::memcpy(at, eight, sizeof eight);
    std::fill(at, at + n, value);
}

// Fills columns [x, x + count) of a row that is `width` wide, wrapping at its end.
void fill_wrapped(uint16_t* row, int width, int x, int64_t count, uint16_t value) {
    const int n = static_cast<int>(std::min<int64_t>(count, width)); // further columns repeat the same writes
    const int first = std::min(n, width - x);
    fill_pixels(row + x, first, value);
    fill_pixels(row, n - first, value);
}

} // namespace
} // namespace psx::sw

using psx::sw::g_sw;
using psx::sw::kVramHeight;
using psx::sw::kVramWidth;

extern "C" {

void sw_fill_rect(int x, int y, int w, int h, uint16_t value) {
    if (w <= 0 || h <= 0 || !g_sw.vram) return;
    const int x0 = x & (kVramWidth - 1), y0 = y & (kVramHeight - 1);
    const int rows = std::min(h, kVramHeight);
    for (int i = 0; i < rows; ++i) {
        psx::sw::fill_wrapped(g_sw.vram + ((y0 + i) & (kVramHeight - 1)) * kVramWidth, kVramWidth, x0, w, value);
    }
    gpu_vram_dirty_mark_rect(x0, y0, w, h);
    if (!g_sw.hires) return;
    const int64_t s = g_sw.scale;
    const int hw = g_sw.hires_width, hh = g_sw.hires_height;
    const int64_t hires_rows = std::min<int64_t>(int64_t{h} * s, hh);
    for (int64_t i = 0; i < hires_rows; ++i) {
        uint16_t* row = g_sw.hires + static_cast<size_t>((y0 * s + i) % hh) * hw;
        psx::sw::fill_wrapped(row, hw, static_cast<int>(x0 * s), int64_t{w} * s, value);
    }
}

void sw_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h) {
    // The row buffer holds one VRAM row: wider copies are refused rather than overrunning it.
    if (w <= 0 || h <= 0 || w > kVramWidth || !g_sw.vram) return;
    uint16_t* const vram = g_sw.vram;
    uint16_t* const row_buf = g_sw.copy_row;
    uint16_t* const band = g_sw.copy_band;
    uint16_t* const hires = g_sw.hires;
    const int s = hires ? g_sw.scale : 1;
    const int hw = g_sw.hires_width;
    const size_t band_width = static_cast<size_t>(w) * s;
    const bool check = g_sw.check_mask != 0;
    const uint16_t force = g_sw.set_mask ? 0x8000 : 0;
    const unsigned sx = static_cast<unsigned>(src_x), sy = static_cast<unsigned>(src_y);
    const unsigned dx = static_cast<unsigned>(dst_x), dy = static_cast<unsigned>(dst_y);
    for (int l = 0; l < h; ++l) {
        // Each source row is read whole before the destination row is written: a copy within
        // one row moves, while rows overlapping downwards repeat rows already written.
        const int src_row = static_cast<int>((sy + l) & (kVramHeight - 1));
        const uint16_t* src = vram + src_row * kVramWidth;
        for (int j = 0; j < w; ++j) row_buf[j] = src[(sx + j) & (kVramWidth - 1)];
        if (hires) {
            for (int i = 0; i < s; ++i) {
                const uint16_t* hrow = hires + static_cast<size_t>(src_row * s + i) * hw;
                uint16_t* brow = band + i * band_width;
                for (int j = 0; j < w; ++j) {
                    std::memcpy(brow + j * s, hrow + ((sx + j) & (kVramWidth - 1)) * s, s * sizeof(uint16_t));
                }
            }
        }
        const int dst_row = static_cast<int>((dy + l) & (kVramHeight - 1));
        uint16_t* dst = vram + dst_row * kVramWidth;
        for (int j = 0; j < w; ++j) {
            const int col = static_cast<int>((dx + j) & (kVramWidth - 1));
            if (check && (dst[col] & 0x8000)) continue;
            dst[col] = row_buf[j] | force;
            if (!hires) continue;
            for (int i = 0; i < s; ++i) {
                uint16_t* hrow = hires + static_cast<size_t>(dst_row * s + i) * hw + col * s;
                const uint16_t* brow = band + i * band_width + j * s;
                for (int k = 0; k < s; ++k) hrow[k] = brow[k] | force;
            }
        }
        if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(dst_row);
    }
}

} // extern "C"
