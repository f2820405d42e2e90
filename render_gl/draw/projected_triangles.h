/* Triangles given in homogeneous clip coordinates (the GPU core's native-wide projection):
 * clipped against w >= 1 and the drawing area's planes, then drawn as a fan. */
#ifndef VDZ_RENDER_GL_PROJECTED_TRIANGLES_H
#define VDZ_RENDER_GL_PROJECTED_TRIANGLES_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* 1 when projected triangles can be drawn now. */
PSX_EXPORT int gl_renderer_projective_supported(void);
/* Each vertex is eight doubles: clip x, clip y, w, u, v, r, g, b (colour 0..1). semi_mode -1
 * is opaque; perspective non-zero maps the texture with perspective. */
PSX_EXPORT void gl_renderer_draw_projected_triangle(const double* v0, const double* v1, const double* v2, int page,
                                                    int clut_x, int clut_y, int raw, int semi_mode, int perspective);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::gl {
// Records the triangle for the render thread; false when the caller must draw it itself.
bool rt_record_projected_triangle(const double* v0, const double* v1, const double* v2, int page, int clut_x,
                                  int clut_y, int raw, int semi_mode, int perspective);
// Clips a polygon of n vertices (eight doubles each) against w >= 1 and the planes
// x >= left*w, x <= right*w, y >= top*w, y <= bottom*w; returns the vertex count left.
int clip_projected(const double (*in)[8], int n, double left, double right, double top, double bottom,
                   double (*out)[8], int capacity);
} // namespace psx::gl
#endif

#endif
