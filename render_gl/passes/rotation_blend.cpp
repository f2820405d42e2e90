/*
 * Blends two 3x3 fixed-point rotation matrices and judges whether the step between them is
 * believable. Near-orthonormal inputs become quaternions, are interpolated along the shorter arc
 * and turned back into a matrix; if either input is not orthonormal, its entries are blended
 * directly while each changes little. Mirrored matrices are handled by negating the third row of
 * both, which works only when both are mirrored. The blend and the plausibility test share these
 * checks and read a limit that is not positive as pi.
 */
#include "render_gl/passes/rotation_blend.h"

#include <algorithm>
#include <cmath>

namespace psx::gl {

namespace {

constexpr double kOne = 4096.0;
constexpr double kPi = 3.14159265358979323846;

struct Quat {
    double w, x, y, z;
};

// Widened to 64 bits because three products of -32768 by itself sum to 3221225472, beyond a signed
// 32-bit int.
int64_t row_dot(const int16_t* m, int r, int s) {
    return (int64_t)m[3 * r] * m[3 * s] + (int64_t)m[3 * r + 1] * m[3 * s + 1] + (int64_t)m[3 * r + 2] * m[3 * s + 2];
}

// Picks the branch by trace or largest diagonal entry so the divisor s stays well away from zero.
// A half turn about z has diagonal -1, -1, 1 and trace -1; the last branch gives s = 4 and z = 1.
Quat to_quat(const int16_t in[9]) {
    double m[9];
    for (int i = 0; i < 9; ++i) m[i] = in[i] / kOne;
    Quat q{};
    const double trace = m[0] + m[4] + m[8];
    if (trace > 0) {
        const double s = 2.0 * std::sqrt(trace + 1.0);
        q = {s / 4, (m[7] - m[5]) / s, (m[2] - m[6]) / s, (m[3] - m[1]) / s};
    } else if (m[0] > m[4] && m[0] > m[8]) {
        const double s = 2.0 * std::sqrt(1.0 + m[0] - m[4] - m[8]);
        q = {(m[7] - m[5]) / s, s / 4, (m[1] + m[3]) / s, (m[2] + m[6]) / s};
    } else if (m[4] > m[8]) {
        const double s = 2.0 * std::sqrt(1.0 + m[4] - m[0] - m[8]);
        q = {(m[2] - m[6]) / s, (m[1] + m[3]) / s, s / 4, (m[5] + m[7]) / s};
    } else {
        const double s = 2.0 * std::sqrt(1.0 + m[8] - m[0] - m[4]);
        q = {(m[3] - m[1]) / s, (m[2] + m[6]) / s, (m[5] + m[7]) / s, s / 4};
    }
    const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (n > 0) q = {q.w / n, q.x / n, q.y / n, q.z / n};
    return q;
}

// Clamped before the cast so that rounding overshoot can't wrap: 1.0 gives 4096 and 9.0 gives
// 32767.
int16_t to_fixed(double v) {
    return (int16_t)round_half_away(std::clamp(v * kOne, -32768.0, 32767.0));
}

void from_quat(const Quat& q, int16_t out[9]) {
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    const double m[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
                         2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
                         2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
    for (int i = 0; i < 9; ++i) out[i] = to_fixed(m[i]);
}

void negate_third_row(int16_t m[9]) {
    // -(-32768) does not fit: the nearest that does.
    for (int i = 6; i < 9; ++i) m[i] = (int16_t)std::min(32767, -(int)m[i]);
}

// Proper rotations of both (third rows negated where mirrored); false when exactly one was.
bool proper_pair(const int16_t a[9], const int16_t b[9], int16_t pa[9], int16_t pb[9], bool* both_mirrored) {
    std::copy(a, a + 9, pa);
    std::copy(b, b + 9, pb);
    // A negative determinant marks a mirrored matrix, which no quaternion can represent; zero
    // counts as not mirrored.
    const bool ma = rotation_determinant(a) < 0, mb = rotation_determinant(b) < 0;
    if (ma) negate_third_row(pa);
    if (mb) negate_third_row(pb);
    *both_mirrored = ma && mb;
    return ma == mb;
}

double quat_dot(const Quat& a, const Quat& b) { return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z; }

// Allows each entry to move by at most 4096, which is 1.0 in this format.
bool within_element_step(const int16_t a[9], const int16_t b[9]) {
    for (int i = 0; i < 9; ++i)
        if (std::abs((int)b[i] - (int)a[i]) > 4096) return false;
    return true;
}

} // namespace

int64_t round_half_away(double v) { return (int64_t)std::llround(v); }

bool rotation_orthonormal(const int16_t m[9]) {
    for (int r = 0; r < 3; ++r) {
        const double len = std::sqrt((double)row_dot(m, r, r));
        // Row lengths may be off by 4 percent, so about 3932 to 4260 passes. The dot products
        // below get the same 4 percent, scaled by 4096 squared.
        if (std::fabs(len - kOne) > 163.84) return false;
    }
    const double limit = 0.04 * kOne * kOne;
    return std::fabs((double)row_dot(m, 0, 1)) <= limit && std::fabs((double)row_dot(m, 0, 2)) <= limit &&
           std::fabs((double)row_dot(m, 1, 2)) <= limit;
}

int64_t rotation_determinant(const int16_t m[9]) {
    const int64_t a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// Angle in radians, or -1 when exactly one matrix is mirrored. The absolute value is needed
// because q and -q are the same rotation, and the cap at 1 keeps rounding from pushing acos out of
// its domain.
double rotation_turn(const int16_t a[9], const int16_t b[9]) {
    int16_t pa[9], pb[9];
    bool both_mirrored = false;
    if (!proper_pair(a, b, pa, pb, &both_mirrored)) return -1.0;
    const double d = std::fabs(quat_dot(to_quat(pa), to_quat(pb)));
    return 2.0 * std::acos(std::min(d, 1.0));
}

bool blend_rotation(const int16_t a[9], const int16_t b[9], double t, double limit, int16_t out[9]) {
    // Written as a negation so that NaN also falls back to pi.
    if (!(limit > 0)) limit = kPi;
    if (rotation_orthonormal(a) && rotation_orthonormal(b)) {
        int16_t pa[9], pb[9];
        bool both_mirrored = false;
        if (proper_pair(a, b, pa, pb, &both_mirrored)) {
            const Quat qa = to_quat(pa);
            Quat qb = to_quat(pb);
            double d = quat_dot(qa, qb);
            // Flipping one quaternion leaves its rotation unchanged but makes the blend take the
            // shorter way round.
            if (d < 0) {
                qb = {-qb.w, -qb.x, -qb.y, -qb.z};
                d = -d;
            }
            const double theta = std::acos(std::min(d, 1.0));
            if (2.0 * theta <= limit) {
                double wa = 1.0 - t, wb = t;
                // Near zero the sine ratio would divide by almost nothing, so plain linear weights
                // stay. For a quarter turn at t = 0.5, theta is pi/4 and both weights are about
                // 0.541.
                if (theta > 0.000001) {
                    const double s = std::sin(theta);
                    wa = std::sin((1.0 - t) * theta) / s;
                    wb = std::sin(t * theta) / s;
                }
                const Quat q{wa * qa.w + wb * qb.w, wa * qa.x + wb * qb.x, wa * qa.y + wb * qb.y,
                             wa * qa.z + wb * qb.z};
                from_quat(q, out);
                // Undoes the negation made by proper_pair, so the result is mirrored like its
                // inputs.
                if (both_mirrored) negate_third_row(out);
                return true;
            }
        }
    } else if (within_element_step(a, b)) {
        for (int i = 0; i < 9; ++i) out[i] = to_fixed((a[i] + (double)(b[i] - a[i]) * t) / kOne);
        return true;
    }
    // Reached when the turn exceeds the limit, just one matrix is mirrored, or a direct blend
    // would step too far. The caller gets b unchanged and false.
    std::copy(b, b + 9, out);
    return false;
}

bool rotation_change_plausible(const int16_t a[9], const int16_t b[9], double limit) {
    if (!(limit > 0)) limit = kPi;
    if (!(rotation_orthonormal(a) && rotation_orthonormal(b))) return within_element_step(a, b);
    const double turn = rotation_turn(a, b);
    // A change of mirroring has no angle, so it passes only under a limit of a full 2 pi or more.
    if (turn < 0) return limit >= 2.0 * kPi;
    return turn <= limit;
}

} // namespace psx::gl
