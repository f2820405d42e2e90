#include "render_vk/vk_texture_rules.h"

#include <algorithm>
#include <cstdint>

namespace psx::vk {

namespace {

// A range inside one 256-texel block keeps its texels; one crossing blocks wraps, so every
// texel may be sampled.
void block_rule(int lo, int hi, int& out_lo, int& out_hi) {
    if ((lo ^ hi) < 256) {
        out_lo = lo & 255;
        out_hi = hi & 255;
    } else {
        out_lo = 0;
        out_hi = 255;
    }
}

// Sign of the attribute's gradient along the one screen axis it follows; 0 when it runs
// diagonally or the triangle has no area.
int gradient_sign(const int x[3], const int y[3], const int a[3], int64_t area) {
    if (area == 0) return 0;
    const int64_t gx = (int64_t)a[0] * (y[1] - y[2]) + (int64_t)a[1] * (y[2] - y[0]) + (int64_t)a[2] * (y[0] - y[1]);
    const int64_t gy = (int64_t)a[0] * (x[2] - x[1]) + (int64_t)a[1] * (x[0] - x[2]) + (int64_t)a[2] * (x[1] - x[0]);
    int64_t g = 0;
    if (gx == 0)
        g = gy;
    else if (gy == 0)
        g = gx;
    const int sign = g > 0 ? 1 : g < 0 ? -1 : 0;
    return area < 0 ? -sign : sign;
}

// Drops the texel one past the end the attribute runs towards.
void axis_range(const int a[3], int g, int& lo, int& hi) {
    int mn = std::min({a[0], a[1], a[2]}), mx = std::max({a[0], a[1], a[2]});
    if (g > 0 && mx > mn) --mx;
    if (g < 0 && mx > mn) ++mn;
    block_rule(mn, mx, lo, hi);
}

} // namespace

TriangleTexture triangle_texture(const int x[3], const int y[3], const int u[3], const int v[3], bool perspective) {
    TriangleTexture t{};
    if (perspective) {
        axis_range(u, 0, t.clamp.u0, t.clamp.u1);
        axis_range(v, 0, t.clamp.v0, t.clamp.v1);
        return t;
    }
    const int64_t area = (int64_t)(x[1] - x[0]) * (y[2] - y[0]) - (int64_t)(x[2] - x[0]) * (y[1] - y[0]);
    const int gu = gradient_sign(x, y, u, area), gv = gradient_sign(x, y, v, area);
    axis_range(u, gu, t.clamp.u0, t.clamp.u1);
    axis_range(v, gv, t.clamp.v0, t.clamp.v1);
    t.shift_u = gu < 0;
    t.shift_v = gv < 0;
    return t;
}

SpriteAxis sprite_axis(int a0, int a1) {
    int mn = std::min(a0, a1), mx = std::max(a0, a1);
    if (a1 > a0 && mx > mn) --mx;
    if (a1 < a0 && mx > mn) ++mn;
    SpriteAxis s{};
    block_rule(mn, mx, s.lo, s.hi);
    s.a0 = a1 < a0 ? a0 + 1 : a0;
    s.a1 = a1 < a0 ? a1 + 1 : a1;
    return s;
}

} // namespace psx::vk
