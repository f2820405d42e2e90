// The reprojection method on GL: the two last real images, their classification buffers and
// the fill, depth-list and warp programs. Render thread only.
#include "render_gl/framegen/fg_reproject.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "render_gl/framegen/fg_camera_fit.h"
#include "render_gl/framegen/fg_replay.h"
#include "render_gl/framegen/fg_reproject_math.h"
#include "render_gl/framegen/frame_generation.h"
#include "render_gl/draw/gl_batch.h"
#include "render_gl/context/gl_objects.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/context/render_gl_switches.h"
#include "render_gl/thread/render_ring.h"
#include "render_gl/wide/wide_surfaces.h"

namespace psx::gl {

namespace {

// One captured real picture. w and h are in scaled pixels (native size times scale), and record is
// the index into fg_records() it was taken from; -1 marks contents that must not be used, even
// while the texture stays allocated.
struct Image {
    GLuint fbo = 0, tex = 0;
    int w = 0, h = 0, scale = 0;
    int record = -1;
};
// A float picture of what covers each half pixel: red holds 1/z, green the class, blue the view.
// The depth renderbuffer serves only while the list is drawn.
struct ClassBuffer {
    GLuint fbo = 0, tex = 0, rb = 0;
    int w = 0, h = 0;
    // For the newer buffer: record index, width, flip count and packed size. For the older one:
    // its own index, the newer record's index, flip count and packed size. keyed says whether the
    // contents belong to the key at all.
    uint64_t key[4] = {};
    bool keyed = false;
};

Image s_img[2];
// Slot of the latest successful capture, -1 before the first. A capture that gives up leaves it
// alone.
int s_last = -1;
ClassBuffer s_cls[2]; // newer, older
// Scratch shared by both classifications; each one draws its list into its buffer before
// returning, so the next may overwrite it.
std::vector<float> s_list;
// One byte per primitive of the newer record, meaningful only while s_hud_valid is set.
std::vector<uint8_t> s_hud;
bool s_hud_valid = false;
// s_vao_grid has no attributes: the warp builds its points from gl_VertexID, but a core profile
// still needs a vertex array bound to draw.
GLuint s_vbo = 0, s_vao = 0, s_vao_grid = 0;
GLuint s_prog_fill = 0, s_prog_list = 0, s_prog_warp = 0;
bool s_built = false;
int s_debug = 0;
bool s_noprev = false;
RpStats s_stats;

// Filled by position in rp_resources, so the member order here and the order of the lookups there
// must change together. The same holds for WarpLoc.
struct FillLoc {
    GLint src, z, prev, has_prev, zsize, org, srcorg, s, dbg;
} s_fl;
struct ListLoc {
    GLint size;
} s_ll;
struct WarpLoc {
    GLint z, zsize, zs, grid, size, ox, view, m, dbias, src, srcorg, s, dbg;
} s_wl;

// One oversized triangle with corners (-1,-1), (3,-1) and (-1,3) covers the whole viewport without
// a vertex buffer.
const char* kFullVs = R"(#version 330 core
void main() {
    vec2 c = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(c, 0.0, 1.0);
}
)";

// Class 0 copies the source pixel and class 3 takes the same pixel from the previous image if
// there is one; other classes are discarded, which keeps what the warp or the background left
// there. The class buffer has two texels per native pixel: with origin 0 and scale 4, fragment
// 10.5 is native 2.625, so it reads class texel 5 and image pixel 10. Debug mode 2 paints the
// classes instead.
const char* kFillFs = R"(#version 330 core
uniform sampler2D u_src;
uniform sampler2D u_z;
uniform sampler2D u_prev;
uniform int u_has_prev;
uniform ivec2 u_zsize;
uniform vec2 u_org;
uniform vec2 u_srcorg;
uniform float u_S;
uniform int u_dbg;
out vec4 frag;
void main() {
    vec2 f = gl_FragCoord.xy;
    vec2 p = (f - u_org) / u_S;
    vec4 z = texelFetch(u_z, clamp(ivec2(floor(2.0 * p)), ivec2(0), u_zsize - 1), 0);
    ivec2 t = ivec2(floor(f - u_org + u_srcorg * u_S));
    int cls = int(z.y + 0.5);
    if (u_dbg == 2) {
        frag = vec4(cls != 1 ? 1.0 : 0.0, cls == 2 ? 1.0 : 0.0, cls == 3 ? 1.0 : (cls == 0 ? 0.5 : 0.0), 1.0);
        return;
    }
    if (cls == 3) {
        frag = u_has_prev == 1 ? texelFetch(u_prev, t, 0) : texelFetch(u_src, t, 0);
        return;
    }
    if (z.y > 0.5) discard;
    frag = texelFetch(u_src, t, 0);
}
)";

// Positions arrive in buffer pixels and a.z is 1/z. Depth is z / 262144, so z = 65536 gives 0.25,
// or -0.5 in clip space; a 1/z of zero lands on the near plane. With w fixed at 1 the
// interpolation is linear on screen, which is what 1/z needs. Class and view are flat because
// blending two ids would name a third.
const char* kListVs = R"(#version 330 core
layout(location = 0) in vec4 a;
layout(location = 1) in float av;
uniform vec2 u_size;
out float v_iz;
flat out float v_cls;
flat out float v_view;
void main() {
    float d = a.z > 0.0 ? clamp((1.0 / a.z) / 262144.0, 0.0, 0.99999) : 0.0;
    gl_Position = vec4(2.0 * a.x / u_size.x - 1.0, 2.0 * a.y / u_size.y - 1.0, 2.0 * d - 1.0, 1.0);
    v_iz = a.z;
    v_cls = a.w;
    v_view = av;
}
)";

// This channel order is what the fill and warp shaders read back: x is 1/z, y the class, z the
// view.
const char* kListFs = R"(#version 330 core
in float v_iz;
flat in float v_cls;
flat in float v_view;
out vec4 frag;
void main() { frag = vec4(v_iz, v_cls, v_view, 1.0); }
)";

// Each grid point is a native pixel corner: it is lifted to 3D with its 1/z and view, moved by
// that view's matrix and projected again. New depth is held to at least 16 or a quarter of the old
// one, so z = 1000 never drops below 250 and the division stays finite. A cell is bad when its
// corners differ in view, lack world depth, or an edge of length 1 grows past 1.5; that tears the
// mesh at depth steps instead of smearing. With 321 points a row has 644 vertices, the first and
// last doubled to join the strips.
const char* kWarpVs = R"(#version 330 core
uniform sampler2D u_z;
uniform ivec2 u_zsize;
uniform float u_zs;
uniform ivec2 u_grid;
uniform vec2 u_size;
uniform vec2 u_ox;
uniform vec4 u_view[4];
uniform vec4 u_M[12];
uniform float u_dbias;
out vec2 v_gp;
flat out int v_bad;
vec4 sample_at(ivec2 g) {
    return texelFetch(u_z, clamp(ivec2(vec2(g) * u_zs), ivec2(0), u_zsize - 1), 0);
}
vec3 warp(vec2 p, vec4 z) {
    int v = clamp(int(z.z + 0.5), 0, 3);
    vec4 V = u_view[v];
    float Z = 1.0 / z.x;
    vec2 rel = p - u_ox;
    vec3 P = vec3((rel.x - V.x) * Z / V.z, (rel.y - V.y) * Z / V.z, Z);
    vec3 Q = vec3(dot(u_M[3 * v].xyz, P) + u_M[3 * v].w, dot(u_M[3 * v + 1].xyz, P) + u_M[3 * v + 1].w,
                  dot(u_M[3 * v + 2].xyz, P) + u_M[3 * v + 2].w);
    Q.z = max(Q.z, max(16.0, 0.25 * Z));
    return vec3(V.z * Q.x / Q.z + V.x + u_ox.x, V.z * Q.y / Q.z + V.y + u_ox.y, Q.z);
}
bool usable(vec4 z) {
    int cls = int(z.y + 0.5);
    return (cls == 1 || cls == 4) && z.x > 0.0;
}
// One triangle strip per grid row, joined by repeated vertices: points (i, row), (i, row + 1),
// (i + 1, row), ... make the same two triangles a cell as a list would, with two vertices a
// cell instead of six. Both triangles of cell (i, row) end on a point of column i + 1, which
// carries the cell's verdict as the flat value (GL's default last-vertex convention).
void main() {
    int per_row = 2 * u_grid.x + 2;
    int row = gl_VertexID / per_row;
    int m = clamp(gl_VertexID - row * per_row - 1, 0, 2 * u_grid.x - 1);
    ivec2 g = ivec2(m >> 1, row + (m & 1));
    ivec2 base = ivec2(g.x - 1, row);
    int own = 1 + 2 * (m & 1);
    vec4 q[4];
    bool bad = g.x < 1;
    if (!bad) {
        for (int k = 0; k < 4; ++k) {
            q[k] = sample_at(base + ivec2(k & 1, k >> 1));
            if (!usable(q[k]) || int(q[k].z + 0.5) != int(q[0].z + 0.5)) bad = true;
        }
    }
    vec3 pos = vec3(vec2(g), 1.0);
    bool placed = true;
    if (!bad) {
        vec3 w[4];
        for (int k = 0; k < 4; ++k) w[k] = warp(vec2(base + ivec2(k & 1, k >> 1)), q[k]);
        if (distance(w[0].xy, w[1].xy) > 1.5 || distance(w[0].xy, w[2].xy) > 1.5 ||
            distance(w[1].xy, w[3].xy) > 1.5 || distance(w[2].xy, w[3].xy) > 1.5)
            bad = true;
        pos = w[own];
    } else {
        // The cell to the right may still use this point.
        vec4 z = sample_at(g);
        placed = usable(z);
        if (placed) pos = warp(vec2(g), z);
    }
    float d = clamp(pos.z * (1.0 + u_dbias) / 262144.0, 0.0, 0.99999);
    // Every cell around an unusable point is discarded anyway: beyond the far plane, the
    // triangles of a region without world geometry are clipped away instead of shaded.
    gl_Position = vec4(2.0 * pos.x / u_size.x - 1.0, 2.0 * pos.y / u_size.y - 1.0, placed ? 2.0 * d - 1.0 : 2.0, 1.0);
    v_gp = vec2(g);
    v_bad = bad ? 1 : 0;
}
)";

// v_gp is the point's position in the source picture in native pixels, so scaling by u_S and
// dividing by the texture size gives the lookup coordinate. Discarding a bad cell also leaves
// depth and stencil unwritten, which lets the second warp pass fill it.
const char* kWarpFs = R"(#version 330 core
uniform sampler2D u_src;
uniform vec2 u_srcorg;
uniform float u_S;
uniform int u_dbg;
in vec2 v_gp;
flat in int v_bad;
out vec4 frag;
void main() {
    if (v_bad != 0) discard;
    if (u_dbg == 1) {
        frag = vec4(fract(v_gp / 32.0), 0.5, 1.0);
        return;
    }
    frag = texture(u_src, (u_srcorg + v_gp) * u_S / vec2(textureSize(u_src, 0)));
}
)";

void free_image(Image& im) {
    delete_fbo(im.fbo);
    delete_tex(im.tex);
    // The reset also sets record to -1, so rp_owns_image stops claiming the frame.
    im = Image{};
}
void free_class(ClassBuffer& c) {
    delete_fbo(c.fbo);
    delete_tex(c.tex);
    if (c.rb) gl.DeleteRenderbuffers(1, &c.rb);
    // The reset clears keyed too, which forces the next classification to draw again.
    c = ClassBuffer{};
}
void free_programs() {
    for (GLuint* p : {&s_prog_fill, &s_prog_list, &s_prog_warp})
        if (*p) {
            gl.DeleteProgram(*p);
            *p = 0;
        }
    if (s_vbo) gl.DeleteBuffers(1, &s_vbo);
    for (GLuint* v : {&s_vao, &s_vao_grid})
        if (*v) gl.DeleteVertexArrays(1, v);
    s_vbo = s_vao = s_vao_grid = 0;
    // Makes the next rp_resources call build everything again.
    s_built = false;
}

// Returns true with a buffer of exactly this size. A matching one is kept with its contents and
// key; otherwise it is made anew and comes back without a key. On failure the struct is left
// empty.
bool class_buffer(ClassBuffer& c, int w, int h) {
    if (c.fbo && c.w == w && c.h == h) return true;
    free_class(c);
    fg_cost_cold_samples(3);
    // Old errors must be cleared first, or the GetError check below would blame these allocations
    // for them.
    drain_gl_errors();
    c.tex = make_tex(GL_RGBA32F, w, h, GL_RGBA, GL_FLOAT);
    gl.GenRenderbuffers(1, &c.rb);
    gl.BindRenderbuffer(GL_RENDERBUFFER, c.rb);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    if (!c.tex || !c.rb || gl.GetError() != GL_NO_ERROR || !make_fbo(&c.fbo, c.tex, c.rb)) {
        free_class(c);
        return false;
    }
    c.w = w;
    c.h = h;
    return true;
}

// Draws the list into the buffer: world runs depth-tested, everything else over them.
void draw_list(ClassBuffer& c) {
    gl.BindFramebuffer(GL_FRAMEBUFFER, c.fbo);
    gl.Viewport(0, 0, c.w, c.h);
    gl.Disable(GL_SCISSOR_TEST);
    // glClear obeys the colour and depth masks, so both are opened before it.
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.DepthMask(GL_TRUE);
    // Zero is also class 0, so a pixel no triangle covers counts as unmoved and the fill copies it
    // from the source.
    gl.ClearColor(0, 0, 0, 0);
    gl.ClearDepth(1);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const size_t verts = s_list.size() / kRpFloatsPerVertex;
    // An empty list still leaves a valid buffer, all of class 0.
    if (!verts) return;
    gl.UseProgram(s_prog_list);
    gl.Uniform2f(s_ll.size, static_cast<float>(c.w), static_cast<float>(c.h));
    gl.BindVertexArray(s_vao);
    gl.BindBuffer(GL_ARRAY_BUFFER, s_vbo);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s_list.size() * sizeof(float)), s_list.data(),
                  GL_STREAM_DRAW);
    gl.Enable(GL_DEPTH_TEST);
    // Looks at the class of the triangle's first vertex only, while the flat shader output uses
    // the last, so all three corners must carry the same class.
    auto world = [](size_t tri) {
        const float cls = s_list[tri * 3 * kRpFloatsPerVertex + 3];
        return cls == static_cast<float>(kRpWorld) || cls == static_cast<float>(kRpFar);
    };
    const size_t tris = verts / 3;
    // Splits the list into runs of equal kind without reordering it. World, world, overlay, world
    // becomes three draws: triangles 0-1 depth-tested, 2 on top, 3 depth-tested.
    for (size_t start = 0; start < tris;) {
        const bool w = world(start);
        size_t end = start + 1;
        while (end < tris && world(end) == w) ++end;
        gl.DepthFunc(w ? GL_LESS : GL_ALWAYS);
        // Overlay triangles leave depth alone, so later world triangles are compared with world
        // depth only.
        gl.DepthMask(w ? GL_TRUE : GL_FALSE);
        gl.DrawArrays(GL_TRIANGLES, static_cast<GLint>(start * 3), static_cast<GLsizei>((end - start) * 3));
        start = end;
    }
    gl.DepthMask(GL_TRUE);
    gl.DepthFunc(GL_LESS);
    gl.Disable(GL_DEPTH_TEST);
    gl.BindVertexArray(0);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

double ms_since(uint64_t start) { return static_cast<double>(rt_now_ns() - start) / 1e6; }

// GL state fg_reproject changes, put back on every way out.
struct GlSaved {
    GLint viewport[4], scissor[4];
    GLboolean scissor_on, blend_on, stencil_on, depth_on, depth_mask;
    // unit_tex covers texture units 1 to 3, the ones the warp and fill passes bind.
    GLint depth_func, fbo, unit_tex[3], active;
    GLint stencil_func, stencil_ref, stencil_mask, stencil_fail, stencil_zfail, stencil_zpass;
};
// Besides saving, this switches off scissor, blending and stencil: the blits that follow obey the
// scissor, and the class values must be written unblended.
void save_gl(GlSaved* s) {
    gl.GetIntegerv(GL_VIEWPORT, s->viewport);
    gl.GetIntegerv(GL_SCISSOR_BOX, s->scissor);
    s->scissor_on = gl.IsEnabled(GL_SCISSOR_TEST);
    s->blend_on = gl.IsEnabled(GL_BLEND);
    s->stencil_on = gl.IsEnabled(GL_STENCIL_TEST);
    s->depth_on = gl.IsEnabled(GL_DEPTH_TEST);
    GLint mask = 0;
    gl.GetIntegerv(GL_DEPTH_WRITEMASK, &mask);
    s->depth_mask = mask ? GL_TRUE : GL_FALSE;
    gl.GetIntegerv(GL_DEPTH_FUNC, &s->depth_func);
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &s->fbo);
    // Must be read before the loop below, which changes the active unit to query each binding.
    gl.GetIntegerv(GL_ACTIVE_TEXTURE, &s->active);
    for (int u = 0; u < 3; ++u) {
        gl.ActiveTexture(GL_TEXTURE1 + u);
        gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &s->unit_tex[u]);
    }
    gl.ActiveTexture(static_cast<GLenum>(s->active));
    gl.GetIntegerv(GL_STENCIL_FUNC, &s->stencil_func);
    gl.GetIntegerv(GL_STENCIL_REF, &s->stencil_ref);
    gl.GetIntegerv(GL_STENCIL_VALUE_MASK, &s->stencil_mask);
    gl.GetIntegerv(GL_STENCIL_FAIL, &s->stencil_fail);
    gl.GetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &s->stencil_zfail);
    gl.GetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &s->stencil_zpass);
    gl.Disable(GL_SCISSOR_TEST);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_STENCIL_TEST);
}
void set(GLenum cap, GLboolean on) { on ? gl.Enable(cap) : gl.Disable(cap); }
// Program and vertex array are unbound rather than put back, so later drawing has to bind its own.
void restore_gl(const GlSaved& s) {
    gl.UseProgram(0);
    gl.BindVertexArray(0);
    for (int u = 0; u < 3; ++u) {
        gl.ActiveTexture(GL_TEXTURE1 + u);
        gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(s.unit_tex[u]));
    }
    gl.ActiveTexture(static_cast<GLenum>(s.active));
    // GL_FRAMEBUFFER sets both the read and the draw binding, to what was the draw framebuffer
    // when saved.
    gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(s.fbo));
    gl.Viewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    gl.Scissor(s.scissor[0], s.scissor[1], s.scissor[2], s.scissor[3]);
    set(GL_SCISSOR_TEST, s.scissor_on);
    set(GL_BLEND, s.blend_on);
    set(GL_STENCIL_TEST, s.stencil_on);
    set(GL_DEPTH_TEST, s.depth_on);
    gl.DepthMask(s.depth_mask);
    gl.DepthFunc(static_cast<GLenum>(s.depth_func));
    gl.StencilFunc(static_cast<GLenum>(s.stencil_func), s.stencil_ref, static_cast<GLuint>(s.stencil_mask));
    gl.StencilOp(static_cast<GLenum>(s.stencil_fail), static_cast<GLenum>(s.stencil_zfail),
                 static_cast<GLenum>(s.stencil_zpass));
}

// Leaves the given unit active; restore_gl returns to the saved one.
void bind_unit(int unit, GLuint tex) {
    gl.ActiveTexture(GL_TEXTURE0 + unit);
    gl.BindTexture(GL_TEXTURE_2D, tex);
}

// Releases whichever objects were already made and selects frame generation method 0. s_built
// stays false, so a later rp_resources call starts from nothing.
void fail_programs() {
    free_programs();
    gl_renderer_set_frame_generation_method(0);
}

} // namespace

// Builds programs, vertex arrays and the list buffer on first use; returns 1 when they are ready.
// Without a ready GL it returns 0 and changes nothing, so a later call can still succeed.
int rp_resources() {
    if (s_built) return 1;
    if (!s_gl_ready) return 0;
    fg_cost_cold_samples(4);
    s_prog_fill = build_program_ex(kFullVs, kFillFs, 0);
    s_prog_list = build_program_ex(kListVs, kListFs, 0);
    s_prog_warp = build_program_ex(kWarpVs, kWarpFs, 0);
    if (!s_prog_fill || !s_prog_list || !s_prog_warp) {
        fail_programs();
        return 0;
    }
    auto loc = [](GLuint p, const char* name) { return gl.GetUniformLocation(p, name); };
    s_fl = {loc(s_prog_fill, "u_src"),   loc(s_prog_fill, "u_z"),      loc(s_prog_fill, "u_prev"),
            loc(s_prog_fill, "u_has_prev"), loc(s_prog_fill, "u_zsize"), loc(s_prog_fill, "u_org"),
            loc(s_prog_fill, "u_srcorg"), loc(s_prog_fill, "u_S"),      loc(s_prog_fill, "u_dbg")};
    s_ll = {loc(s_prog_list, "u_size")};
    s_wl = {loc(s_prog_warp, "u_z"),     loc(s_prog_warp, "u_zsize"), loc(s_prog_warp, "u_zs"),
            loc(s_prog_warp, "u_grid"),  loc(s_prog_warp, "u_size"),  loc(s_prog_warp, "u_ox"),
            loc(s_prog_warp, "u_view"),  loc(s_prog_warp, "u_M"),     loc(s_prog_warp, "u_dbias"),
            loc(s_prog_warp, "u_src"),   loc(s_prog_warp, "u_srcorg"), loc(s_prog_warp, "u_S"),
            loc(s_prog_warp, "u_dbg")};
    // The switches are read once per build; a change takes effect only after rp_free and a new
    // build.
    s_debug = switches::kRpDebug.get();
    s_noprev = switches::kRpNoPrev.get();
    gl.GenVertexArrays(1, &s_vao);
    gl.GenVertexArrays(1, &s_vao_grid);
    gl.GenBuffers(1, &s_vbo);
    if (!s_vao || !s_vao_grid || !s_vbo) {
        fail_programs();
        return 0;
    }
    gl.BindVertexArray(s_vao);
    gl.BindBuffer(GL_ARRAY_BUFFER, s_vbo);
    gl.EnableVertexAttribArray(0);
    // A list vertex starts with x, y, 1/z and class as one vec4, followed by the view as a fifth
    // float. The layout is stored in s_vao, so draw_list only has to bind it.
    gl.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, kRpFloatsPerVertex * sizeof(float), nullptr);
    gl.EnableVertexAttribArray(1);
    gl.VertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, kRpFloatsPerVertex * sizeof(float),
                           reinterpret_cast<const void*>(4 * sizeof(float)));
    gl.BindVertexArray(0);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    s_built = true;
    return 1;
}

bool rp_owns_image(int record) {
    // Negative indices are refused because an unused slot holds -1 and would match.
    return record >= 0 && (s_img[0].record == record || s_img[1].record == record);
}

// Copies the picture the record displays into one of the two image slots. On any early return
// after a slot is chosen, that slot belongs to no record.
void rp_capture_newer(int record) {
    if (record < 0 || !s_gl_ready || !gl_renderer_frame_generation()) return;
    const FgFrameRecord& r = fg_records()[record];
    // The same real frame again keeps the other slot's older image.
    const int slot = s_last >= 0 && s_img[s_last].record == record ? s_last : s_last == 0 ? 1 : 0;
    // From s_last = -1 the first record goes to slot 0, the next to 1, the one after to 0 again,
    // so a new frame overwrites the older picture and keeps the newer.
    Image& im = s_img[slot];
    // Cleared first and set again only after the copy, so a failure halfway cannot pass off old
    // pixels as this record.
    im.record = -1;
    int wide = -1;
    if (s_wide_cfg.width >= 1) {
        const int w = wide_slot_of_x(r.display[0]);
        if (w >= 0 && s_wide[w].tex) wide = w;
    }
    const int y0 = std::max(r.display[1], 0), y1 = std::min(r.display[1] + r.display[3], 512);
    const int rows = y1 - y0;
    const int width = wide >= 0 ? s_wide_cfg.width : r.display[2];
    if (rows < 1 || width < 1) return;
    const int n = s_vram_scale;
    if (im.w != width * n || im.h != rows * n || !im.fbo) {
        free_image(im);
        fg_cost_cold_samples(3);
        im.tex = make_tex(GL_RGBA8, width * n, rows * n, GL_RGBA, GL_UNSIGNED_BYTE);
        if (!im.tex || !make_fbo(&im.fbo, im.tex, 0)) {
            free_image(im);
            return;
        }
        im.w = width * n;
        im.h = rows * n;
    }
    // Pending draws must reach the surface before the blit reads it.
    flush_batches(kSiteFrameGen);
    const GLuint src = wide >= 0 ? s_wide[wide].fbo : s_hr_fbo;
    // A wide surface holds its picture from column 0, while in s_hr_fbo it begins at the display's
    // x.
    const int sx = wide >= 0 ? 0 : r.display[0] * n;
    gl.Disable(GL_SCISSOR_TEST);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, src);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, im.fbo);
    gl.BlitFramebuffer(sx, y0 * n, sx + width * n, y1 * n, 0, 0, width * n, rows * n, GL_COLOR_BUFFER_BIT,
                       GL_NEAREST);
    // In this mode the middle columns are taken from s_hr_fbo and laid over the wide copy. With
    // width 426 and margin 53 the centre is 320 columns, written from column 53 on.
    if (wide >= 0 && wide_fast_applies() && !s_hiw_mode) {
        const int centre = s_wide_cfg.width - 2 * s_wide_cfg.margin;
        if (centre > 0) {
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
            gl.BlitFramebuffer(r.display[0] * n, y0 * n, (r.display[0] + centre) * n, y1 * n,
                               s_wide_cfg.margin * n, 0, (s_wide_cfg.margin + centre) * n, rows * n,
                               GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
    }
    // Framebuffer 0 stays bound and the scissor off; the caller's state is not restored here.
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    im.scale = n;
    im.record = record;
    s_last = slot;
}

namespace {

// Draws the newer frame's classes into its buffer; done once per real frame.
bool classify_newer(ClassBuffer& cn, const uint64_t key[4], RpClassifyInput& in, const FgFrameRecord& b,
                    const FgFrameRecord& older, int zw, int zh) {
    const uint64_t start = rt_now_ns();
    // Dropped before any work, so a failure on the way makes the next call classify again instead
    // of reusing a half-made buffer.
    cn.keyed = false;
    if (!class_buffer(cn, zw, zh)) return false;
    s_hud_valid = false;
    try {
        s_hud.assign(b.prims.count, 0);
        // The flags start at zero, and an older record that is not valid is passed as null.
        fg_hud_match(&b.prims, older.valid ? &older.prims : nullptr, s_hud.data(), 24);
        s_hud_valid = true;
    } catch (const std::bad_alloc&) {
        // Running out of memory here is not fatal: the classification goes on with null flags.
        s_hud.clear();
    }
    in.hud_flags = s_hud_valid ? s_hud.data() : nullptr;
    // Stored in the shared input, so classify_older in the same fg_reproject call works with this
    // scale too.
    s_stats.pz_scale = in.pz_scale = rp_pz_scale(b);
    if (!rp_classify_newer(in, s_list)) return false;
    draw_list(cn);
    std::copy(key, key + 4, cn.key);
    cn.keyed = true;
    s_stats.zn = static_cast<int>(s_list.size() / kRpFloatsPerVertex);
    s_stats.ms[1] = ms_since(start);
    return true;
}

// The older frame's classes, kept while its key holds; false when there are none to warp from.
bool classify_older(ClassBuffer& co, const uint64_t key[4], int o_index, RpClassifyInput& in, const FgFrameRecord& b,
                    const FgFrameRecord& older, double t, int zw, int zh) {
    // From t = 0.999 on the newer image serves alone. Records with different wide margins are not
    // paired either.
    if (!(t < 0.999 && older.valid && older.wide_margin == b.wide_margin)) return false;
    // The newer record's index is part of the key because the older classes are worked out against
    // that frame; a new partner forces a redraw. Width needs no entry of its own, as the packed
    // size contains it.
    const uint64_t okey[4] = {static_cast<uint64_t>(o_index), key[0], key[2], key[3]};
    if (co.keyed && std::equal(okey, okey + 4, co.key) && co.w == zw && co.h == zh) return true;
    co.keyed = false;
    // The flags are indexed by the newer record's primitives and would be wrong for the older
    // record's.
    in.hud_flags = nullptr;
    if (!class_buffer(co, zw, zh) || !rp_classify_older(in, s_list)) return false;
    draw_list(co);
    std::copy(okey, okey + 4, co.key);
    co.keyed = true;
    return true;
}

// Each view's motion to the phase, from B (mb) and from A (ma).
void view_motions(const CamFitResult* fit, double t, bool have_older, float mb[48], float ma[48]) {
    for (uint32_t v = 0; v < fit->views && v < FG_CAM_VIEWS; ++v) {
        float m[9], o[3];
        auto pack = [&](float* out) {
            for (int r = 0; r < 3; ++r) {
                out[16 * v + 4 * r + 0] = m[3 * r + 0];
                out[16 * v + 4 * r + 1] = m[3 * r + 1];
                out[16 * v + 4 * r + 2] = m[3 * r + 2];
                out[16 * v + 4 * r + 3] = o[r];
            }
        };
        // A view without a motion is skipped and keeps the zeros the caller set.
        if (fg_view_affine(fit, static_cast<int>(v), m, o, t)) pack(mb);
        if (have_older && fg_view_affine_older(fit, static_cast<int>(v), m, o, t)) pack(ma);
    }
}

void use_warp_program(int zw, int zh, int width, int rows, int margin, const RpViewProjection& views, int n) {
    gl.UseProgram(s_prog_warp);
    gl.Uniform1i(s_wl.z, 1);
    gl.Uniform1i(s_wl.src, 2);
    gl.Uniform2i(s_wl.zsize, zw, zh);
    // Two class texels per grid step: point (10, 5) reads texel (20, 10). The last column and row
    // fall just outside and are clamped by the shader.
    gl.Uniform1f(s_wl.zs, 2);
    // A picture of width cells needs width + 1 points across, and likewise down.
    gl.Uniform2i(s_wl.grid, width + 1, rows + 1);
    gl.Uniform2f(s_wl.size, static_cast<float>(width), static_cast<float>(rows));
    gl.Uniform2f(s_wl.ox, static_cast<float>(margin), 0);
    gl.Uniform4fv(s_wl.view, 4, &views.v[0][0]);
    gl.Uniform2f(s_wl.srcorg, 0, 0);
    gl.Uniform1f(s_wl.s, static_cast<float>(n));
    gl.Uniform1f(s_wl.dbias, 0);
    gl.Uniform1i(s_wl.dbg, s_debug);
}

} // namespace

// Draws the picture at phase t into dst at native position x, y and returns 1, or 0 when it could
// not. A 0 from classification comes after the background blit, so dst has then already been
// written.
int fg_reproject(const FgFrameRecord& b, const FgFrameRecord& older, GLuint dst, int x, int y, int width, int rows,
                 int n, double t, int margin) {
    if (!rp_resources() || width < 1 || rows < 1) return 0;
    CamFitResult* fit = nullptr;
    const CamVertex* vertices = nullptr;
    uint32_t room = 0;
    fg_fit_state(&fit, &vertices, &room);
    // The vertex array must hold three corners per primitive; 3ull makes the product 64-bit so a
    // large count cannot wrap.
    if (!fit || !vertices || room < 3ull * b.prims.count) return 0;
    // Both records must be elements of fg_records(), since their indices come from pointer
    // subtraction.
    const int b_index = static_cast<int>(&b - fg_records());
    const int o_index = static_cast<int>(&older - fg_records());
    const RpViewProjection views = rp_view_projections(b.prims, vertices);
    const float largest = rp_largest_view_area(*fit);
    GlSaved saved;
    save_gl(&saved);
    // Every failure after save_gl has to leave through here, or the caller's GL state stays
    // changed.
    auto fail = [&] {
        restore_gl(saved);
        return 0;
    };
    // The images.
    const int w_px = n * width, h_px = n * rows;
    int bi = -1, oi = -1;
    for (int i = 0; i < 2; ++i) {
        const Image& im = s_img[i];
        // Scale and size are compared as well as the record, because a changed resolution makes a
        // captured picture unusable for this draw.
        if (im.fbo && im.record == b_index && im.scale == n && im.w == w_px && im.h == h_px) bi = i;
    }
    if (bi < 0) return fail();
    const Image& other = s_img[1 - bi];
    if (other.fbo && other.record == o_index && o_index >= 0 && other.w == w_px && other.h == h_px) oi = 1 - bi;
    const bool older_image = oi >= 0;
    // The image nearer in time lies underneath: at t = 0.3 the older one if present, at 0.7 the
    // newer. It shows wherever neither warp nor fill writes.
    const Image& bg = t < 0.5 && older_image ? s_img[oi] : s_img[bi];
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, bg.fbo);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, dst);
    gl.BlitFramebuffer(0, 0, w_px, h_px, x * n, y * n, x * n + w_px, y * n + h_px, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);

    // The newer classification, once per real frame.
    const int zw = 2 * width, zh = 2 * rows;
    ClassBuffer& cn = s_cls[0];
    const uint64_t key[4] = {static_cast<uint64_t>(b_index), static_cast<uint64_t>(width), fg_flips(),
                             static_cast<uint64_t>(zw) << 32 | static_cast<uint32_t>(zh)};
    // Several phases drawn between the same two real frames share one classification; only the
    // first of them pays for it.
    const bool fresh = !(cn.keyed && std::equal(key, key + 4, cn.key) && cn.w == zw && cn.h == zh);
    RpClassifyInput in{&b, &older, fit, vertices, nullptr, &views, margin, largest, 1};
    if (fresh && !classify_newer(cn, key, in, b, older, zw, zh)) return fail();
    // The older classification.
    ClassBuffer& co = s_cls[1];
    // Runs after the newer classification because both use s_list and the same input struct.
    const bool have_older = older_image && classify_older(co, key, o_index, in, b, older, t, zw, zh);
    // Each view's motion to the phase, from B and from A.
    float mb[48] = {}, ma[48] = {};
    view_motions(fit, t, have_older, mb, ma);
    if (have_older) ++s_stats.older;

    // The warp.
    const uint64_t draw_start = rt_now_ns();
    const bool older_primary = t < 0.5 && have_older;
    gl.BindFramebuffer(GL_FRAMEBUFFER, dst);
    gl.Viewport(x * n, y * n, w_px, h_px);
    // glClear ignores the viewport, so the scissor is what keeps the clear inside this picture's
    // rectangle.
    gl.Scissor(x * n, y * n, w_px, h_px);
    gl.Enable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.DepthMask(GL_TRUE);
    // Opens all stencil bits for both the clear and the marks of the first pass.
    gl.StencilMask(0xFF);
    gl.ClearDepth(1);
    gl.ClearStencil(0);
    gl.Clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LESS);
    gl.Enable(GL_STENCIL_TEST);
    use_warp_program(zw, zh, width, rows, margin, views, n);
    gl.BindVertexArray(s_vao_grid);
    // Must agree with per_row in the warp shader: 320x240 gives 240 * (2 * 321 + 2) = 154560
    // vertices.
    const GLsizei grid_verts = rows * (2 * (width + 1) + 2);
    auto warp = [&](bool from_older) {
        bind_unit(1, from_older ? co.tex : cn.tex);
        bind_unit(2, from_older ? s_img[oi].tex : s_img[bi].tex);
        gl.Uniform4fv(s_wl.m, 12, from_older ? ma : mb);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, grid_verts);
    };
    // At t of 0.001 or less with an older frame both passes are skipped, since the older image
    // blitted above already is the picture. Otherwise the nearer frame is warped first and marks
    // each pixel it covers with stencil 1.
    if (!(t <= 0.001 && have_older)) {
        gl.StencilFunc(GL_ALWAYS, 1, 0xFF);
        gl.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        warp(older_primary);
    }
    // The other frame fills only the holes, where stencil is still 0. Depth starts afresh but the
    // stencil must survive, as it carries the marks; keeping it unchanged lets depth alone settle
    // overlaps within this pass.
    if (t > 0.001 && have_older) {
        gl.Clear(GL_DEPTH_BUFFER_BIT);
        gl.StencilFunc(GL_EQUAL, 0, 0xFF);
        gl.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        warp(!older_primary);
    }
    // The fill: unmoved and matched 2D pixels.
    gl.Disable(GL_STENCIL_TEST);
    gl.Disable(GL_DEPTH_TEST);
    gl.UseProgram(s_prog_fill);
    // Classes and source picture must come from the same frame, the one warped first.
    bind_unit(1, older_primary ? co.tex : cn.tex);
    bind_unit(2, older_primary ? s_img[oi].tex : s_img[bi].tex);
    bind_unit(3, older_image ? s_img[oi].tex : s_img[bi].tex);
    gl.Uniform1i(s_fl.z, 1);
    gl.Uniform1i(s_fl.src, 2);
    gl.Uniform1i(s_fl.prev, 3);
    // With the older frame as source, u_src already is the previous image, so class 3 reads it
    // from there. If the other slot holds a different frame, unit 3 was given the newer image
    // instead.
    gl.Uniform1i(s_fl.has_prev, s_img[1 - bi].fbo && !s_noprev && !older_primary ? 1 : 0);
    gl.Uniform2i(s_fl.zsize, zw, zh);
    // The fragment position is relative to the whole target, so the picture's scaled corner has to
    // be subtracted.
    gl.Uniform2f(s_fl.org, static_cast<float>(x * n), static_cast<float>(y * n));
    gl.Uniform2f(s_fl.srcorg, 0, 0);
    gl.Uniform1f(s_fl.s, static_cast<float>(n));
    gl.Uniform1i(s_fl.dbg, s_debug);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    s_stats.ms[2] = ms_since(draw_start);
    restore_gl(saved);
    ++s_stats.reprojected;
    return 1;
}

void rp_free() {
    // The deletes need a ready GL; without one nothing is released or reset.
    if (!s_gl_ready) return;
    for (Image& im : s_img) free_image(im);
    for (ClassBuffer& c : s_cls) free_class(c);
    s_last = -1;
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<float>().swap(s_list);
    std::vector<uint8_t>().swap(s_hud);
    s_hud_valid = false;
    free_programs();
}

// The pointer refers to s_hud itself and holds until the next classification or rp_free. Without
// valid flags it is null with a count of 0.
const uint8_t* rp_hud_flags(uint32_t* count) {
    *count = s_hud_valid ? static_cast<uint32_t>(s_hud.size()) : 0;
    return s_hud_valid ? s_hud.data() : nullptr;
}

const RpStats& rp_stats() { return s_stats; }

} // namespace psx::gl
