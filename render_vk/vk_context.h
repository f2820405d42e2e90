/* The Vulkan renderer's surface on the game window. */
#ifndef VDZ_RENDER_VK_VK_CONTEXT_H
#define VDZ_RENDER_VK_VK_CONTEXT_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* window: the front end's platform window (opaque here). Nonzero on success; 0 when
 * Vulkan is not usable, after a "vavadadiz: vulkan: ..." line on standard output. */
PSX_EXPORT int vk_renderer_init_context(void* window);
/* Harmless without a context. */
PSX_EXPORT void vk_renderer_shutdown(void);
/* The device idle, the context kept: a planned exit runs it before exit(), whose static
 * destructors and the driver's and layers' own teardown must not run under GPU work or a
 * present still in flight. Later frames present as before. Harmless without a context. */
PSX_EXPORT void vk_renderer_wait_idle(void);
/* Brings the GPU core's VRAM up to date with what the renderer drew; nothing without a context. */
PSX_EXPORT void vk_renderer_sync_cpu(void);

PSX_END_DECLS

#endif
