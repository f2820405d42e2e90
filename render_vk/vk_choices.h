// The renderer's pure decisions: which device, how many swapchain images, which present
// mode and surface format, where a pipeline lives in the cache, how a layout is reached.
#pragma once

#include <cstdint>

#include "render_vk/vk_procs.h"

namespace psx::vk {

// One enumerated device as the choice sees it: whether it has a graphics family that can
// present to the surface, and its type.
struct DeviceCandidate {
    bool has_present_family = false;
    VkPhysicalDeviceType type = VK_PHYSICAL_DEVICE_TYPE_OTHER;
};
// Index of the chosen device, or -1 when none can draw and present. Discrete beats anything
// else; among equals the first enumerated wins.
int choose_device(const DeviceCandidate* devices, int count);

// Minimum + 1, held to the maximum when there is one.
uint32_t swapchain_image_count(uint32_t min_images, uint32_t max_images);

// Mailbox for a non-zero request, immediate for zero; FIFO when the wish is not offered.
VkPresentModeKHR choose_present_mode(int request, const VkPresentModeKHR* modes, uint32_t count);

// B8G8R8A8_UNORM with sRGB non-linear colour space, else the first listed.
VkSurfaceFormatKHR choose_surface_format(const VkSurfaceFormatKHR* formats, uint32_t count);

// The stencil plane's format from what each candidate offers for optimal tiling.
VkFormat choose_stencil_format(VkFormatFeatureFlags d24s8_features, VkFormatFeatureFlags d32s8_features);

// Graphics pipelines: kind 0 geometry, 1 textured, 2 blit; blend 0..4; mask mode 0..2;
// colour-off 0 or 1.
inline constexpr int kPipelineSlots = 180;
int pipeline_slot(int kind, int blend, int mask_mode, int colour_off);

// Stage and access on either side of a transition out of or into a layout.
struct LayoutAccess {
    VkPipelineStageFlags stage;
    VkAccessFlags access;
};
LayoutAccess layout_access(VkImageLayout layout);

// Lowest memory type allowed by type_bits whose flags hold all of wanted; -1 when none.
int find_memory_type(const VkPhysicalDeviceMemoryProperties& props, uint32_t type_bits, VkMemoryPropertyFlags wanted);

} // namespace psx::vk
