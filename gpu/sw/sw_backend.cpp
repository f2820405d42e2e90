// The software renderer's operations in the renderer backend table.
#include <cstring>

#include "gpu/sw/sw_renderer.h"
#include "gpu/sw/sw_wide.h"

// Fills a caller-supplied table with the software renderer's functions, so that code holding the
// table can call the renderer through pointers. It only stores pointers and neither initialises
// the renderer nor touches its state; the init entry is there for that. The reference drawing
// functions such as sw_draw_source_triangle are not entered here.
extern "C" void sw_backend_fill_ops(GpuRendererBackend* ops) {
    // Clearing has to come first, as it would wipe out entries already set. It also leaves any
    // member without an assignment below at zero instead of at whatever the caller's memory held.
    std::memset(ops, 0, sizeof *ops);
    // The name points to a string literal, so it stays valid for the whole run and must not be
    // freed or modified.
    ops->name = "software";
    ops->init = sw_renderer_init;
    ops->set_scale = sw_renderer_set_scale;
    ops->scale = sw_renderer_scale;
    ops->set_texture_filter = sw_set_texture_filter;
    ops->texture_filter = sw_texture_filter;
    ops->set_semi_transparency = sw_set_semi_transparency;
    ops->set_mask_bits = sw_set_mask_bits;
    ops->set_texture_window = sw_set_texture_window;
    ops->set_color_modulation = sw_set_color_modulation;
    ops->set_precise_triangle = sw_set_precise_triangle;
    ops->set_perspective_triangle = sw_set_perspective_triangle;
    ops->fill_rect = sw_fill_rect;
    ops->copy_rect = sw_copy_rect;
    ops->draw_flat_triangle = sw_draw_flat_triangle;
    ops->draw_gouraud_triangle = sw_draw_gouraud_triangle;
    ops->draw_textured_triangle = sw_draw_textured_triangle;
    ops->draw_shaded_textured_triangle = sw_draw_shaded_textured_triangle;
    ops->draw_flat_rect = sw_draw_flat_rect;
    ops->draw_textured_rect = sw_draw_textured_rect;
    ops->draw_textured_rect_scaled = sw_draw_textured_rect_scaled;
    ops->draw_line = sw_draw_line;
    ops->draw_shaded_line = sw_draw_shaded_line;
    ops->render_display = sw_render_display;
    ops->render_display_hires = sw_render_display_hires;
    ops->vram_write = sw_vram_write;
    ops->vram_read = sw_vram_read;
    ops->vram_transfer_in = sw_vram_transfer_in;
    ops->vram_transfer_out = sw_vram_transfer_out;
    ops->set_draw_area = sw_set_draw_area;
    ops->get_draw_area = sw_get_draw_area;
    ops->set_draw_offset = sw_set_draw_offset;
    ops->wide_configure = sw_wide_configure;
    ops->wide_set_view = sw_wide_set_view;
    ops->wide_set_target = sw_wide_set_target;
    ops->wide_disable_target = sw_wide_disable_target;
    ops->wide_clear = sw_wide_clear;
    ops->wide_clear_margins = sw_wide_clear_margins;
    ops->render_wide_display = sw_render_wide_display;
    ops->wide_dump_full = sw_wide_dump_full;
    ops->wide_feedback_rect = sw_wide_feedback_rect;
}
