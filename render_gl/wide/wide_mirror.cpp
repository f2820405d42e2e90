// Mirroring drawn batches into the native-wide target: the backdrop gate, the centre skip,
// backdrop stretching, routing through the deferred queue and the direct mirror.
#include "render_gl/wide/wide_mirror.h"

#include <algorithm>
#include <cmath>

#include "enhance/widescreen.h"
#include "render_gl/draw/gl_batch.h"
#include "render_gl/draw/gl_draw_state.h"
#include "render_gl/context/gl_entry.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_programs.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/present/present_neighbours.h"
#include "render_gl/context/render_gl_switches.h"
#include "render_gl/thread/rt_backend.h"
#include "render_gl/wide/wide_surfaces.h"

namespace psx::gl {

namespace {

// Repeats batches drawn for the main surface on the current wide target, shifted by the margin and
// optionally stretched. Both public mirror calls meet in mirror(), which drops what needs no copy,
// records the touched area for the stencil tracking, and then offers the batch to the deferred
// queue or draws it at once through direct_mirror. bd_prim_gate supplies the class that decides
// the stretch. The ablation mode and the flat suppression flag are shared state read on each
// mirror, and wide_fill_extension draws a full-width band without going through that path.
int s_ablation = 0;
bool s_suppress = false;

bool wide_queue_on() { return switches::kWideQueue.get(); }

// Whether the batch lies inside the 4:3 centre that the fast path blits from VRAM.
bool inside_centre(const WideMirrorBatch& b) {
    const int tx = s_wide_cfg.target_x, c = s_wide_cfg.width - 2 * s_wide_cfg.margin;
    float lo = b.vertices[0], hi = b.vertices[0];
    for (int i = 1; i < b.count; ++i) {
        lo = std::min(lo, b.vertices[static_cast<size_t>(i) * b.stride]);
        hi = std::max(hi, b.vertices[static_cast<size_t>(i) * b.stride]);
    }
    // With width 426, margin 53 and target_x 0 the centre is columns 0 to 320: a batch spanning 0
    // to 320 is inside, one reaching 320.5 rounds up to 321 and is not.
    return std::floor(lo) >= static_cast<float>(tx) && std::ceil(hi) <= static_cast<float>(tx + c);
}

void direct_mirror(const WideMirrorBatch& b, bool textured, float xoff, float xscale, float xcenter) {
    const GLint loc_xoff = textured ? g_tex_uniforms.xoff : g_flat_uniforms.xoff;
    const GLint loc_xhalf = textured ? g_tex_uniforms.xhalf : g_flat_uniforms.xhalf;
    const GLint loc_xscale = textured ? g_tex_uniforms.xscale : g_flat_uniforms.xscale;
    const GLint loc_xcenter = textured ? g_tex_uniforms.xcenter : g_flat_uniforms.xcenter;
    const GLint loc_shift = textured ? g_tex_uniforms.shift : g_flat_uniforms.shift;
    ++wide_stats().direct_mirrors;
    // The uniforms set from here on go to the program in use, so the batch's own program must
    // already be current.
    wide_target_begin(xoff, loc_xoff, loc_xhalf);
    gl.Uniform1f(loc_xscale, xscale);
    gl.Uniform1f(loc_xcenter, xcenter);
    depth_apply_ex(b.depth, textured);
    if (s_ablation != 2) b.redraw(b.ctx);
    depth_restore_ex(b.depth, textured, b.count);
    // Uniform values stay with the program, so the main surface's defaults (scale 1, offset 0,
    // half width 512) have to return before the next ordinary draw.
    gl.Uniform1f(loc_xscale, 1.0f);
    gl.Uniform1f(loc_xcenter, 0.0f);
    if (s_hiw_mode) gl.Uniform1f(loc_shift, s_shift_vram);
    gl.Uniform1f(loc_xoff, 0.0f);
    gl.Uniform1f(loc_xhalf, 512.0f);
    if (s_ablation != 3) hr_begin(true);
}

void mirror(const WideMirrorBatch& b, bool textured) {
    if (!s_wide_cfg.target_fbo || s_ablation == 1 || !b.vertices || b.count <= 0 || !b.redraw) return;
    if (!textured && s_suppress) return;
    // A stretched batch can leave the centre even when its vertices lie inside it, so the skip
    // needs an unstretched one: gate 0 for textured batches, stretching switched off altogether
    // for flat ones.
    const bool centre_skippable = wide_fast_applies() && (textured ? b.gate == 0 : !g_ws_bd_stretch_on);
    if (centre_skippable && inside_centre(b)) {
        ++wide_stats().centre_skips;
        return;
    }
    float xscale = 1.0f, xcenter = 0.0f;
    wide_stretch_for(b.gate, &xscale, &xcenter);
    const float xoff = static_cast<float>(s_wide_cfg.margin + wide_view_anchor() - s_wide_cfg.target_x);
    // Recorded before the queue is tried, so a deferred batch marks its area just as a direct one
    // does.
    if (!b.check_mask)
        wst_note_draw(s_wide_cfg.target_fbo, b.vertices, b.count, b.stride, xoff, false, xscale, xcenter);

    // Without tiles, line batches are kept out of the queue and the switch decides for the rest;
    // with tiles, every batch is offered while the ablation mode is 0.
    const bool offer = s_ablation == 0 && (hiw_has_tiles() || (!b.gl_lines && wide_queue_on()));
    if (offer) {
        ++wide_stats().queue_offers;
        WidePlacement placement;
        // Kind 0 fills in the target, offset and scissor without stretching. Passing the gate
        // again would count the same batch twice in stretched_this_frame, so the values computed
        // above are stored instead.
        hiw_wide_set(&placement, 0);
        placement.xscale = xscale;
        placement.xcenter = xcenter;
        if (hiw_enqueue_mirror(b, textured, placement)) return;
        // Refused: what the queue holds goes first, then this batch directly.
        hiw_flush_queue();
    }
    direct_mirror(b, textured, xoff, xscale, xcenter);
}

} // namespace

int bd_prim_gate(const float* x, const float*, int count, bool textured) {
    if (s_wide_cfg.width <= 0 || !g_ws_bd_stretch_on || count <= 0) return 0;
    // An untextured primitive of two vertices is left unstretched, ahead of the flat backdrop
    // test.
    if (!textured && count == 2) return 0;
    if (!textured && ws_flat_backdrop()) return 1;
    // In phase mode the reported phase is the class itself, limited to 0 to 2, and the position
    // test below is not reached.
    if (g_ws_bd_phase_mode) return std::clamp(ws_prim_backdrop_phase(), 0, 2);
    const int c = s_wide_cfg.width - 2 * s_wide_cfg.margin;
    if (c <= 0 || ws_prim_tagged()) return 0;
    const float lo = *std::min_element(x, x + count), hi = *std::max_element(x, x + count);
    const float tx = static_cast<float>(s_wide_cfg.target_x), t = static_cast<float>(g_ws_bd_phase_thresh);
    // With target_x 0, a centre of 320 and a threshold of 8, a primitive from -8 to 328 gets class
    // 1 and one starting at -9 gets class 0.
    return lo >= tx - t && hi <= tx + static_cast<float>(c) + t ? 1 : 0;
}

void wide_mirror_flat(const WideMirrorBatch& batch) { mirror(batch, false); }
void wide_mirror_tex(const WideMirrorBatch& batch) { mirror(batch, true); }
// Affects flat batches only and lasts until it is switched off again; textured ones ignore it.
void wide_mirror_suppress(bool on) { s_suppress = on; }
int widescreen_ablation_mode() { return s_ablation; }
bool wide_queue_enabled() { return wide_queue_on(); }

void wide_fill_extension(int y, int h, const float* colour4, int semi_mode, bool set_mask, bool check_mask) {
    const GLuint fbo = s_wide_cfg.target_fbo;
    const int slot = wide_slot_of_fbo(fbo);
    if (slot < 0) return;
    const int s = s_wide[slot].scale, w = s_wide_cfg.width;
    const float x0 = 0, x1 = static_cast<float>(w), y0 = static_cast<float>(y), y1 = static_cast<float>(y + h);
    float v[6 * 6];
    // Two triangles sharing the diagonal from (x1, y0) to (x0, y1). Each vertex becomes six
    // floats: x, y and the four colour components.
    const float corners[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x0, y1}, {x1, y1}};
    for (int i = 0; i < 6; ++i) {
        v[i * 6 + 0] = corners[i][0];
        v[i * 6 + 1] = corners[i][1];
        std::copy(colour4, colour4 + 4, v + i * 6 + 2);
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.Viewport(0, 0, w * s, 512 * s);
    const int r0 = std::clamp(s_draw.area_y0, 0, 512), r1 = std::clamp(s_draw.area_y1 + 1, r0, 512);
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(0, r0 * s, w * s, (r1 - r0) * s);
    gl.UseProgram(s_prog_flat);
    const FlatUniforms& u = g_flat_uniforms;
    if (s_hiw_mode) gl.Uniform1f(u.shift, s_shift_display);
    // The corners are already columns of the wide surface, so they need no offset, and half the
    // surface width maps 0 to w across the viewport.
    gl.Uniform1f(u.xoff, 0.0f);
    gl.Uniform1f(u.xhalf, static_cast<float>(w) / 2.0f);
    if (semi_mode < 0)
        gl.Disable(GL_BLEND);
    else
        apply_psx_blend(semi_mode);
    mask_stencil_base(set_mask, check_mask);
    gl.BindVertexArray(s_vao_flat);
    gl.BindBuffer(GL_ARRAY_BUFFER, s_vbo_flat);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
    gl.DrawArrays(GL_TRIANGLES, 0, 6);
    if (bloom_mask_wanted() && !fg_generating()) {
        // One pass on stencil bit 1: clearing for an opaque fill, marking for a blended one.
        const bool opaque = semi_mode < 0;
        gl.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        gl.Disable(GL_BLEND);
        gl.Enable(GL_STENCIL_TEST);
        // Writes are limited to bit 1, so the mask bit kept in bit 0 survives this pass.
        gl.StencilMask(2);
        gl.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        gl.StencilFunc(GL_ALWAYS, opaque ? 0 : 2, 2);
        gl.Uniform1i(u.bcls, opaque ? 2 : 1);
        gl.DrawArrays(GL_TRIANGLES, 0, 6);
        gl.Uniform1i(u.bcls, 0);
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    if (s_hiw_mode) gl.Uniform1f(u.shift, s_shift_vram);
    gl.Uniform1f(u.xoff, 0.0f);
    gl.Uniform1f(u.xhalf, 512.0f);
    cleanup_after_draw();
}

int backdrop_stretched_take() {
    // Reading resets the counter, so a second call before any further stretched batch returns 0.
    WideStats& st = wide_stats();
    const int n = st.stretched_this_frame;
    st.stretched_this_frame = 0;
    return n;
}

void ws_gate_frame_snapshot() { psx_ws_dbg_gate_frame_snapshot(); }

} // namespace psx::gl

extern "C" {

void gl_renderer_set_ws_ablate(int mode) {
    psx::gl::gl_entry("set_ws_ablate");
    psx::gl::s_ablation = 0 <= mode && mode <= 3 ? mode : 0;
}

int gl_renderer_get_ws_ablate(void) { return psx::gl::s_ablation; }

} // extern "C"
