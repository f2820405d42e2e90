// Post effects on present: the four effect stages (bloom, the player's preset, two
// anti-aliasing presets), their passes, the primitive mask and depth map they may sample,
// and the settings that switch them.
#include "render_gl/postfx/postfx.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "machine/core/host_time.h"
#include "machine/gte/gte_precision.h"
#include "render_gl/context/gl_context.h"
#include "render_gl/draw/gl_draw_hooks.h"
#include "render_gl/context/gl_entry.h"
#include "render_gl/context/gl_objects.h"
#include "render_gl/present/gl_present.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_renderer_settings.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/draw/hires_windows.h"
#include "render_gl/postfx/pfx_chain.h"
#include "render_gl/draw/pgxp_depth.h"
#include "render_gl/context/render_gl_switches.h"
#include "render_gl/wide/wide_surfaces.h"

namespace psx::gl {
namespace {

// Slots run in this numeric order in postfx_present, so a later stage takes the window as the
// earlier ones left it. Both anti-aliasing presets have to stay last, since "slot >= kStageFxaa"
// is how that loop recognises them.
enum { kStageBloom = 0, kStagePlayer = 1, kStageFxaa = 2, kStageFxaaHq = 3, kStages = 4 };
// Indices into PassObjects::loc. The first four follow the order of kFixed in pfx_build_pass. Four
// slots for inputs and eight for uniforms mirror PFX_MAX_INPUTS and PFX_MAX_UNIFORMS, which puts
// kLocInput0 at 4, kLocUniform0 at 8, kLocTime at 16 and kLocProj at 17. Raising either limit
// means widening these gaps too.
enum { kLocRcp, kLocSize, kLocOrg, kLocUvRect, kLocInput0, kLocUniform0 = kLocInput0 + 4, kLocTime = kLocUniform0 + 8,
       kLocProj, kLocCount };

// GL objects for one pass of a chain, created on demand by run_stage. The last pass draws straight
// to the window, so its tex and fbo stay 0.
struct PassObjects {
    GLuint program = 0;
    // Filled by pfx_build_pass, so the entries mean nothing until program is non-zero. A location
    // of -1 marks a uniform the shader does not use.
    GLint loc[kLocCount];
    GLuint tex = 0, fbo = 0;
    int w = 0, h = 0;
    // Copy of the window rectangle scaled to this pass's size, for PFX_IN_SOURCE_DOWN inputs.
    GLuint down_tex = 0, down_fbo = 0;
    int down_w = 0, down_h = 0;
    // This pass's own output from the last real frame, kept apart from tex so that the pass can
    // sample it while drawing the next one.
    GLuint hist_tex = 0, hist_fbo = 0;
    int hist_w = 0, hist_h = 0;
    bool reads_history = false;
};

// A chain with its GL state. Parsing sets loaded and needs no context, while programs are compiled
// at the first run. The failed flag is sticky and stops further attempts until stage_reset clears
// it, which keeps a broken preset from printing its message on every present.
struct PfxStage {
    PfxChain chain{};
    bool loaded = false, failed = false;
    PassObjects pass[PFX_MAX_PASSES];
    // Performance counter value at the stage's first run, the zero point of u_time. 0 means not
    // started.
    uint64_t epoch = 0;
};
PfxStage s_pfx[kStages];

// One surface the present drew from, with the mask and depth copies made from it. note_view fills
// the upper fields. The copies are rebuilt when the renderbuffer or the size differs from what
// they were made for.
struct View {
    GLuint rb = 0;      // the source's depth-stencil renderbuffer
    GLuint fbo = 0;     // the source framebuffer
    int src_w = 0, src_h = 0;
    // Left, top, right and bottom in source texels, the last two exclusive.
    int rect[4] = {0, 0, 0, 0};
    // Per-view mask surface (R8 over the source's renderbuffer) and depth copy.
    GLuint mask_rb = 0, mask_tex = 0, mask_fbo = 0;
    int mask_w = 0, mask_h = 0;
    // The renderbuffer name depth_tex was made for, compared with rb to detect a changed source.
    GLuint depth_key = 0, depth_tex = 0, depth_fbo = 0;
    int depth_w = 0, depth_h = 0;
};

// State common to the stages: helper programs, the output-sized mask and depth map, and the views
// noted for the coming present. The valid flags let a present without a new source go on using the
// maps already resolved.
struct Shared {
    GLuint mask_clear = 0, mask_resolve = 0, depth_linear = 0;
    GLint clear_uv = -1, clear_v = -1;
    GLint resolve_uv = -1, resolve_s = -1, resolve_src = -1, resolve_dst = -1;
    GLint depth_uv = -1, depth_s = -1, depth_src = -1, depth_dst = -1;
    GLuint mask_tex = 0, mask_fbo = 0;
    int mask_w = 0, mask_h = 0;
    bool mask_valid = false;
    GLuint depth_tex = 0, depth_fbo = 0;
    int depth_w = 0, depth_h = 0;
    bool depth_valid = false;
    // Entry 0 fills the whole output. Entry 1 counts only while second is set, and is resolved
    // over the band of entry 0 given by band_start and band_end, as fractions of the output width.
    View view[2];
    GLuint source_tex = 0, source_fbo = 0;
    int source_w = 0, source_h = 0;
    bool fresh = false, second = false;
    float band_start = 0, band_end = 0;
};
Shared s_sh;

struct Settings {
    float bloom = 0.0f;
    float threshold = 0.55f;
    int aa = 0;
    // Derived by pfx_mask_wanted_update, not set by the host. While both are false note_view
    // records nothing, so no mask or depth work follows.
    bool mask_wanted = false, depth_wanted = false;
};
Settings s_set;

struct Counters {
    // The value of reused counts skipped passes, not stages, and compiled counts pass programs
    // without the shared mask and depth ones.
    uint64_t aa_runs = 0, bloom_runs = 0, reused = 0, compiled = 0;
};
Counters s_count;

// An empty path means the player stage is off.
char s_path[1024] = "";
bool s_env_latched = false;
char s_status[192] = "";

// One oversized triangle built from gl_VertexID: p takes (0,0), (2,0) and (0,2), so clip positions
// run from -1 to 3 and cover the viewport. The y term is flipped against u_uv_rect, so the
// (0,1,1,0) passed by the callers gives v_uv equal to p, with (0,0) at the bottom left.
constexpr const char* kPassVertex = R"(#version 330
uniform vec4 u_uv_rect;
out vec2 v_uv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);
    v_uv = vec2(mix(u_uv_rect.x, u_uv_rect.z, p.x), mix(u_uv_rect.y, u_uv_rect.w, 1.0 - p.y));
}
)";

// Comes before every pass body. A body that declares one of these names again would clash with it.
constexpr const char* kPrelude =
    "#version 330\nin vec2 v_uv; out vec4 o;\nuniform vec2 u_rcp; uniform vec2 u_size; uniform ivec2 u_org;\n"
    "uniform float u_time; uniform vec4 u_proj;\n";

constexpr const char* kMaskClearFs = "#version 330\nin vec2 v_uv; out vec4 o;\nuniform float u_v;\n"
                                     "void main() { o = vec4(u_v); }\n";

// Output pixel to source texel, nearest: the source rectangle's first row lands on top.
constexpr const char* kResolveMap =
    "uniform vec4 u_src; uniform vec4 u_dst;\n"
    "ivec2 source_texel() {\n"
    "    float sx = u_src.x + floor((gl_FragCoord.x - u_dst.x) * (u_src.z - u_src.x) / u_dst.y);\n"
    "    float sy = u_src.y + floor((u_dst.z - gl_FragCoord.y) * (u_src.w - u_src.y) / u_dst.z);\n"
    "    return ivec2(sx, sy);\n"
    "}\n";

const std::string kMaskResolveFs = std::string("#version 330\nin vec2 v_uv; out vec4 o;\nuniform sampler2D u_s;\n") +
                                   kResolveMap + "void main() { o = vec4(texelFetch(u_s, source_texel(), 0).r); }\n";

// d = 0.5 is where 2D draws sit; the rest inverts zn = 2d - 1 = 1 - 512 / (z + 256).
const std::string kDepthLinearFs =
    std::string("#version 330\nin vec2 v_uv; out vec4 o;\nuniform sampler2D u_s;\n") + kResolveMap +
    "void main() {\n"
    "    float d = texelFetch(u_s, source_texel(), 0).r;\n"
    "    float z = (d >= 0.999999 || abs(d - 0.5) < 0.000001) ? 0.0 : 256.0 / max(1.0 - d, 0.000001) - 256.0;\n"
    "    o = vec4(z, 0.0, 0.0, 1.0);\n"
    "}\n";

const char* const kTypes[4] = {"float", "vec2", "vec3", "vec4"};

// Tests a loaded GL entry point and the present program, so it also turns false if that program is
// gone while the function pointers remain.
bool have_context() { return gl.DrawArrays != nullptr && s_prog_present != 0; }

bool stage_enabled(int slot) {
    switch (slot) {
    case kStageBloom:
        return s_set.bloom > 0.0f;
    case kStagePlayer:
        return s_path[0] != '\0';
    case kStageFxaa:
        return s_set.aa == 1;
    default:
        return s_set.aa == 2;
    }
}

// Respecifies the storage in place, so the old contents are lost but the texture name stays the
// same. Formats 0 and 1 are those of PfxPass; -1 (R8, for masks) and -2 (R32F, for linear depth)
// are used by the mask and depth code here. The texture is left bound on the active unit.
void pfx_tex_alloc(GLuint& tex, int w, int h, int format, bool nearest) {
    if (!tex) gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    switch (format) {
    case 1:
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
        break;
    case -2:
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_R32F, w, h, 0, GL_RED, GL_FLOAT, nullptr);
        break;
    case -1:
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
        break;
    default:
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        break;
    }
    const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// A texture of the given size and format with its framebuffer; false when incomplete.
bool ensure_target(GLuint& tex, GLuint& fbo, int& tw, int& th, int w, int h, int format, bool nearest) {
    // Format and filter are not compared, so a given tex and fbo pair has to be used with one
    // format for as long as it lives.
    if (tex && fbo && tw == w && th == h) return true;
    pfx_tex_alloc(tex, w, h, format, nearest);
    tw = w;
    th = h;
    if (!fbo) gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    const GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        std::printf("vavadadiz: GL FBO incomplete (0x%X)\n", status);
        // Zeroed sizes never match a real request, so the next call tries again instead of taking
        // the early return.
        tw = th = 0;
        return false;
    }
    return true;
}

void delete_pass_objects(PassObjects& p) {
    if (gl.DeleteTextures) {
        if (p.program) gl.DeleteProgram(p.program);
        delete_tex(p.tex);
        delete_fbo(p.fbo);
        delete_tex(p.down_tex);
        delete_fbo(p.down_fbo);
        delete_tex(p.hist_tex);
        delete_fbo(p.hist_fbo);
    }
    p = PassObjects{};
}

// Returns a stage to its unloaded state and lifts a sticky failure. Without a context the GL names
// are merely forgotten, because there is nothing to call for deleting them.
void stage_reset(PfxStage& st, bool with_context) {
    for (PassObjects& p : st.pass) {
        if (with_context)
            delete_pass_objects(p);
        else
            p = PassObjects{};
    }
    pfx_chain_free(&st.chain);
    st.loaded = st.failed = false;
    st.epoch = 0;
}

// Parses the slot's chain once; later calls answer from the flags. No GL is touched, so a preset
// can be parsed and reported before the renderer exists.
bool pfx_stage_load(int slot) {
    PfxStage& st = s_pfx[slot];
    if (st.failed) return false;
    if (st.loaded) return true;
    // Indexed by slot. The player's entry is null because that chain comes from s_path.
    static const char* const kBuiltin[kStages] = {"bloom", nullptr, "fxaa", "fxaa_hq"};
    char err[256] = "";
    const int ok = slot == kStagePlayer ? pfx_chain_load_file(s_path, &st.chain, err, sizeof err)
                                        : pfx_chain_builtin(kBuiltin[slot], &st.chain, err, sizeof err);
    if (!ok) {
        std::printf("vavadadiz: post effect '%s' not loaded: %s\n", slot == kStagePlayer ? s_path : "built-in", err);
        if (slot == kStagePlayer) std::snprintf(s_status, sizeof s_status, "not loaded: %s", err);
        st.failed = true;
        return false;
    }
    st.loaded = true;
    for (int i = 0; i < st.chain.pass_count; ++i) {
        st.pass[i].reads_history = false;
        for (int j = 0; j < st.chain.passes[i].input_count; ++j)
            if (st.chain.passes[i].inputs[j].source == PFX_IN_HISTORY) st.pass[i].reads_history = true;
    }
    if (slot == kStagePlayer) {
        std::printf("vavadadiz: post shader '%s' (%d passes%s)\n", s_path, st.chain.pass_count,
                    st.chain.samples_mask ? ", mask" : "");
        std::snprintf(s_status, sizeof s_status, "parsed: %d passes", st.chain.pass_count);
    }
    return true;
}

// Puts the fragment source together as prelude, sampler declarations, uniform declarations and
// body, then looks up the locations. A preset body can therefore use its inputs and uniforms
// without declaring them.
bool pfx_build_pass(const PfxPass& pass, PassObjects& out) {
    const char* body = pass.shader ? pass.shader : "";
    const size_t cap = std::strlen(body) + 64 * pass.input_count + 64 * pass.uniform_count + 512;
    std::string text = kPrelude;
    for (int j = 0; j < pass.input_count; ++j) text += std::string("uniform sampler2D ") + pass.inputs[j].sampler + ";\n";
    for (int j = 0; j < pass.uniform_count; ++j) {
        const PfxUniform& u = pass.uniforms[j];
        const std::string decl = std::string(kTypes[std::clamp(u.count, 1, 4) - 1]) + " " + u.name + ";";
        // Skips uniforms the body declares itself, since a second declaration in front would
        // collide. The test is textual: for a float u_thr it looks for "float u_thr;", which also
        // matches inside "uniform float u_thr;".
        if (std::strstr(body, decl.c_str())) continue;
        // Declarations stop while the assembly buffer keeps its reserve for the body.
        if (cap - text.size() <= 96 + std::strlen(body)) break;
        text += "uniform " + decl + "\n";
    }
    text += body;
    out.program = build_program_ex(kPassVertex, text.c_str(), 0);
    if (!out.program) return false;
    ++s_count.compiled;
    static const char* const kFixed[4] = {"u_rcp", "u_size", "u_org", "u_uv_rect"};
    // Slots beyond this pass's inputs and uniforms have to read as absent, so all are set to -1
    // before the lookups.
    for (int k = 0; k < kLocCount; ++k) out.loc[k] = -1;
    for (int k = 0; k < 4; ++k) out.loc[k] = gl.GetUniformLocation(out.program, kFixed[k]);
    for (int j = 0; j < pass.input_count; ++j) out.loc[kLocInput0 + j] = gl.GetUniformLocation(out.program, pass.inputs[j].sampler);
    for (int j = 0; j < pass.uniform_count; ++j)
        out.loc[kLocUniform0 + j] = gl.GetUniformLocation(out.program, pass.uniforms[j].name);
    out.loc[kLocTime] = gl.GetUniformLocation(out.program, "u_time");
    out.loc[kLocProj] = gl.GetUniformLocation(out.program, "u_proj");
    return true;
}

// Hands a shader what it needs to turn screen position and depth back into view space. The result
// is 240/h, the projection centre as a 0..1 position and the aspect ratio. With h 512, an x offset
// of 200 and a 4:3 output this gives x = 0.46875 and y = 40 / 320 + 0.5 = 0.625.
void set_proj_uniform(GLint loc, int w, int h) {
    // Used when no projection can be read: offsets are 16.16 fixed point, so this is a centre of
    // (160, 120), and 240 / 256 gives the same 0.9375 as the fallback below.
    GtePostfxProjection p{256, 160 * 65536, 120 * 65536};
    GtePostfxProjection read{};
    if (gte_postfx_projection_read(&read)) p = read;
    const float a = static_cast<float>(w) / static_cast<float>(h);
    const float hh = static_cast<float>(p.h);
    const float ofx = static_cast<float>(p.ofx) / 65536.0f, ofy = static_cast<float>(p.ofy) / 65536.0f;
    // A zero h would divide by zero, and a vertical offset of zero or less is replaced by the
    // middle. The y term is subtracted from 1 because the offset counts down from the top while
    // v_uv counts up.
    gl.Uniform4f(loc, p.h > 0 ? 240.0f / hh : 0.9375f, (ofx - 160.0f) / (240.0f * a) + 0.5f,
                 p.ofy > 0 ? 1.0f - ofy / 240.0f : 0.5f, a);
}

// A failed build leaves prog at 0, so the next call tries again.
bool build_shared_program(GLuint& prog, const char* fs) {
    if (prog) return true;
    prog = build_program_ex(kPassVertex, fs, 0);
    return prog != 0;
}

// Drops both together, so prepare_mask does not go on with half a pair.
void drop_mask_programs() {
    if (s_sh.mask_clear) gl.DeleteProgram(s_sh.mask_clear);
    if (s_sh.mask_resolve) gl.DeleteProgram(s_sh.mask_resolve);
    s_sh.mask_clear = s_sh.mask_resolve = 0;
}

void draw_triangle() {
    // The vertex shader reads no attributes, but a core profile still refuses to draw without a
    // vertex array bound.
    gl.BindVertexArray(s_vao_empty);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
}

// The view's band of a w-wide output: x and width.
void view_band(int v, int w, int* x, int* width) {
    if (v == 0) {
        *x = 0;
        *width = w;
        return;
    }
    // Both edges are rounded and the width is their difference, so the band ends where the rounded
    // edge lies. Fractions 0.25 and 0.75 of a 1000 wide output give x 250 and width 500.
    const int a = static_cast<int>(std::lround(s_sh.band_start * w)), b = static_cast<int>(std::lround(s_sh.band_end * w));
    *x = a;
    *width = b - a;
}

// Draws each noted view into the framebuffer the caller has bound, mapping output pixels to source
// texels through u_src and u_dst. View 1 comes second on purpose: it overwrites its band of the
// full-width view 0.
void resolve_views(GLuint program, GLint loc_uv, GLint loc_s, GLint loc_src, GLint loc_dst, bool depth, int w, int h) {
    gl.UseProgram(program);
    gl.Uniform4f(loc_uv, 0, 1, 1, 0);
    gl.Uniform1i(loc_s, 0);
    gl.ActiveTexture(GL_TEXTURE0);
    for (int v = 0; v < (s_sh.second ? 2 : 1); ++v) {
        const View& view = s_sh.view[v];
        int bx = 0, bw = 0;
        view_band(v, w, &bx, &bw);
        // A band rounded to nothing is skipped; its width is also the divisor in the shader's
        // mapping.
        if (bw <= 0) continue;
        gl.Viewport(bx, 0, bw, h);
        // Packed as band x, band width and output height. The shader needs the x because
        // gl_FragCoord counts from the framebuffer's corner, not from the viewport's.
        gl.Uniform4f(loc_dst, static_cast<float>(bx), static_cast<float>(bw), static_cast<float>(h), 0.0f);
        gl.Uniform4f(loc_src, static_cast<float>(view.rect[0]), static_cast<float>(view.rect[1]),
                     static_cast<float>(view.rect[2]), static_cast<float>(view.rect[3]));
        gl.BindTexture(GL_TEXTURE_2D, depth ? view.depth_tex : view.mask_tex);
        draw_triangle();
    }
}

// Stencil bit 1 of each view's source, resolved into the w x h mask texture.
bool prepare_mask(bool fresh, int w, int h) {
    // The map is made in two steps: stencil to a per-view R8 surface at source resolution, then a
    // nearest resolve to output size. The first step is needed because the stencil lives in a
    // renderbuffer, which can be tested against but not sampled.
    if (!build_shared_program(s_sh.mask_clear, kMaskClearFs) ||
        !build_shared_program(s_sh.mask_resolve, kMaskResolveFs.c_str())) {
        drop_mask_programs();
        return false;
    }
    s_sh.clear_uv = gl.GetUniformLocation(s_sh.mask_clear, "u_uv_rect");
    s_sh.clear_v = gl.GetUniformLocation(s_sh.mask_clear, "u_v");
    s_sh.resolve_uv = gl.GetUniformLocation(s_sh.mask_resolve, "u_uv_rect");
    s_sh.resolve_s = gl.GetUniformLocation(s_sh.mask_resolve, "u_s");
    s_sh.resolve_src = gl.GetUniformLocation(s_sh.mask_resolve, "u_src");
    s_sh.resolve_dst = gl.GetUniformLocation(s_sh.mask_resolve, "u_dst");
    if (s_sh.mask_w != w || s_sh.mask_h != h || !s_sh.mask_fbo) {
        // New storage has undefined contents, so the old map no longer counts even if the present
        // brings no new source.
        s_sh.mask_valid = false;
        if (!ensure_target(s_sh.mask_tex, s_sh.mask_fbo, s_sh.mask_w, s_sh.mask_h, w, h, -1, true)) return false;
    }
    // Needs both a new source from the caller and a view noted for it. Otherwise the last resolved
    // mask is used again, provided the size did not change.
    if (fresh && s_sh.fresh) {
        for (int v = 0; v < (s_sh.second ? 2 : 1); ++v) {
            View& view = s_sh.view[v];
            if (view.mask_rb != view.rb || view.mask_w != view.src_w || view.mask_h != view.src_h || !view.mask_fbo) {
                pfx_tex_alloc(view.mask_tex, view.src_w, view.src_h, -1, true);
                delete_fbo(view.mask_fbo);
                // Attaches the source's own depth-stencil renderbuffer beside the R8 texture, so
                // the stencil test below sees the bits left by the scene's draws. The texture has
                // to match the renderbuffer's size for that.
                if (!make_fbo(&view.mask_fbo, view.mask_tex, view.rb)) return false;
                view.mask_rb = view.rb;
                view.mask_w = view.src_w;
                view.mask_h = view.src_h;
            }
            gl.BindFramebuffer(GL_FRAMEBUFFER, view.mask_fbo);
            gl.Viewport(view.rect[0], view.rect[1], view.rect[2] - view.rect[0], view.rect[3] - view.rect[1]);
            gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            // The rectangle is zeroed with a draw because glClear ignores the viewport and would
            // cover the whole surface.
            gl.UseProgram(s_sh.mask_clear);
            gl.Uniform4f(s_sh.clear_uv, 0, 1, 1, 0);
            gl.Uniform1f(s_sh.clear_v, 0.0f);
            draw_triangle();
            gl.Enable(GL_STENCIL_TEST);
            // Reference and mask are both 2, so a pixel passes when bit 1 is set whatever the
            // other bits hold: stencil 3 passes, stencil 1 does not. The keep operations leave the
            // scene's stencil unchanged.
            gl.StencilFunc(GL_EQUAL, 2, 2);
            gl.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
            gl.Uniform1f(s_sh.clear_v, 1.0f);
            draw_triangle();
            gl.Disable(GL_STENCIL_TEST);
        }
        gl.BindFramebuffer(GL_FRAMEBUFFER, s_sh.mask_fbo);
        resolve_views(s_sh.mask_resolve, s_sh.resolve_uv, s_sh.resolve_s, s_sh.resolve_src, s_sh.resolve_dst, false, w,
                      h);
        s_sh.mask_valid = true;
    }
    return s_sh.mask_valid;
}

bool prepare_depth(bool fresh, int w, int h) {
    // Works like prepare_mask, except that the source depth is first copied into a texture, since
    // the shader needs its values and not just a test. The output holds view depth as a float,
    // with 0 for 2D draws and the far plane. A stored 0.75 becomes 256 / 0.25 - 256 = 768.
    if (!build_shared_program(s_sh.depth_linear, kDepthLinearFs.c_str())) return false;
    s_sh.depth_uv = gl.GetUniformLocation(s_sh.depth_linear, "u_uv_rect");
    s_sh.depth_s = gl.GetUniformLocation(s_sh.depth_linear, "u_s");
    s_sh.depth_src = gl.GetUniformLocation(s_sh.depth_linear, "u_src");
    s_sh.depth_dst = gl.GetUniformLocation(s_sh.depth_linear, "u_dst");
    if (s_sh.depth_w != w || s_sh.depth_h != h || !s_sh.depth_fbo) {
        s_sh.depth_valid = false;
        if (!ensure_target(s_sh.depth_tex, s_sh.depth_fbo, s_sh.depth_w, s_sh.depth_h, w, h, -2, true)) return false;
    }
    if (fresh && s_sh.fresh) {
        for (int v = 0; v < (s_sh.second ? 2 : 1); ++v) {
            View& view = s_sh.view[v];
            if (view.depth_key != view.rb || view.depth_w != view.src_w || view.depth_h != view.src_h ||
                !view.depth_fbo) {
                if (!view.depth_tex) gl.GenTextures(1, &view.depth_tex);
                gl.BindTexture(GL_TEXTURE_2D, view.depth_tex);
                // A depth blit needs matching formats on both sides, so this one has to agree with
                // the source renderbuffer's.
                gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, view.src_w, view.src_h, 0, GL_DEPTH_STENCIL,
                              GL_UNSIGNED_INT_24_8, nullptr);
                gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
                gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
                delete_fbo(view.depth_fbo);
                gl.GenFramebuffers(1, &view.depth_fbo);
                gl.BindFramebuffer(GL_FRAMEBUFFER, view.depth_fbo);
                gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, view.depth_tex, 0);
                // The framebuffer has no colour attachment, so drawing and reading colour are
                // switched off for it.
                gl.DrawBuffer(GL_NONE);
                gl.ReadBuffer(GL_NONE);
                view.depth_key = view.rb;
                view.depth_w = view.src_w;
                view.depth_h = view.src_h;
            }
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, view.fbo);
            gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, view.depth_fbo);
            // Copies the full surface at equal size, so view.rect stays valid for the copy. Depth
            // can only be blitted with GL_NEAREST.
            gl.BlitFramebuffer(0, 0, view.src_w, view.src_h, 0, 0, view.src_w, view.src_h, GL_DEPTH_BUFFER_BIT,
                               GL_NEAREST);
        }
        gl.BindFramebuffer(GL_FRAMEBUFFER, s_sh.depth_fbo);
        resolve_views(s_sh.depth_linear, s_sh.depth_uv, s_sh.depth_s, s_sh.depth_src, s_sh.depth_dst, true, w, h);
        s_sh.depth_valid = true;
    }
    return s_sh.depth_valid;
}

// Turns the stage off through the sticky flag; loaded stays true, so code asking whether an effect
// is active has to test both flags.
void fail_compile(int slot, PfxStage& st, const PfxPass& pass) {
    std::printf("vavadadiz: post effect '%s' pass '%s' did not compile; effect off\n", st.chain.name, pass.name);
    if (slot == kStagePlayer) std::snprintf(s_status, sizeof s_status, "pass '%s' did not compile", pass.name);
    st.failed = true;
}

// Runs one stage over the rectangle; false when a pass did not compile.
bool run_stage(int slot, PfxStage& st, bool real, int x, int y, int w, int h) {
    // Kept per stage, not per present: the window changes when a stage's last pass draws, so the
    // next stage needs its own copy. Within a stage one copy serves every pass, as earlier passes
    // draw off screen.
    bool source_copied = false;
    const int last = st.chain.pass_count - 1;
    PfxOverride overrides[16];
    const int override_count = pfx_overrides_copy(overrides);
    for (int i = 0; i <= last; ++i) {
        const PfxPass& pass = st.chain.passes[i];
        PassObjects& po = st.pass[i];
        // Programs are compiled here at first use. If one fails, the last pass has not been drawn
        // yet, so the window still shows the image from before this stage.
        if (!po.program && !pfx_build_pass(pass, po)) {
            fail_compile(slot, st, pass);
            return false;
        }
        const bool is_last = i == last;
        // The last pass ignores its scale and fills the rectangle. For the others, scale 0.25 on
        // 1280 x 720 gives 320 x 180, and a tiny scale still yields at least one pixel.
        const int W = is_last ? w : std::max(1, static_cast<int>(pass.scale * static_cast<float>(w)));
        const int H = is_last ? h : std::max(1, static_cast<int>(pass.scale * static_cast<float>(h)));
        // On a generated frame a pass marked for reuse keeps its texture from the earlier run, if
        // there is one of the right size. The last pass is exempt because it has to reach the
        // window.
        if (!real && !is_last && pass.generated == 1 && po.fbo && po.w == W && po.h == H) {
            ++s_count.reused;
            continue;
        }
        if (!is_last && !ensure_target(po.tex, po.fbo, po.w, po.h, W, H, pass.format, pass.filter == 1)) continue;
        for (int j = 0; j < pass.input_count; ++j) {
            const int src = pass.inputs[j].source;
            if (src == PFX_IN_SOURCE && !source_copied) {
                if (s_sh.source_w != w || s_sh.source_h != h || !s_sh.source_tex) {
                    pfx_tex_alloc(s_sh.source_tex, w, h, 0, false);
                    s_sh.source_w = w;
                    s_sh.source_h = h;
                }
                // Framebuffer 0 is the window, where x and y are the rectangle's corner. The copy
                // lands at (0, 0) of a texture sized to the rectangle, so shaders can sample it
                // over 0..1.
                gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
                gl.ActiveTexture(GL_TEXTURE0);
                gl.BindTexture(GL_TEXTURE_2D, s_sh.source_tex);
                gl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, w, h);
                source_copied = true;
            } else if (src == PFX_IN_SOURCE_DOWN) {
                if (!ensure_target(po.down_tex, po.down_fbo, po.down_w, po.down_h, W, H, 0, false)) continue;
                gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
                gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, po.down_fbo);
                gl.BlitFramebuffer(x, y, x + w, y + h, 0, 0, W, H, GL_COLOR_BUFFER_BIT, GL_LINEAR);
            }
        }
        // A new or resized history starts out black and transparent, as the pass would otherwise
        // sample undefined contents on its first run. The clear colour is global GL state and is
        // put back.
        if (po.reads_history && (po.hist_w != W || po.hist_h != H || !po.hist_fbo)) {
            if (ensure_target(po.hist_tex, po.hist_fbo, po.hist_w, po.hist_h, W, H, pass.format, pass.filter == 1)) {
                GLfloat saved[4];
                gl.GetFloatv(GL_COLOR_CLEAR_VALUE, saved);
                gl.BindFramebuffer(GL_FRAMEBUFFER, po.hist_fbo);
                gl.ClearColor(0, 0, 0, 0);
                gl.Clear(GL_COLOR_BUFFER_BIT);
                gl.ClearColor(saved[0], saved[1], saved[2], saved[3]);
            }
        }
        if (is_last) {
            gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
            gl.Viewport(x, y, w, h);
        } else {
            gl.BindFramebuffer(GL_FRAMEBUFFER, po.fbo);
            gl.Viewport(0, 0, W, H);
        }
        gl.UseProgram(po.program);
        for (int j = 0; j < pass.input_count; ++j) {
            const int src = pass.inputs[j].source;
            GLuint tex = 0;
            if (src == PFX_IN_SOURCE)
                tex = s_sh.source_tex;
            else if (src == PFX_IN_MASK)
                tex = s_sh.mask_tex;
            else if (src == PFX_IN_SOURCE_DOWN)
                tex = po.down_tex;
            else if (src == PFX_IN_DEPTH)
                tex = s_sh.depth_tex;
            else if (src == PFX_IN_HISTORY)
                tex = po.hist_tex;
            else if (src >= 0 && src < PFX_MAX_PASSES)
                tex = st.pass[src].tex;
            gl.ActiveTexture(GL_TEXTURE0 + j);
            gl.BindTexture(GL_TEXTURE_2D, tex);
            // Input j uses texture unit j. A sampler the shader does not use has location -1 and
            // is passed over.
            if (po.loc[kLocInput0 + j] >= 0) gl.Uniform1i(po.loc[kLocInput0 + j], j);
        }
        gl.Uniform2f(po.loc[kLocRcp], 1.0f / static_cast<float>(W), 1.0f / static_cast<float>(H));
        gl.Uniform2f(po.loc[kLocSize], static_cast<float>(W), static_cast<float>(H));
        // gl_FragCoord counts from the window's corner in the last pass and from the target's
        // corner elsewhere, so a shader subtracts u_org to get a position within its own output.
        gl.Uniform2i(po.loc[kLocOrg], is_last ? x : 0, is_last ? y : 0);
        // Takes the presented rectangle and not the pass size, so the aspect ratio is the same for
        // passes of different scale.
        if (po.loc[kLocProj] >= 0) set_proj_uniform(po.loc[kLocProj], w, h);
        if (po.loc[kLocTime] >= 0) {
            const double f = static_cast<double>(psx_host_perf_frequency());
            gl.Uniform1f(po.loc[kLocTime],
                         f > 0 ? static_cast<float>(static_cast<double>(psx_host_perf_counter() - st.epoch) / f) : 0.0f);
        }
        for (int j = 0; j < pass.uniform_count; ++j) {
            const GLint loc = po.loc[kLocUniform0 + j];
            if (loc < 0) continue;
            const PfxUniform& u = pass.uniforms[j];
            const float* v = u.values;
            // Overrides are matched by name at draw time and leave the chain's own values alone.
            // If a name occurred twice, the later entry would win.
            for (int k = 0; k < override_count; ++k)
                if (std::strcmp(overrides[k].name, u.name) == 0) v = overrides[k].values;
            switch (u.count) {
            case 1:
                gl.Uniform1f(loc, v[0]);
                break;
            case 2:
                gl.Uniform2f(loc, v[0], v[1]);
                break;
            case 3:
                gl.Uniform3f(loc, v[0], v[1], v[2]);
                break;
            default:
                gl.Uniform4f(loc, v[0], v[1], v[2], v[3]);
                break;
            }
        }
        if (pass.blend == 1) {
            gl.Enable(GL_BLEND);
            gl.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
            // Screen blend: source + destination * (1 - source), so 0.5 over 0.5 gives 0.75 and
            // the sum cannot pass 1 for inputs in 0..1. The destination alpha is kept.
            gl.BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_COLOR, GL_ZERO, GL_ONE);
        }
        gl.Uniform4f(po.loc[kLocUvRect], 0, 1, 1, 0);
        draw_triangle();
        if (pass.blend == 1) gl.Disable(GL_BLEND);
        // Stored after the draw, so the next run sees this result. Generated frames are left out,
        // which keeps the history one real frame apart. For the last pass the result is read back
        // from the window, blending included.
        if (real && po.reads_history && po.hist_fbo) {
            if (is_last) {
                gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
                gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, po.hist_fbo);
                gl.BlitFramebuffer(x, y, x + w, y + h, 0, 0, W, H, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            } else {
                gl.BindFramebuffer(GL_READ_FRAMEBUFFER, po.fbo);
                gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, po.hist_fbo);
                gl.BlitFramebuffer(0, 0, W, H, 0, 0, W, H, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            }
        }
    }
    return true;
}

// The depth-stencil renderbuffer behind a framebuffer the present draws from; 0 when unknown.
GLuint renderbuffer_of(GLuint fbo) {
    // Matches the framebuffer against the high-resolution surface, its windows and the wide slots.
    // For any other framebuffer the result is 0, and note_view then refuses the view.
    if (fbo == 0) return 0;
    if (fbo == s_hr_fbo) return s_hr_rb;
    for (int i = 0; i < hiw_window_count(); ++i)
        if (const HiwWindow* w = hiw_window(i); w && w->fbo == fbo) return w->rb;
    for (const WideSlot& slot : s_wide)
        if (slot.fbo == fbo) return slot.rb;
    return 0;
}

// Records a source rectangle in texels. Coordinates arrive in the units of ew and eh, the extent
// the texture stands for, so a 2048 wide texture with extent 1024 doubles them: x 10 and width 320
// become 20 and 660. On refusal the view's fields are left untouched.
bool note_view(View& view, GLuint fbo, GLuint texture, int x, int y, int width, int height, float ew, float eh) {
    if (!(ew > 0) || !(eh > 0) || fbo == 0 || texture == 0 || !(s_set.mask_wanted || s_set.depth_wanted)) return false;
    const GLuint rb = renderbuffer_of(fbo);
    if (!rb || !gl.GetTexLevelParameteriv) return false;
    GLint tw = 0, th = 0;
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
    gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    if (tw <= 0 || th <= 0) return false;
    const double sx = tw / static_cast<double>(ew), sy = th / static_cast<double>(eh);
    view.rb = rb;
    view.fbo = fbo;
    view.src_w = tw;
    view.src_h = th;
    view.rect[0] = static_cast<int>(std::lround(sx * x));
    view.rect[1] = static_cast<int>(std::lround(sy * y));
    view.rect[2] = static_cast<int>(std::lround(sx * (x + width)));
    view.rect[3] = static_cast<int>(std::lround(sy * (y + height)));
    return true;
}

void delete_view(View& v) {
    delete_tex(v.mask_tex);
    delete_fbo(v.mask_fbo);
    delete_tex(v.depth_tex);
    delete_fbo(v.depth_fbo);
    v = View{};
}

} // namespace

bool bloom_mask_wanted() { return s_set.mask_wanted; }

bool postfx_wanted() { return s_set.bloom > 0.0f || s_path[0] != '\0' || s_set.aa == 1 || s_set.aa == 2; }

uint64_t postfx_programs_compiled() { return s_count.compiled; }
uint64_t postfx_passes_reused() { return s_count.reused; }

// Has to come before postfx_note_center for the same present, as it clears the second view as
// well.
void postfx_note_source(GLuint fbo, GLuint texture, int x, int y, int width, int height, float extent_w,
                        float extent_h) {
    s_sh.fresh = s_sh.second = false;
    s_sh.fresh = note_view(s_sh.view[0], fbo, texture, x, y, width, height, extent_w, extent_h);
}

void postfx_note_center(GLuint fbo, GLuint texture, int x, int y, int width, int height, int band_start, int total_w,
                        float extent_w, float extent_h) {
    s_sh.second = false;
    if (total_w <= 0) return;
    if (!note_view(s_sh.view[1], fbo, texture, x, y, width, height, extent_w, extent_h)) return;
    // Stored as fractions because the output width is not known yet: start 160 and width 320 of a
    // total 640 give 0.25 and 0.75, which view_band scales later.
    s_sh.band_start = static_cast<float>(band_start) / static_cast<float>(total_w);
    s_sh.band_end = static_cast<float>(band_start + width) / static_cast<float>(total_w);
    s_sh.second = true;
}

// Runs the enabled stages over the image already in the window. The rectangle is clipped to the
// window first, then GL state the stages disturb is saved, and the mask and depth map are prepared
// at most once for whichever stages sample them.
void postfx_present(bool fresh_source, bool real_frame, int x, int y, int width, int height) {
    int win_w = 0, win_h = 0;
    if (!have_context() || !present_window_size(&win_w, &win_h)) {
        s_sh.fresh = false;
        return;
    }
    const int cx = std::max(x, 0), cy = std::max(y, 0);
    // Clipped size: an x of -10 with width 660 in a 640 wide window reaches 650, so w is 640 - 0;
    // with width 100 it does not reach the edge and w is 100 - 10 = 90.
    const int w = x + width > win_w ? win_w - cx : width + std::min(x, 0);
    const int h = y + height > win_h ? win_h - cy : height + std::min(y, 0);
    // Tiny rectangles get no effects. The noted source is dropped on this path too, so a later
    // present does not take it for new.
    if (w < 8 || h < 8) {
        s_sh.fresh = false;
        return;
    }
    const bool was_blend = gl.IsEnabled(GL_BLEND), was_depth = gl.IsEnabled(GL_DEPTH_TEST);
    const bool was_scissor = gl.IsEnabled(GL_SCISSOR_TEST), was_stencil = gl.IsEnabled(GL_STENCIL_TEST);
    GLint viewport[4];
    gl.GetIntegerv(GL_VIEWPORT, viewport);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_SCISSOR_TEST);
    gl.Disable(GL_STENCIL_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    int mask_state = 0, depth_state = 0; // 0 not yet prepared, 1 ready, -1 unavailable
    for (int slot = 0; slot < kStages; ++slot) {
        if (!stage_enabled(slot)) continue;
        // Anti-aliasing is left out on generated frames; bloom and the player's preset still run.
        if (!real_frame && slot >= kStageFxaa) continue;
        if (!pfx_stage_load(slot)) continue;
        PfxStage& st = s_pfx[slot];
        if (st.chain.samples_mask) {
            if (mask_state == 0) mask_state = prepare_mask(fresh_source, w, h) ? 1 : -1;
            // Without the map it samples, a stage is skipped for this present but not marked
            // failed, so it may run again once a source has been noted.
            if (mask_state < 0) continue;
        }
        if (st.chain.samples_depth) {
            if (depth_state == 0) depth_state = prepare_depth(fresh_source, w, h) ? 1 : -1;
            if (depth_state < 0) continue;
        }
        if (slot == kStageBloom) {
            // Written into the chain just before the run, so a changed setting takes effect
            // without parsing again. A host override of the same name still wins inside run_stage.
            pfx_chain_set_uniform(&st.chain, "u_strength", 1, &s_set.bloom);
            pfx_chain_set_uniform(&st.chain, "u_thr", 1, &s_set.threshold);
        }
        if (st.epoch == 0) st.epoch = psx_host_perf_counter();
        const bool ran = run_stage(slot, st, real_frame, cx, cy, w, h);
        // Covers the four units run_stage may have bound, counting down so that unit 0 ends up
        // active.
        for (int unit = 3; unit >= 0; --unit) {
            gl.ActiveTexture(GL_TEXTURE0 + unit);
            gl.BindTexture(GL_TEXTURE_2D, 0);
        }
        gl.BindVertexArray(0);
        gl.UseProgram(0);
        if (!ran) continue;
        if (slot == kStageBloom) ++s_count.bloom_runs;
        if (slot >= kStageFxaa) ++s_count.aa_runs;
    }
    // The notes hold for one present. Clearing them stops a repeated present from reading a source
    // surface that may have been redrawn or deleted since.
    s_sh.fresh = s_sh.second = false;
    if (was_blend) gl.Enable(GL_BLEND);
    if (was_depth) gl.Enable(GL_DEPTH_TEST);
    if (was_scissor) gl.Enable(GL_SCISSOR_TEST);
    if (was_stencil) gl.Enable(GL_STENCIL_TEST);
    gl.Viewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.ActiveTexture(GL_TEXTURE0);
}

// Has to be called after any change to the settings or to the player's chain, since the flags are
// derived from both. They decide whether note_view records sources at all.
void pfx_mask_wanted_update() {
    const bool any = s_set.aa == 1 || s_set.aa == 2 || s_path[0] != '\0' || s_set.bloom > 0.0f;
    // Projection capture is needed by u_proj and is switched on with any stage, whether or not its
    // shaders use it.
    gte_postfx_projection_enable(any ? 1 : 0);
    const PfxStage& player = s_pfx[kStagePlayer];
    const bool player_on = s_path[0] != '\0' && player.loaded && !player.failed;
    const PfxStage* aa = s_set.aa == 1 ? &s_pfx[kStageFxaa] : s_set.aa == 2 ? &s_pfx[kStageFxaaHq] : nullptr;
    const bool aa_on = aa && aa->loaded && !aa->failed;
    // Bloom asks for the mask by its strength alone, before its chain is loaded. The other stages
    // ask only once their chain is parsed and says it samples the mask.
    const bool mask = s_set.bloom > 0.0f || (player_on && player.chain.samples_mask) || (aa_on && aa->chain.samples_mask);
    const bool depth = (player_on && player.chain.samples_depth) ||
                       (s_set.bloom > 0.0f && s_pfx[kStageBloom].loaded && s_pfx[kStageBloom].chain.samples_depth) ||
                       (aa_on && aa->chain.samples_depth);
    const bool changed = mask != s_set.mask_wanted;
    s_set.mask_wanted = mask;
    s_set.depth_wanted = depth;
    if (changed) pgxp_render_wanted_update();
}

// Gives up the GL objects but keeps settings and parsed chains. run_stage compiles programs and
// creates targets again when it finds their names at 0. With no entry points loaded the names are
// simply dropped.
void postfx_release_objects() {
    const bool ctx = gl.DeleteTextures != nullptr;
    for (PfxStage& st : s_pfx)
        for (PassObjects& p : st.pass) {
            if (ctx)
                delete_pass_objects(p);
            else
                p = PassObjects{};
        }
    // Makes u_time start from zero again at the next run.
    for (PfxStage& st : s_pfx) st.epoch = 0;
    if (ctx) {
        drop_mask_programs();
        if (s_sh.depth_linear) gl.DeleteProgram(s_sh.depth_linear);
        delete_tex(s_sh.mask_tex);
        delete_fbo(s_sh.mask_fbo);
        delete_tex(s_sh.depth_tex);
        delete_fbo(s_sh.depth_fbo);
        delete_tex(s_sh.source_tex);
        delete_fbo(s_sh.source_fbo);
        for (View& v : s_sh.view) delete_view(v);
    }
    s_sh = Shared{};
}

} // namespace psx::gl

using namespace psx::gl;

namespace {

// The JSON string form: quotes and backslashes escaped, control bytes as \u00xx.
std::string pfx_json_quote(const char* s) {
    std::string out = "\"";
    // Read as unsigned bytes, so UTF-8 bytes from 0x80 up do not turn negative and get taken for
    // control characters. They pass through unchanged.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        if (*p == '"' || *p == '\\') {
            out += '\\';
            out += static_cast<char>(*p);
        } else if (*p < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", *p);
            out += esc;
        } else {
            out += static_cast<char>(*p);
        }
    }
    return out + "\"";
}

} // namespace

extern "C" {

// Replaces the player's preset. The environment switch beats the argument, and once it has been
// seen the path is fixed: later calls skip the block and only try the load again.
void gl_renderer_set_post_shader(const char* path) {
    gl_entry("post_shader");
    if (!s_env_latched) {
        std::string wanted = path ? path : "";
        if (const auto env = switches::kPostShader.get()) {
            wanted = *env;
            s_env_latched = true;
        } else {
            // Frees the old chain and clears its failure flag before the path changes; otherwise
            // pfx_stage_load would answer from the old flags and never read the new file.
            stage_reset(s_pfx[kStagePlayer], have_context());
        }
        // The status tells the chain now in force: none until the new path loads.
        s_status[0] = '\0';
        std::snprintf(s_path, sizeof s_path, "%s", wanted.c_str());
        // A path cut to fit would name another file: refused as unopenable.
        if (wanted.size() >= sizeof s_path) {
            std::printf("vavadadiz: post effect '%s' not loaded: cannot open '%s'\n", wanted.c_str(), wanted.c_str());
            std::snprintf(s_status, sizeof s_status, "not loaded: cannot open '%s'", wanted.c_str());
            s_pfx[kStagePlayer].failed = true;
        }
    }
    if (s_path[0]) pfx_stage_load(kStagePlayer);
    // Follows the load because it looks at the chain's loaded, samples_mask and samples_depth
    // fields.
    pfx_mask_wanted_update();
}

// Reports a parsed chain, which may still turn to 0 later, when a pass fails to compile at its
// first run.
int gl_renderer_post_shader_loaded(void) {
    gl_entry("post_shader");
    const PfxStage& st = s_pfx[kStagePlayer];
    return st.loaded && !st.failed ? 1 : 0;
}

// Writes the path, status and overrides as JSON members without the enclosing braces, for the
// caller to place inside an object. Returns the length without the terminator.
int gl_renderer_post_shader_debug(char* buffer, int size) {
    gl_entry("post_shader_debug");
    PfxOverride overrides[16];
    const int count = pfx_overrides_copy(overrides);
    if (!buffer || size <= 0) return 0;
    std::string out = "\"path\":" + pfx_json_quote(s_path) + ",\"status\":" + pfx_json_quote(s_status) +
                      ",\"uniforms\":{";
    for (int i = 0; i < count; ++i) {
        char values[160];
        // Nine significant digits are enough to bring a float back exactly.
        std::snprintf(values, sizeof values, "[%.9g,%.9g,%.9g,%.9g]", overrides[i].values[0], overrides[i].values[1],
                      overrides[i].values[2], overrides[i].values[3]);
        out += (i ? "," : "") + pfx_json_quote(overrides[i].name) + ":" + values;
    }
    out += "}";
    // A buffer that is too small gets an empty string and 0 rather than cut-off JSON. The + 1
    // counts the terminator.
    if (out.size() + 1 > static_cast<size_t>(size)) {
        buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, out.c_str(), out.size() + 1);
    return static_cast<int>(out.size());
}

void gl_renderer_set_post_aa(int mode) {
    gl_entry("post_aa");
    // 1 selects "fxaa" and 2 "fxaa_hq"; anything outside 0..2 turns anti-aliasing off.
    s_set.aa = mode >= 0 && mode <= 2 ? mode : 0;
    pfx_mask_wanted_update();
}

int gl_renderer_post_aa(void) {
    gl_entry("post_aa");
    return s_set.aa;
}

uint64_t gl_renderer_post_aa_passes(void) {
    gl_entry("post_aa_stats");
    return s_count.aa_runs;
}

double gl_renderer_post_aa_gpu_us(void) { return 0.0; }

void gl_renderer_set_bloom(float amount) {
    gl_entry("set_bloom");
    // NaN from the switch means it is not set. A set value replaces the argument on each call.
    if (const float env = switches::kBloom.get(); !std::isnan(env)) amount = env;
    // NaN is caught first because std::clamp would hand it through.
    s_set.bloom = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 2.0f);
    pfx_mask_wanted_update();
}

float gl_renderer_get_bloom(void) { return s_set.bloom; }

void gl_renderer_bloom_debug(float strength, float threshold, BloomStats* out) {
    gl_entry("bloom_debug");
    // Out-of-range values, NaN included, leave the setting alone, so a caller can pass -1 for both
    // numbers to read the statistics without changing anything.
    if (strength >= 0.0f && strength <= 2.0f) {
        s_set.bloom = strength;
        pfx_mask_wanted_update();
    }
    if (threshold > 0.0f) s_set.threshold = threshold;
    if (out) {
        // Clears the whole structure first, so fields not assigned below read as zero.
        std::memset(out, 0, sizeof *out);
        out->strength = s_set.bloom;
        out->threshold = s_set.threshold;
        out->passes = s_count.bloom_runs;
        out->reused = s_count.reused;
    }
}

} // extern "C"
