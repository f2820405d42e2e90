// Rotation helpers the camera fit, placement and the affine transforms share.
#pragma once

#include <algorithm>
#include <cmath>

namespace psx::gl::fgcam {

// Row-major: m[i][j] is row i, column j, and vectors multiply from the right as columns.
struct Mat3 {
    double m[3][3];
};
struct Vec3 {
    double x, y, z;
};

// Expects a unit quaternion and does not normalise, so another length would scale the result as
// well as turn it. (1, 0, 0, 0) gives the identity.
inline Mat3 quat_matrix(double w, double x, double y, double z) {
    return Mat3{{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                 {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                 {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}}};
}

inline Vec3 mul(const Mat3& r, const Vec3& v) {
    return {r.m[0][0] * v.x + r.m[0][1] * v.y + r.m[0][2] * v.z, r.m[1][0] * v.x + r.m[1][1] * v.y + r.m[1][2] * v.z,
            r.m[2][0] * v.x + r.m[2][1] * v.y + r.m[2][2] * v.z};
}

// For a rotation the transpose is the inverse, so this undoes mul(r, v) without building a second
// matrix.
inline Vec3 mul_transposed(const Mat3& r, const Vec3& v) {
    return {r.m[0][0] * v.x + r.m[1][0] * v.y + r.m[2][0] * v.z, r.m[0][1] * v.x + r.m[1][1] * v.y + r.m[2][1] * v.z,
            r.m[0][2] * v.x + r.m[1][2] * v.y + r.m[2][2] * v.z};
}

inline Mat3 mul(const Mat3& a, const Mat3& b) {
    // The sums below accumulate with +=, so the zero initialisation is required.
    Mat3 out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) out.m[i][j] += a.m[i][k] * b.m[k][j];
    return out;
}

inline Mat3 transposed(const Mat3& a) {
    Mat3 out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out.m[i][j] = a.m[j][i];
    return out;
}

// The rotation of q = (w, x, y, z) taken t of the way from the identity.
inline Mat3 partial_rotation(const double q[4], double t) {
    // Rounding can push |w| slightly above 1, where acos would return NaN.
    const double aw = std::min(std::fabs(q[0]), 1.0);
    const double phi = std::acos(aw);
    const double s = std::sqrt(std::max(1 - aw * aw, 0.0));
    // Near the identity the axis would be divided by almost zero. The negated test also sends NaN
    // here.
    if (!(s > 1e-9)) return quat_matrix(1, 0, 0, 0);
    // q and -q are the same rotation; flipping a negative w takes the shorter way round. For a 90
    // degree turn, phi is 45 degrees, so t = 0.5 yields a 45 degree turn.
    const double sign = q[0] < 0 ? -1.0 : 1.0;
    const double k = std::sin(t * phi) / s * sign;
    return quat_matrix(std::cos(t * phi), q[1] * k, q[2] * k, q[3] * k);
}

} // namespace psx::gl::fgcam
