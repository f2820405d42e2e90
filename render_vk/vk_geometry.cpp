// The geometry batch: untextured triangles, rectangles and lines appended to the mapped
// vertex buffer, drawn as one draw per run of equal blend and mask state.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render_vk/vk_draw.h"
#include "render_vk/vk_state.h"

namespace psx::vk {

namespace {

struct GeoVertex {
    float x, y, r, g, b, mask;
};
static_assert(sizeof(GeoVertex) == 24);

struct GeoPush {
    float bias, x_offset, half_width;
};

// A 15-bit colour, each 5-bit channel over 31: full intensity is 1.0 as the screen shows it.
struct Colour {
    float r, g, b;
};
Colour colour_of(uint16_t c) {
    return {(float)(c & 31) / 31.0f, (float)((c >> 5) & 31) / 31.0f, (float)((c >> 10) & 31) / 31.0f};
}

// Flushes pending uploads and the textured batch, then starts a new geometry batch when the
// primitive's state differs from the open one's.
void enter_geometry() {
    State& s = state();
    flush_cpu_upload();
    flush_tex_batch();
    GeoBatch& g = s.geo;
    const DrawState& d = s.draw;
    const int key = d.blend_key();
    if (g.count != 0 && (g.key != key || g.set != d.set_mask || g.check != d.check_mask)) flush_geometry();
    if (g.count == 0) {
        g.key = key;
        g.set = d.set_mask;
        g.check = d.check_mask;
    }
}

// Room for n more vertices: the batch is drawn first when they would not fit, and the buffer
// restarts once the GPU is idle when even an empty batch would not fit.
void make_room(uint32_t n) {
    State& s = state();
    if (s.geo.count + s.geo.base + n > kGeoVertices) flush_geometry();
    if (s.geo.base > kGeoVertices - n) gpu_sync();
}

void append(float x, float y, const Colour& c) {
    State& s = state();
    GeoBatch& g = s.geo;
    GeoVertex* out = static_cast<GeoVertex*>(s.geo_vb.mapped) + g.base + g.count++;
    // Set now rather than at the flush: a read-back must see, and so flush, what is waiting.
    s.gpu_changed = true;
    *out = {x, y, c.r, c.g, c.b, g.set ? 1.0f : 0.0f};
    grow_rect(g.box_x0, g.box_y0, g.box_x1, g.box_y1, g.box_valid, (int)std::floor(x), (int)std::floor(y),
              (int)std::ceil(x), (int)std::ceil(y));
}

void tri3(const float x[3], const float y[3], const Colour c[3]) {
    if (!state().ready) return;
    make_room(3);
    for (int i = 0; i < 3; ++i) append(x[i], y[i], c[i]);
}

// A one-pixel-wide quad whose long edges run half a pixel either side of the line.
void line_quad(float x0, float y0, float x1, float y1, const Colour& c0, const Colour& c1) {
    if (!state().ready) return;
    const float dx = x1 - x0, dy = y1 - y0;
    const float len2 = dx * dx + dy * dy;
    float ox = 0.5f, oy = 0.5f;
    if (len2 > 0.0001f) {
        const float k = 0.5f / std::sqrt(len2);
        ox = -dy * k;
        oy = dx * k;
    }
    make_room(6);
    append(x0 + ox, y0 + oy, c0);
    append(x1 + ox, y1 + oy, c1);
    append(x1 - ox, y1 - oy, c1);
    append(x0 + ox, y0 + oy, c0);
    append(x1 - ox, y1 - oy, c1);
    append(x0 - ox, y0 - oy, c0);
}

// The triangle's own integer positions, or the precise ones when given; clears the
// per-triangle data either way.
void triangle(int x0, int y0, int x1, int y1, int x2, int y2, const Colour c[3]) {
    DrawState& d = state().draw;
    float x[3] = {(float)x0, (float)x1, (float)x2}, y[3] = {(float)y0, (float)y1, (float)y2};
    if (d.precise) {
        std::copy(d.px, d.px + 3, x);
        std::copy(d.py, d.py + 3, y);
    }
    enter_geometry();
    tri3(x, y, c);
    d.precise = false;
    d.perspective = false;
}

} // namespace

void flush_geometry() {
    Procs& vk = procs();
    State& s = state();
    GeoBatch& g = s.geo;
    if (!s.ready || g.count == 0) return;
    ++s.counters.geo;
    const uint32_t first = g.base, count = g.count;
    g.base += count;
    g.count = 0;
    const bool box = g.box_valid;
    const VkRect2D area = batch_scissor(g);
    g.box_valid = false;
    if (area.extent.width == 0 || area.extent.height == 0) return; // nothing can be drawn
    VkPipeline pipeline = get_pipeline(0, g.key < 0 ? 0 : g.key + 1, g.check ? (g.set ? 2 : 1) : 0, 0);
    VkCommandBuffer cmd = pipeline ? begin_vram_pass(draw_area_scissor()) : VK_NULL_HANDLE;
    if (!cmd) {
        ++s.counters.skipped;
        return;
    }
    vk.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    vk.vkCmdSetStencilReference(cmd, VK_STENCIL_FACE_FRONT_AND_BACK, g.check ? 0u : (uint32_t)g.set);
    const GeoPush push{draw_bias(s.scale), 0.0f, 512.0f};
    vk.vkCmdPushConstants(cmd, s.pl_geo, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof push, &push);
    // Bound at the range rather than drawn from an offset vertex: a software device may
    // take the buffer from the bound offset to its end for every draw.
    const VkDeviceSize offset = (VkDeviceSize)first * sizeof(GeoVertex);
    vk.vkCmdBindVertexBuffers(cmd, 0, 1, &s.geo_vb.buffer, &offset);
    vk.vkCmdDraw(cmd, count, 1, 0, 0);
    const bool skip_wide = g.skip_wide_once;
    g.skip_wide_once = false;
    if (VkCommandBuffer wide = s.wide.current >= 0 && !skip_wide ? wide_pass_begin() : VK_NULL_HANDLE) {
        vk.vkCmdBindPipeline(wide, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        vk.vkCmdSetStencilReference(wide, VK_STENCIL_FACE_FRONT_AND_BACK, g.check ? 0u : (uint32_t)g.set);
        const GeoPush wide_push{draw_bias(s.scale), wide_x_offset(), wide_half_width()};
        vk.vkCmdPushConstants(wide, s.pl_geo, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof wide_push, &wide_push);
        vk.vkCmdBindVertexBuffers(wide, 0, 1, &s.geo_vb.buffer, &offset);
        vk.vkCmdDraw(wide, count, 1, 0, 0);
        vk.vkCmdEndRenderPass(wide);
    }
    if (box) {
        const DrawState& d = s.draw;
        grow_pack(std::max({g.box_x0, d.area_x0, 0}), std::max({g.box_y0, d.area_y0, 0}),
                  std::min({g.box_x1, d.area_x1, 1023}), std::min({g.box_y1, d.area_y1, 511}));
    }
    s.gpu_changed = true;
}

void compact_batches() {
    State& s = state();
    auto compact = [](BatchRange& b, void* mapped, size_t stride) {
        if (b.count != 0 && b.base != 0 && mapped) {
            char* base = static_cast<char*>(mapped);
            std::memmove(base, base + b.base * stride, b.count * stride);
        }
        b.base = 0;
    };
    compact(s.geo, s.geo_vb.mapped, sizeof(GeoVertex));
    compact(s.tex, s.tex_vb.mapped, 76);
}

void vkb_set_precise_triangle(int on, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    DrawState& d = state().draw;
    d.precise = on != 0;
    if (!d.precise) return;
    const int32_t xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    for (int i = 0; i < 3; ++i) {
        d.px[i] = (float)xs[i] / 65536.0f;
        d.py[i] = (float)ys[i] / 65536.0f;
    }
}

void vkb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour) {
    const Colour c = colour_of(colour);
    const Colour cs[3] = {c, c, c};
    triangle(x0, y0, x1, y1, x2, y2, cs);
}

void vkb_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2, uint16_t c2) {
    const Colour cs[3] = {colour_of(c0), colour_of(c1), colour_of(c2)};
    triangle(x0, y0, x1, y1, x2, y2, cs);
}

// A rectangle spanning the whole display buffer is a screen clear: in the wide surface it
// spans the margins too, so nothing of an older frame stays beside the picture.
static bool full_width_fill(int x, int y, int w, int h, const Colour& c) {
    Procs& vk = procs();
    State& s = state();
    const WideState& ws = s.wide;
    const int inner = ws.width - 2 * ws.margin;
    if (ws.current < 0 || inner < 1 || x > ws.key || x + w - ws.key < inner || !s.ready) return false;
    flush_cpu_upload();
    flush_tex_batch();
    flush_geometry();
    enter_geometry();
    GeoBatch& g = s.geo;
    g.skip_wide_once = true;
    const Colour cs[3] = {c, c, c};
    const float l = (float)x, t = (float)y, r = (float)(x + w), b = (float)(y + h);
    const float xa[3] = {l, r, r}, ya[3] = {t, t, b};
    const float xb[3] = {l, r, l}, yb[3] = {t, b, b};
    tri3(xa, ya, cs);
    tri3(xb, yb, cs);
    flush_geometry();
    make_room(6);
    const float W = (float)ws.width;
    const uint32_t first = g.base;
    const float xs[6] = {0, W, W, 0, W, 0}, ys[6] = {t, t, b, t, b, b};
    GeoVertex* out = static_cast<GeoVertex*>(s.geo_vb.mapped) + first;
    for (int i = 0; i < 6; ++i) out[i] = {xs[i], ys[i], c.r, c.g, c.b, g.set ? 1.0f : 0.0f};
    g.base += 6;
    const DrawState& d = s.draw;
    VkPipeline pipeline = get_pipeline(0, d.semi ? d.semi_mode + 1 : 0, d.check_mask ? (d.set_mask ? 2 : 1) : 0, 0);
    VkCommandBuffer cmd = pipeline ? wide_pass_begin() : VK_NULL_HANDLE;
    if (!cmd) return true;
    vk.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    vk.vkCmdSetStencilReference(cmd, VK_STENCIL_FACE_FRONT_AND_BACK, d.check_mask ? 0u : (uint32_t)d.set_mask);
    const GeoPush push{draw_bias(s.scale), 0.0f, W / 2.0f};
    vk.vkCmdPushConstants(cmd, s.pl_geo, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof push, &push);
    const VkDeviceSize offset = (VkDeviceSize)first * sizeof(GeoVertex);
    vk.vkCmdBindVertexBuffers(cmd, 0, 1, &s.geo_vb.buffer, &offset);
    vk.vkCmdDraw(cmd, 6, 1, 0, 0);
    vk.vkCmdEndRenderPass(cmd);
    s.pending = true;
    return true;
}

void vkb_draw_flat_rect(int x, int y, int w, int h, uint16_t colour) {
    if (w <= 0 || h <= 0) return;
    if (full_width_fill(x, y, w, h, colour_of(colour))) return;
    enter_geometry();
    const Colour c = colour_of(colour);
    const Colour cs[3] = {c, c, c};
    const float l = (float)x, t = (float)y, r = (float)(x + w), b = (float)(y + h);
    const float xa[3] = {l, r, r}, ya[3] = {t, t, b};
    const float xb[3] = {l, r, l}, yb[3] = {t, b, b};
    tri3(xa, ya, cs);
    tri3(xb, yb, cs);
}

void vkb_draw_line(int x0, int y0, int x1, int y1, uint16_t colour) {
    enter_geometry();
    const Colour c = colour_of(colour);
    line_quad((float)x0, (float)y0, (float)x1, (float)y1, c, c);
}

void vkb_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
    enter_geometry();
    line_quad((float)x0, (float)y0, (float)x1, (float)y1, colour_of(c0), colour_of(c1));
}

} // namespace psx::vk
