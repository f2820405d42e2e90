/* The camera fit behind generated frames: the rigid camera motion between two recorded
 * frames A and B per view (draw-area rectangle), found from the view-space positions of the
 * vertices both share, then B's vertices moved to a phase between the two. No GL; the caller
 * owns every buffer. */
#ifndef VDZ_RENDER_GL_FG_CAMERA_FIT_H
#define VDZ_RENDER_GL_FG_CAMERA_FIT_H

#include <stdint.h>

#include "machine/exported.h"
#include "render_gl/framegen/fg_prims.h"

PSX_BEGIN_DECLS

#define FG_CAM_VIEWS 4

typedef struct CamFitParams {
    uint32_t iterations;
    float inlier_tolerance; /* pixels */
    float min_inlier_share;
    uint32_t min_count;
    float max_turn; /* radians */
    float max_move; /* share of the view's median depth */
    float object_share;
    uint32_t partial_success;
    uint32_t small_view_freeze;
} CamFitParams;

typedef struct CamFitView {
    uint32_t key;
    uint32_t sources;
    uint32_t pairs;
    uint32_t inliers;
    uint32_t ok;
    float rect[4];
    double q[4]; /* w, x, y, z: maps A to B as R·a + T */
    double t[3];
    const char* why;
} CamFitView;

typedef struct CamFitResult {
    uint32_t verdict; /* 1: success */
    uint32_t small_view_freeze;
    const char* why;
    uint32_t views;
    uint32_t prims;
    uint32_t place_camera, place_object, place_neighbour, place_unchanged;
    uint32_t clamped, guessed;
    CamFitView view[FG_CAM_VIEWS];
} CamFitResult;

enum { CAM_UNCHANGED = 0, CAM_CAMERA = 1, CAM_OBJECT = 2, CAM_NEIGHBOUR = 3 };

typedef struct CamVertex {
    uint8_t placement;
    int8_t view; /* -1: none */
    uint8_t matched;
    float x, y, z; /* A's view-space position (object placement) */
} CamVertex;

typedef struct CamEdgeGaps {
    float side[FG_CAM_VIEWS][4]; /* left, top, right, bottom */
} CamEdgeGaps;

/* One vertex with a source, as the fit pairs them. */
typedef struct CamEntry {
    uint32_t id;
    float x, y, z, h;
} CamEntry;

PSX_EXPORT void fg_cam_defaults(CamFitParams* p);
/* Orders entries by id, then x, y, z. */
PSX_EXPORT int src_cmp(const void* a, const void* b);
/* The distinct entries of one view; `entries` holds three per primitive. */
PSX_EXPORT int gather(const FgPrimList* list, uint32_t view_key, CamEntry* entries);
/* Least-squares rigid motion dst ≈ R·src + T over the indexed points; out: w, x, y, z, tx, ty, tz. */
PSX_EXPORT int fit_rigid(const float* src, const float* dst, const int* indices, int count, double* out);
/* 1 on success; `vertices` holds three per primitive of the larger list. */
PSX_EXPORT int fg_cam_fit(const FgPrimList* a, const FgPrimList* b, const CamFitParams* p, CamFitResult* r,
                          CamVertex* vertices);
/* B's screen positions at phase t (0: A, 1: B) into xs, ys; gaps may be null. */
PSX_EXPORT void fg_cam_place(const FgPrimList* b, CamFitResult* r, const CamVertex* vertices, float* xs, float* ys,
                             CamEdgeGaps* gaps, double t);
PSX_EXPORT int fg_view_affine(const CamFitResult* r, int view, float* matrix, float* offset, double t);
PSX_EXPORT int fg_view_affine_older(const CamFitResult* r, int view, float* matrix, float* offset, double t);
/* 2D primitives (no sources) that moved at most d pixels move by f of the way to `other`. */
PSX_EXPORT void fg_hud_lerp(const FgPrimList* cur, const FgPrimList* other, float* xs, float* ys, float f, float d);
PSX_EXPORT void fg_hud_match(const FgPrimList* cur, const FgPrimList* other, uint8_t* flags, float d);

PSX_END_DECLS

#endif
