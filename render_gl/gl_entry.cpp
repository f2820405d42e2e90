/*
 * Hands the graphics state to a caller outside the render thread, and steers binds of framebuffer
 * 0 to another target when pt_target_fbo names one.
 */
#include "render_gl/gl_entry.h"

#include <cstring>

#include "gpu/seams/hdassets.h"
#include "gpu/sw/sw_renderer.h"
#include "render_gl/gl_procs.h"
#include "render_gl/gl_state.h"
#include "render_gl/render_thread.h"

namespace psx::gl {

namespace {
PFNGLBINDFRAMEBUFFERPROC s_bind_framebuffer_real = nullptr;
constexpr size_t kVramBytes = 1024 * 512 * sizeof(uint16_t);
} // namespace

void gl_entry(const char* name) {
    if (!rt_running() || rt_is_render_thread() || rt_held_by_caller()) return;
    rt_acquire(name);
    // In HD mode the render thread's copy is the authoritative one.
    if (s_hd_mode && s_vram_rt && s_vram_main) std::memcpy(s_vram_main, s_vram_rt, kVramBytes);
    // Both consumers must move to the same copy as s_vram_bound, or they would keep working on the
    // render thread's memory.
    s_vram_bound = s_vram_main;
    sw_renderer_rebind_vram(s_vram_main);
    gpu_hd_textures_set_vram(s_vram_main);
}

// Needs install_framebuffer_redirect to have run, since the saved pointer is called unchecked.
void APIENTRY gl_bind_fb_redirect(GLenum target, GLuint framebuffer) {
    if (framebuffer == 0) {
        if (const GLuint slot = pt_target_fbo()) framebuffer = slot;
    }
    s_bind_framebuffer_real(target, framebuffer);
}

void gl_bind_fb_direct(GLenum target, GLuint framebuffer) {
    if (s_bind_framebuffer_real)
        s_bind_framebuffer_real(target, framebuffer);
    else
        gl.BindFramebuffer(target, framebuffer);
}

void install_framebuffer_redirect() {
    // A second install would save the redirect as the real function, and each bind would then call
    // itself without end.
    if (gl.BindFramebuffer == &gl_bind_fb_redirect) return;
    s_bind_framebuffer_real = gl.BindFramebuffer;
    gl.BindFramebuffer = &gl_bind_fb_redirect;
}

} // namespace psx::gl
