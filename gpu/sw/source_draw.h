/* The reference-model drawing path of the software renderer, used while the cycle-timed GPU
 * model runs: the console's own integer rules (fixed-point gradients from a core vertex,
 * the 4 x 4 dither matrix, a 256-line texture cache and a CLUT cache whose misses cost
 * time, flipped sprites, VRAM copies in 128-pixel chunks). Native VRAM only. */
#ifndef VDZ_GPU_SW_SOURCE_DRAW_H
#define VDZ_GPU_SW_SOURCE_DRAW_H

#include <stdint.h>

#include "gpu/renderer.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* One primitive's pixel context. depth: 0 4-bit, 1 8-bit, 2 15-bit. */
typedef struct SourcePixelContext {
    uint32_t texture_cost;
    int32_t depth;
    const SourceTextureInfo* texture; /* null: untextured */
    int32_t dither;
} SourcePixelContext;

#define SW_SOURCE_TEXTURE_SNAPSHOT_BYTES 4624u

/* 1 handled (drawn, or nothing to draw), 0 refused (enhanced state present). */
PSX_EXPORT int sw_draw_source_triangle(const int32_t xs[3], const int32_t ys[3], const uint32_t colours[3], int shaded,
                                       int dither, int interlace_skip, int skipped_parity,
                                       const SourceTextureInfo* texture, uint32_t* texture_cost);
PSX_EXPORT int sw_draw_source_block(const SourceBlockCommand* cmd, uint32_t* texture_cost);
/* 1 when the pixel was written. r, g, b, u, v: 0-255. */
PSX_EXPORT int source_put_pixel(SourcePixelContext* ctx, int32_t x, int32_t y, int32_t dither_row, int32_t r, int32_t g,
                                int32_t b, int32_t u, int32_t v);
/* Kinds: 0 start-up, 1 cache flush, 2 VRAM write or copy, 3 texture page, 4 GP1 reset,
 * 5 a polygon's texture page. */
PSX_EXPORT void sw_source_texture_control(int kind, uint32_t value);
PSX_EXPORT uint32_t sw_source_texture_snapshot_bytes(void);
PSX_EXPORT int sw_source_texture_snapshot_write(uint8_t* dst);
/* 1 when the section is valid (loaded only when apply is non-zero); 0 refused, nothing changed. */
PSX_EXPORT int sw_source_texture_snapshot_read(const uint8_t* src, uint32_t size, int apply);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::sw {
// Loads the CLUT cache for a 4-bit or 8-bit texture (cost: the entries read, when it missed).
void source_load_clut(SourcePixelContext& ctx, uint16_t clut_attribute);
// Whether enhanced state forbids reference drawing.
bool source_drawing_refused();
} // namespace psx::sw
#endif

#endif
