/* The OpenXR presentation layer of a build without an OpenXR runtime: every entry point
 * answers with a fixed result, the records keep their exact layout for plugins, and the
 * mod wrappers apply their refusals. Refusals return 0 without a message. */
#ifndef VDZ_RENDER_GL_OPENXR_LAYER_H
#define VDZ_RENDER_GL_OPENXR_LAYER_H

#include <stdint.h>

#include "machine/exported.h"
#include "render_gl/xr/vr_pose.h"

typedef struct OpenXrEyePose {
    float position_m[3];
    float orientation_xyzw[4];
} OpenXrEyePose;

typedef struct OpenXrStats {
    uint32_t compiled, enabled, initialized, running, state, tracking, frame_open;
    int32_t result, last_failure_result;
    const char* last_failure;
    uint64_t view_flags;
    const char* stage; /* null until the first enable or disable */
    uint64_t waits, submitted, empty, failures, predicted_time, session_generation, submitted_session_generation;
    float ipd_m, origin_up_dot;
    uint32_t origin_inversion_streak, origin_ambiguous;
    double units_per_meter;
    uint64_t gl_version, min_gl_version, max_gl_version;
    int64_t swapchain_format;
    const char* runtime;
    uint8_t reserved[120];
    OpenXrEyePose eye_pose[2];
    float fov_lrud[2][4];
    VrViewRecord view[2];
    uint64_t submitted_pair_id, submitted_guest_cycle, submitted_predicted_time;
    uint32_t submitted_layer;
    uint64_t quad_submitted;
    double quad_distance_m, quad_width_m, quad_height_m;
    uint32_t submitted_source;
    uint64_t native_submitted, submitted_native_frame, losses;
    uint32_t submitted_surfaces;
    uint64_t surface_uploads, surface_failures;
} OpenXrStats;

typedef struct OpenXrInputSnapshot {
    uint32_t size; /* 96 */
    uint32_t focused, active[2], synthetic;
    float stick[2][2];
    uint64_t sequence;
    float trigger[2], squeeze[2];
    uint32_t trigger_active[2], squeeze_active[2], buttons[2], buttons_active[2];
} OpenXrInputSnapshot;

typedef struct OpenXrHandPose {
    uint32_t active, flags;
    float position_m[3];
    float orientation_xyzw[4];
} OpenXrHandPose;

typedef struct OpenXrHands {
    uint32_t size; /* 240 */
    uint32_t focused, synthetic, origin_valid;
    uint64_t sequence, predicted_time;
    uint32_t age_ms;
    double origin_position_m[3];
    double origin_orientation_xyzw[4];
    OpenXrHandPose pose[2][2];
} OpenXrHands;

/* A quad image a mod places in the headset view. */
typedef struct OpenXrSurface {
    uint32_t size; /* 64 */
    uint32_t index, width, height, flags;
    float position[3];
    float orientation[4];
    float width_m, height_m;
    const uint8_t* pixels; /* width x height RGBA8 */
} OpenXrSurface;

/* Copies one eye (or the native picture) into a swapchain texture; 1 on success. */
typedef int (*OpenXrCopyFn)(int eye, uint32_t target, int width, int height);

#ifdef __cplusplus
static_assert(sizeof(OpenXrStats) == 864, "OpenXrStats layout");
static_assert(sizeof(OpenXrInputSnapshot) == 96, "OpenXrInputSnapshot layout");
static_assert(sizeof(OpenXrHands) == 240, "OpenXrHands layout");
static_assert(sizeof(OpenXrSurface) == 64, "OpenXrSurface layout");
#endif

PSX_BEGIN_DECLS

/* The layer. */
PSX_EXPORT int psx_openxr_enable(int on);
PSX_EXPORT void psx_openxr_shutdown(void);
PSX_EXPORT void psx_openxr_recenter(void);
PSX_EXPORT int psx_openxr_input(OpenXrInputSnapshot* snapshot);
PSX_EXPORT void psx_openxr_input_snapshot(OpenXrInputSnapshot* out);
PSX_EXPORT int psx_openxr_hands(OpenXrHands* hands);
PSX_EXPORT void psx_openxr_stats(OpenXrStats* out);
PSX_EXPORT int psx_openxr_session_active(void);
PSX_EXPORT int psx_openxr_surface_valid(const OpenXrSurface* surface);
PSX_EXPORT int psx_openxr_surface(const OpenXrSurface* surface);
PSX_EXPORT int psx_openxr_surface_get(uint32_t index, OpenXrSurface* out);
PSX_EXPORT int psx_openxr_begin(uint32_t width, uint32_t height, double units_per_meter);
PSX_EXPORT int psx_openxr_quad(double distance_m, double width_m, double height_m);
PSX_EXPORT int psx_openxr_view(uint32_t eye, VrViewRecord* out);
PSX_EXPORT int psx_openxr_end(int submit, OpenXrCopyFn copy);
PSX_EXPORT void psx_openxr_pair_metadata(uint64_t stamp, uint64_t guest_cycle);
PSX_EXPORT void psx_openxr_native_metadata(uint64_t frame, double distance_m, double width_m);
PSX_EXPORT int psx_openxr_interp_gate(int a, int b, int c, int d);
/* The statistics' stage, "off" while none is set; the hands record's sequence. */
PSX_EXPORT const char* psx_openxr_stage(void);
PSX_EXPORT uint64_t psx_openxr_hands_sequence(void);

/* The mod wrappers. */
PSX_EXPORT int psx_mod_openxr_enable(int on);
PSX_EXPORT void psx_mod_openxr_recenter(void);
PSX_EXPORT int psx_mod_openxr_quad(double distance_m, double width_m, double height_m);
PSX_EXPORT int psx_mod_openxr_surface(const OpenXrSurface* surface);
PSX_EXPORT int psx_mod_openxr_input(OpenXrInputSnapshot* snapshot);
PSX_EXPORT int psx_mod_openxr_hands(OpenXrHands* hands);
PSX_EXPORT int psx_mod_openxr_view(uint32_t eye, VrViewRecord* out);
PSX_EXPORT int psx_mod_openxr_native_surface(double distance_m, double width_m, double units_per_meter);
PSX_EXPORT int psx_mod_openxr_begin(uint32_t width, uint32_t height, double units_per_meter);
PSX_EXPORT int psx_mod_openxr_end(int submit);

/* The desktop mirror: 0 off, 1 left eye, 2 both side by side, 3 right eye. */
PSX_EXPORT int xr_mirror_mode(void);
PSX_EXPORT int xr_mirror_active(void);

/* The copy callbacks a layer with a runtime would call (GL context thread). */
PSX_EXPORT int openxr_copy_eye(int eye, uint32_t target, int width, int height);
PSX_EXPORT int openxr_copy_native(int ignored, uint32_t target, int width, int height);
PSX_EXPORT int openxr_color_draw(uint32_t texture, int width, int height, int flip, int to_linear, float gamma);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::gl {
/* The published surfaces (at most capacity); their count. */
int xr_published_surfaces(const OpenXrSurface** out, int capacity);
/* Deletes the copy callbacks' program, texture and vertex array (GL context thread). */
void openxr_copy_release();
} // namespace psx::gl
#endif

#endif
