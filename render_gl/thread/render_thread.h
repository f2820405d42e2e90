// The render thread's hold on the GL context, as the rest of the renderer asks about it:
// rt_running, rt_acquire (render_ring.h), pt_target_fbo and whether the present thread is
// active (present_thread_gl.h), and the two questions below.
#pragma once

#include "render_gl/thread/present_thread_gl.h"
#include "render_gl/thread/render_ring.h"

namespace psx::gl {

// Whether the calling thread is the render thread.
inline bool rt_is_render_thread() { return rt_on_render_thread() != 0; }
// Whether the calling thread holds the context it took from the render thread (only the
// emulator thread ever takes it).
inline bool rt_held_by_caller() { return rt_held() != 0; }

} // namespace psx::gl
