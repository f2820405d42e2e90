/*
 * Holds the integer arithmetic of the squash and the corner test for quads; the transforms leave
 * their arguments untouched, and those with a result return 0.
 */
#include "gpu/widescreen_transforms.h"

#include <algorithm>

#include "gpu/seams/enhance.h"

namespace psx::gpu {

bool squash_active(int32_t* n, int32_t* d) {
    // Both outputs are read back on the next line, so neither pointer may be null, and they are
    // passed on even when the answer is false.
    psx::ws::squash_ratio(n, d);
    return *n != *d && !gpu_ws_present_native_43();
}

int32_t squash_x(int32_t x, int32_t a, int32_t n, int32_t d) {
    if (n == 0) return a;
    const int32_t dist = x - a;
    // Division truncates towards zero, so half of n is added with the sign of the distance to
    // round both sides alike: at 4:3 about 0, 10 gives 8 and -10 gives -8.
    const int32_t s = dist < 0 ? -1 : 1;
    return a + (dist * d + s * (n / 2)) / n;
}

int32_t squash_size(int32_t w, int32_t n, int32_t d) {
    if (n == 0) return 1;
    return std::max<int32_t>(1, (w * d + n / 2) / n);
}

} // namespace psx::gpu

extern "C" {

int ws_auto_ui_transform_part(int32_t*, int32_t*, int) { return 0; }
void ws_auto_ui_transform_quad(int32_t*, int32_t*) {}
int ws_auto_ui_transform_rect(int32_t*, int32_t*, int32_t*, int32_t*) { return 0; }
int32_t ws_sprt_fixed_transform(int32_t*, int32_t*, int32_t, int32_t*) { return 0; }
int32_t ws_nw_hud_shift(int32_t, int32_t) { return 0; }
void ws_nw_hud_shift_vertices(int32_t*, int) {}
int ws_nw_radial_mask_transform(int32_t*, int32_t*) { return 0; }
void ws_nw_backdrop_stretch_quad(int32_t*, int32_t*) {}
void ws_screen_transform_quad(int32_t*) {}
void ws_expand_fullscreen_rect(int32_t*, int32_t, int32_t*, int32_t) {}

int ws_axis_aligned_quad(const int32_t xs[4], const int32_t ys[4]) {
    const int32_t x_lo = *std::min_element(xs, xs + 4), x_hi = *std::max_element(xs, xs + 4);
    const int32_t y_lo = *std::min_element(ys, ys + 4), y_hi = *std::max_element(ys, ys + 4);
    unsigned corners = 0;
    // Vertex order is free, but each corner must occur once. A repeated corner leaves a bit unset,
    // as does zero width or height, where the earlier branches take the vertices of the later
    // ones.
    for (int i = 0; i < 4; ++i) {
        if (xs[i] == x_lo && ys[i] == y_lo)
            corners |= 1;
        else if (xs[i] == x_hi && ys[i] == y_lo)
            corners |= 2;
        else if (xs[i] == x_lo && ys[i] == y_hi)
            corners |= 4;
        else if (xs[i] == x_hi && ys[i] == y_hi)
            corners |= 8;
        else
            return 0;
    }
    return corners == 15 ? 1 : 0;
}

} // extern "C"
