// The drawing slots of the backend table: untextured primitives into the geometry batch,
// textured ones into the textured batch, and VRAM-to-VRAM copies.
#pragma once

#include <cstdint>

namespace psx::vk {

void vkb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour);
void vkb_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2, uint16_t c2);
void vkb_draw_flat_rect(int x, int y, int w, int h, uint16_t colour);
void vkb_draw_line(int x0, int y0, int x1, int y1, uint16_t colour);
void vkb_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1);

void vkb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2, int u2,
                                int v2, uint64_t clut_page);
void vkb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1, int v1,
                                       uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2, uint16_t clut_x,
                                       uint16_t clut_y, uint16_t page, int raw);
void vkb_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t clut_x, uint16_t clut_y, uint16_t page);
void vkb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, uint64_t clut_page);

void vkb_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h);

// The precise and perspective data of the next triangle; the triangle slots clear it.
void vkb_set_precise_triangle(int on, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void vkb_set_perspective_triangle(int on, float w0, float w1, float w2);

} // namespace psx::vk
