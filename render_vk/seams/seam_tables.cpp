// The Vulkan renderer's seam tables with their idle answers; the layers above fill them.
#include "render_vk/seams/host_overlays.h"

namespace psx {
int seam_vk_present_done(int x) { return x; }

constinit VkHostSeams vk_host_seams;
} // namespace psx
