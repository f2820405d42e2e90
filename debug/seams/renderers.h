/* What the debug tools ask of the hardware renderers (render_gl/ implements the gl_
 * functions, render_vk/ vk_renderer_sync_cpu): the CPU copy of VRAM brought up to date, a
 * read of the renderer's VRAM image, and the render thread drained. Each does nothing
 * when its renderer is not the active one. */
#ifndef VDZ_DEBUG_SEAMS_RENDERERS_H
#define VDZ_DEBUG_SEAMS_RENDERERS_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT void gl_renderer_sync_cpu(void);
PSX_EXPORT void vk_renderer_sync_cpu(void);
/* 1 with width x height words of the renderer's VRAM at x, y; 0 without a pipeline. */
PSX_EXPORT int gl_renderer_fbo_peek_deferred(int x, int y, int width, int height, uint16_t* out);
PSX_EXPORT void gl_renderer_render_thread_sync(const char* reason);

/* The OpenGL renderer's precise-geometry depth buffer switch, its counts (depth-tested
 * triangles, depth clears, seam expansions; any may be null) and depth clears by reason
 * (setting, draw area, fill, depth jump, new frame). */
PSX_EXPORT int gl_renderer_get_pgxp_depth(void);
PSX_EXPORT void gl_renderer_pgxp_render_stats(uint64_t* depth_tested, uint64_t* depth_clears, uint64_t* seam_expansions);
PSX_EXPORT void gl_renderer_pgxp_depth_clear_reasons(uint64_t out[5]);
/* The Vulkan renderer's last max_records presents as a JSON array; the length written
 * ("[]" when it never presented). */
PSX_EXPORT int vk_perf_json(char* buffer, size_t size, int max_records);

PSX_END_DECLS

#endif
