/* What the renderer backend interface needs of the OpenGL renderer (implemented in
 * render_gl/). */
#ifndef VDZ_GPU_SEAMS_RENDER_GL_H
#define VDZ_GPU_SEAMS_RENDER_GL_H

#include "gpu/renderer_backend.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The OpenGL table in use now (direct or render-thread), or null when OpenGL is unavailable. */
PSX_EXPORT const GpuRendererBackend* gl_backend_get(void);
/* Non-zero when the renderer can draw from mod texture banks. */
PSX_EXPORT int gl_renderer_texture_banks_supported(void);
/* Selects mod texture bank b (0: none) for the following draws; non-zero on success. The
 * live-palette form also takes the bank's palettes from VRAM as they are now. */
PSX_EXPORT int gl_renderer_select_texture_bank(int bank);
PSX_EXPORT int gl_renderer_select_texture_bank_live_clut(int bank);

PSX_END_DECLS

#endif
