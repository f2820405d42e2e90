// Projected triangles: clipped in homogeneous coordinates so geometry behind the camera or
// far outside the picture never reaches the rasteriser, then drawn through the textured batch.
#include "render_gl/draw/projected_triangles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render_gl/vram/coherence_neighbours.h"
#include "render_gl/draw/gl_batch.h"
#include "render_gl/draw/gl_draw_hooks.h"
#include "render_gl/draw/gl_draw_state.h"
#include "render_gl/context/gl_entry.h"
#include "render_gl/context/gl_state.h"

namespace psx::gl {

namespace {

// Clips a triangle given in homogeneous coordinates, splits what remains into a fan and sends each
// piece to the textured batch after dividing by w. A vertex is eight doubles: x, y, w, two texture
// coordinates and three colours. The exact positions and 1/w travel in s_draw beside the rounded
// arguments, under flags raised for each piece and lowered after it. In recording mode the
// triangle may be stored instead of drawn.
constexpr int kMaxClipped = 16;

// Signed distance of a vertex to plane p (0: w >= 1, 1..4: left, right, top, bottom).
double plane_distance(const double* v, int p, const double* bounds) {
    // The sides are compared as x against left * w, which needs no division. For x 500, w 2 and
    // left 300 the distance is -100: outside, as the screen x is 250. This holds only for positive
    // w, so plane 0 has to be clipped first.
    switch (p) {
        case 0: return v[2] - 1.0;
        case 1: return v[0] - bounds[0] * v[2];
        case 2: return bounds[1] * v[2] - v[0];
        case 3: return v[1] - bounds[2] * v[2];
        default: return bounds[3] * v[2] - v[1];
    }
}

void clear_triangle_flags() {
    s_draw.precise = false;
    s_draw.perspective = false;
    s_draw.projected_uv = false;
    s_draw.depth = false;
}

} // namespace

// Cuts the polygon by one plane after another, each pass reading the previous result. A triangle
// gains at most one vertex per plane, so it ends with no more than 8. The return value is 0 when
// nothing remains, and capacity cuts off any excess.
int clip_projected(const double (*in)[8], int n, double left, double right, double top, double bottom,
                   double (*out)[8], int capacity) {
    const double bounds[4] = {left, right, top, bottom};
    double a[kMaxClipped][8], b[kMaxClipped][8];
    n = std::min(n, kMaxClipped);
    std::memcpy(a, in, sizeof(double) * 8 * static_cast<size_t>(n));
    double (*src)[8] = a;
    double (*dst)[8] = b;
    for (int p = 0; p < 5 && n > 0; ++p) {
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const double* prev = src[(i + n - 1) % n];
            const double* cur = src[i];
            const double dp = plane_distance(prev, p, bounds), dc = plane_distance(cur, p, bounds);
            if ((dp >= 0) != (dc >= 0) && m < kMaxClipped) {
                // Where the edge crosses the plane: distances 3 and -1 give t = 0.75. All eight
                // values are interpolated before the division by w, which keeps texture and colour
                // correct in perspective.
                const double t = dp / (dp - dc);
                for (int k = 0; k < 8; ++k) dst[m][k] = prev[k] + t * (cur[k] - prev[k]);
                ++m;
            }
            if (dc >= 0 && m < kMaxClipped) {
                std::memcpy(dst[m], cur, sizeof(double) * 8);
                ++m;
            }
        }
        n = m;
        // After the swap src holds the newest polygon, and the final copy relies on that.
        std::swap(src, dst);
    }
    n = std::min(n, capacity);
    std::memcpy(out, src, sizeof(double) * 8 * static_cast<size_t>(n));
    return n;
}

} // namespace psx::gl

using namespace psx::gl;

extern "C" {

int gl_renderer_projective_supported(void) {
    if (!s_gl_ready) return 0;
    if (pass_open()) return 1;
    return wide_target_active() && !s_hd_mode && !s_cpu_auth_dual && !s_depth24_active ? 1 : 0;
}

void gl_renderer_draw_projected_triangle(const double* v0, const double* v1, const double* v2, int page, int clut_x,
                                         int clut_y, int raw, int semi_mode, int perspective) {
    if (rt_record_mode()) {
        if (rt_record_projected_triangle(v0, v1, v2, page, clut_x, clut_y, raw, semi_mode, perspective)) return;
        // The recorder did not take the triangle, so the GL context is entered and it is drawn
        // now.
        gl_entry("projected_oversize");
    }
    if (!s_gl_ready) return;
    int width = 0, margin = 0, target_x = 0;
    wide_target_active(&width, &margin, &target_x);
    const int anchor = wide_view_anchor();
    // The union of the draw area and the target's columns, moved into drawing coordinates. One
    // extra pixel on each side keeps the cut edges out of the visible picture.
    const double left = std::min(s_draw.area_x0, target_x - margin - anchor) - 1;
    const double right = std::max(s_draw.area_x1 + 1, target_x + width - margin - anchor) + 1;
    const double top = s_draw.area_y0 - 1, bottom = s_draw.area_y1 + 1;

    double in[3][8];
    std::memcpy(in[0], v0, sizeof in[0]);
    std::memcpy(in[1], v1, sizeof in[1]);
    std::memcpy(in[2], v2, sizeof in[2]);
    // The texture range comes from the unclipped vertices, in the order lowest u, lowest v,
    // highest u, highest v, so each piece passes the same range.
    int bounds[4] = {static_cast<int>(in[0][3]), static_cast<int>(in[0][4]), static_cast<int>(in[0][3]),
                     static_cast<int>(in[0][4])};
    for (int i = 1; i < 3; ++i) {
        bounds[0] = std::min(bounds[0], static_cast<int>(in[i][3]));
        bounds[1] = std::min(bounds[1], static_cast<int>(in[i][4]));
        bounds[2] = std::max(bounds[2], static_cast<int>(in[i][3]));
        bounds[3] = std::max(bounds[3], static_cast<int>(in[i][4]));
    }
    double poly[16][8];
    const int n = clip_projected(in, 3, left, right, top, bottom, poly, 16);
    // A fan around the first vertex: five vertices give three triangles, and fewer than three draw
    // nothing.
    for (int i = 1; i + 1 < n; ++i) {
        const double* tri[3] = {poly[0], poly[i], poly[i + 1]};
        int x[3], y[3], u[3], v[3];
        float colour[9];
        for (int k = 0; k < 3; ++k) {
            const double* p = tri[k];
            const double sx = p[0] / p[2], sy = p[1] / p[2];
            s_draw.px[k] = static_cast<float>(sx);
            s_draw.py[k] = static_cast<float>(sy);
            s_draw.q[k] = static_cast<float>(1.0 / p[2]);
            s_draw.pu[k] = static_cast<float>(p[3]);
            s_draw.pv[k] = static_cast<float>(p[4]);
            // Floor rather than a plain cast, since a cast rounds towards zero: -0.5 must become
            // -1, not 0.
            x[k] = static_cast<int>(std::floor(sx));
            y[k] = static_cast<int>(std::floor(sy));
            u[k] = static_cast<int>(p[3]);
            v[k] = static_cast<int>(p[4]);
            colour[k * 3 + 0] = static_cast<float>(p[5]);
            colour[k * 3 + 1] = static_cast<float>(p[6]);
            colour[k * 3 + 2] = static_cast<float>(p[7]);
        }
        s_draw.precise = true;
        s_draw.perspective = perspective != 0;
        s_draw.projected_uv = true;
        s_draw.depth = false;
        gpu_textured_triangle(x, y, u, v, colour, static_cast<uint16_t>(page), clut_x, clut_y, raw != 0, semi_mode,
                              bounds);
        clear_triangle_flags();
    }
    // Also reached when clipping left nothing, so stale flags never reach the next ordinary
    // triangle.
    clear_triangle_flags();
}

} // extern "C"
