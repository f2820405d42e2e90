// Presentation: one picture per host frame (the VRAM display area, a wide surface, a CPU
// image or black) into a letterboxed box of the swapchain image, the host overlays copied
// on top, then submit, present and one performance record. Also publishes the operations
// table, now that what it draws reaches the screen.
#include "platform/platform.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "debug/timing/video_telemetry.h"
#include "gpu/seams/render_vk.h"
#include "render_vk/seams/host_overlays.h"
#include "platform/platform_vulkan.h"
#include "render_vk/vk_handoff.h"
#include "render_vk/vk_perf.h"
#include "render_vk/vk_present_rules.h"
#include "render_vk/vk_present_seam.h"
#include "render_vk/vk_presenter.h"
#include "render_vk/vk_shaders.h"
#include "render_vk/vk_state.h"
#include "render_vk/vk_test_entry.h"
#include "savestate/rewind/rewind.h"

namespace psx::vk {

namespace {

constexpr int kVramW = 1024, kVramH = 512;

struct HostBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;
    VkDeviceSize size = 0;
};

// The presenter thread's objects.
struct Presenter {
    // Made on first use.
    VkShaderModule vert = VK_NULL_HANDLE, frag = VK_NULL_HANDLE;
    VkSampler nearest = VK_NULL_HANDLE, linear = VK_NULL_HANDLE;
    VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkDescriptorSet sets[kFrameSlots]{};
    VkPipelineLayout layout = VK_NULL_HANDLE;
    bool failed = false;
    // Tied to the swapchain.
    VkRenderPass pass = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkImageView views[kMaxSwapImages]{};
    VkFramebuffer framebuffers[kMaxSwapImages]{};
    // What the last record was counted from.
    Counters at_last_record;
    uint64_t acquire_us = 0, present_us = 0;
};

enum class Picture { Blank, Sampled, Cpu };

// An overlay image as the game's thread copied it; placed when the swapchain's size is known.
enum class OverlayKind { Text, Volume, Rewind, Menu, Recording };
struct OverlayCopy {
    OverlayKind kind = OverlayKind::Text;
    int w = 0, h = 0;
    int shown = 0; // rewind strip: rows slid in from the bottom edge
    VkDeviceSize offset = 0;
};

// One frame handed to the presenter: the picture copied out of what the game draws into,
// how to fit it, the overlays and the game-side counts up to it.
struct HandFrame {
    Picture picture = Picture::Blank;
    TrackedImage image; // sampled pictures: shader read-only; CPU pictures: transfer source
    VkFormat format = VK_FORMAT_UNDEFINED;
    int num = 4, den = 3;
    int cpu_rows = 0; // CPU pictures: rows, for the short-picture rule
    bool linear = false;
    int scale = 1;
    int window_w = 0, window_h = 0;
    HostBuffer overlays;
    OverlayCopy list[5];
    int overlay_count = 0;
    Counters counters;
};

// The game's thread's side.
struct GameSide {
    int aspect_num = 4, aspect_den = 3;
    HostBuffer cpu_staging; // CPU pictures on their way into a frame's image
};

Presenter s_p;
GameSide s_g;
HandFrame s_frames[FrameHandoff::kSlots];
FrameHandoff s_handoff;
std::atomic<bool> s_fail_pass_for_test{false};
std::mutex s_ring_mutex;
PerfRing s_ring;

uint64_t micros(uint64_t ticks) {
    const uint64_t f = platform::perf_frequency();
    return f ? ticks * 1000000ull / f : 0;
}

bool make_host_buffer(VkDeviceSize size, HostBuffer& out) {
    Procs& vk = procs();
    State& s = state();
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = size;
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    out = HostBuffer{};
    if (vk.vkCreateBuffer(s.device, &info, nullptr, &out.buffer) != VK_SUCCESS) {
        out.buffer = VK_NULL_HANDLE;
        return false;
    }
    VkMemoryRequirements req;
    vk.vkGetBufferMemoryRequirements(s.device, out.buffer, &req);
    const int type = find_memory_type(s.memory_props, req.memoryTypeBits,
                                      VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.allocationSize = req.size;
    alloc.memoryTypeIndex = (uint32_t)type;
    if (type < 0 || vk.vkAllocateMemory(s.device, &alloc, nullptr, &out.memory) != VK_SUCCESS) {
        vk.vkDestroyBuffer(s.device, out.buffer, nullptr);
        out = HostBuffer{};
        return false;
    }
    vk.vkBindBufferMemory(s.device, out.buffer, out.memory, 0);
    if (vk.vkMapMemory(s.device, out.memory, 0, VK_WHOLE_SIZE, 0, &out.mapped) != VK_SUCCESS) {
        vk.vkDestroyBuffer(s.device, out.buffer, nullptr);
        vk.vkFreeMemory(s.device, out.memory, nullptr);
        out = HostBuffer{};
        return false;
    }
    out.size = size;
    return true;
}

void destroy_host_buffer(HostBuffer& b) {
    Procs& vk = procs();
    VkDevice d = state().device;
    if (b.mapped) vk.vkUnmapMemory(d, b.memory);
    if (b.buffer) vk.vkDestroyBuffer(d, b.buffer, nullptr);
    if (b.memory) vk.vkFreeMemory(d, b.memory, nullptr);
    b = HostBuffer{};
}

void swap_barrier(VkCommandBuffer cmd, VkImage image, VkImageLayout from, VkImageLayout to, VkPipelineStageFlags src_stage,
                  VkAccessFlags src, VkPipelineStageFlags dst_stage, VkAccessFlags dst) {
    VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    b.srcAccessMask = src;
    b.dstAccessMask = dst;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    procs().vkCmdPipelineBarrier(cmd, src_stage, dst_stage, 0, 0, nullptr, 0, nullptr, 1, &b);
}

// The swapchain image black and ready for transfers into it.
void clear_swap_image(VkCommandBuffer cmd, VkImage image) {
    swap_barrier(cmd, image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                 VK_PIPELINE_STAGE_TRANSFER_BIT, 0, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
    VkClearColorValue black{};
    black.float32[3] = 1.0f;
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    procs().vkCmdClearColorImage(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &range);
    swap_barrier(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                 VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                 VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT);
}

void blit_into(VkCommandBuffer cmd, VkImage from, VkImage swap, int sx0, int sy0, int sx1, int sy1, const Box& to,
               bool linear) {
    VkImageBlit blit{};
    blit.srcSubresource = blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    blit.srcOffsets[0] = {sx0, sy0, 0};
    blit.srcOffsets[1] = {sx1, sy1, 1};
    blit.dstOffsets[0] = {to.x, to.y, 0};
    blit.dstOffsets[1] = {to.x + to.w, to.y + to.h, 1};
    procs().vkCmdBlitImage(cmd, from, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, swap, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                           1, &blit, linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST);
}

bool make_shared_objects() {
    Procs& vk = procs();
    State& s = state();
    auto module = [&](Program program, VkShaderModule& out) {
        const SpirvProgram code = spirv(program);
        VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
        info.codeSize = code.bytes;
        info.pCode = code.words;
        if (vk.vkCreateShaderModule(s.device, &info, nullptr, &out) == VK_SUCCESS) return true;
        out = VK_NULL_HANDLE;
        return false;
    };
    if (!s_p.vert && !module(Program::PresentVert, s_p.vert)) return false;
    if (!s_p.frag && !module(Program::PresentFrag, s_p.frag)) return false;
    auto sampler = [&](VkFilter filter, VkSampler& out) {
        if (out) return true;
        VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
        info.magFilter = info.minFilter = filter;
        info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
        info.addressModeU = info.addressModeV = info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        if (vk.vkCreateSampler(s.device, &info, nullptr, &out) == VK_SUCCESS) return true;
        out = VK_NULL_HANDLE;
        return false;
    };
    if (!sampler(VK_FILTER_NEAREST, s_p.nearest) || !sampler(VK_FILTER_LINEAR, s_p.linear)) return false;
    if (!s_p.set_layout) {
        VkDescriptorSetLayoutBinding binding{};
        binding.binding = 0;
        binding.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        binding.descriptorCount = 1;
        binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
        VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        info.bindingCount = 1;
        info.pBindings = &binding;
        if (vk.vkCreateDescriptorSetLayout(s.device, &info, nullptr, &s_p.set_layout) != VK_SUCCESS) {
            s_p.set_layout = VK_NULL_HANDLE;
            return false;
        }
    }
    if (!s_p.pool) {
        const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, kFrameSlots};
        VkDescriptorPoolCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
        info.maxSets = kFrameSlots;
        info.poolSizeCount = 1;
        info.pPoolSizes = &size;
        if (vk.vkCreateDescriptorPool(s.device, &info, nullptr, &s_p.pool) != VK_SUCCESS) {
            s_p.pool = VK_NULL_HANDLE;
            return false;
        }
        const VkDescriptorSetLayout layouts[kFrameSlots] = {s_p.set_layout, s_p.set_layout};
        VkDescriptorSetAllocateInfo alloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        alloc.descriptorPool = s_p.pool;
        alloc.descriptorSetCount = kFrameSlots;
        alloc.pSetLayouts = layouts;
        if (vk.vkAllocateDescriptorSets(s.device, &alloc, s_p.sets) != VK_SUCCESS) return false;
    }
    if (!s_p.layout) {
        const VkPushConstantRange range{VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16};
        VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
        info.setLayoutCount = 1;
        info.pSetLayouts = &s_p.set_layout;
        info.pushConstantRangeCount = 1;
        info.pPushConstantRanges = &range;
        if (vk.vkCreatePipelineLayout(s.device, &info, nullptr, &s_p.layout) != VK_SUCCESS) {
            s_p.layout = VK_NULL_HANDLE;
            return false;
        }
    }
    return true;
}

bool make_swapchain_objects() {
    Procs& vk = procs();
    State& s = state();
    if (!s_p.pass) {
        VkAttachmentDescription att{};
        att.format = s.surface_format.format;
        att.samples = VK_SAMPLE_COUNT_1_BIT;
        att.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        att.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        att.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        att.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        att.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        // The overlays are copied in afterwards.
        att.finalLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        const VkAttachmentReference colour{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        VkSubpassDescription sub{};
        sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        sub.colorAttachmentCount = 1;
        sub.pColorAttachments = &colour;
        VkSubpassDependency deps[2]{};
        deps[0].srcSubpass = VK_SUBPASS_EXTERNAL;
        deps[0].dstSubpass = 0;
        deps[0].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        deps[0].dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        deps[0].dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        deps[1].srcSubpass = 0;
        deps[1].dstSubpass = VK_SUBPASS_EXTERNAL;
        deps[1].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        deps[1].dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT;
        deps[1].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        deps[1].dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
        VkRenderPassCreateInfo info{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
        info.attachmentCount = 1;
        info.pAttachments = &att;
        info.subpassCount = 1;
        info.pSubpasses = &sub;
        info.dependencyCount = 2;
        info.pDependencies = deps;
        if (vk.vkCreateRenderPass(s.device, &info, nullptr, &s_p.pass) != VK_SUCCESS) {
            s_p.pass = VK_NULL_HANDLE;
            return false;
        }
    }
    if (s_p.pipeline) return true;
    PipelineDesc desc;
    desc.vert = s_p.vert;
    desc.frag = s_p.frag;
    desc.blend.colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    desc.layout = s_p.layout;
    desc.pass = s_p.pass;
    s_p.pipeline = build_graphics_pipeline(desc);
    return s_p.pipeline != VK_NULL_HANDLE;
}

// The picture drawn through the present pass; false when the caller must blit instead.
bool pp_draw(VkCommandBuffer cmd, uint32_t index, int slot, VkImageView source, bool linear, const Box& box,
             const float (&rect)[4]) {
    Procs& vk = procs();
    State& s = state();
    if (s_p.failed) return false;
    if (s_fail_pass_for_test.load() || !make_shared_objects() || !make_swapchain_objects()) {
        s_p.failed = true;
        std::printf("vavadadiz: vulkan: present pass unavailable, using blit\n");
        std::fflush(stdout);
        return false;
    }
    if (index >= (uint32_t)kMaxSwapImages || index >= s.image_count) return false;
    if (!s_p.views[index]) {
        VkImageViewCreateInfo view{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        view.image = s.swap_images[index];
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = s.surface_format.format;
        view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        if (vk.vkCreateImageView(s.device, &view, nullptr, &s_p.views[index]) != VK_SUCCESS) {
            s_p.views[index] = VK_NULL_HANDLE;
            return false;
        }
    }
    if (!s_p.framebuffers[index]) {
        VkFramebufferCreateInfo fb{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
        fb.renderPass = s_p.pass;
        fb.attachmentCount = 1;
        fb.pAttachments = &s_p.views[index];
        fb.width = (uint32_t)s.extent_w;
        fb.height = (uint32_t)s.extent_h;
        fb.layers = 1;
        if (vk.vkCreateFramebuffer(s.device, &fb, nullptr, &s_p.framebuffers[index]) != VK_SUCCESS) {
            s_p.framebuffers[index] = VK_NULL_HANDLE;
            return false;
        }
    }
    const VkDescriptorImageInfo image{linear ? s_p.linear : s_p.nearest, source,
                                      VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstSet = s_p.sets[slot];
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = &image;
    vk.vkUpdateDescriptorSets(s.device, 1, &write, 0, nullptr);

    VkClearValue black{};
    black.color.float32[3] = 1.0f;
    VkRenderPassBeginInfo begin{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    begin.renderPass = s_p.pass;
    begin.framebuffer = s_p.framebuffers[index];
    begin.renderArea = {{0, 0}, {(uint32_t)s.extent_w, (uint32_t)s.extent_h}};
    begin.clearValueCount = 1;
    begin.pClearValues = &black;
    vk.vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
    const VkViewport viewport{(float)box.x, (float)box.y, (float)box.w, (float)box.h, 0, 1};
    vk.vkCmdSetViewport(cmd, 0, 1, &viewport);
    const VkRect2D scissor{{box.x, box.y}, {(uint32_t)box.w, (uint32_t)box.h}};
    vk.vkCmdSetScissor(cmd, 0, 1, &scissor);
    vk.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, s_p.pipeline);
    vk.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, s_p.layout, 0, 1, &s_p.sets[slot], 0, nullptr);
    vk.vkCmdPushConstants(cmd, s_p.layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16, rect);
    vk.vkCmdDraw(cmd, 3, 1, 0, 0);
    vk.vkCmdEndRenderPass(cmd);
    return true;
}

int beside_edge(int size, int extent) { return size + 8 < extent ? extent - size - 8 : 8; }
int centred(int size, int extent) { return size < extent ? (extent - size) / 2 : 0; }

// Game's thread: the overlay images copied into the frame's buffer, as they are now.
void take_overlays(HandFrame& f) {
    struct Source {
        int (*image)(const uint32_t**, int*, int*);
        OverlayKind kind;
    };
    const psx::VkHostSeams& host = psx::vk_host_seams;
    const Source kSources[5] = {{host.host_osd_image, OverlayKind::Text},
                                {host.host_osd_volume_image, OverlayKind::Volume},
                                {psx_rewind_overlay_image, OverlayKind::Rewind},
                                {host.psx_host_menu_overlay_image, OverlayKind::Menu},
                                {host.host_osd_rec_image, OverlayKind::Recording}};
    const uint32_t* pixels[5] = {};
    f.overlay_count = 0;
    VkDeviceSize total = 0;
    for (const Source& source : kSources) {
        const uint32_t* p = nullptr;
        int w = 0, h = 0;
        if (!source.image(&p, &w, &h) || !p || w <= 0 || h <= 0) continue;
        OverlayCopy& o = f.list[f.overlay_count];
        o.kind = source.kind;
        o.w = w;
        o.h = h;
        o.shown = h;
        if (source.kind == OverlayKind::Rewind) {
            const float slide = std::clamp(psx_rewind_slide(), 0.0f, 1.0f);
            o.shown = (int)(slide * (float)h + 0.5f);
        }
        o.offset = total;
        pixels[f.overlay_count++] = p;
        total += (VkDeviceSize)4 * w * h;
    }
    if (f.overlay_count == 0) return;
    // The frame's buffer is no longer read by the GPU once the frame's slot was given back.
    if (f.overlays.size < total) {
        destroy_host_buffer(f.overlays);
        if (!make_host_buffer(total, f.overlays)) {
            f.overlay_count = 0;
            return;
        }
    }
    for (int i = 0; i < f.overlay_count; ++i)
        std::memcpy(static_cast<uint8_t*>(f.overlays.mapped) + f.list[i].offset, pixels[i],
                    (size_t)4 * f.list[i].w * f.list[i].h);
}

// Presenter: the frame's overlays into the swapchain image (transfer-destination layout).
void copy_overlays(VkCommandBuffer cmd, VkImage image, const HandFrame& f) {
    const State& s = state();
    const VkFormat format = s.surface_format.format;
    if (f.overlay_count == 0 || (format != VK_FORMAT_B8G8R8A8_UNORM && format != VK_FORMAT_B8G8R8A8_SRGB)) return;
    const int W = s.extent_w, H = s.extent_h;
    for (int i = 0; i < f.overlay_count; ++i) {
        const OverlayCopy& o = f.list[i];
        int ox = 8, oy = 8, rows = o.h;
        switch (o.kind) {
        case OverlayKind::Text: break;
        case OverlayKind::Volume:
            ox = beside_edge(o.w, W);
            oy = o.h < H ? (H - o.h) / 2 : 8;
            break;
        case OverlayKind::Rewind:
            ox = centred(o.w, W);
            oy = H - o.shown;
            rows = std::min(o.shown, o.h);
            break;
        case OverlayKind::Menu:
            ox = centred(o.w, W);
            oy = centred(o.h, H);
            break;
        case OverlayKind::Recording: ox = beside_edge(o.w, W); break;
        }
        // Clipped to the image; rows keep their full stride, so a clipped start moves the
        // buffer offset.
        const int skip_x = std::max(-ox, 0), skip_y = std::max(-oy, 0);
        const int x = ox + skip_x, y = oy + skip_y;
        const int w = std::min(o.w - skip_x, W - x), h = std::min(rows - skip_y, H - y);
        if (w <= 0 || h <= 0) continue;
        VkBufferImageCopy region{};
        region.bufferOffset = o.offset + ((VkDeviceSize)skip_y * o.w + skip_x) * 4;
        region.bufferRowLength = (uint32_t)o.w;
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageOffset = {x, y, 0};
        region.imageExtent = {(uint32_t)w, (uint32_t)h, 1};
        procs().vkCmdCopyBufferToImage(cmd, f.overlays.buffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                                       &region);
    }
}

uint32_t since(uint64_t now, uint64_t then) { return (uint32_t)(now >= then ? now - then : now); }

// Presenter: one record for a shown frame; what frames replaced or dropped before it
// counted is in it too.
void append_record(const HandFrame& f) {
    const Counters& c = f.counters;
    const Counters& l = s_p.at_last_record;
    uint32_t v[kPerfFields];
    v[kWaitUs] = since(c.wait_us, l.wait_us);
    v[kAcquireUs] = (uint32_t)s_p.acquire_us;
    v[kPresentUs] = (uint32_t)s_p.present_us;
    v[kAlloc] = since(c.alloc, l.alloc);
    v[kAllocKb] = since(c.alloc_kb, l.alloc_kb);
    v[kOneshot] = since(c.oneshot, l.oneshot);
    v[kSubmit] = since(c.submit, l.submit);
    v[kSync] = since(c.sync, l.sync);
    v[kPack] = since(c.pack, l.pack);
    v[kBlit] = since(c.blit, l.blit);
    v[kUpload] = since(c.upload, l.upload);
    v[kCopy] = since(c.copy, l.copy);
    v[kGeo] = since(c.geo, l.geo);
    v[kTex] = since(c.tex, l.tex);
    v[kWide] = since(c.wide, l.wide);
    v[kWclr] = since(c.wclr, l.wclr);
    {
        std::lock_guard<std::mutex> lock(s_ring_mutex);
        s_ring.append(v, platform::perf_counter());
    }
    s_p.at_last_record = c;
    s_p.acquire_us = s_p.present_us = 0;
}

// Presenter: overlays, submission and present; the image is in transfer-destination layout.
void finish_present(VkCommandBuffer cmd, VkImage image, uint32_t index, int slot, const HandFrame& f) {
    Procs& vk = procs();
    State& s = state();
    copy_overlays(cmd, image, f);
    swap_barrier(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                 VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0);
    vk.vkEndCommandBuffer(cmd);
    FrameSlot& fs = s.slots[slot];
    const VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT;
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.waitSemaphoreCount = 1;
    submit.pWaitSemaphores = &fs.image_available;
    submit.pWaitDstStageMask = &wait_stage;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    submit.signalSemaphoreCount = 1;
    submit.pSignalSemaphores = &fs.render_finished;
    queue_submit(submit, fs.fence);
    // Waited for here, outside the queue's lock: a software device's present waits for the
    // picture itself, and would hold the game's submissions off meanwhile. The frame's image
    // and overlay buffer are the game's again only once the GPU is done with them, too.
    vk.vkWaitForFences(s.device, 1, &fs.fence, VK_TRUE, UINT64_MAX);

    const uint64_t t0 = platform::perf_counter();
    psx_video_telemetry_compose(3, (uint32_t)f.scale, 0, 0, s.extent_w, s.extent_h, 0, 0);
    VkPresentInfoKHR present{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = &fs.render_finished;
    present.swapchainCount = 1;
    present.pSwapchains = &s.swapchain;
    present.pImageIndices = &index;
    // An out-of-date answer is left to the next acquisition, which makes the swapchain again.
    const VkResult r = queue_present(present);
    psx_video_telemetry_present(r == VK_SUCCESS || r == VK_SUBOPTIMAL_KHR ? 1 : 0);
    s_p.present_us += micros(platform::perf_counter() - t0);
    ++s.frame_counter;
}

// Presenter: the frame in slot k onto the screen; false when it was dropped at acquisition.
bool show_frame(int k) {
    State& s = state();
    HandFrame& f = s_frames[k];
    s.frame_window_w = f.window_w;
    s.frame_window_h = f.window_h;
    VkImage image;
    VkCommandBuffer cmd;
    uint32_t index;
    int slot;
    const uint64_t acquired_before = s.acquire_us;
    const bool acquired = acquire_present(&image, &cmd, &index, &slot);
    s_p.acquire_us += s.acquire_us - acquired_before;
    if (!acquired) return false;
    Box box = letterbox(s.extent_w, s.extent_h, f.num, f.den);
    switch (f.picture) {
    case Picture::Blank: clear_swap_image(cmd, image); break;
    case Picture::Cpu:
        clear_swap_image(cmd, image);
        box = cpu_picture_rows(box, f.cpu_rows);
        blit_into(cmd, f.image.image, image, 0, 0, f.image.width, f.image.height, box, f.linear);
        break;
    case Picture::Sampled: {
        img_to(cmd, f.image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        if (!pp_draw(cmd, index, slot, f.image.view, f.linear, box, whole)) {
            clear_swap_image(cmd, image);
            img_to(cmd, f.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
            blit_into(cmd, f.image.image, image, 0, 0, f.image.width, f.image.height, box, f.linear);
        }
        break;
    }
    }
    finish_present(cmd, image, index, slot, f);
    append_record(f);
    return true;
}

void aspect_ratio(bool force_43, int* num, int* den) {
    *num = force_43 ? 4 : s_g.aspect_num;
    *den = force_43 ? 3 : s_g.aspect_den;
}

// Game's thread: a slot's image made fit for a picture of this size and format.
bool frame_image(HandFrame& f, VkFormat format, int w, int h, bool sampled) {
    if (f.image.image && f.format == format && f.image.width == w && f.image.height == h) return true;
    destroy_plain_image(f.image);
    f.format = VK_FORMAT_UNDEFINED;
    VkImageUsageFlags usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (sampled) usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
    if (!make_plain_image(format, w, h, usage, VK_IMAGE_ASPECT_COLOR_BIT, sampled, f.image)) return false;
    f.format = format;
    return true;
}

// Game's thread: the part of `from` inside (x0, y0)-(x1, y1) copied into the frame's image,
// which is that rectangle's size; what lies outside the source is black.
void capture_rect(VkCommandBuffer cmd, TrackedImage& from, HandFrame& f, int x0, int y0, int x1, int y1) {
    img_to(cmd, f.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    const int cx0 = std::max(x0, 0), cy0 = std::max(y0, 0);
    const int cx1 = std::min(x1, from.width), cy1 = std::min(y1, from.height);
    if (cx0 > x0 || cy0 > y0 || cx1 < x1 || cy1 < y1) {
        const VkClearColorValue black{};
        const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        procs().vkCmdClearColorImage(cmd, f.image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &range);
        // Clear before copy, both writes.
        VkMemoryBarrier b{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
        b.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        b.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        procs().vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1, &b, 0,
                                     nullptr, 0, nullptr);
    }
    if (cx1 > cx0 && cy1 > cy0) {
        img_to(cmd, from, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        VkImageCopy region{};
        region.srcSubresource = region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.srcOffset = {cx0, cy0, 0};
        region.dstOffset = {cx0 - x0, cy0 - y0, 0};
        region.extent = {(uint32_t)(cx1 - cx0), (uint32_t)(cy1 - cy0), 1};
        procs().vkCmdCopyImage(cmd, from.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, f.image.image,
                               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    }
    img_to(cmd, f.image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
}

// Game's thread: the frame completed (overlays, counts, the window's size), the GPU work
// that made its picture finished, and handed to the presenter.
void hand_over(int k) {
    State& s = state();
    HandFrame& f = s_frames[k];
    take_overlays(f);
    psx::vk_host_seams.host_osd_present_done(1);
    f.scale = s.scale;
    platform::vulkan_drawable_size(s.window, &f.window_w, &f.window_h);
    gpu_sync();
    f.counters = s.counters;
    s_handoff.submit(k);
}

// Game's thread: a frame slot. Every frame handed over is presented and leaves its record,
// whatever the present mode: the game waits while one frame waits behind the one shown
// (a newer frame taking a waiting one's place would leave that host frame unshown and
// unrecorded).
int begin_frame() { return s_handoff.begin(false); }

void settle_drawing(bool uploads) {
    if (uploads) flush_cpu_upload();
    flush_tex_batch();
    flush_geometry();
}

void present_blank() {
    settle_drawing(false);
    const int k = begin_frame();
    if (k < 0) return;
    HandFrame& f = s_frames[k];
    f.picture = Picture::Blank;
    aspect_ratio(false, &f.num, &f.den);
    hand_over(k);
}

// A slot for the frame, its image made at width x height (sized: the caller's size is
// usable) and a command buffer open in *cmd; -1 when the frame cannot be made, the slot
// given back and, when only the image failed, a blank frame shown in its place.
int open_frame(bool sized, VkFormat format, int width, int height, bool sampled, VkCommandBuffer* cmd) {
    const int k = begin_frame();
    if (k < 0) return -1;
    if (!sized || !frame_image(s_frames[k], format, width, height, sampled)) {
        s_handoff.cancel(k);
        present_blank();
        return -1;
    }
    *cmd = begin_oneshot();
    if (!*cmd) {
        s_handoff.cancel(k);
        return -1;
    }
    return k;
}

} // namespace

void pp_release_swapchain() {
    Procs& vk = procs();
    VkDevice d = state().device;
    if (!d) return;
    for (int i = 0; i < kMaxSwapImages; ++i) {
        if (s_p.framebuffers[i]) vk.vkDestroyFramebuffer(d, s_p.framebuffers[i], nullptr);
        if (s_p.views[i]) vk.vkDestroyImageView(d, s_p.views[i], nullptr);
        s_p.framebuffers[i] = VK_NULL_HANDLE;
        s_p.views[i] = VK_NULL_HANDLE;
    }
    if (s_p.pipeline) vk.vkDestroyPipeline(d, s_p.pipeline, nullptr);
    if (s_p.pass) vk.vkDestroyRenderPass(d, s_p.pass, nullptr);
    s_p.pipeline = VK_NULL_HANDLE;
    s_p.pass = VK_NULL_HANDLE;
}

void presenter_start() {
    s_p.at_last_record = state().counters;
    s_p.acquire_us = s_p.present_us = 0;
    s_handoff.start(show_frame);
}

void presenter_stop() { s_handoff.stop(); }

bool presenter_busy() { return s_handoff.busy(); }

void present_release_all() {
    Procs& vk = procs();
    VkDevice d = state().device;
    s_handoff.stop();
    if (!d) return;
    pp_release_swapchain();
    if (s_p.pool) vk.vkDestroyDescriptorPool(d, s_p.pool, nullptr);
    if (s_p.layout) vk.vkDestroyPipelineLayout(d, s_p.layout, nullptr);
    if (s_p.set_layout) vk.vkDestroyDescriptorSetLayout(d, s_p.set_layout, nullptr);
    if (s_p.vert) vk.vkDestroyShaderModule(d, s_p.vert, nullptr);
    if (s_p.frag) vk.vkDestroyShaderModule(d, s_p.frag, nullptr);
    if (s_p.nearest) vk.vkDestroySampler(d, s_p.nearest, nullptr);
    if (s_p.linear) vk.vkDestroySampler(d, s_p.linear, nullptr);
    if (state().work_pool) gpu_sync();
    for (HandFrame& f : s_frames) {
        destroy_plain_image(f.image);
        destroy_host_buffer(f.overlays);
        f = HandFrame{};
    }
    destroy_host_buffer(s_g.cpu_staging);
    wide_free_all();
    s_p = Presenter{};
}

void fail_present_pass_for_test(bool on) { s_fail_pass_for_test = on; }
void clear_perf_for_test() {
    s_handoff.drain();
    std::lock_guard<std::mutex> lock(s_ring_mutex);
    s_ring.clear();
    s_p.at_last_record = state().counters;
    s_p.acquire_us = s_p.present_us = 0;
}
void present_drain() { s_handoff.drain(); }
PresentFigures present_figures() {
    const FrameHandoff::Stats st = s_handoff.stats();
    return PresentFigures{st.submitted, st.presented, st.replaced, st.dropped};
}

} // namespace psx::vk

using namespace psx::vk;

extern "C" {

const GpuRendererBackend* vk_backend_get(void) { return &backend_table(); }

void vk_renderer_set_display_aspect(int num, int den) {
    if (num <= 0 || den <= 0) num = 4, den = 3;
    s_g.aspect_num = num;
    s_g.aspect_den = den;
}

void vk_renderer_present_blank(void) {
    if (!state().initialised) return;
    present_blank();
}

void vk_renderer_present_vram(int x, int y, int width, int height, int linear_flag, int force_43) {
    State& s = state();
    if (!s.initialised) return;
    settle_drawing(true);
    const int S = s.scale;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    const int k = open_frame(width >= 1 && height >= 1, VK_FORMAT_R8G8B8A8_UNORM, width * S, height * S, true, &cmd);
    if (k < 0) return;
    HandFrame& f = s_frames[k];
    capture_rect(cmd, s.vram, f, x * S, y * S, (x + width) * S, (y + height) * S);
    img_to(cmd, s.vram, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    s.pending = true;
    f.picture = Picture::Sampled;
    f.linear = linear_flag != 0;
    aspect_ratio(force_43 != 0, &f.num, &f.den);
    hand_over(k);
}

int vk_renderer_present_wide(int key, int y, int height, int linear_flag) {
    State& s = state();
    if (!s.initialised || !s.ready || s.wide.width <= 0) return 0;
    const int found = wide_find(key);
    if (found < 0) return 0;
    settle_drawing(true);
    const int S = s.scale;
    TrackedImage& colour = s.wide.surfaces[found].colour;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    const int k = open_frame(height >= 1, VK_FORMAT_R8G8B8A8_UNORM, s.wide.width * S, height * S, true, &cmd);
    if (k < 0) return 1;
    HandFrame& f = s_frames[k];
    capture_rect(cmd, colour, f, 0, S * y, s.wide.width * S, S * (y + height));
    img_to(cmd, colour, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    s.pending = true;
    f.picture = Picture::Sampled;
    f.linear = linear_flag != 0;
    wide_aspect(s.wide.width, s.wide.margin, &f.num, &f.den);
    hand_over(k);
    return 1;
}

void vk_renderer_present_cpu(const uint32_t* pixels, int width, int height, int linear, int force_43) {
    State& s = state();
    if (!s.initialised) return;
    if (!pixels || width < 1 || height < 1) {
        present_blank();
        return;
    }
    settle_drawing(false);
    const VkDeviceSize bytes = (VkDeviceSize)4 * width * height;
    if (s_g.cpu_staging.size != bytes) {
        // Last used by a copy the previous synchronisation saw finish.
        destroy_host_buffer(s_g.cpu_staging);
        if (!make_host_buffer(bytes, s_g.cpu_staging)) {
            present_blank();
            return;
        }
    }
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    const int k = open_frame(true, VK_FORMAT_B8G8R8A8_UNORM, width, height, false, &cmd);
    if (k < 0) return;
    HandFrame& f = s_frames[k];
    std::memcpy(s_g.cpu_staging.mapped, pixels, (size_t)bytes);
    img_to(cmd, f.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {(uint32_t)width, (uint32_t)height, 1};
    procs().vkCmdCopyBufferToImage(cmd, s_g.cpu_staging.buffer, f.image.image, f.image.layout, 1, &region);
    img_to(cmd, f.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    s.pending = true;
    f.picture = Picture::Cpu;
    f.cpu_rows = height;
    f.linear = linear != 0;
    aspect_ratio(force_43 != 0, &f.num, &f.den);
    hand_over(k);
}

int vk_perf_json(char* buffer, size_t size, int max_records) {
    std::lock_guard<std::mutex> lock(s_ring_mutex);
    return s_ring.json(buffer, size, max_records);
}

} // extern "C"
