// The renderer's GLSL programs drawn on Mesa's software rasteriser and read back: every
// expectation below is worked by hand from the console's texel, CLUT, window, dither and
// blending rules, not taken from the shaders.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "gl_fixture.h"
#include "render_gl/context/gl_objects.h"
#include "render_gl/context/gl_programs.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/context/gl_vertex_layouts.h"

namespace {

// A "far" vertex's fourth component: the float SZ + 2 with its low three bits set to low and,
// for a flat vertex, the sign bit set.
float far_form(float sz, uint32_t low, bool negative) {
    // At 70000 the sum is 70002, where one float step is 1/128. The three low bits then weigh at
    // most 7/128, so flags fit there with hardly any effect on the depth.
    const float v = sz + 2.0f;
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // low is not masked, so it has to stay within 0-7; a larger value would change the depth
    // itself.
    bits = (bits & ~7u) | low | (negative ? 0x80000000u : 0u);
    float out;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

using psx::gl::gl;
namespace g = psx::gl;

using Rgba = std::array<int, 4>;
// Alpha 40 is neither 0 nor 255, the alphas that the programs write to the RGBA targets. That
// tells an untouched pixel even from the copy test's grey {10, 20, 30, 0}.
constexpr Rgba kClear = {10, 20, 30, 40}; // what a discarded fragment leaves
constexpr int kTargetW = 64, kTargetH = 32;

struct Word {
    // x counts 16-bit VRAM words and not texels: a word holds four 4-bit texels or two 8-bit ones.
    int x, y;
    uint16_t value;
};

// One textured rectangle: VRAM position and size, first texel, and the vertex fields.
struct TexDraw {
    int x = 0, y = 0, w = 1, h = 1;
    int u = 0, v = 0;
    int depth = 2; // 0 4-bit, 1 8-bit, 2 15-bit
    int page_x = 0, page_y = 0, clut_x = 0, clut_y = 0;
    // Raw by default, so that a case which does not care about modulation expects the texel's own
    // colour.
    int raw = 1;
    // 128 is the neutral colour: 128/255 times the modulation factor 255/128 is 1.
    std::array<int, 3> colour = {128, 128, 128};
    int semi = 0;
    // Packed as the cases build it: u mask from bit 0, v mask from bit 5, u offset from bit 10, v
    // offset from bit 15, in units of 8 texels. 0 means no window, and then the limits apply.
    int window = 0;
    // Lowest u, lowest v, highest u, highest v; both ends are allowed texels.
    std::array<int, 4> limits = {0, 0, 255, 255};
    int filter = 0;
    float packed_alpha = 0.0f; // the colour's fourth component (PGXP depth)
    int hd_mode = 0;
    std::array<float, 4> hd_src = {0, 0, 1, 1};
    // Zero on both edges gives affine texture coordinates.
    std::array<float, 2> q = {0, 0}; // left and right edges' perspective weight
};

class GlPrograms : public GlContextTest {
  protected:
    void SetUp() override {
        GlContextTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it is checked
        // here before GL calls are made without a context.
        if (HasFatalFailure()) return;
        // At scale 1 a surface pixel is one VRAM word, which lets the expectations name VRAM
        // positions directly.
        g::s_vram_scale = 1;
        ASSERT_TRUE(g::build_present_programs());
        ASSERT_TRUE(g::build_draw_programs());
        g::make_vertex_arrays();
        // Sets anisotropy 4, the accurate colour basis and no dithering. Tests that leave the
        // basis alone therefore expect 248 for channel 31.
        g::init_draw_uniforms(4, 1, 0);
        // 1024 x 512 words of zero. The helpers edit this copy, and bind_vram uploads it.
        vram_.assign(1024 * 512, 0);
    }

    void TearDown() override {
        // Framebuffers go before the renderbuffers and textures attached to them, and the base
        // class ends last because these deletions need its context.
        for (GLuint fbo : fbos_) gl.DeleteFramebuffers(1, &fbo);
        for (GLuint rb : renderbuffers_) gl.DeleteRenderbuffers(1, &rb);
        for (GLuint tex : textures_) gl.DeleteTextures(1, &tex);
        g::delete_programs_and_arrays();
        GlContextTest::TearDown();
    }

    GLuint texture(GLenum internal, int w, int h, GLenum format, GLenum type, const void* pixels) {
        // Made on a spare unit so that the units a draw samples keep what the test bound.
        gl.ActiveTexture(GL_TEXTURE7);
        // The upload below names no texture, so it relies on make_tex leaving the new one bound.
        GLuint tex = g::make_tex(internal, w, h, format, type);
        // The callers' rows are tightly packed, without the padding that the default alignment of
        // 4 would assume for some widths.
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (pixels) gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, format, type, pixels);
        // Unit 0 is active again on return; several tests bind their source without choosing a
        // unit and count on this.
        gl.ActiveTexture(GL_TEXTURE0);
        textures_.push_back(tex);
        return tex;
    }
    GLuint rgba_texture(int w, int h, const std::vector<uint8_t>& pixels) {
        return texture(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }

    // An RGBA8 target cleared to kClear; with `vram_viewport` the viewport spans the whole
    // VRAM so that the draw programs' full-VRAM transform lands pixel for pixel.
    GLuint bind_rgba_target(int w, int h, bool vram_viewport, bool with_stencil = false) {
        GLuint tex = texture(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        GLuint rb = 0;
        // The combined format also supplies the depth buffer that the PGXP test reads.
        if (with_stencil) {
            gl.GenRenderbuffers(1, &rb);
            gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
            gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
            renderbuffers_.push_back(rb);
        }
        GLuint fbo = 0;
        EXPECT_EQ(g::make_fbo(&fbo, tex, rb), 1);
        fbos_.push_back(fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        // The draw programs map the whole 1024 x 512 VRAM to clip space. With a viewport of that
        // size one word covers one pixel, and what falls beyond the smaller target is dropped.
        if (vram_viewport)
            gl.Viewport(0, 0, 1024, 512);
        else
            gl.Viewport(0, 0, w, h);
        gl.ClearColor(kClear[0] / 255.0f, kClear[1] / 255.0f, kClear[2] / 255.0f, kClear[3] / 255.0f);
        gl.ClearStencil(0);
        // Depth is not cleared here; a test that uses it has to clear it.
        gl.Clear(GL_COLOR_BUFFER_BIT | (with_stencil ? GL_STENCIL_BUFFER_BIT : 0));
        return fbo;
    }

    // Reads from the framebuffer bound last, with y counted from GL's bottom row. The draw
    // programs put VRAM row y on that same row, while the present tests have their top row at the
    // highest y.
    Rgba pixel(int x, int y) {
        uint8_t p[4] = {};
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2], p[3]};
    }

    // Changes the copy in memory; a texture that is already bound does not see it until bind_vram
    // runs again. Positions are not checked and have to lie inside 1024 x 512.
    void poke(const std::vector<Word>& words) {
        for (const Word& w : words) vram_[static_cast<size_t>(w.y) * 1024 + static_cast<size_t>(w.x)] = w.value;
    }
    // The same word over a rectangle, in the memory copy alone; x + w and y + h may not pass the
    // edge, as nothing wraps.
    void fill(int x, int y, int w, int h, uint16_t value) {
        for (int row = y; row < y + h; ++row)
            for (int col = x; col < x + w; ++col) vram_[static_cast<size_t>(row) * 1024 + col] = value;
    }

    // VRAM on units 0 (texels) and 1 (CLUTs), a placeholder HD texture on unit 2.
    void bind_vram(const std::vector<uint8_t>& hd_rgba = std::vector<uint8_t>(4, 0), int hd_w = 1, int hd_h = 1) {
        // A fresh texture for each call, holding the words as they are now. Units 0 and 1 get the
        // same one, because texels and CLUTs live in the same VRAM.
        GLuint tex = texture(GL_R16UI, 1024, 512, GL_RED_INTEGER, GL_UNSIGNED_SHORT, vram_.data());
        GLuint hd = rgba_texture(hd_w, hd_h, hd_rgba);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.ActiveTexture(GL_TEXTURE1);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.ActiveTexture(GL_TEXTURE2);
        gl.BindTexture(GL_TEXTURE_2D, hd);
        gl.ActiveTexture(GL_TEXTURE0);
    }

    void draw_textured(const TexDraw& d) {
        auto vertex = [&](int dx, int dy) {
            g::TexVertex v{};
            v.x = static_cast<float>(d.x + dx);
            v.y = static_cast<float>(d.y + dy);
            // Texture coordinates advance one texel per pixel, so pixel (dx, dy) of the rectangle
            // shows texel (u + dx, v + dy) before window, limits and wrapping.
            v.u = static_cast<float>(d.u + dx);
            v.v = static_cast<float>(d.v + dy);
            v.r = d.colour[0] / 255.0f;
            v.g = d.colour[1] / 255.0f;
            v.b = d.colour[2] / 255.0f;
            v.a = d.packed_alpha;
            v.page_x = static_cast<float>(d.page_x);
            v.page_y = static_cast<float>(d.page_y);
            v.clut_x = static_cast<float>(d.clut_x);
            v.clut_y = static_cast<float>(d.clut_y);
            v.depth = static_cast<float>(d.depth);
            v.raw = static_cast<float>(d.raw);
            v.lim_u0 = static_cast<float>(d.limits[0]);
            v.lim_v0 = static_cast<float>(d.limits[1]);
            v.lim_u1 = static_cast<float>(d.limits[2]);
            v.lim_v1 = static_cast<float>(d.limits[3]);
            v.semi = static_cast<float>(d.semi);
            v.window = static_cast<float>(d.window);
            v.hd_x = d.hd_src[0];
            v.hd_y = d.hd_src[1];
            v.hd_w = d.hd_src[2];
            v.hd_h = d.hd_src[3];
            v.hd_mode = static_cast<float>(d.hd_mode);
            // The weight belongs to the edge: both left corners get q[0] and both right ones q[1],
            // so it varies across the rectangle and not down it.
            v.q = dx == 0 ? d.q[0] : d.q[1];
            v.filter = static_cast<float>(d.filter);
            return v;
        };
        const std::array<g::TexVertex, 6> quad = {vertex(0, 0),   vertex(d.w, 0),   vertex(0, d.h),
                                                  vertex(d.w, 0), vertex(d.w, d.h), vertex(0, d.h)};
        // Uniforms stay with the program, so values set before this call hold for the draw and for
        // later ones in the same test.
        gl.UseProgram(g::s_prog_tex);
        gl.BindVertexArray(g::s_vao_tex);
        gl.BindBuffer(GL_ARRAY_BUFFER, g::s_vbo_tex);
        // Uploads six records of 108 bytes, so the layout of TexVertex has to match the vertex
        // array's pointers exactly.
        gl.BufferData(GL_ARRAY_BUFFER, sizeof(quad), quad.data(), GL_STREAM_DRAW);
        gl.DrawArrays(GL_TRIANGLES, 0, 6);
    }

    // A flat rectangle with one packed fourth component for every vertex.
    void draw_flat(int x, int y, int w, int h, std::array<int, 3> colour, float packed) {
        auto vertex = [&](int dx, int dy) {
            return g::FlatVertex{static_cast<float>(x + dx), static_cast<float>(y + dy), colour[0] / 255.0f,
                                 colour[1] / 255.0f,         colour[2] / 255.0f,         packed};
        };
        const std::array<g::FlatVertex, 6> quad = {vertex(0, 0), vertex(w, 0), vertex(0, h),
                                                   vertex(w, 0), vertex(w, h), vertex(0, h)};
        // Shares the order of steps with draw_textured; the uniforms a test set on the flat
        // program remain in force.
        gl.UseProgram(g::s_prog_flat);
        gl.BindVertexArray(g::s_vao_flat);
        gl.BindBuffer(GL_ARRAY_BUFFER, g::s_vbo_flat);
        gl.BufferData(GL_ARRAY_BUFFER, sizeof(quad), quad.data(), GL_STREAM_DRAW);
        gl.DrawArrays(GL_TRIANGLES, 0, 6);
    }

    // Binds no program: the caller has to have put the copy or the wide copy program in use. The
    // vertices carry a position and nothing else, as the source texel comes from uniforms.
    void draw_copy_quad(int x, int y, int w, int h) {
        const float x0 = static_cast<float>(x), y0 = static_cast<float>(y);
        const float x1 = static_cast<float>(x + w), y1 = static_cast<float>(y + h);
        const std::array<g::QuadVertex, 6> quad = {
            g::QuadVertex{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}};
        gl.BindVertexArray(g::s_vao_quad);
        gl.BindBuffer(GL_ARRAY_BUFFER, g::s_vbo_quad);
        gl.BufferData(GL_ARRAY_BUFFER, sizeof(quad), quad.data(), GL_STREAM_DRAW);
        gl.DrawArrays(GL_TRIANGLES, 0, 6);
    }

    // The bound array feeds no attributes, so the program in use has to make its three corners
    // without vertex data.
    void full_screen_triangle() {
        gl.BindVertexArray(g::s_vao_empty);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
    }

    // glUniform acts on the program in use, hence the switch first. The textured program stays in
    // use afterwards.
    void tex_uniform(GLint location, int value) {
        gl.UseProgram(g::s_prog_tex);
        gl.Uniform1i(location, value);
    }

    std::vector<uint16_t> vram_;
    // Names collected by the helpers and deleted in TearDown, so a test may make new textures in a
    // loop without freeing them.
    std::vector<GLuint> textures_, fbos_, renderbuffers_;
};

TEST(GlProgramsLayout, VertexRecordsHaveTheSizesTheBuffersAreFilledWith) {
    EXPECT_EQ(sizeof(g::FlatVertex), 24u);
    // 27 floats of 4 bytes, the sum of the fourteen attribute sizes checked in the next test. A
    // field added to the record alone would shift what the shader reads.
    EXPECT_EQ(sizeof(g::TexVertex), 108u);
    EXPECT_EQ(sizeof(g::QuadVertex), 8u);
}

TEST_F(GlPrograms, TexturedArrayFeedsLocationsZeroToThirteenInOrder) {
    // position, uv, colour, page, CLUT, depth, raw, limits, semi, q, window, HD source, HD mode, filter
    const int sizes[14] = {2, 2, 4, 2, 2, 1, 1, 4, 1, 1, 1, 4, 1, 1};
    auto attrib_iv =
        reinterpret_cast<PFNGLGETVERTEXATTRIBIVPROC>(psx::platform::gl_proc_address("glGetVertexAttribiv"));
    auto attrib_pointer =
        reinterpret_cast<PFNGLGETVERTEXATTRIBPOINTERVPROC>(psx::platform::gl_proc_address("glGetVertexAttribPointerv"));
    ASSERT_NE(attrib_iv, nullptr);
    // The queries answer for the vertex array bound at the time, so it has to be bound before the
    // loop.
    gl.BindVertexArray(g::s_vao_tex);
    size_t offset = 0;
    for (GLuint location = 0; location < 14; ++location) {
        GLint enabled = 0, size = 0, stride = 0;
        void* pointer = nullptr;
        attrib_iv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        attrib_iv(location, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        attrib_iv(location, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        attrib_pointer(location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        EXPECT_EQ(enabled, GL_TRUE) << location;
        EXPECT_EQ(size, sizes[location]) << location;
        EXPECT_EQ(stride, 108) << location;
        // Fields have to follow one another without gaps: the colour at location 2 starts at 16
        // after two pairs of floats, and the page at 32.
        EXPECT_EQ(reinterpret_cast<size_t>(pointer), offset) << location;
        offset += 4 * static_cast<size_t>(sizes[location]);
    }
    GLint beyond = 0;
    // Location 14 is the first one past the record; an enabled array there would fetch data that
    // nobody fills.
    attrib_iv(14, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &beyond);
    EXPECT_EQ(beyond, GL_FALSE);
    gl.BindVertexArray(0);
    EXPECT_EQ(gl.GetError(), GLenum{GL_NO_ERROR});
}

// The later drawing, copying and presenting code sets these by name; one the compiler
// dropped would be set into the void.
TEST_F(GlPrograms, EveryUniformTheCallersSetResolves) {
    struct Program {
        const char* name;
        GLuint program;
        std::vector<const char*> uniforms;
    };
    const std::vector<const char*> scan = {"u_scanline", "u_scanline_strength", "u_scanline_lines", "u_scanline_scale"};
    std::vector<const char*> present = {"u_tex",   "u_uv_rect", "u_tex_size", "u_sharp_scale",
                                        "u_sharp", "u_gamma",   "u_chroma"};
    // Presenting and blending share the scanline uniforms, so the same four names are added to
    // both lists.
    present.insert(present.end(), scan.begin(), scan.end());
    std::vector<const char*> blend = {"u_prev", "u_curr", "u_alpha", "u_blend_mode", "u_gamma", "u_uv_rect"};
    blend.insert(blend.end(), scan.begin(), scan.end());
    const std::vector<Program> programs = {
        {"flat",
         g::s_prog_flat,
         {"u_shift", "u_xoff", "u_xhalf", "u_xscale", "u_xcenter", "u_zbias", "u_bcls", "u_badd", "u_dither",
          "u_accurate"}},
        {"tex",
         g::s_prog_tex,
         {"u_shift", "u_xoff", "u_xhalf", "u_xscale", "u_xcenter", "u_zbias", "u_vram", "u_palette", "u_hd_texture",
          "u_semipass", "u_semimode", "u_maskset", "u_aniso", "u_dither", "u_accurate", "u_bcls"}},
        {"copy", g::s_prog_copy, {"u_shift", "u_src", "u_stp_pass", "u_maskset", "u_src_div", "u_src_off"}},
        {"copy_wide",
         g::s_prog_copy_wide,
         {"u_shift", "u_src", "u_stp_pass", "u_maskset", "u_src_div", "u_src_off", "u_xoff", "u_xhalf"}},
        {"pack", g::s_prog_pack, {"u_hr", "u_scale"}},
        {"stencil", g::s_prog_stencil, {"u_src", "u_off"}},
        {"present", g::s_prog_present, present},
        {"blend", g::s_prog_blend, blend},
    };
    // glGetUniformLocation gives -1 for a name the linker removed, and setting location -1 is
    // silently ignored, so a lost uniform would show up nowhere else.
    for (const Program& p : programs) {
        ASSERT_NE(p.program, 0u) << p.name;
        for (const char* uniform : p.uniforms)
            EXPECT_GE(gl.GetUniformLocation(p.program, uniform), 0) << p.name << " " << uniform;
    }
    EXPECT_GE(g::g_tex_uniforms.semimode, 0);
    EXPECT_GE(g::g_copy_wide_uniforms.xhalf, 0);
    // The plain copy program has no such uniform, unlike the wide one, and its entry records that
    // as -1.
    EXPECT_EQ(g::g_copy_uniforms.xhalf, -1);
    EXPECT_GE(g::g_blend_uniforms.scanline_scale, 0);
}

TEST_F(GlPrograms, DrawProgramsStartAtTheFullVramTransformAndKeepTheBoundProgram) {
    // A program that is not among those initialised is put in use, so that a changed binding would
    // show.
    gl.UseProgram(g::s_prog_pack);
    // Differs from the fixture's 4 and 0, so the 8 and 2 read back below have to come from this
    // call.
    g::init_draw_uniforms(8, 0, 2);
    GLint bound = 0;
    gl.GetIntegerv(GL_CURRENT_PROGRAM, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), g::s_prog_pack);
    auto get_f = reinterpret_cast<PFNGLGETUNIFORMFVPROC>(psx::platform::gl_proc_address("glGetUniformfv"));
    auto get_i = reinterpret_cast<PFNGLGETUNIFORMIVPROC>(psx::platform::gl_proc_address("glGetUniformiv"));
    for (GLuint program : {g::s_prog_flat, g::s_prog_tex}) {
        float value = 0;
        get_f(program, gl.GetUniformLocation(program, "u_shift"), &value);
        // With this shift the centre of pixel i, at i + 0.5, samples at i + 1/64: just inside its
        // texel and clear of the border where rounding could pick the neighbour.
        EXPECT_FLOAT_EQ(value, 0.5f - 1.0f / 64.0f);
        get_f(program, gl.GetUniformLocation(program, "u_xhalf"), &value);
        // Half of VRAM's 1024 columns, so the full width fills clip space from -1 to 1.
        EXPECT_FLOAT_EQ(value, 512.0f);
        get_f(program, gl.GetUniformLocation(program, "u_xscale"), &value);
        EXPECT_FLOAT_EQ(value, 1.0f);
        GLint dither = 0;
        get_i(program, gl.GetUniformLocation(program, "u_dither"), &dither);
        EXPECT_EQ(dither, 2);
    }
    float copy_shift = 0;
    get_f(g::s_prog_copy, gl.GetUniformLocation(g::s_prog_copy, "u_shift"), &copy_shift);
    EXPECT_FLOAT_EQ(copy_shift, 0.5f - 1.0f / 64.0f);
    GLint aniso = 0, palette = 0, hd = 0;
    get_i(g::s_prog_tex, gl.GetUniformLocation(g::s_prog_tex, "u_aniso"), &aniso);
    get_i(g::s_prog_tex, gl.GetUniformLocation(g::s_prog_tex, "u_palette"), &palette);
    get_i(g::s_prog_tex, gl.GetUniformLocation(g::s_prog_tex, "u_hd_texture"), &hd);
    EXPECT_EQ(aniso, 8);
    // Sampler units as bind_vram fills them: CLUTs on 1, the HD texture on 2.
    EXPECT_EQ(palette, 1);
    EXPECT_EQ(hd, 2);
}

TEST_F(GlPrograms, DeletingTwiceLeavesEveryNameZero) {
    g::delete_programs_and_arrays();
    // The second call meets names that are already zero, and TearDown makes a third, so deletion
    // has to be repeatable without a GL error.
    g::delete_programs_and_arrays();
    for (GLuint name : {g::s_prog_flat, g::s_prog_tex, g::s_prog_copy, g::s_prog_copy_wide, g::s_prog_pack,
                        g::s_prog_stencil, g::s_prog_present, g::s_prog_blend, g::s_vao_flat, g::s_vbo_flat,
                        g::s_vao_tex, g::s_vbo_tex, g::s_vao_quad, g::s_vbo_quad, g::s_vao_empty, g::s_present_vao})
        EXPECT_EQ(name, 0u);
    // Locations go back to -1 with the programs, so a stale one cannot address a uniform of a
    // program built later.
    EXPECT_EQ(g::g_tex_uniforms.vram, -1);
    EXPECT_EQ(gl.GetError(), GLenum{GL_NO_ERROR});
}

struct TexelCase {
    const char* name;
    std::vector<Word> words;
    TexDraw draw;
    // The texel cases start from the native basis, in which a full channel is 255; cases about the
    // accurate basis switch it on.
    int accurate = 0;
    int maskset = 0;
    int semipass = 0;
    Rgba expect;
};

std::vector<TexelCase> texel_cases() {
    std::vector<TexelCase> cases;
    {
        // 0x3C5A: nibbles A, 5, C, 3 from bit 0 up; u = 5 is word 1, nibble 1.
        TexelCase c;
        c.name = "4-bit u=5 reads bits 4-7 of the word at page x + 1";
        // The other words are decoys: a wrong nibble finds green or blue, word 64 leads to entry
        // 1, and taking u as a word offset reads word 69 and entry 2. Red is left for the right
        // answer.
        c.words = {{65, 0, 0x3C5A},  {64, 0, 0x1111},  {69, 0, 0x2222},  {5, 480, 0x001F}, {10, 480, 0x03E0},
                   {1, 480, 0x7C00}, {2, 480, 0x7C00}, {3, 480, 0x7C00}, {12, 480, 0x7C00}};
        c.draw.depth = 0;
        c.draw.page_x = 64;
        c.draw.clut_y = 480;
        c.draw.u = 5;
        c.expect = {255, 0, 0, 0};
        cases.push_back(c);
    }
    {
        TexelCase c;
        c.name = "8-bit u=3 reads the high byte of the word at page x + 1";
        // u = 3 is word 3 / 2 = 1 and its high byte, 0x07, so entry 7 gives green. The low byte
        // would give red through entry 9, and the word before it blue through entry 3.
        c.words = {{129, 0, 0x0709}, {128, 0, 0x0303}, {7, 481, 0x03E0}, {9, 481, 0x001F}, {3, 481, 0x7C00}};
        c.draw.depth = 1;
        c.draw.page_x = 128;
        c.draw.clut_y = 481;
        c.draw.u = 3;
        c.expect = {0, 255, 0, 0};
        cases.push_back(c);
    }
    {
        TexelCase c;
        c.name = "15-bit (2, 1) reads page (x + 2, y + 1)";
        // The row above and the columns on both sides are red, so an error of one in either
        // direction is visible.
        c.words = {{194, 257, 0x7C00}, {194, 256, 0x001F}, {193, 257, 0x001F}, {195, 257, 0x001F}};
        c.draw.page_x = 192;
        c.draw.page_y = 256;
        c.draw.u = 2;
        c.draw.v = 1;
        c.expect = {0, 0, 255, 0};
        cases.push_back(c);
    }
    {
        TexelCase c;
        c.name = "window mask 1 offset 1 maps u 3 to 11";
        c.words = {{267, 0, 0x03E0}, {259, 0, 0x001F}};
        c.draw.page_x = 256;
        c.draw.u = 3;
        // In units of 8 texels, (3 & ~8) | 8 = 11, which is VRAM column 256 + 11 = 267. Column 259
        // holds what an ignored window would show.
        c.draw.window = 1 | (1 << 10);
        c.expect = {0, 255, 0, 0};
        cases.push_back(c);
    }
    {
        TexelCase c;
        c.name = "window mask 1 offset 1 keeps u 12";
        c.words = {{268, 0, 0x03E0}, {260, 0, 0x001F}};
        c.draw.page_x = 256;
        c.draw.u = 12;
        // (12 & ~8) | 8 = 12: bit 3 is replaced by the offset's bit and bit 2 survives. Losing the
        // offset would read texel 4, at column 260.
        c.draw.window = 1 | (1 << 10);
        c.expect = {0, 255, 0, 0};
        cases.push_back(c);
    }
    {
        TexelCase c;
        c.name = "window on v: mask 2 offset 3 maps v 1 to 17";
        c.words = {{256, 17, 0x03E0}, {256, 1, 0x001F}};
        c.draw.page_x = 256;
        c.draw.v = 1;
        // Offset bits outside the mask drop out: (3 & 2) * 8 = 16, and (1 & ~16) | 16 = 17.
        c.draw.window = (2 << 5) | (3 << 15);
        c.expect = {0, 255, 0, 0};
        cases.push_back(c);
    }
    {
        TexelCase c;
        c.name = "without a window u is clamped to the highest allowed texel";
        c.words = {{263, 0, 0x03E0}, {266, 0, 0x001F}};
        c.draw.page_x = 256;
        c.draw.u = 10;
        // Texel 10 is pulled back to 7, at column 263; reading past the limit would find the red
        // word at 266.
        c.draw.limits = {0, 0, 7, 7};
        c.expect = {0, 255, 0, 0};
        cases.push_back(c);
    }
    {
        TexelCase c;
        c.name = "u wraps at 256 within the page";
        // 256 + 44 = 300 holds the answer. Column 556 is 256 + 300, where a coordinate that did
        // not wrap would land.
        c.words = {{300, 0, 0x03E0}, {556, 0, 0x001F}};
        c.draw.page_x = 256;
        c.draw.u = 300; // 300 & 255 = 44
        c.expect = {0, 255, 0, 0};
        cases.push_back(c);
    }
    {
        TexelCase c;
        c.name = "accurate basis: channel 31 is 248";
        c.words = {{0, 0, 0x7FFF}};
        c.accurate = 1;
        // The accurate basis turns a 5-bit channel k into k * 8, so 31 gives 248 and not 255.
        c.expect = {248, 248, 248, 0};
        cases.push_back(c);
    }
    {
        TexelCase c;
        c.name = "native basis: channel 31 is 255";
        c.words = {{0, 0, 0x7FFF}};
        c.expect = {255, 255, 255, 0};
        cases.push_back(c);
    }
    {
        // (128, 160, 248) x (64, 200, 255) / 128 = (64, 250, 494 -> 255)
        TexelCase c;
        c.name = "modulation: texel x colour x 255/128, clamped";
        // Channels 16, 20 and 31 become 128, 160 and 248 in the accurate basis; the same word
        // serves the raw case below.
        c.words = {{0, 0, static_cast<uint16_t>(16 | (20 << 5) | (31 << 10))}};
        c.draw.raw = 0;
        c.draw.colour = {64, 200, 255};
        c.accurate = 1;
        c.expect = {64, 250, 255, 0};
        cases.push_back(c);
    }
    {
        TexelCase c;
        c.name = "raw texture skips modulation";
        c.words = {{0, 0, static_cast<uint16_t>(16 | (20 << 5) | (31 << 10))}};
        c.draw.colour = {64, 200, 255};
        c.accurate = 1;
        c.expect = {128, 160, 248, 0};
        cases.push_back(c);
    }
    {
        TexelCase c;
        c.name = "STP texel writes alpha 1";
        // 0x801F is red 31 with bit 15, the STP bit, set; the program passes that bit on as alpha.
        c.words = {{0, 0, 0x801F}};
        c.expect = {255, 0, 0, 255};
        cases.push_back(c);
    }
    {
        TexelCase c;
        c.name = "set-mask writes alpha 1 on a texel without STP";
        c.words = {{0, 0, 0x001F}};
        c.maskset = 1;
        c.expect = {255, 0, 0, 255};
        cases.push_back(c);
    }
    {
        TexelCase c;
        c.name = "semipass 1 discards STP texels";
        c.words = {{0, 0, 0x801F}};
        // Pass 1 keeps texels with bit 15 clear and pass 2 drops those, which lets opaque and
        // semi-transparent texels of one primitive be drawn with different blending.
        c.semipass = 1;
        c.expect = kClear;
        cases.push_back(c);
    }
    {
        TexelCase c;
        c.name = "semipass 1 keeps texels without STP";
        c.words = {{0, 0, 0x001F}};
        c.semipass = 1;
        c.expect = {255, 0, 0, 0};
        cases.push_back(c);
    }
    {
        TexelCase c;
        c.name = "semipass 2 discards texels without STP";
        c.words = {{0, 0, 0x001F}};
        c.semipass = 2;
        c.expect = kClear;
        cases.push_back(c);
    }
    {
        TexelCase c;
        c.name = "a 4-bit index whose CLUT entry is 0x0000 is transparent";
        // Entry 0 stays 0x0000 from the cleared VRAM, and entry 1 is white to reveal a wrong
        // nibble. Transparency hangs on the colour looked up, not on the index.
        c.words = {{64, 0, 0x0001}, {1, 480, 0x7FFF}};
        c.draw.depth = 0;
        c.draw.page_x = 64;
        c.draw.clut_y = 480;
        c.draw.u = 1; // nibble 1 is 0, entry 0 is 0x0000
        c.expect = kClear;
        cases.push_back(c);
    }
    return cases;
}

TEST_F(GlPrograms, TexturedFetchesFollowTheConsolesAddressingAndColourRules) {
    for (const TexelCase& c : texel_cases()) {
        SCOPED_TRACE(c.name);
        // Cleared so that words of the case before cannot act as texels or CLUT entries in this
        // one.
        std::fill(vram_.begin(), vram_.end(), 0);
        poke(c.words);
        bind_vram();
        bind_rgba_target(kTargetW, kTargetH, true);
        // All three uniforms are set in every case, because the program keeps them from one draw
        // to the next.
        tex_uniform(g::g_tex_uniforms.accurate, c.accurate);
        tex_uniform(g::g_tex_uniforms.maskset, c.maskset);
        tex_uniform(g::g_tex_uniforms.semipass, c.semipass);
        TexDraw d = c.draw;
        // Drawn away from the origin, so a lost position cannot pass as a right one.
        d.x = 3;
        d.y = 2;
        draw_textured(d);
        EXPECT_EQ(pixel(3, 2), c.expect);
        EXPECT_EQ(pixel(4, 2), kClear) << "drew outside the rectangle";
    }
    EXPECT_EQ(gl.GetError(), GLenum{GL_NO_ERROR});
}

TEST_F(GlPrograms, TransparentTexelIsDiscardedInEveryFilterModeAndBlackWithStpIsDrawn) {
    struct Case {
        uint16_t word;
        Rgba expect;
    };
    const Case words[] = {{0x0000, kClear}, {0x8000, {0, 0, 0, 255}}};
    // 0 to 3, and the same four with 16 added.
    for (int filter : {0, 1, 2, 3, 16, 17, 18, 19}) {
        for (const Case& w : words) {
            SCOPED_TRACE(::testing::Message() << "filter " << filter << " word " << w.word);
            std::fill(vram_.begin(), vram_.end(), 0);
            // The fill reaches far beyond the texels drawn, 8 to 11 each way, so neighbours that a
            // filter mixes in hold the same word and the result has to be that word's.
            fill(0, 0, 32, 32, w.word);
            bind_vram();
            bind_rgba_target(kTargetW, kTargetH, true);
            TexDraw d;
            d.x = 8;
            d.y = 8;
            d.w = 4;
            d.h = 4;
            d.u = 8;
            d.v = 8;
            d.filter = filter;
            draw_textured(d);
            EXPECT_EQ(pixel(9, 9), w.expect);
            EXPECT_EQ(pixel(10, 10), w.expect);
        }
    }
}

TEST_F(GlPrograms, BilinearModeAtNativeScaleSamplesTexelCentres) {
    // At 1x every fragment sits on a texel centre, so a smooth filter must not bleed.
    std::fill(vram_.begin(), vram_.end(), 0);
    // Even columns are blue and odd ones red, so a weight on a neighbouring column would show up
    // in the other channel.
    for (int x = 0; x < 8; ++x) fill(x, 0, 1, 8, x % 2 ? 0x001F : 0x7C00);
    bind_vram();
    bind_rgba_target(kTargetW, kTargetH, true);
    for (int filter : {1, 2}) {
        TexDraw d;
        d.w = 8;
        d.h = 8;
        d.filter = filter;
        d.limits = {0, 0, 7, 7};
        draw_textured(d);
        EXPECT_EQ(pixel(2, 3), (Rgba{0, 0, 248, 0})) << filter;
        EXPECT_EQ(pixel(3, 3), (Rgba{248, 0, 0, 0})) << filter;
    }
}

// Eight pixels over texels 0..8 with q 1 on the left and 0.5 on the right: perspective-correct
// u at pixel i is 4s / (1 - s/2), s = (i + 1/64) / 8, so texels 0 0 1 1 2 3 4 6; affine 0..7.
TEST_F(GlPrograms, PositiveQInterpolatesUvWithPerspective) {
    std::fill(vram_.begin(), vram_.end(), 0);
    // Red tells which column was read. The + 1 keeps column 0 from being 0x0000, which would be
    // transparent.
    for (int x = 0; x < 16; ++x) poke({{x, 0, static_cast<uint16_t>(x + 1)}}); // red = column + 1
    bind_vram();
    struct Case {
        const char* name;
        std::array<float, 2> q;
        std::array<int, 8> texels;
    };
    const Case cases[] = {{"perspective", {1.0f, 0.5f}, {0, 0, 1, 1, 2, 3, 4, 6}},
                          {"affine", {0.0f, 0.0f}, {0, 1, 2, 3, 4, 5, 6, 7}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bind_rgba_target(kTargetW, kTargetH, true);
        TexDraw d;
        d.w = 8;
        d.q = c.q;
        draw_textured(d);
        // At pixel 7 s is about 0.877, so u = 3.508 / 0.561 = 6.25: texel 6, whose red is 7 * 8 =
        // 56. The affine case reads texel 7 there and gives 64.
        for (int i = 0; i < 8; ++i) EXPECT_EQ(pixel(i, 0)[0], (c.texels[static_cast<size_t>(i)] + 1) * 8) << i;
    }
}

// A replacement image of 2x2 pixels over the 2x2 texels at page (0, 0): texel (1, 0) shows
// pixel (1, 0). Native texels are 0x001F (red, no STP) except where a case says.
TEST_F(GlPrograms, HdReplacementModesDecideColourTransparencyAndStp) {
    struct Case {
        const char* name;
        int mode;
        std::array<uint8_t, 4> replacement;
        uint16_t native;
        Rgba expect;
    };
    // The rows stand on both sides of the alpha limits: 128 and 127 in mode 2, 200 and 255 in mode
    // 4. Mode 1 takes STP from the native word, so there a native 0x0000 stays transparent even
    // under an opaque replacement.
    const Case cases[] = {
        {"1: replacement colour, STP of the native texel", 1, {10, 200, 30, 255}, 0x801F, {10, 200, 30, 255}},
        {"1: alpha 0 is transparent", 1, {10, 200, 30, 0}, 0x001F, kClear},
        {"1: a transparent native texel stays transparent", 1, {10, 200, 30, 255}, 0x0000, kClear},
        {"2: alpha 128 is opaque and never STP", 2, {10, 200, 30, 128}, 0x801F, {10, 200, 30, 0}},
        {"2: alpha 127 is transparent", 2, {10, 200, 30, 127}, 0x001F, kClear},
        {"4: translucent alpha sets STP", 4, {10, 200, 30, 200}, 0x001F, {10, 200, 30, 255}},
        {"4: full alpha has no STP", 4, {10, 200, 30, 255}, 0x801F, {10, 200, 30, 0}},
        {"3: alpha 242 sets STP", 3, {10, 200, 30, 242}, 0x001F, {10, 200, 30, 255}},
        {"3: opaque black is transparent", 3, {0, 0, 0, 255}, 0x001F, kClear},
        {"3: black with STP is drawn", 3, {0, 0, 0, 100}, 0x001F, {0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(vram_.begin(), vram_.end(), 0);
        fill(0, 0, 2, 2, 0x001F);
        poke({{1, 0, c.native}});
        std::vector<uint8_t> image(2 * 2 * 4, 77); // every other pixel grey and opaque
        // Byte 4 starts pixel (1, 0) of the two-pixel-wide image, the one that lies over native
        // texel (1, 0).
        for (size_t i = 0; i < 4; ++i) image[4 + i] = c.replacement[i];
        bind_vram(image, 2, 2);
        bind_rgba_target(kTargetW, kTargetH, true);
        TexDraw d;
        d.u = 1;
        d.hd_mode = c.mode;
        // Origin and size of the native area that the image replaces: 2 x 2 texels for 2 x 2
        // pixels, so one texel maps to one pixel.
        d.hd_src = {0, 0, 2, 2};
        draw_textured(d);
        EXPECT_EQ(pixel(0, 0), c.expect);
    }
}

// Rows of the 4x4 dither offsets: -4 0 -3 1 / 2 -2 3 -1 / -3 1 -4 0 / 3 -1 2 -2. A channel of
// 128 becomes floor((128 + offset) / 8): 15 where the offset is negative, 16 elsewhere.
constexpr int kOffsets[4][4] = {{-4, 0, -3, 1}, {2, -2, 3, -1}, {-3, 1, -4, 0}, {3, -1, 2, -2}};

struct DitherCase {
    const char* name;
    bool textured;
    int accurate;
    int dither;
    // A channel of 128 has just two outcomes, level 15 or 16; how a level is written depends on
    // the basis, 15 being 120 when accurate and 123 when native.
    int low, high; // value written for offsets < 0 and >= 0
};

TEST_F(GlPrograms, DitheringUsesTheConsolesFourByFourOffsets) {
    const DitherCase cases[] = {
        {"flat, accurate: k * 8", false, 1, 1, 120, 128},
        {"flat, native: k / 31", false, 0, 1, 123, 132}, // 15/31 and 16/31 of 255
        {"textured, accurate", true, 1, 1, 120, 128},
        {"dithering off keeps 128", false, 1, 0, 128, 128},
    };
    for (const DitherCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(vram_.begin(), vram_.end(), 0);
        fill(0, 0, 16, 16, 16 | (16 << 5) | (16 << 10)); // 128 in the accurate basis
        bind_vram();
        bind_rgba_target(kTargetW, kTargetH, true);
        GLuint program = c.textured ? g::s_prog_tex : g::s_prog_flat;
        // Both uniforms are looked up by name because the program differs by case; each program
        // holds its own values.
        gl.UseProgram(program);
        gl.Uniform1i(gl.GetUniformLocation(program, "u_dither"), c.dither);
        gl.Uniform1i(gl.GetUniformLocation(program, "u_accurate"), c.accurate);
        if (c.textured) {
            TexDraw d;
            d.w = 4;
            d.h = 4;
            // Modulated by the neutral 128, the texel stays at 128 before dithering and so matches
            // the flat cases.
            d.raw = 0;
            d.semi = 8; // may dither, no blending
            draw_textured(d);
        } else {
            // The fourth component is twice a sum plus the mask bit. Here the sum is the dither
            // flag 131072 with a depth of zero, which marks a 2D vertex.
            draw_flat(0, 0, 4, 4, {128, 128, 128}, 2.0f * 131072.0f); // may dither, mask 0, 2D
        }
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const int v = kOffsets[y][x] < 0 ? c.low : c.high;
                EXPECT_EQ(pixel(x, y), (Rgba{v, v, v, 0})) << "at " << x << "," << y;
            }
    }
    // The named corners: (0, 0) takes 4 off, (1, 0) adds nothing.
    EXPECT_EQ(kOffsets[0][0], -4);
    EXPECT_EQ(kOffsets[0][1], 0);
}

// Channels just either side of a multiple of 8 tell every offset apart: 125..131 step over 128
// exactly when the offset is at least 3..-3.
TEST_F(GlPrograms, EveryDitherOffsetLandsOnItsPixel) {
    const std::array<int, 3> colours[] = {{131, 130, 129}, {128, 127, 126}, {125, 124, 132}};
    gl.UseProgram(g::s_prog_flat);
    // Set once before the loop, as the program keeps both while the targets change.
    gl.Uniform1i(g::g_flat_uniforms.dither, 1);
    gl.Uniform1i(g::g_flat_uniforms.accurate, 1);
    for (const auto& colour : colours) {
        bind_rgba_target(kTargetW, kTargetH, true);
        draw_flat(0, 0, 8, 8, colour, 2.0f * 131072.0f);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // The 8 x 8 draw covers the pattern four times, so its repeat every four pixels in
                // both directions is tested too.
                const int off = kOffsets[y % 4][x % 4];
                Rgba want = {0, 0, 0, 0};
                // A channel c reaches 128 when the offset is at least 128 - c. At offset -3, 131
                // gives 128 and stays, while 130 gives 127 and drops to 120. The sums are
                // positive, so the integer division rounds down.
                for (int c = 0; c < 3; ++c)
                    want[static_cast<size_t>(c)] = (colour[static_cast<size_t>(c)] + off) / 8 * 8;
                EXPECT_EQ(pixel(x, y), want) << "at " << x << "," << y << " from " << colour[0];
            }
    }
}

TEST_F(GlPrograms, FlatColourCarriesItsMaskBitAndTheBloomPassesWriteZeros) {
    struct Case {
        const char* name;
        // Near and 2D vertices carry the mask bit as an odd value; far vertices keep it in bit 0
        // of the float's own bits.
        float packed;
        int bcls, badd;
        Rgba expect;
    };
    // The bloom rows expect zeros with alpha 0, which differs from kClear, so a fragment that
    // wrote black is told from one that was discarded. A 3D fragment is one with a depth above the
    // mask bit, as in 2 * 1000.
    const Case cases[] = {
        {"mask bit 0", 0.0f, 0, 0, {40, 80, 200, 0}},
        {"mask bit 1", 1.0f, 0, 0, {40, 80, 200, 255}},
        {"far vertex: mask from bit 0", far_form(70000.0f, 1, true), 0, 0, {40, 80, 200, 255}},
        {"far vertex: mask bit 0 clear", far_form(70000.0f, 0, true), 0, 0, {40, 80, 200, 0}},
        {"bloom clearing pass writes 0", 1.0f, 2, 0, {0, 0, 0, 0}},
        {"bloom marking pass skips a 2D fragment", 1.0f, 1, 0, kClear},
        {"bloom marking pass keeps an additive batch", 1.0f, 1, 1, {0, 0, 0, 0}},
        {"bloom marking pass keeps a 3D fragment", 2.0f * 1000.0f, 1, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bind_rgba_target(kTargetW, kTargetH, true);
        gl.UseProgram(g::s_prog_flat);
        // Both are set in every case; a class left over from the row before would turn a colour
        // case into a bloom pass.
        gl.Uniform1i(g::g_flat_uniforms.bcls, c.bcls);
        gl.Uniform1i(g::g_flat_uniforms.badd, c.badd);
        draw_flat(2, 2, 4, 4, {40, 80, 200}, c.packed);
        EXPECT_EQ(pixel(3, 3), c.expect);
    }
}

// Clip depth 1 - 512 / (SZ' + 256), SZ' = max(SZ * (1 - bias) - (bias > 0 ? 48 : 0), 1); the buffer
// holds (clip depth + 1) / 2.
TEST_F(GlPrograms, PgxpDepthFollowsTheGteSzOfEachVertexForm) {
    struct Case {
        const char* name;
        bool textured;
        // The sign reads differently in the two programs: flat vertices are positive when near and
        // negative in the far form, while textured PGXP vertices hold -(SZ) and are positive in
        // the far form.
        float packed;
        float zbias;
        float clip_depth;
    };
    // SZ 768 gives 1 - 512 / 1024 = 0.5. With bias 0.25 it becomes 768 * 0.75 - 48 = 528, and 1 -
    // 512 / 784 is about 0.347. The perspective colour flag 65536 has to be taken off before the
    // depth is used.
    const Case cases[] = {
        {"2D vertex: nearest", false, 1.0f, 0.0f, -1.0f},
        {"SZ 100, nearer than mid-range, is not clipped", false, 2.0f * 100.0f, 0.0f, 1.0f - 512.0f / 356.0f},
        {"SZ 768", false, 2.0f * 768.0f, 0.0f, 0.5f},
        {"SZ 768 with perspective colour (w = 0.75)", false, 2.0f * (65536.0f + 768.0f) + 1.0f, 0.0f, 0.5f},
        {"SZ 768 pulled nearer by bias 0.25: 528", false, 2.0f * 768.0f, 0.25f, 1.0f - 512.0f / 784.0f},
        {"far vertex: SZ 1022 in its bits", false, far_form(1022.0f, 1, true), 0.0f, 1.0f - 512.0f / 1278.0f},
        {"far vertex: SZ 70000", false, far_form(70000.0f, 0, true), 0.0f, 1.0f - 512.0f / 70256.0f},
        {"far textured vertex: SZ 70000", true, far_form(70000.0f, 0, false), 0.0f, 1.0f - 512.0f / 70256.0f},
        {"far textured vertex with perspective colour", true, far_form(70000.0f, 2, false), 0.0f,
         1.0f - 512.0f / 70256.0f},
        {"depth-clear vertex: farthest", false, -1.0f, 0.0f, 1.0f},
        {"textured PGXP vertex: -(SZ)", true, -768.0f, 0.0f, 0.5f},
        {"textured PGXP vertex with perspective colour", true, -(65536.0f + 768.0f), 0.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // White without STP, so that no textured fragment is discarded as transparent and red
        // reads back as 248.
        std::fill(vram_.begin(), vram_.end(), 0x7FFF);
        bind_vram();
        bind_rgba_target(kTargetW, kTargetH, true, true);
        // 0.25 in the buffer is clip depth -0.5, which no case expects, so a draw that wrote no
        // depth fails.
        gl.ClearDepth(0.25);
        gl.Clear(GL_DEPTH_BUFFER_BIT);
        gl.Enable(GL_DEPTH_TEST);
        // Depth is written only while the depth test is enabled, so the test is switched on and
        // made to pass whatever the buffer holds.
        gl.DepthFunc(GL_ALWAYS);
        gl.DepthMask(GL_TRUE);
        GLuint program = c.textured ? g::s_prog_tex : g::s_prog_flat;
        gl.UseProgram(program);
        gl.Uniform1f(gl.GetUniformLocation(program, "u_zbias"), c.zbias);
        if (c.textured) {
            TexDraw d;
            d.x = 2;
            d.y = 2;
            d.w = 4;
            d.h = 4;
            d.packed_alpha = c.packed;
            draw_textured(d);
        } else {
            draw_flat(2, 2, 4, 4, {200, 100, 50}, c.packed);
        }
        gl.Disable(GL_DEPTH_TEST);
        float depth = -1.0f;
        gl.ReadPixels(3, 3, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        // Undoes the mapping from clip depth to the buffer's 0 to 1. The margin covers float and
        // 24-bit rounding.
        EXPECT_NEAR(2.0f * depth - 1.0f, c.clip_depth, 2e-4);
        EXPECT_EQ(pixel(3, 3)[0], c.textured ? 248 : 200) << "the colour reaches its pixel";
    }
}

// u_xscale >= 0 scales about u_xcenter; < 0 keeps [centre - h, centre + h] (h = u_xhalf / s) and
// pushes what lies outside s times as far from that edge.
TEST_F(GlPrograms, HorizontalStretchMovesVerticesAsTheWideSurfaceNeedsThem) {
    struct Case {
        const char* name;
        // The sign of xscale picks the rule and its magnitude is the factor; with a negative scale
        // xcenter is the middle of the part that keeps its size.
        float xscale, xcenter;
        int x;     // drawn one pixel wide at VRAM column x
        int lands; // first surface column covered
        int width;
    };
    // With factor 2 the kept half-width is 512 / 2 = 256, which puts the edges at 256 and 768.
    // Column 200 lies 56 outside and goes to 256 - 112 = 144; column 201 goes to 146, so the pixel
    // becomes two wide.
    const Case cases[] = {
        {"scale 2 about 100: 110 goes to 120", 2.0f, 100.0f, 110, 120, 2},
        {"scale 1: unchanged", 1.0f, 0.0f, 40, 40, 1},
        {"edges at 256 and 768: 500 stays", -2.0f, 512.0f, 500, 500, 1},
        {"edges at 256 and 768: 200 goes to 144", -2.0f, 512.0f, 200, 144, 2},
        {"edges at 256 and 768: 800 goes to 832", -2.0f, 512.0f, 800, 832, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // As wide as VRAM, so that landing columns up to 833 can be read; a few rows are enough as
        // nothing moves vertically.
        bind_rgba_target(1024, 4, true);
        gl.UseProgram(g::s_prog_flat);
        gl.Uniform1f(g::g_flat_uniforms.xscale, c.xscale);
        gl.Uniform1f(g::g_flat_uniforms.xcenter, c.xcenter);
        draw_flat(c.x, 0, 1, 1, {255, 255, 255}, 1.0f);
        const Rgba white = {255, 255, 255, 255};
        // The columns on both sides of the stretched pixel are checked as well, which catches a
        // rectangle that is too wide or shifted by one.
        EXPECT_NE(pixel(c.lands - 1, 0), white);
        for (int i = 0; i < c.width; ++i) EXPECT_EQ(pixel(c.lands + i, 0), white) << "column " << c.lands + i;
        EXPECT_NE(pixel(c.lands + c.width, 0), white);
    }
}

TEST_F(GlPrograms, PerFragmentBlendingSendsTheDestinationFactorAsTheSecondOutput) {
    struct Case {
        const char* name;
        uint16_t word;
        // The blending mode plus 1; 0 marks an opaque primitive.
        int semi;
        int value; // the destination is 200
    };
    // Red 16 is 128 in the accurate basis. In mode 0 the program has to send 64 with a destination
    // factor of 0.5, which makes 64 + 100 = 164. In mode 1, 128 + 200 saturates at 255.
    const Case cases[] = {
        {"mode 0: half of each", 0x8010, 1, 64 + 100},      {"mode 1: sum, saturated", 0x8010, 2, 255},
        {"mode 3: a quarter added", 0x8010, 4, 32 + 200},   {"no STP: drawn opaque", 0x0010, 1, 128},
        {"opaque primitive: drawn opaque", 0x8010, 0, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(vram_.begin(), vram_.end(), 0);
        fill(0, 0, 4, 4, c.word);
        bind_vram();
        bind_rgba_target(kTargetW, kTargetH, true);
        gl.ClearColor(200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 0.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        // Selects the path where each fragment chooses its own factors, so opaque and STP texels
        // can share one draw.
        tex_uniform(g::g_tex_uniforms.semimode, 4);
        gl.Enable(GL_BLEND);
        gl.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
        // The source colour is added as the program scaled it, and the destination is multiplied
        // by the alpha of the second output: 0 there makes a texel opaque. Alpha itself is
        // replaced and not blended.
        gl.BlendFuncSeparate(GL_ONE, GL_SRC1_ALPHA, GL_ONE, GL_ZERO);
        TexDraw d;
        d.semi = c.semi;
        draw_textured(d);
        // Blending is context state and would otherwise carry over into later drawing.
        gl.Disable(GL_BLEND);
        EXPECT_EQ(pixel(0, 0)[0], c.value);
    }
    EXPECT_EQ(gl.GetError(), GLenum{GL_NO_ERROR});
}

struct CopyCase {
    const char* name;
    // stp_pass 0 copies both classes, 1 those below alpha 0.5 and 2 the rest.
    int stp_pass, maskset, div;
    std::array<int, 2> off;
    std::array<Rgba, 4> expect;
};

TEST_F(GlPrograms, CopyKeepsTheStpClassItIsAskedForAndRebuildsAlpha) {
    // Source texels: red with mask, green without, blue at alpha 200, grey at alpha 100.
    const std::vector<uint8_t> src = {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 200, 10, 20, 30, 100};
    const Rgba red = {255, 0, 0, 255}, green = {0, 255, 0, 0}, blue = {0, 0, 255, 255}, grey = {10, 20, 30, 0};
    // Alpha is written anew as 0 or 255 from the 0.5 threshold, so blue at 200 comes out at 255
    // and grey at 100 at 0. In the last row pixel x reads texel x / 2 + 1, which gives 1, 1, 2, 2.
    const CopyCase cases[] = {
        {"both classes", 0, 0, 1, {0, 0}, {red, green, blue, grey}},
        {"pass 1: only texels below alpha 0.5", 1, 0, 1, {0, 0}, {kClear, green, kClear, grey}},
        {"pass 2: only texels at alpha 0.5 or more", 2, 0, 1, {0, 0}, {red, kClear, blue, kClear}},
        {"set-mask: alpha 1 everywhere", 0, 1, 1, {0, 0}, {red, Rgba{0, 255, 0, 255}, blue, Rgba{10, 20, 30, 255}}},
        {"divisor 2, offset 1: pixels read 1 1 2 2", 0, 0, 2, {1, 0}, {green, green, blue, blue}},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        GLuint source = rgba_texture(4, 1, src);
        bind_rgba_target(kTargetW, kTargetH, true);
        gl.UseProgram(g::s_prog_copy);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, source);
        gl.Uniform1i(g::g_copy_uniforms.src, 0);
        // All the settings are written in each pass, since the program would keep those of the row
        // before.
        gl.Uniform1i(g::g_copy_uniforms.stp_pass, c.stp_pass);
        gl.Uniform1i(g::g_copy_uniforms.maskset, c.maskset);
        gl.Uniform1i(g::g_copy_uniforms.src_div, c.div);
        gl.Uniform2i(g::g_copy_uniforms.src_off, c.off[0], c.off[1]);
        draw_copy_quad(0, 0, 4, 1);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(x, 0), c.expect[static_cast<size_t>(x)]) << "pixel " << x;
        // The row above the quad has to stay clear, so a copy that covers too much is caught.
        EXPECT_EQ(pixel(0, 1), kClear);
    }
}

TEST_F(GlPrograms, CopyWidePlacesVramColumnsThroughItsOffset) {
    // A window of 8 columns from VRAM column 100: column 102 lands on pixel 2 and reads
    // source column 102 through the offset.
    std::vector<uint8_t> src(128 * 4, 0);
    // Green everywhere but in column 102, so that reading a wrong source column changes the colour
    // while a wrong place leaves the clear colour.
    for (size_t x = 0; x < 128; ++x) src[x * 4 + 1] = 255; // green, no mask
    src[102 * 4 + 0] = 255;
    src[102 * 4 + 1] = 0;
    src[102 * 4 + 3] = 255; // red with mask
    GLuint source = rgba_texture(128, 1, src);
    bind_rgba_target(8, 4, false);
    // Eight columns wide for the window, yet 512 high, so that VRAM rows still fall on pixel rows
    // one to one.
    gl.Viewport(0, 0, 8, 512);
    gl.UseProgram(g::s_prog_copy_wide);
    gl.BindTexture(GL_TEXTURE_2D, source);
    gl.Uniform1f(g::g_copy_wide_uniforms.shift, 0.5f - 1.0f / 64.0f);
    // Column 102 minus 100 is 2, and a half-width of 4 makes clip space span the eight columns, so
    // it lands on pixel 2.
    gl.Uniform1f(g::g_copy_wide_uniforms.xoff, -100.0f);
    gl.Uniform1f(g::g_copy_wide_uniforms.xhalf, 4.0f);
    gl.Uniform1i(g::g_copy_wide_uniforms.src_div, 1);
    // The source is looked up from the pixel on the target, so the 100 taken off the position has
    // to be added back: 2 + 100 = 102.
    gl.Uniform2i(g::g_copy_wide_uniforms.src_off, 100, 0);
    draw_copy_quad(102, 0, 1, 1);
    EXPECT_EQ(pixel(2, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(1, 0), kClear);
    EXPECT_EQ(pixel(3, 0), kClear);
    // A second column, 105, lands on pixel 5 and reads green, which shows that the offset moves
    // with the position.
    draw_copy_quad(105, 0, 1, 1);
    EXPECT_EQ(pixel(5, 0), (Rgba{0, 255, 0, 0}));
}

TEST_F(GlPrograms, PackTurnsSurfaceColourIntoVramWords) {
    struct Case {
        const char* name;
        int scale;
        std::array<uint16_t, 4> expect;
    };
    // Row 0 of the 8x2 surface: red a=1, green a=0, (8, 16, 248) a=128/255, (7, 15, 255) a=127/255, then white
    // a=1, black a=0, (248, 0, 8) a=1, (0, 0, 0) a=1.
    const std::vector<uint8_t> hr = {255, 0,   0,   255, 0, 255, 0, 0, 8,   16, 248, 128, 7, 15, 255, 127, //
                                     255, 255, 255, 255, 0, 0,   0, 0, 248, 0,  8,   255, 0, 0,  0,   255, //
                                     0,   0,   0,   0,   0, 0,   0, 0, 0,   0,  0,   0,   0, 0,  0,   0,   //
                                     0,   0,   0,   0,   0, 0,   0, 0, 0,   0,  0,   0,   0, 0,  0,   0};
    // Channels lose their low three bits: (8, 16, 248) packs to 1, 2 and 31, or 0x7C41, and alpha
    // 128 adds bit 15 for 0xFC41. Alpha 127 leaves the bit clear in 0x7C20. At 2x columns 0, 2, 4
    // and 6 are read; averaging with the zero second row would give other words.
    const Case cases[] = {
        {"1x: one word per pixel", 1, {0x801F, 0x03E0, 0xFC41, 0x7C20}},
        {"2x: the top-left sample of each pair", 2, {0x801F, 0xFC41, 0xFFFF, 0x841F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GLuint surface = rgba_texture(8, 2, hr);
        // The output is an integer texture, so the test builds its own framebuffer instead of
        // using the RGBA helper, and reads it back in an integer format.
        GLuint words = texture(GL_R16UI, 4, 1, GL_RED_INTEGER, GL_UNSIGNED_SHORT, nullptr);
        GLuint fbo = 0;
        ASSERT_EQ(g::make_fbo(&fbo, words, 0), 1);
        fbos_.push_back(fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.Viewport(0, 0, 4, 1);
        gl.UseProgram(g::s_prog_pack);
        gl.BindTexture(GL_TEXTURE_2D, surface);
        gl.Uniform1i(g::g_pack_uniforms.hr, 0);
        // Surface pixels per word in each direction; word x is taken from surface column x *
        // scale.
        gl.Uniform1i(g::g_pack_uniforms.scale, c.scale);
        full_screen_triangle();
        std::array<uint16_t, 4> got = {};
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(0, 0, 4, 1, GL_RED_INTEGER, GL_UNSIGNED_SHORT, got.data());
        EXPECT_EQ(got, c.expect);
    }
    EXPECT_EQ(gl.GetError(), GLenum{GL_NO_ERROR});
}

TEST_F(GlPrograms, StencilProgramMarksOnlyPixelsWhoseMaskBitIsSet) {
    // Source alphas 255, 0, 128, 127, 255: the mask bit is set at alpha >= 0.5.
    const std::vector<uint8_t> src = {1, 1, 1, 255, 1, 1, 1, 0, 1, 1, 1, 128, 1, 1, 1, 127, 1, 1, 1, 255};
    struct Case {
        const char* name;
        int off_x;
        std::array<uint8_t, 4> expect;
    };
    // Pixel x reads source texel x - off, so -1 moves the reads one to the right, onto alphas 0,
    // 128, 127 and 255. The source has five texels so that the last pixel still has one.
    const Case cases[] = {{"in place", 0, {1, 0, 1, 0}}, {"offset -1 reads one to the right", -1, {0, 1, 0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GLuint source = rgba_texture(5, 1, src);
        bind_rgba_target(4, 1, false, true);
        gl.Enable(GL_STENCIL_TEST);
        gl.StencilMask(0xFF);
        gl.StencilFunc(GL_ALWAYS, 1, 0xFF);
        // A surviving fragment writes the reference value 1 and a discarded one leaves the cleared
        // 0, so the stencil buffer records which fragments the program let through.
        gl.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        gl.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        gl.UseProgram(g::s_prog_stencil);
        gl.BindTexture(GL_TEXTURE_2D, source);
        gl.Uniform1i(g::g_stencil_uniforms.src, 0);
        gl.Uniform2i(g::g_stencil_uniforms.off, c.off_x, 0);
        full_screen_triangle();
        // Opened again before the next case, as the clear of its new target obeys the colour mask.
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.Disable(GL_STENCIL_TEST);
        std::array<uint8_t, 4> stencil = {};
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(0, 0, 4, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
        EXPECT_EQ(stencil, c.expect);
        EXPECT_EQ(pixel(0, 0), kClear) << "colour must stay untouched";
    }
}

TEST_F(GlPrograms, PresentPutsTheTopRowOfTheRectangleAtTheTopAndAppliesGamma) {
    // Texture row 0 grey 64, row 1 red; u_uv_rect (0, 0, 1, 1) puts row 0 at the top.
    const std::vector<uint8_t> frame = {64, 64, 64, 255, 255, 0, 0, 255};
    struct Case {
        float gamma;
        int grey;
    };
    // For 64, gamma 2 gives 255 * sqrt(0.251) = 128 and gamma 0.5 gives 255 * 0.251 * 0.251 = 16.
    // Gamma 0 has to leave the picture alone, since its exponent 1 / gamma does not exist.
    const Case cases[] = {{2.0f, 128}, {1.0f, 64}, {0.0f, 64}, {0.5f, 16}}; // 255 * (64/255)^(1/gamma)
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gamma);
        GLuint source = rgba_texture(1, 2, frame);
        bind_rgba_target(1, 2, false);
        gl.UseProgram(g::s_prog_present);
        // The three vertices are drawn without filling a buffer.
        gl.BindVertexArray(g::s_present_vao);
        gl.BindTexture(GL_TEXTURE_2D, source);
        gl.Uniform1i(g::g_present_uniforms.tex, 0);
        gl.Uniform4f(g::g_present_uniforms.uv_rect, 0.0f, 0.0f, 1.0f, 1.0f);
        gl.Uniform2f(g::g_present_uniforms.tex_size, 1.0f, 2.0f);
        gl.Uniform1i(g::g_present_uniforms.sharp, 0);
        gl.Uniform1f(g::g_present_uniforms.gamma, c.gamma);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
        // Row 1 is the upper row in GL's count, so this also proves that the picture is turned
        // over. Red stays (255, 0, 0) at each gamma, as powers of 0 and 1 do not change.
        EXPECT_EQ(pixel(0, 1), (Rgba{c.grey, c.grey, c.grey, 255})) << "top row";
        EXPECT_EQ(pixel(0, 0), (Rgba{255, 0, 0, 255})) << "bottom row";
    }
}

struct PresentCase {
    const char* name;
    int sharp;
    int chroma;
    int scanline;
    float scanline_scale;
    Rgba top, bottom;
    // Largest difference allowed per channel: 0 where texels have to come through unchanged, 1
    // where the filter's arithmetic rounds.
    int tolerance;
};

TEST_F(GlPrograms, PresentFiltersChromaAndScanlines) {
    // Top row grey 64, bottom row red, drawn 1:1 with nearest sampling.
    const std::vector<uint8_t> frame = {64, 64, 64, 255, 255, 0, 0, 255};
    // What each filter has to return when source and target have the same size and no effect is
    // on.
    const Rgba grey = {64, 64, 64, 255}, red = {255, 0, 0, 255};
    // Scanlines at strength 0.5 over one line: v = 0.25 and 0.75 both give sin = 0.7071, so a
    // channel keeps 1 - 0.5 * 0.2929 = 0.8536 of itself.
    // Chroma: each row takes 3/4 of its own chroma and 1/4 of the other row's (BT.601), luma kept.
    const PresentCase cases[] = {
        {"sharp bilinear at 1:1 keeps texels", 1, 0, 0, 1.0f, grey, red, 0},
        {"bicubic at texel centres keeps texels", 2, 0, 0, 1.0f, grey, red, 1},
        {"area resolve at 1:1 keeps texels", 3, 0, 0, 1.0f, grey, red, 0},
        {"scanlines at scale 2", 0, 0, 1, 2.0f, {55, 55, 55, 255}, {218, 0, 0, 255}, 1},
        {"scanlines gated off at scale 1", 0, 0, 1, 1.0f, grey, red, 0},
        {"chroma smoothing", 0, 1, 0, 1.0f, {109, 45, 45, 255}, {210, 19, 19, 255}, 1},
    };
    for (const PresentCase& c : cases) {
        SCOPED_TRACE(c.name);
        GLuint source = rgba_texture(1, 2, frame);
        bind_rgba_target(1, 2, false);
        gl.UseProgram(g::s_prog_present);
        gl.BindVertexArray(g::s_present_vao);
        gl.BindTexture(GL_TEXTURE_2D, source);
        // Everything these cases vary is set in each pass, so the filter, chroma and scanline
        // settings of one row do not reach the next.
        const g::PresentUniforms& u = g::g_present_uniforms;
        gl.Uniform4f(u.uv_rect, 0.0f, 0.0f, 1.0f, 1.0f);
        gl.Uniform2f(u.tex_size, 1.0f, 2.0f);
        gl.Uniform2f(u.sharp_scale, 1.0f, 1.0f);
        gl.Uniform1i(u.sharp, c.sharp);
        gl.Uniform1i(u.chroma, c.chroma);
        gl.Uniform1f(u.gamma, 1.0f);
        gl.Uniform1i(u.scanline, c.scanline);
        gl.Uniform1f(u.scanline_strength, 0.5f);
        gl.Uniform1f(u.scanline_lines, 1.0f);
        // Scanlines need more than one output pixel per source line: the same setting darkens 64
        // to 64 * 0.8536 = 55 at scale 2 and does nothing at scale 1.
        gl.Uniform1f(u.scanline_scale, c.scanline_scale);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
        const Rgba top = pixel(0, 1), bottom = pixel(0, 0);
        for (size_t i = 0; i < 4; ++i) {
            // For chroma the top row has luma 64, and red's own luma is 76.2. Its red channel
            // takes a quarter of 255 - 76.2, so 64 + 44.7 = 109, and green takes a quarter of
            // -76.2, so 64 - 19 = 45.
            EXPECT_NEAR(top[i], c.top[i], c.tolerance) << "top channel " << i;
            EXPECT_NEAR(bottom[i], c.bottom[i], c.tolerance) << "bottom channel " << i;
        }
    }
}

TEST_F(GlPrograms, BlendMixesTwoFramesAndSnapsChangedPixelsInModeOne) {
    struct Case {
        const char* name;
        int prev, curr, mode;
        float alpha;
        int expect;
    };
    // Mode 1 chooses by the size of the change. A step of 100 is not mixed and takes the frame
    // whose weight is larger, while a step of 8 fades as in mode 0: 204 * 0.75 + 196 * 0.25 = 202.
    const Case cases[] = {
        {"mode 0: 200 * 0.75 + 100 * 0.25", 200, 100, 0, 0.25f, 175},
        {"mode 1: a large change snaps to the previous frame", 200, 100, 1, 0.25f, 200},
        {"mode 1: ... or to the current one past half", 200, 100, 1, 0.75f, 100},
        {"mode 1: a small change still cross-fades", 204, 196, 1, 0.25f, 202},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = static_cast<uint8_t>(c.prev), q = static_cast<uint8_t>(c.curr);
        GLuint prev = rgba_texture(1, 1, {p, p, p, 255});
        GLuint curr = rgba_texture(1, 1, {q, q, q, 255});
        // A single pixel is enough, because the mix depends on nothing but the two frames' values
        // at that place.
        bind_rgba_target(1, 1, false);
        gl.UseProgram(g::s_prog_blend);
        gl.BindVertexArray(g::s_present_vao);
        // The earlier frame goes on unit 0 and the current one on unit 1, matching the sampler
        // values set below. alpha is the current frame's weight, so swapping the two would turn
        // 175 into 125.
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, prev);
        gl.ActiveTexture(GL_TEXTURE1);
        gl.BindTexture(GL_TEXTURE_2D, curr);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.Uniform1i(g::g_blend_uniforms.prev, 0);
        gl.Uniform1i(g::g_blend_uniforms.curr, 1);
        gl.Uniform1f(g::g_blend_uniforms.alpha, c.alpha);
        gl.Uniform1i(g::g_blend_uniforms.blend_mode, c.mode);
        gl.Uniform1f(g::g_blend_uniforms.gamma, 1.0f);
        gl.Uniform4f(g::g_blend_uniforms.uv_rect, 0.0f, 0.0f, 1.0f, 1.0f);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(pixel(0, 0), (Rgba{c.expect, c.expect, c.expect, 255}));
    }
}

} // namespace
