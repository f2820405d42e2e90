/*
 * Swaps one pointer in the shared gl table so that ordinary renderer code reaches the present slot
 * without knowing about it. The pointer taken out is kept here and both bind functions end in it.
 * Installation has to follow each gl_procs_load, because a load overwrites the whole table and the
 * redirect with it.
 */
#include "render_gl/context/gl_entry.h"

#include <cstring>

#include "gpu/seams/hdassets.h"
#include "gpu/sw/sw_renderer.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/thread/render_thread.h"

namespace psx::gl {

namespace {
// Null until the redirect is installed; gl_bind_fb_direct then falls back to the table, which
// still holds the context's own entry.
PFNGLBINDFRAMEBUFFERPROC s_bind_framebuffer_real = nullptr;
constexpr size_t kVramBytes = 1024 * 512 * sizeof(uint16_t);
} // namespace

void APIENTRY gl_bind_fb_redirect(GLenum target, GLuint framebuffer) {
    if (framebuffer == 0) {
        // A slot of 0 leaves the name at 0, so the bind reaches the window's own framebuffer.
        // Non-zero names pass through untouched.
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
    // A second call must not save the redirect as the real entry, or gl_bind_fb_redirect would
    // call itself without end.
    if (gl.BindFramebuffer == &gl_bind_fb_redirect) return;
    // Saved before the table changes, because the redirect calls this pointer without a null
    // check.
    s_bind_framebuffer_real = gl.BindFramebuffer;
    gl.BindFramebuffer = &gl_bind_fb_redirect;
}

} // namespace psx::gl
