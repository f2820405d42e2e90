// Software lines: an all-octant Bresenham walk with both end points drawn. Each point is a
// VRAM pixel, and an s x s block of the high-resolution copy drawn independently of it.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "gpu/sw/sw_internal.h"
#include "gpu/sw/sw_renderer.h"
#include "gpu/sw/sw_wide_pass.h"

namespace psx::sw {
namespace {

struct LineColour {
    int r0, g0, b0, dr, dg, db;
    int64_t n; // steps over which the colour runs from c0 to c1
    uint16_t at(int64_t k) const {
        const int r = r0 + static_cast<int>(k * dr / n);
        const int g = g0 + static_cast<int>(k * dg / n);
        const int b = b0 + static_cast<int>(k * db / n);
        return static_cast<uint16_t>(r | (g << 5) | (b << 10));
    }
};

// One point into a pass: every pixel of its block goes through the acceptance tests of
// that pass and the untextured pipeline.
void put_point(const SwRasterTarget& t, const ClipBox& c, const PixelModes& m, bool dirty, int64_t x, int64_t y,
               uint16_t colour) {
    const int64_t s = t.scale;
    for (int64_t by = y * s; by < y * s + s; ++by) {
        if (by < c.y1 || by > c.y2) continue;
        const int py = static_cast<int>(by);
        if (row_skipped(t, py)) continue;
        uint16_t* row = t.buf + static_cast<size_t>(py) * t.width;
        bool wrote = false;
        for (int64_t bx = x * s; bx < x * s + s; ++bx) {
            if (bx < c.x1 || bx > c.x2) continue;
            wrote |= put_untextured(row + bx, colour, m);
        }
        if (wrote && dirty) gpu_vram_dirty_mark_row_impl(py);
    }
}

void draw_line_points(int x0, int y0, int x1, int y1, const LineColour& colour) {
    // Every pass clips rows to the drawing area (scaled for the copies), and the native and
    // high-resolution passes its columns too, so the walk can stop once it has moved past
    // the area for good. The wide image limits columns only by its own clip.
    SwRasterTarget wide;
    const bool has_wide = wide_target(&wide);
    const int64_t ax1 = has_wide ? INT64_MIN : g_sw.area_x1, ax2 = has_wide ? INT64_MAX : g_sw.area_x2;
    const int64_t ay1 = g_sw.area_y1, ay2 = g_sw.area_y2;
    if (std::max<int64_t>(x0, x1) < ax1 || std::min<int64_t>(x0, x1) > ax2 || std::max(y0, y1) < ay1 ||
        std::min(y0, y1) > ay2)
        return;

    const SwRasterTarget native = native_target();
    SwRasterTarget hires;
    const bool has_hires = hires_target(&hires);
    const ClipBox native_clip = effective_clip(native);
    const ClipBox hires_clip = has_hires ? effective_clip(hires) : ClipBox{1, 1, 0, 0};
    const ClipBox wide_clip = has_wide ? effective_clip(wide) : ClipBox{1, 1, 0, 0};
    const int64_t wide_shift = has_wide ? wide_x(0, 1) : 0;
    const PixelModes m = pixel_modes();
    const bool native_dirty = marks_dirty(native);

    const int64_t dx = std::llabs(int64_t{x1} - x0), dy = -std::llabs(int64_t{y1} - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int64_t err = dx + dy;
    int64_t x = x0, y = y0;
    for (int64_t k = 0;; ++k) {
        const uint16_t c = colour.at(k);
        put_point(native, native_clip, m, native_dirty, x, y, c);
        if (has_hires) put_point(hires, hires_clip, m, false, x, y, c);
        if (has_wide) put_point(wide, wide_clip, m, false, x + wide_shift, y, c);
        if (x == x1 && y == y1) break;
        if (sx > 0 ? x > ax2 : x < ax1) break;
        if (sy > 0 ? y > ay2 : y < ay1) break;
        const int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

LineColour line_colour(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
    LineColour lc{};
    lc.r0 = c0 & 31;
    lc.g0 = (c0 >> 5) & 31;
    lc.b0 = (c0 >> 10) & 31;
    lc.dr = (c1 & 31) - lc.r0;
    lc.dg = ((c1 >> 5) & 31) - lc.g0;
    lc.db = ((c1 >> 10) & 31) - lc.b0;
    lc.n = std::max<int64_t>({std::llabs(int64_t{x1} - x0), std::llabs(int64_t{y1} - y0), 1});
    return lc;
}

} // namespace
} // namespace psx::sw

extern "C" {

void sw_draw_line(int x0, int y0, int x1, int y1, uint16_t colour) {
    psx::sw::draw_line_points(x0, y0, x1, y1, psx::sw::line_colour(x0, y0, colour, x1, y1, colour));
}

void sw_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
    psx::sw::draw_line_points(x0, y0, x1, y1, psx::sw::line_colour(x0, y0, c0, x1, y1, c1));
}

} // extern "C"
