// Backend selection and the plain forwarders of the renderer backend interface.
#include <cstdio>
#include <type_traits>

#include "gpu/renderer_internal.h"
#include "gpu/seams/hdassets.h"
#include "gpu/seams/render_gl.h"
#include "gpu/seams/render_vk.h"
#include "gpu/sw/source_draw.h"
#include "gpu/sw/sw_renderer.h"

namespace {
// Routes the renderer interface's gr_ functions to whichever backend table g_render.table points
// at. Most go through call(), so a slot the backend leaves empty becomes a no-op answering zero. A
// few setters also keep a copy of their values in g_render, so those must go through the wrapper
// rather than straight to the table. The source drawing functions at the end bypass the table and
// call the software renderer directly.
GpuRendererBackend software_table() {
    GpuRendererBackend t;
    sw_backend_fill_ops(&t);
    return t;
}
} // namespace

namespace psx::gr {
// Its initialisers are constants, so it already points at SW_BACKEND before that table is filled
// during start-up; only the address is needed here.
RendererState g_render;
}

using psx::gr::call;
using psx::gr::g_render;
using psx::gr::ops;

// Installs a table temporarily; null puts the earlier selection back. A non-null selected_table
// doubles as the flag that a test table is in use, so null without a preceding install changes
// nothing.
void psx::gr_use_table_for_tests(const GpuRendererBackend* table, int number) {
    if (table) {
        // Saved on the first install only: installing A, then B, then passing null returns to the
        // real selection, not to A.
        if (!g_render.selected_table) {
            g_render.selected_table = g_render.table;
            g_render.selected_number = g_render.number;
        }
        g_render.table = table;
        g_render.number = number;
    } else if (g_render.selected_table) {
        g_render.table = g_render.selected_table;
        g_render.number = g_render.selected_number;
        g_render.selected_table = nullptr;
    }
}

extern "C" {

GpuRendererBackend SW_BACKEND = software_table();

// Switches table and number together. It does not call the new table's init; that happens in
// gr_init.
void gr_set_backend(int n) {
    const GpuRendererBackend* table = nullptr;
    if (n == GR_BACKEND_VULKAN) {
        table = psx::gpu_render_vk_seams.vk_backend_get();
        if (table)
            std::printf("vavadadiz: renderer = vulkan (%s)\n", table->name);
        else
            std::printf("vavadadiz: renderer = vulkan requested but unavailable — falling back to software\n");
    } else if (n == GR_BACKEND_OPENGL) {
        table = psx::gpu_render_gl_seams.gl_backend_get();
        if (table)
            std::printf("vavadadiz: renderer = opengl (%s)\n", table->name);
        else
            std::printf("vavadadiz: renderer = opengl requested but unavailable — falling back to software\n");
    }
    // An explicit selection ends test use, so a later null to gr_use_table_for_tests cannot bring
    // back the older table.
    g_render.selected_table = nullptr;
    g_render.table = table ? table : &SW_BACKEND;
    // The number records what is really in use: asking for OpenGL when its table is null leaves
    // GR_BACKEND_SOFTWARE here. Any unrecognised n also ends up as software, without a message.
    g_render.number = table ? n : GR_BACKEND_SOFTWARE;
}

int gr_backend(void) { return g_render.number; }

// Picks up the OpenGL renderer's current table after a swap; a test table is left in place.
void gr_refresh_backend(void) {
    if (g_render.number != GR_BACKEND_OPENGL || g_render.selected_table) return;
    // The renderer swaps its direct and render-thread tables; it never withdraws both.
    if (const GpuRendererBackend* table = psx::gpu_render_gl_seams.gl_backend_get()) g_render.table = table;
}

void gr_init(uint16_t* vram) {
    psx::gpu_hdassets_seams.gpu_hd_textures_set_vram(vram);
    // The template argument is call's return type, not the parameter's; the result is dropped.
    call<uint16_t*>(ops().init, vram);
    // Resets only the remembered copies; nothing is forwarded to the backend's setters.
    g_render.offset_x = g_render.offset_y = 0;
    g_render.texture_window = 0;
    g_render.semi_enabled = 0;
    g_render.perspective_armed = false;
}

void gr_set_scale(int scale) { call(ops().set_scale, scale); }
// Answers 0 when the backend has no scale slot, which source_drawing_backend then treats as not
// native.
int gr_scale(void) { return call<int>(ops().scale); }
void gr_set_texture_filter(int filter) { call(ops().set_texture_filter, filter); }
int gr_texture_filter(void) { return call<int>(ops().texture_filter); }

void gr_set_semi_transparency(int enabled, int mode) {
    g_render.semi_enabled = enabled;
    call(ops().set_semi_transparency, enabled, mode);
}

void gr_set_mask_bits(int set_mask, int check_mask) { call(ops().set_mask_bits, set_mask, check_mask); }

void gr_set_texture_window(uint32_t e2_value) {
    g_render.texture_window = e2_value;
    call(ops().set_texture_window, e2_value);
}

void gr_set_color_modulation(int r, int g, int b, int raw) { call(ops().set_color_modulation, r, g, b, raw); }

void gr_set_precise_triangle(int on, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    call(ops().set_precise_triangle, on, x0, y0, x1, y1, x2, y2);
}

void gr_set_perspective_triangle(int on, float w0, float w1, float w2) {
    // Armed only if every weight is positive: on = 1 with weights 1, 0.5, 0 gives false, and a NaN
    // weight does too. The backend still receives the unfiltered values.
    g_render.perspective_armed = on && w0 > 0 && w1 > 0 && w2 > 0;
    call(ops().set_perspective_triangle, on, w0, w1, w2);
}

void gr_set_dither(int enabled) { call(ops().set_dither, enabled); }
void gr_set_depth_triangle(int on, float z0, float z1, float z2) { call(ops().set_depth_triangle, on, z0, z1, z2); }

// A result of 0 can also mean the slot is empty, in which case out is left untouched.
int gr_render_display(uint32_t* out, int stride_bytes, int x, int y, int w, int h) {
    return call<int>(ops().render_display, out, stride_bytes, x, y, w, h);
}
int gr_render_display_hires(uint32_t* out, int stride_bytes, int x, int y, int w, int h) {
    return call<int>(ops().render_display_hires, out, stride_bytes, x, y, w, h);
}

uint16_t gr_vram_read(int x, int y) { return call<uint16_t>(ops().vram_read, x, y); }
void gr_vram_transfer_out(int x, int y, int w, int h, uint16_t* pixels) {
    call(ops().vram_transfer_out, x, y, w, h, pixels);
}

void gr_set_draw_area(int left, int top, int right, int bottom) { call(ops().set_draw_area, left, top, right, bottom); }
// With an empty slot the four outputs are not written, so callers should initialise them.
void gr_get_draw_area(int* left, int* top, int* right, int* bottom) {
    call(ops().get_draw_area, left, top, right, bottom);
}
void gr_set_draw_offset(int x, int y) {
    g_render.offset_x = x;
    g_render.offset_y = y;
    call(ops().set_draw_offset, x, y);
}

void gr_wide_configure(int width, int margin) { call(ops().wide_configure, width, margin); }
void gr_wide_set_view(int on, int shift, int clip_left, int clip_right) {
    call(ops().wide_set_view, on, shift, clip_left, clip_right);
}
void gr_wide_set_target(int key) { call(ops().wide_set_target, key); }
void gr_wide_disable_target(void) { call(ops().wide_disable_target); }
void gr_wide_clear(int key, int y, int h, uint16_t value) { call(ops().wide_clear, key, y, h, value); }
void gr_wide_clear_margins(int key, int y, int h, uint16_t value, int sides) {
    call(ops().wide_clear_margins, key, y, h, value, sides);
}
int gr_render_wide_display(uint32_t* out, int stride_bytes, int key, int y, int h) {
    return call<int>(ops().render_wide_display, out, stride_bytes, key, y, h);
}
int gr_wide_dump_full(uint32_t* out, size_t capacity, int* width, int* height, int key) {
    return call<int>(ops().wide_dump_full, out, capacity, width, height, key);
}
void gr_wide_feedback_rect(int src_key, int src_x, int src_y, int dst_x, int dst_y, int w, int h, int r, int g, int b,
                           int raw, int semi_mode) {
    call(ops().wide_feedback_rect, src_key, src_x, src_y, dst_x, dst_y, w, h, r, g, b, raw, semi_mode);
}
void gr_display_mode_changed(void) { call(ops().display_mode_changed); }
// Any non-zero value is reduced to true, so 2 and 1 reach the backend alike.
void gr_vram_upload_set_open(int open) { call(ops().vram_upload_open, open != 0); }
// Support is judged by the display slot alone, not by the other wide slots.
int gr_wide_supported(void) { return ops().render_wide_display != nullptr; }

// The reference-model drawing exists only in the software renderer, at native scale.
static bool source_drawing_backend() { return g_render.number == GR_BACKEND_SOFTWARE && gr_scale() == 1; }

int gr_draw_source_triangle(const int32_t* xs, const int32_t* ys, const uint32_t* colours, int shaded, int dither,
                            int interlace_skip, int skipped_parity, const SourceTextureInfo* texture,
                            uint32_t* texture_cost) {
    // Cleared before the backend check, so a refused draw reports a cost of 0 rather than a stale
    // value. The pointer may be null here.
    if (texture_cost) *texture_cost = 0;
    // Returning 0 tells the caller that nothing was drawn by this path, for example at scale 2 or
    // under OpenGL.
    if (!source_drawing_backend()) return 0;
    return sw_draw_source_triangle(xs, ys, colours, shaded, dither, interlace_skip, skipped_parity, texture,
                                   texture_cost);
}
int gr_draw_source_block(const SourceBlockCommand* cmd, uint32_t* texture_cost) {
    if (texture_cost) *texture_cost = 0;
    if (!source_drawing_backend()) return 0;
    return sw_draw_source_block(cmd, texture_cost);
}
// Unlike the two draws above, this is not gated, so the software renderer gets the value whichever
// backend is selected.
void gr_source_texture_control(int kind, uint32_t value) { sw_source_texture_control(kind, value); }

} // extern "C"
