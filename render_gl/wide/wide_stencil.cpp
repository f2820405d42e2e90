// Stencil tracking of wide surfaces: where the mask bit may have changed since stencil bit 0
// was last rebuilt, and the rebuild limited to that rectangle (or its margins).
#include <algorithm>
#include <cmath>

#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_programs.h"
#include "render_gl/draw/gl_draw_state.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/context/render_gl_switches.h"
#include "render_gl/scale/gl_surfaces.h"
#include "render_gl/wide/wide_surfaces.h"

namespace psx::gl {

namespace {

// Unites a rectangle, clamped to [0, W) x [0, 512), into a slot's stale rectangle.
void stale_union(WideSlot& s, int x0, int y0, int x1, int y1) {
    const int w = s_wide_cfg.width;
    x0 = std::clamp(x0, 0, w);
    x1 = std::clamp(x1, 0, w);
    y0 = std::clamp(y0, 0, 512);
    y1 = std::clamp(y1, 0, 512);
    // A rectangle wholly outside the surface collapses in the clamp and leaves the stale area
    // unchanged.
    if (x0 >= x1 || y0 >= y1) return;
    if (!s.stale()) {
        s.x0 = x0, s.y0 = y0, s.x1 = x1, s.y1 = y1;
        return;
    }
    s.x0 = std::min(s.x0, x0);
    s.y0 = std::min(s.y0, y0);
    s.x1 = std::max(s.x1, x1);
    s.y1 = std::max(s.y1, y1);
}

// Stencil bit 0 from the alpha (bit 15) of the slot's own pixels over one native rectangle.
void rebuild_rect(WideSlot& s, int x0, int y0, int x1, int y1) {
    if (x0 >= x1 || y0 >= y1) return;
    const int k = s.scale;
    const int px = x0 * k, py = y0 * k, pw = (x1 - x0) * k, ph = (y1 - y0) * k;
    // Pixels are counted only when the pass reports success.
    if (!stencil_from_mask_bits(s.fbo, s_wide_cfg.width * k, 512 * k, px, py, pw, ph)) return;
    wide_stats().stencil_pixels += static_cast<uint64_t>(pw) * static_cast<uint64_t>(ph);
}

} // namespace

bool wide_stencil_full() { return switches::kWideStencilFull.get(); }

// A positive scale stretches everything about xcenter. A negative one keeps the middle and
// stretches the edges: with xscale -2, xhalf 200 and xcenter 160 the range 60 to 260 stays, 40
// moves to 20 and 300 moves to 340. The vertex placement and this function must agree, or the
// stale rectangle misses drawn pixels.
float wide_stretch_x(float x, float xscale, float xcenter, float xhalf) {
    if (xscale < 0.0f) {
        const float s = -xscale, h = xhalf / s, lo = xcenter - h, hi = xcenter + h;
        if (x < lo) return lo - (lo - x) * s;
        if (x > hi) return hi + (x - hi) * s;
        return x;
    }
    return (x - xcenter) * xscale + xcenter;
}

void wst_note_draw(GLuint fbo, const float* vertices, int count, int stride, float x_offset, bool check_mask,
                   float xscale, float xcenter) {
    const int slot = wide_slot_of_fbo(fbo);
    if (slot < 0 || check_mask || count <= 0 || !vertices) return;
    // The stale area is the bounding box of all vertices, so it may cover pixels the batch never
    // touched but stays a single rectangle.
    float lo_x = vertices[0], hi_x = vertices[0], lo_y = vertices[1], hi_y = vertices[1];
    for (int i = 1; i < count; ++i) {
        const float* v = vertices + static_cast<size_t>(i) * stride;
        lo_x = std::min(lo_x, v[0]);
        hi_x = std::max(hi_x, v[0]);
        lo_y = std::min(lo_y, v[1]);
        hi_y = std::max(hi_y, v[1]);
    }
    const float half = static_cast<float>(s_wide_cfg.width) / 2.0f;
    const float a = wide_stretch_x(lo_x, xscale, xcenter, half) + x_offset;
    const float b = wide_stretch_x(hi_x, xscale, xcenter, half) + x_offset;
    const float x0 = std::min(a, b), x1 = std::max(a, b);
    // Padding absorbs rounding at the edges, and the upper bounds are exclusive: x from 10.4 to
    // 20.2 marks columns 8 to 24.
    stale_union(s_wide[slot], static_cast<int>(std::floor(x0)) - 2, static_cast<int>(std::floor(lo_y)) - 2,
                static_cast<int>(std::ceil(x1)) + 3, static_cast<int>(std::ceil(hi_y)) + 3);
}

void wst_add(int slot, int x0, int y0, int x1, int y1) {
    if (slot < 0 || slot >= kWideSlots || !s_wide[slot].fbo) return;
    stale_union(s_wide[slot], x0, y0, x1, y1);
}

void wst_rebuild(int slot, bool margins_only) {
    if (slot < 0 || slot >= kWideSlots || !s_wide[slot].fbo) return;
    WideSlot& s = s_wide[slot];
    if (!s.stale()) return;
    const int w = s_wide_cfg.width, m = s_wide_cfg.margin;
    WideStats& st = wide_stats();
    ++st.stencil_rebuilds;
    if (margins_only && m > 0 && m < w - m) {
        ++st.margin_passes;
        // With width 426, margin 53 and a stale range of 20 to 400, this pass covers 20 to 53, the
        // next covers 373 to 400, and columns 53 to 373 stay stale.
        rebuild_rect(s, s.x0, s.y0, std::min(s.x1, m), s.y1);
        rebuild_rect(s, std::max(s.x0, w - m), s.y0, s.x1, s.y1);
        const int cx0 = std::max(s.x0, m), cx1 = std::min(s.x1, w - m);
        if (cx0 < cx1) {
            // The centre comes from the VRAM picture: its stencil waits for a full rebuild.
            s.x0 = cx0;
            s.x1 = cx1;
            ++st.centre_left_stale;
        } else {
            // Nothing stale reached the centre, so both margin passes covered it all and the
            // rectangle is emptied.
            s.x0 = s.y0 = s.x1 = s.y1 = 0;
        }
        return;
    }
    rebuild_rect(s, s.x0, s.y0, s.x1, s.y1);
    s.x0 = s.y0 = s.x1 = s.y1 = 0;
}

void wide_stencil_ready() {
    if (!s_gl_ready || !s_draw.check_mask || s_scale <= 1 || !s_wide_cfg.target_fbo) return;
    // Rebuilding on demand is left out in full mode and while the centre is supplied by the fast
    // blit.
    if (wide_stencil_full() || wide_fast_applies()) return;
    const int slot = wide_slot_of_fbo(s_wide_cfg.target_fbo);
    if (slot < 0 || !s_wide[slot].stale()) return;
    // Queued draws have to land first, because the rebuild derives the stencil from the pixels
    // they write.
    hiw_flush_queue();
    wst_rebuild(slot, false);
}

void wide_stencil_stale_rows(int y0, int y1) {
    // Without a target the lookup gives -1 and nothing is marked. y1 is exclusive, and the whole
    // width is marked.
    const int slot = wide_slot_of_fbo(s_wide_cfg.target_fbo);
    if (slot >= 0) stale_union(s_wide[slot], 0, y0, s_wide_cfg.width, y1);
}

} // namespace psx::gl
