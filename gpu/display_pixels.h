/* VRAM to host pixels for presentation, screenshots and thumbnails: the 24-bit scanout
 * with its guards against rows that hold no picture yet, and one display pixel through
 * the chosen screen model's colour table. */
#ifndef VDZ_GPU_DISPLAY_PIXELS_H
#define VDZ_GPU_DISPLAY_PIXELS_H

#include <stdint.h>

#include "gpu/display_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* How many 24-bit pixels of a row starting at VRAM column x lie inside the uploaded picture. */
PSX_EXPORT int gpu_depth24_rgb_limit(int x, int width);
/* One output row of the 24-bit display as opaque ARGB32. */
PSX_EXPORT void gpu_depth24_present_row(const GpuDisplayInfo* info, int row, uint32_t* out, int count);
/* The whole 24-bit output frame, `row_pixels` wide with a right margin; returns rows drawn. */
PSX_EXPORT int gpu_depth24_stage_scanout(const GpuDisplayInfo* info, uint32_t* frame, int row_pixels, int right_margin);

PSX_EXPORT void gpu_set_screen_kind(int kind);
PSX_EXPORT void gpu_display_pixel_rgb_in(const uint16_t* vram_image, const GpuDisplayInfo* info, int column, int row,
                                         uint8_t* r, uint8_t* g, uint8_t* b);
PSX_EXPORT void gpu_display_pixel_rgb(const GpuDisplayInfo* info, int column, int row, uint8_t* r, uint8_t* g,
                                      uint8_t* b);
PSX_EXPORT uint32_t gpu_display_pixel_argb(const GpuDisplayInfo* info, int column, int row);

PSX_EXPORT uint16_t* gpu_get_vram(void);
PSX_EXPORT void* gpu_get_vram_ptr(void);
PSX_EXPORT int gpu_get_vram_bytes(void);
/* 0 outside 1024 x 512, else the renderer's pixel. */
PSX_EXPORT uint16_t gpu_vram_peek(int x, int y);

PSX_END_DECLS

#endif
