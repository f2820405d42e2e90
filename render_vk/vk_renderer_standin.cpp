// Stand-in for the Vulkan renderer: no backend table, and a context that cannot be made,
// so start-up falls back to the software path. The renderer replaces this file as a whole.
#include <cstdio>

#include "gpu/seams/render_vk.h"
#include "render_vk/vk_context.h"
#include "render_vk/vk_presenter.h"
#include "savestate/seams/renderers.h"

extern "C" {

const GpuRendererBackend* vk_backend_get(void) { return nullptr; }

int vk_renderer_init_context(void*) {
    std::printf("vavadadiz: vulkan: renderer not built into this program\n");
    return 0;
}
void vk_renderer_shutdown(void) {}

// No swap chain to configure or present to.
void vk_renderer_set_present_mode(int) {}
void vk_renderer_set_display_aspect(int, int) {}
void vk_renderer_present_blank(void) {}
void vk_renderer_present_cpu(const uint32_t*, int, int, int, int) {}
int vk_renderer_present_wide(int, int, int) { return 0; }
void vk_renderer_present_vram(int, int, int, int, int) {}
void vk_renderer_restage_vram_after_savestate(void) {}
// Guest VRAM lives on the CPU side only.
void vk_renderer_sync_cpu(void) {}

} // extern "C"
