/* Triangle preparation and culling: whether a triangle is too large to draw, whether a
 * primitive misses the (native-wide widened) drawing area, and the precise, depth and
 * perspective state handed to the renderer with the next triangle. */
#ifndef VDZ_GPU_TRIANGLE_PREPARATION_H
#define VDZ_GPU_TRIANGLE_PREPARATION_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The triangle (vertex a, vertex 1, vertex b) of the decoded integer vertices, before the
 * drawing offset: 1 to refuse it, 0 to draw it. */
PSX_EXPORT int gpu_triangle_rejected(const int32_t* xs, const int32_t* ys, int a, int b);
/* Non-zero when the bounding box of n vertices (offset added) misses the widened area. */
PSX_EXPORT int draw_area_out_bbox(const int32_t* xs, const int32_t* ys, int n);
/* The native-wide margin of the current drawing area in pixels, 0 when none. */
PSX_EXPORT int32_t draw_area_wide_x_margin(void);
/* Precise, depth and frame-generation state for the next triangle, whose vertex words are
 * command words k0, k1, k2; xs, ys are its vertices after the transforms. */
PSX_EXPORT void prepare_precise_triangle(int k0, int k1, int k2, const int32_t* xs, const int32_t* ys);
/* Perspective weights for the next textured triangle. */
PSX_EXPORT void prepare_texture_triangle(int k0, int k1, int k2);
/* Non-zero when the current textured polygon was drawn through the projective path. */
PSX_EXPORT int native_wide_projective_draw(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::gpu {
// Widescreen mode native wide, with the frame not presented at 4:3.
bool native_wide_active();
// The widened drawing area's left and right edges.
void widened_draw_area(int32_t* left, int32_t* right);
// The width the picture is laid out in: the local viewport of a split, else the display,
// else 320.
int32_t layout_width();
} // namespace psx::gpu
#endif

#endif
