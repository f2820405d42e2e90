// Stand-in for the parts of the OpenGL renderer still to come: no backend table (start-up
// takes the software path), nothing presented, no render-thread executor, dynamic
// resolution and frame generation idle. Those parts replace this file as a whole.
#include <cstring>
#include <initializer_list>

#include "render_gl/coherence_neighbours.h"
#include "render_gl/dynres.h"
#include "render_gl/gl_context.h"
#include "render_gl/gl_presenter.h"
#include "render_gl/gl_renderer_settings.h"
#include "render_gl/gl_surfaces.h"
#include "render_gl/projected_triangles.h"

namespace psx::gl {

// What VRAM coherence asks of parts still to come: no deferred draw queue and no windows,
// no frame-generation replay, nothing recorded for a render thread, no present state kept.
void hiw_flush_queue() {}
int hiw_windows(HiwWindowView*, int) { return 0; }
void hiw_clear_rect(int, int, int, int, float, float, float) {}
bool fg_replay_running() { return false; }
bool rt_record_mode() { return false; }
bool rt_record_fbo_peek(int, int, int, int, uint16_t*) { return false; }
bool rt_record_projected_triangle(const double*, const double*, const double*, int, int, int, int, int, int) {
    return false;
}

} // namespace psx::gl

extern "C" {

// Context and post effects.
void gl_renderer_set_bloom(float) {}
void gl_renderer_set_post_shader(const char*) {}
void gl_renderer_set_dynamic_resolution(int) {}
void gl_renderer_set_interpolation_source(int) {}

// Presentation.
int gl_renderer_render_thread_start(int) { return 0; }
int gl_renderer_render_thread_active(void) { return 0; }
void gl_renderer_render_thread_frame_boundary(void) {}
void gl_renderer_set_frame_generation_method(int) {}
void gl_renderer_set_frame_generation(int) {}
void gl_renderer_frame_gen_configure(double, double) {}
int gl_renderer_interpolation_owns_cadence(void) { return 0; }
void gl_renderer_set_interpolation(int, int, double, int, double) {}
void gl_renderer_set_interpolation_suspended(int) {}
void gl_renderer_set_interpolation_blend(int) {}

// Dynamic resolution, the render thread and frame generation.
double dynres_up_blocked_s(const DynresController*, int, double) { return 0; }
double dynrt_up_blocked_s(const DynrtController*, int, double) { return 0; }

int gl_renderer_dynamic_resolution_ceiling(void) { return 0; }

void gl_renderer_dynres_stats(DynresStats* out) {
    if (!out) return;
    std::memset(out, 0, sizeof *out);
    out->scale = 1;
}

void gl_renderer_host_ledger(uint64_t* interp_wait, uint64_t* render_pass, uint64_t* present_overhead, uint64_t* swap,
                             uint64_t* presents) {
    for (uint64_t* p : {interp_wait, render_pass, present_overhead, swap, presents})
        if (p) *p = 0;
}

int gl_renderer_step_internal_scale_now(int) { return 0; }
int gl_renderer_internal_scale_live_capable(void) { return 0; }
int gl_renderer_set_internal_scale_live(int) { return 0; }
void gl_renderer_render_thread_measure(int, int) {}

void gl_renderer_render_thread_costs(RenderThreadCosts* out) {
    if (out) std::memset(out, 0, sizeof *out);
}

void gl_renderer_frame_gen_hold(int, double) {}

void gl_renderer_frame_gen_costs(uint64_t* generated, uint64_t* generated_ns) {
    if (generated) *generated = 0;
    if (generated_ns) *generated_ns = 0;
}

// Render passes keep nothing between sessions.
void render_pass_reset_session(void) {}

} // extern "C"

// ---- Around presenting: no render-thread recording, no temporal blending, stereo or local
// pair, post effects, high-resolution windows, native-wide slots, OpenXR or live scale
// change. Presents draw the main surface straight to the window.
#include "render_gl/present_neighbours.h"

namespace psx::gl {
bool rth_record_present(int, const int*, int) { return false; }
bool rth_wide_origin_known(int) { return false; }
void interp_reset_state() {}
bool interp_capture(GLuint, int, int, int, int, bool, bool, bool, int, int, bool) { return false; }
void hold_publish_interpolated() {}
void interp_present_source_interval() {}
bool interp_owns_cadence() { return false; }
bool interp_hold_source(GLuint*, int*, int*, bool*, bool*) { return false; }
int stereo_presentation_mode() { return 0; }
void stereo_presentation_off() {}
void stereo_drop_pair_stamps() {}
bool stereo_pair_for_present(int, int, StereoPair*) { return false; }
int xr_mirror_eye() { return 0; }
bool xr_native_surface_requested() { return false; }
void transaction_note_present(int, int, int, int) {}
bool postfx_wanted() { return false; }
void postfx_present(bool, bool, int, int, int, int) {}
void postfx_note_source(GLuint, int, int, int, int, float, float, int) {}
void postfx_note_center(GLuint, GLuint, int, int, int, int, int, int, float, float) {}
bool hiw_ensure(int, int, HiwView*) { return false; }
void hiw_last_span(int* start, int* end) {
    if (start) *start = 0;
    if (end) *end = 0;
}
int hiw_window_grows() { return 0; }
void wide_slot_widen_rows(int, int, int) {}
bool dyn_apply_pending() { return false; }
void dyn_apply() {}
} // namespace psx::gl

// ---- Around drawing: high-resolution windows, wide surfaces and mirroring, PGXP depth,
// bloom, frame generation, render passes, HD replacements and the present tile map. The
// main surface is the only target; the rest is idle.
#include "render_gl/gl_draw_hooks.h"
#include "render_gl/gl_draw_state.h"
#include "render_gl/gl_objects.h"
#include "render_gl/gl_procs.h"
#include "render_gl/gl_programs.h"
#include "render_gl/gl_state.h"

namespace psx::gl {

void hr_begin(bool draw_area) {
    const int v = s_vram_scale;
    gl.BindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
    gl.Viewport(0, 0, 1024 * v, 512 * v);
    if (!draw_area) {
        gl.Disable(GL_SCISSOR_TEST);
        return;
    }
    const int x0 = s_draw.area_x0 < 0 ? 0 : s_draw.area_x0, y0 = s_draw.area_y0 < 0 ? 0 : s_draw.area_y0;
    const int x1 = s_draw.area_x1 > 1023 ? 1023 : s_draw.area_x1, y1 = s_draw.area_y1 > 511 ? 511 : s_draw.area_y1;
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(x0 * v, y0 * v, x1 >= x0 ? (x1 - x0 + 1) * v : 0, y1 >= y0 ? (y1 - y0 + 1) * v : 0);
}
bool hiw_has_tiles() { return false; }
// No deferred draw queue: every wide mirror is drawn at once.
bool hiw_enqueue_mirror(const WideMirrorBatch&, bool, const WidePlacement&) { return false; }
void flat_batch_draw_hr_lines(int vertex_count, const float*, int) { gl.DrawArrays(GL_TRIANGLES, 0, vertex_count); }
void main_stencil_stale_add(int, int, int, int) {}

// The whole main surface: stencil bit 0 from the alpha (bit 15) of a staged copy.
void rebuild_mask_stencils() {
    const int w = 1024 * s_vram_scale, h = 512 * s_vram_scale;
    if (stencil_from_mask_bits(s_hr_fbo, w, h, 0, 0, w, h)) s_main_stencil_valid = true;
}

bool stage_tex_grow(GLuint* tex, GLuint* fbo, int* tex_w, int* tex_h, int w, int h, const char*) {
    if (*tex && *tex_w >= w && *tex_h >= h) return true;
    const int nw = w > *tex_w ? w : *tex_w, nh = h > *tex_h ? h : *tex_h;
    if (s_gpu_max_dim > 0 && (nw > s_gpu_max_dim || nh > s_gpu_max_dim)) return false;
    const GLuint grown = make_tex(GL_RGBA8, nw, nh, GL_RGBA, GL_UNSIGNED_BYTE);
    if (!grown) return false;
    GLuint grown_fbo = 0;
    if (!make_fbo(&grown_fbo, grown, 0)) {
        gl.DeleteTextures(1, &grown);
        return false;
    }
    if (*fbo) gl.DeleteFramebuffers(1, fbo);
    if (*tex) gl.DeleteTextures(1, tex);
    *tex = grown;
    *fbo = grown_fbo;
    *tex_w = nw;
    *tex_h = nh;
    return true;
}


bool bloom_mask_wanted() { return false; }
bool fg_generating() { return false; }

bool pass_open() { return false; }
int pass_refuse_write(const char*, int, int, int, int) { return 0; }

bool hd_lookup_draw(uint16_t, int, int, const int*, uint32_t, bool, HdDraw*) { return false; }
void release_hd_image() {}

} // namespace psx::gl

// ---- What the swap asks of parts still to come: no present record on a render thread,
// frame generation never holds a frame and counts no real frames, no OpenXR surface, no
// dynamic-resolution ledger.
#include "render_gl/gl_swap_parts.h"

namespace psx::gl {
bool rt_present_overlays(OverlaySet*) { return false; }
bool fg_hold_real_frame_wanted() { return false; }
bool fg_present_is_generated() { return false; }
uint64_t fg_real_frame_counter() { return 0; }
bool xr_native_present_take(int*) { return false; }
bool xr_submit_native_quad(const int*) { return false; }
bool dynres_ledger_on() { return false; }
} // namespace psx::gl
