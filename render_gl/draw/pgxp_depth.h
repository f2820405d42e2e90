/* PGXP depth: the settings, the depth buffer's clears and their reasons, the per-vertex depth
 * code, seam expansion at high scales and the triangle log. */
#ifndef VDZ_RENDER_GL_PGXP_DEPTH_H
#define VDZ_RENDER_GL_PGXP_DEPTH_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Each takes the GL context first when another thread holds it. */
PSX_EXPORT void gl_renderer_set_pgxp_depth(int on);
PSX_EXPORT int gl_renderer_get_pgxp_depth(void);
PSX_EXPORT void gl_renderer_set_pgxp_color_perspective(int on);
PSX_EXPORT int gl_renderer_get_pgxp_color_perspective(void);
/* 0 off, 1 scaled pixels, 2 half a native pixel; others are clamped into 0..2. */
PSX_EXPORT void gl_renderer_set_pgxp_seam(int mode);
PSX_EXPORT int gl_renderer_get_pgxp_seam(void);
/* A mean depth this much beyond the last depth-tested triangle's starts a new layer (0: never). */
PSX_EXPORT void gl_renderer_set_pgxp_depth_threshold(float threshold);
PSX_EXPORT float gl_renderer_get_pgxp_depth_threshold(void);
/* Whether precise triangle data is worth preparing; any thread. */
PSX_EXPORT int gl_renderer_pgxp_render_wanted(void);
/* Depth clears by reason: 0 none or setting, 1 draw area, 2 fill, 3 depth jump, 4 new frame. */
PSX_EXPORT void gl_renderer_pgxp_depth_clear_reasons(uint64_t out[5]);
/* Any of the three may be null. */
PSX_EXPORT void gl_renderer_pgxp_render_stats(uint64_t* depth_tested, uint64_t* depth_clears, uint64_t* seam_expansions);

PSX_END_DECLS

#ifdef __cplusplus
#include <cstdio>

namespace psx::gl {

// The environment's values (read once): the colour pass's bias and seam mode 1's width.
float pgxp_depth_tol();
float pgxp_seam_px();

// The depth buffer went with its surface: nothing in it is valid.
void pgxp_depth_surface_lost();

// Re-evaluates the render-wanted flag (the bloom mask counts too).
void pgxp_render_wanted_update();

// Moves a triangle's vertices outward by d pixels along their miters; w receives the
// barycentric weights of each new vertex in the old triangle. False (nothing moved) when d
// is not positive or the triangle is degenerate.
bool seam_expand(float x[3], float y[3], float w[3][3], float d);
// Re-interpolates count components at first (vertex stride in floats) with the weights of
// seam_expand; perspective-correct with the weights p when given.
void seam_attr(const float w[3][3], float* first, int stride, int count, const float* p);

// The depth code of a vertex of depth z (0 or below: none) in the fourth colour component.
// Flat: base is the set-mask plus the dither flag; textured: no base.
float depth_code_flat(float base, float z, bool colour_perspective);
float depth_code_textured(float z, bool colour_perspective);

// The triangle log, open while its ".on" file exists (null otherwise); a log line for a
// triangle already in the batch.
FILE* pgxp_tri_log();
void pgxp_tri_log_tri(char kind, bool depth_tested, int semi, const float* first, int stride);

} // namespace psx::gl
#endif

#endif
