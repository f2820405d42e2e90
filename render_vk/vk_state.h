// The renderer's one state record (one renderer per process) and the steps its files share.
#pragma once

#include <cstdint>

#include "render_vk/vk_choices.h"
#include "render_vk/vk_procs.h"
#include "render_vk/vk_upload_list.h"

namespace psx::platform {
struct Window;
}

namespace psx::vk {

inline constexpr int kFrameSlots = 2;
inline constexpr int kMaxSwapImages = 8;
inline constexpr int kBlitSets = 64;
inline constexpr int kStagingPool = 16;
inline constexpr int kDeferredMax = 1024;
inline constexpr VkDeviceSize kGeoBufferBytes = 0x180000;
inline constexpr VkDeviceSize kTexBufferBytes = 0x1C8000;

// An image with its memory, view and the layout it was last moved to.
struct TrackedImage {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT;
    int width = 0, height = 0;
};

struct MappedBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;
};

struct StagingEntry {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    void* mapped = nullptr;
    uint32_t in_use = 0;
};

struct FrameSlot {
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    VkSemaphore image_available = VK_NULL_HANDLE;
    VkSemaphore render_finished = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
};

struct Counters {
    uint64_t oneshot = 0, sync = 0, submit = 0, upload = 0, pack = 0, blit = 0, readback = 0, alloc = 0, alloc_kb = 0;
    uint64_t wait_us = 0, acquire_us = 0;
};

struct State {
    // Bring-up (loading, device, swapchain).
    platform::Window* window = nullptr;
    VkInstance instance = VK_NULL_HANDLE;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties memory_props{};
    uint32_t queue_family = 0;
    VkDevice device = VK_NULL_HANDLE;
    bool device_procs = false; // every device entry point was found
    VkQueue queue = VK_NULL_HANDLE;
    VkCommandPool main_pool = VK_NULL_HANDLE;
    VkCommandPool work_pool = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkSurfaceFormatKHR surface_format{};
    int32_t extent_w = 0, extent_h = 0;
    uint32_t image_count = 0;
    VkImage swap_images[kMaxSwapImages]{};
    FrameSlot slots[kFrameSlots]{};
    uint32_t frame_counter = 0;
    int present_request = 1;
    bool initialised = false;

    // Resources.
    int scale = 1;
    TrackedImage vram, raw, stencil, copy, upload;
    VkFormat stencil_format = VK_FORMAT_D24_UNORM_S8_UINT;
    VkRenderPass vram_pass = VK_NULL_HANDLE;
    VkFramebuffer vram_fb = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    VkDescriptorSetLayout dsl_tex = VK_NULL_HANDLE, dsl_blit = VK_NULL_HANDLE, dsl_pack = VK_NULL_HANDLE;
    VkDescriptorPool desc_pool = VK_NULL_HANDLE;
    VkDescriptorSet tex_set = VK_NULL_HANDLE, pack_set = VK_NULL_HANDLE;
    VkDescriptorSet blit_sets[kBlitSets]{};
    VkPipelineLayout pl_geo = VK_NULL_HANDLE, pl_tex = VK_NULL_HANDLE, pl_blit = VK_NULL_HANDLE,
                     pl_pack = VK_NULL_HANDLE;
    VkShaderModule geo_vert = VK_NULL_HANDLE, geo_frag = VK_NULL_HANDLE, tex_vert = VK_NULL_HANDLE,
                   tex_frag = VK_NULL_HANDLE, blit_vert = VK_NULL_HANDLE, blit_frag = VK_NULL_HANDLE;
    VkPipeline pack_pipeline = VK_NULL_HANDLE;
    MappedBuffer geo_vb, tex_vb;
    VkPipeline pipelines[kPipelineSlots]{};
    bool ready = false;

    // Uploads, staging and the CPU shadow.
    uint16_t* shadow = nullptr;
    UploadList uploads;
    int pack_x0 = 0, pack_y0 = 0, pack_x1 = 0, pack_y1 = 0;
    bool pack_valid = false;
    bool gpu_changed = false;
    int depth24_state = 0;
    VkCommandBuffer oneshot = VK_NULL_HANDLE;
    bool pending = false;
    StagingEntry staging[kStagingPool]{};
    struct Deferred {
        VkBuffer buffer;
        VkDeviceMemory memory;
    } deferred[kDeferredMax]{};
    int deferred_count = 0;
    int blit_set_next = 0;
    Counters counters;
};

State& state();

// Prints "vavadadiz: vulkan: <text>" on standard output.
void say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// A creation's result: on failure the handle is nulled, so take-down skips it, and the
// message printed.
template <typename Handle>
bool made(VkResult result, Handle& handle, const char* text) {
    if (result == VK_SUCCESS) return true;
    handle = VK_NULL_HANDLE;
    say("%s", text);
    return false;
}

// Steps of one file used by another.
int create_swapchain();
int create_vram_image();
int create_render_targets();
void destroy_resources();
VkPipeline get_pipeline(int kind, int blend, int mask_mode, int colour_off);
void img_to(VkCommandBuffer cmd, TrackedImage& image, VkImageLayout to);

VkCommandBuffer begin_oneshot();
void gpu_sync();
bool make_staging(VkDeviceSize size, VkBuffer* buffer, VkDeviceMemory* memory, void** mapped);
void staging_release(VkBuffer buffer, VkDeviceMemory memory);
void destroy_staging_pool();
void queue_upload(int x0, int y0, int x1, int y1);
// False when no staging could be had: the rectangles stay queued.
bool flush_cpu_upload();
void pack_flush();
void ensure_cpu();

} // namespace psx::vk
