/* The batching layer's settings and the counters the debug server reads. */
#ifndef VDZ_RENDER_GL_GL_BATCH_SETTINGS_H
#define VDZ_RENDER_GL_GL_BATCH_SETTINGS_H

#include <stdint.h>

#include "machine/exported.h"
#include "render_gl/context/gl_renderer_settings.h"

PSX_BEGIN_DECLS

/* The setters are in gl_renderer_settings.h. Dithering: 0 off, 1 on the native grid, 2 on
 * the surface grid. Anisotropy: 1..16. */
PSX_EXPORT int gl_renderer_dithering(void);
PSX_EXPORT int gl_renderer_accurate_blending(void);
PSX_EXPORT int gl_renderer_texture_lod(void);
PSX_EXPORT int gl_renderer_anisotropy(void);
PSX_EXPORT int gl_renderer_get_texture_window_batching(void);

/* Textured flushes, then the eight break reasons. */
PSX_EXPORT void gl_renderer_batch_diag(uint64_t* out9);
/* Non-zero table: the flat batch's sites, else the textured one's. Returns the entries. */
PSX_EXPORT int gl_renderer_batch_sites(int flat, int* sites, uint64_t* counts, int capacity);
/* Primitives marked; *fraction the share of textured triangles. */
PSX_EXPORT uint64_t gl_renderer_perf_prim_split(double* fraction);
PSX_EXPORT void gl_renderer_scene_prim_counts(uint64_t* prims, uint64_t* textured_triangles);
PSX_EXPORT int gl_renderer_perf_aggregate(double* out18);
PSX_EXPORT uint64_t gl_renderer_perf_ticks(void);
PSX_EXPORT uint64_t gl_renderer_perf_frequency(void);

PSX_END_DECLS

#endif
