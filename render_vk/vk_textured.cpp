// The textured batch: textured triangles and sprites set up the console's way (texture page,
// CLUT, clamp rectangle, mirrored shift), the raw mirror re-packed before a texture the GPU
// drew into is read, and the two-pass draw that keeps semi-transparent texels apart.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render_vk/vk_draw.h"
#include "render_vk/vk_state.h"
#include "render_vk/vk_texture_rules.h"

namespace psx::vk {

namespace {

struct TexVertex {
    float x, y, u, v;
    float r, g, b, a;
    float page_x, page_y, clut_x, clut_y;
    float mode, raw;
    float clamp[4];
    float w;
};
static_assert(sizeof(TexVertex) == 76);

struct TexPush {
    float bias, x_offset, half_width;
    int32_t pass, set_mask, filter;
    int32_t pad[2];
    int32_t window[4];
};
static_assert(sizeof(TexPush) == 48);

struct Rgb {
    float r, g, b;
};

Rgb rgb24(uint32_t c) {
    return {(float)(c & 0xFF) / 255.0f, (float)((c >> 8) & 0xFF) / 255.0f, (float)((c >> 16) & 0xFF) / 255.0f};
}

Rgb modulation() {
    const DrawState& d = state().draw;
    return {(float)d.mod_r / 255.0f, (float)d.mod_g / 255.0f, (float)d.mod_b / 255.0f};
}

// Where a primitive's texels come from.
struct Source {
    int page_x, page_y, mode, clut_x, clut_y;
    bool raw;
};

Source source_of(uint16_t page, uint16_t clut_x, uint16_t clut_y, bool raw) {
    const int mode = std::min((page >> 7) & 3, 2);
    return {(page & 15) * 64, ((page >> 4) & 1) * 256, mode, clut_x, clut_y, raw};
}

// The page, or the CLUT segment a paletted page reads, meets an inclusive rectangle.
bool reads_from(const Source& src, int x0, int y0, int x1, int y1) {
    const int page_w = src.mode == 0 ? 64 : src.mode == 1 ? 128 : 256;
    if (x0 < src.page_x + page_w && x1 >= src.page_x && y0 <= src.page_y + 255 && y1 >= src.page_y) return true;
    if (src.mode == 2) return false;
    const int clut_w = src.mode == 0 ? 16 : 256;
    return x0 < src.clut_x + clut_w && x1 >= src.clut_x && y0 <= src.clut_y && src.clut_y <= y1;
}

// The GPU drew where the texture reads: the raw mirror must be packed before the texture is
// sampled.
bool reads_gpu_drawing(const Source& src) {
    const State& s = state();
    return s.pack_valid && reads_from(src, s.pack_x0, s.pack_y0, s.pack_x1, s.pack_y1);
}

// A batch ends before a semi-transparent primitive and after one (its two passes must stay
// in order per primitive), and at any change of mask, filter or window state. With check-mask
// on it ends at every primitive: a primitive's texels put their mask bits into the stencil
// plane only in the second pass, and the next primitive must already be held off by them. A
// sprite's two triangles are one primitive: its second one always joins the first.
bool breaks_batch(const TexBatch& t, const DrawState& d, int key, bool same_primitive) {
    if (t.count == 0 || same_primitive) return false;
    return key >= 0 || t.key != -1 || d.check_mask || t.set != d.set_mask || t.check != d.check_mask ||
           t.filter != d.filter || !std::equal(t.window, t.window + 4, d.window);
}

struct Triangle {
    float x[3], y[3];
    int ix[3], iy[3]; // integer positions: clamp rules and the drawn area
    int u[3], v[3];
    Rgb colour[3];
    const float* w; // perspective weights, or null
    bool precise;
};

// A primitive over one already in the batch ends it: the second pass puts the mask bits of
// every primitive's texels into the stencil plane after all first passes, so an earlier
// primitive's bit would stay where a later one's texel without it was drawn over it.
bool overlaps_batch(const TexBatch& b, const Triangle& t) {
    if (b.count == 0 || !b.box_valid) return false;
    const float x0 = std::min({t.x[0], t.x[1], t.x[2]}), x1 = std::max({t.x[0], t.x[1], t.x[2]});
    const float y0 = std::min({t.y[0], t.y[1], t.y[2]}), y1 = std::max({t.y[0], t.y[1], t.y[2]});
    return std::floor(x0) < b.box_x1 && std::ceil(x1) > b.box_x0 && std::floor(y0) < b.box_y1 &&
           std::ceil(y1) > b.box_y0;
}

// second_half: the other triangle of a sprite, which shares its first one's batch.
void textured_triangle(const Triangle& t, const Source& src, const ClampRect* given, bool second_half = false) {
    State& s = state();
    if (!s.ready) return;
    const DrawState& d = s.draw;
    TriangleTexture tt{};
    if (given)
        tt.clamp = *given;
    else
        tt = triangle_texture(t.ix, t.iy, t.u, t.v, t.w != nullptr);
    flush_geometry();
    flush_cpu_upload();
    if (reads_gpu_drawing(src)) {
        flush_tex_batch();
        pack_flush();
    }
    TexBatch& b = s.tex;
    const int key = d.blend_key();
    if (breaks_batch(b, d, key, second_half) || (!second_half && overlaps_batch(b, t))) flush_tex_batch();
    if (b.base + b.count >= kTexVertices - 2) {
        flush_tex_batch();
        if (b.base >= kTexVertices - 2) gpu_sync();
    }
    if (b.count == 0) {
        b.key = key;
        b.set = d.set_mask;
        b.check = d.check_mask;
        b.filter = d.filter;
        std::copy(d.window, d.window + 4, b.window);
    }
    TexVertex* out = static_cast<TexVertex*>(s.tex_vb.mapped) + b.base + b.count;
    const ClampRect& c = tt.clamp;
    for (int i = 0; i < 3; ++i) {
        out[i] = {t.x[i],
                  t.y[i],
                  (float)(t.u[i] + (tt.shift_u ? 1 : 0)),
                  (float)(t.v[i] + (tt.shift_v ? 1 : 0)),
                  t.colour[i].r,
                  t.colour[i].g,
                  t.colour[i].b,
                  1.0f, // the mask bit comes from the texel and the set-mask flag
                  (float)src.page_x,
                  (float)src.page_y,
                  (float)src.clut_x,
                  (float)src.clut_y,
                  (float)src.mode,
                  src.raw ? 1.0f : 0.0f,
                  {(float)c.u0, (float)c.v0, (float)c.u1, (float)c.v1},
                  t.w ? t.w[i] : 0.0f};
    }
    b.count += 3;
    const int extra = t.precise ? 1 : 0;
    // The drawn positions (precise ones may sit off the integer ones) and the integer ones.
    for (int i = 0; i < 3; ++i) {
        grow_rect(b.box_x0, b.box_y0, b.box_x1, b.box_y1, b.box_valid, (int)std::floor(t.x[i]), (int)std::floor(t.y[i]),
                  (int)std::ceil(t.x[i]), (int)std::ceil(t.y[i]));
        grow_rect(b.box_x0, b.box_y0, b.box_x1, b.box_y1, b.box_valid, t.ix[i], t.iy[i], t.ix[i], t.iy[i]);
    }
    const int x0 = std::max({std::min({t.ix[0], t.ix[1], t.ix[2]}), d.area_x0, 0});
    const int y0 = std::max({std::min({t.iy[0], t.iy[1], t.iy[2]}), d.area_y0, 0});
    const int x1 = std::min({std::max({t.ix[0], t.ix[1], t.ix[2]}) + extra, d.area_x1, 1023});
    const int y1 = std::min({std::max({t.iy[0], t.iy[1], t.iy[2]}) + extra, d.area_y1, 511});
    grow_pack(x0, y0, x1, y1);
    s.gpu_changed = true;
}

// A triangle slot's vertices: precise positions and perspective weights when given; the
// per-triangle data is cleared after it.
void triangle_slot(Triangle& t, const Source& src) {
    DrawState& d = state().draw;
    for (int i = 0; i < 3; ++i) {
        t.x[i] = d.precise ? d.px[i] : (float)t.ix[i];
        t.y[i] = d.precise ? d.py[i] : (float)t.iy[i];
    }
    t.precise = d.precise;
    t.w = d.perspective ? d.w : nullptr;
    textured_triangle(t, src, nullptr);
    d.precise = false;
    d.perspective = false;
}

void textured_rect(int x, int y, int w, int h, int u0, int v0, int u1, int v1, const Source& src) {
    if (w <= 0 || h <= 0) return;
    const SpriteAxis su = sprite_axis(u0, u1), sv = sprite_axis(v0, v1);
    const ClampRect clamp{su.lo, sv.lo, su.hi, sv.hi};
    const Rgb c = modulation();
    const int l = x, r = x + w, top = y, bot = y + h;
    Triangle a{{(float)l, (float)r, (float)l},
               {(float)top, (float)top, (float)bot},
               {l, r, l},
               {top, top, bot},
               {su.a0, su.a1, su.a0},
               {sv.a0, sv.a0, sv.a1},
               {c, c, c},
               nullptr,
               false};
    textured_triangle(a, src, &clamp);
    Triangle b{{(float)r, (float)l, (float)r},
               {(float)top, (float)bot, (float)bot},
               {r, l, r},
               {top, bot, bot},
               {su.a1, su.a0, su.a1},
               {sv.a0, sv.a1, sv.a1},
               {c, c, c},
               nullptr,
               false};
    textured_triangle(b, src, &clamp, true);
}

} // namespace

void flush_tex_batch() {
    Procs& vk = procs();
    State& s = state();
    TexBatch& b = s.tex;
    if (!s.ready || b.count == 0) return;
    ++s.counters.tex;
    const uint32_t first = b.base, count = b.count;
    b.base += count;
    b.count = 0;
    const VkRect2D area = batch_scissor(b);
    b.box_valid = false;
    if (area.extent.width == 0 || area.extent.height == 0) return; // nothing can be drawn
    const bool opaque = b.key < 0;
    // Pass A: every texel of an opaque batch, those without the semi-transparency bit of a
    // semi-transparent one (drawn opaque). Pass B: the texels with the bit, blended; for an
    // opaque batch only their mask bit, into the stencil plane.
    const int mask_a = b.check ? (b.set ? 2 : 1) : 0;
    VkPipeline pass_a = get_pipeline(1, 0, mask_a, 0);
    VkPipeline pass_b = get_pipeline(1, opaque ? 0 : b.key + 1, b.check ? 2 : 0, opaque ? 1 : 0);
    if (!pass_a || !pass_b) {
        ++s.counters.skipped;
        return;
    }
    // The raw mirror leaves shader reads only for uploads and packs, outside any pass.
    if (s.raw.layout != VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) {
        VkCommandBuffer outside = begin_oneshot();
        if (!outside) return;
        img_to(outside, s.raw, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    }
    const VkDeviceSize offset = (VkDeviceSize)first * sizeof(TexVertex);
    TexPush push{draw_bias(s.scale), 0.0f, 512.0f, 0, b.set ? 1 : 0, b.filter ? 1 : 0, {0, 0}, {}};
    std::copy(b.window, b.window + 4, push.window);
    const VkShaderStageFlags stages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    const auto draw_both = [&](VkCommandBuffer cmd) {
        vk.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, s.pl_tex, 0, 1, &s.tex_set, 0, nullptr);
        // Bound at the range, as the geometry batch is.
        vk.vkCmdBindVertexBuffers(cmd, 0, 1, &s.tex_vb.buffer, &offset);
        vk.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pass_a);
        vk.vkCmdSetStencilReference(cmd, VK_STENCIL_FACE_FRONT_AND_BACK, b.check ? 0u : (uint32_t)b.set);
        push.pass = opaque ? 0 : 1;
        vk.vkCmdPushConstants(cmd, s.pl_tex, stages, 0, sizeof push, &push);
        vk.vkCmdDraw(cmd, count, 1, 0, 0);
        vk.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pass_b);
        vk.vkCmdSetStencilReference(cmd, VK_STENCIL_FACE_FRONT_AND_BACK, b.check ? 0u : 1u);
        push.pass = 2;
        vk.vkCmdPushConstants(cmd, s.pl_tex, stages, 0, sizeof push, &push);
        vk.vkCmdDraw(cmd, count, 1, 0, 0);
    };
    VkCommandBuffer cmd = begin_vram_pass(draw_area_scissor());
    if (!cmd) return;
    draw_both(cmd);
    if (VkCommandBuffer wide = s.wide.current >= 0 ? wide_pass_begin() : VK_NULL_HANDLE) {
        push.x_offset = wide_x_offset();
        push.half_width = wide_half_width();
        draw_both(wide);
        vk.vkCmdEndRenderPass(wide);
    }
    s.gpu_changed = true;
}

void vkb_set_perspective_triangle(int on, float w0, float w1, float w2) {
    DrawState& d = state().draw;
    d.perspective = on != 0 && w0 > 0.0f && w1 > 0.0f && w2 > 0.0f;
    d.w[0] = w0;
    d.w[1] = w1;
    d.w[2] = w2;
}

void vkb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2, int u2,
                                int v2, uint64_t clut_page) {
    const Rgb c = modulation();
    Triangle t{{}, {}, {x0, x1, x2}, {y0, y1, y2}, {u0, u1, u2}, {v0, v1, v2}, {c, c, c}, nullptr, false};
    const Source src = source_of((uint16_t)(clut_page >> 32), (uint16_t)(clut_page & 0xFFFF),
                                 (uint16_t)((clut_page >> 16) & 0xFFFF), state().draw.raw);
    triangle_slot(t, src);
}

void vkb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1, int v1,
                                       uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2, uint16_t clut_x,
                                       uint16_t clut_y, uint16_t page, int raw) {
    Triangle t{{},           {},           {x0, x1, x2}, {y0, y1, y2}, {u0, u1, u2}, {v0, v1, v2},
               {rgb24(c0), rgb24(c1), rgb24(c2)}, nullptr, false};
    triangle_slot(t, source_of(page, clut_x, clut_y, raw != 0));
}

void vkb_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t clut_x, uint16_t clut_y, uint16_t page) {
    textured_rect(x, y, w, h, u, v, u + w, v + h, source_of(page, clut_x, clut_y, state().draw.raw));
}

void vkb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, uint64_t clut_page) {
    const Source src = source_of((uint16_t)(clut_page >> 32), (uint16_t)(clut_page & 0xFFFF),
                                 (uint16_t)((clut_page >> 16) & 0xFFFF), state().draw.raw);
    textured_rect(x, y, w, h, u0, v0, u1, v1, src);
}

} // namespace psx::vk
