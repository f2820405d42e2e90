/* What the renderer backend interface needs of the Vulkan renderer (implemented in
 * render_vk/). */
#ifndef VDZ_GPU_SEAMS_RENDER_VK_H
#define VDZ_GPU_SEAMS_RENDER_VK_H

#include "gpu/renderer_backend.h"
#include "machine/exported.h"
#include "machine/seams/seam_entry.h"

PSX_BEGIN_DECLS

/* The Vulkan table, or null when Vulkan is unavailable. */
PSX_EXPORT const GpuRendererBackend* vk_backend_get(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* The GPU's call into the Vulkan renderer, through this table rather than the name so the
 * GPU links without it; render_vk/gpu_seams.cpp fills it at start-up. Until then Vulkan is
 * unavailable. */
struct GpuRenderVkSeams {
    PSX_SEAM(vk_backend_get);
};
extern GpuRenderVkSeams gpu_render_vk_seams;
} // namespace psx
#endif

#endif
