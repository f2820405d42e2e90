/* What the host frame asks of the OpenGL presenter: swap interval, the render and present
 * threads, frame generation and interpolation. Without the OpenGL renderer built, nothing
 * starts and nothing owns the cadence. */
#ifndef VDZ_RENDER_GL_GL_PRESENTER_H
#define VDZ_RENDER_GL_GL_PRESENTER_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* -1 asks for adaptive vsync (1 when the driver refuses it). Applied at once with a
 * context, else at its creation. */
PSX_EXPORT void gl_renderer_set_swap_interval(int interval);
/* The interval in force; -2 without a context or when the driver cannot tell. */
PSX_EXPORT int gl_renderer_get_swap_interval(void);
PSX_EXPORT void gl_renderer_set_present_thread(int requested, int slots);
/* Nonzero when the renderer's present path draws the game window; while it answers 0 a
 * visible window shows the software picture. */
PSX_EXPORT int gl_renderer_presents_to_window(void);
/* Nonzero when the render thread started. */
PSX_EXPORT int gl_renderer_render_thread_start(int frames_in_flight);
PSX_EXPORT int gl_renderer_render_thread_active(void);
PSX_EXPORT void gl_renderer_render_thread_frame_boundary(void);
PSX_EXPORT void gl_renderer_set_frame_generation_method(int method);
PSX_EXPORT void gl_renderer_set_frame_generation(int on);
PSX_EXPORT void gl_renderer_frame_gen_configure(double display_hz, double guest_hz);
PSX_EXPORT int gl_renderer_interpolation_owns_cadence(void);
PSX_EXPORT void gl_renderer_set_interpolation(int on, int mode, double host_hz, int rate, double pacer_hz);
/* Presents: straight from VRAM, from the wide framebuffer (nonzero on success), a CPU
 * picture, or black. */
PSX_EXPORT void gl_renderer_present_vram(int x, int y, int width, int height, int filter, int widescreen);
PSX_EXPORT int gl_renderer_present_wide_fbo(int x, int y, int height, int filter);
PSX_EXPORT void gl_renderer_present(const uint32_t* pixels, int width, int height, int filter, int box_43, int unused,
                                    uint64_t cycles, uint64_t frame, uint64_t load_count, uint32_t stream_generation,
                                    uint64_t lbas, uint64_t decode_count);
struct PresentRecord;
PSX_EXPORT void gl_renderer_present_blank(struct PresentRecord* record);
/* Presents the last OpenGL frame again (a pause's held frame); 0 when there is none. */
PSX_EXPORT int gl_renderer_present_hold_last(void);
PSX_EXPORT void gl_renderer_sync_cpu(void);
PSX_EXPORT void gl_renderer_flush_cpu_uploads(void);
PSX_EXPORT void gl_renderer_note_present_depth24(int depth24);
/* Non-positive values mean 4:3. */
PSX_EXPORT void gl_renderer_set_display_aspect(int num, int den);
/* Narrows a wide aspect to what the widescreen display width can fill. */
PSX_EXPORT void gl_renderer_fit_wide_aspect(int wide_width, int* num, int* den);
PSX_EXPORT void gl_renderer_set_interpolation_suspended(int suspended);
PSX_EXPORT void gl_renderer_set_interpolation_blend(int mode);
/* The swap timing members (without braces); returns the snprintf length. */
PSX_EXPORT int gl_renderer_swap_timing_json(char* buffer, size_t size);

/* After a whole-machine load: the renderer's VRAM copy is rebuilt from the GPU's, and the
 * next present starts fresh. */
PSX_EXPORT void gl_renderer_restage_vram_after_savestate(void);
PSX_EXPORT void gl_renderer_invalidate_present(void);
/* Restarts the present probe's counts from the performance-counter value. */
PSX_EXPORT void gl_renderer_present_probe_reset(uint64_t counter);

PSX_END_DECLS

#endif
