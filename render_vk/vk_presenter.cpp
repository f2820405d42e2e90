// The Vulkan renderer is not built: there is no swap chain to configure.
#include "render_vk/vk_presenter.h"

extern "C" void vk_renderer_set_present_mode(int) {}
extern "C" void vk_renderer_set_display_aspect(int, int) {}
extern "C" void vk_renderer_present_blank(void) {}
extern "C" void vk_renderer_present_cpu(const uint32_t*, int, int, int, int) {}
extern "C" int vk_renderer_present_wide(int, int, int) { return 0; }
extern "C" void vk_renderer_present_vram(int, int, int, int, int) {}
extern "C" void vk_renderer_restage_vram_after_savestate(void) {}
