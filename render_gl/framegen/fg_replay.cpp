// The redraw method: a closed frame record drawn again into the current targets, each
// triangle at its position for the generated frame's phase; and the drawing state a record
// starts from.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gpu/sw/sw_renderer.h"
#include "render_gl/framegen/fg_camera_fit.h"
#include "render_gl/framegen/fg_records.h"
#include "render_gl/framegen/fg_replay.h"
#include "render_gl/framegen/fg_reproject.h"
#include "render_gl/framegen/fg_reproject_math.h"
#include "render_gl/draw/gl_backend.h"
#include "render_gl/draw/gl_batch.h"
#include "render_gl/draw/gl_draw_state.h"
#include "render_gl/draw/projected_triangles.h"
#include "render_gl/thread/rt_backend.h"
#include "render_gl/wide/wide_surfaces.h"

namespace psx::gl {

namespace {

// Filled by fg_cam_place; stays blank when a replay did not use it.
CamEdgeGaps s_gaps{};
// Three corners per primitive, relative to the display origin; kept between calls so the storage
// is reused.
std::vector<float> s_xs, s_ys;
bool s_reprojected = false;
// A projected triangle's record is 216 bytes (three 64-byte corners and the rest).
constexpr size_t kProjectedCopy = 256;

uint32_t word(const uint8_t* p, int i) {
    uint32_t w;
    std::memcpy(&w, p + 4 * i, 4);
    return w;
}
int32_t iword(const uint8_t* p, int i) { return static_cast<int32_t>(word(p, i)); }

// These flags hold for one triangle; left set, they would act on the next one too.
void clear_triangle_flags() {
    s_draw.precise = false;
    s_draw.perspective = false;
    s_draw.depth = false;
}

// The area's ends are inclusive and the display's are not: an area ending at x 319 misses a
// display that starts at 320.
bool overlaps(const int32_t* area, const int32_t* d) {
    return area[2] >= d[0] && area[0] < d[0] + d[2] && area[3] >= d[1] && area[1] < d[1] + d[3];
}

// Words of the payload that give vertex k's x and y, per triangle op.
void corner_words(int op, int k, int* xw, int* yw) {
    // Corner 2 of a kRtTexTri, for example, sits in words 8 and 9.
    const int stride = op == kRtFlatTri ? 2 : op == kRtGouraudTri ? 3 : op == kRtTexTri ? 4 : 5;
    *xw = stride * k;
    *yw = stride * k + 1;
}

// Draws one recorded triangle with its corners at xs, ys (VRAM coordinates); rx, ry are where
// the record saw them.
void draw_triangle(const FgOp& o, const float* xs, const float* ys, const float* rx, const float* ry) {
    if (o.op == kRtProjected) {
        // One copy per triangle and frame: on the stack, not the heap.
        alignas(8) uint8_t copy[kProjectedCopy];
        // The payload must reach the end of the third corner's w (152 bytes) and must not exceed
        // the stack copy.
        if (o.len < 64 * 2 + 3 * sizeof(double) || o.len > sizeof copy) return;
        std::memcpy(copy, o.payload, o.len);
        for (int k = 0; k < 3; ++k) {
            // The corner is in clip coordinates: a screen move of d is a clip move of d * w,
            // and w stays for the clipping and the perspective.
            double v[3];
            std::memcpy(v, copy + 64 * k, sizeof v);
            // With clip x 50000 and w 500 the corner shows at 100; a move to 103 adds 3 * 500, and
            // 51500 / 500 is 103. At w 0 nothing moves.
            v[0] += (static_cast<double>(xs[k]) - rx[k]) * v[2];
            v[1] += (static_cast<double>(ys[k]) - ry[k]) * v[2];
            std::memcpy(copy + 64 * k, v, 2 * sizeof(double));
        }
        rth_dispatch(o.op, copy, o.len);
        return;
    }
    // 19 words hold the longest of these layouts, kRtShadedTexTri; a shorter payload leaves zeros
    // behind it.
    uint32_t w[19] = {};
    std::memcpy(w, o.payload, std::min<size_t>(o.len, sizeof w));
    int32_t rounded[6], fixed[6];
    const bool moved = fg_replay_round(xs, ys, rounded, fixed);
    for (int k = 0; k < 3; ++k) {
        int xw, yw;
        corner_words(o.op, k, &xw, &yw);
        w[xw] = static_cast<uint32_t>(rounded[2 * k]);
        w[yw] = static_cast<uint32_t>(rounded[2 * k + 1]);
    }
    // Whole-pixel corners need no sub-pixel positions. Where they are needed, they must be set
    // before the dispatch that draws the triangle.
    if (moved) glb_set_precise_triangle(1, fixed[0], fixed[1], fixed[2], fixed[3], fixed[4], fixed[5]);
    rth_dispatch(o.op, reinterpret_cast<const uint8_t*>(w), o.len);
}

// Under reprojection the warp drew the world: only small independent movers of a view are
// drawn again, interpolated between their A and B positions. True with xs, ys set.
bool reprojected_mover(int op, const FgPrimList& prims, uint32_t p, const CamFitResult* fit, const CamVertex* vertices,
                       uint32_t room, double t, uint32_t* views, float* xs, float* ys) {
    // The vertices come three per primitive, so 10 primitives need room for 30.
    if (!fit || !vertices || room < 3ull * prims.count) return false;
    const CamVertex* cv = vertices + 3 * p;
    int view = 4;
    // The first corner with a view from 0 to 3 decides; when there is none, the triangle falls
    // into the shared slot 4.
    for (int k = 0; k < 3 && view == 4; ++k)
        if (cv[k].view >= 0) view = std::min<int>(cv[k].view, 4);
    const uint32_t bit = 1u << view;
    if (!(*views & bit)) {
        // A view is closed to movers until one of its triangles has a camera-placed corner, and
        // that triangle itself is not drawn, so the order of the ops decides which movers appear.
        if (cv[0].placement == CAM_CAMERA || cv[1].placement == CAM_CAMERA || cv[2].placement == CAM_CAMERA)
            *views |= bit;
        return false;
    }
    if (op != kRtTexTri && op != kRtShadedTexTri && op != kRtProjected) return false;
    if (!rp_is_car(prims, *fit, vertices, p)) return false;
    const FgPrim& pr = prims.items[p];
    const float w = std::max({pr.sx[0], pr.sx[1], pr.sx[2]}) - std::min({pr.sx[0], pr.sx[1], pr.sx[2]});
    const float h = std::max({pr.sy[0], pr.sy[1], pr.sy[2]}) - std::min({pr.sy[0], pr.sy[1], pr.sy[2]});
    // Measured at the recorded corners: a triangle 97 wide is left to the warp.
    if (w > 96 || h > 64) return false;
    const float tf = static_cast<float>(t);
    for (int k = 0; k < 3; ++k) {
        const float bz = pr.vz[k];
        // At t 0 this is the fitted vertex's own depth, at t 1 the recorded one.
        const float z = cv[k].z + (bz - cv[k].z) * tf;
        // Both depths are divisors below. The negated form refuses NaN too, and a corner that got
        // no source has depth 0 and fails here.
        if (!(bz >= 1) || !(z >= 1)) return false;
        const float x = cv[k].x + (pr.vx[k] - cv[k].x) * tf;
        const float y = cv[k].y + (pr.vy[k] - cv[k].y) * tf;
        // The recorded place is shifted by the change in projection, so the screen centre is not
        // needed. From x 60 to a recorded 100 at depth 500, t 0.5 gives 80; with h 400 the shift
        // is (0.16 - 0.2) * 400 = -16, so 240 becomes 224.
        xs[k] = pr.sx[k] + (x / z - pr.vx[k] / bz) * pr.h[k];
        ys[k] = pr.sy[k] + (y / z - pr.vy[k] / bz) * pr.h[k];
    }
    return true;
}

} // namespace

bool fg_replay_round(const float* xs, const float* ys, int32_t rounded[6], int32_t fixed[6]) {
    bool moved = false;
    for (int k = 0; k < 3; ++k) {
        const double v[2] = {xs[k], ys[k]};
        for (int c = 0; c < 2; ++c) {
            // Halves go up: 10.5 gives 11 and -10.5 gives -10. The fixed value below has 16
            // fraction bits, 10.25 giving 671744, and fits 32 bits only for coordinates from
            // -32768 to below 32768.
            rounded[2 * k + c] = static_cast<int32_t>(std::floor(v[c] + 0.5));
            fixed[2 * k + c] = static_cast<int32_t>(std::lround(65536.0 * v[c]));
            // One coordinate with a fraction marks the whole triangle.
            moved |= rounded[2 * k + c] != v[c];
        }
    }
    return moved;
}

FgDrawState fg_state_capture() {
    FgDrawState s{};
    s.semi_enabled = s_draw.semi_enabled ? 1 : 0;
    s.semi_mode = s_draw.semi_mode;
    s.mask_set = s_draw.set_mask ? 1 : 0;
    s.mask_check = s_draw.check_mask ? 1 : 0;
    // Four 5-bit fields, lowest first: 67 unpacks to 3, 2, 0, 0. fg_state_apply packs them back.
    for (int i = 0; i < 4; ++i) s.window[i] = static_cast<int32_t>((s_draw.texture_window >> (5 * i)) & 31u);
    s.mod[0] = s_draw.mod_r;
    s.mod[1] = s_draw.mod_g;
    s.mod[2] = s_draw.mod_b;
    s.mod[3] = s_draw.raw ? 1 : 0;
    s.area[0] = s_draw.area_x0;
    s.area[1] = s_draw.area_y0;
    s.area[2] = s_draw.area_x1;
    s.area[3] = s_draw.area_y1;
    s.offset[0] = s_draw.offset_x;
    s.offset[1] = s_draw.offset_y;
    // Keeps just whether a wide target was bound; its framebuffer is supplied afresh when the
    // state is applied.
    s.wide_active = s_wide_cfg.target_fbo ? 1 : 0;
    s.wide_x = s_wide_cfg.target_x;
    s.wide_view[0] = s_wide_cfg.view_on;
    s.wide_view[1] = s_wide_cfg.anchor;
    s.wide_view[2] = s_wide_cfg.inset_left;
    s.wide_view[3] = s_wide_cfg.inset_right;
    rth_composite_get(s.composite);
    return s;
}

void fg_state_apply(const FgDrawState& s, unsigned wide_fbo) {
    glb_set_semi_transparency(s.semi_enabled, s.semi_mode & 3);
    glb_set_mask_bits(s.mask_set, s.mask_check);
    uint32_t window = 0;
    for (int i = 0; i < 4; ++i) window |= (static_cast<uint32_t>(s.window[i]) & 31u) << (5 * i);
    glb_set_texture_window(window);
    glb_set_color_modulation(s.mod[0], s.mod[1], s.mod[2], s.mod[3]);
    glb_set_draw_area(s.area[0], s.area[1], s.area[2], s.area[3]);
    glb_set_draw_offset(s.offset[0], s.offset[1]);
    glb_wide_set_view(s.wide_view[0], s.wide_view[1], s.wide_view[2], s.wide_view[3]);
    if (s_wide_cfg.target_fbo != wide_fbo) {
        // Triangles still batched belong to the old target and must be drawn before it changes.
        flush_batches(kSiteFrameGen);
        s_wide_cfg.target_fbo = wide_fbo;
    }
    s_wide_cfg.target_x = s.wide_x;
    rth_composite_set(s.composite);
    clear_triangle_flags();
}

// Corner positions are settled first for the whole list; then the log runs in order from the
// record's start state, with state ops replayed between the draws. The drawing state is left as
// the last op set it, so a caller that needs the old one must capture it first.
void fg_replay(const FgFrameRecord* other, const FgFrameRecord* rec, unsigned wide_fbo, double t) {
    s_gaps = CamEdgeGaps{};
    const uint32_t n = rec->prims.count;
    bool placed = false;
    CamFitResult* fit = nullptr;
    const CamVertex* vertices = nullptr;
    uint32_t room = 0;
    fg_fit_state(&fit, &vertices, &room);
    uint32_t hud_count = 0;
    const uint8_t* hud = s_reprojected ? rp_hud_flags(&hud_count) : nullptr;
    // Flags made for a list of another length cannot be matched to these primitives and are not
    // used.
    const bool hud_mode = s_reprojected && other && hud && hud_count == n;
    if (hud_mode) {
        try {
            s_xs.resize(3 * static_cast<size_t>(n));
            s_ys.resize(3 * static_cast<size_t>(n));
            for (uint32_t i = 0; i < n; ++i)
                for (int k = 0; k < 3; ++k) {
                    s_xs[3 * i + k] = rec->prims.items[i].sx[k];
                    s_ys[3 * i + k] = rec->prims.items[i].sy[k];
                }
            fg_hud_lerp(&rec->prims, &other->prims, s_xs.data(), s_ys.data(), static_cast<float>(1 - t), 24);
            placed = true;
        } catch (const std::bad_alloc&) {
            // Without positions the flagged triangles go through the mover test like the others.
            placed = false;
        }
    } else if (!s_reprojected && fit && vertices && room >= 3ull * n) {
        try {
            s_xs.resize(3 * static_cast<size_t>(n));
            s_ys.resize(3 * static_cast<size_t>(n));
            fg_cam_place(&rec->prims, fit, vertices, s_xs.data(), s_ys.data(), &s_gaps, t);
            // Runs after fg_cam_place because both work on the same arrays.
            if (other) fg_hud_lerp(&rec->prims, &other->prims, s_xs.data(), s_ys.data(), static_cast<float>(1 - t), 24);
            placed = true;
        } catch (const std::bad_alloc&) {
            // Triangles are then drawn at their recorded corners.
            placed = false;
        }
    }
    const int32_t* d = rec->display;
    // The recorded wide target counts only if it stood for this display; otherwise the replay
    // starts with none.
    const bool wide_here = rec->start.wide_active && rec->start.wide_x == d[0];
    fg_state_apply(rec->start, wide_here ? wide_fbo : 0);
    bool drawn = false;
    uint32_t views = 0; // the reprojection's views that have shown a camera-placed triangle
    for (uint32_t i = 0; i < rec->ops; ++i) {
        const FgOp o = fg_record_op_at(*rec, i);
        // The low four bits of sub carry the classification: 13 gives classified 1, tagged 0 and
        // phase 3.
        t_rt_class.classified = o.sub & 1;
        t_rt_class.tagged = (o.sub >> 1) & 1;
        t_rt_class.phase = (o.sub >> 2) & 3;
        switch (o.op) {
            // Skipped because it holds the recorded positions; draw_triangle sets its own from the
            // new ones.
            case kRtPrecise: break;
            case kRtFillRect: {
                // Triangles alone raise drawn, so a fill that comes before the first redrawn
                // triangle is left out, even after rectangles or lines.
                if (s_reprojected || !drawn || o.len < 16) break;
                const int32_t x = iword(o.payload, 0), y = iword(o.payload, 1);
                // Inclusive ends, as overlaps expects: x 0 and width 320 end at 319.
                const int32_t area[4] = {x, y, x + iword(o.payload, 2) - 1, y + iword(o.payload, 3) - 1};
                if (overlaps(area, d)) rth_dispatch(o.op, o.payload, o.len);
                break;
            }
            case kRtFlatTri:
            case kRtGouraudTri:
            case kRtTexTri:
            case kRtShadedTexTri:
            case kRtProjected: {
                const int32_t p = i < rec->map_capacity && rec->map ? rec->map[i] : -1;
                // The triangle's draw area missed the display or it has no note. Flags set for it
                // must still be cleared.
                if (p < 0) {
                    clear_triangle_flags();
                    break;
                }
                const FgPrim& pr = rec->prims.items[p];
                float rx[3], ry[3];
                for (int k = 0; k < 3; ++k) {
                    rx[k] = pr.sx[k] + static_cast<float>(d[0]);
                    ry[k] = pr.sy[k] + static_cast<float>(d[1]);
                }
                // Under reprojection, flagged primitives with settled positions are drawn the
                // normal way; the rest must pass reprojected_mover.
                if (s_reprojected && !(hud_mode && placed && hud[p])) {
                    float xs[3], ys[3];
                    if (reprojected_mover(o.op, rec->prims, static_cast<uint32_t>(p), fit, vertices, room, t, &views, xs,
                                          ys)) {
                        for (int k = 0; k < 3; ++k) {
                            xs[k] += static_cast<float>(d[0]);
                            ys[k] += static_cast<float>(d[1]);
                        }
                        draw_triangle(o, xs, ys, rx, ry);
                        drawn = true;
                    }
                } else {
                    float xs[3], ys[3];
                    bool number = true;
                    for (int k = 0; k < 3; ++k) {
                        xs[k] = (placed ? s_xs[3 * p + k] : pr.sx[k]) + static_cast<float>(d[0]);
                        ys[k] = (placed ? s_ys[3 * p + k] : pr.sy[k]) + static_cast<float>(d[1]);
                        number &= !std::isnan(xs[k]) && !std::isnan(ys[k]);
                    }
                    // One NaN corner leaves the triangle out, before draw_triangle would convert
                    // it to an integer.
                    if (number) {
                        draw_triangle(o, xs, ys, rx, ry);
                        drawn = true;
                    }
                }
                clear_triangle_flags();
                break;
            }
            case kRtFlatRect:
            case kRtTexRect:
            case kRtTexRectScaled:
            case kRtLine:
            case kRtShadedLine: {
                if (s_reprojected) break;
                // Rectangles and lines have no primitive, so they stay where they were recorded
                // and are tested against the draw area replayed so far.
                const int32_t area[4] = {s_draw.area_x0, s_draw.area_y0, s_draw.area_x1, s_draw.area_y1};
                if (overlaps(area, d)) rth_dispatch(o.op, o.payload, o.len);
                break;
            }
            case kRtWideTarget:
                flush_batches(kSiteFrameGen);
                // A wide target of another display becomes none, which keeps its drawing out of
                // wide_fbo.
                s_wide_cfg.target_fbo = o.len >= 4 && iword(o.payload, 0) == d[0] ? wide_fbo : 0;
                break;
            case kRtWideTargetOff:
                flush_batches(kSiteFrameGen);
                s_wide_cfg.target_fbo = 0;
                break;
            case kRtWideClear:
            case kRtWideClearMargins:
                // The wide slot of this display stands for the generated wide surface now.
                if (!s_reprojected && wide_fbo && o.len >= 4 && iword(o.payload, 0) == d[0])
                    rth_dispatch(o.op, o.payload, o.len);
                break;
            // State ops such as the draw area and offset land here; later draws depend on them.
            default: rth_dispatch(o.op, o.payload, o.len); break;
        }
    }
    t_rt_class = RtClassification{};
    // What is still batched must reach these targets before a caller can bind others.
    flush_batches(kSiteFrameGen);
}

const CamEdgeGaps& fg_replay_gaps() { return s_gaps; }
// Holds for later replays until set again.
void fg_replay_set_reprojected(bool on) { s_reprojected = on; }

} // namespace psx::gl
