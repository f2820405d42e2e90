/* What the host frame asks of the OpenGL presenter: swap interval, the render and present
 * threads, frame generation and interpolation. Without the OpenGL renderer built, nothing
 * starts and nothing owns the cadence. */
#ifndef VDZ_RENDER_GL_GL_PRESENTER_H
#define VDZ_RENDER_GL_GL_PRESENTER_H

#include <stddef.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT void gl_renderer_set_swap_interval(int interval);
PSX_EXPORT void gl_renderer_set_present_thread(int requested, int slots);
/* Nonzero when the render thread started. */
PSX_EXPORT int gl_renderer_render_thread_start(int frames_in_flight);
PSX_EXPORT int gl_renderer_render_thread_active(void);
PSX_EXPORT void gl_renderer_render_thread_frame_boundary(void);
PSX_EXPORT void gl_renderer_set_frame_generation_method(int method);
PSX_EXPORT void gl_renderer_set_frame_generation(int on);
PSX_EXPORT void gl_renderer_frame_gen_configure(double display_hz, double guest_hz);
PSX_EXPORT int gl_renderer_interpolation_owns_cadence(void);
PSX_EXPORT void gl_renderer_set_interpolation(int on, int mode, double host_hz, int rate, double pacer_hz);
/* The swap timing members (without braces); returns the snprintf length. */
PSX_EXPORT int gl_renderer_swap_timing_json(char* buffer, size_t size);

PSX_END_DECLS

#endif
