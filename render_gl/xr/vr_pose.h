/* Head-tracking poses to a GTE-style fixed-point view, for compiled game code and plugins.
 * Plain arithmetic: no GL, no state. */
#ifndef VDZ_RENDER_GL_VR_POSE_H
#define VDZ_RENDER_GL_VR_POSE_H

#include <stdint.h>

#include "machine/exported.h"

/* One eye's view: rotation in Q12 (row-major), translation in units, projection in Q16
 * (fx, fy, cx, cy), then the same rotation and translation unrounded. */
typedef struct VrViewRecord {
    int32_t size; /* 176 */
    int32_t rotation[9];
    int32_t translation[3];
    int32_t one, zero;
    int32_t projection[4];
    int32_t projection_valid;
    double rotation_f[9];
    double translation_f[3];
} VrViewRecord;

#ifdef __cplusplus
static_assert(sizeof(VrViewRecord) == 176, "VrViewRecord layout");
#endif

PSX_BEGIN_DECLS

/* Orientations are x, y, z, w; positions metres; fov left, right, up, down in radians.
 * 1 with out filled, 0 (out untouched) for any input or result out of range. */
PSX_EXPORT int vr_pose_to_view(const double eye_orientation[4], const double eye_position[3],
                               const double ref_orientation[4], const double ref_position[3], const double fov[4],
                               int width, int height, VrViewRecord* out, double units_per_meter);
/* The eye relative to the reference as a row-major rotation and a translation in units. */
PSX_EXPORT int vr_pose_to_transform(const double eye_orientation[4], const double eye_position[3],
                                    const double ref_orientation[4], const double ref_position[3],
                                    double rotation_out[9], double translation_out[3], double units_per_meter);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::gl {
/* The rotation of a quaternion (x, y, z, w) after normalising; false for a non-finite
 * component or a squared norm outside 0.5..1.5. */
bool vr_quat_to_matrix(const double q[4], double m[9]);
/* Nearest, halves away from zero. */
int32_t vr_round(double v);
} // namespace psx::gl
#endif

#endif
