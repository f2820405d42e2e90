/* What the renderer backend interface needs of the Vulkan renderer (implemented in
 * render_vk/). */
#ifndef VDZ_GPU_SEAMS_RENDER_VK_H
#define VDZ_GPU_SEAMS_RENDER_VK_H

#include "gpu/renderer_backend.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The Vulkan table, or null when Vulkan is unavailable. */
PSX_EXPORT const GpuRendererBackend* vk_backend_get(void);

PSX_END_DECLS

#endif
