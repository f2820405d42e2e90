// Triangle edge walking shared by the triangle raster routines.
//
// Edges are walked at integer rows in 32.32 fixed point so that a pixel is drawn exactly when
// ceil(left crossing) <= x < ceil(right crossing) and top <= y < bottom: shared edges of the
// two triangles of a quad cover every pixel once.
#ifndef VDZ_GPU_SW_SW_TRIANGLE_WALK_H
#define VDZ_GPU_SW_SW_TRIANGLE_WALK_H

#include <algorithm>
#include <cstdint>

#include "gpu/sw/sw_internal.h"

namespace psx::sw {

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

inline TriOrder order_by_y(const TriPositions& p) {
    int i[3] = {0, 1, 2};
    std::stable_sort(i, i + 3, [&](int l, int r) { return p.y[l] < p.y[r]; });
    return TriOrder{i[0], i[1], i[2]};
}

constexpr int64_t kNarrowLimit = int64_t{1} << 29;

inline bool needs_wide_edges(const TriPositions& p) {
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

} // namespace psx::sw

#endif
