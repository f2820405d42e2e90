// Moving B's screen vertices to a phase between the two fitted frames, and the 2D
// primitives (no sources) interpolated on their own.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "render_gl/framegen/fg_camera_fit.h"
#include "render_gl/framegen/fg_camera_math.h"

using namespace psx::gl::fgcam;

namespace {

// Cell size in pixels for the vertex grid in place_on_edges.
constexpr int kCell = 16;
// Limits in cells, not pixels: -64 to 128 covers -1024 up to just below 2064 pixels.
constexpr int kGridLow = -64, kGridHigh = 128;
// An edge whose bounding box spans more cells than this is skipped, which bounds the search per
// edge.
constexpr int kEdgeCellLimit = 4096;
// Largest distance in pixels at which a vertex still counts as lying on an edge.
constexpr float kEdgeReach = 0.75f;

// True for the placements whose displacement comes from a view-space position; neighbours derive
// theirs from these vertices.
bool moves(uint8_t placement) { return placement == CAM_CAMERA || placement == CAM_OBJECT; }

int32_t sub_pixel(float v) { return static_cast<int32_t>(std::lround(16.0 * v)); }

// Sums of displacements by a key pair, linear probing by one.
class DisplacementTable {
  public:
    // The size is a power of two because find() masks instead of dividing. `wanted` must exceed
    // the number of distinct keys; both callers pass twice the number of vertices they can add.
    explicit DisplacementTable(size_t wanted) {
        size_t n = 64;
        while (n < wanted) n <<= 1;
        slots_.resize(n);
    }
    void add(uint32_t k1, uint32_t k2, double dx, double dy) {
        Slot& s = find(k1, k2);
        s.dx += dx;
        s.dy += dy;
        ++s.count;
    }
    // Leaves the outputs untouched when nothing was added under the key, so a vertex without a
    // contribution keeps the displacement it had.
    bool mean(uint32_t k1, uint32_t k2, double* dx, double* dy) {
        const Slot& s = find(k1, k2);
        if (!s.count) return false;
        *dx = s.dx / s.count;
        *dy = s.dy / s.count;
        return true;
    }

  private:
    struct Slot {
        uint32_t k1 = 0, k2 = 0;
        double dx = 0, dy = 0;
        uint32_t count = 0;
    };
    // Stops at the matching slot or the first one with count 0. Writing the keys into an empty
    // slot during a lookup is harmless, since count alone marks a slot as taken. The probe ends
    // only because the constructor leaves free slots.
    Slot& find(uint32_t k1, uint32_t k2) {
        const size_t mask = slots_.size() - 1;
        size_t i = (k1 * 73856093u ^ k2 * 19349663u) & mask;
        while (slots_[i].count && (slots_[i].k1 != k1 || slots_[i].k2 != k2)) i = (i + 1) & mask;
        slots_[i].k1 = k1;
        slots_[i].k2 = k2;
        return slots_[i];
    }
    std::vector<Slot> slots_;
};

// r and t are the full motion from A to B; rt and tt are the same motion taken only to phase t.
struct ViewMotion {
    Mat3 r, rt;
    Vec3 t, tt;
};

// Step 4: neighbour vertices lying on an edge between two moving vertices take the edge's
// interpolated displacement. Returns which vertices were placed so.
void place_on_edges(const FgPrimList* b, const CamVertex* cv, const float* x0, const float* y0,
                    std::vector<double>& dx, std::vector<double>& dy, std::vector<uint8_t>& on_edge) {
    const size_t n = 3 * static_cast<size_t>(b->count);
    // The bounds start inverted, so an empty list leaves cx1 < cx0 and returns before a grid is
    // allocated.
    int cx0 = kGridHigh, cy0 = kGridHigh, cx1 = kGridLow, cy1 = kGridLow;
    for (size_t i = 0; i < n; ++i) {
        const int cx = static_cast<int>(std::floor(x0[i] / kCell)), cy = static_cast<int>(std::floor(y0[i] / kCell));
        cx0 = std::min(cx0, cx);
        cy0 = std::min(cy0, cy);
        cx1 = std::max(cx1, cx);
        cy1 = std::max(cy1, cy);
    }
    cx0 = std::clamp(cx0, kGridLow, kGridHigh);
    cy0 = std::clamp(cy0, kGridLow, kGridHigh);
    cx1 = std::clamp(cx1, kGridLow, kGridHigh);
    cy1 = std::clamp(cy1, kGridLow, kGridHigh);
    if (cx1 < cx0 || cy1 < cy0) return;
    const int gw = cx1 - cx0 + 1, gh = cy1 - cy0 + 1;
    std::vector<std::vector<uint32_t>> cells(static_cast<size_t>(gw) * gh);
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
        if (cv[i].placement != CAM_NEIGHBOUR) continue;
        // Compared as doubles before the cast to an index, so vertices outside the clamped grid
        // are left to place_by_primitives.
        const double fx = std::floor(x0[i] / kCell), fy = std::floor(y0[i] / kCell);
        if (!(fx >= cx0 && fx <= cx1 && fy >= cy0 && fy <= cy1)) continue;
        cells[static_cast<size_t>(fy - cy0) * gw + static_cast<size_t>(fx - cx0)].push_back(static_cast<uint32_t>(i));
        any = true;
    }
    if (!any) return;
    // Starting at the reach makes one comparison do both jobs: an edge must be within reach and
    // strictly nearer than the best so far. On a tie the earlier edge stays.
    std::vector<float> best(n, kEdgeReach);
    for (uint32_t p = 0; p < b->count; ++p) {
        for (int k = 0; k < 3; ++k) {
            const size_t i0 = 3 * p + k, i1 = 3 * p + (k + 1) % 3;
            if (!moves(cv[i0].placement) || !moves(cv[i1].placement)) continue;
            const double ex = static_cast<double>(x0[i1]) - x0[i0], ey = static_cast<double>(y0[i1]) - y0[i0];
            const double len2 = ex * ex + ey * ey;
            // Edges shorter than a pixel are skipped, which also keeps the division by len2 below
            // well defined.
            if (!(len2 >= 1)) continue;
            const int bx0 = std::clamp(static_cast<int>(std::floor(std::min(x0[i0], x0[i1]) / kCell)), cx0, cx1);
            const int bx1 = std::clamp(static_cast<int>(std::floor(std::max(x0[i0], x0[i1]) / kCell)), cx0, cx1);
            const int by0 = std::clamp(static_cast<int>(std::floor(std::min(y0[i0], y0[i1]) / kCell)), cy0, cy1);
            const int by1 = std::clamp(static_cast<int>(std::floor(std::max(y0[i0], y0[i1]) / kCell)), cy0, cy1);
            if (static_cast<int64_t>(bx1 - bx0 + 1) * (by1 - by0 + 1) > kEdgeCellLimit) continue;
            for (int gy = by0; gy <= by1; ++gy)
                for (int gx = bx0; gx <= bx1; ++gx)
                    for (uint32_t v : cells[static_cast<size_t>(gy - cy0) * gw + (gx - cx0)]) {
                        const double vx = static_cast<double>(x0[v]) - x0[i0], vy = static_cast<double>(y0[v]) - y0[i0];
                        // u is the position along the edge, ends excluded. For an edge from (0,0)
                        // to (10,0) and a vertex at (4,0.5), u is 0.4 and the distance 0.5; end
                        // displacements of 2 and 7 then give 4.
                        const double u = (vx * ex + vy * ey) / len2;
                        if (!(u > 0 && u < 1)) continue;
                        const double px = vx - u * ex, py = vy - u * ey;
                        const double dist = std::sqrt(px * px + py * py);
                        if (!(dist < best[v])) continue;
                        best[v] = static_cast<float>(dist);
                        // Reads only moving vertices and writes only neighbours, so a result never
                        // feeds into another edge.
                        dx[v] = dx[i0] + u * (dx[i1] - dx[i0]);
                        dy[v] = dy[i0] + u * (dy[i1] - dy[i0]);
                        on_edge[v] = 1;
                    }
        }
    }
}

// Step 5: the rest of the neighbour vertices take the mean motion of the primitives around
// them; a primitive whose vertices disagree makes its neighbours a guess.
uint32_t place_by_primitives(const FgPrimList* b, const CamVertex* cv, const float* x0, const float* y0,
                             std::vector<double>& dx, std::vector<double>& dy, const std::vector<uint8_t>& on_edge) {
    const size_t n = 3 * static_cast<size_t>(b->count);
    size_t neighbours = 0;
    // Counts what the edge step left over, both to size the table and to skip the work when
    // nothing remains.
    for (size_t i = 0; i < n; ++i) neighbours += cv[i].placement == CAM_NEIGHBOUR && !on_edge[i];
    if (!neighbours) return 0;
    DisplacementTable table(2 * neighbours);
    uint32_t guessed = 0;
    for (uint32_t p = 0; p < b->count; ++p) {
        // Mean displacement of this primitive's moving vertices; a primitive without any
        // contributes nothing.
        double mx = 0, my = 0;
        int m = 0;
        for (int k = 0; k < 3; ++k) {
            const size_t i = 3 * p + k;
            if (!moves(cv[i].placement) || std::isnan(dx[i])) continue;
            mx += dx[i];
            my += dy[i];
            ++m;
        }
        if (!m) continue;
        mx /= m;
        my /= m;
        bool spread = false;
        for (int k = 0; k < 3; ++k) {
            const size_t i = 3 * p + k;
            if (!moves(cv[i].placement) || std::isnan(dx[i])) continue;
            const double ex = dx[i] - mx, ey = dy[i] - my;
            // Set when a vertex is more than one pixel from the mean. Displacements of 0 and 4
            // have the mean 2, and a squared deviation of 4 exceeds 1.
            spread |= ex * ex + ey * ey > 1;
        }
        for (int k = 0; k < 3; ++k) {
            const size_t i = 3 * p + k;
            if (cv[i].placement != CAM_NEIGHBOUR || on_edge[i]) continue;
            // Keyed by screen position, not by vertex index, so a primitive with no moving vertex
            // of its own still gets motion from one that touches it at the same spot.
            table.add(static_cast<uint32_t>(sub_pixel(x0[i])), static_cast<uint32_t>(sub_pixel(y0[i])), mx, my);
            guessed += spread ? 1 : 0;
        }
    }
    // A separate pass, because the means are final only after all primitives have added their
    // share.
    for (size_t i = 0; i < n; ++i) {
        if (cv[i].placement != CAM_NEIGHBOUR || on_edge[i]) continue;
        table.mean(static_cast<uint32_t>(sub_pixel(x0[i])), static_cast<uint32_t>(sub_pixel(y0[i])), &dx[i], &dy[i]);
    }
    return guessed;
}

// Step 6: vertices at one spot of one view move together, so shared corners stay shut.
void weld(const FgPrimList* b, const CamVertex* cv, const float* x0, const float* y0, std::vector<double>& dx,
          std::vector<double>& dy) {
    const size_t n = 3 * static_cast<size_t>(b->count);
    // Six per primitive is twice its three vertices, so at least half the slots stay free.
    DisplacementTable table(6 * static_cast<size_t>(b->count));
    auto key1 = [&](size_t i) {
        // The view goes into the top byte to keep views apart where they share a screen position;
        // view -1 becomes 255.
        return (static_cast<uint32_t>(static_cast<uint8_t>(cv[i].view)) << 24) ^ static_cast<uint32_t>(sub_pixel(x0[i]));
    };
    // All sums must be complete before the second loop overwrites dx and dy. Displacements of 1.0
    // and 1.4 at one spot both become 1.2.
    for (size_t i = 0; i < n; ++i)
        if (cv[i].placement != CAM_UNCHANGED) table.add(key1(i), static_cast<uint32_t>(sub_pixel(y0[i])), dx[i], dy[i]);
    for (size_t i = 0; i < n; ++i)
        if (cv[i].placement != CAM_UNCHANGED) table.mean(key1(i), static_cast<uint32_t>(sub_pixel(y0[i])), &dx[i], &dy[i]);
}

} // namespace

extern "C" {

void fg_cam_place(const FgPrimList* b, CamFitResult* r, const CamVertex* cv, float* xs, float* ys, CamEdgeGaps* gaps,
                  double t) {
    if (gaps) *gaps = CamEdgeGaps{};
    const size_t n = 3 * static_cast<size_t>(b->count);
    // B's own positions are written first, so each early return below leaves B's picture unchanged
    // in xs and ys.
    for (uint32_t p = 0; p < b->count; ++p)
        for (int k = 0; k < 3; ++k) {
            xs[3 * p + k] = b->items[p].sx[k];
            ys[3 * p + k] = b->items[p].sy[k];
        }
    if (t >= 1 || !r->verdict) return;
    t = std::max(t, 0.0);
    ViewMotion motion[FG_CAM_VIEWS];
    for (uint32_t v = 0; v < r->views && v < FG_CAM_VIEWS; ++v) {
        const CamFitView& fv = r->view[v];
        motion[v].r = quat_matrix(fv.q[0], fv.q[1], fv.q[2], fv.q[3]);
        motion[v].rt = partial_rotation(fv.q, t);
        motion[v].t = Vec3{fv.t[0], fv.t[1], fv.t[2]};
        motion[v].tt = Vec3{t * fv.t[0], t * fv.t[1], t * fv.t[2]};
    }
    std::vector<double> dx, dy;
    std::vector<uint8_t> on_edge;
    try {
        dx.assign(n, 0.0);
        dy.assign(n, 0.0);
        on_edge.assign(n, 0);
    } catch (const std::bad_alloc&) {
        return;
    }
    uint32_t clamped = 0, guessed = 0;
    for (uint32_t p = 0; p < b->count; ++p) {
        const FgPrim& pr = b->items[p];
        for (int k = 0; k < 3; ++k) {
            const size_t i = 3 * p + k;
            // Skipped vertices keep a displacement of zero until the neighbour steps below.
            if (!moves(cv[i].placement) || cv[i].view < 0 || cv[i].view >= static_cast<int>(r->views)) continue;
            const ViewMotion& m = motion[cv[i].view];
            const Vec3 bv{pr.vx[k], pr.vy[k], pr.vz[k]};
            Vec3 pos;
            if (cv[i].placement == CAM_CAMERA) {
                // Takes B's point back into A's space, then applies the partial motion. Without a
                // turn and with T = (0, 0, 10), a B depth of 110 is 100 in A and 105 at t = 0.5.
                const Vec3 a = mul_transposed(m.r, Vec3{bv.x - m.t.x, bv.y - m.t.y, bv.z - m.t.z});
                const Vec3 ra = mul(m.rt, a);
                pos = Vec3{ra.x + m.tt.x, ra.y + m.tt.y, ra.z + m.tt.z};
            } else {
                // An object has a motion of its own, so its vertex goes in a straight line from
                // the stored A position to B's.
                pos = Vec3{cv[i].x + t * (bv.x - cv[i].x), cv[i].y + t * (bv.y - cv[i].y), cv[i].z + t * (bv.z - cv[i].z)};
            }
            const double h = pr.h[k];
            double z = pos.z;
            if (bv.z >= 1) {
                // Keeps the divisor from approaching zero, which would throw the vertex far across
                // the screen. At a B depth of 200 the limit is 50; at 40 it is 16, not 10.
                const double near = std::max(0.25 * bv.z, 16.0);
                if (pos.z < near) {
                    z = near;
                    ++clamped;
                }
            }
            // The difference of two projections, so any constant screen offset cancels and the
            // result can be added to the recorded position. With h = 256 and x = 100 at depth 400
            // against 500 in B, this is 64 - 51.2 = 12.8 pixels.
            dx[i] = h * pos.x / z - h * bv.x / bv.z;
            dy[i] = h * pos.y / z - h * bv.y / bv.z;
        }
    }
    try {
        // The order matters: edges claim their neighbours first, the primitives fill in the rest,
        // and welding averages the results of both. xs and ys must still hold B's positions here,
        // since all three steps use them for lookup.
        place_on_edges(b, cv, xs, ys, dx, dy, on_edge);
        guessed = place_by_primitives(b, cv, xs, ys, dx, dy, on_edge);
        weld(b, cv, xs, ys, dx, dy);
    } catch (const std::bad_alloc&) {
        // The steps done so far stand.
    }
    r->clamped = clamped;
    r->guessed = guessed;
    // Views below 15 percent of the largest view's area stay at B's positions. Against 320x240
    // (76800) the threshold is 11520, so a 100x100 view is frozen. This runs after welding, so
    // nothing moves those vertices again.
    if (r->small_view_freeze) {
        double largest = 0;
        double area[FG_CAM_VIEWS] = {};
        for (uint32_t v = 0; v < r->views && v < FG_CAM_VIEWS; ++v) {
            const float* rc = r->view[v].rect;
            area[v] = static_cast<double>(rc[2] - rc[0]) * (rc[3] - rc[1]);
            largest = std::max(largest, area[v]);
        }
        for (size_t i = 0; i < n; ++i)
            if (cv[i].view >= 0 && cv[i].view < static_cast<int>(r->views) && area[cv[i].view] < 0.15 * largest)
                dx[i] = dy[i] = 0;
    }
    for (size_t i = 0; i < n; ++i) {
        const float x = xs[i], y = ys[i];
        xs[i] = static_cast<float>(x + dx[i]);
        ys[i] = static_cast<float>(y + dy[i]);
        if (!gaps || cv[i].view < 0 || cv[i].view >= FG_CAM_VIEWS || cv[i].placement == CAM_UNCHANGED ||
            std::isnan(dx[i]))
            continue;
        const float* rc = r->view[cv[i].view].rect;
        float* g = gaps->side[cv[i].view];
        // A vertex that reached this border in B, within one pixel, and now lies inside it
        // uncovers a strip; the widest is kept. With the border at 0, a vertex going from 0 to 3
        // gives 3. Outward moves give negative values, which lose against the initial 0.
        if (x <= rc[0] + 1) g[0] = std::max(g[0], static_cast<float>(x + dx[i] - rc[0]));
        if (y <= rc[1] + 1) g[1] = std::max(g[1], static_cast<float>(y + dy[i] - rc[1]));
        if (x >= rc[2] - 1) g[2] = std::max(g[2], static_cast<float>(rc[2] - (x + dx[i])));
        if (y >= rc[3] - 1) g[3] = std::max(g[3], static_cast<float>(rc[3] - (y + dy[i])));
    }
}

void fg_hud_lerp(const FgPrimList* cur, const FgPrimList* other, float* xs, float* ys, float f, float d) {
    if (!(f > 0 && f < 1) || !cur || !other || !cur->items || !other->items) return;
    // Matches advance in order through both lists, so one primitive of `other` is never used twice
    // and pairs never cross.
    uint32_t cursor = 0;
    for (uint32_t i = 0; i < cur->count && cursor < other->count; ++i) {
        const FgPrim& c = cur->items[i];
        if (c.src[0] || c.src[1] || c.src[2]) continue;
        // Looks at no more than eight primitives without sources past the cursor. A failed search
        // leaves the cursor in place, so one new element does not spoil the matches after it.
        int examined = 0;
        uint32_t match = other->count;
        for (uint32_t j = cursor; j < other->count && examined < 8; ++j) {
            const FgPrim& o = other->items[j];
            if (o.src[0] || o.src[1] || o.src[2]) continue;
            ++examined;
            if (o.key == c.key && o.view_key == c.view_key) {
                match = j;
                break;
            }
        }
        if (match == other->count) continue;
        // Consumed even if the distance test below rejects the pair.
        cursor = match + 1;
        const FgPrim& o = other->items[match];
        bool within = true, differs = false;
        for (int k = 0; k < 3; ++k) {
            // The limit applies to each axis of each vertex separately; one vertex beyond it holds
            // back the whole primitive.
            within &= std::fabs(o.sx[k] - c.sx[k]) <= d && std::fabs(o.sy[k] - c.sy[k]) <= d;
            differs |= o.sx[k] != c.sx[k] || o.sy[k] != c.sy[k];
        }
        if (!within || !differs) continue;
        for (int k = 0; k < 3; ++k) {
            xs[3 * i + k] = c.sx[k] + (o.sx[k] - c.sx[k]) * f;
            ys[3 * i + k] = c.sy[k] + (o.sy[k] - c.sy[k]) * f;
        }
    }
}

void fg_hud_match(const FgPrimList* cur, const FgPrimList* other, uint8_t* flags, float d) {
    if (!cur) return;
    // Cleared before `other` is checked, so without a second list the flags still come out as
    // zero.
    std::memset(flags, 0, cur->count);
    if (!other) return;
    std::vector<float> xs, ys;
    try {
        xs.resize(3 * static_cast<size_t>(cur->count));
        ys.resize(3 * static_cast<size_t>(cur->count));
    } catch (const std::bad_alloc&) {
        return;
    }
    // Seeded with the current positions, so any later difference means fg_hud_lerp moved that
    // vertex.
    for (uint32_t i = 0; i < cur->count; ++i)
        for (int k = 0; k < 3; ++k) {
            xs[3 * i + k] = cur->items[i].sx[k];
            ys[3 * i + k] = cur->items[i].sy[k];
        }
    fg_hud_lerp(cur, other, xs.data(), ys.data(), 0.5f, d);
    for (uint32_t i = 0; i < cur->count; ++i) {
        const FgPrim& c = cur->items[i];
        const float w = std::max({c.sx[0], c.sx[1], c.sx[2]}) - std::min({c.sx[0], c.sx[1], c.sx[2]});
        const float h = std::max({c.sy[0], c.sy[1], c.sy[2]}) - std::min({c.sy[0], c.sy[1], c.sy[2]});
        // Primitives wider or taller than 48 pixels are never flagged, although fg_hud_lerp itself
        // has no size limit.
        if (w > 48 || h > 48) continue;
        for (int k = 0; k < 3; ++k)
            if (xs[3 * i + k] != c.sx[k] || ys[3 * i + k] != c.sy[k]) flags[i] = 1;
    }
}

} // extern "C"
