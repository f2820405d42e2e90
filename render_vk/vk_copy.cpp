// VRAM-to-VRAM copies: through the copy image, so a copy whose source and destination overlap
// reads the source as it was before the copy, with the mask bits honoured as a draw would.
#include <algorithm>
#include <vector>

#include "render_vk/vk_draw.h"
#include "render_vk/vk_state.h"

namespace psx::vk {

namespace {

constexpr int kVramW = 1024, kVramH = 512;

// The shadow gets the same words the GPU writes, read from the source before any is written.
void copy_shadow(int sx, int sy, int dx, int dy, int w, int h) {
    State& s = state();
    if (!s.shadow) return;
    const DrawState& d = s.draw;
    std::vector<uint16_t> block((size_t)w * h);
    for (int r = 0; r < h; ++r)
        std::copy_n(s.shadow + (size_t)(sy + r) * kVramW + sx, w, block.begin() + (ptrdiff_t)r * w);
    for (int r = 0; r < h; ++r) {
        uint16_t* row = s.shadow + (size_t)(dy + r) * kVramW + dx;
        for (int c = 0; c < w; ++c) {
            if (d.check_mask && (row[c] & 0x8000)) continue;
            row[c] = (uint16_t)(block[(size_t)r * w + c] | (d.set_mask ? 0x8000 : 0));
        }
    }
}

// Copies a VRAM rectangle into the copy image and leaves it ready for sampling.
void stage_in_copy_image(VkCommandBuffer cmd, int x, int y, int w, int h) {
    Procs& vk = procs();
    State& s = state();
    const int S = s.scale;
    img_to(cmd, s.vram, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    img_to(cmd, s.copy, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkImageCopy region{};
    region.srcSubresource = region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.srcOffset = region.dstOffset = {x * S, y * S, 0};
    region.extent = {(uint32_t)(w * S), (uint32_t)(h * S), 1};
    vk.vkCmdCopyImage(cmd, s.vram.image, s.vram.layout, s.copy.image, s.copy.layout, 1, &region);
    img_to(cmd, s.copy, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
}

} // namespace

void vkb_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h) {
    Procs& vk = procs();
    State& s = state();
    if (w <= 0 || h <= 0 || !s.initialised) return;
    flush_cpu_upload();
    flush_tex_batch();
    flush_geometry();
    // Clipped, never wrapped: the copy image holds one rectangle.
    src_x &= kVramW - 1, dst_x &= kVramW - 1, src_y &= kVramH - 1, dst_y &= kVramH - 1;
    w = std::min({w, kVramW - src_x, kVramW - dst_x});
    h = std::min({h, kVramH - src_y, kVramH - dst_y});
    if (w <= 0 || h <= 0) return;
    copy_shadow(src_x, src_y, dst_x, dst_y, w, h);
    if (!s.ready) return;
    const DrawState& d = s.draw;
    ++s.counters.copy;
    VkPipeline first = get_pipeline(2, 0, d.check_mask ? (d.set_mask ? 2 : 1) : 0, 0);
    VkPipeline second = get_pipeline(2, 0, d.check_mask ? 2 : 0, 0);
    if (!first || !second) {
        ++s.counters.skipped;
        return;
    }
    VkCommandBuffer cmd = begin_oneshot();
    if (!cmd) return;
    const int S = s.scale;
    stage_in_copy_image(cmd, src_x, src_y, w, h);
    ++s.counters.blit;
    VkDescriptorSet set = next_blit_set(s.copy.view);
    // (A synchronisation for a fresh set submitted the copy above.)
    cmd = begin_vram_pass(VkRect2D{{dst_x * S, dst_y * S}, {(uint32_t)(w * S), (uint32_t)(h * S)}});
    if (!cmd) return;
    vk.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, s.pl_blit, 0, 1, &set, 0, nullptr);
    BlitPush push{draw_bias(S),
                  1,
                  d.set_mask ? 1 : 0,
                  1,
                  {S * (src_x - dst_x), S * (src_y - dst_y)},
                  {0, 0},
                  {dst_x, dst_y, dst_x + w, dst_y + h}};
    const VkShaderStageFlags stages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    vk.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, first);
    vk.vkCmdSetStencilReference(cmd, VK_STENCIL_FACE_FRONT_AND_BACK, d.check_mask ? 0u : (uint32_t)d.set_mask);
    vk.vkCmdPushConstants(cmd, s.pl_blit, stages, 0, sizeof push, &push);
    vk.vkCmdDraw(cmd, 6, 1, 0, 0);
    push.mode = 2;
    vk.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, second);
    vk.vkCmdSetStencilReference(cmd, VK_STENCIL_FACE_FRONT_AND_BACK, d.check_mask ? 0u : 1u);
    vk.vkCmdPushConstants(cmd, s.pl_blit, stages, 0, sizeof push, &push);
    vk.vkCmdDraw(cmd, 6, 1, 0, 0);
    grow_pack(dst_x, dst_y, dst_x + w - 1, dst_y + h - 1);
    s.gpu_changed = true;
}

} // namespace psx::vk
