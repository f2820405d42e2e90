// The entry step of every exported renderer operation that may be called off the thread
// that holds the GL context.
#pragma once

#include <GL/glcorearb.h>

namespace psx::gl {

// Takes the context from a running render thread (name: the operation without its
// "gl_renderer_" prefix) and points the VRAM copies at the emulator's. Nothing when the
// caller already owns the context.
void gl_entry(const char* name);

// The bind-framebuffer entry every renderer call goes through: framebuffer 0 means the
// present thread's current slot while that thread runs.
void APIENTRY gl_bind_fb_redirect(GLenum target, GLuint framebuffer);
// Keeps the context's own bind-framebuffer and puts the redirect in the table in its place.
void install_framebuffer_redirect();
// The context's own bind, past the redirect: for the present thread's context and for the
// slot framebuffers themselves.
void gl_bind_fb_direct(GLenum target, GLuint framebuffer);

} // namespace psx::gl
