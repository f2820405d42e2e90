/* What the debug tools ask of the hardware renderers (render_gl/ implements the gl_
 * functions, render_vk/ vk_renderer_sync_cpu): the CPU copy of VRAM brought up to date, a
 * read of the renderer's VRAM image, and the render thread drained. Each does nothing
 * when its renderer is not the active one. */
#ifndef VDZ_DEBUG_SEAMS_RENDERERS_H
#define VDZ_DEBUG_SEAMS_RENDERERS_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT void gl_renderer_sync_cpu(void);
PSX_EXPORT void vk_renderer_sync_cpu(void);
/* 1 with width x height words of the renderer's VRAM at x, y; 0 without a pipeline. */
PSX_EXPORT int gl_renderer_fbo_peek_deferred(int x, int y, int width, int height, uint16_t* out);
PSX_EXPORT void gl_renderer_render_thread_sync(const char* reason);

PSX_END_DECLS

#endif
