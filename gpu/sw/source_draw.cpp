// Reference-model triangles and blocks (fills, lines, rectangles, VRAM copies).
#include <algorithm>
#include <cstdint>

#include "gpu/sw/source_draw.h"
#include "gpu/sw/sw_internal.h"
#include "gpu/vram_dirty.h"

namespace psx::sw {
namespace {

// Draws triangles and blocks straight into native VRAM with integer arithmetic. The two exported
// functions zero the reported cost first, then return 0 when the request is refused and 1 once it
// is handled, even if clipping leaves nothing to draw. Triangles, lines and rectangles hand their
// surviving pixels to source_put_pixel, which applies texture, mask and blending, while fills and
// copies write g_sw.vram themselves. Triangles clip to the area held in g_sw, lines and rectangles
// to the area in the command. Any CLUT load comes before the first pixel, and touched rows are
// reported through mark_row.
int32_t sext11(uint32_t v) { return static_cast<int32_t>((v & 0x7FF) ^ 0x400) - 0x400; }

// Division truncates toward zero, which already is the ceiling of a negative quotient, so only a
// positive remainder adds one: 7/2 gives 4 and -7/2 gives -3. The sign moves into n first so that
// this test also holds for a negative d; d must not be zero.
int64_t ceil_div(int64_t n, int64_t d) {
    if (d < 0) n = -n, d = -d;
    const int64_t q = n / d;
    return (n % d != 0 && n > 0) ? q + 1 : q;
}

// Callers may pass a row that has run past the bottom of VRAM; it is wrapped to 0-511 here.
void mark_row(int y) {
    if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(y & 511);
}

int depth_of(uint32_t page) {
    const int d = (page >> 7) & 3;
    return d == 3 ? 2 : d;
}

uint32_t channel(uint32_t colour, int ch) { return (colour >> (8 * ch)) & 0xFF; }

// One interpolated value over the triangle: 20.12 fixed point, read as bits 12-19.
struct Gradient {
    int32_t start, ddx, ddy;
    // The result depends only on the low 20 bits of the sum, so overflow above them is harmless,
    // and unsigned arithmetic keeps that overflow defined. A value beyond 255 wraps instead of
    // clamping.
    int32_t at(int32_t dx, int32_t dy) const {
        const uint32_t v = static_cast<uint32_t>(start) + static_cast<uint32_t>(ddx) * static_cast<uint32_t>(dx) +
                           static_cast<uint32_t>(ddy) * static_cast<uint32_t>(dy);
        return static_cast<int32_t>((v >> 12) & 0xFF);
    }
};

// Solves the plane through the three vertex values; area must be the nonzero signed cross product
// computed by the caller, or the slopes change sign. For vertices (0,0), (16,0), (0,16) with
// values 0, 160, 0 the area is 256, ddx is 2560 * 4096 / 256 = 40960 (10 per pixel) and ddy is 0.
// The start is the core vertex's value plus one half (2048).
Gradient gradient(const int32_t* xs, const int32_t* ys, const int32_t* c, int core, int64_t area) {
    const int64_t dc1 = c[1] - c[0], dc2 = c[2] - c[0];
    const int64_t ddx =
        ((static_cast<int64_t>(ys[2] - ys[0]) * dc1 - static_cast<int64_t>(ys[1] - ys[0]) * dc2) * 4096) / area;
    const int64_t ddy =
        ((static_cast<int64_t>(xs[1] - xs[0]) * dc2 - static_cast<int64_t>(xs[2] - xs[0]) * dc1) * 4096) / area;
    return Gradient{c[core] * 4096 + 2048, static_cast<int32_t>(ddx), static_cast<int32_t>(ddy)};
}

bool row_skipped(int interlace_skip, int parity, int32_t y) { return interlace_skip && (y & 1) == (parity & 1); }

// All four edges are inclusive.
struct Area {
    int32_t left, top, right, bottom;
};

void fill_block(const SourceBlockCommand& cmd) {
    const uint32_t* w = cmd.words;
    const int32_t x = w[1] & 0x3F0;
    const int32_t y = static_cast<int32_t>(w[1] >> 16);
    // Fills work in 16-pixel columns: x is rounded down and the width up, so a width of 1 fills 16
    // pixels and 0x3FF fills 1024. A zero width or height fills nothing.
    const int32_t width = ((w[2] & 0x3FF) + 15) & 0x7F0;
    const int32_t height = (w[2] >> 16) & 0x1FF;
    const uint32_t c = w[0];
    const uint16_t colour =
        static_cast<uint16_t>((channel(c, 0) >> 3) | ((channel(c, 1) >> 3) << 5) | ((channel(c, 2) >> 3) << 10));
    for (int32_t i = 0; i < height; ++i) {
        const int32_t row = y + i;
        if (row_skipped(cmd.interlace_skip, cmd.skipped_parity, row)) continue;
        // Rows and columns wrap around VRAM, and neither the drawing area nor the mask settings
        // are consulted.
        uint16_t* line = g_sw.vram + (row & 511) * kVramWidth;
        for (int32_t k = 0; k < width; ++k) line[(x + k) & 1023] = colour;
        mark_row(row);
    }
}

void line_block(const SourceBlockCommand& cmd, const Area& area) {
    const uint32_t* w = cmd.words;
    const bool shaded = (w[0] >> 28) & 1;
    // The command gives the first vertex already placed, so its distance from the raw coordinate
    // is the drawing offset, which is then applied to the second vertex.
    const int32_t off_x = cmd.x - sext11(w[1]), off_y = cmd.y - sext11(w[1] >> 16);
    const uint32_t second = shaded ? w[3] : w[2];
    int32_t x0 = cmd.x, y0 = cmd.y;
    int32_t x1 = sext11(second) + off_x, y1 = sext11(second >> 16) + off_y;
    uint32_t c0 = w[0] & 0xFFFFFF, c1 = shaded ? (w[2] & 0xFFFFFF) : c0;
    int32_t dx = sext11(second) - sext11(w[1]);
    int32_t dy = sext11(second >> 16) - sext11(w[1] >> 16);
    // The limits are tested on the raw differences, and a line that exceeds either one is dropped
    // whole, not clipped.
    if (std::abs(dx) > 1023 || std::abs(dy) > 511) return;
    const int32_t k = std::max(std::abs(dx), std::abs(dy));
    // Vertical lines are swapped too, since dx is 0 for them. Afterwards dx is never negative,
    // which the rounding of px below relies on. A single-point line has k = 0 and skips both this
    // and the divisions by k.
    if (dx <= 0 && k > 0) {
        // Walk left to right: from the second vertex, colours swapped.
        std::swap(x0, x1);
        std::swap(y0, y1);
        std::swap(c0, c1);
        dx = -dx;
        dy = -dy;
    }
    int32_t acc[3], step[3];
    for (int ch = 0; ch < 3; ++ch) {
        const int32_t a = static_cast<int32_t>(channel(c0, ch)), b = static_cast<int32_t>(channel(c1, ch));
        acc[ch] = a * 4096 + 2048;
        step[ch] = k ? ((b - a) * 4096) / k : 0;
    }
    SourcePixelContext ctx{0, 0, nullptr, static_cast<int32_t>((cmd.draw_mode >> 9) & 1)};
    const int64_t ady = std::abs(dy);
    for (int32_t s = 0; s <= k; ++s) {
        int32_t px = x0, py = y0;
        if (k > 0) {
            // Positions are computed afresh from s, so no error builds up. Exact halves round down
            // in x but away from the start in y: with k = 4, dx = 4 and dy = 2 the y offsets are
            // 0, 1, 1, 2, 2, while a dx of 2 along a steep line gives x offsets 0, 0, 1, 1, 2.
            px += static_cast<int32_t>((k - 1 + 2 * static_cast<int64_t>(dx) * s) / (2 * k));
            const int32_t oy = static_cast<int32_t>((k + 2 * ady * s) / (2 * k));
            py += dy < 0 ? -oy : oy;
        }
        // Coordinates wrap to 11 bits before the area test, so -1 is tested as 2047 and not as a
        // negative number.
        const int32_t mx = px & 0x7FF, my = py & 0x7FF;
        if (mx >= area.left && mx <= area.right && my >= area.top && my <= area.bottom &&
            !row_skipped(cmd.interlace_skip, cmd.skipped_parity, my)) {
            if (source_put_pixel(&ctx, mx, my, my, acc[0] >> 12, acc[1] >> 12, acc[2] >> 12, 0, 0)) mark_row(my);
        }
        // Colours advance for clipped and skipped pixels as well; otherwise the visible part of a
        // clipped line would start with the colour of its hidden end.
        for (int ch = 0; ch < 3; ++ch) acc[ch] += step[ch];
    }
}

uint32_t rectangle_block(const SourceBlockCommand& cmd, const Area& area) {
    const uint32_t* w = cmd.words;
    const bool textured = (w[0] >> 26) & 1;
    int32_t width, height;
    switch ((w[0] >> 27) & 3) {
        case 1: width = height = 1; break;
        case 2: width = height = 8; break;
        case 3: width = height = 16; break;
        default: {
            // A textured rectangle carries its texture coordinates and CLUT in w[2], which pushes
            // the size word to w[3]. A zero size leaves the loops below empty.
            const uint32_t size = w[textured ? 3 : 2];
            width = size & 0x3FF;
            height = (size >> 16) & 0x1FF;
        }
    }
    SourceTextureInfo tex{};
    SourcePixelContext ctx{0, 0, nullptr, 0};
    uint32_t tu = 0, tv = 0;
    if (textured) {
        tu = w[2] & 0xFF;
        tv = (w[2] >> 8) & 0xFF;
        tex.clut = static_cast<uint16_t>(w[2] >> 16);
        tex.texture_page = static_cast<uint16_t>(cmd.draw_mode & 0x1FF);
        tex.texture_window = cmd.texture_window;
        tex.raw = (w[0] >> 24) & 1;
        tex.load_clut = 1;
        ctx.texture = &tex;
        ctx.depth = depth_of(cmd.draw_mode);
        // This runs before clipping, so a rectangle that is entirely outside the area can still
        // replace the cached CLUT and report its cost.
        if (ctx.depth < 2) source_load_clut(ctx, tex.clut);
    }
    const bool flip_x = (cmd.draw_mode >> 12) & 1, flip_y = (cmd.draw_mode >> 13) & 1;
    const int32_t x1 = std::max(cmd.x, area.left), x2 = std::min(cmd.x + width - 1, area.right);
    const int32_t y1 = std::max(cmd.y, area.top), y2 = std::min(cmd.y + height - 1, area.bottom);
    const int32_t r = channel(w[0], 0), g = channel(w[0], 1), b = channel(w[0], 2);
    for (int32_t y = y1; y <= y2; ++y) {
        if (row_skipped(cmd.interlace_skip, cmd.skipped_parity, y)) continue;
        const uint32_t v = ((flip_y ? cmd.y - y : y - cmd.y) + tv) & 0xFF;
        // The start skips the columns clipped on the left: with cmd.x = -4 and a left edge of 0, u
        // begins at tu + 4. A flipped row begins at the odd texel of the pair, so tu = 8 runs 9,
        // 8, 7. Unsigned wrap-around is fine because only the low 8 bits are used.
        uint32_t u = flip_x ? (tu | 1) - (x1 - cmd.x) : tu + (x1 - cmd.x);
        bool written = false;
        for (int32_t x = x1; x <= x2; ++x) {
            written |= source_put_pixel(&ctx, x, y, y, r, g, b, u & 0xFF, v) != 0;
            u += flip_x ? -1u : 1u;
        }
        if (written) mark_row(y);
    }
    return ctx.texture_cost;
}

void copy_block(const SourceBlockCommand& cmd) {
    const uint32_t* w = cmd.words;
    const int32_t sx = w[1] & 0x3FF, sy = (w[1] >> 16) & 0x1FF;
    const int32_t dx = w[2] & 0x3FF, dy = (w[2] >> 16) & 0x1FF;
    int32_t width = w[3] & 0x3FF, height = (w[3] >> 16) & 0x1FF;
    // A size of zero stands for the full 1024 columns or 512 rows.
    if (width == 0) width = 1024;
    if (height == 0) height = 512;
    const bool check = g_sw.check_mask != 0;
    const uint16_t set = g_sw.set_mask ? 0x8000 : 0;
    uint16_t chunk[128];
    for (int32_t i = 0; i < height; ++i) {
        const uint16_t* src = g_sw.vram + ((sy + i) & 511) * kVramWidth;
        uint16_t* dst = g_sw.vram + ((dy + i) & 511) * kVramWidth;
        // Each chunk is read whole before it is written, after the previous chunk's writes.
        for (int32_t offset = 0; offset < width; offset += 128) {
            // Chunk size shows when source and destination overlap. Copying from x = 0 to x = 64
            // on one row, the first chunk writes 64-191, so the second reads 128-191 as already
            // copied pixels. Changing the size or buffering the whole row would change the
            // picture.
            const int32_t n = std::min(128, width - offset);
            for (int32_t k = 0; k < n; ++k) chunk[k] = src[(sx + offset + k) & 1023];
            for (int32_t k = 0; k < n; ++k) {
                uint16_t& p = dst[(dx + offset + k) & 1023];
                if (check && (p & 0x8000)) continue;
                p = chunk[k] | set;
            }
        }
        mark_row(dy + i);
    }
}

} // namespace
} // namespace psx::sw

using psx::sw::g_sw;

extern "C" {

int sw_draw_source_triangle(const int32_t xs[3], const int32_t ys[3], const uint32_t colours[3], int shaded, int dither,
                            int interlace_skip, int skipped_parity, const SourceTextureInfo* texture,
                            uint32_t* texture_cost) {
    using namespace psx::sw;
    if (texture_cost) *texture_cost = 0;
    if (source_drawing_refused()) return 0;
    // A flat untextured triangle is never dithered, whatever the dither argument says.
    SourcePixelContext ctx{0, 0, texture, (shaded || texture) && dither ? 1 : 0};
    if (texture) {
        ctx.depth = depth_of(texture->texture_page);
        // The load precedes the size test, so a triangle rejected below still updates the CLUT
        // cache and reports the cost.
        if (ctx.depth < 2 && texture->load_clut) source_load_clut(ctx, texture->clut);
    }
    const int64_t area =
        static_cast<int64_t>(ys[2] - ys[0]) * (xs[1] - xs[0]) - static_cast<int64_t>(xs[2] - xs[0]) * (ys[1] - ys[0]);
    const auto [min_x, max_x] = std::minmax({xs[0], xs[1], xs[2]});
    const auto [min_y, max_y] = std::minmax({ys[0], ys[1], ys[2]});
    // A zero area must leave here, because gradient divides by it.
    if (max_x - min_x > 1023 || max_y - min_y > 511 || area == 0) {
        if (texture_cost) *texture_cost = ctx.texture_cost;
        return 1;
    }
    // Picks a leftmost vertex, which anchors the gradients and the row order. Ties matter: x
    // values 10, 4, 4 choose vertex 2, but 4, 10, 4 choose vertex 0. Another choice would shift
    // the rounding of the interpolated values.
    const int core = xs[1] <= xs[0] ? (xs[2] <= xs[1] ? 2 : 1) : (xs[2] < xs[0] ? 2 : 0);
    Gradient grad[5];
    for (int ch = 0; ch < 3; ++ch) {
        int32_t c[3];
        for (int k = 0; k < 3; ++k) c[k] = shaded ? static_cast<int32_t>(channel(colours[k], ch)) : 0;
        grad[ch] = gradient(xs, ys, c, core, area);
    }
    for (int uv = 0; uv < 2; ++uv) {
        int32_t c[3] = {0, 0, 0};
        if (texture)
            for (int k = 0; k < 3; ++k) c[k] = uv == 0 ? texture->u[k] : texture->v[k];
        grad[3 + uv] = gradient(xs, ys, c, core, area);
    }
    const int32_t flat[3] = {static_cast<int32_t>(channel(colours[0], 0)), static_cast<int32_t>(channel(colours[0], 1)),
                             static_cast<int32_t>(channel(colours[0], 2))};
    const int32_t cx = xs[core], cy = ys[core];
    const Area a{g_sw.area_x1, g_sw.area_y1, g_sw.area_x2, g_sw.area_y2};

    auto draw_row = [&](int32_t y) {
        int64_t cross[2];
        int found = 0;
        for (int e = 0; e < 3 && found < 3; ++e) {
            const int32_t xa = xs[e], ya = ys[e], xb = xs[(e + 1) % 3], yb = ys[(e + 1) % 3];
            // The lower end of an edge is excluded, so horizontal edges never match and a vertex
            // joining two edges down one side is counted once. A row inside the triangle therefore
            // meets exactly two edges.
            if (std::min(ya, yb) <= y && y < std::max(ya, yb)) {
                if (found == 2) return;
                // Both ends round up and the right one is excluded, so triangles sharing an edge
                // neither overlap nor leave a gap there. The edge (0,0)-(3,2) crosses row 1 at
                // 1.5, giving 2.
                cross[found++] =
                    ceil_div(static_cast<int64_t>(xa) * (yb - ya) + static_cast<int64_t>(xb - xa) * (y - ya), yb - ya);
            }
        }
        if (found != 2) return;
        const int64_t l = std::min(cross[0], cross[1]), r = std::max(cross[0], cross[1]);
        // Only the left end wraps to 11 bits; the width is taken from the unwrapped ends, so a
        // span starting at 1030 moves to -1018 and keeps its length.
        const int64_t ls = sext11(static_cast<uint32_t>(l));
        const int64_t first = std::max<int64_t>(ls, a.left);
        const int64_t end = std::min<int64_t>(ls + (r - l), static_cast<int64_t>(a.right) + 1);
        bool written = false;
        for (int64_t x = first; x < end; ++x) {
            const int32_t px = static_cast<int32_t>(x);
            const int32_t dx = px - cx, dy = y - cy;
            const int32_t rr = shaded ? grad[0].at(dx, dy) : flat[0];
            const int32_t gg = shaded ? grad[1].at(dx, dy) : flat[1];
            const int32_t bb = shaded ? grad[2].at(dx, dy) : flat[2];
            const int32_t u = texture ? grad[3].at(dx, dy) : 0, v = texture ? grad[4].at(dx, dy) : 0;
            written |= source_put_pixel(&ctx, px, y, y, rr, gg, bb, u, v) != 0;
        }
        if (written) mark_row(y);
    };
    // Down from the core vertex's row (the bottom row is never drawn), then up from above it.
    for (int32_t y = cy; y < max_y; ++y) {
        const int32_t y11 = sext11(static_cast<uint32_t>(y));
        // Walking down, a row below the area ends the pass, while one above it is only skipped;
        // the upward pass mirrors this. Row order also decides which texture fetches miss, and so
        // the cost.
        if (y11 > a.bottom) break;
        if (y11 < a.top || row_skipped(interlace_skip, skipped_parity, y)) continue;
        draw_row(y);
    }
    for (int32_t y = cy - 1; y >= min_y; --y) {
        const int32_t y11 = sext11(static_cast<uint32_t>(y));
        if (y11 < a.top) break;
        if (y11 > a.bottom || row_skipped(interlace_skip, skipped_parity, y)) continue;
        draw_row(y);
    }
    if (texture_cost) *texture_cost = ctx.texture_cost;
    return 1;
}

int sw_draw_source_block(const SourceBlockCommand* cmd, uint32_t* texture_cost) {
    using namespace psx::sw;
    if (texture_cost) *texture_cost = 0;
    if (!cmd || !cmd->words || source_drawing_refused()) return 0;
    // The top byte selects the kind of block; any value outside the handled ranges returns 0, just
    // like a refusal.
    const uint32_t c = cmd->words[0] >> 24;
    const Area area{cmd->area_left, cmd->area_top, cmd->area_right, cmd->area_bottom};
    if (c == 0x02) {
        fill_block(*cmd);
    } else if (c >= 0x40 && c <= 0x5F) {
        line_block(*cmd, area);
    } else if (c >= 0x60 && c <= 0x7F) {
        const uint32_t cost = rectangle_block(*cmd, area);
        if (texture_cost) *texture_cost = cost;
    } else if (c == 0x80) {
        copy_block(*cmd);
    } else {
        return 0;
    }
    return 1;
}

} // extern "C"
