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

// The GPU drew where the texture reads, or a read-back left the raw mirror behind there: the
// raw mirror must be brought up to date before the texture is sampled.
bool reads_gpu_drawing(const Source& src) {
    const State& s = state();
    return (s.pack_valid && reads_from(src, s.pack_x0, s.pack_y0, s.pack_x1, s.pack_y1)) ||
           (s.raw_behind && reads_from(src, s.behind_x0, s.behind_y0, s.behind_x1, s.behind_y1));
}

// A batch ends after its semi-transparent primitive (its two passes must stay in order per
// primitive), which may close a run of opaque ones: their first passes come before its own
// and their second pass is not needed (see stencil_mark_stale). It ends at any change of
// mask, filter or window state too. With check-mask on it ends at every primitive: the mask
// bits of a primitive's texels reach the stencil only in the second pass, and the next
// primitive must already be held off by them. A sprite's two triangles do not overlap, so
// its second one always joins the first.
bool breaks_batch(const TexBatch& t, const DrawState& d, bool same_primitive) {
    if (t.count == 0 || same_primitive) return false;
    return d.check_mask || t.key != -1 || t.set != d.set_mask || t.check != d.check_mask || t.filter != d.filter ||
           !std::equal(t.window, t.window + 4, d.window);
}

struct Triangle {
    float x[3], y[3];
    int ix[3], iy[3]; // integer positions: clamp rules and the drawn area
    int u[3], v[3];
    Rgb colour[3];
    const float* w; // perspective weights, or null
    bool precise;
};

// A semi-transparent triangle may join a batch holding one other triangle of equal state when
// the two share an edge (the same two positions) and lie on opposite sides of it, as the two
// halves of a quad do: the rasteriser's tie rule then gives every pixel to at most one of
// them, so drawing both first passes before both second passes changes no pixel.
bool pairs_with_open_triangle(const TexBatch& b, const DrawState& d, int key, const Triangle& t) {
    if (b.count != b.semi_first + 3 || !b.first_plain || t.w || key < 0 || b.key != key || d.check_mask || b.check ||
        b.set != d.set_mask || b.filter != d.filter || !std::equal(b.window, b.window + 4, d.window))
        return false;
    int shared_a[2], shared_b[2], n = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (b.first_x[i] == t.x[j] && b.first_y[i] == t.y[j] && n < 2) {
                shared_a[n] = i;
                shared_b[n] = j;
                ++n;
            }
    if (n != 2 || shared_a[0] == shared_a[1] || shared_b[0] == shared_b[1]) return false;
    const int other_a = 3 - shared_a[0] - shared_a[1], other_b = 3 - shared_b[0] - shared_b[1];
    const double px = b.first_x[shared_a[0]], py = b.first_y[shared_a[0]];
    const double qx = b.first_x[shared_a[1]] - px, qy = b.first_y[shared_a[1]] - py;
    const double side_a = qx * (b.first_y[other_a] - py) - qy * (b.first_x[other_a] - px);
    const double side_b = qx * (t.y[other_b] - py) - qy * (t.x[other_b] - px);
    return (side_a > 0 && side_b < 0) || (side_a < 0 && side_b > 0);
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
        raw_catch_up(); // the shadow's words first: drawing since the read-back is packed over them
        pack_flush();
    }
    TexBatch& b = s.tex;
    const int key = d.blend_key();
    if (breaks_batch(b, d, second_half || pairs_with_open_triangle(b, d, key, t))) flush_tex_batch();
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
        b.semi_first = 0;
    }
    if (key >= 0 && (b.count == 0 || b.key < 0)) { // the batch's semi-transparent part begins
        b.key = key;
        b.semi_first = b.count;
        b.first_plain = t.w == nullptr;
        std::copy(t.x, t.x + 3, b.first_x);
        std::copy(t.y, t.y + 3, b.first_y);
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
                  key >= 0 ? (float)(key + 1) : 0.0f, // the program's blend choice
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

// What the last textured flush left bound in the open pass. A software device redoes its
// fragment state at each pipeline bind, so the next flush in the same pass, with nothing
// recorded between them, binds and pushes only what differs.
struct Bound {
    uint64_t call = 0; // the begin_vram_pass call it was recorded after
    VkPipeline pipeline = VK_NULL_HANDLE;
    uint32_t reference = 0;
    TexPush push{};
};
Bound g_bound;

void bind_for_draw(VkCommandBuffer cmd, VkPipeline pipeline, uint32_t reference, const TexPush& push) {
    Procs& vk = procs();
    State& s = state();
    const bool kept = g_bound.call != 0 && g_bound.call + 1 == s.pass_calls && s.pass_begun_at < s.pass_calls;
    if (!kept || g_bound.pipeline != pipeline)
        vk.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    if (!kept || g_bound.reference != reference)
        vk.vkCmdSetStencilReference(cmd, VK_STENCIL_FACE_FRONT_AND_BACK, reference);
    if (!kept || std::memcmp(&g_bound.push, &push, sizeof push) != 0)
        vk.vkCmdPushConstants(cmd, s.pl_tex, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof push,
                              &push);
    g_bound = {s.pass_calls, pipeline, reference, push};
}

} // namespace

void flush_tex_batch() {
    Procs& vk = procs();
    State& s = state();
    TexBatch& b = s.tex;
    if (!s.ready || b.count == 0) return;
    if (b.check) stencil_refresh();
    ++s.counters.tex;
    const uint32_t first = b.base, count = b.count;
    b.base += count;
    b.count = 0;
    const VkRect2D area = batch_scissor(b);
    b.box_valid = false;
    if (area.extent.width == 0 || area.extent.height == 0) return; // nothing can be drawn
    const bool opaque = b.key < 0;
    // Vertices of the semi-transparent part, drawn again by the second pass.
    const uint32_t semi_first = opaque ? count : b.semi_first;
    // An opaque primitive's second pass only puts its texels' mask bits into the stencil
    // plane: needed at once under check-mask (such a batch holds one primitive), already done
    // by the first pass under set-mask, else left to a rebuild should check-mask drawing come.
    const bool mask_pass = opaque && b.check;
    const int mask_a = b.check ? (b.set ? 2 : 1) : 0;
    const int kind = b.filter ? 3 : 1;
    VkPipeline pass_a = get_pipeline(kind, 0, mask_a, 0);
    VkPipeline pass_b = get_pipeline(kind, opaque ? 0 : b.key + 1, b.check ? 2 : 0, opaque ? 1 : 0);
    // The mask-bits-only second pass of the opaque primitives (wide surfaces).
    VkPipeline mask_b = opaque ? pass_b : get_pipeline(kind, 0, b.check ? 2 : 0, 1);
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
    // Without check-mask, one pass draws what the dual-source blend can: every opaque texel
    // and the semi-transparent ones of modes 0, 1 and 3; only mode 2's wait for a second pass.
    VkPipeline one = b.check ? VK_NULL_HANDLE : get_one_pass_pipeline(b.filter);
    VkCommandBuffer cmd = begin_vram_pass(draw_area_scissor());
    if (!cmd) return;
    // Bound once a pass: the set never changes, and a software device redoes its texture
    // state at every bind.
    if (!s.tex_set_bound)
        vk.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, s.pl_tex, 0, 1, &s.tex_set, 0, nullptr);
    s.tex_set_bound = true;
    // Bound at the range, as the geometry batch is; vertex indices then count from the batch's
    // first vertex, which the program's primitive order needs.
    const VkDeviceSize offset = (VkDeviceSize)first * sizeof(TexVertex);
    vk.vkCmdBindVertexBuffers(cmd, 0, 1, &s.tex_vb.buffer, &offset);
    TexPush push{draw_bias(s.scale), 0.0f, 512.0f, 0, b.set ? 1 : 0, b.filter ? 1 : 0, {0, 0}, {}};
    std::copy(b.window, b.window + 4, push.window);
    const VkShaderStageFlags stages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    if (one) {
        bind_for_draw(cmd, one, (uint32_t)b.set, push);
        vk.vkCmdDraw(cmd, count, 1, 0, 0);
        if (!opaque && b.key == 2) {
            push.pass = 2;
            bind_for_draw(cmd, pass_b, 1u, push);
            vk.vkCmdDraw(cmd, count - semi_first, 1, semi_first, 0);
        }
        // Texels with the bit drawn in the one pass left the stencil plane at the set-mask flag.
        if (!b.set) stencil_mark_stale(area);
    } else {
        // Pass A: every texel of an opaque primitive, those without the semi-transparency bit
        // of a semi-transparent one.
        vk.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pass_a);
        vk.vkCmdSetStencilReference(cmd, VK_STENCIL_FACE_FRONT_AND_BACK, b.check ? 0u : (uint32_t)b.set);
        push.pass = 1;
        vk.vkCmdPushConstants(cmd, s.pl_tex, stages, 0, sizeof push, &push);
        vk.vkCmdDraw(cmd, count, 1, 0, 0);
        // Pass B: texels with the bit, blended; for an opaque batch only their mask bit.
        if (mask_pass || !opaque) {
            vk.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pass_b);
            vk.vkCmdSetStencilReference(cmd, VK_STENCIL_FACE_FRONT_AND_BACK, b.check ? 0u : 1u);
            push.pass = 2;
            vk.vkCmdPushConstants(cmd, s.pl_tex, stages, 0, sizeof push, &push);
            const uint32_t from = opaque ? 0 : semi_first;
            vk.vkCmdDraw(cmd, count - from, 1, from, 0);
        }
        if (semi_first > 0 && !b.check && !b.set) stencil_mark_stale(area);
    }
    if (VkCommandBuffer wide = s.wide.current >= 0 ? wide_pass_begin() : VK_NULL_HANDLE) {
        vk.vkCmdBindDescriptorSets(wide, VK_PIPELINE_BIND_POINT_GRAPHICS, s.pl_tex, 0, 1, &s.tex_set, 0, nullptr);
        vk.vkCmdBindVertexBuffers(wide, 0, 1, &s.tex_vb.buffer, &offset);
        push.x_offset = wide_x_offset();
        push.half_width = wide_half_width();
        vk.vkCmdBindPipeline(wide, VK_PIPELINE_BIND_POINT_GRAPHICS, pass_a);
        vk.vkCmdSetStencilReference(wide, VK_STENCIL_FACE_FRONT_AND_BACK, b.check ? 0u : (uint32_t)b.set);
        push.pass = 1;
        vk.vkCmdPushConstants(wide, s.pl_tex, stages, 0, sizeof push, &push);
        vk.vkCmdDraw(wide, count, 1, 0, 0);
        // The surface's stencil plane is not rebuilt: opaque primitives put their mask bits in
        // at once, semi-transparent ones blend their texels with the bit.
        push.pass = 2;
        vk.vkCmdSetStencilReference(wide, VK_STENCIL_FACE_FRONT_AND_BACK, b.check ? 0u : 1u);
        if (semi_first > 0 && mask_b) {
            vk.vkCmdBindPipeline(wide, VK_PIPELINE_BIND_POINT_GRAPHICS, mask_b);
            vk.vkCmdPushConstants(wide, s.pl_tex, stages, 0, sizeof push, &push);
            vk.vkCmdDraw(wide, semi_first, 1, 0, 0);
        }
        if (!opaque) {
            vk.vkCmdBindPipeline(wide, VK_PIPELINE_BIND_POINT_GRAPHICS, pass_b);
            vk.vkCmdPushConstants(wide, s.pl_tex, stages, 0, sizeof push, &push);
            vk.vkCmdDraw(wide, count - semi_first, 1, semi_first, 0);
        }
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
