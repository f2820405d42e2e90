/*
 * Works out how many words a GP0 command spans and how much busy budget it uses. The costs are
 * pure functions of the packet and the drawing state, so the caller must have applied offsets,
 * clip area and mask bits first and must subtract the result itself. Triangles are walked row by
 * row along their edges, while fills and rectangles multiply a row cost by the rows drawn, and
 * lines and copies use a closed formula. Every cost but that of a copy has a fixed part that is
 * charged even when no pixel is drawn.
 */
#include "gpu/source/source_command_costs.h"

#include <algorithm>

namespace psx::source_gpu {

namespace {

// Both display mode bits, 0x04 and 0x20, must be set; bit 10 of texpage then turns the skipping
// off again.
bool skips_rows(const SourceCommandState& st) {
    return (st.gp1_display_mode & 0x24u) == 0x24u && (st.texpage & 0x400u) == 0;
}

// Rows of [first, last] that are drawn, given the row parity that may be skipped.
int32_t drawn_rows(int32_t first, int32_t last, const SourceCommandState& st) {
    if (last < first) return 0;
    if (!skips_rows(st)) return last - first + 1;
    int32_t n = 0;
    // A row counts when its low bit differs from field_bit: with field_bit 0, rows 10 to 13 give
    // 2, namely 11 and 13.
    for (int32_t r = first; r <= last; ++r) n += (static_cast<uint32_t>(r) & 1) != st.field_bit;
    return n;
}

// ceil(n / d) in exact integers, d non-zero.
int64_t ceil_div(int64_t n, int64_t d) {
    // With d made positive, division truncates toward zero, which is already the ceiling for a
    // negative n. Only a positive remainder needs the extra one: 7/2 gives 4, -7/2 gives -3.
    if (d < 0) n = -n, d = -d;
    const int64_t q = n / d;
    return (n % d != 0 && n > 0) ? q + 1 : q;
}

struct Vertex {
    int32_t x, y;
};

} // namespace

// For a polyline this covers the first segment only. The command word doubles as the first colour,
// so a shaded textured triangle takes 4 + 2 + 3 = 9 words.
uint32_t command_length(uint32_t word) {
    const uint32_t c = word >> 24;
    if (is_polygon(c)) return 4 + 2 * shaded(word) + 3 * textured(word);
    if (is_line(c)) return shaded(word) ? 4 : 3;
    if (is_rectangle(c)) return 2 + textured(word) + (((word >> 27) & 3) == 0);
    switch (c) {
        case 0x02: return 3;
        case 0x80: return 4;
        case 0xA0:
        case 0xC0: return 3;
        default: return 1;
    }
}

// Subtracting one before masking makes a size field of 0 mean the maximum, 1024 by 512. Two pixels
// share a word and an odd total rounds up, so 3 by 3 pixels take 5 words.
uint32_t transfer_words(uint32_t size) {
    const uint32_t w = ((size - 1) & 0x3FF) + 1;
    const uint32_t h = (((size >> 16) - 1) & 0x1FF) + 1;
    return (w * h + 1) >> 1;
}

int32_t polygon_cost(const uint32_t* packet, const SourceCommandState& st, uint32_t half) {
    const uint32_t cmd = packet[0];
    const bool s = shaded(cmd), t = textured(cmd);
    // Words per vertex. With shading and texture the stride is 3, so half 0 reads vertex words 1,
    // 4 and 7, and half 1 reads 4, 7 and 10.
    const uint32_t stride = 1 + s + t;
    Vertex v[3];
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t w = packet[1 + (k + half) * stride];
        v[k] = {sign_extend_11(w) + st.offset_x, sign_extend_11(w >> 16) + st.offset_y};
    }
    const auto [minx, maxx] = std::minmax({v[0].x, v[1].x, v[2].x});
    const auto [miny, maxy] = std::minmax({v[0].y, v[1].y, v[2].y});
    const int64_t cross_a = static_cast<int64_t>(v[1].x - v[0].x) * (v[2].y - v[0].y);
    const int64_t cross_b = static_cast<int64_t>(v[2].x - v[0].x) * (v[1].y - v[0].y);

    int64_t rows = 0;
    // Equal cross products mean the three vertices lie on one line. Such a triangle, or one that
    // is too wide or too tall, skips the walk and costs the fixed part only.
    if (maxx - minx <= 1023 && maxy - miny <= 511 && cross_a != cross_b) {
        const bool weighted = s || t;
        const bool half_extra = ((cmd >> 25) & 1) || (st.mask_setting & 2);
        auto row_cost = [&](int32_t row) -> int64_t {
            // The loops below stop once they leave the area in their own direction, so this 2 is
            // paid just for rows crossed on the way into it.
            if (row < st.draw_y1 || row > st.draw_y2) return 2;
            if (skips_rows(st) && (static_cast<uint32_t>(row) & 1) == st.field_bit) return 0;
            int64_t xs[2];
            int found = 0;
            for (int e = 0; e < 3; ++e) {
                const Vertex p = v[e], q = v[(e + 1) % 3];
                // The half-open test counts a vertex shared by two edges once and never matches a
                // horizontal edge, which also keeps the divisor below from being zero.
                if (std::min(p.y, q.y) <= row && row < std::max(p.y, q.y)) {
                    if (found == 2) return -1;
                    const int64_t num =
                        static_cast<int64_t>(p.x) * (q.y - p.y) + static_cast<int64_t>(q.x - p.x) * (row - p.y);
                    xs[found++] = ceil_div(num, q.y - p.y);
                }
            }
            if (found != 2) return -1;
            const int64_t l = std::min(xs[0], xs[1]), r = std::max(xs[0], xs[1]);
            // The left edge wraps to 11 signed bits while the width is kept: a span from 1030 to
            // 1040 becomes -1018 to -1008.
            const int64_t ls = sign_extend_11(static_cast<uint32_t>(l));
            const int64_t start = std::max<int64_t>(ls, st.draw_x1);
            // draw_x2 is inclusive, and the added one turns it into an exclusive end like r.
            const int64_t end = std::min<int64_t>(ls + (r - l), static_cast<int64_t>(st.draw_x2) + 1);
            const int64_t w = end - start;
            if (w <= 0) return 0;
            // For 5 pixels this is 10 when shaded or textured, 5 when flat, and 5 + 3 = 8 when
            // flat with blending or the mask check.
            if (weighted) return 2 * w;
            return w + (half_extra ? (w + 1) >> 1 : 0);
        };
        // The walk starts at the leftmost vertex's row, goes down, then up from just above it.
        const Vertex& a = v[0];
        const Vertex& b = v[1];
        const Vertex& c = v[2];
        // On equal x, b is preferred to a, c to b, and a to c. The starting row matters because it
        // decides which rows outside the area are charged.
        const int32_t ys = (c.x < a.x && c.x <= b.x) ? c.y : (b.x <= a.x && b.x < c.x) ? b.y : a.y;
        for (int32_t row = ys; row < maxy; ++row) {
            if (row > st.draw_y2) break;
            const int64_t cost = row_cost(row);
            if (cost < 0) return -1;
            rows += cost;
        }
        for (int32_t row = ys - 1; row >= miny; --row) {
            if (row < st.draw_y1) break;
            const int64_t cost = row_cost(row);
            if (cost < 0) return -1;
            rows += cost;
        }
    }
    // Shading and texture together cost 450, less than the sum of 180 and 288. A first half with
    // both therefore starts at 84 + 450 = 534.
    const int32_t fixed = (half == 0 ? 84 : 46) + (s && t ? 450 : (t ? 180 : 0) + (s ? 288 : 0));
    return static_cast<int32_t>(rows) + fixed;
}

// Drawing offsets would cancel out in the differences, so raw vertex words suffice. From (0,0) to
// (10,4) with base 18 the cost is 2 * 10 + 18 = 38.
int32_t line_cost(uint32_t vertex0, uint32_t vertex1, int32_t base) {
    const int32_t dx = std::abs(sign_extend_11(vertex1) - sign_extend_11(vertex0));
    const int32_t dy = std::abs(sign_extend_11(vertex1 >> 16) - sign_extend_11(vertex0 >> 16));
    if (dy <= 511 && dx <= 1023) return 2 * std::max(dx, dy) + base;
    return base;
}

int32_t block_cost(const uint32_t* words, const SourceCommandState& st) {
    const uint32_t cmd = words[0];
    const uint32_t c = cmd >> 24;
    if (c == 0x80) {
        const uint32_t s = words[3];
        const int64_t w = ((s - 1) & 0x3FF) + 1, h = (((s >> 16) - 1) & 0x1FF) + 1;
        return static_cast<int32_t>(2 * w * h);
    }
    if (c == 0x02) {
        const uint32_t s = words[2];
        const int32_t w = s & 0x3FF, h = (s >> 16) & 0x1FF;
        const int32_t y = (words[1] >> 16) & 0x1FF;
        const int32_t rows = drawn_rows(y, y + h - 1, st);
        // Each started block of 16 pixels adds 2 to a row: width 16 gives 2 + 9 = 11, width 17
        // gives 13. The drawing area plays no part here.
        return rows * ((((w + 15) >> 3) & 0xFE) + 9) + 46;
    }
    // Rectangles.
    const bool t = textured(cmd);
    int32_t w = 0, h = 0;
    switch ((cmd >> 27) & 3) {
        case 1: w = h = 1; break;
        case 2: w = h = 8; break;
        case 3: w = h = 16; break;
        default: {
            const uint32_t size = words[t ? 3 : 2];
            w = size & 0x3FF;
            h = (size >> 16) & 0x1FF;
        }
    }
    const int32_t x = sign_extend_11(words[1]) + st.offset_x;
    const int32_t y = sign_extend_11(words[1] >> 16) + st.offset_y;
    const int32_t left = std::max(x, st.draw_x1), right = std::min(st.draw_x2, x + w - 1);
    const int32_t top = std::max(y, st.draw_y1), bottom = std::min(st.draw_y2, y + h - 1);
    if (right < left || bottom < top) return 16;
    int32_t per_row = right - left + 1;
    // Adds one for each aligned pixel pair the row touches: columns 3 to 6 touch three pairs, so
    // the row costs 4 + 3 = 7.
    if (((cmd >> 25) & 1) || (st.mask_setting & 2)) per_row += (right >> 1) - (left >> 1) + 1;
    return per_row * drawn_rows(top, bottom, st) + 16;
}

} // namespace psx::source_gpu

extern "C" int32_t source_gpu_command_polygon_cost(const SourceCommandState* state, uint32_t half) {
    return psx::source_gpu::polygon_cost(state->packet, *state, half);
}
