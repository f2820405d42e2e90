// Wide rendering: every batch drawn into VRAM is drawn again into an off-screen surface that
// is wider than the displayed picture, so geometry the console clips at the picture's edges
// stays visible in the margins. Surfaces are keyed by the VRAM x of their display buffer.
#include <algorithm>
#include <cstring>

#include "render_vk/vk_state.h"
#include "render_vk/vk_wide.h"

namespace psx::vk {

namespace {

constexpr int kVramH = 512;

// Queued batches must be drawn under the target, view and surfaces they were queued for, so
// callers run this before changing or clearing any of those.
void flush_both() {
    flush_tex_batch();
    flush_geometry();
}

WideSurface* current_surface() {
    WideState& w = state().wide;
    return w.current >= 0 ? &w.surfaces[w.current] : nullptr;
}

// Also accepts a half-built surface, which is how make_surface cleans up after a failure. The
// final reset leaves colour.image null, the mark by which surface_for and wide_find know a free
// slot. The GPU must be done with the images by then.
void free_surface(WideSurface& surface) {
    if (surface.framebuffer) procs().vkDestroyFramebuffer(state().device, surface.framebuffer, nullptr);
    destroy_plain_image(surface.colour);
    destroy_plain_image(surface.stencil);
    surface = WideSurface{};
}

// The stencil plane of a new surface: cleared and made ready for the fragment tests.
void clear_stencil(VkCommandBuffer cmd, TrackedImage& stencil) {
    Procs& vk = procs();
    img_to(cmd, stencil, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    const VkClearDepthStencilValue zero{0.0f, 0};
    const VkImageSubresourceRange ds{VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, 0, 1, 0, 1};
    vk.vkCmdClearDepthStencilImage(cmd, stencil.image, stencil.layout, &zero, 1, &ds);
    // Makes the clear visible to later stencil reads and writes while changing the layout. This
    // barrier does not go through img_to, so the tracked layout has to be updated by hand below.
    VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    b.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    b.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    b.newLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = stencil.image;
    b.subresourceRange = ds;
    vk.vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT, 0, 0,
                            nullptr, 0, nullptr, 1, &b);
    stencil.layout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
}

// Builds images, framebuffer and cleared contents, or releases whatever exists and returns false.
// The size is in scaled pixels: width 400 at scale 2 gives 800 x 1024. The caller sets the key.
bool make_surface(WideSurface& surface) {
    Procs& vk = procs();
    State& s = state();
    const int S = s.scale;
    const int w = s.wide.width * S, h = kVramH * S;
    if (!make_plain_image(VK_FORMAT_R8G8B8A8_UNORM, w, h,
                          VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                              VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                          VK_IMAGE_ASPECT_COLOR_BIT, true, surface.colour) ||
        !make_plain_image(s.stencil_format, w, h,
                          VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                          VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, true, surface.stencil)) {
        free_surface(surface);
        return false;
    }
    // The order has to match the attachment order of vram_pass: colour first, stencil second.
    const VkImageView views[2] = {surface.colour.view, surface.stencil.view};
    VkFramebufferCreateInfo fb{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
    fb.renderPass = s.vram_pass;
    fb.attachmentCount = 2;
    fb.pAttachments = views;
    fb.width = (uint32_t)w;
    fb.height = (uint32_t)h;
    fb.layers = 1;
    if (vk.vkCreateFramebuffer(s.device, &fb, nullptr, &surface.framebuffer) != VK_SUCCESS) {
        // A failed create leaves no valid handle, so it is nulled before free_surface tests it.
        surface.framebuffer = VK_NULL_HANDLE;
        free_surface(surface);
        return false;
    }
    VkCommandBuffer cmd = begin_oneshot();
    if (!cmd) {
        free_surface(surface);
        return false;
    }
    // New images have undefined contents, so both planes are cleared before any pass can draw on
    // them.
    img_to(cmd, surface.colour, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    const VkClearColorValue clear{};
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vk.vkCmdClearColorImage(cmd, surface.colour.image, surface.colour.layout, &clear, 1, &range);
    img_to(cmd, surface.colour, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    clear_stencil(cmd, surface.stencil);
    s.pending = true;
    return true;
}

// The surface for a key, made when missing; -1 when wide rendering is off or all are taken.
int surface_for(int key) {
    State& s = state();
    WideState& w = s.wide;
    // A width of zero or less means wide rendering is off, and make_surface would have no valid
    // size to work with.
    if (w.width <= 0 || !s.ready) return -1;
    const int found = wide_find(key);
    if (found >= 0) return found;
    for (int i = 0; i < kWideSurfaces; ++i) {
        // A slot without a colour image is free; the first such slot is taken.
        if (w.surfaces[i].colour.image) continue;
        if (!make_surface(w.surfaces[i])) return -1;
        // The key is written only once the surface is complete, so a failed attempt leaves the
        // slot free.
        w.surfaces[i].key = key;
        return i;
    }
    return -1; // none is evicted
}

// A pass on a surface for clearing: the whole surface as render area.
VkCommandBuffer begin_clear_pass(WideSurface& surface) {
    Procs& vk = procs();
    State& s = state();
    VkCommandBuffer cmd = begin_oneshot();
    if (!cmd) return VK_NULL_HANDLE;
    img_to(cmd, surface.colour, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    // Old and new layout are equal, so this barrier only orders earlier colour writes to the
    // surface before the clear.
    VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    b.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    b.oldLayout = b.newLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = surface.colour.image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vk.vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, 0, nullptr, 0, nullptr, 1, &b);
    VkRenderPassBeginInfo begin{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    begin.renderPass = s.vram_pass;
    begin.framebuffer = surface.framebuffer;
    begin.renderArea = {{0, 0}, {(uint32_t)surface.colour.width, (uint32_t)surface.colour.height}};
    // The pass is left open; clear_rects records its clears and then ends it.
    vk.vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
    return cmd;
}

// Clears the given columns over a range of lines, making the surface if the key has none. y and
// height are in VRAM lines and get scaled here, while xs and ws must already be in scaled pixels
// and lie inside the surface.
void clear_rects(int key, int y, int height, uint16_t colour, const int* xs, const int* ws, int count) {
    Procs& vk = procs();
    State& s = state();
    // Batches queued before the clear must land before it, or they would be drawn over the cleared
    // area.
    flush_both();
    const int index = surface_for(key);
    if (index < 0) return;
    ++s.counters.wclr;
    const int S = s.scale;
    // Clamps to the surface: at scale 2, y = -8 with height 240 gives y0 = 0 and y1 = 464.
    const int y0 = std::max(S * y, 0), y1 = std::min(S * (y + height), kVramH * S);
    if (y0 >= y1) return;
    WideSurface& surface = s.wide.surfaces[index];
    VkCommandBuffer cmd = begin_clear_pass(surface);
    if (!cmd) return;
    VkClearAttachment att[2]{};
    att[0].aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    att[0].colorAttachment = 0;
    // Five bits per channel with red lowest, so 0x001F becomes pure red at 1.0. Bit 15 goes to
    // alpha.
    att[0].clearValue.color.float32[0] = (float)(colour & 31) / 31.0f;
    att[0].clearValue.color.float32[1] = (float)((colour >> 5) & 31) / 31.0f;
    att[0].clearValue.color.float32[2] = (float)((colour >> 10) & 31) / 31.0f;
    att[0].clearValue.color.float32[3] = (colour & 0x8000) ? 1.0f : 0.0f;
    att[1].aspectMask = VK_IMAGE_ASPECT_STENCIL_BIT;
    // Stencil carries the same bit 15 as 0 or 1, which keeps it in step with the alpha written
    // above.
    att[1].clearValue.depthStencil = {0.0f, (uint32_t)(colour >> 15)};
    for (int i = 0; i < count; ++i) {
        const VkClearRect rect{{{xs[i], y0}, {(uint32_t)ws[i], (uint32_t)(y1 - y0)}}, 0, 1};
        // This command ignores the scissor, so the rectangle alone bounds what is cleared.
        vk.vkCmdClearAttachments(cmd, 2, att, 1, &rect);
    }
    vk.vkCmdEndRenderPass(cmd);
    s.pending = true;
}

} // namespace

// Only looks up and never creates. The image test is needed because the key of a free slot means
// nothing.
int wide_find(int key) {
    const WideState& w = state().wide;
    for (int i = 0; i < kWideSurfaces; ++i)
        if (w.surfaces[i].colour.image && w.surfaces[i].key == key) return i;
    return -1;
}

// Offset in unscaled pixels that takes VRAM x = key to surface column margin + shift. With margin
// 40, shift 0 and key 320 it is -280, so x 320 lands at column 40.
float wide_x_offset() {
    const WideState& w = state().wide;
    return (float)(w.margin + w.shift - w.key);
}

// Divides as float so that an odd width keeps its half: 427 gives 213.5.
float wide_half_width() { return (float)state().wide.width / 2.0f; }

// Opens a pass on the current surface with viewport and scissor set, for the caller to draw in and
// end. Returns a null handle when there is no target or no command buffer, and then no pass is
// open.
VkCommandBuffer wide_pass_begin() {
    Procs& vk = procs();
    State& s = state();
    WideSurface* surface = current_surface();
    if (!surface) return VK_NULL_HANDLE;
    VkCommandBuffer cmd = begin_oneshot();
    if (!cmd) return VK_NULL_HANDLE;
    ++s.counters.wide;
    img_to(cmd, surface->colour, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    VkImageMemoryBarrier b[2]{};
    for (VkImageMemoryBarrier& one : b) {
        one.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        one.srcQueueFamilyIndex = one.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    }
    // Stencil values written by an earlier pass must be visible to the tests of this one; the
    // layout does not change.
    b[0].srcAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    b[0].dstAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    b[0].oldLayout = b[0].newLayout = surface->stencil.layout;
    b[0].image = surface->stencil.image;
    b[0].subresourceRange = {surface->stencil.aspect, 0, 1, 0, 1};
    vk.vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
                            VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT, 0,
                            0, nullptr, 0, nullptr, 1, &b[0]);
    // The same ordering for colour, including reads, so that blending sees the pixels of earlier
    // batches.
    b[1].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    b[1].dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    b[1].oldLayout = b[1].newLayout = surface->colour.layout;
    b[1].image = surface->colour.image;
    b[1].subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vk.vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, 0, nullptr, 0, nullptr, 1, &b[1]);
    const int S = s.scale;
    const WideState& w = s.wide;
    const uint32_t fw = (uint32_t)surface->colour.width, fh = (uint32_t)surface->colour.height;
    VkRenderPassBeginInfo begin{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    begin.renderPass = s.vram_pass;
    begin.framebuffer = surface->framebuffer;
    begin.renderArea = {{0, 0}, {fw, fh}};
    vk.vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
    const VkViewport viewport{0, 0, (float)fw, (float)fh, 0, 1};
    vk.vkCmdSetViewport(cmd, 0, 1, &viewport);
    // Only the insets limit the wide pass across; the drawing area limits it down.
    const DrawState& d = s.draw;
    const int top = std::max(d.area_y0, 0);
    const int rows = std::min(d.area_y1, kVramH - 1) - top + 1;
    const int across = std::max(w.width - w.inset_left - w.inset_right, 0);
    // An empty drawing area can make rows negative, which would turn into a huge unsigned height;
    // it becomes 0 instead, and nothing is drawn.
    const VkRect2D scissor{{S * w.inset_left, S * top}, {(uint32_t)(S * across), (uint32_t)(rows > 0 ? S * rows : 0)}};
    vk.vkCmdSetScissor(cmd, 0, 1, &scissor);
    s.pending = true;
    return cmd;
}

void wide_free_all() {
    State& s = state();
    WideState& w = s.wide;
    bool any = false;
    for (const WideSurface& surface : w.surfaces) any = any || surface.colour.image;
    // Covers submitted work only, so vkb_wide_configure calls gpu_sync before coming here. With no
    // surfaces there is nothing to wait for.
    if (any && s.queue) procs().vkQueueWaitIdle(s.queue);
    for (WideSurface& surface : w.surfaces) free_surface(surface);
    // The slot that current pointed to is gone; wide passes stay off until vkb_wide_set_target
    // picks a surface again.
    w.current = -1;
}

// Sets the surface width and left margin in unscaled pixels; a width below 1 turns wide rendering
// off and frees the surfaces. Repeating the same values costs no flush.
void vkb_wide_configure(int width, int margin) {
    State& s = state();
    WideState& w = s.wide;
    if (!s.ready) return;
    if (width == w.width && margin == w.margin) return;
    flush_both();
    if (width < 1) {
        // Work recorded against the surfaces must finish before they go.
        gpu_sync();
        wide_free_all();
        w.width = w.margin = 0;
        return;
    }
    // Surface size depends on the width, not the margin, so a change of margin alone keeps the
    // surfaces and their contents.
    if (width != w.width) {
        gpu_sync();
        wide_free_all();
    }
    w.width = width;
    w.margin = margin;
}

void vkb_wide_set_view(int on, int shift, int inset_left, int inset_right) {
    WideState& w = state().wide;
    // Zeroed before the comparison, so repeated "off" calls count as unchanged whatever values
    // come with them.
    if (!on) shift = inset_left = inset_right = 0;
    if (w.view_on == (on != 0) && w.shift == shift && w.inset_left == inset_left && w.inset_right == inset_right)
        return;
    // wide_x_offset reads the shift and wide_pass_begin the insets at the time of drawing, so
    // queued batches go out before either changes.
    flush_both();
    w.view_on = on != 0;
    w.shift = shift;
    w.inset_left = inset_left;
    w.inset_right = inset_right;
}

void vkb_wide_set_target(int key) {
    State& s = state();
    WideState& w = s.wide;
    // The key is remembered even when no surface can be made yet.
    if (!s.ready) {
        w.current = -1;
        w.key = key;
        return;
    }
    if (w.current < 0 || w.surfaces[w.current].key != key) {
        flush_both();
        // May yield -1, for instance when all slots are taken. Batches then get no wide pass, and
        // the next call tries again.
        w.current = surface_for(key);
    }
    // Stored after the flush, because wide_x_offset uses this key for the batches still queued for
    // the old target.
    w.key = key;
}

// Stops wide passes but keeps the surface and its picture, so setting the same key later finds it
// again.
void vkb_wide_disable_target() {
    WideState& w = state().wide;
    if (w.current < 0) return;
    flush_both();
    w.current = -1;
}

void vkb_wide_clear(int key, int y, int height, uint16_t colour) {
    State& s = state();
    if (!s.ready || s.wide.width <= 0) return;
    // clear_rects takes scaled columns and arrays, so the one full-width rectangle is passed by
    // address.
    const int x = 0, width = s.wide.width * s.scale;
    clear_rects(key, y, height, colour, &x, &width, 1);
}

// Bit 0 of sides selects the left margin and bit 1 the right. With width 400, margin 40 and scale
// 2 these are columns 0..79 and 720..799.
void vkb_wide_clear_margins(int key, int y, int height, uint16_t colour, int sides) {
    State& s = state();
    const WideState& w = s.wide;
    const int S = s.scale;
    // Margins that meet or overlap would leave no picture between them, so such a setup clears
    // nothing.
    if (!s.ready || w.width <= 0 || w.margin <= 0 || 2 * S * w.margin >= S * w.width) return;
    int xs[2], ws[2], count = 0;
    if (sides & 1) xs[count] = 0, ws[count++] = S * w.margin;
    if (sides & 2) xs[count] = S * w.width - S * w.margin, ws[count++] = S * w.margin;
    clear_rects(key, y, height, colour, xs, ws, count);
}

// Copies the picture for a key into out and waits for the GPU to do so. Returns the number of
// pixels written, or 0 on failure. out needs room for height times scale rows of stride_bytes
// each, and a row holds width times scale pixels.
int vkb_render_wide_display(uint32_t* out, int stride_bytes, int key, int y, int height) {
    Procs& vk = procs();
    State& s = state();
    if (!s.ready || s.wide.width <= 0 || !out) return 0;
    const int index = wide_find(key);
    if (index < 0) return 0;
    // Pending uploads and batches go out before the copy is recorded, so the picture includes
    // them.
    flush_cpu_upload();
    flush_both();
    const int S = s.scale;
    const int y0 = std::max(S * y, 0);
    // Stops at the surface's last line: at scale 2, y = 300 and height 240 leave 424 rows, not
    // 480.
    const int rows = std::min(S * height, kVramH * S - y0);
    if (rows <= 0) return 0;
    const int width = s.wide.width * S;
    VkBuffer buffer;
    VkDeviceMemory memory;
    void* mapped;
    if (!make_staging((VkDeviceSize)4 * width * rows, &buffer, &memory, &mapped)) return 0;
    VkCommandBuffer cmd = begin_oneshot();
    if (!cmd) {
        staging_release(buffer, memory);
        return 0;
    }
    TrackedImage& colour = s.wide.surfaces[index].colour;
    img_to(cmd, colour, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    // A zero row length means tightly packed rows, which the index i * width + x below relies on.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageOffset = {0, y0, 0};
    region.imageExtent = {(uint32_t)width, (uint32_t)rows, 1};
    vk.vkCmdCopyImageToBuffer(cmd, colour.image, colour.layout, buffer, 1, &region);
    img_to(cmd, colour, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    s.pending = true;
    // mapped holds the picture only after the GPU has finished the copy.
    gpu_sync();
    const uint8_t* src = static_cast<const uint8_t*>(mapped);
    for (int i = 0; i < rows; ++i) {
        // The stride counts bytes, so the row address is computed on a byte pointer; rows in out
        // may be longer than the picture.
        uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + (size_t)i * stride_bytes);
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = src + ((size_t)i * width + x) * 4;
            // Reorders R, G, B bytes into 0xAARRGGBB: 12, 34, 56 in hex become 0xFF123456. Stored
            // alpha holds bit 15, not opacity, so it is replaced by 0xFF.
            row[x] = 0xFF000000u | (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
        }
    }
    staging_release(buffer, memory);
    return rows * width;
}

} // namespace psx::vk
