/* What the host frame asks of the OpenGL presenter: swap interval, the render and present
 * threads, frame generation and interpolation. Without the OpenGL renderer built, nothing
 * starts and nothing owns the cadence. */
#ifndef VDZ_RENDER_GL_GL_PRESENTER_H
#define VDZ_RENDER_GL_GL_PRESENTER_H

#include <stddef.h>
#include <stdint.h>

#include "hdassets/fmv_hd.h"
#include "machine/exported.h"
#include "render_gl/framegen/frame_generation.h"
#include "render_gl/present/gl_picture_settings.h"
#include "render_gl/present/gl_present_records.h"

PSX_BEGIN_DECLS

/* -1 asks for adaptive vsync (1 when the driver refuses it). Applied at once with a
 * context, else at its creation. */
PSX_EXPORT void gl_renderer_set_swap_interval(int interval);
/* The interval in force; -2 without a context or when the driver cannot tell. */
PSX_EXPORT int gl_renderer_get_swap_interval(void);
/* Wanted or not, and the slot count (below 3: 2, above 4: 4), for the next render-thread
 * start. */
PSX_EXPORT void gl_renderer_set_present_thread(int requested, int slots);
/* Nonzero when the render thread started. */
PSX_EXPORT int gl_renderer_render_thread_start(int frames_in_flight);
PSX_EXPORT int gl_renderer_render_thread_active(void);
PSX_EXPORT void gl_renderer_render_thread_frame_boundary(void);
PSX_EXPORT int gl_renderer_interpolation_owns_cadence(void);
PSX_EXPORT void gl_renderer_set_interpolation(int on, int mode, double host_hz, int rate, double pacer_hz);
/* Presents. Straight from the VRAM rectangle (linear: bilinear sampling; fit43: a 4:3
 * picture); unchanged frames are not drawn again. */
PSX_EXPORT void gl_renderer_present_vram(int x, int y, int width, int height, int linear, int fit43);
/* The native-wide surface whose VRAM origin is x; 0 when there is none (present VRAM instead). */
PSX_EXPORT int gl_renderer_present_wide_fbo(int x, int y, int height, int linear);
/* A CPU picture: 32-bit BGRA rows, top first. is24 marks a 24-bit display frame (movie
 * filter, HD movie frames); active_width (0 all) crops to the first columns; the movie
 * context goes to the HD movie lookup unchanged. */
PSX_EXPORT void gl_renderer_present(const uint32_t* pixels, int width, int height, int is24, int fit43,
                                    int active_width, const GpuFmvMovieContext* movie_context);
PSX_EXPORT void gl_renderer_present_blank(void);
/* Shows the last drawn picture again (a pause's held frame); 0 when there is none or the
 * window has no area. */
PSX_EXPORT int gl_renderer_present_hold_last(void);
PSX_EXPORT void gl_renderer_sync_cpu(void);
PSX_EXPORT void gl_renderer_flush_cpu_uploads(void);
PSX_EXPORT void gl_renderer_set_interpolation_suspended(int suspended);
PSX_EXPORT void gl_renderer_set_interpolation_blend(int mode);
/* The swap timing members (without braces); returns the snprintf length. */
PSX_EXPORT int gl_renderer_swap_timing_json(char* buffer, size_t size);

/* After a whole-machine load: the renderer's VRAM copy is rebuilt from the GPU's, and the
 * next present starts fresh. */
PSX_EXPORT void gl_renderer_restage_vram_after_savestate(void);
PSX_EXPORT void gl_renderer_invalidate_present(void);

PSX_END_DECLS

#endif
