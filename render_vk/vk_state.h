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

// Push constants of the blit programs (uploads and copies).
struct BlitPush {
    float bias;
    int32_t mode; // 1: texels without the mask bit, 2: texels with it
    int32_t set_mask;
    int32_t scale;
    int32_t source_offset[2];
    int32_t pad[2];
    int32_t rect[4];
};
static_assert(sizeof(BlitPush) == 48);

// Vertex-position bias that puts a primitive's edges where the console's rasteriser puts them.
inline float draw_bias(int scale) { return 0.5f / (float)scale - 1.0f / 64.0f; }

struct Counters {
    uint64_t oneshot = 0, sync = 0, submit = 0, upload = 0, pack = 0, blit = 0, readback = 0, alloc = 0, alloc_kb = 0;
    uint64_t geo = 0, tex = 0, copy = 0;
    uint64_t pass = 0; // render passes begun on the VRAM image
    uint64_t skipped = 0; // draws dropped because their pipeline could not be made
    uint64_t wait_us = 0;
    uint64_t wide = 0, wclr = 0; // wide passes begun; wide clears and margin clears
};

inline constexpr int kWideSurfaces = 4;

// An off-screen picture wider than the display, keyed by the VRAM x of its display buffer.
struct WideSurface {
    int key = -1;
    TrackedImage colour, stencil;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
};

struct WideState {
    int width = 0, margin = 0; // native pixels; width 0 is off
    bool view_on = false;
    int shift = 0, inset_left = 0, inset_right = 0;
    int key = 0;      // the display buffer the GPU core draws for
    int current = -1; // surface drawn into besides VRAM, or -1
    WideSurface surfaces[kWideSurfaces];
};

inline constexpr uint32_t kGeoVertices = 65536;
inline constexpr uint32_t kTexVertices = 24576;

// What the GPU core's state slots set; read when a primitive arrives.
struct DrawState {
    bool semi = false;
    int semi_mode = 0;
    bool set_mask = false, check_mask = false;
    int window[4] = {0, 0, 0, 0}; // mask x, mask y, offset x, offset y
    int mod_r = 128, mod_g = 128, mod_b = 128;
    bool raw = false;
    bool filter = false;
    bool precise = false;
    float px[3] = {}, py[3] = {};
    bool perspective = false;
    float w[3] = {};
    int area_x0 = 0, area_y0 = 0, area_x1 = 1023, area_y1 = 511;

    int blend_key() const { return semi ? semi_mode : -1; }
};

// One batch in a persistently mapped vertex buffer: vertices [base, base + count) are
// waiting to be drawn; those before base were drawn since the last synchronisation.
struct BatchRange {
    int key = -2; // -1 opaque, 0..3 semi-transparency mode; -2 before the first primitive
    bool set = false, check = false;
    uint32_t count = 0, base = 0;
};

// Grows an inclusive rectangle (a bounding box or the pack rectangle) to take in another;
// the first one taken in sets it.
inline void grow_rect(int& x0, int& y0, int& x1, int& y1, bool& valid, int ax0, int ay0, int ax1, int ay1) {
    if (!valid) {
        x0 = ax0, y0 = ay0, x1 = ax1, y1 = ay1;
        valid = true;
        return;
    }
    x0 = ax0 < x0 ? ax0 : x0;
    y0 = ay0 < y0 ? ay0 : y0;
    x1 = ax1 > x1 ? ax1 : x1;
    y1 = ay1 > y1 ? ay1 : y1;
}

// Inclusive bounds of the native pixels a batch's primitives can touch.
struct BatchBox {
    int box_x0 = 0, box_y0 = 0, box_x1 = 0, box_y1 = 0;
    bool box_valid = false;
};

struct GeoBatch : BatchRange, BatchBox {
    bool skip_wide_once = false; // the next flush draws into VRAM only
};

struct TexBatch : BatchRange, BatchBox {
    bool filter = false;
    int window[4] = {0, 0, 0, 0};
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
    int drawable_w = 0, drawable_h = 0; // the window's size when the swapchain was made
    uint32_t image_count = 0;
    VkImage swap_images[kMaxSwapImages]{};
    FrameSlot slots[kFrameSlots]{};
    uint32_t frame_counter = 0;
    int present_request = 1; // non-zero: mailbox, else immediate
    VkPresentModeKHR present_mode = VK_PRESENT_MODE_FIFO_KHR; // what the swapchain was made with
    bool initialised = false;
    // Time spent acquiring since the last performance record.
    uint64_t acquire_us = 0;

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
    // What drawing and uploads changed on the GPU since the last read-back: only that is read
    // back, and a read that misses it needs none.
    int read_x0 = 0, read_y0 = 0, read_x1 = 0, read_y1 = 0;
    bool read_valid = false;
    bool gpu_changed = false;
    int depth24_state = 0;
    VkCommandBuffer oneshot = VK_NULL_HANDLE;
    bool pass_open = false; // the one-shot buffer is inside a pass on the VRAM image
    bool tex_set_bound = false; // the open pass has the texture descriptor set bound
    // begin_vram_pass calls, and the one that began the open pass: a recorder can tell whether
    // anything was recorded in the pass since its own last call.
    uint64_t pass_calls = 0, pass_begun_at = 0;
    VkRect2D pass_scissor{}; // the scissor last set in the open pass
    VkRect2D pass_area{};    // the open pass's render area: what it may draw and keeps
    bool pending = false;
    StagingEntry staging[kStagingPool]{};
    struct Deferred {
        VkBuffer buffer;
        VkDeviceMemory memory;
    } deferred[kDeferredMax]{};
    int deferred_count = 0;
    int blit_set_next = 0;
    Counters counters;

    // Drawing.
    DrawState draw;
    GeoBatch geo;
    TexBatch tex;

    WideState wide;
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

// What differs between the renderer's graphics pipelines; the rest (triangle lists, no culling,
// one sample, dynamic viewport and scissor) they share.
struct PipelineDesc {
    VkShaderModule vert = VK_NULL_HANDLE, frag = VK_NULL_HANDLE;
    const VkVertexInputBindingDescription* binding = nullptr; // none: the shader makes its vertices
    const VkVertexInputAttributeDescription* attrs = nullptr;
    uint32_t attr_count = 0;
    VkPipelineColorBlendAttachmentState blend{};
    float blend_constant = 0.0f;
    const VkPipelineDepthStencilStateCreateInfo* depth_stencil = nullptr; // none: no such attachment
    bool dynamic_stencil_reference = false;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkRenderPass pass = VK_NULL_HANDLE;
};
// VK_NULL_HANDLE when the driver refuses it.
VkPipeline build_graphics_pipeline(const PipelineDesc& desc);
void img_to(VkCommandBuffer cmd, TrackedImage& image, VkImageLayout to);

VkCommandBuffer begin_oneshot();
void gpu_sync();
bool make_staging(VkDeviceSize size, VkBuffer* buffer, VkDeviceMemory* memory, void** mapped);
void staging_release(VkBuffer buffer, VkDeviceMemory memory);
void destroy_staging_pool();
void queue_upload(int x0, int y0, int x1, int y1);
// w x h at (x, y), wrapping at the VRAM's edges as the console's transfers and fills do.
void queue_transfer(int x, int y, int w, int h);
// False when no staging could be had: the rectangles stay queued.
bool flush_cpu_upload();
void pack_flush();
// Copies the shadow's words into the raw mirror where it lags them; before pack_flush.
// The shadow exact over the inclusive rectangle (the whole VRAM without one).
void ensure_cpu(int x0 = 0, int y0 = 0, int x1 = 1023, int y1 = 511);
// The next of the blit descriptor sets, pointed at a shader-readable image (synchronises
// first when all were used).
VkDescriptorSet next_blit_set(VkImageView source);
// The one-shot buffer inside a render pass on the VRAM image, scissor an area of the scaled
// image (not empty): the open pass when there is one, else a new one over the whole image
// after the barriers that order it behind earlier work; viewport the whole image. Null when
// no command buffer could be had. The pass stays open until the next recording outside it
// (begin_oneshot) or synchronisation ends it.
VkCommandBuffer begin_vram_pass(const VkRect2D& area);
void end_vram_pass();
// The drawing area scaled and clipped to VRAM, for a draw's scissor; empty extent when the
// area holds no pixel.
VkRect2D draw_area_scissor();
// The drawing area's scissor narrowed to a batch's box and a pixel around it: what a batch
// can change. Batches draw with the drawing area's scissor itself, the same from one to the
// next, so the open pass keeps it.
VkRect2D batch_scissor(const BatchBox& box);
// Grows the pack rectangle by an inclusive rectangle.
void grow_pack(int x0, int y0, int x1, int y1);

// Images the later Parts make (wide surfaces, the CPU present image): device-local, a view
// only when asked; false after releasing what was made.
bool make_plain_image(VkFormat format, int width, int height, VkImageUsageFlags usage, VkImageAspectFlags aspect,
                      bool with_view, TrackedImage& out);
void destroy_plain_image(TrackedImage& image);

// Wide rendering: the current surface inside the VRAM render pass, viewport and scissor set
// (null when none is current or no command buffer could be had); the caller binds, draws and
// ends the pass. The push constants' x offset and half width for the current surface.
VkCommandBuffer wide_pass_begin();
float wide_x_offset();
float wide_half_width();
void wide_free_all();
// An existing surface of that key, or -1.
int wide_find(int key);

// Batches (drawing): each records its pending vertices as draws and empties itself.
void flush_geometry();
void flush_tex_batch();
// Moves an open batch's vertices to the start of its buffer; after the queue is idle.
void compact_batches();

} // namespace psx::vk
