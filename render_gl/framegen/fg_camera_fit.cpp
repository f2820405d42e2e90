/*
 * Finds, for each view key in list B, the rotation and shift that carry A's vertices onto B's, and
 * labels B's vertices with how they are placed. fg_cam_fit drives it: it lists the views, has
 * fit_view pair vertices by source id, sample three-pair models, refit on the inliers and check
 * the limits, then lets post_pass settle triangles with mixed corners. The two affine functions
 * read the finished result and give a view's motion at phase t. Gathering, pairing and the final
 * vertex lookup share the order of entry_cmp, so a change to it affects all three.
 */
#include "render_gl/framegen/fg_camera_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "render_gl/framegen/fg_camera_math.h"

using namespace psx::gl::fgcam;

namespace {

constexpr uint32_t kSeedMix = 0x9E3779B9u;

// Leaves h out, so entries that differ only in h count as the same vertex. Exact float comparison
// is enough because a vertex is looked up with the same values it was gathered from.
inline int entry_cmp(const CamEntry& a, const CamEntry& b) {
    if (a.id != b.id) return a.id < b.id ? -1 : 1;
    if (a.x != b.x) return a.x < b.x ? -1 : 1;
    if (a.y != b.y) return a.y < b.y ? -1 : 1;
    if (a.z != b.z) return a.z < b.z ? -1 : 1;
    return 0;
}

// A source id of 0 means the corner has none.
bool has_source(const FgPrim& p) { return p.src[0] || p.src[1] || p.src[2]; }

// A vertex in A and its counterpart in B. b_index points into the sorted B entries; reach2 and
// inlier start at 0 and are filled in by fit_view, reach2 before any model is tested.
struct Pair {
    float a[3];
    float b[3];
    float h;
    uint32_t b_index;
    uint8_t inlier;
    double reach2; // squared distance that moves b by the tolerance on screen
};

// Maps A to B as b = R(q) * a + t, with the quaternion's real part first. The default is no
// motion.
struct Model {
    double q[4] = {1, 0, 0, 0};
    double t[3] = {0, 0, 0};
};

// A step of d at depth z covers about d * h / z on screen, so the allowed distance is z *
// tolerance / h: depth 1000, h 500 and tolerance 1 give 2 units, stored as 4. The lower bounds of
// 1 avoid a zero radius and a division by zero.
double reach2(const Pair& p, float tolerance) {
    const double k = std::max(std::fabs(static_cast<double>(p.b[2])), 1.0) * tolerance /
                     std::max(static_cast<double>(p.h), 1.0);
    return k * k;
}

bool inlier(const Pair& p, const Mat3& r, const Model& m) {
    const Vec3 a{p.a[0], p.a[1], p.a[2]};
    const Vec3 ra = mul(r, a);
    const double dx = ra.x + m.t[0] - p.b[0], dy = ra.y + m.t[1] - p.b[1], dz = ra.z + m.t[2] - p.b[2];
    return dx * dx + dy * dy + dz * dz < p.reach2;
}

// The indices in which refer to pairs and equally to PairPoints, which keeps the same order, so
// they can go straight into fit_pairs.
int count_inliers(const std::vector<Pair>& pairs, const Model& m, std::vector<int>* which) {
    const Mat3 r = quat_matrix(m.q[0], m.q[1], m.q[2], m.q[3]);
    int n = 0;
    if (which) which->clear();
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (!inlier(pairs[i], r, m)) continue;
        ++n;
        if (which) which->push_back(static_cast<int>(i));
    }
    return n;
}

// Inliers of a sample model, or 0 as soon as it cannot have more than `beat`.
int count_inliers_above(const std::vector<Pair>& pairs, const Model& m, int beat) {
    const Mat3 r = quat_matrix(m.q[0], m.q[1], m.q[2], m.q[3]);
    const int total = static_cast<int>(pairs.size());
    int n = 0;
    for (int i = 0; i < total; ++i) {
        // With 100 pairs and 60 to beat, the 40th miss leaves at most 60 possible inliers and ends
        // the count.
        if (inlier(pairs[i], r, m)) ++n;
        else if (n + (total - i - 1) <= beat) return 0;
    }
    return n;
}

// A's and B's positions of every pair, three floats each, as fit_rigid reads them.
struct PairPoints {
    std::vector<float> a, b;
    explicit PairPoints(const std::vector<Pair>& pairs) : a(3 * pairs.size()), b(3 * pairs.size()) {
        for (size_t i = 0; i < pairs.size(); ++i) {
            std::memcpy(&a[3 * i], pairs[i].a, sizeof pairs[i].a);
            std::memcpy(&b[3 * i], pairs[i].b, sizeof pairs[i].b);
        }
    }
};

// On failure out keeps its old content. fit_rigid delivers four quaternion values followed by
// three of translation.
bool fit_pairs(const PairPoints& pts, const int* idx, int n, Model* out) {
    double v[7];
    if (!fit_rigid(pts.a.data(), pts.b.data(), idx, n, v)) return false;
    std::copy(v, v + 4, out->q);
    std::copy(v + 4, v + 7, out->t);
    return true;
}

// Median z of the entries from a 64-bin histogram.
double median_depth(const std::vector<CamEntry>& e) {
    if (e.empty()) return 0;
    float lo = e[0].z, hi = e[0].z;
    for (const CamEntry& x : e) {
        lo = std::min(lo, x.z);
        hi = std::max(hi, x.z);
    }
    // Equal depths would make the span zero and the division below invalid.
    if (lo == hi) return lo;
    const double span = static_cast<double>(hi) - lo;
    uint32_t bins[64] = {};
    for (const CamEntry& x : e) {
        // The factor just under 64 keeps the largest z in bin 63.
        int bin = static_cast<int>((x.z - static_cast<double>(lo)) / span * 63.999);
        ++bins[std::clamp(bin, 0, 63)];
    }
    uint64_t running = 0;
    int k = 0;
    for (; k < 64; ++k) {
        running += bins[k];
        if (2 * running >= e.size()) break;
    }
    // Returns the centre of the bin that reaches half the entries: with z from 0 to 640 and bin
    // 10, that is 105.
    return lo + span * (k + 0.5) / 64.0;
}

// prims counts only triangles with a source, and decides later whether a failure of this view
// matters.
struct ViewWork {
    uint32_t key = 0;
    uint32_t prims = 0;
};

// Pairs B's entries with A's of the same source id: the nearest, unless a second is close.
void pair_entries(const std::vector<CamEntry>& ea, const std::vector<CamEntry>& eb, std::vector<Pair>* pairs) {
    // Walking B in its sorted order leaves the pairs sorted the same way, which the binary search
    // in fit_view depends on. One A entry may serve several B entries.
    for (size_t i = 0; i < eb.size(); ++i) {
        const CamEntry& b = eb[i];
        const auto first = std::lower_bound(ea.begin(), ea.end(), b.id,
                                            [](const CamEntry& e, uint32_t id) { return e.id < id; });
        double best = -1, second = -1;
        const CamEntry* best_e = nullptr;
        for (auto it = first; it != ea.end() && it->id == b.id; ++it) {
            const double dx = static_cast<double>(it->x) - b.x, dy = static_cast<double>(it->y) - b.y,
                         dz = static_cast<double>(it->z) - b.z;
            const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (!best_e || d < best) {
                if (best_e) second = best;
                best = d;
                best_e = &*it;
            } else if (second < 0 || d < second) {
                second = d;
            }
        }
        // The nearest must be at most half as far as the runner-up: distances 3 and 6 make a pair,
        // 3 and 5 are ambiguous and are dropped.
        if (!best_e || (second >= 0 && !(best <= 0.5 * second))) continue;
        pairs->push_back(Pair{{best_e->x, best_e->y, best_e->z}, {b.x, b.y, b.z}, b.h, static_cast<uint32_t>(i), 0, 0});
    }
}

// The view's fit; null when it succeeds, else its reason.
const char* fit_view(const FgPrimList* a, const FgPrimList* b, const CamFitParams* p, CamFitView* v,
                     int view_index, CamVertex* vertices) {
    const uint32_t na = a ? a->count : 0;
    // gather writes all corners before it removes duplicates, so both buffers need room for three
    // entries per triangle; the resize then trims them to what is left.
    std::vector<CamEntry> ea(3 * static_cast<size_t>(na)), eb(3 * static_cast<size_t>(b->count));
    ea.resize(na ? gather(a, v->key, ea.data()) : 0);
    eb.resize(gather(b, v->key, eb.data()));
    v->sources = static_cast<uint32_t>(eb.size());
    std::vector<Pair> pairs;
    pair_entries(ea, eb, &pairs);
    for (Pair& q : pairs) q.reach2 = reach2(q, p->inlier_tolerance);
    v->pairs = static_cast<uint32_t>(pairs.size());
    if (pairs.size() < p->min_count) return "few pairs";
    if (p->iterations < 1) return "no consistent camera";

    const uint32_t n = static_cast<uint32_t>(pairs.size());
    const PairPoints pts(pairs);
    // The seed depends only on the pair count, so the same input gives the same samples and the
    // same fit.
    uint32_t s = n ^ kSeedMix;
    Model best;
    int best_inliers = 0;
    for (uint32_t it = 0; it < p->iterations; ++it) {
        int idx[3];
        for (int& k : idx) {
            s = s * 1664525u + 1013904223u;
            // The low bits of such a generator repeat after short periods, so they are shifted out
            // before the remainder is taken.
            k = static_cast<int>((s >> 8) % n);
        }
        // A repeated index leaves fewer than three distinct pairs. The draw still uses up one
        // iteration.
        if (idx[0] == idx[1] || idx[0] == idx[2] || idx[1] == idx[2]) continue;
        Model m;
        if (!fit_pairs(pts, idx, 3, &m)) continue;
        const int c = count_inliers_above(pairs, m, best_inliers);
        if (c > best_inliers) {
            best_inliers = c;
            best = m;
        }
    }
    // A usable model needs at least three agreeing pairs, as many as one sample holds.
    if (best_inliers <= 2) return "no consistent camera";
    std::vector<int> which;
    // A three-pair model carries the noise of its sample. Refitting on all its inliers evens that
    // out, and the second round works with the inliers of the improved model.
    for (int round = 0; round < 2; ++round) {
        count_inliers(pairs, best, &which);
        Model m;
        if (which.size() >= 3 && fit_pairs(pts, which.data(), static_cast<int>(which.size()), &m)) best = m;
    }
    count_inliers(pairs, best, &which);
    for (int i : which) pairs[i].inlier = 1;
    v->inliers = static_cast<uint32_t>(which.size());
    // Written before the limits are checked, so a rejected view still reports the motion that was
    // found.
    std::copy(best.q, best.q + 4, v->q);
    std::copy(best.t, best.t + 3, v->t);

    const double median = median_depth(eb);
    // The angle of a unit quaternion is twice the arc cosine of its real part. The absolute value
    // treats q and -q as the same turn, and the cap at 1 keeps rounding from pushing acos out of
    // its domain.
    const double turn = 2 * std::acos(std::min(std::fabs(v->q[0]), 1.0));
    const double shift = std::sqrt(v->t[0] * v->t[0] + v->t[1] * v->t[1] + v->t[2] * v->t[2]);
    if (p->min_inlier_share * static_cast<float>(v->pairs) > static_cast<float>(v->inliers)) return "few inliers";
    if (v->inliers < p->min_count) return "few inliers";
    if (turn > p->max_turn) return "camera turned too far";
    // The shift is judged against the scene's depth: with max_move 0.5 and a median of 1000,
    // anything beyond 500 fails. A median of 0 or less skips the test.
    if (median > 0 && shift > median * p->max_move) return "camera moved too far";

    // Pairs follow B's sorted entries, so a vertex finds its own by the same order.
    auto pair_less = [&](const Pair& x, const CamEntry& e) {
        return entry_cmp(eb[x.b_index], e) < 0;
    };
    // Vertices are written only after the limits have passed, so a view that fails leaves its
    // corners unlabelled.
    for (uint32_t i = 0; i < b->count; ++i) {
        const FgPrim& pr = b->items[i];
        if (pr.view_key != v->key) continue;
        for (int k = 0; k < 3; ++k) {
            if (!pr.src[k]) continue;
            CamVertex& cv = vertices[3 * i + k];
            // Camera placement is the default for a corner with a source, including one that found
            // no pair.
            cv.placement = CAM_CAMERA;
            cv.view = static_cast<int8_t>(view_index);
            const CamEntry e{pr.src[k], pr.vx[k], pr.vy[k], pr.vz[k], 0};
            const auto found = std::lower_bound(pairs.begin(), pairs.end(), e, pair_less);
            // lower_bound returns the first pair that is not smaller, which may be another vertex
            // when this one had no match or an ambiguous one.
            if (found == pairs.end() || entry_cmp(eb[found->b_index], e) != 0) continue;
            cv.matched = 1;
            const double dx = static_cast<double>(found->a[0]) - found->b[0],
                         dy = static_cast<double>(found->a[1]) - found->b[1],
                         dz = static_cast<double>(found->a[2]) - found->b[2];
            // With depth 1000 and object_share 0.25, an outlier counts as an object below 251
            // units. The added 1 keeps the limit above zero at depth 0.
            const double moved = std::sqrt(dx * dx + dy * dy + dz * dz);
            // An outlier that moved a little is an object of its own; farther, noise.
            if (!found->inlier && moved < std::fabs(static_cast<double>(pr.vz[k])) * p->object_share + 1) {
                cv.placement = CAM_OBJECT;
                // An object corner keeps its own position from A, since the view's motion does not
                // explain it.
                cv.x = found->a[0];
                cv.y = found->a[1];
                cv.z = found->a[2];
            }
        }
    }
    return nullptr;
}

void reset_vertices(CamVertex* v, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) v[i] = CamVertex{CAM_UNCHANGED, -1, 0, 0, 0, 0};
}

// Runs after the views are settled, because it reads the labels of all three corners together.
void post_pass(const FgPrimList* b, CamVertex* vertices) {
    for (uint32_t i = 0; i < b->count; ++i) {
        CamVertex* v = vertices + 3 * i;
        const FgPrim& pr = b->items[i];
        bool object = false;
        int placed = 0;
        for (int k = 0; k < 3; ++k) {
            object |= v[k].placement == CAM_OBJECT;
            placed += v[k].placement != CAM_UNCHANGED;
        }
        // An unmatched corner got its camera label only by default, so next to an object corner it
        // becomes a neighbour. Matched corners keep theirs.
        if (object)
            for (int k = 0; k < 3; ++k)
                if (v[k].placement == CAM_CAMERA && !v[k].matched) v[k].placement = CAM_NEIGHBOUR;
        // With no corner placed there is no view to borrow, and with three there is nothing to
        // fill.
        if (placed == 1 || placed == 2) {
            const int8_t view = v[2].view >= 0 ? v[2].view : v[1].view >= 0 ? v[1].view : v[0].view;
            for (int k = 0; k < 3; ++k)
                if (v[k].placement == CAM_UNCHANGED && !pr.src[k]) {
                    v[k].placement = CAM_NEIGHBOUR;
                    v[k].view = view;
                }
        }
    }
}

} // namespace

extern "C" {

void fg_cam_defaults(CamFitParams* p) { *p = CamFitParams{64, 1.0f, 0.5f, 24, 0.35f, 0.5f, 0.25f, 0, 0}; }

int src_cmp(const void* a, const void* b) {
    return entry_cmp(*static_cast<const CamEntry*>(a), *static_cast<const CamEntry*>(b));
}

// Returns the count of distinct vertices, sorted by entry_cmp. Corners shared by triangles
// collapse: two triangles with a common edge give six entries, then four.
int gather(const FgPrimList* list, uint32_t view_key, CamEntry* entries) {
    int n = 0;
    for (uint32_t i = 0; i < list->count; ++i) {
        const FgPrim& p = list->items[i];
        if (p.view_key != view_key) continue;
        for (int k = 0; k < 3; ++k)
            if (p.src[k]) entries[n++] = CamEntry{p.src[k], p.vx[k], p.vy[k], p.vz[k], p.h[k]};
    }
    if (n == 0) return 0;
    std::sort(entries, entries + n, [](const CamEntry& a, const CamEntry& b) { return entry_cmp(a, b) < 0; });
    // Compacts in place; out never passes i, so no unread entry is overwritten.
    int out = 1;
    for (int i = 1; i < n; ++i)
        if (entry_cmp(entries[i], entries[out - 1]) != 0) entries[out++] = entries[i];
    return out;
}

// Least-squares rigid fit by the quaternion method: the best rotation is the eigenvector of a
// symmetric 4x4 matrix with the largest eigenvalue. Each index selects a point in both arrays. out
// receives seven values and stays untouched when 0 is returned. A single point gives no rotation
// and a plain shift.
int fit_rigid(const float* src, const float* dst, const int* indices, int count, double* out) {
    if (count < 1) return 0;
    double ma[3] = {}, mb[3] = {};
    for (int k = 0; k < count; ++k)
        for (int c = 0; c < 3; ++c) {
            ma[c] += src[3 * indices[k] + c];
            mb[c] += dst[3 * indices[k] + c];
        }
    for (int c = 0; c < 3; ++c) {
        ma[c] /= count;
        mb[c] /= count;
    }
    // Removing the centroids first separates the rotation from the shift, which is worked out at
    // the end.
    double S[3][3] = {};
    for (int k = 0; k < count; ++k)
        for (int u = 0; u < 3; ++u)
            for (int v = 0; v < 3; ++v)
                S[u][v] += (src[3 * indices[k] + u] - ma[u]) * (dst[3 * indices[k] + v] - mb[v]);
    const double xx = S[0][0], xy = S[0][1], xz = S[0][2], yx = S[1][0], yy = S[1][1], yz = S[1][2], zx = S[2][0],
                 zy = S[2][1], zz = S[2][2];
    double N[4][4] = {{xx + yy + zz, yz - zy, zx - xz, xy - yx},
                      {yz - zy, xx - yy - zz, xy + yx, zx + xz},
                      {zx - xz, xy + yx, -xx + yy - zz, yz + zy},
                      {xy - yx, zx + xz, yz + zy, -xx - yy + zz}};
    // Starts as the identity and collects the rotations, so its columns end up as the
    // eigenvectors.
    double V[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // Jacobi sweeps: each rotation clears one off-diagonal element but can disturb others, so they
    // repeat until the remainder is negligible, at most 50 times.
    for (int sweep = 0; sweep < 50; ++sweep) {
        double off = 0;
        for (int p = 0; p < 4; ++p)
            for (int q = p + 1; q < 4; ++q) off += N[p][q] * N[p][q];
        if (off < 1e-30) break;
        for (int p = 0; p < 4; ++p)
            for (int q = p + 1; q < 4; ++q) {
                // An element this small needs no rotation and would be the divisor in theta.
                if (std::fabs(N[p][q]) < 1e-300) continue;
                const double theta = (N[q][q] - N[p][p]) / (2 * N[p][q]);
                // Takes the smaller of the two possible rotations, at most 45 degrees; theta 0
                // gives t = 1, exactly 45.
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                // N' = Jᵀ N J with J the plane rotation in (p, q).
                for (int k = 0; k < 4; ++k) {
                    const double kp = N[k][p], kq = N[k][q];
                    N[k][p] = c * kp - s * kq;
                    N[k][q] = s * kp + c * kq;
                }
                for (int k = 0; k < 4; ++k) {
                    const double pk = N[p][k], qk = N[q][k];
                    N[p][k] = c * pk - s * qk;
                    N[q][k] = s * pk + c * qk;
                }
                for (int k = 0; k < 4; ++k) {
                    const double kp = V[k][p], kq = V[k][q];
                    V[k][p] = c * kp - s * kq;
                    V[k][q] = s * kp + c * kq;
                }
            }
    }
    int best = 0;
    // The diagonal now holds the eigenvalues. On a tie the first wins, which gives the identity
    // when all are zero.
    for (int i = 1; i < 4; ++i)
        if (N[i][i] > N[best][best]) best = i;
    double q[4] = {V[0][best], V[1][best], V[2][best], V[3][best]};
    const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (!(norm > 0)) return 0;
    // q and -q are the same rotation; choosing a real part of at least 0 makes the result unique.
    const double sign = q[0] < 0 ? -1.0 : 1.0;
    for (double& x : q) x = x / norm * sign;
    const Vec3 ra = mul(quat_matrix(q[0], q[1], q[2], q[3]), Vec3{ma[0], ma[1], ma[2]});
    std::copy(q, q + 4, out);
    // The shift is what remains between B's centroid and A's centroid after rotation.
    out[4] = mb[0] - ra.x;
    out[5] = mb[1] - ra.y;
    out[6] = mb[2] - ra.z;
    return 1;
}

// vertices must have room for three entries per triangle of B, and r and p must be valid. A may be
// null, which simply yields no pairs. Returns the verdict, 1 or 0.
int fg_cam_fit(const FgPrimList* a, const FgPrimList* b, const CamFitParams* p, CamFitResult* r,
               CamVertex* vertices) {
    *r = CamFitResult{};
    r->small_view_freeze = p->small_view_freeze;
    const uint32_t nb = b ? b->count : 0;
    r->prims = nb;
    reset_vertices(vertices, 3 * nb);
    // Clears the labels as well, because views fitted before the failing one have already written
    // theirs.
    auto fail = [&](const char* why) {
        r->verdict = 0;
        r->why = why;
        reset_vertices(vertices, 3 * nb);
        return 0;
    };
    if (nb == 0) return fail("no projections");
    ViewWork views[FG_CAM_VIEWS];
    uint32_t nviews = 0;
    for (uint32_t i = 0; i < nb; ++i) {
        const FgPrim& pr = b->items[i];
        if (!has_source(pr)) continue;
        uint32_t v = 0;
        while (v < nviews && views[v].key != pr.view_key) ++v;
        if (v == nviews) {
            // One view beyond the limit rejects the whole fit, even if the earlier ones would have
            // succeeded.
            if (nviews == FG_CAM_VIEWS) return fail("too many views");
            views[nviews++].key = pr.view_key;
        }
        ++views[v].prims;
    }
    if (nviews == 0) return fail("no projections");
    r->views = nviews;
    bool success = true;
    for (uint32_t v = 0; v < nviews; ++v) {
        CamFitView& cv = r->view[v];
        cv.key = views[v].key;
        // Until a fit is stored, the view reads as not turned.
        cv.q[0] = 1;
        for (uint32_t i = 0; i < nb; ++i)
            if (b->items[i].view_key == cv.key) {
                std::copy(b->items[i].area, b->items[i].area + 4, cv.rect);
                break;
            }
        const char* why;
        // Turns a failed allocation into an ordinary reason, so that this exception does not leave
        // a function with C linkage.
        try {
            why = fit_view(a, b, p, &cv, static_cast<int>(v), vertices);
        } catch (const std::bad_alloc&) {
            why = "out of memory";
        }
        cv.ok = why ? 0 : 1;
        // The reasons are string literals, so the result can hold the pointers without owning
        // them.
        cv.why = why;
        // A small failing view (a HUD model, a minimap) does not spoil the rest.
        if (why && views[v].prims >= p->min_count) {
            success = false;
            // Keeps the first reason from a view large enough to count.
            if (!r->why) r->why = why;
        }
    }
    if (!success) {
        bool any_ok = false;
        for (uint32_t v = 0; v < nviews; ++v) any_ok |= r->view[v].ok != 0;
        // With partial success allowed, one fitted view is enough to keep the result.
        if (!(p->partial_success && any_ok)) return fail(r->why);
        for (uint32_t i = 0; i < 3 * nb; ++i)
            if (vertices[i].view >= 0 && !r->view[vertices[i].view].ok)
                vertices[i] = CamVertex{CAM_UNCHANGED, -1, 0, 0, 0, 0};
        // The overall reason goes because the fit now counts as successful; each failed view keeps
        // its own.
        r->why = nullptr;
    }
    r->verdict = 1;
    post_pass(b, vertices);
    // The four counters add up to three times the triangle count.
    for (uint32_t i = 0; i < 3 * nb; ++i) {
        switch (vertices[i].placement) {
            case CAM_CAMERA: ++r->place_camera; break;
            case CAM_OBJECT: ++r->place_object; break;
            case CAM_NEIGHBOUR: ++r->place_neighbour; break;
            default: ++r->place_unchanged; break;
        }
    }
    return 1;
}

// Maps positions in B to phase t: subtract the full shift, undo the full rotation, then apply the
// partial motion. Without rotation, a shift of 10 at t = 0.5 gives an offset of 5 - 10 = -5, so a
// point at 110 in B lands on 105, halfway from 100. An index out of range returns 0 and leaves the
// outputs alone; the view's ok flag is not consulted.
int fg_view_affine(const CamFitResult* r, int view, float* matrix, float* offset, double t) {
    if (view < 0 || view >= static_cast<int>(r->views)) return 0;
    const CamFitView& v = r->view[view];
    const Mat3 R = quat_matrix(v.q[0], v.q[1], v.q[2], v.q[3]);
    const Mat3 M = mul(partial_rotation(v.q, t), transposed(R));
    const Vec3 mt = mul(M, Vec3{v.t[0], v.t[1], v.t[2]});
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) matrix[3 * i + j] = static_cast<float>(M.m[i][j]);
    offset[0] = static_cast<float>(t * v.t[0] - mt.x);
    offset[1] = static_cast<float>(t * v.t[1] - mt.y);
    offset[2] = static_cast<float>(t * v.t[2] - mt.z);
    return 1;
}

// The same motion applied to positions in A, so there is nothing to undo: in the example above the
// offset is +5 and the point at 100 reaches the same 105.
int fg_view_affine_older(const CamFitResult* r, int view, float* matrix, float* offset, double t) {
    if (view < 0 || view >= static_cast<int>(r->views)) return 0;
    const CamFitView& v = r->view[view];
    const Mat3 M = partial_rotation(v.q, t);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) matrix[3 * i + j] = static_cast<float>(M.m[i][j]);
    for (int i = 0; i < 3; ++i) offset[i] = static_cast<float>(t * v.t[i]);
    return 1;
}

} // extern "C"
