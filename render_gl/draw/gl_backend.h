// The direct OpenGL backend table and its operations. The render thread's executor and
// frame generation's redraw call the same glb_ functions on whichever thread holds the
// context.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gpu/renderer_backend.h"

namespace psx::gl {

extern const GpuRendererBackend GL_BACKEND;

uint16_t* glb_init(uint16_t* vram);
void glb_set_scale(int scale);
int glb_scale();
void glb_set_texture_filter(int mode);
int glb_texture_filter();
void glb_set_semi_transparency(int enabled, int mode);
void glb_set_mask_bits(int set_mask, int check_mask);
void glb_set_texture_window(uint32_t word);
void glb_set_color_modulation(int r, int g, int b, int raw);
void glb_set_precise_triangle(int on, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void glb_set_perspective_triangle(int on, float q0, float q1, float q2);
void glb_set_dither(int on);
void glb_fill_rect(int x, int y, int w, int h, uint16_t colour);
void glb_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
void glb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour);
void glb_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2, uint16_t c2);
void glb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2, int u2,
                                int v2, uint64_t clut_page);
void glb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1, int v1,
                                       uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2, uint16_t clut_x,
                                       uint16_t clut_y, uint16_t page, int raw);
void glb_draw_flat_rect(int x, int y, int w, int h, uint16_t colour);
void glb_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t clut_x, uint16_t clut_y, uint16_t page);
void glb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, uint64_t clut_page);
void glb_draw_line(int x0, int y0, int x1, int y1, uint16_t colour);
void glb_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1);
int glb_render_display(uint32_t* out, int stride_bytes, int x, int y, int w, int h);
int glb_render_display_hires(uint32_t* out, int stride_bytes, int x, int y, int w, int h);
void glb_vram_write(int x, int y, uint16_t pixel);
uint16_t glb_vram_read(int x, int y);
void glb_vram_transfer_in(int x, int y, int w, int h, const uint16_t* pixels);
void glb_vram_transfer_out(int x, int y, int w, int h, uint16_t* pixels);
void glb_set_draw_area(int x0, int y0, int x1, int y1);
void glb_get_draw_area(int* x0, int* y0, int* x1, int* y1);
void glb_set_draw_offset(int x, int y);
void glb_set_depth_triangle(int on, float z0, float z1, float z2);

// The native-wide operations (slots 33 to 40 and 44).
void glb_wide_configure(int width, int margin);
void glb_wide_set_view(int on, int shift, int clip_left, int clip_right);
void glb_wide_set_target(int key);
void glb_wide_disable_target();
void glb_wide_clear(int key, int y, int h, uint16_t value);
void glb_wide_clear_margins(int key, int y, int h, uint16_t value, int sides);
int glb_render_wide_display(uint32_t* out, int stride_bytes, int key, int y, int h);
int glb_wide_dump_full(uint32_t* out, size_t capacity, int* width, int* height, int key);
void glb_wide_feedback_rect(int src_key, int src_x, int src_y, int dst_x, int dst_y, int w, int h, int r, int g, int b,
                            int raw, int semi_mode);

// A recorded HD-texture note, run where the GPU core would have called the service itself:
// kind 1 tracked upload, 2 upload start, 3 copy start, 4 copy end, else invalidation.
void hd_note_exec(int kind, int x, int y, int w, int h, int src_x, int src_y);

// Whether the current mode has the software renderer draw the CPU copy as well.
bool glb_mirrors_to_cpu();

} // namespace psx::gl
