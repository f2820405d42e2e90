// Presentation: one picture per host frame (the VRAM display area, a wide surface, a CPU
// image or black) into a letterboxed box of the swapchain image, the host overlays copied
// on top, then submit, present and one performance record, all on the calling thread. Also
// publishes the operations table, now that what it draws reaches the screen.
#include "platform/platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "debug/timing/video_telemetry.h"
#include "gpu/seams/render_vk.h"
#include "render_vk/seams/host_overlays.h"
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

// A buffer that stays mapped from creation to destruction, so the CPU can write to it at any time
// the GPU is not reading it. An empty one has size 0, which makes a size comparison ask for a new
// one.
struct HostBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;
    VkDeviceSize size = 0;
};

// Everything presentation keeps between frames. The null handles double as "not made yet" marks,
// so each object is created at the first frame that needs it and again after a release has nulled
// it.
struct Presenter {
    int aspect_num = 4, aspect_den = 3;
    // Made on first use.
    VkShaderModule vert = VK_NULL_HANDLE, frag = VK_NULL_HANDLE;
    VkSampler nearest = VK_NULL_HANDLE, linear = VK_NULL_HANDLE;
    VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    // One descriptor set per frame slot, because a set may not be rewritten while a submitted
    // command buffer still uses it.
    VkDescriptorSet sets[kFrameSlots]{};
    VkPipelineLayout layout = VK_NULL_HANDLE;
    // Once set, pp_draw goes straight to the blit path. Releasing the swapchain objects does not
    // clear it; present_release_all does.
    bool failed = false;
    // Tied to the swapchain.
    VkRenderPass pass = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    // Indexed by swapchain image, not by frame slot, and filled the first time each image is drawn
    // to.
    VkImageView views[kMaxSwapImages]{};
    VkFramebuffer framebuffers[kMaxSwapImages]{};
    // The last sampled picture: the display area (or wide rows) copied out of what the game
    // draws into, so that filtering never reaches past its edges and a held frame shows it
    // again whatever VRAM holds by then. Kept while its size stays.
    TrackedImage picture;
    // What the last present showed, for a held frame: its kind, filter and box shape.
    enum class Shown { Nothing, Picture, Cpu } shown = Shown::Nothing;
    bool shown_linear = false;
    int shown_num = 4, shown_den = 3;
    // The CPU picture and its staging, kept while the picture's size stays.
    TrackedImage cpu;
    HostBuffer cpu_staging;
    // Both stay 0 while there is no CPU image, which no valid picture size matches, so the next
    // CPU picture makes the image anew.
    int cpu_w = 0, cpu_h = 0;
    // Only grows.
    HostBuffer overlays;
    // What the last record was counted from; the time presenting since.
    Counters at_last_record;
    uint64_t present_us = 0;
};

// Read and written without a lock, so the functions here have to be called from one thread at a
// time.
Presenter s_p;
bool s_fail_pass_for_test = false;
PerfRing s_ring;

// Ticks to microseconds: at 10,000,000 ticks a second, 25,000 ticks give 2,500. A frequency of 0
// gives 0 instead of dividing by it.
uint64_t micros(uint64_t ticks) {
    const uint64_t f = platform::perf_frequency();
    return f ? ticks * 1000000ull / f : 0;
}

// Makes a mapped transfer buffer, or returns false with `out` empty and whatever was made so far
// destroyed. `out` is overwritten without being released, so a buffer it already holds must be
// destroyed first.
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
    // Coherent memory lets the callers write with a plain memcpy, without flushing the mapped
    // range before the submission.
    const int type = find_memory_type(s.memory_props, req.memoryTypeBits,
                                      VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.allocationSize = req.size;
    alloc.memoryTypeIndex = (uint32_t)type;
    // The type is tested first, so a negative one, turned into a large unsigned index above, never
    // reaches the allocation.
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

// Copes with a partly made or empty buffer and leaves it empty, so a second call does nothing. The
// GPU must have finished reading the buffer, since nothing here waits for it.
void destroy_host_buffer(HostBuffer& b) {
    Procs& vk = procs();
    VkDevice d = state().device;
    if (b.mapped) vk.vkUnmapMemory(d, b.memory);
    if (b.buffer) vk.vkDestroyBuffer(d, b.buffer, nullptr);
    if (b.memory) vk.vkFreeMemory(d, b.memory, nullptr);
    b = HostBuffer{};
}

// A layout change and memory dependency for the single mip level and layer of a swapchain image,
// with no change of queue family. The caller names the old layout, as these images have no tracked
// layout here.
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
    // The old contents are discarded. The source stage is transfer because finish_present makes
    // the submission wait for the acquired image at that stage too; the layout change thus cannot
    // run before the image is available.
    swap_barrier(cmd, image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                 VK_PIPELINE_STAGE_TRANSFER_BIT, 0, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
    VkClearColorValue black{};
    black.float32[3] = 1.0f;
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    procs().vkCmdClearColorImage(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &range);
    // The layout stays the same; this barrier is here to order the clear before the transfers that
    // write over it.
    swap_barrier(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                 VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                 VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT);
}

// Scales the source rectangle into the box. The second corner is exclusive on both sides, so a 320
// x 240 picture is given as (0, 0) to (320, 240). Needs the source in transfer-source and the
// swapchain image in transfer-destination layout.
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

// Makes what does not depend on the swapchain: shaders, samplers, descriptor sets and pipeline
// layout. Each step is skipped when its object exists, so after the first success a call costs a
// few null checks. On a failure, what was already made stays in s_p for present_release_all to
// destroy.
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
        // Clamping keeps linear filtering at the picture's border from blending in the opposite
        // edge.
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
        // The list has one entry per set to allocate, each with the same layout; with another
        // number of frame slots it has to change too.
        const VkDescriptorSetLayout layouts[kFrameSlots] = {s_p.set_layout, s_p.set_layout};
        VkDescriptorSetAllocateInfo alloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        alloc.descriptorPool = s_p.pool;
        alloc.descriptorSetCount = kFrameSlots;
        alloc.pSetLayouts = layouts;
        if (vk.vkAllocateDescriptorSets(s.device, &alloc, s_p.sets) != VK_SUCCESS) return false;
    }
    if (!s_p.layout) {
        // Sixteen bytes are the four floats of the rectangle that pp_draw pushes to the fragment
        // shader.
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

// Makes the render pass and the pipeline built against it. They depend on the surface format, so
// pp_release_swapchain drops them and the next draw makes them again. The shared objects must
// exist first, as the pipeline uses their shaders and layout.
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
        // The old contents are not needed, because the pass clears the whole image.
        att.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        // The overlays are copied in afterwards.
        att.finalLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        const VkAttachmentReference colour{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        VkSubpassDescription sub{};
        sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        sub.colorAttachmentCount = 1;
        sub.pColorAttachments = &colour;
        VkSubpassDependency deps[2]{};
        // Ties the pass's first layout change to the colour output stage, where the submission
        // waits for the acquired image. Without it the change could run before the image is
        // available.
        deps[0].srcSubpass = VK_SUBPASS_EXTERNAL;
        deps[0].dstSubpass = 0;
        deps[0].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        deps[0].dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        deps[0].dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        // Makes the drawn picture complete and visible to the transfer stage before the overlays
        // are copied on top of it.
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
    // Each return of false comes before the first command is recorded, so the caller can go on to
    // clear and blit in the same command buffer.
    Procs& vk = procs();
    State& s = state();
    if (s_p.failed) return false;
    if (s_fail_pass_for_test || !make_shared_objects() || !make_swapchain_objects()) {
        // A failure here is remembered, so the creation is not tried again and the message not
        // printed again on each frame. The failures of a view or framebuffer further down are not
        // remembered, and the next frame tries those again.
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
    // The picture must be in shader-read layout when the pass runs; show_picture moves it there
    // before calling.
    const VkDescriptorImageInfo image{linear ? s_p.linear : s_p.nearest, source,
                                      VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    // Only this frame's slot is rewritten; the other slot's set may still be in use by the frame
    // before.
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
    // The area is the whole image, not the box, so that the clear also paints the bars round the
    // picture black.
    begin.renderArea = {{0, 0}, {(uint32_t)s.extent_w, (uint32_t)s.extent_h}};
    begin.clearValueCount = 1;
    begin.pClearValues = &black;
    vk.vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
    // The viewport maps the shader's output to the box and the scissor cuts off what falls outside
    // it. Both are set for each draw, so a change of box needs no new pipeline.
    const VkViewport viewport{(float)box.x, (float)box.y, (float)box.w, (float)box.h, 0, 1};
    vk.vkCmdSetViewport(cmd, 0, 1, &viewport);
    const VkRect2D scissor{{box.x, box.y}, {(uint32_t)box.w, (uint32_t)box.h}};
    vk.vkCmdSetScissor(cmd, 0, 1, &scissor);
    vk.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, s_p.pipeline);
    vk.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, s_p.layout, 0, 1, &s_p.sets[slot], 0, nullptr);
    vk.vkCmdPushConstants(cmd, s_p.layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16, rect);
    // Three vertices and no vertex buffer: the vertex shader has to produce the positions itself.
    vk.vkCmdDraw(cmd, 3, 1, 0, 0);
    vk.vkCmdEndRenderPass(cmd);
    return true;
}

// Keeps 8 pixels free at the far edge: a size of 100 in 640 starts at 532. When size and margin do
// not fit, it starts at 8 and the far end is clipped by the caller.
int beside_edge(int size, int extent) { return size + 8 < extent ? extent - size - 8 : 8; }
// A size of 200 in 640 starts at 220. One that is too large starts at 0 and loses its far end to
// clipping.
int centred(int size, int extent) { return size < extent ? (extent - size) / 2 : 0; }

// The overlay images as they are now, copied over the picture (transfer-destination layout).
void copy_overlays(VkCommandBuffer cmd, VkImage image, int slot) {
    // Works in two passes. The first collects the images that exist now and gives each an offset
    // in one shared buffer; the second copies the pixels there and records a clipped copy for
    // each. The pixels replace the picture underneath without blending.
    Procs& vk = procs();
    State& s = state();
    enum class Kind { Text, Volume, Rewind, Menu, Recording };
    struct Source {
        int (*image)(const uint32_t**, int*, int*);
        Kind kind;
    };
    struct Overlay {
        Kind kind = Kind::Text;
        const uint32_t* pixels = nullptr;
        int w = 0, h = 0;
        VkDeviceSize offset = 0;
    };
    const psx::VkHostSeams& host = psx::vk_host_seams;
    const Source kSources[5] = {{host.host_osd_image, Kind::Text},
                                {host.host_osd_volume_image, Kind::Volume},
                                {psx_rewind_overlay_image, Kind::Rewind},
                                {host.psx_host_menu_overlay_image, Kind::Menu},
                                {host.host_osd_rec_image, Kind::Recording}};
    Overlay list[5];
    int n = 0;
    VkDeviceSize total = 0;
    for (const Source& source : kSources) {
        Overlay& o = list[n];
        // n moves on only for an accepted image, so what a rejected one left in the entry is
        // overwritten by the next source.
        if (!source.image(&o.pixels, &o.w, &o.h) || !o.pixels || o.w <= 0 || o.h <= 0) continue;
        o.kind = source.kind;
        o.offset = total;
        total += (VkDeviceSize)4 * o.w * o.h;
        ++n;
    }
    const VkFormat format = s.surface_format.format;
    // The copy to the image converts nothing, so the overlays are left out on a surface whose
    // format is not one of these two 32-bit ones.
    if (n == 0 || (format != VK_FORMAT_B8G8R8A8_UNORM && format != VK_FORMAT_B8G8R8A8_SRGB)) return;
    if (s_p.overlays.size < total) {
        // A frame already submitted may still be reading the old buffer, so the queue is emptied
        // before it is destroyed. If the new one cannot be made, this frame has no overlays, and
        // the size of 0 makes the next frame with overlays try again.
        vk.vkQueueWaitIdle(s.queue);
        destroy_host_buffer(s_p.overlays);
        if (!make_host_buffer(total, s_p.overlays)) return;
    } else {
        // The frame before, in the other slot, may still be copying out of the buffer.
        vk.vkWaitForFences(s.device, 1, &s.slots[slot ^ 1].fence, VK_TRUE, UINT64_MAX);
    }
    const int W = s.extent_w, H = s.extent_h;
    for (int i = 0; i < n; ++i) {
        const Overlay& o = list[i];
        std::memcpy(static_cast<uint8_t*>(s_p.overlays.mapped) + o.offset, o.pixels, (size_t)4 * o.w * o.h);
        int ox = 8, oy = 8, rows = o.h;
        switch (o.kind) {
        case Kind::Text: break;
        case Kind::Volume:
            ox = beside_edge(o.w, W);
            oy = o.h < H ? (H - o.h) / 2 : 8;
            break;
        case Kind::Rewind: {
            // Slides up from the bottom edge.
            const float slide = std::clamp(psx_rewind_slide(), 0.0f, 1.0f);
            // Rounded to whole rows: a slide of 0.25 of 120 rows shows 30, so in a window 480 high
            // the image starts at row 450 and its top 30 rows are copied. A slide of 0 leaves no
            // rows and the copy is skipped below.
            const int shown = (int)(slide * (float)o.h + 0.5f);
            ox = centred(o.w, W);
            oy = H - shown;
            rows = std::min(shown, o.h);
            break;
        }
        case Kind::Menu:
            ox = centred(o.w, W);
            oy = centred(o.h, H);
            break;
        case Kind::Recording: ox = beside_edge(o.w, W); break;
        }
        // Clipped to the image; rows keep their full stride, so a clipped start moves the
        // buffer offset.
        const int skip_x = std::max(-ox, 0), skip_y = std::max(-oy, 0);
        // An image 120 rows high, fully slid up in a window 100 high, has oy = -20: 20 rows are
        // skipped, y becomes 0 and h is min(120 - 20, 100 - 0) = 100.
        const int x = ox + skip_x, y = oy + skip_y;
        const int w = std::min(o.w - skip_x, W - x), h = std::min(rows - skip_y, H - y);
        if (w <= 0 || h <= 0) continue;
        VkBufferImageCopy region{};
        // Skipped rows and columns become bytes: 20 rows of an image 64 wide start the copy 20 *
        // 64 * 4 = 5120 bytes into it.
        region.bufferOffset = o.offset + ((VkDeviceSize)skip_y * o.w + skip_x) * 4;
        // Given in pixels, and needed because the copied width can be smaller than the stored one
        // after clipping.
        region.bufferRowLength = (uint32_t)o.w;
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageOffset = {x, y, 0};
        region.imageExtent = {(uint32_t)w, (uint32_t)h, 1};
        vk.vkCmdCopyBufferToImage(cmd, s_p.overlays.buffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    }
}

// A swapchain image acquired for this frame, its slot's command buffer open.
struct Frame {
    VkImage image = VK_NULL_HANDLE;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    // The index names the swapchain image and picks its view and framebuffer. The slot picks the
    // fence, the semaphores and the descriptor set. The two are not interchangeable, since the
    // swapchain may hand out its images in another order.
    uint32_t index = 0;
    int slot = 0;
};

// On false there is nothing to submit, and the callers return without a present or a performance
// record. Work that waits on both slots' fences has to come before this call.
bool acquire(Frame& f) { return acquire_present(&f.image, &f.cmd, &f.index, &f.slot) != 0; }

// Overlays, submission and present; the image is in transfer-destination layout.
void finish_present(const Frame& f) {
    Procs& vk = procs();
    State& s = state();
    // Must come before the barrier below, which takes the image out of the layout the copies need.
    copy_overlays(f.cmd, f.image, f.slot);
    psx::vk_host_seams.host_osd_present_done(1);
    // No access is named on the destination side, because the semaphore that the present waits on
    // makes the writes visible to it.
    swap_barrier(f.cmd, f.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                 VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0);
    vk.vkEndCommandBuffer(f.cmd);
    FrameSlot& fs = s.slots[f.slot];
    // Both stages, because the first use of the image depends on the path taken: colour output in
    // the present pass, transfer in a clear.
    const VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT;
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.waitSemaphoreCount = 1;
    submit.pWaitSemaphores = &fs.image_available;
    submit.pWaitDstStageMask = &wait_stage;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &f.cmd;
    submit.signalSemaphoreCount = 1;
    submit.pSignalSemaphores = &fs.render_finished;
    // The fence signals once the GPU has finished this frame. picture_idle and the overlay
    // buffer's reuse rely on it.
    vk.vkQueueSubmit(s.queue, 1, &submit, fs.fence);

    // Started after the submission, so the time measured is that of the present call and the
    // telemetry before it, not of recording or submitting.
    const uint64_t t0 = platform::perf_counter();
    psx_video_telemetry_compose(3, (uint32_t)s.scale, 0, 0, s.extent_w, s.extent_h, 0, 0);
    VkPresentInfoKHR present{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = &fs.render_finished;
    present.swapchainCount = 1;
    present.pSwapchains = &s.swapchain;
    present.pImageIndices = &f.index;
    // An out-of-date answer is left to the next acquisition, which makes the swapchain again.
    const VkResult r = vk.vkQueuePresentKHR(s.queue, &present);
    // A suboptimal swapchain still showed the frame, so it counts as presented.
    psx_video_telemetry_present(r == VK_SUCCESS || r == VK_SUBOPTIMAL_KHR ? 1 : 0);
    // Added up, not assigned; append_record puts it into a record and sets it back to zero.
    s_p.present_us += micros(platform::perf_counter() - t0);
    ++s.frame_counter;
}

// The growth of a running counter. If it is lower than before, it was started again, so its whole
// value counts: 120 after 100 gives 20, and 5 after 100 gives 5.
uint32_t since(uint64_t now, uint64_t then) { return (uint32_t)(now >= then ? now - then : now); }

// One record for a presented frame; the counts of frames dropped at acquisition since the
// last record are in it too.
void append_record() {
    State& s = state();
    const Counters& c = s.counters;
    const Counters& l = s_p.at_last_record;
    // Not initialised, so a field added to the record also needs a line below.
    uint32_t v[kPerfFields];
    v[kWaitUs] = since(c.wait_us, l.wait_us);
    // This and the present time are already sums since the last record and are zeroed below. The
    // other fields are differences between running totals, for which the totals are remembered
    // instead.
    v[kAcquireUs] = (uint32_t)s.acquire_us;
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
    s_ring.append(v, platform::perf_counter());
    s_p.at_last_record = c;
    s.acquire_us = 0;
    s_p.present_us = 0;
}

// Everything drawn so far complete before the picture is taken from it.
void settle_drawing(bool uploads) {
    // Pending CPU uploads matter when the picture comes out of VRAM or a wide surface, so those
    // two callers pass true. Blank, CPU and held frames pass false.
    if (uploads) flush_cpu_upload();
    flush_tex_batch();
    flush_geometry();
    // Comes after the flushes, so that it covers the work they hand over.
    gpu_sync();
}

// Does not wait for the GPU itself; the queue must be idle when this is called.
void release_cpu_image() {
    destroy_plain_image(s_p.cpu);
    destroy_host_buffer(s_p.cpu_staging);
    s_p.cpu_w = s_p.cpu_h = 0;
}

// What a held frame shows again.
void remember_shown(Presenter::Shown kind, bool linear, int num, int den) {
    // The filter and aspect are stored as they were used, so changing the display aspect later
    // does not alter a held frame. Called after the present, so a frame dropped at acquisition
    // leaves the earlier values in place.
    s_p.shown = kind;
    s_p.shown_linear = linear;
    s_p.shown_num = num;
    s_p.shown_den = den;
}

// Black, and nothing kept for a held frame.
void present_blank() {
    // Set before the acquisition, so even a blank frame that gets dropped stops the older picture
    // from being held.
    s_p.shown = Presenter::Shown::Nothing;
    settle_drawing(false);
    Frame f;
    if (!acquire(f)) return;
    clear_swap_image(f.cmd, f.image);
    finish_present(f);
    append_record();
}

// Neither slot's last frame still reading the picture image (a held frame reads it from the
// slot after the one that wrote it).
void picture_idle() {
    // Waits without a time limit, so it has to be called before acquire: the fence of a frame not
    // yet submitted would not signal while this thread sits here.
    State& s = state();
    const VkFence fences[kFrameSlots] = {s.slots[0].fence, s.slots[1].fence};
    procs().vkWaitForFences(s.device, kFrameSlots, fences, VK_TRUE, UINT64_MAX);
}

// The picture image at w x h and free to be written; false when it cannot be made (the last
// picture is then gone too).
bool picture_ready(int w, int h) {
    TrackedImage& p = s_p.picture;
    // The usual case from one frame to the next. Waiting for two fences is enough here, while
    // replacing the image below empties the whole queue.
    if (p.image && p.width == w && p.height == h) {
        picture_idle();
        return true;
    }
    procs().vkQueueWaitIdle(state().queue);
    destroy_plain_image(p);
    // A held frame may no longer ask for the destroyed picture. One that shows the CPU image is
    // not affected, as that image is separate.
    if (s_p.shown == Presenter::Shown::Picture) s_p.shown = Presenter::Shown::Nothing;
    if (make_plain_image(VK_FORMAT_R8G8B8A8_UNORM, w, h,
                         VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                         VK_IMAGE_ASPECT_COLOR_BIT, true, p))
        return true;
    // Clears away whatever a failed creation left, so the null image makes the next call start
    // afresh.
    destroy_plain_image(p);
    return false;
}

// The picture image filled from `from` starting at (x0, y0), in the source's pixels. VRAM
// wraps round both edges as the console's scan-out does; a wide surface's rows stop at its
// edges, a row outside repeating the nearest one, as the software renderer's picture does.
void capture(VkCommandBuffer cmd, TrackedImage& from, int x0, int y0, bool wrap) {
    // Splits the picture into rectangles that each lie inside the source, then copies them with
    // one command. The picture image's size, set by picture_ready, decides how much is taken.
    TrackedImage& p = s_p.picture;
    const int W = from.width, H = from.height, w = p.width, h = p.height;
    std::vector<VkImageCopy> regions;
    auto add = [&](int sx, int sy, int dx, int dy, int cw, int ch) {
        VkImageCopy r{};
        r.srcSubresource = r.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        r.srcOffset = {sx, sy, 0};
        r.dstOffset = {dx, dy, 0};
        r.extent = {(uint32_t)cw, (uint32_t)ch, 1};
        regions.push_back(r);
    };
    if (wrap) {
        for (int dy = 0; dy < h;) {
            // The double remainder brings a negative start into range: -8 in a height of 512 gives
            // 504. The run then ends at the source's lower edge or the picture's, whichever comes
            // first.
            const int sy = ((y0 + dy) % H + H) % H, ch = std::min(h - dy, H - sy);
            for (int dx = 0; dx < w;) {
                // With a source 1024 wide, x0 = 1000 and w = 100 make two pieces: 24 columns from
                // 1000, then 76 from column 0, placed at dx = 24.
                const int sx = ((x0 + dx) % W + W) % W, cw = std::min(w - dx, W - sx);
                add(sx, sy, dx, dy, cw, ch);
                dx += cw;
            }
            dy += ch;
        }
    } else {
        // Wide rows are taken from the surface's first column; x0 plays no part in this branch.
        const int cw = std::min(w, W);
        for (int dy = 0; dy < h;) {
            const int sy = y0 + dy;
            if (sy >= 0 && sy < H) {
                // Rows inside the surface go as one run, while those outside go one at a time.
                // With y0 = -2, picture rows 0 and 1 both repeat source row 0, and the run starts
                // at picture row 2.
                const int ch = std::min(h - dy, H - sy);
                add(0, sy, 0, dy, cw, ch);
                dy += ch;
            } else {
                add(0, std::clamp(sy, 0, H - 1), 0, dy, cw, 1);
                ++dy;
            }
        }
    }
    img_to(cmd, from, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    img_to(cmd, p, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    // An image copy moves texels without converting them, so the source's format must be
    // size-compatible with the picture's four bytes a pixel.
    procs().vkCmdCopyImage(cmd, from.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, p.image,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, (uint32_t)regions.size(), regions.data());
}

// The picture image into the box, through the present pass or, when it cannot be made, a
// blit; the swapchain image is left in transfer-destination layout.
void show_picture(const Frame& f, bool linear, const Box& box) {
    TrackedImage& p = s_p.picture;
    img_to(f.cmd, p, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    static const float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // The picture image holds just the picture, so the rectangle spans it all. On success the pass
    // has cleared the bars and left the swapchain image in transfer-destination layout.
    if (pp_draw(f.cmd, f.index, f.slot, p.view, linear, box, kWhole)) return;
    clear_swap_image(f.cmd, f.image);
    // The failed attempt left the picture in shader-read layout, which a blit cannot read from.
    img_to(f.cmd, p, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    blit_into(f.cmd, p.image, f.image, 0, 0, p.width, p.height, box, linear);
}

// A sampled picture of w x h source pixels from `from` at (x0, y0), shown in a box of aspect
// num:den and kept for held frames.
// `from` is left in the layout `after`.
void present_picture(TrackedImage& from, int x0, int y0, int w, int h, bool wrap, bool linear, int num, int den,
                     VkImageLayout after) {
    // Done before the acquisition, because it may wait for both slots' fences or empty the queue.
    if (!picture_ready(w, h)) {
        present_blank();
        return;
    }
    Frame f;
    // A picture image of unchanged size has not been written yet, so after a dropped frame a held
    // one still shows the earlier picture.
    if (!acquire(f)) return;
    capture(f.cmd, from, x0, y0, wrap);
    // The copy left the source in transfer-source layout; this puts it in the one the caller
    // names, which for a wide surface is the layout for drawing.
    img_to(f.cmd, from, after);
    const State& s = state();
    show_picture(f, linear, letterbox(s.extent_w, s.extent_h, num, den));
    finish_present(f);
    append_record();
    remember_shown(Presenter::Shown::Picture, linear, num, den);
}

// The CPU image, as it is, into its box (the swapchain image left in transfer-destination
// layout).
void show_cpu_image(const Frame& f, bool linear, int num, int den) {
    // Blits whether or not the present pass works. Needs the CPU image in transfer-source layout,
    // where vk_renderer_present_cpu leaves it, so a held frame can call this again without an
    // upload.
    const State& s = state();
    clear_swap_image(f.cmd, f.image);
    const Box box = cpu_picture_rows(letterbox(s.extent_w, s.extent_h, num, den), s_p.cpu_h);
    blit_into(f.cmd, s_p.cpu.image, f.image, 0, 0, s_p.cpu_w, s_p.cpu_h, box, linear);
}

} // namespace

// Drops what refers to the swapchain's images or format; pp_draw makes it again on demand. The
// picture image and the shared objects stay, so a held frame survives a new swapchain.
// Framebuffers go before the views they refer to.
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

// Takes the present totals as the starting point, so the next record does not include work done
// before this call.
void present_start_counting() {
    s_p.at_last_record = state().counters;
    state().acquire_us = 0;
    s_p.present_us = 0;
}

// Releases all that presentation holds on the device and returns to the initial state, from which
// the first present makes things again. It must run while the device still exists: without one it
// returns at once and changes nothing.
void present_release_all() {
    Procs& vk = procs();
    VkDevice d = state().device;
    if (!d) return;
    pp_release_swapchain();
    // Destroying the pool frees its descriptor sets too, so they are not released one by one.
    if (s_p.pool) vk.vkDestroyDescriptorPool(d, s_p.pool, nullptr);
    if (s_p.layout) vk.vkDestroyPipelineLayout(d, s_p.layout, nullptr);
    if (s_p.set_layout) vk.vkDestroyDescriptorSetLayout(d, s_p.set_layout, nullptr);
    if (s_p.vert) vk.vkDestroyShaderModule(d, s_p.vert, nullptr);
    if (s_p.frag) vk.vkDestroyShaderModule(d, s_p.frag, nullptr);
    if (s_p.nearest) vk.vkDestroySampler(d, s_p.nearest, nullptr);
    if (s_p.linear) vk.vkDestroySampler(d, s_p.linear, nullptr);
    if (state().work_pool) gpu_sync();
    destroy_plain_image(s_p.picture);
    release_cpu_image();
    destroy_host_buffer(s_p.overlays);
    wide_free_all();
    // The aspect is the host's setting, not the device's.
    const int num = s_p.aspect_num, den = s_p.aspect_den;
    // This also clears `failed`, so the present pass gets another try, and resets the counting
    // baseline to zero, which present_start_counting can move to the present totals.
    s_p = Presenter{};
    s_p.aspect_num = num;
    s_p.aspect_den = den;
}

// Takes effect at the next draw that has not already failed. Turning it off again does not bring
// the pass back by itself, as pp_draw has remembered the failure until present_release_all.
void fail_present_pass_for_test(bool on) { s_fail_pass_for_test = on; }
void clear_perf_for_test() {
    s_ring.clear();
    present_start_counting();
}

} // namespace psx::vk

using namespace psx::vk;

extern "C" {

const GpuRendererBackend* vk_backend_get(void) { return &backend_table(); }

void vk_renderer_set_display_aspect(int num, int den) {
    // If either number is unusable, both are replaced, so half of a bad pair is never combined
    // with the default.
    if (num <= 0 || den <= 0) num = 4, den = 3;
    s_p.aspect_num = num;
    s_p.aspect_den = den;
}

void vk_renderer_present_blank(void) {
    if (!state().initialised) return;
    present_blank();
}

// The area is given in console pixels and multiplied by the internal scale: x = 320 and width =
// 320 at scale 3 take source columns 960 to 1919. The start may lie anywhere, since the copy wraps
// round the edges.
void vk_renderer_present_vram(int x, int y, int width, int height, int linear_flag, int force_43) {
    State& s = state();
    if (!s.initialised) return;
    settle_drawing(true);
    // An empty display area shows black.
    if (width < 1 || height < 1) {
        present_blank();
        return;
    }
    const int S = s.scale;
    const bool forced = force_43 != 0;
    present_picture(s.vram, x * S, y * S, width * S, height * S, true, linear_flag != 0, forced ? 4 : s_p.aspect_num,
                    forced ? 3 : s_p.aspect_den, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
}

// Returns 0 when there is no surface to show for the key, before any drawing is flushed, so the
// caller can present something else. It returns 1 once it has taken the frame on, even if that
// frame is black or dropped at acquisition.
int vk_renderer_present_wide(int key, int y, int height, int linear_flag) {
    State& s = state();
    if (!s.initialised || !s.ready || s.wide.width <= 0) return 0;
    const int found = wide_find(key);
    if (found < 0) return 0;
    settle_drawing(true);
    // No rows to show: black.
    if (height < 1) {
        present_blank();
        return 1;
    }
    int num = 4, den = 3;
    // The shape comes from the surface's own width and margin; the aspect set for the display is
    // not used here.
    wide_aspect(s.wide.width, s.wide.margin, &num, &den);
    const int S = s.scale;
    TrackedImage& colour = s.wide.surfaces[found].colour;
    present_picture(colour, 0, S * y, s.wide.width * S, S * height, false, linear_flag != 0, num, den,
                    VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    return 1;
}

// Takes rows packed without gaps, four bytes a pixel, and has copied them by the time it returns.
// Missing pixels or an empty size show black.
void vk_renderer_present_cpu(const uint32_t* pixels, int width, int height, int linear, int force_43) {
    Procs& vk = procs();
    State& s = state();
    if (!s.initialised) return;
    if (!pixels || width < 1 || height < 1) {
        present_blank();
        return;
    }
    settle_drawing(false);
    if (width != s_p.cpu_w || height != s_p.cpu_h) {
        // An earlier frame may still be using the old image, and release_cpu_image does not wait.
        vk.vkQueueWaitIdle(s.queue);
        release_cpu_image();
        if (!make_host_buffer((VkDeviceSize)4 * width * height, s_p.cpu_staging) ||
            !make_plain_image(VK_FORMAT_B8G8R8A8_UNORM, width, height,
                              VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                              VK_IMAGE_ASPECT_COLOR_BIT, false, s_p.cpu)) {
            // Either half may have been made before the failure, so both are released. The size
            // stays 0 and the next picture tries again.
            release_cpu_image();
            present_blank();
            return;
        }
        s_p.cpu_w = width;
        s_p.cpu_h = height;
    }
    // The staging buffer is free here because the last presented CPU picture waited for the queue
    // before returning.
    std::memcpy(s_p.cpu_staging.mapped, pixels, (size_t)4 * width * height);
    Frame f;
    if (!acquire(f)) return;
    img_to(f.cmd, s_p.cpu, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    // The row length left at 0 means tightly packed rows, which is how the memcpy above wrote
    // them.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {(uint32_t)width, (uint32_t)height, 1};
    vk.vkCmdCopyBufferToImage(f.cmd, s_p.cpu_staging.buffer, s_p.cpu.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                              &region);
    img_to(f.cmd, s_p.cpu, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    const bool forced = force_43 != 0;
    const int num = forced ? 4 : s_p.aspect_num, den = forced ? 3 : s_p.aspect_den;
    show_cpu_image(f, linear != 0, num, den);
    finish_present(f);
    // The staging buffer is written again by the next CPU picture.
    vk.vkQueueWaitIdle(s.queue);
    append_record();
    remember_shown(Presenter::Shown::Cpu, linear != 0, num, den);
}

// Shows the last picture again from the kept image, without reading VRAM or new pixels. Returns 0
// when nothing is kept, so the caller has to present something itself, and 1 otherwise, even if
// the frame is dropped. What is remembered stays unchanged, so it can be called for many frames in
// a row.
int vk_renderer_present_hold_last(void) {
    State& s = state();
    if (!s.initialised || s_p.shown == Presenter::Shown::Nothing) return 0;
    settle_drawing(false);
    // The picture may still be read by the frame before, which this one's layout change
    // must not overtake.
    picture_idle();
    Frame f;
    if (!acquire(f)) return 1;
    // The box is worked out from the swapchain's present size, so a held picture still fits after
    // the window has been resized.
    if (s_p.shown == Presenter::Shown::Picture)
        show_picture(f, s_p.shown_linear, letterbox(s.extent_w, s.extent_h, s_p.shown_num, s_p.shown_den));
    else
        show_cpu_image(f, s_p.shown_linear, s_p.shown_num, s_p.shown_den);
    finish_present(f);
    append_record();
    return 1;
}

int vk_perf_json(char* buffer, size_t size, int max_records) { return s_ring.json(buffer, size, max_records); }

} // extern "C"
