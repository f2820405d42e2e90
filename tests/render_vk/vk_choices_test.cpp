// The renderer's pure decisions, against hand-worked answers.
#include <gtest/gtest.h>

#include <set>

#include "render_vk/vk_choices.h"

using namespace psx::vk;

namespace {

// Candidates, format lists and memory properties are built by hand below, so these tests need no
// Vulkan instance or device.
constexpr VkPhysicalDeviceType kIntegrated = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
constexpr VkPhysicalDeviceType kDiscrete = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
constexpr VkPhysicalDeviceType kCpu = VK_PHYSICAL_DEVICE_TYPE_CPU;

// The result is an index into the list, or -1 when no candidate has its flag set. Only a discrete
// GPU outranks an earlier entry: a CPU device listed before an integrated one keeps index 0. The
// flag comes before the type, so an unusable discrete GPU loses to a usable CPU device.
TEST(VkDeviceChoice, DiscreteWinsAndFirstWinsTies) {
    struct Case {
        std::vector<DeviceCandidate> devices;
        int expected;
    } cases[] = {
        {{{true, kIntegrated}, {true, kDiscrete}}, 1},    {{{true, kDiscrete}, {true, kDiscrete}}, 0},
        {{{true, kCpu}, {true, kIntegrated}}, 0},         {{{false, kDiscrete}, {true, kCpu}}, 1},
        {{{false, kDiscrete}, {false, kIntegrated}}, -1}, {{}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(choose_device(c.devices.data(), (int)c.devices.size()), c.expected);
}

// The count is the surface's minimum plus one, cut to its maximum. A maximum of 0 means no limit
// in Vulkan, so (2, 0) gives 3 and must not be clamped to 0, while (2, 2) gives 2.
TEST(VkSwapchainChoice, ImageCountHeldToTheMaximum) {
    EXPECT_EQ(swapchain_image_count(2, 2), 2u);
    EXPECT_EQ(swapchain_image_count(2, 0), 3u);
    EXPECT_EQ(swapchain_image_count(2, 3), 3u);
    EXPECT_EQ(swapchain_image_count(2, 8), 3u);
    EXPECT_EQ(swapchain_image_count(1, 0), 2u);
}

// The first argument picks the wish: 0 asks for immediate, 1 for mailbox. FIFO is the one mode
// Vulkan requires of a surface, so it is the answer even for an empty list.
TEST(VkSwapchainChoice, PresentModeFallsBackToFifo) {
    const VkPresentModeKHR fifo_only[] = {VK_PRESENT_MODE_FIFO_KHR};
    const VkPresentModeKHR all[] = {VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR,
                                    VK_PRESENT_MODE_MAILBOX_KHR};
    EXPECT_EQ(choose_present_mode(0, fifo_only, 1), VK_PRESENT_MODE_FIFO_KHR);
    EXPECT_EQ(choose_present_mode(1, fifo_only, 1), VK_PRESENT_MODE_FIFO_KHR);
    EXPECT_EQ(choose_present_mode(0, all, 3), VK_PRESENT_MODE_IMMEDIATE_KHR);
    EXPECT_EQ(choose_present_mode(1, all, 3), VK_PRESENT_MODE_MAILBOX_KHR);
    EXPECT_EQ(choose_present_mode(1, nullptr, 0), VK_PRESENT_MODE_FIFO_KHR);
}

// Srgb in the name is the colour space. The format itself must be the UNORM one: B8G8R8A8_SRGB
// does not qualify, and the first entry is taken instead.
TEST(VkSwapchainChoice, SurfaceFormatPrefersBgraSrgbElseFirst) {
    const VkSurfaceFormatKHR with[] = {{VK_FORMAT_R8G8B8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR},
                                       {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}};
    EXPECT_EQ(choose_surface_format(with, 2).format, VK_FORMAT_B8G8R8A8_UNORM);
    const VkSurfaceFormatKHR without[] = {{VK_FORMAT_R8G8B8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR},
                                          {VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}};
    EXPECT_EQ(choose_surface_format(without, 2).format, VK_FORMAT_R8G8B8A8_UNORM);
}

TEST(VkResourceChoice, StencilFormat) {
    const VkFormatFeatureFlags ds = VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;
    EXPECT_EQ(choose_stencil_format(ds, 0), VK_FORMAT_D24_UNORM_S8_UINT);
    EXPECT_EQ(choose_stencil_format(0, ds), VK_FORMAT_D32_SFLOAT_S8_UINT);
    // With neither format supported the answer is still D24, so the result alone does not prove
    // support.
    EXPECT_EQ(choose_stencil_format(0, 0), VK_FORMAT_D24_UNORM_S8_UINT);
}

TEST(VkResourceChoice, PipelineSlotsAreDistinctAndBounded) {
    std::set<int> seen;
    for (int kind = 0; kind < 3; ++kind)
        for (int blend = 0; blend < 5; ++blend)
            for (int mask = 0; mask < 3; ++mask)
                for (int off = 0; off < 2; ++off) {
                    const int slot = pipeline_slot(kind, blend, mask, off);
                    EXPECT_GE(slot, 0);
                    EXPECT_LT(slot, kPipelineSlots);
                    // The set drops repeats, so its size reaches 90 only if no two combinations
                    // share a slot.
                    seen.insert(slot);
                }
    EXPECT_EQ(seen.size(), 90u); // 3 kinds x 5 blends x 3 mask modes x 2
    // Numbering may leave gaps: 90 combinations spread over slots up to 149 in a table of 180.
    EXPECT_EQ(*seen.rbegin(), 149);
    EXPECT_EQ(kPipelineSlots, 180);
    EXPECT_EQ(pipeline_slot(1, 2, 1, 1), 1 + 2 + 12 + 60);
    // A kind or blend one past its last value gives -1, which must not be used as an index.
    EXPECT_EQ(pipeline_slot(3, 0, 0, 0), -1);
    EXPECT_EQ(pipeline_slot(0, 5, 0, 0), -1);
}

TEST(VkResourceChoice, MemoryTypeIsTheLowestQualifying) {
    VkPhysicalDeviceMemoryProperties props{};
    props.memoryTypeCount = 3;
    props.memoryTypes[0].propertyFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    props.memoryTypes[1].propertyFlags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    props.memoryTypes[2].propertyFlags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    const VkMemoryPropertyFlags host = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    // Bit i of the mask allows type i, and a type needs all the requested flags. Type 1 is
    // host-visible but not coherent, so mask 0b011, which shuts out type 2, finds nothing.
    EXPECT_EQ(find_memory_type(props, 0b111, host), 2);
    EXPECT_EQ(find_memory_type(props, 0b011, host), -1);
    EXPECT_EQ(find_memory_type(props, 0b110, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT), -1);
    EXPECT_EQ(find_memory_type(props, 0b111, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT), 0);
}

} // namespace
