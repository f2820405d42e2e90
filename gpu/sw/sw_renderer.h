/* The software renderer: draws the GPU's primitives into the console's 1024 x 512 VRAM of
 * 16-bit pixels (red bits 0-4, green 5-9, blue 10-14, bit 15 the mask bit) and optionally
 * into a high-resolution copy at 2-4 times the size. It is the reference for VRAM contents:
 * the other renderers keep their CPU-side VRAM exact through these same operations.
 *
 * Each drawing operation takes the arguments of its slot in the renderer backend table. */
#ifndef VDZ_GPU_SW_SW_RENDERER_H
#define VDZ_GPU_SW_SW_RENDERER_H

#include <stddef.h>
#include <stdint.h>

#include "gpu/renderer_backend.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Fills `ops` with the software renderer's operations; the slots it does not support
 * (dithering, depth, HD-texture notes, upload open, display mode changes) are left null. */
PSX_EXPORT void sw_backend_fill_ops(GpuRendererBackend* ops);

/* State. The VRAM array belongs to the caller: init binds it (and resets the drawing state),
 * rebind only swaps the pointer. */
PSX_EXPORT uint16_t* sw_renderer_init(uint16_t* vram);
PSX_EXPORT void sw_renderer_rebind_vram(uint16_t* vram);
PSX_EXPORT void sw_renderer_set_scale(int scale);
PSX_EXPORT int sw_renderer_scale(void);
PSX_EXPORT void sw_set_texture_filter(int on);
PSX_EXPORT int sw_texture_filter(void);
PSX_EXPORT void sw_set_semi_transparency(int enabled, int mode);
PSX_EXPORT void sw_set_mask_bits(int set_mask, int check_mask);
PSX_EXPORT void sw_set_texture_window(uint32_t e2_value);
PSX_EXPORT void sw_set_color_modulation(int r, int g, int b, int raw);
PSX_EXPORT void sw_set_precise_triangle(int on, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
PSX_EXPORT void sw_set_perspective_triangle(int on, float q0, float q1, float q2);
PSX_EXPORT uint32_t sw_perspective_triangle_count(void);
PSX_EXPORT void sw_set_faithful_authority(int on);
PSX_EXPORT int sw_faithful_authority(void);
PSX_EXPORT void sw_set_draw_area(int x1, int y1, int x2, int y2);
PSX_EXPORT void sw_get_draw_area(int* x1, int* y1, int* x2, int* y2);
PSX_EXPORT void sw_set_draw_offset(int x, int y);

/* Triangles. */
PSX_EXPORT void sw_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour);
PSX_EXPORT void sw_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2,
                                         uint16_t c2);
PSX_EXPORT void sw_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2,
                                          int y2, int u2, int v2, uint64_t clut_page);
PSX_EXPORT void sw_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1,
                                                 int v1, uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2,
                                                 uint16_t clut_x, uint16_t clut_y, uint16_t page, int raw);

/* Rectangles, lines, fills and copies. */
PSX_EXPORT void sw_draw_flat_rect(int x, int y, int w, int h, uint16_t colour);
PSX_EXPORT void sw_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t clut_x, uint16_t clut_y,
                                      uint16_t page);
PSX_EXPORT void sw_draw_textured_rect_scaled(int x, int y, int w, int h, int ua, int va, int ub, int vb,
                                             uint64_t clut_page);
PSX_EXPORT void sw_draw_line(int x0, int y0, int x1, int y1, uint16_t colour);
PSX_EXPORT void sw_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1);
PSX_EXPORT void sw_fill_rect(int x, int y, int w, int h, uint16_t value);
PSX_EXPORT void sw_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h);

/* Transfers and display output. */
PSX_EXPORT void sw_vram_write(int x, int y, uint16_t value);
PSX_EXPORT uint16_t sw_vram_read(int x, int y);
PSX_EXPORT void sw_vram_transfer_in(int x, int y, int w, int h, const uint16_t* pixels);
PSX_EXPORT void sw_vram_transfer_out(int x, int y, int w, int h, uint16_t* pixels);
PSX_EXPORT int sw_render_display(uint32_t* out, int stride_bytes, int x, int y, int w, int h);
PSX_EXPORT int sw_render_display_hires(uint32_t* out, int stride_bytes, int x, int y, int w, int h);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Test seam: the allocator of the renderer's own buffers (calloc when null). */
void sw_set_buffer_allocator(void* (*zeroed_alloc)(size_t count, size_t size));
/* The high-resolution copy, null unless the scale is 2-4 (tests read it back). */
const uint16_t* sw_hires_pixels(void);
} // namespace psx
#endif

#endif
