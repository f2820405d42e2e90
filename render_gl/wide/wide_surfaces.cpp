// Native-wide surfaces and the backend operations that configure, target and clear them.
#include "render_gl/thread/rt_backend.h"
#include "render_gl/wide/wide_surfaces.h"
#include "render_gl/scale/live_scale.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "enhance/widescreen.h"
#include "render_gl/scale/dynres.h"
#include "render_gl/draw/gl_backend.h"
#include "render_gl/draw/gl_batch.h"
#include "render_gl/draw/gl_draw_state.h"
#include "render_gl/context/gl_entry.h"
#include "render_gl/context/gl_objects.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_programs.h"
#include "render_gl/context/gl_renderer_settings.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/present/present_neighbours.h"
#include "render_gl/vram/vram_coherence.h"

namespace psx::gl {

// Keeps one wide colour and stencil surface per display buffer, found by the buffer's x position
// in VRAM. The backend calls set the width, margin, view and target in s_wide_cfg, and
// wide_fbo_for creates a slot the first time a position is targeted or cleared. Drawing then
// reaches a surface directly after wide_target_begin, or later when hiw_flush_tail replays
// placements captured by hiw_wide_set. Pending batches are flushed before the settings they depend
// on change. Before a readout, wide_blit_center fills the middle from VRAM when the fast path
// applies.
WideConfig s_wide_cfg;
WideSlot s_wide[kWideSlots];

namespace {

WideStats s_stats;
bool s_limit_reported = false;

// Adds the time since construction to the wide time.
struct WideTimer {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    // Runs on every way out of the enclosing function, so early returns are timed as well.
    ~WideTimer() {
        s_stats.ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
};

void free_slot(WideSlot& s) {
    if (s.fbo) gl.DeleteFramebuffers(1, &s.fbo);
    if (s.tex) gl.DeleteTextures(1, &s.tex);
    if (s.rb) gl.DeleteRenderbuffers(1, &s.rb);
    // Clearing the ids keeps a later lookup from matching deleted objects and a second call from
    // deleting them again.
    s = WideSlot{};
}

// Flat and textured batch first, as everything outside a batch does.
void flush_draws() {
    flush_flat_batch_impl();
    flush_tex_batch_impl();
}

// A 16-bit VRAM word as the clear colour: 5 bits per channel, alpha and stencil from bit 15.
void clear_rows(GLuint fbo, int x0, int x1, int y0, int y1, uint16_t colour) {
    const bool accurate = batch_accurate_blending();
    const auto channel = [&](int k) {
        // Accurate blending works with the 8-bit value k * 8, so 31 becomes 248 / 255, about
        // 0.973; otherwise 31 maps to exactly 1.0.
        return accurate ? static_cast<float>(k * 8) / 255.0f : static_cast<float>(k) / 31.0f;
    };
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(x0, y0, x1 - x0, y1 - y0);
    // Clear obeys the scissor, the colour mask and the stencil mask, so masks left by an earlier
    // draw would let parts of the old contents through.
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.StencilMask(0xFF);
    gl.ClearColor(channel(colour & 31), channel((colour >> 5) & 31), channel((colour >> 10) & 31),
                  (colour & 0x8000) ? 1.0f : 0.0f);
    // Stencil bit 0 is set along with alpha, so the two agree in the cleared rows.
    gl.ClearStencil((colour & 0x8000) ? 1 : 0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.Disable(GL_SCISSOR_TEST);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The rows y .. y + height of a slot at its scale, clamped; false when empty.
bool scaled_rows(int y, int height, int scale, int* y0, int* y1) {
    *y0 = std::clamp(y * scale, 0, 512 * scale);
    *y1 = std::clamp((y + height) * scale, 0, 512 * scale);
    return *y0 < *y1;
}

} // namespace

WideStats& wide_stats() { return s_stats; }

// Matches a slot that has both this position and a framebuffer; a negative target_x finds nothing.
int wide_slot_of_x(int target_x) {
    for (int i = 0; i < kWideSlots; ++i)
        if (s_wide[i].target_x >= 0 && s_wide[i].target_x == target_x && s_wide[i].fbo) return i;
    return -1;
}

int wide_slot_of_fbo(GLuint fbo) {
    // Empty slots also hold 0, so without this test a missing target would match the first free
    // slot.
    if (!fbo) return -1;
    for (int i = 0; i < kWideSlots; ++i)
        if (s_wide[i].fbo == fbo) return i;
    return -1;
}

// Creates a texture, a depth and stencil buffer and a framebuffer for the configured width and 512
// rows at the given scale. Returns 1 with the caller owning all three. If the framebuffer fails,
// the other two are deleted and every id is 0; if the texture fails, rb and fbo are not written.
int wide_alloc_surface(int scale, GLuint* tex, GLuint* rb, GLuint* fbo) {
    const int w = s_wide_cfg.width * scale, h = 512 * scale;
    *tex = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
    if (!*tex) return 0;
    gl.GenRenderbuffers(1, rb);
    gl.BindRenderbuffer(GL_RENDERBUFFER, *rb);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    // make_fbo prints the status of an incomplete framebuffer.
    if (!make_fbo(fbo, *tex, *rb)) {
        gl.DeleteTextures(1, tex);
        gl.DeleteRenderbuffers(1, rb);
        *tex = *rb = *fbo = 0;
        return 0;
    }
    // New storage has undefined contents, so colour, stencil and depth are all cleared with the
    // masks open and the scissor off.
    gl.BindFramebuffer(GL_FRAMEBUFFER, *fbo);
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.StencilMask(0xFF);
    gl.ClearColor(0, 0, 0, 0);
    gl.ClearStencil(0);
    gl.ClearDepth(1.0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return 1;
}

// Returns the surface for a display position, creating it when a slot is free. A result of 0 means
// no wide surface for this position: no width configured, a size over the GPU limit, every slot
// taken or a failed allocation.
GLuint wide_fbo_for(int target_x) {
    if (s_wide_cfg.width <= 0) return 0;
    const int found = wide_slot_of_x(target_x);
    if (found >= 0) return s_wide[found].fbo;
    // The limit is tested at the larger of the current scale and the dynamic resolution ceiling,
    // although the surface is made at s_scale. Width 426 with a ceiling of 8 needs 3408 x 4096, so
    // a limit of 2048 refuses it even while the scale is 4.
    const int s = std::max(s_scale, gl_renderer_dynamic_resolution_ceiling());
    const int w = s_wide_cfg.width * s, h = 512 * s;
    if (s_gpu_max_dim > 0 && (s_gpu_max_dim < w || s_gpu_max_dim < h)) {
        // Printed once, until a width change or the release of the objects arms the message again.
        if (!s_limit_reported)
            std::printf("vavadadiz: GL native-wide surface %dx%d at %dx exceeds the GPU limit %d; presenting 4:3\n", w,
                        h, s, s_gpu_max_dim);
        s_limit_reported = true;
        return 0;
    }
    int slot = -1;
    for (int i = 0; i < kWideSlots && slot < 0; ++i)
        if (s_wide[i].target_x < 0) slot = i;
    // Every slot holds a display buffer: none is evicted, the newcomer stays 4:3.
    if (slot < 0) return 0;
    WideSlot& sl = s_wide[slot];
    if (!wide_alloc_surface(s_scale, &sl.tex, &sl.rb, &sl.fbo)) return 0;
    sl.scale = s_scale;
    sl.target_x = target_x;
    // A fresh surface has zero alpha and zero stencil, which already agree, so its stale rectangle
    // starts empty.
    sl.x0 = sl.y0 = sl.x1 = sl.y1 = 0;
    dyn_wide_slot_made(slot);
    ++s_stats.allocated;
    s_wide_surface_active = true;
    return sl.fbo;
}

void wide_free_all() {
    // Queued mirrors name these framebuffers, so they are drawn before the framebuffers are
    // deleted.
    if (gl.DrawArrays) hiw_flush_queue();
    for (WideSlot& s : s_wide) {
        if (gl.DeleteFramebuffers)
            free_slot(s);
        else
            s = WideSlot{};
    }
    s_wide_cfg.target_fbo = 0;
    s_wide_surface_active = false;
}

void wide_release_objects() {
    for (WideSlot& s : s_wide) {
        if (gl.DeleteFramebuffers)
            free_slot(s);
        else
            s = WideSlot{};
    }
    wide_feedback_release();
    // The fast switch is set from outside through gl_renderer_set_wide_fast, so it outlives the
    // context while the rest of the configuration returns to its defaults.
    const bool fast = s_wide_cfg.fast;
    s_wide_cfg = WideConfig{};
    s_wide_cfg.fast = fast;
    s_limit_reported = false;
}

// The centre can come straight from VRAM only with the switch on, no local viewport width, no full
// composite, no view in force, and a centre left between the margins. Width 426 with margin 53
// leaves 320 columns; width 100 with margin 50 leaves none.
bool wide_fast_applies() {
    const int centre = s_wide_cfg.width - 2 * s_wide_cfg.margin;
    return s_wide_cfg.fast && ws_local_viewport_width() < 1 &&
           !ws_full_composite() && !s_wide_cfg.view_on && s_wide_cfg.width >= 1 && centre > 0;
}

// ---- Backend operations -----------------------------------------------------------------

void glb_wide_configure(int width, int margin) {
    if (!s_gl_ready) return;
    WideTimer timer;
    ++s_stats.configures;
    // Both flushes come before any change, since the waiting work was placed for the old width and
    // margin and for surfaces that may be freed below.
    flush_draws();
    hiw_flush_queue();
    if (width < 1) {
        wide_free_all();
        s_wide_cfg.width = s_wide_cfg.margin = 0;
        return;
    }
    // Surfaces are sized by the width, so a new width discards them all. A new margin alone keeps
    // them and only moves where the centre lies.
    if (width != s_wide_cfg.width) {
        wide_free_all();
        s_limit_reported = false;
    }
    s_wide_cfg.width = width;
    s_wide_cfg.margin = margin;
}

void glb_wide_set_view(int enabled, int anchor, int inset_left, int inset_right) {
    // A disabled view is stored with zero anchor and insets, which lets hiw_wide_set and
    // placement_scissor read those fields without testing view_on.
    if (!enabled) anchor = inset_left = inset_right = 0;
    const WideConfig& c = s_wide_cfg;
    // Repeating the same view returns before the flush, so it does not break up a batch.
    if (c.view_on == enabled && c.anchor == anchor && c.inset_left == inset_left && c.inset_right == inset_right)
        return;
    if (s_gl_ready) flush_draws();
    s_wide_cfg.view_on = enabled;
    s_wide_cfg.anchor = anchor;
    s_wide_cfg.inset_left = inset_left;
    s_wide_cfg.inset_right = inset_right;
}

void glb_wide_set_target(int target_x) {
    if (!s_gl_ready) {
        s_wide_cfg.target_fbo = 0;
        return;
    }
    WideTimer timer;
    ++s_stats.target_changes;
    // Waiting batches are mirrored into the target that is current when they flush, so they must
    // go out before it changes.
    flush_draws();
    // This may be 0 when no surface is available; mirroring then stops, though target_x is still
    // updated.
    s_wide_cfg.target_fbo = wide_fbo_for(target_x);
    s_wide_cfg.target_x = target_x;
}

void glb_wide_disable_target() {
    // Flushed while the target is still set, so the last batches are mirrored too.
    if (s_gl_ready) flush_draws();
    s_wide_cfg.target_fbo = 0;
}

void glb_wide_clear(int target_x, int y, int height, uint16_t colour) {
    if (!s_gl_ready || widescreen_ablation_mode() == 1) return;
    WideTimer timer;
    ++s_stats.clears;
    // A pending flat batch is not flushed here: it may be the fill that follows.
    flush_tex_batch_impl();
    hiw_flush_queue();
    const GLuint fbo = wide_fbo_for(target_x);
    if (!fbo) return;
    // The framebuffer just came from a slot, so this lookup cannot give -1.
    const WideSlot& sl = s_wide[wide_slot_of_fbo(fbo)];
    int y0 = 0, y1 = 0;
    if (!scaled_rows(y, height, sl.scale, &y0, &y1)) return;
    clear_rows(fbo, 0, s_wide_cfg.width * sl.scale, y0, y1, colour);
}

void glb_wide_clear_margins(int target_x, int y, int height, uint16_t colour, int sides) {
    if (!s_gl_ready || widescreen_ablation_mode() == 1) return;
    WideTimer timer;
    ++s_stats.margin_clears;
    flush_draws();
    hiw_flush_queue();
    const int w = s_wide_cfg.width, m = s_wide_cfg.margin;
    const GLuint fbo = wide_fbo_for(target_x);
    if (!fbo) return;
    const int s = s_wide[wide_slot_of_fbo(fbo)].scale;
    // Margins that meet or overlap leave no centre, and nothing is cleared.
    if (m <= 0 || 2 * m * s >= w * s) return;
    int y0 = 0, y1 = 0;
    if (!scaled_rows(y, height, s, &y0, &y1)) return;
    // Bit 0 of sides selects the left margin and bit 1 the right. With width 426, margin 53 and
    // scale 2 these are columns 0 to 106 and 746 to 852.
    if (sides & 1) clear_rows(fbo, 0, m * s, y0, y1, colour);
    if (sides & 2) clear_rows(fbo, w * s - m * s, w * s, y0, y1, colour);
}

// ---- Placement ----------------------------------------------------------------------------

namespace {

// The scissor of a wide batch in native pixels: all columns in window mode, else the view's
// insets; the draw area's rows, clamped to the surface.
void placement_scissor(int* x0, int* y0, int* x1, int* y1) {
    const int w = s_wide_cfg.width;
    if (s_hiw_mode) {
        *x0 = 0;
        *x1 = w;
    } else {
        *x0 = std::clamp(s_wide_cfg.inset_left, 0, w);
        *x1 = std::clamp(w - s_wide_cfg.inset_right, *x0, w);
    }
    *y0 = std::clamp(s_draw.area_y0, 0, 512);
    *y1 = std::clamp(s_draw.area_y1 + 1, *y0, 512);
}

} // namespace

void wide_target_begin(float x_offset, GLint loc_xoff, GLint loc_xhalf) {
    const int slot = wide_slot_of_fbo(s_wide_cfg.target_fbo);
    // The slot's own scale is used, as it may differ from the current s_scale.
    const int s = slot >= 0 ? s_wide[slot].scale : s_scale;
    gl.BindFramebuffer(GL_FRAMEBUFFER, s_wide_cfg.target_fbo);
    if (s_hiw_mode) {
        const GLint shift = loc_xoff == g_tex_uniforms.xoff ? g_tex_uniforms.shift : g_flat_uniforms.shift;
        gl.Uniform1f(shift, gl_shift_for_scale(s));
    }
    gl.Viewport(0, 0, s_wide_cfg.width * s, 512 * s);
    int x0, y0, x1, y1;
    placement_scissor(&x0, &y0, &x1, &y1);
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(x0 * s, y0 * s, (x1 - x0) * s, (y1 - y0) * s);
    gl.Uniform1f(loc_xoff, x_offset);
    // Vertices are centred on half the wide width instead of the 512 used for VRAM; direct_mirror
    // puts 512 back afterwards.
    gl.Uniform1f(loc_xhalf, static_cast<float>(s_wide_cfg.width) / 2.0f);
}

// Turns a backdrop class into a scale and a centre. Returns false with the neutral values 1 and 0
// for class 0, stretching switched off or no centre, and true otherwise, even when the scale comes
// out as 1.
bool wide_stretch_for(int cls, float* xscale, float* xcenter) {
    const int w = s_wide_cfg.width, centre = w - 2 * s_wide_cfg.margin;
    *xscale = 1.0f;
    *xcenter = 0.0f;
    if (cls == 0 || !g_ws_bd_stretch_on || w <= 0 || centre < 1) return false;
    // A percentage below 1 means fitting the centre to the full width: 426 / 320 is 1.33125. A
    // setting of 120 gives 1.2.
    const float g = g_ws_bd_stretch_pct < 1 ? static_cast<float>(w) / static_cast<float>(centre)
                                            : static_cast<float>(g_ws_bd_stretch_pct) / 100.0f;
    if (cls == 2)
        *xscale = -(g_ws_tex_edge_pct < 1 ? g : static_cast<float>(g_ws_tex_edge_pct) / 100.0f);
    else
        *xscale = g;
    *xcenter = static_cast<float>(centre) / 2.0f + static_cast<float>(s_wide_cfg.target_x);
    // Each call with a real stretch counts, so it should be made once per batch.
    if (*xscale != 1.0f) ++s_stats.stretched_this_frame;
    return true;
}

// Captures the target, offset, scissor and stretch by value, so a queued batch keeps its place
// when the configuration changes before it is replayed.
void hiw_wide_set(WidePlacement* entry, int stretch_kind) {
    entry->fbo = s_wide_cfg.target_fbo;
    entry->xoff = static_cast<float>(s_wide_cfg.margin + s_wide_cfg.anchor - s_wide_cfg.target_x);
    entry->xhalf = static_cast<float>(s_wide_cfg.width) / 2.0f;
    placement_scissor(&entry->sx0, &entry->sy0, &entry->sx1, &entry->sy1);
    wide_stretch_for(stretch_kind, &entry->xscale, &entry->xcenter);
}

// Replays the items in their given order, which blending depends on, and then resets both
// programs. Each item's draw callback and ctx must still be valid at this point.
void hiw_flush_tail(const WideReplayItem* items, int count) {
    GLuint bound = 0;
    bool drew = false;
    const GLuint programs[2] = {s_prog_flat, s_prog_tex};
    const GLint shifts[2] = {g_flat_uniforms.shift, g_tex_uniforms.shift};
    const GLint xhalves[2] = {g_flat_uniforms.xhalf, g_tex_uniforms.xhalf};
    for (int i = 0; i < count; ++i) {
        const WideReplayItem& it = items[i];
        const WidePlacement& p = it.placement;
        if (!p.fbo || !it.draw) continue;
        const int slot = wide_slot_of_fbo(p.fbo);
        const int s = slot >= 0 ? s_wide[slot].scale : s_scale;
        // Rebinding is limited to a change of surface. xhalf can be set here once because a width
        // change flushes the queue first, so items on one surface share it.
        if (p.fbo != bound) {
            gl.BindFramebuffer(GL_FRAMEBUFFER, p.fbo);
            gl.Viewport(0, 0, s_wide_cfg.width * s, 512 * s);
            gl.Enable(GL_SCISSOR_TEST);
            // Either program may be used by the following items on this surface, so both receive
            // the shift and the half width.
            for (int k = 0; k < 2; ++k) {
                gl.UseProgram(programs[k]);
                gl.Uniform1f(shifts[k], gl_shift_for_scale(s));
                gl.Uniform1f(xhalves[k], p.xhalf);
            }
            gl.UseProgram(s_prog_tex);
            gl.Uniform1i(g_tex_uniforms.vram, 0);
            gl.Uniform1i(g_tex_uniforms.palette, 1);
            bound = p.fbo;
        }
        // Set for each item, as the draw area and insets may differ between batches on the same
        // surface.
        gl.Scissor(p.sx0 * s, p.sy0 * s, (p.sx1 - p.sx0) * s, (p.sy1 - p.sy0) * s);
        const FlatUniforms& f = g_flat_uniforms;
        const TexUniforms& t = g_tex_uniforms;
        gl.UseProgram(it.textured ? s_prog_tex : s_prog_flat);
        gl.Uniform1f(it.textured ? t.xoff : f.xoff, p.xoff);
        gl.Uniform1f(it.textured ? t.xscale : f.xscale, p.xscale);
        gl.Uniform1f(it.textured ? t.xcenter : f.xcenter, p.xcenter);
        depth_apply_ex(it.depth, it.textured);
        it.draw(it.ctx);
        depth_restore_ex(it.depth, it.textured, it.count);
        drew = true;
    }
    for (int k = 0; k < 2; ++k) {
        if (!programs[k]) continue;
        gl.UseProgram(programs[k]);
        // Scale and centre are touched only by replayed items, so they need resetting only after a
        // draw; the other uniforms are reset in any case.
        if (drew) {
            gl.Uniform1f(k ? g_tex_uniforms.xscale : g_flat_uniforms.xscale, 1.0f);
            gl.Uniform1f(k ? g_tex_uniforms.xcenter : g_flat_uniforms.xcenter, 0.0f);
        }
        gl.Uniform1f(shifts[k], s_shift_vram);
        gl.Uniform1f(k ? g_tex_uniforms.xoff : g_flat_uniforms.xoff, 0.0f);
        gl.Uniform1f(xhalves[k], 512.0f);
    }
    gl.UseProgram(0);
    gl.Disable(GL_SCISSOR_TEST);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_STENCIL_TEST);
    gl.StencilMask(0xFF);
    if (!s_hiw_mode) hr_begin(false);
    // Window mode leaves no framebuffer bound, otherwise the main surface is bound for the drawing
    // that follows.
    gl.BindFramebuffer(GL_FRAMEBUFFER, s_hiw_mode ? 0 : s_hr_fbo);
}

// ---- What the present path and drawing ask ------------------------------------------------

bool wide_target_active(int* width, int* margin, int* target_x) {
    const bool on = s_wide_cfg.target_fbo != 0;
    // Each output may be null, and all of them read 0 while no target is set.
    if (width) *width = on ? s_wide_cfg.width : 0;
    if (margin) *margin = on ? s_wide_cfg.margin : 0;
    if (target_x) *target_x = on ? s_wide_cfg.target_x : 0;
    return on;
}

int wide_view_anchor() { return s_wide_cfg.view_on ? s_wide_cfg.anchor : 0; }

bool wide_slot_at(int x, WideSlotView* out) {
    const int i = wide_slot_of_x(x);
    if (i < 0) return false;
    if (out) {
        out->fbo = s_wide[i].fbo;
        out->tex = s_wide[i].tex;
        out->scale = s_wide[i].scale;
    }
    return true;
}

int wide_width() { return s_wide_cfg.width; }
int wide_margin() { return s_wide_cfg.margin; }
bool wide_center_to_postfx() { return wide_fast_applies(); }

void wide_blit_center(GLuint fbo, int x) {
    if (!wide_fast_applies()) return;
    const int slot = wide_slot_of_fbo(fbo);
    if (slot < 0) return;
    const int m = s_wide_cfg.margin, c = s_wide_cfg.width - 2 * m, s = s_wide[slot].scale;
    // The copy replaces alpha across the whole centre, so its stencil bit 0 no longer matches.
    wst_add(slot, m, 0, m + c, 512);
    // The scissor also limits a framebuffer blit, so one left on would cut the centre short.
    gl.Disable(GL_SCISSOR_TEST);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    GLbitfield bits = GL_COLOR_BUFFER_BIT;
    if (s_hiw_mode) {
        if (bloom_mask_wanted()) bits |= GL_STENCIL_BUFFER_BIT;
        HiwView win;
        if (hiw_ensure(x, x + c, &win) && win.fbo) {
            // The window starts at win.x0, so the source column is counted from there: x 320 in a
            // window starting at 256 reads from 64 * s.
            const int sx = (x - win.x0) * s;
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, win.fbo);
            gl.BlitFramebuffer(sx, 0, sx + c * s, 512 * s, m * s, 0, (m + c) * s, 512 * s, bits, GL_NEAREST);
        } else {
            // No single window covers the centre, so the VRAM image goes down first, resized from
            // its own scale, and the windows are laid over it.
            const int v = s_vram_scale;
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
            gl.BlitFramebuffer(x * v, 0, (x + c) * v, 512 * v, m * s, 0, (m + c) * s, 512 * s, GL_COLOR_BUFFER_BIT,
                               GL_NEAREST);
            HiwWindowView views[16];
            const int n = hiw_windows(views, 16);
            for (int i = 0; i < n; ++i) {
                // Only the overlap is copied. With x 0, a centre of 320, margin 53, scale 2 and a
                // window of 256 columns starting at 256, source columns 0 to 128 land on 618 to
                // 746.
                const int a = std::max(x, views[i].x0), b = std::min(x + c, views[i].x0 + views[i].width);
                if (a >= b || !views[i].fbo) continue;
                gl.BindFramebuffer(GL_READ_FRAMEBUFFER, views[i].fbo);
                gl.BlitFramebuffer((a - views[i].x0) * s, 0, (b - views[i].x0) * s, 512 * s, (m + a - x) * s, 0,
                                   (m + b - x) * s, 512 * s, bits, GL_NEAREST);
            }
        }
    } else {
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
        // Source and destination use the same factor s, so this branch relies on the main surface
        // having the slot's scale.
        gl.BlitFramebuffer(x * s, 0, (x + c) * s, 512 * s, m * s, 0, (m + c) * s, 512 * s, bits, GL_NEAREST);
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace psx::gl

extern "C" {

void gl_renderer_set_wide_fast(int on) {
    psx::gl::gl_entry("set_wide_fast");
    psx::gl::s_wide_cfg.fast = on != 0;
}

int gl_renderer_get_wide_fast(void) { return psx::gl::s_wide_cfg.fast ? 1 : 0; }

} // extern "C"
