// The OpenGL render thread: when it may run, its start and stop, the guest-frame boundary,
// the step that takes the context back to the emulator thread (with the two CPU copies of
// VRAM kept consistent) and the executor the ring calls for every record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/exported.h"
#include "render_gl/thread/render_ring.h"

namespace psx::gl {

// 1 while the render thread is in use (emulator thread's view).
extern bool s_rt_mode;

// The acquire step: on the emulator thread while the render thread owns the context, takes
// it (reason goes to the acquire log) and points the VRAM copies at the emulator's.
// Must be called from the thread that runs the emulator (the ring's only producer).
void gl_rth_acquire(const char* reason);
// All nine conditions under which the render thread may run.
bool rth_eligible();
// The ring's callbacks.
void gl_rth_exec(void* user, const RenderCommandHeader* header, const void* payload);
void gl_rth_ctx(void* user, int current);
// The calling thread becomes the one that may take the context (the start does this).
void rth_adopt_producer();
// A recorded present (counted as "presents").
void rth_count_present();
// The ring limit the start asked for, after its clamp: the frames in flight in force.
int rth_frames_ahead_requested();

} // namespace psx::gl

PSX_BEGIN_DECLS

PSX_EXPORT void gl_renderer_render_thread_stop(void);
/* The acquire step for other subsystems before they read renderer state. */
PSX_EXPORT void gl_renderer_render_thread_sync(const char* reason);
/* "active":...,"present_thread":{...} without enclosing braces; returns the formatted length. */
PSX_EXPORT int gl_renderer_render_thread_json(char* buffer, size_t size);
PSX_EXPORT uint64_t gl_renderer_wide_triangle_recovery_count(void);

PSX_END_DECLS
