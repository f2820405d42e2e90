/*
 * Sorts the triangles and rectangles of recorded frames into flat vertex lists in which each
 * vertex carries a position, an inverse depth, a class and a view. Both classifiers walk the
 * recorded commands in order, push rectangles as copied quads, and choose a triangle's class from
 * its sources, its depths and the camera fit. The newer frame has a placement per vertex; the
 * older one borrows placements from it by source id. View projections and the largest view area
 * have to be computed first, because the classifiers take them as input. A failed list allocation
 * ends a build with a result of 0.
 */
#include "render_gl/framegen/fg_reproject_math.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "render_gl/thread/rt_backend.h"

namespace psx::gl {

namespace {

// A view under 15 % of the largest view's area counts as small: beside a 320 by 240 view the limit
// is 11520 pixels, so a 120 by 90 view (10800) is small.
constexpr float kSmallViewShare = 0.15f;

bool is_triangle_op(int op) {
    return op == kRtFlatTri || op == kRtGouraudTri || op == kRtTexTri || op == kRtShadedTexTri || op == kRtProjected;
}
bool is_rect_op(int op) { return op == kRtFlatRect || op == kRtTexRect || op == kRtTexRectScaled; }

int32_t iword(const uint8_t* p, int i) {
    int32_t w;
    std::memcpy(&w, p + 4 * i, 4);
    return w;
}

float view_area(const CamFitView& v) { return (v.rect[2] - v.rect[0]) * (v.rect[3] - v.rect[1]); }

bool any_source(const FgPrim& p) { return p.src[0] || p.src[1] || p.src[2]; }

void extent(const FgPrim& p, float* w, float* h) {
    *w = std::max({p.sx[0], p.sx[1], p.sx[2]}) - std::min({p.sx[0], p.sx[1], p.sx[2]});
    *h = std::max({p.sy[0], p.sy[1], p.sy[2]}) - std::min({p.sy[0], p.sy[1], p.sy[2]});
}

struct Builder {
    std::vector<float>& list;
    bool ok = true;
    void vertex(float x, float y, float iz, int cls, int view) {
        // The list is in buffer texels, two per display pixel in each direction: display position
        // (10, 20) is stored as (20, 40). Class and view travel as floats so that one vertex is
        // five equal components.
        const float v[kRpFloatsPerVertex] = {2 * x, 2 * y, iz, static_cast<float>(cls), static_cast<float>(view)};
        try {
            if (list.capacity() == 0) list.reserve(327680);
            list.insert(list.end(), v, v + kRpFloatsPerVertex);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    // Screen positions of the primitive offset by dx, with per-vertex inverse depths.
    void triangle(const FgPrim& p, float dx, const float iz[3], int cls, int view) {
        for (int k = 0; k < 3; ++k) vertex(p.sx[k] + dx, p.sy[k], iz[k], cls, view);
    }
    void flat(const FgPrim& p, float dx, int cls, int view, float iz = 0) {
        const float z[3] = {iz, iz, iz};
        triangle(p, dx, z, cls, view);
    }
    void quad(float x0, float y0, float x1, float y1) {
        if (ok) ok = rp_push_quad(list, 2 * x0, 2 * y0, 2 * x1, 2 * y1) != 0;
    }
    // A rectangle command of the record as its screen quad; false for any other command.
    bool rect(const FgOp& o, const FgFrameRecord& rec, float dx) {
        if (!is_rect_op(o.op) || o.len < 16) return false;
        // Rectangle payloads hold positions that still include the display origin, while sx and sy
        // of a primitive are used without subtracting it. With display[0] = 320, x = 330 and no
        // margin the quad starts at 10.
        const float x = static_cast<float>(iword(o.payload, 0) - rec.display[0]) + dx;
        const float y = static_cast<float>(iword(o.payload, 1) - rec.display[1]);
        quad(x, y, x + static_cast<float>(iword(o.payload, 2)), y + static_cast<float>(iword(o.payload, 3)));
        return true;
    }
};

// The view with this primitive's view key that counts as a camera view; -1 none.
int key_view(const CamFitResult& fit, const RpViewProjection& vp, uint32_t key, float largest) {
    // The first view with the key decides: if it fails the tests the answer is -1 and the search
    // does not go on. The fourth projection component must be set, since without it the view's
    // offsets and distance are placeholders rather than means.
    for (uint32_t j = 0; j < fit.views && j < FG_CAM_VIEWS; ++j) {
        const CamFitView& v = fit.view[j];
        if (v.key != key) continue;
        if (v.ok && vp.v[j][3] != 0 && view_area(v) >= kSmallViewShare * largest) return static_cast<int>(j);
        return -1;
    }
    return -1;
}

// Small 2D elements and bits drawn in small views: copied unmoved over whatever lies below.
void small_elements(Builder& out, const FgFrameRecord& rec, float dx, float largest, const uint8_t* hud_flags) {
    // rp_classify_newer runs this after its main pass, so these copies come later in the list than
    // the warped triangles at the same place.
    for (uint32_t i = 0; i < rec.ops; ++i) {
        const FgOp o = fg_record_op_at(rec, i);
        if (is_rect_op(o.op) && o.len >= 16) {
            const int32_t w = iword(o.payload, 2), h = iword(o.payload, 3);
            if (w < 161 && h < 121) {
                const float x = static_cast<float>(iword(o.payload, 0) - rec.display[0]) + dx;
                const float y = static_cast<float>(iword(o.payload, 1) - rec.display[1]);
                out.quad(x, y, x + static_cast<float>(w), y + static_cast<float>(h));
            }
            continue;
        }
        if (!is_triangle_op(o.op) || !rec.map || i >= rec.map_capacity || rec.map[i] < 0) continue;
        const uint32_t pi = static_cast<uint32_t>(rec.map[i]);
        const FgPrim& p = rec.prims.items[pi];
        float ew, eh;
        extent(p, &ew, &eh);
        const float area = (p.area[2] - p.area[0]) * (p.area[3] - p.area[1]);
        const bool unsourced_small = !any_source(p) && ew <= 160 && eh <= 120;
        const bool small_view = area > 0 && area < kSmallViewShare * largest;
        if (!unsourced_small && !small_view) continue;
        if (hud_flags && !any_source(p) && hud_flags[pi]) continue;
        out.flat(p, dx, kRpCopy, 0);
    }
}

} // namespace

float rp_pz_scale(const FgFrameRecord& rec) {
    static thread_local std::vector<float> ratios;
    ratios.clear();
    for (uint32_t i = 0; i < rec.prims.count; ++i) {
        const FgPrim& p = rec.prims.items[i];
        for (int k = 0; k < 3; ++k)
            if (p.src[k] && p.vz[k] >= 1 && p.depth[k] >= 1) ratios.push_back(p.vz[k] / p.depth[k]);
    }
    // A handful of vertices says little about the scene's depth scale.
    if (ratios.size() <= 15) return 1;
    // nth_element places only the middle value, without a full sort. An even count gives the upper
    // of the two middle ratios: 16 ratios use index 8, the ninth smallest.
    const size_t mid = ratios.size() / 2;
    std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(mid), ratios.end());
    return ratios[mid];
}

// Each vertex is carried through the camera motion of its view and compared with the position the
// fit gave it. One vertex that is not placed by object, or has no view or no affine, settles the
// answer as 0 even when an earlier one lay far off, so far counts only after all three have
// passed.
int rp_is_car(const FgPrimList& b, const CamFitResult& fit, const CamVertex* vertices, uint32_t i) {
    if (i >= b.count || !vertices) return 0;
    const FgPrim& p = b.items[i];
    bool far = false;
    for (int k = 0; k < 3; ++k) {
        const CamVertex& cv = vertices[3 * i + k];
        if (cv.placement != CAM_OBJECT || cv.view < 0) return 0;
        float m[9], o[3];
        if (!fg_view_affine(&fit, cv.view, m, o, 0.0)) return 0;
        const float bx = p.vx[k], by = p.vy[k], bz = p.vz[k];
        const float ax = m[0] * bx + m[1] * by + m[2] * bz + o[0];
        const float ay = m[3] * bx + m[4] * by + m[5] * bz + o[1];
        const float az = m[6] * bx + m[7] * by + m[8] * bz + o[2];
        const float dx = ax - cv.x, dy = ay - cv.y, dz = az - cv.z;
        // The tolerance grows with depth: at vz = 1000 it is 1001 * 0.04, about 40 units. The
        // added 1 keeps it above zero at depth 0, and comparing squares avoids a square root.
        const float limit = (std::fabs(bz) + 1) * 0.04f;
        if (dx * dx + dy * dy + dz * dz > limit * limit) far = true;
    }
    return far ? 1 : 0;
}

int rp_push_quad(std::vector<float>& list, float x0, float y0, float x1, float y1) {
    const float corners[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}};
    try {
        if (list.capacity() == 0) list.reserve(327680);
        for (const auto& c : corners) {
            const float v[kRpFloatsPerVertex] = {c[0], c[1], 0, kRpCopy, 0};
            list.insert(list.end(), v, v + kRpFloatsPerVertex);
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int rp_float_cmp(const void* a, const void* b) {
    const float x = *static_cast<const float*>(a), y = *static_cast<const float*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

int rp_vm_cmp(const void* a, const void* b) {
    // The ids are unsigned 32-bit values, so a difference could wrap and give the wrong sign. The
    // sort and the search in rp_classify_older both depend on this order.
    const uint32_t x = static_cast<const RpVertexMapEntry*>(a)->id, y = static_cast<const RpVertexMapEntry*>(b)->id;
    return x < y ? -1 : x > y ? 1 : 0;
}

RpViewProjection rp_view_projections(const FgPrimList& b, const CamVertex* vertices) {
    double sum[FG_CAM_VIEWS][3] = {};
    uint32_t count[FG_CAM_VIEWS] = {};
    for (uint32_t i = 0; vertices && i < b.count; ++i) {
        const FgPrim& p = b.items[i];
        for (int k = 0; k < 3; ++k) {
            const CamVertex& cv = vertices[3 * i + k];
            if (cv.placement != CAM_CAMERA || cv.view < 0 || cv.view >= FG_CAM_VIEWS) continue;
            if (!(p.vz[k] >= 1) || !(p.h[k] > 0)) continue;
            // Undoes the perspective projection to recover the screen offset. With h = 256, vx =
            // 100 and vz = 400 the projected part is 64; a vertex seen at sx = 224 therefore votes
            // for an offset of 160.
            sum[cv.view][0] += p.sx[k] - p.h[k] * p.vx[k] / p.vz[k];
            sum[cv.view][1] += p.sy[k] - p.h[k] * p.vy[k] / p.vz[k];
            sum[cv.view][2] += p.h[k];
            ++count[cv.view];
        }
    }
    RpViewProjection out{};
    for (int v = 0; v < FG_CAM_VIEWS; ++v) {
        if (!count[v]) {
            out.v[v][2] = 1;
            continue;
        }
        for (int c = 0; c < 3; ++c) out.v[v][c] = static_cast<float>(sum[v][c] / count[v]);
        out.v[v][3] = 1;
    }
    return out;
}

float rp_largest_view_area(const CamFitResult& fit) {
    float largest = 0;
    for (uint32_t v = 0; v < fit.views && v < FG_CAM_VIEWS; ++v) largest = std::max(largest, view_area(fit.view[v]));
    return largest;
}

int rp_classify_newer(const RpClassifyInput& in, std::vector<float>& list) {
    list.clear();
    Builder out{list};
    const FgFrameRecord& b = *in.b;
    const CamFitResult& fit = *in.fit;
    const RpViewProjection& vp = *in.views;
    const float dx = static_cast<float>(in.margin);
    const float small = kSmallViewShare * in.largest;
    auto camera_view = [&](int v) {
        return v >= 0 && v < FG_CAM_VIEWS && static_cast<uint32_t>(v) < fit.views && fit.view[v].ok && vp.v[v][3] != 0;
    };
    for (uint32_t i = 0; i < b.ops && out.ok; ++i) {
        const FgOp o = fg_record_op_at(b, i);
        if (out.rect(o, b, dx)) continue;
        if (!is_triangle_op(o.op) || !b.map || i >= b.map_capacity || b.map[i] < 0) continue;
        const uint32_t pi = static_cast<uint32_t>(b.map[i]);
        const FgPrim& p = b.prims.items[pi];
        const CamVertex* cv = in.vertices + 3 * pi;
        const bool sourced = any_source(p);
        // Rule 1: world geometry of one camera view.
        bool placed = true;
        for (int k = 0; k < 3; ++k) {
            const bool by_camera = cv[k].placement == CAM_CAMERA;
            // An object vertex still counts as world geometry unless rp_is_car finds the triangle
            // moving on its own, since an object that stands still can be warped by the camera
            // like scenery.
            const bool still_object = cv[k].placement == CAM_OBJECT && !rp_is_car(b.prims, fit, in.vertices, pi);
            // All three vertices must share one view, since a triangle is written with a single
            // view number. The lower bound of 1 on vz keeps the reciprocals below finite.
            placed &= (by_camera || still_object) && p.vz[k] >= 1 && cv[k].view == cv[0].view;
        }
        if (placed && camera_view(cv[0].view) && view_area(fit.view[cv[0].view]) >= small) {
            // The reciprocal is stored because 1 / z, unlike z, varies linearly across a
            // triangle's projection, so interpolating it between the corners gives the right depth
            // inside.
            const float iz[3] = {1 / p.vz[0], 1 / p.vz[1], 1 / p.vz[2]};
            out.triangle(p, dx, iz, kRpWorld, cv[0].view);
            continue;
        }
        if (!sourced) {
            // Rule 2: depth-tested geometry without sources, in a camera view of its own key.
            const int j =
                p.depth[0] >= 1 && p.depth[1] >= 1 && p.depth[2] >= 1 ? key_view(fit, vp, p.view_key, in.largest) : -1;
            if (j >= 0) {
                // Recorded depths are brought to the scale of source depths first: depth 500 with
                // a scale of 4 becomes 2000, stored as 0.0005.
                const float iz[3] = {1 / (in.pz_scale * p.depth[0]), 1 / (in.pz_scale * p.depth[1]),
                                     1 / (in.pz_scale * p.depth[2])};
                out.triangle(p, dx, iz, kRpWorld, j);
            } else {
                // Rule 3: 2D.
                out.flat(p, dx, in.hud_flags && in.hud_flags[pi] ? kRpMatched2D : kRpCopy, 0);
            }
            continue;
        }
        int first_view = -1;
        for (int k = 0; k < 3 && first_view < 0; ++k)
            if (cv[k].view >= 0) first_view = cv[k].view;
        // Rule 4: a sourced triangle of a small view.
        if (first_view >= 0 && first_view < FG_CAM_VIEWS && static_cast<uint32_t>(first_view) < fit.views &&
            view_area(fit.view[first_view]) < small) {
            out.flat(p, dx, in.hud_flags && in.hud_flags[pi] ? kRpMatched2D : kRpCopy, 0);
            continue;
        }
        // Rule 5: small movers go to the replay; large ones are warped as if far away.
        float ew, eh;
        // Both limits include their value: a 96 by 64 box goes to the replay, a 97 by 10 box does
        // so only without a usable camera view. The far inverse depth of 1e-6 stands for a depth
        // of a million, where camera translation hardly shifts a point but rotation still does.
        extent(p, &ew, &eh);
        if (ew <= 96 && eh <= 64)
            out.flat(p, dx, kRpNoWarp, 0);
        else if (camera_view(first_view))
            out.flat(p, dx, kRpFar, first_view, kRpFarInverseDepth);
        else
            out.flat(p, dx, kRpNoWarp, 0);
    }
    if (!out.ok) return 0;
    small_elements(out, b, dx, in.largest, in.hud_flags);
    if (in.older && in.older->valid && out.ok) {
        // Exchanges the newer record's wide margin for the older one's: with dx = 54 and margins
        // of 54 and 50, the older elements are offset by 50. The flags are left out below because
        // they are numbered by the newer record's primitives.
        const float odx = dx + static_cast<float>(in.older->wide_margin - b.wide_margin);
        small_elements(out, *in.older, odx, in.largest, nullptr);
    }
    return out.ok ? 1 : 0;
}

int rp_classify_older(const RpClassifyInput& in, std::vector<float>& list) {
    list.clear();
    if (!in.older || !in.older->valid) return 0;
    const FgFrameRecord& a = *in.older;
    const FgFrameRecord& b = *in.b;
    const CamFitResult& fit = *in.fit;
    const RpViewProjection& vp = *in.views;
    const float small = kSmallViewShare * in.largest;
    // The older record has no placements of its own, so each sourced vertex of the newer one is
    // entered under its source id. An id shared by several triangles appears several times, and
    // bsearch may return any of the equal entries.
    std::vector<RpVertexMapEntry> map;
    try {
        for (uint32_t i = 0; i < b.prims.count; ++i)
            for (int k = 0; k < 3; ++k)
                if (b.prims.items[i].src[k])
                    map.push_back(
                        {b.prims.items[i].src[k], in.vertices[3 * i + k].placement, in.vertices[3 * i + k].view});
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (!map.empty()) std::qsort(map.data(), map.size(), sizeof map[0], rp_vm_cmp);
    auto lookup = [&](uint32_t id) -> const RpVertexMapEntry* {
        const RpVertexMapEntry key{id, 0, 0};
        return static_cast<const RpVertexMapEntry*>(std::bsearch(&key, map.data(), map.size(), sizeof key, rp_vm_cmp));
    };
    auto keyed = [&](uint32_t key) {
        for (uint32_t j = 0; j < fit.views && j < FG_CAM_VIEWS; ++j)
            if (fit.view[j].key == key) return static_cast<int>(j);
        return -1;
    };
    Builder out{list};
    const float dx = static_cast<float>(in.margin);
    // The older record's depths need the older record's own ratio; in.pz_scale is not read in this
    // function.
    const float pz = rp_pz_scale(a);
    for (uint32_t i = 0; i < a.ops && out.ok; ++i) {
        const FgOp o = fg_record_op_at(a, i);
        if (out.rect(o, a, dx)) continue;
        if (!is_triangle_op(o.op) || !a.map || i >= a.map_capacity || a.map[i] < 0) continue;
        const FgPrim& p = a.prims.items[a.map[i]];
        if (!p.src[0]) {
            const int j =
                p.depth[0] >= 1 && p.depth[1] >= 1 && p.depth[2] >= 1 ? key_view(fit, vp, p.view_key, in.largest) : -1;
            if (j >= 0) {
                const float iz[3] = {1 / (pz * p.depth[0]), 1 / (pz * p.depth[1]), 1 / (pz * p.depth[2])};
                out.triangle(p, dx, iz, kRpWorld, j);
            } else {
                out.flat(p, dx, kRpCopy, 0);
            }
            continue;
        }
        if (!(p.vz[0] >= 1)) {
            out.flat(p, dx, kRpCopy, 0);
            continue;
        }
        // A vertex whose source id is absent from the newer frame is treated as placed by the
        // camera in the view that has the primitive's key, or in view -1 when no view has it.
        auto where = [&](int k, int* placement) {
            const RpVertexMapEntry* e = lookup(p.src[k]);
            if (e) {
                *placement = e->placement;
                return static_cast<int>(e->view);
            }
            *placement = CAM_CAMERA;
            return keyed(p.view_key);
        };
        int placement0 = 0;
        const int view = where(0, &placement0);
        bool object = placement0 == CAM_OBJECT;
        bool same = true;
        for (int k = 1; k < 3 && !object; ++k) {
            int placement = 0;
            // -2 marks a vertex without a source or with too small a depth. It cannot equal a
            // valid view, so the world branch below, which divides by all three vz, is closed to
            // the triangle.
            const int vk = p.src[k] && p.vz[k] >= 1 ? where(k, &placement) : -2;
            if (placement == CAM_OBJECT && vk != -2) object = true;
            same &= vk == view;
        }
        // One object vertex is enough here and rp_is_car is not asked, so objects that stand still
        // are treated as movers as well.
        if (object) {
            float ew, eh;
            extent(p, &ew, &eh);
            const int j = keyed(p.view_key);
            if (ew <= 96 && eh <= 64)
                out.flat(p, dx, kRpNoWarp, 0);
            else if (j >= 0 && fit.view[j].ok)
                out.flat(p, dx, kRpFar, j, kRpFarInverseDepth);
            else
                out.flat(p, dx, kRpNoWarp, 0);
            continue;
        }
        if (same && view >= 0 && view < FG_CAM_VIEWS && static_cast<uint32_t>(view) < fit.views && fit.view[view].ok &&
            view_area(fit.view[view]) >= small) {
            const float iz[3] = {1 / p.vz[0], 1 / p.vz[1], 1 / p.vz[2]};
            out.triangle(p, dx, iz, kRpWorld, view);
        } else {
            out.flat(p, dx, kRpCopy, 0);
        }
    }
    return out.ok ? 1 : 0;
}

} // namespace psx::gl
