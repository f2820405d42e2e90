// PGXP depth: which triangles are depth-tested, when the depth buffer is cleared and why, the
// GL state around depth-tested batches and the depth code each precise vertex carries.
#include "render_gl/draw/pgxp_depth.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "render_gl/draw/gl_batch.h"
#include "render_gl/draw/gl_draw_hooks.h"
#include "render_gl/draw/gl_draw_state.h"
#include "render_gl/context/gl_entry.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_programs.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/context/render_gl_switches.h"

namespace psx::gl {

namespace {

// Decides when a triangle needs a fresh depth buffer, packs depth and flags into one float per
// vertex, and sets the GL state for depth-tested batches. The settings live in s_pgxp and the
// running state in s_depth, while the depths of the current triangle come from s_draw.z. Whatever
// spoils the buffer only marks it invalid, and the next depth_before_tri performs and counts the
// clear. depth_apply_ex and depth_restore_ex enclose a batch's draw and must get the same mode and
// textured flag.
struct DepthSettings {
    bool depth = false;
    bool colour_perspective = false;
    int seam = 0;
    float threshold = 4096.0f;
};
DepthSettings s_pgxp;
// A cached answer, so that a reader on another thread never touches s_pgxp itself.
std::atomic<bool> s_render_wanted{false};

// The flag used turns true with the first depth-tested triangle and stays so; valid false requests
// a clear; pending is the index in reasons that this clear will be counted under.
struct DepthState {
    bool used = false;
    bool valid = false;
    int pending = 0;
    float last_mean = 0.0f;
    uint64_t reasons[5] = {};
    uint64_t tested = 0;
    uint64_t clears = 0;
    uint64_t seams = 0;
};
DepthState s_depth;

// Bits of a float with its low three bits replaced: SZ beyond 16 bits keeps its magnitude.
float far_code(float z, uint32_t low_bits, bool negative) {
    // Adding 2 keeps the result above 65536 even after the low bits are replaced. For z 100000 and
    // low bits 2 the value is 100002 plus 2/128, so the flags cost only a tiny depth error.
    const float v = z + 2.0f;
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits = (bits & ~7u) | (low_bits & 7u);
    if (negative) bits |= 0x80000000u;
    float out;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

struct BlendStencil {
    GLboolean blend, stencil;
};
BlendStencil s_saved{GL_FALSE, GL_FALSE};

} // namespace

float pgxp_depth_tol() { return switches::kPgxpDepthTol.get(); }
float pgxp_seam_px() { return switches::kPgxpSeamPx.get(); }

void pgxp_depth_surface_lost() { s_depth.valid = false; }

// Must run after a change to any of these inputs, or readers keep the old answer.
void pgxp_render_wanted_update() {
    const bool wanted = s_pgxp.depth || s_pgxp.colour_perspective || s_pgxp.seam != 0 || bloom_mask_wanted();
    s_render_wanted.store(wanted, std::memory_order_release);
}

// ---- Hooks of the batching layer --------------------------------------------------------

bool pgxp_depth_on() { return s_pgxp.depth; }
float pgxp_near_limit() { return switches::kPgxpDepthNear.get(); }
bool pgxp_depth_used() { return s_depth.used; }

// Before the first depth-tested triangle there is nothing to invalidate. The clamp keeps the
// reason inside the five counters, and a later reason replaces one not yet counted.
void depth_invalidate(int reason) {
    if (!s_depth.used) return;
    s_depth.valid = false;
    s_depth.pending = std::clamp(reason, 0, 4);
}

void depth_before_tri() {
    const float m = (s_draw.z[0] + s_draw.z[1] + s_draw.z[2]) / 3.0f;
    // Only a step away from the viewer counts, measured from the previous triangle. With a
    // threshold of 4096, means of 1000, 4000 and 7000 cause no jump, but 1000 followed by 5096
    // does.
    const bool jump = s_depth.used && s_pgxp.threshold > 0 && m - s_depth.last_mean >= s_pgxp.threshold;
    s_depth.last_mean = m;
    if (jump) {
        // Much farther than the last: a new layer starts over what is drawn.
        s_depth.pending = 3;
    } else if (s_depth.valid) {
        s_depth.used = true;
        ++s_depth.tested;
        return;
    }
    s_depth.valid = true;
    // Triangles already batched belong to the old depths, so they are drawn before the clear is
    // added.
    flush_batches(kSiteDepthClear);
    // Wide enough to cover what a native-wide surface adds either side of the area.
    flat_batch_depth_clear(static_cast<float>(s_draw.area_x0 - 1024), static_cast<float>(s_draw.area_y0),
                           static_cast<float>(s_draw.area_x1 + 1 + 1024), static_cast<float>(s_draw.area_y1 + 1));
    ++s_depth.clears;
    ++s_depth.reasons[s_depth.pending];
    if (FILE* log = pgxp_tri_log()) std::fputs("C\n", log);
    s_depth.used = true;
    ++s_depth.tested;
}

// Mode 1 prepares the colour pass, which tests depth without writing it; mode 2 prepares the depth
// clear, which writes depth and no colour. Other modes leave the state alone.
void depth_apply_ex(int mode, bool textured) {
    if (mode == 1) {
        gl.Enable(GL_DEPTH_TEST);
        // The depths of this pass carry the bias and must not be stored; depth_restore_ex writes
        // the exact ones.
        gl.DepthMask(GL_FALSE);
        gl.DepthFunc(GL_LEQUAL);
        const GLuint program = textured ? s_prog_tex : s_prog_flat;
        gl.UseProgram(program);
        gl.Uniform1f(textured ? g_tex_uniforms.zbias : g_flat_uniforms.zbias, pgxp_depth_tol());
    } else if (mode == 2) {
        // GL writes depth only while the depth test is enabled, so the clear enables it and lets
        // everything pass.
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthMask(GL_TRUE);
        gl.DepthFunc(GL_ALWAYS);
        // With the stencil test on, masked pixels could keep their old depth.
        gl.Disable(GL_STENCIL_TEST);
        gl.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    }
}

void depth_restore_ex(int mode, bool textured, int vertex_count) {
    if (mode == 1) {
        const GLuint program = textured ? s_prog_tex : s_prog_flat;
        gl.UseProgram(program);
        gl.Uniform1f(textured ? g_tex_uniforms.zbias : g_flat_uniforms.zbias, 0.0f);
        // The exact depth goes in with a pass that changes nothing else.
        s_saved = {gl.IsEnabled(GL_BLEND), gl.IsEnabled(GL_STENCIL_TEST)};
        // A stencil test left on could keep depth out of pixels, so it is off for this pass and
        // put back afterwards.
        gl.Disable(GL_BLEND);
        gl.Disable(GL_STENCIL_TEST);
        gl.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        gl.DepthMask(GL_TRUE);
        if (textured) gl.Uniform1i(g_tex_uniforms.semipass, 0);
        gl.BindVertexArray(textured ? s_vao_tex : s_vao_flat);
        // Draws the batch again from vertex 0, so its vertices must still be in the buffer.
        gl.DrawArrays(GL_TRIANGLES, 0, vertex_count);
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (s_saved.blend) gl.Enable(GL_BLEND);
        if (s_saved.stencil) gl.Enable(GL_STENCIL_TEST);
        // Depth writes stay enabled because a later depth clear would otherwise have no effect.
        gl.DepthMask(GL_TRUE);
        gl.Disable(GL_DEPTH_TEST);
    } else if (mode == 2) {
        gl.DepthMask(GL_TRUE);
        gl.Disable(GL_DEPTH_TEST);
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
}

// Near depths give positive codes and far ones negative, so the sign tells the two forms apart.
// With base 1, z 1000 and perspective colour the code is 1 + 2 * (1000 + 65536) = 133073. The
// largest near code without dither is 262143, just below the dither flag at 262144. The negated
// test also sends NaN to the no-depth case.
float depth_code_flat(float base, float z, bool colour_perspective) {
    if (!(z > 0.0f)) return base;
    const float cp = colour_perspective ? 1.0f : 0.0f;
    if (z > 65535.0f) {
        // The mask bit is the odd unit of base; it moves into the low bits because the far form
        // does not add base.
        const uint32_t mask = std::fmod(base, 2.0f) >= 1.0f ? 1u : 0u;
        const uint32_t dither = base >= 262144.0f ? 4u : 0u;
        return far_code(z, mask | (colour_perspective ? 2u : 0u) | dither, true);
    }
    // The flat form packs the mask bit below SZ: whole SZ units only.
    return base + 2.0f * (std::max(std::round(z), 1.0f) + 65536.0f * cp);
}

// Signs are the reverse of the flat form: near is negative, far is positive, and 1 means no depth.
// Fractions survive here: z 1000.5 with perspective colour gives -66536.5.
float depth_code_textured(float z, bool colour_perspective) {
    if (!(z > 0.0f)) return 1.0f;
    if (z > 65535.0f) return far_code(z, colour_perspective ? 2u : 0u, false);
    return -(z + 65536.0f * (colour_perspective ? 1.0f : 0.0f));
}

void depth_encode_tri(float* v, int stride, bool textured, bool depth_tested) {
    float z[3] = {s_draw.z[0], s_draw.z[1], s_draw.z[2]};
    const bool cp = s_pgxp.colour_perspective;
    if (depth_tested && s_pgxp.seam != 0 && s_scale >= 2) {
        // Converts the seam width to native pixels: one scaled pixel at scale 4 is 0.25, while
        // mode 2 is half a native pixel at any scale.
        const float d = s_pgxp.seam == 2 ? 0.5f : pgxp_seam_px() / static_cast<float>(s_scale);
        float x[3], y[3], w[3][3];
        for (int i = 0; i < 3; ++i) {
            x[i] = v[i * stride];
            y[i] = v[i * stride + 1];
        }
        if (seam_expand(x, y, w, d)) {
            ++s_depth.seams;
            // Divides by all three depths, so a depth-tested triangle must have none at zero.
            const float inv_z[3] = {1.0f / z[0], 1.0f / z[1], 1.0f / z[2]};
            if (textured) {
                const float* q = s_draw.perspective ? s_draw.q : nullptr;
                seam_attr(w, v + 2, stride, 2, q);
                // Colour follows the texture's q when there is one and 1/z otherwise, but only
                // with perspective colour on; without it the interpolation is affine.
                seam_attr(w, v + 4, stride, 3, cp ? (q ? q : inv_z) : nullptr);
                if (q) {
                    for (int i = 0; i < 3; ++i) {
                        const float nq = w[i][0] * q[0] + w[i][1] * q[1] + w[i][2] * q[2];
                        // Moving outward extrapolates, which can bring q to zero or below; the old
                        // value then stays.
                        if (nq > 1e-9f) v[i * stride + 19] = nq;
                    }
                }
            } else {
                seam_attr(w, v + 2, stride, 3, cp ? inv_z : nullptr);
            }
            // A near triangle is held to 65535 so that expansion cannot push one of its vertices
            // into the far code.
            const float cap = std::max({z[0], z[1], z[2]}) > 65535.0f ? 2147483648.0f : 65535.0f;
            float nz[3];
            for (int i = 0; i < 3; ++i) {
                // 1/z, not z, is linear on screen. Halfway between depths 100 and 200 this gives
                // about 133.3, not 150.
                const float sum = w[i][0] * inv_z[0] + w[i][1] * inv_z[1] + w[i][2] * inv_z[2];
                nz[i] = sum > 1e-9f ? std::clamp(1.0f / sum, 1.0f, cap) : z[i];
            }
            for (int i = 0; i < 3; ++i) {
                z[i] = nz[i];
                v[i * stride] = x[i];
                v[i * stride + 1] = y[i];
            }
        }
    }
    // Codes are made last, from the depths after expansion. The flat form reads its base from the
    // slot it overwrites, so a triangle must be encoded only once.
    for (int i = 0; i < 3; ++i) {
        float* p = v + i * stride;
        if (textured)
            p[7] = depth_code_textured(z[i], cp);
        else
            p[5] = depth_code_flat(p[5], z[i], cp);
    }
}

// ---- Seams ------------------------------------------------------------------------------

bool seam_expand(float x[3], float y[3], float w[3][3], float d) {
    if (!(d > 0.0f)) return false;
    // Twice the signed area; its sign gives the winding, which turns the normals outward for
    // either order.
    const double g = static_cast<double>(x[1] - x[0]) * (y[2] - y[0]) - static_cast<double>(y[1] - y[0]) * (x[2] - x[0]);
    if (std::fabs(g) < 1e-4) return false;
    const double s = g > 0 ? 1.0 : -1.0;
    // Edge i runs from vertex i to vertex i+1; its normal points away from the triangle.
    double nx[3], ny[3];
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const double ex = x[j] - x[i], ey = y[j] - y[i];
        const double len = std::sqrt(ex * ex + ey * ey);
        if (len < 1e-5) return false;
        nx[i] = s * ey / len;
        ny[i] = -s * ex / len;
    }
    double ox[3], oy[3];
    for (int v = 0; v < 3; ++v) {
        const int a = (v + 2) % 3, b = v; // the edges that meet at vertex v
        // Dividing the summed unit normals by this moves both edges by exactly d. At a right angle
        // with normals (-1, 0) and (0, -1) it is 1, so the corner moves d along each axis.
        const double dot = 1.0 + nx[a] * nx[b] + ny[a] * ny[b];
        double mx = nx[a] + nx[b], my = ny[a] + ny[b];
        if (dot >= 0.25) {
            mx /= dot;
            my /= dot;
        } else {
            // A sharp corner: the miter is capped at twice the width.
            const double len = std::sqrt(mx * mx + my * my);
            if (len > 0) {
                mx *= 2.0 / len;
                my *= 2.0 / len;
            }
        }
        ox[v] = x[v] + d * mx;
        oy[v] = y[v] + d * my;
    }
    // Barycentric weights of each new vertex in the original triangle.
    for (int v = 0; v < 3; ++v) {
        // Weights are area ratios and add up to 1. A moved vertex lies outside the old triangle,
        // so some weights are negative; x and y must still hold the old positions here.
        const double l1 = ((ox[v] - x[0]) * (y[2] - y[0]) - (oy[v] - y[0]) * (x[2] - x[0])) / g;
        const double l2 = ((x[1] - x[0]) * (oy[v] - y[0]) - (y[1] - y[0]) * (ox[v] - x[0])) / g;
        w[v][0] = static_cast<float>(1.0 - l1 - l2);
        w[v][1] = static_cast<float>(l1);
        w[v][2] = static_cast<float>(l2);
    }
    for (int v = 0; v < 3; ++v) {
        x[v] = static_cast<float>(ox[v]);
        y[v] = static_cast<float>(oy[v]);
    }
    return true;
}

// With weights 0.5, 0.5, 0, values 0 and 100 and p of 1 and 3, the result is 150 / 2 = 75, where
// affine gives 50. If the weighted sum of p is not clearly positive, the affine value is used.
// Results wait in out because each needs all three old values.
void seam_attr(const float w[3][3], float* first, int stride, int count, const float* p) {
    float out[3][4] = {};
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < count && k < 4; ++k) {
            double affine = 0, num = 0, den = 0;
            for (int j = 0; j < 3; ++j) {
                const double a = first[j * stride + k];
                affine += static_cast<double>(w[i][j]) * a;
                if (p) {
                    num += static_cast<double>(w[i][j]) * p[j] * a;
                    den += static_cast<double>(w[i][j]) * p[j];
                }
            }
            out[i][k] = static_cast<float>(p && den > 1e-12 ? num / den : affine);
        }
    }
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < count && k < 4; ++k) first[i * stride + k] = out[i][k];
}

} // namespace psx::gl

using namespace psx::gl;

extern "C" {

void gl_renderer_set_pgxp_depth(int on) {
    gl_entry("set_pgxp_depth");
    s_pgxp.depth = on != 0;
    // Forces a clear before the next tested triangle, counted under reason 0, so depths from
    // before the switch are not reused.
    s_depth.valid = false;
    s_depth.pending = 0;
    s_draw.depth = false;
    pgxp_render_wanted_update();
}
int gl_renderer_get_pgxp_depth(void) { return s_pgxp.depth ? 1 : 0; }

void gl_renderer_set_pgxp_color_perspective(int on) {
    gl_entry("set_pgxp_color_perspective");
    s_pgxp.colour_perspective = on != 0;
    pgxp_render_wanted_update();
}
int gl_renderer_get_pgxp_color_perspective(void) { return s_pgxp.colour_perspective ? 1 : 0; }

void gl_renderer_set_pgxp_seam(int mode) {
    gl_entry("set_pgxp_seam");
    s_pgxp.seam = std::clamp(mode, 0, 2);
    pgxp_render_wanted_update();
}
int gl_renderer_get_pgxp_seam(void) { return s_pgxp.seam; }

void gl_renderer_set_pgxp_depth_threshold(float threshold) {
    gl_entry("set_pgxp_depth_threshold");
    s_pgxp.threshold = threshold;
}
float gl_renderer_get_pgxp_depth_threshold(void) { return s_pgxp.threshold; }

// Reads only the atomic and does not call gl_entry, so asking does not take the GL context.
int gl_renderer_pgxp_render_wanted(void) { return s_render_wanted.load(std::memory_order_acquire) ? 1 : 0; }

void gl_renderer_pgxp_depth_clear_reasons(uint64_t out[5]) {
    gl_entry("pgxp_depth_clear_reasons");
    if (out) std::memcpy(out, s_depth.reasons, sizeof s_depth.reasons);
}

void gl_renderer_pgxp_render_stats(uint64_t* depth_tested, uint64_t* depth_clears, uint64_t* seam_expansions) {
    gl_entry("pgxp_render_stats");
    if (depth_tested) *depth_tested = s_depth.tested;
    if (depth_clears) *depth_clears = s_depth.clears;
    if (seam_expansions) *seam_expansions = s_depth.seams;
}

} // extern "C"
