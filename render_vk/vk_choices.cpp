/*
 * Pure decision functions that turn what Vulkan reported about devices, surfaces, formats and
 * memory into one answer each. They keep no state and make no Vulkan calls, so they can run in any
 * order and on made-up input. Empty lists and out-of-range arguments are answered with -1 or a
 * default.
 */
#include "render_vk/vk_choices.h"

namespace psx::vk {

int choose_device(const DeviceCandidate* devices, int count) {
    int chosen = -1;
    int best = 0;
    for (int i = 0; i < count; ++i) {
        if (!devices[i].has_present_family) continue;
        const int score = devices[i].type == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU ? 2 : 1;
        // Scores of 1, 2, 2 pick index 1: the second 2 does not exceed the best so far.
        if (score > best) {
            best = score;
            chosen = i;
        }
    }
    return chosen;
}

uint32_t swapchain_image_count(uint32_t min_images, uint32_t max_images) {
    const uint32_t wanted = min_images + 1;
    // A maximum of 0 means the surface sets no limit. Minimum 2 gives 3 with no limit, and 3 with
    // a maximum of 3.
    if (max_images != 0 && wanted >= max_images) return max_images;
    return wanted;
}

VkPresentModeKHR choose_present_mode(int request, const VkPresentModeKHR* modes, uint32_t count) {
    const VkPresentModeKHR wish = request != 0 ? VK_PRESENT_MODE_MAILBOX_KHR : VK_PRESENT_MODE_IMMEDIATE_KHR;
    for (uint32_t i = 0; i < count; ++i)
        if (modes[i] == wish) return wish;
    // FIFO is the one mode Vulkan requires of every surface, so it needs no search and also
    // answers an empty list.
    return VK_PRESENT_MODE_FIFO_KHR;
}

VkSurfaceFormatKHR choose_surface_format(const VkSurfaceFormatKHR* formats, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (formats[i].format == VK_FORMAT_B8G8R8A8_UNORM && formats[i].colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR)
            return formats[i];
    return count ? formats[0] : VkSurfaceFormatKHR{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
}

VkFormat choose_stencil_format(VkFormatFeatureFlags d24s8_features, VkFormatFeatureFlags d32s8_features) {
    if (d24s8_features & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) return VK_FORMAT_D24_UNORM_S8_UINT;
    if (d32s8_features & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) return VK_FORMAT_D32_SFLOAT_S8_UINT;
    // Vulkan requires one of the two formats to work as a depth-stencil attachment, so this is
    // only a default.
    return VK_FORMAT_D24_UNORM_S8_UINT;
}

int pipeline_slot(int kind, int blend, int mask_mode, int colour_off) {
    if (kind < 0 || kind > 2 || blend < 0 || blend > 4 || mask_mode < 0 || mask_mode > 2 || colour_off < 0 ||
        colour_off > 1)
        return -1;
    // Mixed-radix index: kind 2, blend 0, mask mode 2, colour-off 0 gives 4 + 120 = 124. The
    // largest result is 149, within kPipelineSlots.
    return colour_off + 2 * mask_mode + 6 * blend + 60 * kind;
}

LayoutAccess layout_access(VkImageLayout layout) {
    switch (layout) {
        case VK_IMAGE_LAYOUT_GENERAL:
            return {VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT};
        case VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL:
            return {VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                    VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT};
        case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL:
            return {VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_ACCESS_SHADER_READ_BIT};
        case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL: return {VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT};
        case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL:
            return {VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT};
        default: // depth-stencil, undefined, present source
            return {VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0};
    }
}

int find_memory_type(const VkPhysicalDeviceMemoryProperties& props, uint32_t type_bits, VkMemoryPropertyFlags wanted) {
    // Vulkan has at most 32 memory types, so the shift stays in range.
    for (uint32_t i = 0; i < props.memoryTypeCount; ++i)
        if ((type_bits & (1u << i)) && (props.memoryTypes[i].propertyFlags & wanted) == wanted) return (int)i;
    return -1;
}

} // namespace psx::vk
