// Stand-in for the Vulkan renderer's drawing and presentation: no backend table yet, so
// start-up keeps the software path, and no present pass over the swapchain. The renderer's
// draw and present code replaces this file as a whole.
#include "gpu/seams/render_vk.h"
#include "render_vk/vk_present_seam.h"
#include "render_vk/vk_presenter.h"
#include "savestate/seams/renderers.h"

namespace psx::vk {

void pp_release_swapchain() {}
void present_release_all() {}

} // namespace psx::vk

extern "C" {

const GpuRendererBackend* vk_backend_get(void) { return nullptr; }

void vk_renderer_set_display_aspect(int, int) {}
void vk_renderer_present_blank(void) {}
void vk_renderer_present_cpu(const uint32_t*, int, int, int, int) {}
int vk_renderer_present_wide(int, int, int) { return 0; }
void vk_renderer_present_vram(int, int, int, int, int) {}

} // extern "C"
