// VK_BACKEND: the operations table the GPU core calls through, with the state slots that
// need no GPU work. State changes do not flush: batches compare their state when the next
// primitive arrives.
#include "gpu/renderer_backend.h"
#include "gpu/sw/sw_renderer.h"
#include "render_vk/vk_backend_slots.h"
#include "render_vk/vk_draw.h"
#include "render_vk/vk_state.h"
#include "render_vk/vk_test_entry.h"
#include "render_vk/vk_wide.h"

namespace psx::vk {

namespace {

int vkb_scale() { return state().scale; }

void vkb_set_texture_filter(int on) { state().draw.filter = on != 0; }

int vkb_texture_filter() { return state().draw.filter ? 1 : 0; }

void vkb_set_semi_transparency(int on, int mode) {
    DrawState& d = state().draw;
    d.semi = on != 0;
    d.semi_mode = mode & 3;
}

void vkb_set_mask_bits(int set, int check) {
    DrawState& d = state().draw;
    d.set_mask = set != 0;
    d.check_mask = check != 0;
}

void vkb_set_texture_window(uint32_t word) {
    int* w = state().draw.window;
    for (int i = 0; i < 4; ++i) w[i] = (int)((word >> (5 * i)) & 31);
}

void vkb_set_color_modulation(int r, int g, int b, int raw) {
    DrawState& d = state().draw;
    d.mod_r = r;
    d.mod_g = g;
    d.mod_b = b;
    d.raw = raw != 0;
}

void perspective_slot(int on, float w0, float w1, float w2) {
    vkb_set_perspective_triangle(on, w0, w1, w2);
    sw_set_perspective_triangle(on, w0, w1, w2);
}

void vkb_set_draw_area(int x0, int y0, int x1, int y1) {
    DrawState& d = state().draw;
    if (d.area_x0 == x0 && d.area_y0 == y0 && d.area_x1 == x1 && d.area_y1 == y1) return;
    flush_tex_batch();
    flush_geometry();
    d.area_x0 = x0;
    d.area_y0 = y0;
    d.area_x1 = x1;
    d.area_y1 = y1;
}

void vkb_get_draw_area(int* x0, int* y0, int* x1, int* y1) {
    const DrawState& d = state().draw;
    if (x0) *x0 = d.area_x0;
    if (y0) *y0 = d.area_y0;
    if (x1) *x1 = d.area_x1;
    if (y1) *y1 = d.area_y1;
}

// The GPU core applies the offset before calling.
void vkb_set_draw_offset(int, int) {}

// Slots left null are not supported on this path: dithering, the wide dump, depth, HD notes,
// upload windows, feedback rectangles and mode-change notes.
const GpuRendererBackend VK_BACKEND = {
    "vulkan",
    vkb_init,
    vkb_set_scale,
    vkb_scale,
    vkb_set_texture_filter,
    vkb_texture_filter,
    vkb_set_semi_transparency,
    vkb_set_mask_bits,
    vkb_set_texture_window,
    vkb_set_color_modulation,
    vkb_set_precise_triangle,
    perspective_slot,
    nullptr, // set_dither
    vkb_fill_rect,
    vkb_copy_rect,
    vkb_draw_flat_triangle,
    vkb_draw_gouraud_triangle,
    vkb_draw_textured_triangle,
    vkb_draw_shaded_textured_triangle,
    vkb_draw_flat_rect,
    vkb_draw_textured_rect,
    vkb_draw_textured_rect_scaled,
    vkb_draw_line,
    vkb_draw_shaded_line,
    vkb_render_display,
    vkb_render_display_hires,
    vkb_vram_write,
    vkb_vram_read,
    vkb_vram_transfer_in,
    vkb_vram_transfer_out,
    vkb_set_draw_area,
    vkb_get_draw_area,
    vkb_set_draw_offset,
    vkb_wide_configure,
    vkb_wide_set_view,
    vkb_wide_set_target,
    vkb_wide_disable_target,
    vkb_wide_clear,
    vkb_wide_clear_margins,
    vkb_render_wide_display,
    nullptr, // wide_dump_full
    nullptr, // set_depth_triangle
    nullptr, // hd_texture_note
    nullptr, // vram_upload_open
    nullptr, // wide_feedback_rect
    nullptr, // display_mode_changed
};

} // namespace

const GpuRendererBackend& backend_table() { return VK_BACKEND; }

} // namespace psx::vk
