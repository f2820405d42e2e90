// The Vulkan entry points the renderer calls, fetched by name: nothing links a Vulkan
// library, the headers give types only.
#pragma once

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

// clang-format off
// Fetched with a null instance. The enumerations are required though never called.
#define VDZ_VK_GLOBAL_PROCS(X)                                                                 \
    X(vkCreateInstance) X(vkEnumerateInstanceExtensionProperties) X(vkEnumerateInstanceLayerProperties)

// Fetched with a live instance. The names ending in KHR belong to the surface extension, so the
// instance has to be created with that extension enabled for their lookup to be dependable.
// vkGetDeviceProcAddr is listed here because the device family is fetched through it.
#define VDZ_VK_INSTANCE_PROCS(X)                                                               \
    X(vkDestroyInstance) X(vkEnumeratePhysicalDevices) X(vkGetPhysicalDeviceProperties)        \
    X(vkGetPhysicalDeviceQueueFamilyProperties) X(vkGetPhysicalDeviceMemoryProperties)         \
    X(vkGetPhysicalDeviceFormatProperties) X(vkGetPhysicalDeviceSurfaceSupportKHR)             \
    X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR) X(vkGetPhysicalDeviceSurfaceFormatsKHR)       \
    X(vkGetPhysicalDeviceSurfacePresentModesKHR) X(vkCreateDevice) X(vkDestroySurfaceKHR)      \
    X(vkGetDeviceProcAddr) X(vkGetPhysicalDeviceFeatures)

// Fetched for one device, so these pointers may be used only with that device and its queues and
// command buffers. The swapchain entries need the swapchain extension enabled on the device. A
// name added here becomes both a field and a requirement: if the lookup gives null,
// load_device_procs fails, even if nothing calls the function.
#define VDZ_VK_DEVICE_PROCS(X)                                                                 \
    X(vkDestroyDevice) X(vkGetDeviceQueue) X(vkDeviceWaitIdle) X(vkQueueWaitIdle)              \
    X(vkCreateSwapchainKHR) X(vkDestroySwapchainKHR) X(vkGetSwapchainImagesKHR)                \
    X(vkAcquireNextImageKHR) X(vkQueuePresentKHR)                                              \
    X(vkCreateImageView) X(vkDestroyImageView) X(vkCreateImage) X(vkDestroyImage)              \
    X(vkGetImageMemoryRequirements) X(vkBindImageMemory) X(vkCreateBuffer) X(vkDestroyBuffer)  \
    X(vkGetBufferMemoryRequirements) X(vkBindBufferMemory) X(vkAllocateMemory) X(vkFreeMemory) \
    X(vkMapMemory) X(vkUnmapMemory)                                                            \
    X(vkCreateCommandPool) X(vkDestroyCommandPool) X(vkResetCommandPool)                       \
    X(vkAllocateCommandBuffers) X(vkFreeCommandBuffers) X(vkBeginCommandBuffer)                \
    X(vkEndCommandBuffer) X(vkResetCommandBuffer) X(vkQueueSubmit)                             \
    X(vkCreateSemaphore) X(vkDestroySemaphore) X(vkCreateFence) X(vkDestroyFence)              \
    X(vkWaitForFences) X(vkResetFences)                                                        \
    X(vkCmdPipelineBarrier) X(vkCmdClearColorImage) X(vkCmdClearDepthStencilImage)             \
    X(vkCmdCopyBufferToImage) X(vkCmdCopyImageToBuffer) X(vkCmdBlitImage) X(vkCmdCopyImage)    \
    X(vkCreateRenderPass) X(vkDestroyRenderPass) X(vkCreateFramebuffer) X(vkDestroyFramebuffer) \
    X(vkCreateShaderModule) X(vkDestroyShaderModule) X(vkCreatePipelineLayout)                 \
    X(vkDestroyPipelineLayout) X(vkCreateGraphicsPipelines) X(vkCreateComputePipelines)        \
    X(vkDestroyPipeline)                                                                       \
    X(vkCreateDescriptorSetLayout) X(vkDestroyDescriptorSetLayout) X(vkCreateDescriptorPool)   \
    X(vkDestroyDescriptorPool) X(vkAllocateDescriptorSets) X(vkUpdateDescriptorSets)           \
    X(vkCreateSampler) X(vkDestroySampler)                                                     \
    X(vkCmdBeginRenderPass) X(vkCmdEndRenderPass) X(vkCmdBindPipeline)                         \
    X(vkCmdBindVertexBuffers) X(vkCmdBindDescriptorSets) X(vkCmdPushConstants)                 \
    X(vkCmdSetViewport) X(vkCmdSetScissor) X(vkCmdSetStencilReference) X(vkCmdDispatch)        \
    X(vkCmdDraw) X(vkCmdClearAttachments)
// clang-format on

namespace psx::vk {

// One pointer per listed name, null until its loader has run. A name may stand in only one of the
// three lists, since a repeat would declare the same member twice.
struct Procs {
// X(vkCmdDraw), for example, becomes a field vkCmdDraw of type PFN_vkCmdDraw, which the loaders
// then assign by the same name.
#define VDZ_VK_FIELD(name) PFN_##name name = nullptr;
    // The fields come from the same lists the loaders walk, so the struct and the fetching cannot
    // drift apart.
    VDZ_VK_GLOBAL_PROCS(VDZ_VK_FIELD)
    VDZ_VK_INSTANCE_PROCS(VDZ_VK_FIELD)
    VDZ_VK_DEVICE_PROCS(VDZ_VK_FIELD)
#undef VDZ_VK_FIELD
};

// Each fills its family in the table's order and returns the first name the loader does
// not give, or null when all were found.
const char* load_global_procs(Procs& procs, PFN_vkGetInstanceProcAddr get);
// On failure the pointers found before the missing name stay set and the later ones keep their old
// values, so a non-null result means the table is only partly filled.
const char* load_instance_procs(Procs& procs, PFN_vkGetInstanceProcAddr get, VkInstance instance);
// Calls vkGetDeviceProcAddr from the same table, so load_instance_procs must have filled it first.
// Loading for another device overwrites the previous device's pointers.
const char* load_device_procs(Procs& procs, VkDevice device);

// The table every part of the renderer calls through.
Procs& procs();

} // namespace psx::vk
