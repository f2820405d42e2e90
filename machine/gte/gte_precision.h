/* What the program adds to the plain GTE: projection settings (display aspect, field of
 * view, far geometry), the render pose and view, the geometry-correction table with its
 * timeline, speculation and checkpoints, frame-generation sources, exact NCLIP signs and
 * the post-effect projection. The GPU's own questions are in precision_queries.h. */
#ifndef VDZ_MACHINE_GTE_GTE_PRECISION_H
#define VDZ_MACHINE_GTE_GTE_PRECISION_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* ---- Projection settings ---------------------------------------------------------------- */
PSX_EXPORT void gte_set_display_aspect(int32_t aw, int32_t ah);
PSX_EXPORT void gte_set_fov_scale(int32_t num, int32_t den);
PSX_EXPORT void gte_ws_set_far_threshold(int32_t threshold);
PSX_EXPORT int32_t gte_ws_get_far_threshold(void);
PSX_EXPORT void gte_ws_set_suppress(int on);
/* Reads and restarts the SZ statistics; min is 0 when nothing was counted. */
PSX_EXPORT void gte_ws_get_sz_stats(int32_t* min, int32_t* max, uint32_t* count, uint32_t* far_count);
PSX_EXPORT void gte_ws_set_dome_expand(int enable, int32_t aw, int32_t ah);
PSX_EXPORT void gte_ws_configure_dome_sites(const uint32_t* addresses, int32_t n);
PSX_EXPORT void gte_dome_probe(int enable, int32_t threshold);
PSX_EXPORT int gte_dome_probe_dump(uint32_t* sites, uint32_t* counts, int32_t* max_sz, int capacity);

/* The render pose a render pass imposes on projections. */
typedef struct GteRenderPose {
    int32_t enabled;
    int32_t matrix[9]; /* 4.12, row-major */
    int32_t view[3];
    int32_t projective;
    uint32_t reference_h;
    int32_t focal_x, focal_y;   /* 16.16 */
    int32_t offset_x, offset_y; /* 16.16 */
    int32_t double_transform;
    double double_matrix[9];
    double double_translation[3];
} GteRenderPose;
typedef struct GteRenderView {
    int32_t x, y, z;
} GteRenderView;
PSX_EXPORT void gte_render_pose_get(GteRenderPose* out);
PSX_EXPORT void gte_render_pose_set(const GteRenderPose* pose);
PSX_EXPORT void gte_render_view_get(GteRenderView* out);
PSX_EXPORT void gte_render_view_set(const GteRenderView* view);

/* ---- Post-effect projection (renderer thread) --------------------------------------------- */
typedef struct GtePostfxProjection {
    uint32_t h;
    int32_t ofx, ofy;
} GtePostfxProjection;
PSX_EXPORT void gte_postfx_projection_enable(int on);
/* 1 with a consistent copy of the last published projection. Wait-free; any thread. */
PSX_EXPORT int gte_postfx_projection_read(GtePostfxProjection* out);

/* ---- Geometry correction and the precision timeline -------------------------------------- */
PSX_EXPORT void gte_geometry_correction_set(int on);
PSX_EXPORT int gte_geometry_correction_hits(void);
PSX_EXPORT void gte_geometry_correction_stats(uint64_t* lookups, uint64_t* hits, uint64_t* stale, uint64_t* conflicts);
PSX_EXPORT int gte_geometry_correction_lookup(uint32_t sxy, int32_t* x, int32_t* y);
PSX_EXPORT int gte_geometry_correction_lookup_probe(uint32_t sxy, int32_t* x, int32_t* y);
/* Forgets every precise position and NCLIP memo (state loads call it). */
PSX_EXPORT void gte_precision_timeline_invalidate(void);
PSX_EXPORT void gte_precision_speculative_begin(void);
PSX_EXPORT void gte_precision_speculative_end(void);
PSX_EXPORT void gte_precision_checkpoint_begin(void);
PSX_EXPORT void gte_precision_checkpoint_rollback(void);
PSX_EXPORT void gte_precision_tracking_set(int on);
/* SWC2 of a GTE data register to a guest address. */
PSX_EXPORT void gte_precision_store_word(uint32_t addr, uint32_t reg);
PSX_EXPORT void gte_precision_invalidate_word(uint32_t addr);

/* ---- Exact NCLIP signs --------------------------------------------------------------------- */
typedef struct GteNclipStat {
    uint32_t key;
    uint32_t count;
    uint32_t counter_a;
    uint32_t counter_b;
    uint32_t last_frame;
} GteNclipStat;
PSX_EXPORT void gte_nclip_exact_set_enabled(int on);
PSX_EXPORT int gte_nclip_exact_enabled(void);
PSX_EXPORT int gte_nclip_exact_sign(int32_t mac0, uint32_t site);
PSX_EXPORT int gte_nclip_native_wide_sign(int32_t mac0, int* sign);
PSX_EXPORT int gte_nclip_native_wide_previous_sign(int32_t mac0, int* sign);
PSX_EXPORT int gte_nclip_zero_positive(int32_t mac0, uint32_t site);
PSX_EXPORT int gte_nclip_func_stats(GteNclipStat* out, int capacity);
PSX_EXPORT int gte_nclip_site_stats(GteNclipStat* out, int capacity);
PSX_EXPORT void gte_nclip_precise_stats(uint64_t* computed, uint64_t* unavailable, uint64_t* disagreements);
PSX_EXPORT void gte_nclip_stats_reset(void);

/* ---- Field-of-view scale file --------------------------------------------------------------- */
/* [video] fov_scale of a TOML file; 1.0 (with a message) when it cannot be used. */
PSX_EXPORT double psx_projection_scale_load_config(const char* path);

/* ---- Draw hints of this title, exported for compiled code ------------------------------------ */
PSX_EXPORT void psx_zb_note_wood_batch_ot(uint32_t addr);
PSX_EXPORT void psx_zb_note_wood_batch_ot_tagged(uint32_t addr, uint32_t tag);
PSX_EXPORT uint32_t psx_zb_wood_batch_ot(void);
PSX_EXPORT void psx_zb_note_sibling_ot_hint(uint32_t addr);
PSX_EXPORT uint32_t psx_zb_sibling_ot_hint(void);

/* ---- The GTE's diagnostic rings (stand-ins: gte_rings_standin.cpp) --------------------------- */
PSX_EXPORT uint64_t gte_rtp_ring_total(void);
PSX_EXPORT uint64_t gte_latch_total(void);
PSX_EXPORT uint64_t gte_intpl_ring_total(void);
PSX_EXPORT uint64_t gte_get_exec_count(void);
PSX_EXPORT int gte_rtp_ring_dump_json(char* out, uint32_t size);
PSX_EXPORT int gte_latch_dump_json(char* out, uint32_t size);
PSX_EXPORT int gte_intpl_ring_dump_json(char* out, uint32_t size);
PSX_EXPORT int gte_fstat_dump_json(char* out, uint32_t size);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::gte {

/* ---- What the GTE's commands ask of the layer ---- */

struct Ratio {
    int64_t num = 1, den = 1;
    bool unit() const { return num == den; }
};

/* The projection plane after the field-of-view scale. */
uint32_t effective_h(uint32_t h);

/* The render pose as RTPS/RTPT use it. */
struct PoseUse {
    bool pose_active;         // the integer pose matrix replaces the sums
    bool projective;          // the pose's projective paths may run
    bool double_transform;    // projective, renderer projective and double transform all hold
    bool renderer_projective; // only meaningful when projective
};
PoseUse pose_use();
const GteRenderPose& render_pose();
/* Step 1: the view offset added to TR (0 when the pose or the double transform is in force). */
int32_t view_offset(const PoseUse& use, int k);
/* Step 2: the pose and double transforms of the three sums (index 1..3). */
void transform_sums(const PoseUse& use, int64_t sum[4]);

/* Step 9: scales X for the display aspect or the dome; records SZ statistics, the dome
 * probe and the post-effect projection. Returns the ratio applied (1:1 when none);
 * aspect_applied tells which kind. */
Ratio scale_x(int64_t* x, uint32_t sz3, uint32_t h, int32_t ofx, int32_t ofy, bool replay, bool* aspect_applied);
/* The ratio of the homogeneous record's px (step 15). */
double projection_x_ratio(bool aspect_applied, uint32_t sz3);

/* Step 15: the geometry-correction store of one projected vertex. */
void correction_store(uint32_t sxy, int64_t x, int64_t y);
bool speculating();
bool correction_enabled();
uint32_t correction_generation();
/* Test seam: the correction table's generation G. */
void correction_set_generation_for_tests(uint32_t g);

/* Step 6/7 of the command: exact-zero NCLIP marker, frame-generation sources. */
void nclip_clear_exact_zero();
void nclip_memo_forget();
/* NCLIP's extension (steps 2 and 3 of the command); v is the 64-bit MAC0. */
struct NclipInput {
    uint32_t sxy[3];
    uint16_t sz[3]; /* SZ1..SZ3 */
    uint32_t h;     /* unscaled */
    int64_t mac0;
};
int64_t nclip_extend(const NclipInput& in);
bool fg_sources_enabled();
void fg_source_note(uint32_t sxy, uint32_t site, const int16_t v[3], const int16_t rt[9], const int32_t tr[3],
                    uint32_t h);

/* Test seams: the neighbours' answers the projection paths use (null restores them). */
using NeighbourQuery = int (*)(void);
void present_native_43_for_tests(NeighbourQuery q);
void precise_nclip_for_tests(NeighbourQuery q);
void renderer_projective_for_tests(NeighbourQuery q);
void netplay_for_tests(NeighbourQuery q);
int present_native_43();
int precise_nclip_requested();
int renderer_projective();
int netplay_active();

} // namespace psx::gte
#endif

#endif
