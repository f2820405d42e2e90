// The console's texture-coordinate decisions for the textured batch: which texels a primitive
// may sample (its clamp rectangle) and the one-texel shift of mirrored mappings. Pure, so the
// tests check them without a device.
#pragma once

namespace psx::vk {

// Inclusive texel range per axis.
struct ClampRect {
    int u0, v0, u1, v1;
};

struct TriangleTexture {
    ClampRect clamp;
    bool shift_u, shift_v; // add 1 to all three u (v): the attribute falls along its axis
};

// A triangle at integer positions x, y with texture coordinates u, v. A perspective triangle
// takes the plain range of its coordinates and is never shifted.
TriangleTexture triangle_texture(const int x[3], const int y[3], const int u[3], const int v[3], bool perspective);

// One axis of a sprite running from a0 at its left (top) edge to a1 at its right (bottom).
struct SpriteAxis {
    int lo, hi; // clamp range
    int a0, a1; // vertex coordinates
};
SpriteAxis sprite_axis(int a0, int a1);

} // namespace psx::vk
