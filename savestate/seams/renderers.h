/* What the route capture observer needs of the hardware renderers (implemented in
 * render_gl/ and render_vk/): guest VRAM brought up to date before a checkpoint's
 * screenshot reads it. Each does nothing while its renderer is not active. */
#ifndef VDZ_SAVESTATE_SEAMS_RENDERERS_H
#define VDZ_SAVESTATE_SEAMS_RENDERERS_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT void gl_renderer_sync_cpu(void);
PSX_EXPORT void vk_renderer_sync_cpu(void);

PSX_END_DECLS

#endif
