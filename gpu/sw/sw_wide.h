/* The software renderer's widescreen images: up to four images wider than the 4:3 picture,
 * one per display buffer the game draws into (keyed by the buffer's VRAM x). Drawing
 * operations draw a third pass into the current image; presentation and diagnostics read
 * the image back instead of the VRAM display area. */
#ifndef VDZ_GPU_SW_SW_WIDE_H
#define VDZ_GPU_SW_SW_WIDE_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Width <= 0 drops every image; the current width keeps the images and changes only the
 * margin; another width drops them and stores width and margin. */
PSX_EXPORT void sw_wide_configure(int width, int margin);
/* With on 0 the shift and clips become 0. */
PSX_EXPORT void sw_wide_set_view(int on, int shift, int clip_left, int clip_right);
/* Draws go to the image of `key`, created when needed (none when four others exist). */
PSX_EXPORT void sw_wide_set_target(int key);
PSX_EXPORT void sw_wide_disable_target(void);
PSX_EXPORT void sw_wide_clear(int key, int y, int h, uint16_t value);
/* sides: bit 0 the left margin, bit 1 the right. */
PSX_EXPORT void sw_wide_clear_margins(int key, int y, int h, uint16_t value, int sides);
/* A rectangle of another image drawn into the current one, every pixel as a
 * semi-transparent texel; semi_mode < 0 draws it opaque. */
PSX_EXPORT void sw_wide_feedback_rect(int src_key, int src_x, int src_y, int dst_x, int dst_y, int w, int h, int r,
                                      int g, int b, int raw, int semi_mode);
/* Rows of an image as 32-bit pixels; the number written, 0 when there is no image. */
PSX_EXPORT int sw_render_wide_display(uint32_t* out, int stride_bytes, int key, int y, int h);
/* The whole image when `capacity` holds it; the number written, else 0. */
PSX_EXPORT int sw_wide_dump_full(uint32_t* out, size_t capacity, int* width, int* height, int key);
PSX_EXPORT int sw_wide_width(void);
/* One 16 x 16 textured tile into the current image, rows limited to the 240-row band at
 * band_top; leaves the modulation and semi-transparency state set. */
PSX_EXPORT void sw_wide_emit_tile(int band_top, int x, int y, int u, int v, int clut_x, int clut_y, uint32_t page,
                                  uint32_t colour, int semi_on, int semi_mode, int raw);

PSX_END_DECLS

#endif
