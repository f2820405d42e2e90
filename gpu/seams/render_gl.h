/* What the renderer backend interface needs of the OpenGL renderer (implemented in
 * render_gl/). */
#ifndef VDZ_GPU_SEAMS_RENDER_GL_H
#define VDZ_GPU_SEAMS_RENDER_GL_H

#include "gpu/renderer_backend.h"
#include "machine/exported.h"
#include "machine/seams/seam_entry.h"

PSX_BEGIN_DECLS

/* The OpenGL table in use now (direct or render-thread), or null when OpenGL is unavailable. */
PSX_EXPORT const GpuRendererBackend* gl_backend_get(void);
/* Non-zero when the renderer can draw from mod texture banks. */
PSX_EXPORT int gl_renderer_texture_banks_supported(void);
/* Selects mod texture bank b (0: none) for the following draws; non-zero on success. The
 * live-palette form also takes the bank's palettes from VRAM as they are now. */
PSX_EXPORT int gl_renderer_select_texture_bank(int bank);
PSX_EXPORT int gl_renderer_select_texture_bank_live_clut(int bank);
/* Non-zero when precise triangle data (positions, depths) is worth handing the renderer. */
PSX_EXPORT int gl_renderer_pgxp_render_wanted(void);
/* Before each precise triangle: whether its raw corners need native-wide recovery (counted
 * while a wide target is active; recorded for the render thread while it runs). */
PSX_EXPORT void gl_renderer_note_wide_triangle_recovery(int flag);
/* Non-zero while frame generation ("Smooth motion") is on. */
PSX_EXPORT int gl_renderer_frame_generation(void);
/* Before a precise triangle: its vertices' source ids, view-space x, y, z (three per vertex),
 * projection distances and screen positions; 0 when nothing was recorded. */
PSX_EXPORT int gl_renderer_fg_source(const uint32_t* ids, const int32_t* view, const int32_t* h, const int32_t* xs,
                                     const int32_t* ys);
/* Non-zero when projected triangles can be drawn now. */
PSX_EXPORT int gl_renderer_projective_supported(void);
/* A triangle in homogeneous coordinates: per vertex clip x, clip y, w, u, v, r, g, b (0..1). */
PSX_EXPORT void gl_renderer_draw_projected_triangle(const double* v0, const double* v1, const double* v2, int page,
                                                    int clut_x, int clut_y, int raw, int semi_mode, int perspective);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* The GPU's calls into the OpenGL renderer, through this table rather than the names so the
 * GPU links without it; render_gl/seams/gpu_seams.cpp fills it at start-up. Until then OpenGL is
 * unavailable: no table, no banks, no precise or projected triangles, no frame generation. */
struct GpuRenderGlSeams {
    PSX_SEAM(gl_backend_get);
    PSX_SEAM(gl_renderer_texture_banks_supported);
    PSX_SEAM(gl_renderer_select_texture_bank);
    PSX_SEAM(gl_renderer_select_texture_bank_live_clut);
    PSX_SEAM(gl_renderer_pgxp_render_wanted);
    PSX_SEAM(gl_renderer_note_wide_triangle_recovery);
    PSX_SEAM(gl_renderer_frame_generation);
    PSX_SEAM(gl_renderer_fg_source);
    PSX_SEAM(gl_renderer_projective_supported);
    PSX_SEAM(gl_renderer_draw_projected_triangle);
};
extern GpuRenderGlSeams gpu_render_gl_seams;
} // namespace psx
#endif

#endif
