/*
 * Turns a headset eye pose and a reference pose into the rotation, translation and projection of a
 * GTE-style view. Both entry points first turn the two quaternions into matrices, then combine
 * them by transpose and change axes with F. One maps reference space into the eye, and the other
 * gives the inverse, the eye placed in reference space. Results are built in locals and copied out
 * after the last check. Nothing is kept between calls.
 */
#include "render_gl/xr/vr_pose.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace psx::gl {

bool vr_quat_to_matrix(const double q[4], double m[9]) {
    if (!q) return false;
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(q[i])) return false;
    // Slight drift is normalised away: (0, 0, 0, 1.2) has squared norm 1.44 and gives the
    // identity, while (0, 0, 0, 0.7) has 0.49 and is refused. Huge finite components that overflow
    // to infinity fail the same range test.
    const double n2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    if (!(n2 >= 0.5 && n2 <= 1.5)) return false;
    const double n = std::sqrt(n2);
    const double x = q[0] / n, y = q[1] / n, z = q[2] / n, w = q[3] / n;
    m[0] = 1 - 2 * (y * y + z * z);
    m[1] = 2 * (x * y - z * w);
    m[2] = 2 * (x * z + y * w);
    m[3] = 2 * (x * y + z * w);
    m[4] = 1 - 2 * (x * x + z * z);
    m[5] = 2 * (y * z - x * w);
    m[6] = 2 * (x * z - y * w);
    m[7] = 2 * (y * z + x * w);
    m[8] = 1 - 2 * (x * x + y * y);
    return true;
}

// The cast is undefined outside int32_t, so callers must bound v first.
int32_t vr_round(double v) { return static_cast<int32_t>(std::round(v)); } // std::round: halves away

} // namespace psx::gl

namespace {

using psx::gl::vr_quat_to_matrix;
using psx::gl::vr_round;

constexpr double kMaxTranslation = 65536.0;
// Keeps the Q16 values inside int32_t: 32767 * 65536 = 2147418112.
constexpr double kMaxProjection = 32767.0;
// Just under pi/2, where the tangent would blow up and change sign.
constexpr double kMaxFovAngle = 1.56;
// F = diag(1, -1, -1): the GTE's axes, y down and z forward.
constexpr double kFlip[3] = {1.0, -1.0, -1.0};

bool finite3(const double* v) { return v && std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

bool units_ok(double units) { return std::isfinite(units) && units >= 1.0 && units <= 65536.0; }

// a^T * b for 3x3 row-major matrices.
void transpose_times(const double* a, const double* b, double* out) {
    // The transpose of a rotation is its inverse, so this expresses b in a's frame. out must not
    // overlap a or b, which are still being read.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[r * 3 + c] = a[0 * 3 + r] * b[0 * 3 + c] + a[1 * 3 + r] * b[1 * 3 + c] + a[2 * 3 + r] * b[2 * 3 + c];
}

// F * m * F.
void flip_both(const double* m, double* out) {
    // Entries that mix x with y or z change sign; the rest keep theirs, as two minus signs cancel.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[r * 3 + c] = kFlip[r] * m[r * 3 + c] * kFlip[c];
}

// units * F * a^T * d; false when a component leaves the translation range.
bool translation(const double* a, const double* d, double units, double* t) {
    for (int r = 0; r < 3; ++r) {
        const double v = a[0 * 3 + r] * d[0] + a[1 * 3 + r] * d[1] + a[2 * 3 + r] * d[2];
        t[r] = units * kFlip[r] * v;
        // Finite positions can still overflow when subtracted or scaled, so the result is tested
        // too. t may be partly written on failure, hence the callers pass a local.
        if (!std::isfinite(t[r]) || std::fabs(t[r]) > kMaxTranslation) return false;
    }
    return true;
}

} // namespace

extern "C" {

int vr_pose_to_view(const double eye_orientation[4], const double eye_position[3], const double ref_orientation[4],
                    const double ref_position[3], const double fov[4], int width, int height, VrViewRecord* out,
                    double units_per_meter) {
    double e[9], r[9];
    if (!out || !vr_quat_to_matrix(eye_orientation, e) || !vr_quat_to_matrix(ref_orientation, r)) return 0;
    if (height < 1 || height > 512 || width < 1 || width > 1024 || !units_ok(units_per_meter)) return 0;
    if (!finite3(eye_position) || !finite3(ref_position) || !fov) return 0;
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(fov[i]) || std::fabs(fov[i]) >= kMaxFovAngle) return 0;

    const double tl = std::tan(fov[0]), tr = std::tan(fov[1]), tu = std::tan(fov[2]), td = std::tan(fov[3]);
    // Refuses swapped or nearly equal edges, which also keeps the divisors below away from zero.
    if (!(tr - tl > 0.05) || !(tu - td > 0.05)) return 0;

    // Points from the eye to the reference: with identity orientations, 1000 units per metre and
    // the eye 0.1 m up, y becomes +100, downwards on the GTE.
    const double d[3] = {ref_position[0] - eye_position[0], ref_position[1] - eye_position[1],
                         ref_position[2] - eye_position[2]};
    double t[3];
    if (!translation(e, d, units_per_meter, t)) return 0;

    const double fx = width / (tr - tl), fy = height / (tu - td);
    // Offset of the optical axis from the picture's centre. With width 320 and tangents -1 and
    // 0.6, fx is 200 and cx is 200 - 160 = 40; a symmetric view gives 0.
    const double cx = -tl * fx - width / 2.0, cy = tu * fy - height / 2.0;
    for (double v : {fx, fy, cx, cy})
        if (!std::isfinite(v) || std::fabs(v) > kMaxProjection) return 0;

    double er[9], m[9];
    transpose_times(e, r, er);
    flip_both(er, m);

    VrViewRecord rec;
    std::memset(&rec, 0, sizeof rec);
    rec.size = static_cast<int32_t>(sizeof(VrViewRecord));
    for (int i = 0; i < 9; ++i) {
        rec.rotation[i] = vr_round(4096.0 * m[i]);
        rec.rotation_f[i] = m[i];
    }
    for (int i = 0; i < 3; ++i) {
        rec.translation[i] = vr_round(t[i]);
        rec.translation_f[i] = t[i];
    }
    rec.one = 1;
    rec.zero = 0;
    rec.projection[0] = vr_round(65536.0 * fx);
    rec.projection[1] = vr_round(65536.0 * fy);
    rec.projection[2] = vr_round(65536.0 * cx);
    rec.projection[3] = vr_round(65536.0 * cy);
    rec.projection_valid = 1;
    *out = rec;
    return 1;
}

int vr_pose_to_transform(const double eye_orientation[4], const double eye_position[3],
                         const double ref_orientation[4], const double ref_position[3], double rotation_out[9],
                         double translation_out[3], double units_per_meter) {
    double e[9], r[9];
    if (!rotation_out || !translation_out) return 0;
    if (!vr_quat_to_matrix(eye_orientation, e) || !vr_quat_to_matrix(ref_orientation, r)) return 0;
    if (!units_ok(units_per_meter) || !finite3(eye_position) || !finite3(ref_position)) return 0;
    // The opposite difference to vr_pose_to_view, taken into the reference's frame: an eye 0.1 m
    // up gives y = -100 at 1000 units per metre.
    const double d[3] = {eye_position[0] - ref_position[0], eye_position[1] - ref_position[1],
                         eye_position[2] - ref_position[2]};
    double t[3];
    if (!translation(r, d, units_per_meter, t)) return 0;
    double re[9], m[9];
    transpose_times(r, e, re);
    flip_both(re, m);
    std::memcpy(rotation_out, m, sizeof m);
    std::memcpy(translation_out, t, sizeof t);
    return 1;
}

} // extern "C"
