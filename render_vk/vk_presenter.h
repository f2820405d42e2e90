/* What the host frame asks of the Vulkan presenter. */
#ifndef VDZ_RENDER_VK_VK_PRESENTER_H
#define VDZ_RENDER_VK_VK_PRESENTER_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Swap interval 0 (immediate), 1 (vsync) or -1 (adaptive). */
PSX_EXPORT void vk_renderer_set_present_mode(int swap_interval);

PSX_END_DECLS

#endif
