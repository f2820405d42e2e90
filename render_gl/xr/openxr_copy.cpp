// The copy callbacks a layer with a runtime hands its swapchain images to: one eye of the
// current stereo pair (with the mods' quad surfaces drawn over it), the window's picture, and
// the colour draw both use. Each leaves the GL state as it found it.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "render_gl/context/gl_objects.h"
#include "render_gl/present/gl_picture_settings.h"
#include "render_gl/present/gl_present.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/xr/openxr_layer.h"
#include "render_gl/present/present_neighbours.h"
#include "render_gl/thread/present_thread_gl.h"
#include "render_gl/context/shader_sources.h"

namespace psx::gl {
namespace {

// A surface with a corner nearer than this, or behind the eye, is left out whole, since its
// projection divides by the corner's depth.
constexpr float kNearestCorner = 0.02f; // metres in front of the eye

// Gamma is applied first, and u_linear then decodes the sRGB curve from the result. The max keeps
// pow away from negative input, and a gamma of 1.0, or not above zero, skips the first step. With
// u_linear set, 0.5 takes the upper branch and becomes about 0.214, while values up to 0.04045 are
// divided by 12.92. Alpha passes unchanged.
const char* const kColorFragment = R"(#version 330 core
uniform sampler2D u_tex;
uniform float u_gamma;
uniform int u_linear;
in vec2 v_uv;
out vec4 frag;
void main() {
    vec4 c = texture(u_tex, v_uv);
    if (u_gamma != 1.0 && u_gamma > 0.0) c.rgb = pow(max(c.rgb, vec3(0.0)), vec3(1.0 / u_gamma));
    if (u_linear != 0) {
        vec3 lo = c.rgb / 12.92;
        vec3 hi = pow((c.rgb + 0.055) / 1.055, vec3(2.4));
        c.rgb = mix(hi, lo, vec3(lessThanEqual(c.rgb, vec3(0.04045))));
    }
    frag = c;
}
)";

// The positions arrive in clip space already. y is negated because the eye texture keeps its top
// row first, so a point high in the view has to land at a low framebuffer y.
const char* const kSurfaceVertex = R"(#version 330 core
layout(location = 0) in vec4 a_pos;
layout(location = 1) in vec2 a_uv;
out vec2 v_uv;
void main() {
    v_uv = a_uv;
    gl_Position = vec4(a_pos.x, -a_pos.y, a_pos.z, a_pos.w);
}
)";

// The sampled alpha goes out untouched and drives the blend that draw_surfaces sets.
const char* const kSurfaceFragment = R"(#version 330 core
uniform sampler2D u_tex;
in vec2 v_uv;
out vec4 frag;
void main() { frag = texture(u_tex, v_uv); }
)";

// Made on first use and kept between calls. A zero name means not built, so the two programs
// double as the flags of the ensure functions, and scratch_w and scratch_h record the size
// scratch_tex was made for.
struct CopyObjects {
    GLuint color_prog = 0, surface_prog = 0;
    GLint u_tex = -1, u_gamma = -1, u_linear = -1, u_uv_rect = -1, u_surface_tex = -1;
    GLuint surface_vao = 0, surface_vbo = 0, surface_tex = 0;
    GLuint scratch_tex = 0;
    int scratch_w = 0, scratch_h = 0;
};
CopyObjects s_copy;

// Every piece of state the callbacks touch, restored on scope exit.
class SavedState {
  public:
    // Has to be constructed before plain_state or any bind, as it can only bring back what it
    // reads here.
    SavedState() {
        gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fb_);
        gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fb_);
        gl.GetIntegerv(GL_VIEWPORT, viewport_);
        gl.GetIntegerv(GL_CURRENT_PROGRAM, &program_);
        gl.GetIntegerv(GL_ACTIVE_TEXTURE, &active_);
        // Unit 0 is selected before its binding is read, because the callbacks bind their textures
        // there. The caller's active unit has to be read ahead of this switch or it would be lost.
        gl.ActiveTexture(GL_TEXTURE0);
        gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
        gl.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao_);
        gl.GetIntegerv(GL_ARRAY_BUFFER_BINDING, &vbo_);
        gl.GetIntegerv(GL_BLEND_SRC_RGB, &blend_[0]);
        gl.GetIntegerv(GL_BLEND_DST_RGB, &blend_[1]);
        gl.GetIntegerv(GL_BLEND_SRC_ALPHA, &blend_[2]);
        gl.GetIntegerv(GL_BLEND_DST_ALPHA, &blend_[3]);
        gl.GetIntegerv(GL_UNPACK_ALIGNMENT, &unpack_);
        gl.GetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length_);
        GLint mask[4] = {1, 1, 1, 1};
        gl.GetIntegerv(GL_COLOR_WRITEMASK, mask);
        for (int i = 0; i < 4; ++i) mask_[i] = mask[i] ? GL_TRUE : GL_FALSE;
        for (int i = 0; i < kCaps; ++i) enabled_[i] = gl.IsEnabled(kCapList[i]);
    }
    ~SavedState() {
        for (int i = 0; i < kCaps; ++i) (enabled_[i] ? gl.Enable : gl.Disable)(kCapList[i]);
        gl.ColorMask(mask_[0], mask_[1], mask_[2], mask_[3]);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, unpack_);
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, row_length_);
        gl.BlendFuncSeparate(blend_[0], blend_[1], blend_[2], blend_[3]);
        gl.BindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(vbo_));
        gl.BindVertexArray(static_cast<GLuint>(vao_));
        // This rebinds on unit 0, which the callbacks leave active. The caller's active unit comes
        // back only afterwards, or the texture would land on the wrong unit.
        gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_));
        gl.ActiveTexture(static_cast<GLenum>(active_));
        gl.UseProgram(static_cast<GLuint>(program_));
        gl.Viewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_fb_));
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_fb_));
    }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

  private:
    static constexpr int kCaps = 6;
    // The same six capabilities that plain_state turns off. One added there has to be added here
    // too, with kCaps, or it would stay off after the callback.
    static constexpr GLenum kCapList[kCaps] = {GL_BLEND,        GL_SCISSOR_TEST, GL_DEPTH_TEST,
                                               GL_STENCIL_TEST, GL_CULL_FACE,    GL_FRAMEBUFFER_SRGB};
    GLint draw_fb_ = 0, read_fb_ = 0, viewport_[4] = {}, program_ = 0, active_ = GL_TEXTURE0, texture_ = 0;
    GLint vao_ = 0, vbo_ = 0, blend_[4] = {}, unpack_ = 4, row_length_ = 0;
    GLboolean mask_[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLboolean enabled_[kCaps] = {};
};

void plain_state() {
    // Blending and the tests would alter or drop pixels of the copy, and the scissor would clip
    // the blits as well. With GL_FRAMEBUFFER_SRGB off the GPU does not encode on write, so the
    // callers choose between encoded and linear values themselves.
    for (GLenum cap : {GL_BLEND, GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE, GL_FRAMEBUFFER_SRGB})
        gl.Disable(cap);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// A framebuffer around the target texture, bound for drawing; 0 when it is not complete.
GLuint wrap_target(GLuint target) {
    // The caller deletes the returned framebuffer; the target texture is only attached to it. Only
    // the draw binding changes, so the read framebuffer that openxr_copy_native binds earlier
    // stays in place.
    GLuint fbo = 0;
    gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    if (gl.CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        gl.DeleteFramebuffers(1, &fbo);
        return 0;
    }
    return fbo;
}

bool ensure_color_program() {
    // A failed build leaves color_prog at zero, so the next call tries again.
    if (s_copy.color_prog) return true;
    s_copy.color_prog = build_program_ex(shaders::kPresentVertex, kColorFragment, 0);
    if (!s_copy.color_prog) return false;
    s_copy.u_tex = gl.GetUniformLocation(s_copy.color_prog, "u_tex");
    s_copy.u_gamma = gl.GetUniformLocation(s_copy.color_prog, "u_gamma");
    s_copy.u_linear = gl.GetUniformLocation(s_copy.color_prog, "u_linear");
    s_copy.u_uv_rect = gl.GetUniformLocation(s_copy.color_prog, "u_uv_rect");
    return true;
}

bool ensure_surface_objects() {
    // The vertex array and buffer are left bound only by the call that builds them, so
    // draw_surfaces binds both itself each time.
    if (s_copy.surface_prog) return true;
    s_copy.surface_prog = build_program_ex(kSurfaceVertex, kSurfaceFragment, 0);
    if (!s_copy.surface_prog) return false;
    s_copy.u_surface_tex = gl.GetUniformLocation(s_copy.surface_prog, "u_tex");
    gl.GenVertexArrays(1, &s_copy.surface_vao);
    gl.GenBuffers(1, &s_copy.surface_vbo);
    gl.BindVertexArray(s_copy.surface_vao);
    gl.BindBuffer(GL_ARRAY_BUFFER, s_copy.surface_vbo);
    // Room for one quad: 6 vertices of 6 floats, 144 bytes. Each vertex is 24 bytes, with the clip
    // position in the first 16 and the texture coordinates after it.
    gl.BufferData(GL_ARRAY_BUFFER, 6 * 6 * sizeof(float), nullptr, GL_DYNAMIC_DRAW);
    gl.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                           reinterpret_cast<const void*>(4 * sizeof(float)));
    gl.EnableVertexAttribArray(1);
    gl.GenTextures(1, &s_copy.surface_tex);
    return true;
}

// Rotation matrix of a float quaternion; false when it is not usable.
bool quat_matrix(const float q[4], double m[9]) {
    // The floats are widened because vr_quat_to_matrix works on doubles. draw_surfaces reads the
    // result row by row, with the rotated axes in its columns.
    const double d[4] = {q[0], q[1], q[2], q[3]};
    return vr_quat_to_matrix(d, m);
}

// A rotation whose z axis points from the surface towards `at`, y kept as upright as possible.
bool facing_matrix(const double* from, const double* at, double m[9]) {
    double z[3] = {at[0] - from[0], at[1] - from[1], at[2] - from[2]};
    const double zl = std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
    // The negated comparison refuses NaN as well as a surface at the viewer's own position.
    if (!(zl > 1e-6)) return false;
    for (double& v : z) v /= zl;
    const double up[3] = {0.0, 1.0, 0.0};
    // x is up cross z, so it stays horizontal. For a surface at (0, 0, -2) and a viewer at the
    // origin, z is (0, 0, 1), x is (1, 0, 0) and y comes out as (0, 1, 0).
    double x[3] = {up[1] * z[2] - up[2] * z[1], up[2] * z[0] - up[0] * z[2], up[0] * z[1] - up[1] * z[0]};
    const double xl = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    // Straight above or below the viewer, z runs along up and the cross product vanishes. No
    // upright direction exists then, and the caller skips the surface.
    if (!(xl > 1e-6)) return false;
    for (double& v : x) v /= xl;
    const double y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    for (int r = 0; r < 3; ++r) {
        m[r * 3 + 0] = x[r];
        m[r * 3 + 1] = y[r];
        m[r * 3 + 2] = z[r];
    }
    return true;
}

// The published surfaces over one eye image (w x h, top row first), seen from that eye.
void draw_surfaces(int eye, GLuint eye_tex, int w, int h) {
    // The entries point into the layer's own slots, so no surface may be dropped or replaced while
    // this function runs.
    const OpenXrSurface* list[2];
    const int count = xr_published_surfaces(list, 2);
    if (count == 0) return;
    OpenXrStats st{};
    psx_openxr_stats(&st);
    double e[9];
    if (!quat_matrix(st.eye_pose[eye].orientation_xyzw, e)) return;
    const float* fov = st.fov_lrud[eye];
    const double tl = std::tan(fov[0]), tr = std::tan(fov[1]), tu = std::tan(fov[2]), td = std::tan(fov[3]);
    // The tangents are the edges of the view at depth 1. An empty, reversed or NaN field of view
    // is refused here because the projection divides by both differences.
    if (!(tr - tl > 0.0) || !(tu - td > 0.0)) return;
    const double eye_pos[3] = {st.eye_pose[eye].position_m[0], st.eye_pose[eye].position_m[1],
                               st.eye_pose[eye].position_m[2]};
    double mid[3];
    // Facing surfaces turn towards the point midway between the eyes, not towards this eye, so
    // both eye images show them at the same angle.
    for (int i = 0; i < 3; ++i) mid[i] = 0.5 * (st.eye_pose[0].position_m[i] + st.eye_pose[1].position_m[i]);

    if (!ensure_surface_objects()) return;
    // The quads are blended into the eye texture itself, so the copy that openxr_copy_eye makes
    // next contains them.
    const GLuint fbo = wrap_target(eye_tex);
    if (!fbo) return;
    gl.Viewport(0, 0, w, h);
    gl.Enable(GL_BLEND);
    // Colour uses straight alpha. The alpha channel takes its source at full weight so that
    // coverage adds up: 0.5 over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
    gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl.UseProgram(s_copy.surface_prog);
    gl.Uniform1i(s_copy.u_surface_tex, 0);
    gl.BindVertexArray(s_copy.surface_vao);
    gl.BindBuffer(GL_ARRAY_BUFFER, s_copy.surface_vbo);
    gl.BindTexture(GL_TEXTURE_2D, s_copy.surface_tex);
    // Depth testing is off, so a later entry of the list covers an earlier one whatever their
    // distances.
    for (int k = 0; k < count; ++k) {
        const OpenXrSurface& sf = *list[k];
        const double pos[3] = {sf.position[0], sf.position[1], sf.position[2]};
        double rot[9];
        // Bit 0 of flags turns the surface to the viewer and ignores its own orientation. One
        // without a usable rotation is skipped, and the other is still drawn.
        if (!((sf.flags & 1u) ? facing_matrix(pos, mid, rot) : quat_matrix(sf.orientation, rot))) continue;
        const double hw = sf.width_m * 0.5, hh = sf.height_m * 0.5;
        // Corners top-left, top-right, bottom-left, bottom-right; texture rows top first.
        const double local[4][2] = {{-hw, hh}, {hw, hh}, {-hw, -hh}, {hw, -hh}};
        const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        float corner[4][6];
        bool visible = true;
        for (int c = 0; c < 4 && visible; ++c) {
            double world[3], rel[3], view[3];
            for (int r = 0; r < 3; ++r)
                world[r] = pos[r] + rot[r * 3 + 0] * local[c][0] + rot[r * 3 + 1] * local[c][1];
            for (int r = 0; r < 3; ++r) rel[r] = world[r] - eye_pos[r];
            // The rows and columns of e are swapped here: the transpose of a rotation is its
            // inverse, which takes the offset into the eye's own axes.
            for (int r = 0; r < 3; ++r) view[r] = e[0 * 3 + r] * rel[0] + e[1 * 3 + r] * rel[1] + e[2 * 3 + r] * rel[2];
            const double depth = -view[2]; // the eye looks down -z
            // The quad is not clipped; one such corner drops it. The rest of the body still runs
            // for this corner, but its values are not used.
            if (depth < kNearestCorner) visible = false;
            // Maps the tangents from tl to tr onto -1 to 1, for off-centre views too. With tl -1.2
            // and tr 0.8, a point straight ahead gives (0 + 0.4) / 2.0 = 0.2, a little right of
            // the image's centre.
            const double nx = (2.0 * view[0] / depth - (tr + tl)) / (tr - tl);
            const double ny = (2.0 * view[1] / depth - (tu + td)) / (tu - td);
            // Depth becomes w, and x and y are multiplied by it, so the GPU's division gives nx
            // and ny back while the texture coordinates are interpolated in perspective. A z of 0
            // keeps the quad clear of the near and far clip planes.
            const float cw = static_cast<float>(depth);
            corner[c][0] = static_cast<float>(nx) * cw;
            corner[c][1] = static_cast<float>(ny) * cw;
            corner[c][2] = 0.0f;
            corner[c][3] = cw;
            corner[c][4] = uv[c][0];
            corner[c][5] = uv[c][1];
        }
        if (!visible) continue;
        float verts[6][6];
        // Two triangles that share the edge from top-right to bottom-left.
        const int order[6] = {0, 1, 2, 2, 1, 3};
        for (int i = 0; i < 6; ++i) std::memcpy(verts[i], corner[order[i]], sizeof verts[i]);
        // Rows of four-byte pixels need no padding at alignment 4, and a row length of 0 means
        // rows of exactly sf.width pixels. Settings left by another upload would skew the picture.
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        // One texture and one buffer serve both surfaces. GL keeps command order, so the draw
        // below uses this upload before the next one replaces it.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(sf.width), static_cast<GLsizei>(sf.height), 0,
                      GL_RGBA, GL_UNSIGNED_BYTE, sf.pixels);
        // The default minifying filter expects mipmaps, and with level 0 alone the texture would
        // be incomplete.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.BufferSubData(GL_ARRAY_BUFFER, 0, sizeof verts, verts);
        gl.DrawArrays(GL_TRIANGLES, 0, 6);
    }
    gl.Disable(GL_BLEND);
    // Deleting the bound framebuffer sets the draw binding to 0, so the caller has to bind its own
    // target after this function.
    gl.DeleteFramebuffers(1, &fbo);
}

// The colour draw into the framebuffer bound for drawing; state already saved by the caller.
bool color_draw_bound(GLuint texture, int width, int height, bool flip, bool to_linear, float gamma) {
    if (!ensure_color_program()) return false;
    plain_state();
    gl.Viewport(0, 0, width, height);
    gl.UseProgram(s_copy.color_prog);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    // Filters belong to the texture object, not to the context, so SavedState does not cover them.
    // They are read here and put back after the draw.
    GLint min_filter = GL_NEAREST, mag_filter = GL_NEAREST;
    gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag_filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.Uniform1i(s_copy.u_tex, 0);
    gl.Uniform1f(s_copy.u_gamma, gamma);
    gl.Uniform1i(s_copy.u_linear, to_linear ? 1 : 0);
    // The vertex stage puts "top" at the top of the viewport: a top-first image needs rows
    // reversed to land bottom-first.
    if (flip)
        gl.Uniform4f(s_copy.u_uv_rect, 0.0f, 0.0f, 1.0f, 1.0f);
    else
        gl.Uniform4f(s_copy.u_uv_rect, 0.0f, 1.0f, 1.0f, 0.0f);
    gl.BindVertexArray(s_present_vao);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_filter);
    return true;
}

} // namespace

void openxr_copy_release() {
    if (gl.DeleteProgram) {
        if (s_copy.color_prog) gl.DeleteProgram(s_copy.color_prog);
        if (s_copy.surface_prog) gl.DeleteProgram(s_copy.surface_prog);
    }
    if (s_copy.surface_vao) gl.DeleteVertexArrays(1, &s_copy.surface_vao);
    if (s_copy.surface_vbo) gl.DeleteBuffers(1, &s_copy.surface_vbo);
    delete_tex(s_copy.surface_tex);
    delete_tex(s_copy.scratch_tex);
    // With the names back at zero, the ensure functions and the scratch check build everything
    // anew instead of using names from a context that is gone.
    s_copy = CopyObjects{};
}

} // namespace psx::gl

using namespace psx::gl;

extern "C" {

int openxr_color_draw(uint32_t texture, int width, int height, int flip, int to_linear, float gamma) {
    // Refusals come before SavedState, so a rejected call issues no GL command.
    if (!gl.DrawArrays || !s_present_vao || texture == 0 || width <= 0 || height <= 0) return 0;
    SavedState saved;
    return color_draw_bound(texture, width, height, flip != 0, to_linear != 0, gamma) ? 1 : 0;
}

int openxr_copy_eye(int eye, uint32_t target, int width, int height) {
    if (!gl.DrawArrays || !s_present_vao || (eye != 0 && eye != 1) || target == 0 || width <= 0 || height <= 0)
        return 0;
    StereoPair pair;
    if (!stereo_pair_for_present(s_pres.last_w, s_pres.last_h, &pair)) return 0;
    const GLuint eye_tex = eye == 0 ? pair.left : pair.right;
    // The destructor restores the state on each return below, so the early exits need no restoring
    // of their own.
    SavedState saved;
    plain_state();
    draw_surfaces(eye, eye_tex, pair.eye_w, pair.eye_h);

    const GLuint fbo = wrap_target(target);
    if (!fbo) return 0;
    OpenXrStats st{};
    psx_openxr_stats(&st);
    const float gamma = gl_renderer_get_post_gamma();
    // An sRGB image holds encoded values, so they are written as they are; for another format the
    // shader has to write linear ones.
    const bool srgb = st.swapchain_format == GL_SRGB8_ALPHA8;
    bool ok = true;
    // No value changes in this case, so a blit is enough. The destination runs from height down to
    // 0, which puts the eye's first row, its top, at the highest row of the target, as flip does
    // in the other branch.
    if (srgb && gamma == 1.0f) {
        GLuint src = 0;
        gl.GenFramebuffers(1, &src);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, src);
        gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, eye_tex, 0);
        ok = gl.CheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (ok)
            gl.BlitFramebuffer(0, 0, pair.eye_w, pair.eye_h, 0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        gl.DeleteFramebuffers(1, &src);
    } else {
        ok = color_draw_bound(eye_tex, width, height, true, !srgb, gamma);
    }
    gl.DeleteFramebuffers(1, &fbo);
    return ok ? 1 : 0;
}

// The eye is ignored: either one gets the same window picture.
int openxr_copy_native(int, uint32_t target, int width, int height) {
    if (!gl.DrawArrays || !s_present_vao || target == 0 || width <= 0 || height <= 0) return 0;
    const int vx = s_pres.view_x, vy = s_pres.view_y, vw = s_pres.view_w, vh = s_pres.view_h;
    if (vw <= 0 || vh <= 0) return 0;
    SavedState saved;
    plain_state();
    // Errors left by earlier calls are cleared, because GetError decides the result at the end.
    drain_gl_errors();
    OpenXrStats st{};
    psx_openxr_stats(&st);
    // Framebuffer 0 is the present thread's slot while that thread runs (the bind redirects).
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    const bool slot = gl_renderer_present_thread_active() != 0;
    // GL_BACK names a buffer of the window. On a framebuffer object it raises an error, which
    // would fail the final check.
    if (!slot) gl.ReadBuffer(GL_BACK);
    bool ok = true;
    if (st.swapchain_format == GL_SRGB8_ALPHA8) {
        const GLuint fbo = wrap_target(target);
        if (!fbo) return 0;
        gl.BlitFramebuffer(vx, vy, vx + vw, vy + vh, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        gl.DeleteFramebuffers(1, &fbo);
    } else {
        // The shader cannot sample the window, so the view is first copied into a texture of its
        // own size, which is reused until that size changes.
        if (!s_copy.scratch_tex || s_copy.scratch_w != vw || s_copy.scratch_h != vh) {
            delete_tex(s_copy.scratch_tex);
            s_copy.scratch_tex = make_tex(GL_RGBA8, vw, vh, GL_RGBA, GL_UNSIGNED_BYTE);
            // A failed allocation is recorded as 0 by 0, so no stale size remains beside a missing
            // texture.
            s_copy.scratch_w = s_copy.scratch_tex ? vw : 0;
            s_copy.scratch_h = s_copy.scratch_tex ? vh : 0;
        }
        if (!s_copy.scratch_tex) return 0;
        gl.BindTexture(GL_TEXTURE_2D, s_copy.scratch_tex);
        gl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, vx, vy, vw, vh);
        const GLuint fbo = wrap_target(target);
        if (!fbo) return 0;
        // No flip is needed, as the window's rows are bottom first already. A gamma of 1.0 skips
        // that step and leaves only the decode to linear.
        ok = color_draw_bound(s_copy.scratch_tex, width, height, false, true, 1.0f);
        gl.DeleteFramebuffers(1, &fbo);
    }
    if (!slot) gl.ReadBuffer(GL_BACK);
    return ok && gl.GetError() == GL_NO_ERROR ? 1 : 0;
}

} // extern "C"
