/* What the host frame asks of the Vulkan presenter. */
#ifndef VDZ_RENDER_VK_VK_PRESENTER_H
#define VDZ_RENDER_VK_VK_PRESENTER_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Swap interval 0 (immediate), 1 (vsync) or -1 (adaptive). */
PSX_EXPORT void vk_renderer_set_present_mode(int swap_interval);
/* Non-positive values mean 4:3. */
PSX_EXPORT void vk_renderer_set_display_aspect(int num, int den);
PSX_EXPORT void vk_renderer_present_blank(void);
/* A null picture or one of no size presents black. */
PSX_EXPORT void vk_renderer_present_cpu(const uint32_t* pixels, int width, int height, int linear, int force_43);
/* 0 without presenting when no wide surface exists for the display buffer at VRAM x = key. */
PSX_EXPORT int vk_renderer_present_wide(int key, int y, int height, int linear);
PSX_EXPORT void vk_renderer_present_vram(int x, int y, int width, int height, int linear, int force_43);
/* The last picture (a sampled or a CPU one) shown again, in a box fitted to the window as it
 * is now; 0 without presenting when the last present showed none. */
PSX_EXPORT int vk_renderer_present_hold_last(void);

/* After a whole-machine load: the renderer's VRAM copy is rebuilt from the GPU's. */
PSX_EXPORT void vk_renderer_restage_vram_after_savestate(void);
PSX_END_DECLS

#endif
