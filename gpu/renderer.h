/* The renderer backend interface as the GPU core calls it: every drawing, VRAM access and
 * display read-out goes through these `gr_` wrappers into the selected backend table
 * (gpu/renderer_backend.h). The wrappers add what all backends share: the HD-texture
 * bookkeeping, the interlace row skipping of fills and a few remembered values. */
#ifndef VDZ_GPU_RENDERER_H
#define VDZ_GPU_RENDERER_H

#include <stddef.h>
#include <stdint.h>

#include "gpu/renderer_backend.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Backend numbers. */
#define GR_BACKEND_SOFTWARE 0
#define GR_BACKEND_OPENGL 1
#define GR_BACKEND_VULKAN 2

/* The software rasteriser's table. */
PSX_EXPORT extern GpuRendererBackend SW_BACKEND;

/* Texture description of a textured primitive of the cycle-timed model. */
typedef struct SourceTextureInfo {
    uint8_t u[3];
    uint8_t v[3];
    uint32_t texture_window; /* GP0 E2 value */
    uint16_t texture_page;   /* bits 0-3 page x, 4 page y, 5-6 semi-transparency, 7-8 depth */
    uint16_t clut;           /* CLUT attribute */
    int32_t raw;             /* command bit 24 */
    int32_t load_clut;       /* 1 for the first triangle of a primitive */
} SourceTextureInfo;

/* A block command of the cycle-timed model (fills, lines, rectangles, VRAM copies). */
typedef struct SourceBlockCommand {
    const uint32_t* words;
    uint32_t draw_mode;      /* GP0 E1 bits */
    uint32_t texture_window; /* GP0 E2 value */
    int32_t x, y;            /* first vertex, drawing offset added */
    int32_t interlace_skip;
    int32_t area_left, area_top, area_right, area_bottom;
    int32_t skipped_parity;
} SourceBlockCommand;

/* Selection and set-up. */
PSX_EXPORT void gr_set_backend(int n);
PSX_EXPORT int gr_backend(void);
PSX_EXPORT void gr_refresh_backend(void);
PSX_EXPORT void gr_init(uint16_t* vram);

/* Forwarders. */
PSX_EXPORT void gr_set_scale(int scale);
PSX_EXPORT int gr_scale(void);
PSX_EXPORT void gr_set_texture_filter(int filter);
PSX_EXPORT int gr_texture_filter(void);
PSX_EXPORT void gr_set_semi_transparency(int enabled, int mode);
PSX_EXPORT void gr_set_mask_bits(int set_mask, int check_mask);
PSX_EXPORT void gr_set_texture_window(uint32_t e2_value);
PSX_EXPORT void gr_set_color_modulation(int r, int g, int b, int raw);
PSX_EXPORT void gr_set_precise_triangle(int on, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
PSX_EXPORT void gr_set_perspective_triangle(int on, float w0, float w1, float w2);
PSX_EXPORT void gr_set_dither(int enabled);
PSX_EXPORT void gr_set_depth_triangle(int on, float z0, float z1, float z2);
PSX_EXPORT int gr_render_display(uint32_t* out, int stride_bytes, int x, int y, int w, int h);
PSX_EXPORT int gr_render_display_hires(uint32_t* out, int stride_bytes, int x, int y, int w, int h);
PSX_EXPORT uint16_t gr_vram_read(int x, int y);
PSX_EXPORT void gr_vram_transfer_out(int x, int y, int w, int h, uint16_t* pixels);
PSX_EXPORT void gr_set_draw_area(int left, int top, int right, int bottom);
PSX_EXPORT void gr_get_draw_area(int* left, int* top, int* right, int* bottom);
PSX_EXPORT void gr_set_draw_offset(int x, int y);
PSX_EXPORT void gr_wide_configure(int width, int margin);
PSX_EXPORT void gr_wide_set_view(int on, int shift, int clip_left, int clip_right);
PSX_EXPORT void gr_wide_set_target(int key);
PSX_EXPORT void gr_wide_disable_target(void);
PSX_EXPORT void gr_wide_clear(int key, int y, int h, uint16_t value);
PSX_EXPORT void gr_wide_clear_margins(int key, int y, int h, uint16_t value, int sides);
PSX_EXPORT int gr_render_wide_display(uint32_t* out, int stride_bytes, int key, int y, int h);
PSX_EXPORT int gr_wide_dump_full(uint32_t* out, size_t capacity, int* width, int* height, int key);
PSX_EXPORT void gr_wide_feedback_rect(int src_key, int src_x, int src_y, int dst_x, int dst_y, int w, int h, int r,
                                      int g, int b, int raw, int semi_mode);
PSX_EXPORT void gr_display_mode_changed(void);
PSX_EXPORT void gr_vram_upload_set_open(int open);
PSX_EXPORT int gr_wide_supported(void);

/* Drawing and VRAM writes, with the HD-texture bookkeeping. Textured draws take the CLUT
 * x in pixels, the CLUT y and the texture page bits (GPUSTAT layout). */
PSX_EXPORT void gr_fill_rect(int x, int y, int w, int h, uint16_t colour);
PSX_EXPORT void gr_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
PSX_EXPORT void gr_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour);
PSX_EXPORT void gr_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2,
                                         uint16_t c2);
PSX_EXPORT void gr_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2,
                                          int y2, int u2, int v2, uint16_t clut_x, uint16_t clut_y, uint16_t page);
PSX_EXPORT void gr_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1,
                                                 int v1, uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2,
                                                 uint16_t clut_x, uint16_t clut_y, uint16_t page, int raw);
PSX_EXPORT void gr_draw_flat_rect(int x, int y, int w, int h, uint16_t colour);
PSX_EXPORT void gr_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t clut_x, uint16_t clut_y,
                                      uint16_t page);
PSX_EXPORT void gr_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                             uint16_t clut_x, uint16_t clut_y, uint16_t page);
PSX_EXPORT void gr_draw_line(int x0, int y0, int x1, int y1, uint16_t colour);
PSX_EXPORT void gr_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1);
PSX_EXPORT void gr_vram_write(int x, int y, uint16_t pixel);
PSX_EXPORT void gr_vram_upload_begin(int x, int y, int w, int h);
PSX_EXPORT void gr_vram_upload_commit(int x, int y, int w, int h, const uint16_t* pixels);
PSX_EXPORT void gr_vram_transfer_in(int x, int y, int w, int h, const uint16_t* pixels);

/* Drawing of the cycle-timed model; 0 when the current backend cannot draw it (only the
 * software renderer at scale 1 can). */
PSX_EXPORT int gr_draw_source_triangle(const int32_t xs[3], const int32_t ys[3], const uint32_t colours[3], int shaded,
                                       int dither, int interlace_skip, int skipped_parity,
                                       const SourceTextureInfo* texture, uint32_t* texture_cost);
PSX_EXPORT int gr_draw_source_block(const SourceBlockCommand* cmd, uint32_t* texture_cost);
PSX_EXPORT void gr_source_texture_control(int kind, uint32_t value);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Test seam: draws through this table, as backend number `number`, in place of the
 * selection (null: back to the selected table). The product never installs one. */
void gr_use_table_for_tests(const GpuRendererBackend* table, int number);
} // namespace psx
#endif

#endif
