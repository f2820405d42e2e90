// Stand-in for the parts of the OpenGL renderer still to come: no backend table (start-up
// takes the software path), nothing presented, no render or present thread, dynamic
// resolution and frame generation idle. Those parts replace this file as a whole.
#include <cstring>
#include <initializer_list>

#include "gpu/seams/render_gl.h"
#include "render_gl/coherence_neighbours.h"
#include "render_gl/dynres.h"
#include "render_gl/gl_batch_policy.h"
#include "render_gl/gl_context.h"
#include "render_gl/gl_presenter.h"
#include "render_gl/gl_renderer_settings.h"
#include "render_gl/render_thread.h"

namespace psx::gl {

// No render thread: the context stays with the emulator thread.
bool rt_running() { return false; }
bool rt_is_render_thread() { return false; }
bool rt_held_by_caller() { return false; }
void rt_acquire(const char*) {}
GLuint pt_target_fbo() { return 0; }
bool pt_running() { return false; }

// Textured primitives are batched as the high-level policy groups them.
const char* gl_batch_policy_name() { return "HLE"; }

// What VRAM coherence asks of parts still to come: no deferred draw queue and no windows,
// no frame-generation replay, nothing recorded for a render thread, no present state kept.
void hiw_flush_queue() {}
int hiw_windows(HiwWindowView*, int) { return 0; }
void hiw_clear_rect(int, int, int, int, float, float, float) {}
bool fg_replay_running() { return false; }
bool rt_record_mode() { return false; }
bool rt_record_fbo_peek(int, int, int, int, uint16_t*) { return false; }
void present_state_invalidate() {}

} // namespace psx::gl

extern "C" {

// Backend tables.
const GpuRendererBackend* gl_backend_get(void) { return nullptr; }
int gl_renderer_texture_banks_supported(void) { return 0; }
int gl_renderer_select_texture_bank(int) { return 0; }
int gl_renderer_select_texture_bank_live_clut(int) { return 0; }

// Context and post effects.
int gl_renderer_set_bezel(const uint8_t*, int, int) { return 0; }
void gl_renderer_set_bloom(float) {}
void gl_renderer_set_post_shader(const char*) {}
void gl_renderer_set_dynamic_resolution(int) {}
void gl_renderer_set_interpolation_source(int) {}

// Presentation.
void gl_renderer_set_present_thread(int, int) {}
int gl_renderer_render_thread_start(int) { return 0; }
int gl_renderer_render_thread_active(void) { return 0; }
void gl_renderer_render_thread_frame_boundary(void) {}
void gl_renderer_set_frame_generation_method(int) {}
void gl_renderer_set_frame_generation(int) {}
void gl_renderer_frame_gen_configure(double, double) {}
int gl_renderer_interpolation_owns_cadence(void) { return 0; }
void gl_renderer_set_interpolation(int, int, double, int, double) {}
void gl_renderer_present_vram(int, int, int, int, int, int) {}
int gl_renderer_present_wide_fbo(int, int, int, int) { return 0; }
void gl_renderer_present(const uint32_t*, int, int, int, int, int, uint64_t, uint64_t, uint64_t, uint32_t, uint64_t,
                         uint64_t) {}
void gl_renderer_present_blank(PresentRecord*) {}
int gl_renderer_present_hold_last(void) { return 0; }
void gl_renderer_note_present_depth24(int) {}
void gl_renderer_set_display_aspect(int, int) {}
void gl_renderer_fit_wide_aspect(int, int*, int*) {}
void gl_renderer_set_interpolation_suspended(int) {}
void gl_renderer_set_interpolation_blend(int) {}

int gl_renderer_swap_timing_json(char* buffer, size_t size) {
    if (buffer && size) buffer[0] = '\0';
    return 0;
}

void gl_renderer_present_probe_reset(uint64_t) {}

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

void rt_get_stats(RenderThreadRingStats* out) {
    if (out) std::memset(out, 0, sizeof *out);
}

void gl_renderer_frame_gen_hold(int, double) {}

void gl_renderer_frame_gen_costs(uint64_t* generated, uint64_t* generated_ns) {
    if (generated) *generated = 0;
    if (generated_ns) *generated_ns = 0;
}

void gl_renderer_set_scanlines(int, float) {}
void gl_renderer_set_fmv_filter(int) {}

// Render passes keep nothing between sessions.
void render_pass_reset_session(void) {}

} // extern "C"
