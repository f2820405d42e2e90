/*
 * Checks polygon triangles against the console's size limits and gives the renderer precise
 * positions, depths and perspective factors for them. The vertices are read in place from the
 * command buffer in g_gpu, so the current command must still be there; precise records are looked
 * up by a word's address together with its value. Results go out as renderer state, except in
 * native_wide_projective_draw, which draws the polygon itself. prepare_precise_triangle switches
 * the perspective factors off, so prepare_texture_triangle has to come after it. The native-wide
 * margin widens the draw area that the bounding box test uses.
 */
#include "gpu/commands/triangle_preparation.h"

#include <algorithm>
#include <cstdlib>

#include "gpu/correction_switches.h"
#include "gpu/display_state.h"
#include "gpu/commands/gp0_execute.h"
#include "gpu/gpu_state.h"
#include "gpu/renderer.h"
#include "gpu/seams/enhance.h"
#include "gpu/seams/render_gl.h"
#include "gpu/widescreen/widescreen_packets.h"
#include "machine/gte/pgxp_queries.h"
#include "machine/gte/precision_queries.h"
#include "machine/memory/bus.h"
#include "machine/memory/mod_arenas.h"
#include "machine/seams/enhance.h"
#include "machine/seams/frontend.h"

using namespace psx::gpu;

namespace {

// Bounds for a precise x in 16.16 fixed point, just under 4096 pixels either way. They leave
// headroom in 32 bits for the offset that prepare_precise_triangle adds later.
constexpr int32_t kPreciseXLimitLow = -0x0FFFFFFF;
constexpr int32_t kPreciseXLimitHigh = 0x0FFFFFFE;

bool packet_known() { return g_gpu.gp0_cmd_source_addr != kNoSource; }

// Only meaningful while packet_known() holds. Word 0 is the command word, so k = 4 lies 16 bytes
// after the packet's start.
uint32_t word_addr(int k) { return g_gpu.gp0_cmd_source_addr + 4u * static_cast<uint32_t>(k); }

// Words per polygon vertex: the vertex word, then its colour and texcoord words.
int vertex_stride(uint32_t c0) { return 1 + ((c0 >> 28) & 1) + ((c0 >> 26) & 1); }

// Native-wide correction can restore clamped x values from the GTE's precise records.
bool restoration_possible() {
    return nw_projection_correction() && native_wide_active() && psx::gpu_enhance_seams.ws_nw_configured_offset() > 0 &&
           gr_backend() == GR_BACKEND_OPENGL && packet_known();
}

// The precise record of vertex word k, when it is valid and agrees with the word's y.
bool precise_record(int k, uint32_t w, int32_t y, int32_t* precise_x) {
    GtePrecisionRecord rec{};
    uint16_t depth = 0;
    // A depth of zero counts as no record, even when the load itself succeeds.
    if (!gte_precision_load_word(word_addr(k), w, precise_x, &rec, &depth) || !depth) return false;
    return rec.y == y && *precise_x >= kPreciseXLimitLow && *precise_x <= kPreciseXLimitHigh;
}

// A vertex whose clamped x its precise record explains.
bool restorable_vertex(int k, uint32_t w) {
    const int32_t y = sign_extend(w >> 16, 11);
    // At either end of the signed 11-bit range y may itself have been clamped, and only x can be
    // restored, so such a vertex is refused.
    if (y == 1023 || y == -1024) return false;
    int32_t px = 0;
    if (!precise_record(k, w, y, &px)) return false;
    int32_t x;
    parse_vertex(w, &x, nullptr);
    // The shift rounds down, so -1024.5 becomes -1025 and still passes the lower test. An x that
    // is not at a limit must match the record's whole part exactly.
    const int32_t whole = px >> 16;
    if (x == 1023) return whole >= 1023;
    if (x == -1024) return whole <= -1024;
    return whole == x;
}

// A native-wide triangle whose raw corners span more than VRAM: the console clamped it.
int wide_recovery_needed(int k0, int k1, int k2) {
    if (!nw_projection_correction() || !native_wide_active()) return 0;
    int32_t x[3], y[3];
    const int ks[3] = {k0, k1, k2};
    for (int i = 0; i < 3; ++i) parse_vertex(g_gpu.gp0_cmd_buf[ks[i]], &x[i], &y[i]);
    const int32_t xe = *std::max_element(x, x + 3) - *std::min_element(x, x + 3);
    const int32_t ye = *std::max_element(y, y + 3) - *std::min_element(y, y + 3);
    // The same limits as in gpu_triangle_rejected: a span of 1023 by 511 still fits, 1024 across
    // or 512 down does not.
    return xe >= 1024 || ye > 511 ? 1 : 0;
}

bool draw_area_targets_picture() {
    const auto& g = g_gpu;
    const int32_t left = static_cast<int32_t>(g.draw_area_left), right = static_cast<int32_t>(g.draw_area_right);
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    int32_t bx = 0, bw = 0, full = 0, margin = 0;
    // A layout reported by the widescreen code takes precedence over the display registers. Only
    // the horizontal overlap with it is tested; vertically the draw area just has to be non-empty.
    if (psx::gpu_enhance_seams.ws_local_viewport_layout(&bx, &bw, &full, &margin) && bw > 0)
        return info.height > 0 && right >= bx && left < bx + bw && g.draw_area_bottom >= g.draw_area_top;
    // The draw area's right and bottom are inclusive, the display's far edges exclusive. With a
    // display at x 320 and width 320, a draw area starting at 639 overlaps and one starting at 640
    // does not.
    if (!info.disabled && !info.depth24 && info.width > 0 && info.height > 0) {
        const int32_t dx = static_cast<int32_t>(info.vram_x), dy = static_cast<int32_t>(info.vram_y);
        const int32_t dw = static_cast<int32_t>(info.width), dh = static_cast<int32_t>(info.height);
        if (right >= dx && left < dx + dw && static_cast<int32_t>(g.draw_area_bottom) >= dy &&
            static_cast<int32_t>(g.draw_area_top) < dy + dh)
            return true;
    }
    // Reached when the display is off, in 24-bit mode or empty, and also when the draw area misses
    // it, for example while another buffer is being drawn.
    return in_start_list(g.draw_area_left);
}

// A depth the GTE clamped to 0xFFFF, taken unclamped where PGXP kept it.
float depth_or_unclamped(uint16_t depth, uint32_t addr, uint32_t word) {
    // 0xFFFF is where the depth saturates, so the real value may be larger. Without a positive
    // unclamped value the saturated one is used.
    if (depth == 0xFFFF) {
        const float unclamped = pgxp_get_unclamped_depth(addr, word);
        if (unclamped > 0.0f) return unclamped;
    }
    return static_cast<float>(depth);
}

} // namespace

namespace psx::gpu {

bool native_wide_active() {
    return psx::gpu_enhance_seams.mode() == GPU_WS_MODE_NATIVE_WIDE && !psx::enhance_seams.gpu_ws_present_native_43();
}

// Never returns zero: a display without a width counts as 320 pixels.
int32_t layout_width() {
    int32_t bx = 0, bw = 0, full = 0, margin = 0;
    if (psx::gpu_enhance_seams.ws_local_viewport_layout(&bx, &bw, &full, &margin) && bw > 0) return bw;
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    return info.width ? static_cast<int32_t>(info.width) : 320;
}

void widened_draw_area(int32_t* left, int32_t* right) {
    const int32_t l = static_cast<int32_t>(g_gpu.draw_area_left), r = static_cast<int32_t>(g_gpu.draw_area_right);
    *left = l;
    *right = r;
    const int32_t m = draw_area_wide_x_margin();
    if (m <= 0) return;
    int32_t view[5];
    ws_view_packet(view);
    // The sign of s decides which side gets the extra room. With l = 0, r = 319, m = 53 and a
    // width of 320, s = 10 gives -63 to 372 and s = -10 gives -53 to 382. The right edge is
    // measured from l, and min and max keep the result from being narrower than the real draw
    // area.
    const int32_t s = view[2];
    *left = std::min(l, l - m - std::max(s, 0));
    *right = std::max(r, l + m + layout_width() - 1 - std::min(s, 0));
}

} // namespace psx::gpu

extern "C" {

// Returns 1 when the triangle must be dropped. a and b index both the coordinate arrays and the
// packet's vertices; vertex 1 is always the third corner, as both halves of a quad share it.
int gpu_triangle_rejected(const int32_t* xs, const int32_t* ys, int a, int b) {
    const int v[3] = {a, 1, b};
    const int32_t x_lo = std::min({xs[a], xs[1], xs[b]}), x_hi = std::max({xs[a], xs[1], xs[b]});
    const int32_t y_lo = std::min({ys[a], ys[1], ys[b]}), y_hi = std::max({ys[a], ys[1], ys[b]});
    if (x_hi - x_lo < 1024 && y_hi - y_lo < 512) return 0;
    if (!restoration_possible()) return 1;
    const uint32_t c0 = g_gpu.gp0_cmd_buf[0];
    const int stride = vertex_stride(c0);
    for (int i : v) {
        // With colour and texcoord words the stride is 3, so vertex 2 sits at word 7. One corner
        // that its record cannot explain is enough to reject the whole triangle.
        const int k = i * stride + 1;
        if (!restorable_vertex(k, g_gpu.gp0_cmd_buf[k])) return 1;
    }
    return 0;
}

// Zero means no widening, which widened_draw_area takes as leave the edges alone.
int32_t draw_area_wide_x_margin(void) {
    if (!native_wide_active() || !draw_area_targets_picture()) return 0;
    return psx::gpu_enhance_seams.ws_nw_configured_offset();
}

namespace {

// A vertex with two candidate sources takes the one its single-candidate neighbours agree
// with: the same call site first, else the nearer depth to the first of them.
const uint32_t* pick_candidate(const int counts[3], const GteFgSourceCandidates cands[3], int i) {
    if (counts[i] == 1) return cands[i].candidate[0];
    // With no candidates, or more than two, the vertex stays without a source.
    if (counts[i] != 2) return nullptr;
    const uint32_t* c0 = cands[i].candidate[0];
    const uint32_t* c1 = cands[i].candidate[1];
    const int order[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    const uint32_t* reference = nullptr;
    for (int j : order[i]) {
        if (counts[j] != 1) continue;
        const uint32_t* r = cands[j].candidate[0];
        if (r[1] == c0[1]) return c0;
        if (r[1] == c1[1]) return c1;
        if (!reference) reference = r;
    }
    if (!reference) return nullptr;
    // The subtraction is done in 64 bits because the difference of two 32-bit depths can overflow.
    // On a tie the first candidate wins.
    const auto gap = [&](const uint32_t* c) {
        return std::llabs(static_cast<long long>(static_cast<int32_t>(c[4])) - static_cast<int32_t>(reference[4]));
    };
    return gap(c1) < gap(c0) ? c1 : c0;
}

void send_fg_sources(const int ks[3], const int32_t* xs, const int32_t* ys) {
    int counts[3];
    GteFgSourceCandidates cands[3] = {};
    // All three lookups must finish before any choice is made, since pick_candidate compares a
    // vertex with its neighbours.
    for (int i = 0; i < 3; ++i) counts[i] = gte_fg_source_lookup(g_gpu.gp0_cmd_buf[ks[i]], &cands[i]);
    uint32_t ids[3] = {};
    int32_t view[9] = {}, h[3] = {};
    for (int i = 0; i < 3; ++i) {
        // A vertex without a chosen source keeps id, view position and h at zero, and the triangle
        // is still sent.
        const uint32_t* c = pick_candidate(counts, cands, i);
        if (!c) continue;
        ids[i] = c[0];
        for (int k = 0; k < 3; ++k) view[3 * i + k] = static_cast<int32_t>(c[2 + k]);
        h[i] = static_cast<int32_t>(c[5]);
    }
    psx::gpu_render_gl_seams.gl_renderer_fg_source(ids, view, h, xs, ys);
}

} // namespace

// Returns 1 when the bounding box lies wholly outside the widened draw area. Touching an edge
// counts as inside, and n must be at least 1.
int draw_area_out_bbox(const int32_t* xs, const int32_t* ys, int n) {
    int32_t left, right;
    widened_draw_area(&left, &right);
    const int32_t x_lo = *std::min_element(xs, xs + n), x_hi = *std::max_element(xs, xs + n);
    const int32_t y_lo = *std::min_element(ys, ys + n), y_hi = *std::max_element(ys, ys + n);
    const bool inside = x_hi >= left && y_hi >= static_cast<int32_t>(g_gpu.draw_area_top) && x_lo <= right &&
                        y_lo <= static_cast<int32_t>(g_gpu.draw_area_bottom);
    return inside ? 0 : 1;
}

void prepare_precise_triangle(int k0, int k1, int k2, const int32_t* xs, const int32_t* ys) {
    // Only the OpenGL renderer counts the triangles whose clamped corners need restoring.
    if (gr_backend() == GR_BACKEND_OPENGL) {
        psx::gpu_render_gl_seams.gl_renderer_note_wide_triangle_recovery(wide_recovery_needed(k0, k1, k2));
        const int generating = psx::gpu_render_gl_seams.gl_renderer_frame_generation() ? 1 : 0;
        // The source tracking follows the renderer's frame generation and is switched only when
        // the two differ.
        if (generating != (gte_fg_source_enabled() ? 1 : 0)) gte_fg_source_set(generating);
        if (gte_fg_source_enabled()) {
            const int ks[3] = {k0, k1, k2};
            send_fg_sources(ks, xs, ys);
        }
    }
    // Cleared first so that no factors from an earlier triangle carry over; the depths below are
    // cleared for the same reason.
    gr_set_perspective_triangle(0, 0.0f, 0.0f, 0.0f);
    const bool render_wanted = psx::gpu_render_gl_seams.gl_renderer_pgxp_render_wanted() != 0;
    if (render_wanted) gr_set_depth_triangle(0, 0.0f, 0.0f, 0.0f);
    const bool geometry = gte_geometry_correction_enabled() != 0;
    if (!geometry && !nw_projection_correction()) {
        gr_set_precise_triangle(0, 0, 0, 0, 0, 0, 0);
        return;
    }
    const auto& g = g_gpu;
    const int ks[3] = {k0, k1, k2};
    int32_t px[3], py[3];
    float depths[3] = {};
    int found_count = 0;
    PgxpTriangleDetail detail{};
    detail.frame = static_cast<uint32_t>(s_frame_count);
    detail.packet = g.gp0_cmd_source_addr;
    detail.command = g.gp0_cmd_buf[0] >> 24;
    for (int i = 0; i < 3; ++i) {
        const uint32_t w = g.gp0_cmd_buf[ks[i]];
        int32_t s, q;
        parse_vertex(w, &s, &q);
        // The plain integer position in 16.16 is the starting value, so a vertex without a record
        // still has a usable position beside corrected neighbours.
        px[i] = s * 65536;
        py[i] = q * 65536;
        uint16_t depth = 0;
        bool found = false;
        const uint32_t addr = packet_known() ? word_addr(ks[i]) : 0xFFFFFFFFu;
        if (geometry && pgxp_get_precise_vertex(addr, w, s, q, &px[i], &py[i], &depth)) found = true;
        // A position refused for lying beyond the tolerance still comes with its depth.
        depths[i] = depth ? depth_or_unclamped(depth, addr, w) : 0.0f;
        if ((s == -1024 || s == 1023) && restoration_possible()) {
            int32_t x = 0;
            // The record must lie beyond the limit, not just on it: for 1023 it has to reach
            // 1024.0, for -1024 it has to be below -1024.0. This replaces an x found by PGXP and
            // leaves y as it was.
            if (precise_record(ks[i], w, q, &x) && ((s == -1024 && x < -0x4000000) || (s == 1023 && x > 0x3FFFFFF))) {
                px[i] = x;
                count_restored_vertex();
                found = true;
            }
        }
        // Moves the precise position by whatever separates the caller's coordinates from the raw
        // word and keeps the fraction. A raw 100 passed in as 420 turns 100.25 into 420.25.
        px[i] += (xs[i] - s) * 65536;
        py[i] += (ys[i] - q) * 65536;
        found_count += found ? 1 : 0;
        if (geometry) {
            PgxpTriangleVertex& v = detail.v[i];
            v.word_index = static_cast<uint8_t>(ks[i]);
            v.word = w;
            v.x = static_cast<int16_t>(s);
            v.y = static_cast<int16_t>(q);
            v.precise_x = px[i];
            v.precise_y = py[i];
            v.found = found ? 1 : 0;
            v.depth = depth;
        }
    }
    if (geometry) {
        pgxp_note_triangle(found_count);
        pgxp_note_triangle_detail(&detail);
    }
    // Depth is used only when all three corners have one.
    const bool with_depth = render_wanted && depths[0] > 0.0f && depths[1] > 0.0f && depths[2] > 0.0f;
    // Depths alone are enough to get here; the positions sent are then the integer ones in 16.16.
    if (found_count > 0 || with_depth) {
        gr_set_precise_triangle(1, px[0], py[0], px[1], py[1], px[2], py[2]);
        if (with_depth) gr_set_depth_triangle(1, depths[0], depths[1], depths[2]);
    } else {
        gr_set_precise_triangle(0, 0, 0, 0, 0, 0, 0);
    }
}

void prepare_texture_triangle(int k0, int k1, int k2) {
    gr_set_perspective_triangle(0, 0.0f, 0.0f, 0.0f);
    auto& st = correction_stats();
    // Each call adds to calls and to exactly one of off, no_packet, missing and successes, so a
    // new early return needs a counter too.
    ++st.calls;
    if (!texture_correction()) {
        ++st.off;
        return;
    }
    if (!packet_known()) {
        ++st.no_packet;
        return;
    }
    const int ks[3] = {k0, k1, k2};
    float inv[3];
    for (int i = 0; i < 3; ++i) {
        const uint32_t w = g_gpu.gp0_cmd_buf[ks[i]];
        const uint32_t key = psx_gpu_packet_key(word_addr(ks[i]));
        int32_t px = 0;
        GtePrecisionRecord rec{};
        uint16_t depth = 0;
        // One corner without a depth leaves the whole triangle with perspective off.
        if (!gte_precision_load_word(key, w, &px, &rec, &depth) || !depth) {
            ++st.missing;
            return;
        }
        inv[i] = 1.0f / depth_or_unclamped(depth, key, w);
    }
    // Scaling by the largest reciprocal gives the nearest corner 1. Depths of 1000, 2000 and 4000
    // become 1, 0.5 and 0.25.
    const float q = std::max({inv[0], inv[1], inv[2]});
    if (q <= 0.0f) {
        ++st.missing;
        return;
    }
    gr_set_perspective_triangle(1, inv[0] / q, inv[1] / q, inv[2] / q);
    ++st.successes;
}

// Returns 1 when the polygon has been drawn here and 0 when the caller still has to draw it. Every
// return of 0 comes before g_gpu is changed or anything is drawn.
int native_wide_projective_draw(void) {
    const auto& g = g_gpu;
    const bool opengl = gr_backend() == GR_BACKEND_OPENGL;
    bool forced = false;
    if (gpu_render_projective_enabled() && opengl && psx::gpu_render_gl_seams.gl_renderer_projective_supported()) {
        if (!packet_known()) return 0;
        forced = true;
    } else if (!(pgxp_projection_tracking() && nw_projection_correction() && native_wide_active() &&
                 psx::gpu_enhance_seams.ws_nw_configured_offset() >= 1 && opengl &&
                 psx::gpu_render_gl_seams.gl_renderer_projective_supported() && packet_known())) {
        return 0;
    }
    const uint32_t c0 = g.gp0_cmd_buf[0];
    const bool gouraud = (c0 >> 28) & 1, quad = (c0 >> 27) & 1;
    // Counts a texcoord word for each vertex without testing for it, so the command must be a
    // textured polygon.
    const int stride = gouraud ? 3 : 2;
    const int count = quad ? 4 : 3;
    double rec[4][8];
    bool needed = false;
    for (int i = 0; i < count; ++i) {
        const int k = 1 + i * stride;
        const uint32_t w = g.gp0_cmd_buf[k];
        float proj[4];
        if (!pgxp_load_projection(word_addr(k), w, proj)) return 0;
        int32_t x, y;
        parse_vertex(w, &x, &y);
        // A coordinate at the end of its range may have been clamped, and one such vertex is
        // enough to call for the projected draw.
        if (proj[2] < proj[3] || x == -1024 || x == 1023 || y == -1024 || y == 1023) needed = true;
        const uint32_t t = g.gp0_cmd_buf[k + 1];
        // Vertex 0 takes its colour from the command word; in a shaded polygon the later ones have
        // theirs just before the vertex word.
        const uint32_t colour = (gouraud && i > 0) ? g.gp0_cmd_buf[k - 1] : c0;
        const double pw = proj[2];
        double* r = rec[i];
        // The draw offset is multiplied by w so that it comes out as a plain pixel offset after
        // the division by w.
        r[0] = proj[0] + static_cast<double>(g.draw_offset_x) * pw;
        r[1] = proj[1] + static_cast<double>(g.draw_offset_y) * pw;
        r[2] = pw;
        r[3] = static_cast<double>(t & 0xFF);
        r[4] = static_cast<double>((t >> 8) & 0xFF);
        r[5] = static_cast<double>(colour & 0xFF) / 255.0;
        r[6] = static_cast<double>((colour >> 8) & 0xFF) / 255.0;
        r[7] = static_cast<double>((colour >> 16) & 0xFF) / 255.0;
    }
    if (!forced && !needed) return 0;
    // The polygon's texture page replaces the drawing mode's, as on the ordinary path.
    auto& gm = g_gpu;
    // The texture page is in the upper half of the second vertex's texcoord word: word 4 in a flat
    // polygon, word 5 in a shaded one. The first vertex's texcoord word holds the CLUT instead.
    const uint32_t attr = g.gp0_cmd_buf[2 + stride] >> 16;
    gm.texpage_x = attr & 0xF;
    gm.texpage_y = (attr >> 4) & 1;
    gm.semi_transparency = (attr >> 5) & 3;
    gm.texpage_colors = (attr >> 7) & 3;
    const uint32_t clut = g.gp0_cmd_buf[2] >> 16;
    const int page = static_cast<int>(attr & 0x1FF);
    // CLUT x counts in steps of 16 pixels, y in lines: 0x7FC5 gives x = 80 and y = 511.
    const int clut_x = static_cast<int>((clut & 0x3F) * 16), clut_y = static_cast<int>((clut >> 6) & 0x1FF);
    const int raw = (c0 >> 24) & 1;
    // -1 stands for an opaque polygon, since 0 is a valid blending mode.
    const int semi_mode = ((c0 >> 25) & 1) ? static_cast<int>(gm.semi_transparency) : -1;
    const int perspective = forced || texture_correction() ? 1 : 0;
    psx::gpu_render_gl_seams.gl_renderer_draw_projected_triangle(rec[0], rec[1], rec[2], page, clut_x, clut_y, raw,
                                                                 semi_mode, perspective);
    // The second half runs 2, 1, 3 and shares the edge between vertices 1 and 2 with the first.
    if (quad)
        psx::gpu_render_gl_seams.gl_renderer_draw_projected_triangle(rec[2], rec[1], rec[3], page, clut_x, clut_y, raw,
                                                                     semi_mode, perspective);
    return 1;
}

} // extern "C"
