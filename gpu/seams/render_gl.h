/* What the renderer backend interface needs of the OpenGL renderer (implemented in
 * render_gl/). */
#ifndef VDZ_GPU_SEAMS_RENDER_GL_H
#define VDZ_GPU_SEAMS_RENDER_GL_H

#include "gpu/renderer_backend.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The OpenGL table in use now (direct or render-thread), or null when OpenGL is unavailable. */
PSX_EXPORT const GpuRendererBackend* gl_backend_get(void);

PSX_END_DECLS

#endif
