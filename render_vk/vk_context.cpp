// The Vulkan renderer is not built: start-up falls back to the software path.
#include "render_vk/vk_context.h"

#include <cstdio>

extern "C" {
int vk_renderer_init_context(void*) {
    std::printf("vavadadiz: vulkan: renderer not built into this program\n");
    return 0;
}
void vk_renderer_shutdown(void) {}
}
