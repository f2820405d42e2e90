/* The renderer backend table: the GPU core reaches every drawing, VRAM access and display
 * read-out of the selected renderer through one of these. Slot order and argument lists are
 * fixed because the software, OpenGL and Vulkan renderers each fill their own instance.
 * Coordinates are VRAM pixels with the drawing offset already applied; untextured colours are
 * 15-bit BGR555. A null optional slot means "not supported" to the callers. */
#ifndef VDZ_GPU_RENDERER_BACKEND_H
#define VDZ_GPU_RENDERER_BACKEND_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Packed texture source of the textured-triangle and scaled-rectangle slots:
 * CLUT x in pixels (bits 0-15), CLUT y (bits 16-31), texture page bits (bits 32-47). */
static inline uint64_t gpu_pack_clut_page(uint16_t clut_x, uint16_t clut_y, uint16_t page) {
    return (uint64_t)clut_x | ((uint64_t)clut_y << 16) | ((uint64_t)page << 32);
}

typedef struct GpuRendererBackend {
    const char* name; /* 0 */
    uint16_t* (*init)(uint16_t* vram);
    void (*set_scale)(int scale);
    int (*scale)(void);
    void (*set_texture_filter)(int filter);
    int (*texture_filter)(void); /* 5 */
    void (*set_semi_transparency)(int enabled, int mode);
    void (*set_mask_bits)(int set_mask, int check_mask);
    void (*set_texture_window)(uint32_t e2_value);
    void (*set_color_modulation)(int r, int g, int b, int raw);
    void (*set_precise_triangle)(int on, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                                 int32_t y2);                               /* 10, optional */
    void (*set_perspective_triangle)(int on, float w0, float w1, float w2); /* optional */
    void (*set_dither)(int enabled);                                        /* optional */
    void (*fill_rect)(int x, int y, int w, int h, uint16_t value);
    void (*copy_rect)(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
    void (*draw_flat_triangle)(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour); /* 15 */
    void (*draw_gouraud_triangle)(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2,
                                  uint16_t c2);
    void (*draw_textured_triangle)(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2,
                                   int u2, int v2, uint64_t clut_page);
    void (*draw_shaded_textured_triangle)(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1, int v1,
                                          uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2, uint16_t clut_x,
                                          uint16_t clut_y, uint16_t page, int raw);
    void (*draw_flat_rect)(int x, int y, int w, int h, uint16_t colour);
    void (*draw_textured_rect)(int x, int y, int w, int h, int u, int v, uint16_t clut_x, uint16_t clut_y,
                               uint16_t page); /* 20 */
    void (*draw_textured_rect_scaled)(int x, int y, int w, int h, int u0, int v0, int u1, int v1, uint64_t clut_page);
    void (*draw_line)(int x0, int y0, int x1, int y1, uint16_t colour);
    void (*draw_shaded_line)(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1);
    int (*render_display)(uint32_t* out, int stride_bytes, int x, int y, int w, int h);
    int (*render_display_hires)(uint32_t* out, int stride_bytes, int x, int y, int w, int h); /* 25 */
    void (*vram_write)(int x, int y, uint16_t pixel);
    uint16_t (*vram_read)(int x, int y);
    void (*vram_transfer_in)(int x, int y, int w, int h, const uint16_t* pixels);
    void (*vram_transfer_out)(int x, int y, int w, int h, uint16_t* pixels);
    void (*set_draw_area)(int left, int top, int right, int bottom); /* 30 */
    void (*get_draw_area)(int* left, int* top, int* right, int* bottom);
    void (*set_draw_offset)(int x, int y);
    void (*wide_configure)(int width, int margin); /* 33-40: optional */
    void (*wide_set_view)(int on, int shift, int clip_left, int clip_right);
    void (*wide_set_target)(int key); /* 35 */
    void (*wide_disable_target)(void);
    void (*wide_clear)(int key, int y, int h, uint16_t value);
    void (*wide_clear_margins)(int key, int y, int h, uint16_t value, int sides);
    int (*render_wide_display)(uint32_t* out, int stride_bytes, int key, int y, int h);
    int (*wide_dump_full)(uint32_t* out, size_t capacity, int* width, int* height, int key); /* 40 */
    void (*set_depth_triangle)(int on, float z0, float z1, float z2);                        /* optional */
    void (*hd_texture_note)(int kind, int a, int b, int c, int d, int e, int f);             /* optional */
    void (*vram_upload_open)(int open);                                                      /* optional */
    void (*wide_feedback_rect)(int src_key, int src_x, int src_y, int dst_x, int dst_y, int w, int h, int r, int g,
                               int b, int raw, int semi_mode); /* optional */
    void (*display_mode_changed)(void);                        /* 45, optional */
} GpuRendererBackend;

#ifdef __cplusplus
}
static_assert(sizeof(GpuRendererBackend) == 46 * sizeof(void*), "46 pointer-sized slots");
#endif

#endif
