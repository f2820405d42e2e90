// The render thread's hold on the GL context, as the rest of the renderer asks about it.
#pragma once

#include <GL/glcorearb.h>

namespace psx::gl {

// Whether the render thread runs.
bool rt_running();
// Whether the calling thread is the render thread.
bool rt_is_render_thread();
// Whether the calling thread holds the context it took from the render thread.
bool rt_held_by_caller();
// Drains the ring, parks the render thread and makes the context current on the caller;
// reason names the operation. Nothing when not running or already held.
void rt_acquire(const char* reason);
// The present thread's current slot framebuffer, 0 when no present thread runs.
GLuint pt_target_fbo();
// Whether the present thread runs.
bool pt_running();

} // namespace psx::gl
