/* Geometry and texture correction switches: perspective texture correction, projective
 * rendering of a render pass and native-wide projection correction, with the PGXP tracking
 * they need kept in step, the statistics triangle preparation counts, and the shaded-quad
 * capture. */
#ifndef VDZ_GPU_CORRECTION_SWITCHES_H
#define VDZ_GPU_CORRECTION_SWITCHES_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* A captured shaded quad: vertices after the transforms and the drawing offset, and the
 * four 24-bit colours. */
typedef struct GpuShadedQuadRecord {
    int32_t x[4];
    int32_t y[4];
    uint32_t colour[4];
} GpuShadedQuadRecord;

#define GPU_SHADED_QUAD_CAPTURE_MAX 32

PSX_EXPORT void psx_mod_set_render_projective(int on);
PSX_EXPORT int gpu_render_projective_enabled(void);
PSX_EXPORT int gpu_render_projective_begin(void);
PSX_EXPORT void gpu_render_projective_end(void);
PSX_EXPORT void psx_mod_set_native_wide_projection_correction(int on);
PSX_EXPORT int gpu_ws_native_wide_projection_correction(uint64_t* corrected_vertices);
PSX_EXPORT void psx_mod_set_native_wide_near_clip(int ignored);
PSX_EXPORT void gpu_texture_correction_set(int on);
PSX_EXPORT int gpu_texture_correction_enabled(void);
PSX_EXPORT int gpu_texture_correction_hits(void);
/* Triangles prepared, given a perspective, prepared with the correction off, without a
 * packet address, and without precise depths. */
PSX_EXPORT void gpu_texture_correction_stats(uint64_t* calls, uint64_t* successes, uint64_t* off, uint64_t* no_packet,
                                             uint64_t* missing);
PSX_EXPORT void gpu_arm_shaded_quad_capture(void);
PSX_EXPORT int gpu_get_shaded_quad_capture(GpuShadedQuadRecord* out);
PSX_EXPORT int psx_mod_texture_banks_supported(void);
/* Re-derives PGXP tracking from the switches (geometry correction changed). */
PSX_EXPORT void gpu_pgxp_rederive_enable(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::gpu {

struct CorrectionStats {
    uint64_t calls, successes, off, no_packet, missing;
};

bool nw_projection_correction();
bool texture_correction();
// Counted by triangle preparation.
CorrectionStats& correction_stats();
void count_restored_vertex();
// Filled by shaded quads while armed.
void capture_shaded_quad(const int32_t xs[4], const int32_t ys[4], const uint32_t colours[4]);

} // namespace psx::gpu
#endif

#endif
