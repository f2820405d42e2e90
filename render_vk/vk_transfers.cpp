// Keeping the three VRAMs equal: queued CPU writes uploaded into the raw mirror and the
// scaled image, GPU drawing packed back into the raw mirror, and whole read-backs into the
// CPU shadow; with the one-shot command buffers, staging pool and the sync point they share.
#include "platform/platform.h"

#include <algorithm>
#include <cstring>

#include "machine/seams/netplay.h"
#include "render_vk/vk_state.h"

namespace psx::vk {

namespace {

// Native VRAM size in 16-bit words. The read-back size is 1024 * 512 * 2 = 1048576 bytes, so a
// rectangle of any size within VRAM fits in one such buffer.
constexpr int kVramW = 1024, kVramH = 512;
constexpr VkDeviceSize kReadbackBytes = 0x100000;

// Repeats the top three bits in the low ones so that the ends of the range are exact: 0 gives 0,
// 16 gives 132 and 31 gives 255. Expects c to be 0..31; the callers mask it.
inline uint8_t expand5(uint32_t c) { return (uint8_t)((c << 3) | (c >> 2)); }

// Push constants of the pack shader. The corner is in native VRAM pixels, not scaled ones;
// pack_flush passes the size through the group count instead.
struct PackPush {
    int32_t scale, x0, y0;
};

// One copy between a buffer and a VRAM-sized image. The offset is in bytes and the rectangle is
// inclusive, hence the + 1 on each extent. Row length and image height stay 0, which tells Vulkan
// that the rows lie tightly packed in the buffer.
VkBufferImageCopy region(VkDeviceSize offset, const UploadRect& r) {
    VkBufferImageCopy c{};
    c.bufferOffset = offset;
    c.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    c.imageOffset = {r.x0, r.y0, 0};
    c.imageExtent = {(uint32_t)(r.x1 - r.x0 + 1), (uint32_t)(r.y1 - r.y0 + 1), 1};
    return c;
}

// Memory barrier on an image that stays in its layout.
void same_layout_barrier(VkCommandBuffer cmd, const TrackedImage& image, VkPipelineStageFlags src_stage,
                         VkAccessFlags src, VkPipelineStageFlags dst_stage, VkAccessFlags dst) {
    // Old and new layout are equal, so this orders memory accesses and changes nothing else.
    // begin_vram_pass records it before the render pass begins.
    VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    b.srcAccessMask = src;
    b.dstAccessMask = dst;
    b.oldLayout = b.newLayout = image.layout;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image.image;
    b.subresourceRange = {image.aspect, 0, 1, 0, 1};
    procs().vkCmdPipelineBarrier(cmd, src_stage, dst_stage, 0, 0, nullptr, 0, nullptr, 1, &b);
}

// For a buffer that recorded commands may still read: it goes back to the pool at the next
// gpu_sync, not now. A full list forces that sync first, which empties it; the buffer being added
// then waits for the sync after.
void defer_release(VkBuffer buffer, VkDeviceMemory memory) {
    State& s = state();
    if (s.deferred_count == kDeferredMax) gpu_sync();
    s.deferred[s.deferred_count++] = {buffer, memory};
}

// Pass mapped as false only for memory whose mapping failed; pooled and handed-out buffers stay
// mapped for their whole life.
void destroy_buffer(VkBuffer buffer, VkDeviceMemory memory, bool mapped) {
    Procs& vk = procs();
    VkDevice d = state().device;
    if (mapped) vk.vkUnmapMemory(d, memory);
    vk.vkDestroyBuffer(d, buffer, nullptr);
    vk.vkFreeMemory(d, memory, nullptr);
}

// The open pass's scissor, set only when it differs from the one it has (a software device
// redoes its fragment state at each one), and recorded so the next recorder knows.
void set_pass_scissor(VkCommandBuffer cmd, const VkRect2D& area) {
    State& s = state();
    const VkRect2D& was = s.pass_scissor;
    if (was.offset.x != area.offset.x || was.offset.y != area.offset.y || was.extent.width != area.extent.width ||
        was.extent.height != area.extent.height)
        procs().vkCmdSetScissor(cmd, 0, 1, &area);
    s.pass_scissor = area;
}

// Draws every rectangle of the upload image into the VRAM image and its mask bits into the
// stencil plane.
void blit_uploads(const UploadRect* rects, int count) {
    Procs& vk = procs();
    State& s = state();
    // Taken before the pass is opened: when the sets have run out this syncs, which would end the
    // pass and submit the command buffer being recorded into.
    VkDescriptorSet set = next_blit_set(s.upload.view);
    VkPipeline pipeline = get_pipeline(2, 0, 0, 0);
    if (!pipeline) return;

    const int S = s.scale;
    const int sw = kVramW * S, sh = kVramH * S;
    // The box starts inside out, so the first rectangle replaces all four edges; count must be at
    // least 1. Ends are exclusive in scaled pixels: at scale 2, columns 10..19 become 20..40.
    int bx0 = sw, by0 = sh, bx1 = 0, by1 = 0;
    for (int i = 0; i < count; ++i) {
        bx0 = std::min(bx0, rects[i].x0 * S);
        by0 = std::min(by0, rects[i].y0 * S);
        bx1 = std::max(bx1, std::min((rects[i].x1 + 1) * S, sw));
        by1 = std::max(by1, std::min((rects[i].y1 + 1) * S, sh));
    }
    // One pass is opened for the union of the rectangles. Its render area has to hold each of
    // them, since the loop below moves only the scissor.
    VkCommandBuffer cmd = begin_vram_pass(VkRect2D{{bx0, by0}, {(uint32_t)(bx1 - bx0), (uint32_t)(by1 - by0)}});
    if (!cmd) return;
    vk.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    vk.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, s.pl_blit, 0, 1, &set, 0, nullptr);
    for (int i = 0; i < count; ++i) {
        const UploadRect& r = rects[i];
        const int x0 = r.x0 * S, y0 = r.y0 * S;
        const int x1 = std::min((r.x1 + 1) * S, sw), y1 = std::min((r.y1 + 1) * S, sh);
        set_pass_scissor(cmd, VkRect2D{{x0, y0}, {(uint32_t)(x1 - x0), (uint32_t)(y1 - y0)}});
        // The rectangle goes to the shader in native pixels with exclusive ends, and the scale
        // beside it.
        BlitPush push{draw_bias(S), 0, 0, S, {0, 0}, {0, 0}, {r.x0, r.y0, r.x1 + 1, r.y1 + 1}};
        ++s.counters.blit;
        // The stencil reference is fixed for a whole draw, so each rectangle is drawn twice: mode
        // 1 with reference 0, then mode 2 with reference 1.
        for (int mode = 1; mode <= 2; ++mode) {
            push.mode = mode;
            vk.vkCmdPushConstants(cmd, s.pl_blit, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                                  sizeof push, &push);
            vk.vkCmdSetStencilReference(cmd, VK_STENCIL_FACE_FRONT_AND_BACK, (uint32_t)(mode - 1));
            vk.vkCmdDraw(cmd, 6, 1, 0, 0);
        }
    }
    s.gpu_changed = true;
}

} // namespace

// Sets are handed out in turn and rewritten on use, which is allowed only when no pending command
// uses them. Once all are taken, gpu_sync waits for the GPU and restarts the count at 0. Call this
// before opening a pass or holding a command buffer, as that sync submits it.
VkDescriptorSet next_blit_set(VkImageView source) {
    State& s = state();
    if (s.blit_set_next == kBlitSets) gpu_sync();
    VkDescriptorSet set = s.blit_sets[s.blit_set_next++];
    const VkDescriptorImageInfo image{s.sampler, source, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstSet = set;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = &image;
    procs().vkUpdateDescriptorSets(s.device, 1, &write, 0, nullptr);
    return set;
}

// The drawing area in scaled pixels, cut to VRAM. Its ends are inclusive: 0..319 at scale 2 is 640
// wide. An area that is inside out or lies past the edge has its size held at -1 before the + 1,
// so it comes out as 0 and not as a huge unsigned extent.
VkRect2D draw_area_scissor() {
    const State& s = state();
    const DrawState& d = s.draw;
    const int S = s.scale;
    const int x0 = std::max(d.area_x0, 0), y0 = std::max(d.area_y0, 0);
    const int w = std::max(std::min(d.area_x1, kVramW - 1) - x0, -1) + 1;
    const int h = std::max(std::min(d.area_y1, kVramH - 1) - y0, -1) + 1;
    return VkRect2D{{x0 * S, y0 * S}, {(uint32_t)(w * S), (uint32_t)(h * S)}};
}

// The drawing area narrowed to what the batch covers, or the whole area when no box was recorded.
// flush_tex_batch skips the draw when the result is empty.
VkRect2D batch_scissor(const BatchBox& box) {
    const VkRect2D area = draw_area_scissor();
    if (!box.box_valid || area.extent.width == 0 || area.extent.height == 0) return area;
    const int S = state().scale;
    // One native pixel of margin on each side; the + 2 on the far edges is that margin plus the
    // step from inclusive to exclusive. A box of 10..20 at scale 2 gives 18..44. The sums are
    // 64-bit so that far-off vertex positions do not overflow when scaled.
    const int64_t x0 = std::max<int64_t>(area.offset.x, ((int64_t)box.box_x0 - 1) * S);
    const int64_t y0 = std::max<int64_t>(area.offset.y, ((int64_t)box.box_y0 - 1) * S);
    const int64_t x1 = std::min<int64_t>(area.offset.x + area.extent.width, ((int64_t)box.box_x1 + 2) * S);
    const int64_t y1 = std::min<int64_t>(area.offset.y + area.extent.height, ((int64_t)box.box_y1 + 2) * S);
    if (x1 <= x0 || y1 <= y0) return VkRect2D{{area.offset.x, area.offset.y}, {0, 0}};
    return VkRect2D{{(int32_t)x0, (int32_t)y0}, {(uint32_t)(x1 - x0), (uint32_t)(y1 - y0)}};
}

// Notes GPU drawing in two rectangles with different lives: the pack one is dropped by pack_flush,
// the read one by ensure_cpu after a read-back. Bounds are inclusive native pixels. An inside-out
// rectangle, such as textured_triangle passes for a triangle clear of the drawing area, is
// ignored.
void grow_pack(int x0, int y0, int x1, int y1) {
    State& s = state();
    if (x1 < x0 || y1 < y0) return;
    grow_rect(s.pack_x0, s.pack_y0, s.pack_x1, s.pack_y1, s.pack_valid, x0, y0, x1, y1);
    grow_rect(s.read_x0, s.read_y0, s.read_x1, s.read_y1, s.read_valid, x0, y0, x1, y1);
}

namespace {

bool covers(const VkRect2D& outer, const VkRect2D& inner) {
    return inner.offset.x >= outer.offset.x && inner.offset.y >= outer.offset.y &&
           inner.offset.x + (int64_t)inner.extent.width <= outer.offset.x + (int64_t)outer.extent.width &&
           inner.offset.y + (int64_t)inner.extent.height <= outer.offset.y + (int64_t)outer.extent.height;
}

// The drawing area and a recorder's area outside it (an upload elsewhere in VRAM).
VkRect2D pass_area_with(const VkRect2D& area) {
    // An area already inside the drawing area, or empty, costs nothing extra. Otherwise the result
    // is the box around both, gap included: drawing columns 0..320 and an upload at 640..704 give
    // 0..704.
    const VkRect2D draw = draw_area_scissor();
    if (area.extent.width == 0 || area.extent.height == 0 || covers(draw, area)) return draw;
    if (draw.extent.width == 0 || draw.extent.height == 0) return area;
    const int32_t x0 = std::min(draw.offset.x, area.offset.x), y0 = std::min(draw.offset.y, area.offset.y);
    const int64_t x1 = std::max(draw.offset.x + (int64_t)draw.extent.width, area.offset.x + (int64_t)area.extent.width);
    const int64_t y1 = std::max(draw.offset.y + (int64_t)draw.extent.height, area.offset.y + (int64_t)area.extent.height);
    return VkRect2D{{x0, y0}, {(uint32_t)(x1 - x0), (uint32_t)(y1 - y0)}};
}

} // namespace

// Returns a command buffer inside the VRAM render pass with its scissor at area, or null. The
// caller does not end the pass: it stays open for the next flush until begin_oneshot, gpu_sync or
// an area outside its render area closes it. Bind pipeline, sets and push constants after each
// call, as another recorder may have changed them.
VkCommandBuffer begin_vram_pass(const VkRect2D& area) {
    Procs& vk = procs();
    State& s = state();
    ++s.pass_calls;
    if (s.pass_open && s.oneshot) {
        // Draws of one subpass keep their order for blending, stencil and depth, so a flush
        // after another needs no barrier: the open pass goes on with the new area, as long as
        // its render area holds it (what a pass draws outside that is lost).
        if (covers(s.pass_area, area)) {
            set_pass_scissor(s.oneshot, area);
            return s.oneshot;
        }
        end_vram_pass();
    }
    VkCommandBuffer cmd = begin_oneshot();
    if (!cmd) return VK_NULL_HANDLE;
    img_to(cmd, s.vram, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    // Stencil values written by earlier passes must be visible to the tests of this one, which
    // read the mask bits. The barrier after it does the same for colour, which blending reads.
    // Both stand before the render pass begins.
    same_layout_barrier(cmd, s.stencil, VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
                        VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                        VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
                        VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT);
    same_layout_barrier(cmd, s.vram, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                        VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                        VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
    const uint32_t sw = (uint32_t)(kVramW * s.scale), sh = (uint32_t)(kVramH * s.scale);
    VkRenderPassBeginInfo begin{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    begin.renderPass = s.vram_pass;
    begin.framebuffer = s.vram_fb;
    // Only the area drawn is loaded and stored: a software device pays for every pixel of
    // the render area at each pass. The drawing area, which the flushes that follow draw in.
    s.pass_area = pass_area_with(area);
    begin.renderArea = s.pass_area;
    vk.vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
    // The viewport spans the whole scaled VRAM whatever the area, so a position lands on the same
    // pixel in each pass; the scissor alone limits the drawing.
    const VkViewport viewport{0, 0, (float)sw, (float)sh, 0, 1};
    vk.vkCmdSetViewport(cmd, 0, 1, &viewport);
    vk.vkCmdSetScissor(cmd, 0, 1, &area);
    // Keeps the record equal to the scissor just set; set_pass_scissor compares against it and
    // would otherwise skip a needed change.
    s.pass_scissor = area;
    ++s.counters.pass;
    s.pass_begun_at = s.pass_calls;
    s.pass_open = true;
    s.tex_set_bound = false;
    s.pending = true;
    return cmd;
}

// Does nothing when no pass is open. An open pass implies a live command buffer, because gpu_sync
// calls this before it lets go of the buffer. The layout change comes after the end of the pass,
// where it is allowed, and leaves the VRAM image as a transfer source.
void end_vram_pass() {
    State& s = state();
    if (!s.pass_open) return;
    s.pass_open = false;
    procs().vkCmdEndRenderPass(s.oneshot);
    img_to(s.oneshot, s.vram, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
}

// Returns the command buffer being recorded, outside any render pass, as copies, dispatches and
// layout changes need. Work from many calls gathers in one buffer, in call order, until gpu_sync
// submits it. Calling this closes an open VRAM pass, so a command buffer got from begin_vram_pass
// must not be drawn into afterwards without a new call.
VkCommandBuffer begin_oneshot() {
    Procs& vk = procs();
    State& s = state();
    ++s.counters.oneshot;
    end_vram_pass();
    if (s.oneshot) return s.oneshot;
    VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    alloc.commandPool = s.work_pool;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = 1;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    // On failure nothing is kept, so the next call tries to allocate again.
    if (vk.vkAllocateCommandBuffers(s.device, &alloc, &cmd) != VK_SUCCESS) return VK_NULL_HANDLE;
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vk.vkBeginCommandBuffer(cmd, &begin);
    s.oneshot = cmd;
    return cmd;
}

// Submits what has been recorded, waits until the queue is idle, then takes back what the GPU was
// using: staging buffers, blit sets and vertex space. Batches not yet flushed are not submitted
// here; a caller that needs their result flushes them first.
void gpu_sync() {
    Procs& vk = procs();
    State& s = state();
    ++s.counters.sync;
    end_vram_pass();
    VkCommandBuffer submitted = VK_NULL_HANDLE;
    if (s.oneshot) {
        vk.vkEndCommandBuffer(s.oneshot);
        VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &s.oneshot;
        vk.vkQueueSubmit(s.queue, 1, &submit, VK_NULL_HANDLE);
        ++s.counters.submit;
        submitted = s.oneshot;
        s.oneshot = VK_NULL_HANDLE;
    }
    if (s.pending || submitted) {
        const uint64_t t0 = platform::perf_counter();
        vk.vkQueueWaitIdle(s.queue);
        // Multiplied before it is divided, to keep fractions of a second: 25000 ticks at 10 MHz
        // give 2500 microseconds, where dividing first would give 0.
        s.counters.wait_us += (platform::perf_counter() - t0) * 1000000ull / platform::perf_frequency();
        // Freed after the wait, so one-shot buffers do not pile up in the pool.
        if (submitted) vk.vkFreeCommandBuffers(s.device, s.work_pool, 1, &submitted);
        // Allowed because the queue is idle and the one-shot buffer has been let go, so no command
        // buffer of the pool is pending.
        vk.vkResetCommandPool(s.device, s.work_pool, VK_COMMAND_POOL_RESET_RELEASE_RESOURCES_BIT);
        s.pending = false;
    }
    // Must follow the wait: a released buffer can be handed out at once, and the CPU would write
    // over data the GPU had still to copy.
    for (int i = 0; i < s.deferred_count; ++i) staging_release(s.deferred[i].buffer, s.deferred[i].memory);
    s.deferred_count = 0;
    s.blit_set_next = 0;
    // textured_triangle depends on this step: with its vertex buffer used up, it calls gpu_sync
    // and then goes on writing at the batch's base.
    compact_batches();
}

// Hands out a mapped buffer of at least size bytes, from the pool if one fits. Give it back with
// staging_release when no recorded command uses it, otherwise with defer_release. On false the
// three outputs are left unset.
bool make_staging(VkDeviceSize size, VkBuffer* buffer, VkDeviceMemory* memory, void** mapped) {
    Procs& vk = procs();
    State& s = state();
    // Best fit: the smallest free entry that is large enough. With 4096 and 1048576 bytes free, a
    // request for 3000 takes the first and leaves the large one for a read-back.
    StagingEntry* best = nullptr;
    for (StagingEntry& e : s.staging)
        if (!e.in_use && e.buffer && e.size >= size && (!best || e.size < best->size)) best = &e;
    if (best) {
        best->in_use = 1;
        *buffer = best->buffer;
        *memory = best->memory;
        *mapped = best->mapped;
        return true;
    }
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = size;
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer b = VK_NULL_HANDLE;
    if (vk.vkCreateBuffer(s.device, &info, nullptr, &b) != VK_SUCCESS) return false;
    VkMemoryRequirements req;
    vk.vkGetBufferMemoryRequirements(s.device, b, &req);
    // Coherent memory, so the writes in flush_cpu_upload and the reads in read_back go through the
    // mapping with no explicit flush or invalidate.
    const int type = find_memory_type(s.memory_props, req.memoryTypeBits,
                                      VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.allocationSize = req.size;
    alloc.memoryTypeIndex = (uint32_t)type;
    VkDeviceMemory m = VK_NULL_HANDLE;
    // The type is tested first, so a negative index never reaches the allocation.
    if (type < 0 || vk.vkAllocateMemory(s.device, &alloc, nullptr, &m) != VK_SUCCESS) {
        vk.vkDestroyBuffer(s.device, b, nullptr);
        return false;
    }
    vk.vkBindBufferMemory(s.device, b, m, 0);
    void* p = nullptr;
    if (vk.vkMapMemory(s.device, m, 0, VK_WHOLE_SIZE, 0, &p) != VK_SUCCESS) {
        destroy_buffer(b, m, false);
        return false;
    }
    ++s.counters.alloc;
    s.counters.alloc_kb += size >> 10;
    // The new buffer takes the first empty slot. With no slot empty it is handed out all the same,
    // and staging_release destroys it because it finds no entry for it.
    for (StagingEntry& e : s.staging) {
        if (e.buffer) continue;
        e = {b, m, size, p, 1};
        break;
    }
    *buffer = b;
    *memory = m;
    *mapped = p;
    return true;
}

// The GPU must be done with the buffer. A pooled one stays mapped and is marked free; one outside
// the pool is unmapped and destroyed.
void staging_release(VkBuffer buffer, VkDeviceMemory memory) {
    for (StagingEntry& e : state().staging) {
        if (e.buffer != buffer) continue;
        e.in_use = 0;
        return;
    }
    destroy_buffer(buffer, memory, true);
}

// Destroys entries in use as well, so no pending command may refer to them.
void destroy_staging_pool() {
    for (StagingEntry& e : state().staging) {
        if (e.buffer) destroy_buffer(e.buffer, e.memory, true);
        e = StagingEntry{};
    }
}

// The bounds are inclusive. Until the renderer is ready the list gets no flush callback, since
// flush_cpu_upload would return without taking anything from it.
void queue_upload(int x0, int y0, int x1, int y1) {
    State& s = state();
    if (s.ready)
        s.uploads.add(x0, y0, x1, y1, [] { flush_cpu_upload(); });
    else
        s.uploads.add(x0, y0, x1, y1);
}

void queue_transfer(int x, int y, int w, int h) {
    State& s = state();
    if (s.ready)
        s.uploads.add_transfer(x, y, w, h, [] { flush_cpu_upload(); });
    else
        s.uploads.add_transfer(x, y, w, h, nullptr);
}

// Records the queued rectangles into the raw mirror and the scaled image. False means that staging
// could not be had and the rectangles are queued again; ensure_cpu then leaves the shadow alone.
// An empty queue counts as success.
bool flush_cpu_upload() {
    Procs& vk = procs();
    State& s = state();
    if (s.uploads.count() == 0 || !s.ready || !s.shadow) return true;
    UploadRect rects[UploadList::kCapacity];
    const int count = s.uploads.count();
    for (int i = 0; i < count; ++i) rects[i] = s.uploads[i];
    s.uploads.clear();
    // Drawing queued before this upload is recorded first: it must sample the old texels, and the
    // uploaded pixels must land on top of it.
    flush_tex_batch();
    flush_geometry();
    ++s.counters.upload;

    VkDeviceSize pixels = 0;
    for (int i = 0; i < count; ++i) {
        const VkDeviceSize n = (VkDeviceSize)(rects[i].x1 - rects[i].x0 + 1) * (rects[i].y1 - rects[i].y0 + 1);
        // Rounded up to an even pixel count, so that each rectangle starts at a multiple of 4
        // bytes in the 16-bit buffer. A 3 by 3 rectangle takes 10 pixels, and the next starts at
        // byte 20. The step of offset below must round the same way, or the last rectangle would
        // run past the buffer.
        pixels += (n + 1) & ~VkDeviceSize(1);
    }
    VkBuffer raw_buf, rgba_buf;
    VkDeviceMemory raw_mem, rgba_mem;
    void *raw_map, *rgba_map;
    // Without staging the rectangles stay queued for the next flush: dropped, a later
    // read-back would lay the GPU's older words over the shadow's.
    auto requeue = [&] {
        for (int i = 0; i < count; ++i) s.uploads.add(rects[i].x0, rects[i].y0, rects[i].x1, rects[i].y1);
        return false;
    };
    if (!make_staging(2 * pixels, &raw_buf, &raw_mem, &raw_map)) return requeue();
    if (!make_staging(4 * pixels, &rgba_buf, &rgba_mem, &rgba_map)) {
        defer_release(raw_buf, raw_mem);
        return requeue();
    }
    VkBufferImageCopy raw_regions[UploadList::kCapacity], rgba_regions[UploadList::kCapacity];
    VkDeviceSize offset = 0;
    for (int i = 0; i < count; ++i) {
        const UploadRect& r = rects[i];
        const int w = r.x1 - r.x0 + 1, h = r.y1 - r.y0 + 1;
        // offset counts pixels, not bytes: the 16-bit pointer scales it by 2 itself, while the
        // byte pointer needs the factor 4.
        uint16_t* raw = static_cast<uint16_t*>(raw_map) + offset;
        uint8_t* rgba = static_cast<uint8_t*>(rgba_map) + 4 * offset;
        for (int y = 0; y < h; ++y) {
            const uint16_t* row = s.shadow + (size_t)(r.y0 + y) * kVramW + r.x0;
            std::memcpy(raw + (size_t)y * w, row, (size_t)w * 2);
            for (int x = 0; x < w; ++x) {
                const uint16_t v = row[x];
                uint8_t* p = rgba + ((size_t)y * w + x) * 4;
                // Each 5-bit channel widened as the console's screen shows it, the value a
                // drawn c/31 colour lands on: the same word looks the same drawn or uploaded.
                p[0] = expand5(v & 31);
                p[1] = expand5((v >> 5) & 31);
                p[2] = expand5((v >> 10) & 31);
                // The mask bit travels in alpha: 0xFC1F becomes 255, 0, 255 with alpha 255, and
                // 0x7C1F the same colour with alpha 0.
                p[3] = (v & 0x8000) ? 0xFF : 0x00;
            }
        }
        // Only the read rectangle grows, not the pack one: the raw mirror receives these words
        // directly and needs no packing for them.
        grow_rect(s.read_x0, s.read_y0, s.read_x1, s.read_y1, s.read_valid, r.x0, r.y0, r.x1, r.y1);
        raw_regions[i] = region(2 * offset, r);
        rgba_regions[i] = region(4 * offset, r);
        offset += ((VkDeviceSize)w * h + 1) & ~VkDeviceSize(1);
    }
    VkCommandBuffer cmd = begin_oneshot();
    if (cmd) {
        img_to(cmd, s.raw, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        vk.vkCmdCopyBufferToImage(cmd, raw_buf, s.raw.image, s.raw.layout, (uint32_t)count, raw_regions);
        img_to(cmd, s.raw, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        img_to(cmd, s.upload, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        vk.vkCmdCopyBufferToImage(cmd, rgba_buf, s.upload.image, s.upload.layout, (uint32_t)count, rgba_regions);
        // The descriptor written by next_blit_set names this layout, so the image has to be in it
        // before blit_uploads samples it.
        img_to(cmd, s.upload, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        s.pending = true;
    }
    // The copies are only recorded so far, so both buffers must outlive this call. If the deferred
    // list is full this submits them, and the blit below goes into a new command buffer, still
    // after them.
    defer_release(raw_buf, raw_mem);
    defer_release(rgba_buf, rgba_mem);
    if (cmd) blit_uploads(rects, count);
    return true;
}

// Turns what the GPU drew since the last pack back into 16-bit words in the raw mirror. It covers
// recorded drawing only, so callers flush their batches first.
void pack_flush() {
    Procs& vk = procs();
    State& s = state();
    if (!s.ready || !s.pack_valid) return;
    ++s.counters.pack;
    const PackPush push{s.scale, s.pack_x0, s.pack_y0};
    const int x1 = s.pack_x1, y1 = s.pack_y1;
    s.pack_valid = false;
    VkCommandBuffer cmd = begin_oneshot();
    if (!cmd) return;
    img_to(cmd, s.vram, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    img_to(cmd, s.raw, VK_IMAGE_LAYOUT_GENERAL);
    vk.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, s.pack_pipeline);
    vk.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, s.pl_pack, 0, 1, &s.pack_set, 0, nullptr);
    vk.vkCmdPushConstants(cmd, s.pl_pack, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof push, &push);
    // Group counts for 8 by 8 pixels per group, rounded up from inclusive bounds: columns 0..7
    // give 15 / 8 = 1 group, columns 0..8 give 16 / 8 = 2.
    vk.vkCmdDispatch(cmd, (uint32_t)((x1 - push.x0 + 8) / 8), (uint32_t)((y1 - push.y0 + 8) / 8), 1);
    // Both images leave in the layouts other recorders expect: the raw mirror ready for sampling,
    // the VRAM image as end_vram_pass leaves it.
    img_to(cmd, s.raw, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    img_to(cmd, s.vram, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    s.pending = true;
}

namespace {

// The rectangle of the raw mirror, packed first, into the shadow through one staging buffer
// and one wait. False when no staging or command buffer could be had.
bool read_back(const UploadRect& r) {
    Procs& vk = procs();
    State& s = state();
    pack_flush();
    const int w = r.x1 - r.x0 + 1, h = r.y1 - r.y0 + 1;
    VkBuffer buffer;
    VkDeviceMemory memory;
    void* mapped;
    // One size for every read-back, so the pooled buffer is taken again each time.
    if (!make_staging(kReadbackBytes, &buffer, &memory, &mapped)) return false;
    VkCommandBuffer cmd = begin_oneshot();
    if (!cmd) {
        // Released at once rather than deferred, as no command refers to it yet.
        staging_release(buffer, memory);
        return false;
    }
    ++s.counters.readback;
    const VkBufferImageCopy copy = region(0, r);
    img_to(cmd, s.raw, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    vk.vkCmdCopyImageToBuffer(cmd, s.raw.image, s.raw.layout, buffer, 1, &copy);
    img_to(cmd, s.raw, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    s.pending = true;
    // Submits the copy and waits for it; before this returns the mapped words are not the
    // rectangle's.
    gpu_sync();
    const uint16_t* words = static_cast<const uint16_t*>(mapped);
    // Rows are tight in the buffer, w words each, but 1024 words apart in the shadow, so they are
    // copied one by one.
    for (int y = 0; y < h; ++y)
        std::memcpy(s.shadow + (size_t)(r.y0 + y) * kVramW + r.x0, words + (size_t)y * w, (size_t)w * 2);
    staging_release(buffer, memory);
    return true;
}

} // namespace

// Brings the shadow up to date for an inclusive rectangle before the CPU reads it. Calls that find
// nothing changed by the GPU return at once.
void ensure_cpu(int x0, int y0, int x1, int y1) {
    State& s = state();
    if (!s.ready || !s.gpu_changed || !s.shadow) return;
    // During netplay the shadow is not filled from GPU drawing. The read rectangle is kept, so a
    // later call outside netplay can still fetch that area once gpu_changed is set again.
    if (psx_netplay_active()) {
        s.gpu_changed = false;
        return;
    }
    if (!flush_cpu_upload()) return; // the shadow is newer; try again next time
    // Queued drawing has to be recorded before the read-back, whose pack sees only what is in the
    // command buffer.
    flush_tex_batch();
    flush_geometry();
    // The shadow is exact outside what drawing and uploads changed since the last read-back:
    // a read elsewhere waits for nothing.
    if (s.read_valid) {
        // Returns with gpu_changed still set, because the changed area has not been fetched and a
        // later call may touch it. When the two do meet, the whole changed rectangle is read, so
        // one wait settles it for later calls too.
        if (s.read_x1 < x0 || s.read_x0 > x1 || s.read_y1 < y0 || s.read_y0 > y1) return;
        // Without staging the shadow stays stale and the flag set: the next call tries again.
        if (!read_back(UploadRect{s.read_x0, s.read_y0, s.read_x1, s.read_y1})) return;
        s.read_valid = false;
    }
    s.gpu_changed = false;
}

} // namespace psx::vk
