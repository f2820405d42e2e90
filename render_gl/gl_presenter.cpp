/*
 * Answers presenter calls when there is no OpenGL renderer. Setters and presents do nothing and
 * queries return 0, so a caller sees no render thread, no frame presented and no cadence owned
 * here.
 */
#include "render_gl/gl_presenter.h"

#include <cstdio>

extern "C" {
void gl_renderer_set_swap_interval(int) {}
void gl_renderer_set_present_thread(int, int) {}
int gl_renderer_render_thread_start(int) { return 0; }
int gl_renderer_render_thread_active(void) { return 0; }
void gl_renderer_render_thread_frame_boundary(void) {}
void gl_renderer_set_frame_generation_method(int) {}
void gl_renderer_set_frame_generation(int) {}
void gl_renderer_frame_gen_configure(double, double) {}
int gl_renderer_interpolation_owns_cadence(void) { return 0; }
void gl_renderer_set_interpolation(int, int, double, int, double) {}
// Without the OpenGL renderer there is nothing to present to.
void gl_renderer_present_vram(int, int, int, int, int, int) {}
int gl_renderer_present_wide_fbo(int, int, int, int) { return 0; }
void gl_renderer_present(const uint32_t*, int, int, int, int, int, uint64_t, uint64_t, uint64_t, uint32_t, uint64_t,
                         uint64_t) {}
void gl_renderer_present_blank(PresentRecord*) {}
int gl_renderer_present_hold_last(void) { return 0; }
void gl_renderer_sync_cpu(void) {}
void gl_renderer_flush_cpu_uploads(void) {}
void gl_renderer_note_present_depth24(int) {}
void gl_renderer_set_display_aspect(int, int) {}
// Leaves num and den as they came in, so the caller keeps the aspect it asked for.
void gl_renderer_fit_wide_aspect(int, int*, int*) {}
void gl_renderer_set_interpolation_suspended(int) {}
void gl_renderer_set_interpolation_blend(int) {}

int gl_renderer_swap_timing_json(char* buffer, size_t size) {
    // A length of 0 with an empty string lets the caller append or print the result as it stands;
    // a null buffer or zero size is left alone.
    if (buffer && size) buffer[0] = '\0';
    return 0;
}

void gl_renderer_restage_vram_after_savestate(void) {}
void gl_renderer_invalidate_present(void) {}
void gl_renderer_present_probe_reset(uint64_t) {}
}
