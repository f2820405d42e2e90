// Blending two guest rotations (3x3, 4.12 fixed point, row order): quaternion slerp for
// orthonormal pairs, element-wise for the rest. Shared by motion blending and projection
// replay. Pure functions.
#pragma once

#include <cstdint>

namespace psx::gl {

// Every row's length within 4 % of 1.0 and every pair of rows nearly perpendicular.
bool rotation_orthonormal(const int16_t m[9]);
// Exact: each product fits in 48 bits.
int64_t rotation_determinant(const int16_t m[9]);

// The turn between two rotations (2 acos |q_a . q_b|), when both are orthonormal with
// determinants of one sign; -1 when the signs differ. Both must be orthonormal.
double rotation_turn(const int16_t a[9], const int16_t b[9]);

// The blend at t (0 = a, 1 = b) into out: true when blended; false leaves out = b. limit is
// the largest turn that slerps (not > 0: pi).
bool blend_rotation(const int16_t a[9], const int16_t b[9], double t, double limit, int16_t out[9]);

// Whether a rotation that went from a to b in one step is plausible for a turn limit (not
// > 0: pi): a mirror against a normal rotation only when the limit reaches 2 pi.
bool rotation_change_plausible(const int16_t a[9], const int16_t b[9], double limit);

// Rounds to the nearest integer, halves away from zero.
int64_t round_half_away(double v);

} // namespace psx::gl
