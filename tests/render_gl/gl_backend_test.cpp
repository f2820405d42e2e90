// The direct OpenGL backend on Mesa's llvmpipe, held against the software rasteriser: in
// dual mode the software renderer draws the CPU copy while GL draws the surface, so after
// any list of operations the surface, read back as 16-bit words, must equal the CPU copy.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/platform_gl.h"
#include "gl_egl_driver.h"
#include "gpu/display_pixels.h"
#include "gpu/gpu.h"
#include "gpu/renderer.h"
#include "gpu/seams/render_gl.h"
#include "gpu/sw/sw_renderer.h"
#include "machine/cpu/cpu_state.h"
#include "machine/memory/bus.h"
#include "machine/memory/mod_arenas.h"
#include "modrt/hooks/mod_texture_banks.h"
#include "render_gl/draw/gl_backend.h"
#include "render_gl/draw/gl_batch.h"
#include "render_gl/draw/gl_batch_settings.h"
#include "render_gl/context/gl_context.h"
#include "render_gl/draw/gl_draw_state.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_renderer_settings.h"
#include "render_gl/vram/vram_coherence_api.h"
#include "render_gl/scale/gl_scale.h"
#include "render_gl/context/gl_state.h"
#include "support/test_bios_backend.h"

namespace {

namespace g = psx::gl;
constexpr int kW = 1024, kH = 512;

// The surface as VRAM words (one surface pixel of each V x V block): 5 bits per channel
// from the top of each byte, bit 15 from alpha (the console's 15-bit colour with the mask
// bit).
std::vector<uint16_t> surface_words() {
    g::flush_flat_batch_impl();
    g::flush_tex_batch_impl();
    const int v = g::s_vram_scale;
    std::vector<uint8_t> rgba(static_cast<size_t>(kW) * kH * 4 * v * v);
    g::gl.BindFramebuffer(GL_FRAMEBUFFER, g::s_hr_fbo);
    g::gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    g::gl.ReadPixels(0, 0, kW * v, kH * v, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    g::gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    std::vector<uint16_t> words(static_cast<size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * v * kW * v + static_cast<size_t>(x) * v) * 4];
            words[static_cast<size_t>(y) * kW + x] =
                static_cast<uint16_t>((p[0] >> 3) | (p[1] >> 3) << 5 | (p[2] >> 3) << 10 | (p[3] >= 128 ? 0x8000 : 0));
        }
    }
    return words;
}

std::vector<uint8_t> surface_stencil() {
    std::vector<uint8_t> s(static_cast<size_t>(kW) * kH);
    g::gl.BindFramebuffer(GL_FRAMEBUFFER, g::s_hr_fbo);
    g::gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    g::gl.ReadPixels(0, 0, kW, kH, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, s.data());
    g::gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return s;
}

// Mismatching words, with the first one described.
int mismatches(const uint16_t* want, const std::vector<uint16_t>& got, std::string* first) {
    int n = 0;
    for (int i = 0; i < kW * kH; ++i) {
        if (want[i] == got[i]) continue;
        if (n++ == 0 && first)
            *first = "(" + std::to_string(i % kW) + ", " + std::to_string(i / kW) + "): cpu " +
                     std::to_string(want[i]) + " gpu " + std::to_string(got[i]);
    }
    return n;
}

class GlBackend : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(egl_test::install()) << egl_test::why();
        vram_.assign(static_cast<size_t>(kW) * kH, 0);
    }
    void TearDown() override {
        gl_renderer_shutdown();
        gl_renderer_set_cpu_auth_dual(0);
        egl_test::uninstall();
    }
    // The renderer with the backend bound to our VRAM; dual: the CPU copy is drawn too.
    void start(bool dual, int scale = 1) {
        g::request_internal_scale(scale);
        gl_renderer_set_cpu_auth_dual(dual ? 1 : 0);
        testing::internal::CaptureStdout();
        const int ok = gl_renderer_init_context(egl_test::window());
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(ok, 1) << out;
        ASSERT_EQ(gl_backend_get(), &g::GL_BACKEND);
        gl_backend_get()->init(vram_.data());
    }
    const GpuRendererBackend& be() const { return g::GL_BACKEND; }
    std::vector<uint16_t> vram_;
};

TEST(GlBackendTable, NamesItselfAndFillsTheSlotsOfTheDirectTable) {
    const GpuRendererBackend& t = g::GL_BACKEND;
    EXPECT_STREQ(t.name, "opengl");
    const void* const* slots = reinterpret_cast<const void* const*>(&t);
    for (int i = 1; i <= 45; ++i) {
        if (i == 42 || i == 43)
            EXPECT_EQ(slots[i], nullptr) << "slot " << i << " stays with the GPU core";
        else
            EXPECT_NE(slots[i], nullptr) << "slot " << i;
    }
}

TEST(GlBackendTable, SettersStoreOnlyValuesThatMeanSomething) {
    const GpuRendererBackend& t = g::GL_BACKEND;
    t.set_texture_filter(7);
    EXPECT_EQ(t.texture_filter(), 0);
    t.set_texture_filter(3);
    EXPECT_EQ(t.texture_filter(), 3);
    t.set_texture_filter(-1);
    EXPECT_EQ(t.texture_filter(), 0);
    t.set_scale(0);
    EXPECT_EQ(g::s_scale_requested, 1);
    t.set_scale(40);
    EXPECT_EQ(g::s_scale_requested, 32);
    t.set_scale(4);
    EXPECT_EQ(g::s_scale_requested, 4);
    t.set_scale(1);
    // Depth and perspective only count with three positive values.
    t.set_perspective_triangle(1, 1.0f, 0.0f, 2.0f);
    EXPECT_FALSE(g::s_draw.perspective);
    t.set_depth_triangle(1, 1.0f, 2.0f, 3.0f);
    EXPECT_TRUE(g::s_draw.depth);
    t.set_depth_triangle(0, 1.0f, 2.0f, 3.0f);
    EXPECT_FALSE(g::s_draw.depth);
}

// Precise, perspective and depth data belong to the next triangle only; lines keep them.
TEST_F(GlBackend, NextTriangleDataIsConsumedByOneTriangle) {
    start(false);
    be().set_precise_triangle(1, 0, 0, 10 << 16, 0, 0, 10 << 16);
    be().set_perspective_triangle(1, 1.0f, 2.0f, 3.0f);
    be().set_depth_triangle(1, 4.0f, 5.0f, 6.0f);
    be().draw_line(0, 0, 5, 5, 0x1F);
    EXPECT_TRUE(g::s_draw.precise);
    EXPECT_TRUE(g::s_draw.perspective);
    EXPECT_FLOAT_EQ(g::s_draw.px[1], 10.0f);
    be().draw_textured_triangle(0, 0, 0, 0, 10, 0, 10, 0, 0, 10, 0, 10, gpu_pack_clut_page(0, 480, 8 | 2 << 7));
    EXPECT_FALSE(g::s_draw.precise);
    EXPECT_FALSE(g::s_draw.perspective);
    EXPECT_FALSE(g::s_draw.depth);
}

TEST(GlBatchSettings, DitheringAnisotropyAndTextureWindowBatching) {
    EXPECT_EQ(gl_renderer_get_texture_window_batching(), 0) << "off unless the player asks";
    gl_renderer_set_texture_window_batching(1);
    EXPECT_EQ(gl_renderer_get_texture_window_batching(), 1);
    EXPECT_EQ(gl_renderer_texture_window_batching(), 1);
    gl_renderer_set_texture_window_batching(0);
    gl_renderer_set_dithering(7);
    EXPECT_EQ(gl_renderer_dithering(), 0);
    gl_renderer_set_dithering(2);
    EXPECT_EQ(gl_renderer_dithering(), 2);
    gl_renderer_set_dithering(1);
    gl_renderer_set_texture_lod(1, 40);
    EXPECT_EQ(gl_renderer_texture_lod(), 1);
    EXPECT_EQ(gl_renderer_anisotropy(), 16);
    gl_renderer_set_texture_lod(0, 0);
    EXPECT_EQ(gl_renderer_anisotropy(), 1);
    double split = -1;
    gl_renderer_perf_prim_split(&split);
    EXPECT_GE(split, 0.0);
    double agg[18];
    std::memset(agg, 0xFF, sizeof agg);
    EXPECT_EQ(gl_renderer_perf_aggregate(agg), 0);
    for (double d : agg) EXPECT_EQ(d, 0.0);
}

TEST_F(GlBackend, DitheringUniformFollowsTheSettingAndAnUnchangedModeFlushesNothing) {
    start(false);
    gl_renderer_set_dithering(0);
    GLint value = -1;
    auto get_uniform = reinterpret_cast<PFNGLGETUNIFORMIVPROC>(psx::platform::gl_proc_address("glGetUniformiv"));
    ASSERT_NE(get_uniform, nullptr);
    for (GLuint program : {g::s_prog_flat, g::s_prog_tex}) {
        const GLint loc = g::uniform_loc(program, "u_dither");
        ASSERT_GE(loc, 0);
        get_uniform(program, loc, &value);
        EXPECT_EQ(value, 0);
    }
    be().draw_flat_triangle(0, 0, 10, 0, 0, 10, 0x1F);
    int sites[8];
    uint64_t counts[8];
    const int before = gl_renderer_batch_sites(1, sites, counts, 8);
    gl_renderer_set_dithering(0); // unchanged: the open batch stays open
    EXPECT_EQ(gl_renderer_batch_sites(1, sites, counts, 8), before);
    gl_renderer_set_dithering(1);
    ASSERT_GE(gl_renderer_batch_sites(1, sites, counts, 8), 1);
    bool settings_site = false;
    for (int i = 0; i < gl_renderer_batch_sites(1, sites, counts, 8); ++i)
        settings_site |= sites[i] == g::kSiteSettings;
    EXPECT_TRUE(settings_site);
}

// Who draws the CPU copy: the software renderer alone without a pipeline, beside GL in HD
// and dual modes, nobody otherwise (GL holds the picture and coherence reads it back).
TEST_F(GlBackend, SoftwareMirroringFollowsTheMode) {
    g::GL_BACKEND.init(vram_.data());
    be().set_draw_area(0, 0, 1023, 511);
    be().draw_flat_rect(0, 0, 8, 8, 0x001F);
    EXPECT_EQ(vram_[3 * kW + 3], 0x001F) << "no pipeline: software alone";
    start(false);
    be().set_draw_area(0, 0, 1023, 511);
    be().draw_flat_rect(16, 0, 8, 8, 0x001F);
    EXPECT_EQ(vram_[3 * kW + 19], 0) << "GL alone";
    g::s_hd_mode = true;
    be().draw_flat_rect(32, 0, 8, 8, 0x001F);
    be().draw_textured_rect(48, 0, 8, 8, 0, 0, 0, 480, 2 << 7); // 15-bit page at the origin: the rectangle above
    g::s_hd_mode = false;
    EXPECT_EQ(vram_[3 * kW + 35], 0x001F) << "HD mode keeps the CPU copy exact";
    EXPECT_EQ(vram_[3 * kW + 48 + 3], 0x001F) << "HD mode mirrors textured draws too";
}

TEST_F(GlBackend, TextureBanksNeedThePipelineAndPixels) {
    EXPECT_EQ(gl_renderer_texture_banks_supported(), 0);
    EXPECT_EQ(gl_renderer_select_texture_bank(0), 1) << "bank 0 always deselects";
    start(false);
    EXPECT_EQ(gl_renderer_texture_banks_supported(), 1);
    EXPECT_EQ(gl_renderer_select_texture_bank(7), 0) << "the mod runtime has no pixels for it";
    EXPECT_EQ(g::s_bank_selected, 0u);
    EXPECT_EQ(gl_renderer_select_texture_bank_live_clut(0), 1);
    EXPECT_FALSE(g::s_bank_live_clut);
}

// Fills ignore the draw area and wrap at the VRAM edges, as the software rasteriser does.
TEST_F(GlBackend, FillsWrapAtTheRightAndBottomEdgesLikeTheSoftwareRasteriser) {
    start(true);
    struct Fill {
        int x, y, w, h;
        uint16_t colour;
    } fills[] = {
        {1000, 40, 100, 20, 0x001F}, // columns 1000-1023 and 0-75
        {200, 500, 64, 30, 0x03E0},  // rows 500-511 and 0-17
        {1010, 505, 30, 20, 0x7C00}, // all four corners
        {300, 300, 0, 10, 0x7FFF},   // nothing
        {300, 300, 10, -4, 0x7FFF},  // nothing
        {1500, 700, 16, 16, 0x4210}, // starts outside: taken modulo 1024 and 512
    };
    for (const Fill& f : fills) be().fill_rect(f.x, f.y, f.w, f.h, f.colour);
    EXPECT_EQ(vram_[40 * kW + 75], 0x001F);
    EXPECT_EQ(vram_[17 * kW + 200], 0x03E0);
    std::string first;
    EXPECT_EQ(mismatches(vram_.data(), surface_words(), &first), 0) << first;
    // A fill leaves no mask bit and no mask stencil behind.
    const std::vector<uint8_t> stencil = surface_stencil();
    EXPECT_EQ(stencil[40 * kW + 1010], 0);
}

// In dual mode the software renderer is the CPU copy; GL must leave the same words.
class GlBackendDual : public GlBackend {
  protected:
    void expect_same(const char* what) {
        std::string first;
        EXPECT_EQ(mismatches(vram_.data(), surface_words(), &first), 0) << what << ": " << first;
    }
    // A few fills of different colours for copies to move around.
    void pattern() {
        for (int i = 0; i < 8; ++i)
            be().fill_rect(i * 128, 0, 128, 512, static_cast<uint16_t>(0x0421 * (i + 1) + (i & 1) * 0x1F));
        for (int j = 0; j < 16; ++j) be().fill_rect(0, j * 32 + 8, 1024, 4, static_cast<uint16_t>(0x7C00 - j * 0x400));
    }
};

struct CopyCase {
    const char* what;
    int sx, sy, dx, dy, w, h;
};

const CopyCase kCopyCases[] = {
    {"plain", 10, 10, 500, 300, 64, 40},
    {"destination crossing the right edge", 100, 50, 1000, 60, 64, 20},
    {"destination crossing the bottom edge", 100, 50, 200, 500, 30, 40},
    {"source crossing both edges", 1000, 500, 300, 100, 50, 30},
    {"overlapping downwards: written rows repeat", 40, 100, 44, 103, 60, 50},
    {"overlapping upwards", 40, 200, 37, 195, 60, 50},
    {"overlapping sideways in one row band", 600, 20, 610, 20, 100, 10},
    {"downwards across the bottom edge", 700, 490, 700, 500, 32, 40},
    {"no width", 10, 10, 500, 300, 0, 40},
    {"negative height", 10, 10, 500, 300, 40, -2},
};

TEST_F(GlBackendDual, CopiesWrapAndRepeatRowsAsTheConsoleDoes) {
    start(true);
    for (const CopyCase& c : kCopyCases) {
        pattern();
        be().copy_rect(c.sx, c.sy, c.dx, c.dy, c.w, c.h);
        expect_same(c.what);
    }
}

// The same at twice the resolution: bands, wrapped parts and scratch offsets scale.
TEST_F(GlBackendDual, CopiesAtTwiceTheResolution) {
    start(true, 2);
    ASSERT_EQ(g::s_vram_scale, 2);
    for (const CopyCase& c : kCopyCases) {
        pattern();
        be().copy_rect(c.sx, c.sy, c.dx, c.dy, c.w, c.h);
        expect_same(c.what);
    }
}

TEST_F(GlBackendDual, MaskBitSurvivesCopiesAndCheckMaskProtectsIt) {
    start(true);
    be().fill_rect(0, 0, 1024, 512, 0x1234);
    be().set_mask_bits(1, 0);
    be().draw_flat_rect(100, 100, 50, 40, 0x001F); // bit 15 set by the mask rule
    be().set_mask_bits(0, 0);
    be().copy_rect(100, 100, 300, 120, 50, 40);
    expect_same("copy of set pixels");
    const std::vector<uint8_t> stencil = surface_stencil();
    EXPECT_EQ(stencil[130 * kW + 320] & 1, 1) << "the copied mask bit is in the stencil";
    be().set_mask_bits(0, 1);
    be().draw_flat_rect(280, 110, 100, 60, 0x03E0); // only where bit 15 is clear
    be().copy_rect(0, 0, 310, 130, 20, 20);
    expect_same("check mask");
    be().set_mask_bits(0, 0);
}

TEST_F(GlBackendDual, FlatRectanglesMatchTheSoftwareRasteriser) {
    start(true);
    be().set_draw_area(0, 0, 1023, 511);
    be().draw_flat_rect(10, 10, 100, 50, 0x7FFF);
    be().draw_flat_rect(20, 20, 0, 5, 0x001F);                        // nothing
    be().draw_textured_rect(20, 20, 5, -1, 0, 0, 0, 480, 8 | 2 << 7); // nothing
    be().set_semi_transparency(1, 1);
    be().draw_flat_rect(50, 30, 100, 50, 0x0210);
    be().set_semi_transparency(0, 0);
    be().set_draw_area(0, 0, 63, 63);
    be().draw_flat_rect(40, 40, 60, 60, 0x03E0); // clipped to the draw area
    be().set_draw_area(0, 0, 1023, 511);
    expect_same("rectangles");
}

TEST_F(GlBackendDual, FourBlendModesOverAGradient) {
    start(true);
    for (int i = 0; i < 32; ++i)
        be().fill_rect(i * 8, 0, 8, 256, static_cast<uint16_t>(i | (31 - i) << 5 | (i / 2) << 10));
    for (int mode = 0; mode < 4; ++mode) {
        be().set_semi_transparency(1, mode);
        for (int c = 0; c < 4; ++c)
            be().draw_flat_rect(0, mode * 64 + c * 16, 256, 16, static_cast<uint16_t>(0x0421 * (c * 10 + 1)));
    }
    be().set_semi_transparency(0, 0);
    expect_same("blend modes");
}

// Triangles whose edges GL and the console rasterise alike (apex pixels of thin slanted
// triangles may differ: GL's fill rule is not the console's).
TEST_F(GlBackendDual, FlatTrianglesCoverThePixelsTheConsoleDoes) {
    start(true);
    struct Tri {
        int x[3], y[3];
    } tris[] = {
        {{10, 50, 10}, {10, 10, 50}},
        {{100, 140, 120}, {10, 10, 60}},
        {{200, 260, 230}, {40, 10, 70}},
    };
    for (const Tri& t : tris) be().draw_flat_triangle(t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2], 0x7FFF);
    expect_same("flat triangles");
}

// Scripted GP0 lists through the GPU core with the OpenGL backend in dual mode. Needs the
// coherence half (uploads reaching the surface and packs before sampling).
class GlBackendGp0 : public GlBackendDual {
  protected:
    void SetUp() override {
        GlBackendDual::SetUp();
        vdz_test::reset_machine(&ctx_);
    }
    void TearDown() override {
        gr_set_backend(GR_BACKEND_SOFTWARE);
        gr_init(gpu_get_vram());
        GlBackendDual::TearDown();
    }
    void start_gp0(int scale = 1) {
        g::request_internal_scale(scale);
        gl_renderer_set_cpu_auth_dual(1);
        testing::internal::CaptureStdout();
        const int ok = gl_renderer_init_context(egl_test::window());
        gr_set_backend(GR_BACKEND_OPENGL);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(ok, 1) << out;
        gr_init(gpu_get_vram());
    }
    void gp0(std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) gpu_write_gp0(w);
    }
    static uint32_t yx(int x, int y) { return static_cast<uint32_t>(y) << 16 | static_cast<uint32_t>(x & 0xFFFF); }
    void upload(int x, int y, int w, int h, const std::vector<uint16_t>& px) {
        gp0({0xA0000000u, yx(x, y), yx(w, h)});
        for (size_t i = 0; i < px.size(); i += 2)
            gpu_write_gp0(px[i] | static_cast<uint32_t>(i + 1 < px.size() ? px[i + 1] : 0) << 16);
    }
    void expect_gp0_same(const char* what) {
        std::string first;
        EXPECT_EQ(mismatches(gpu_get_vram(), surface_words(), &first), 0) << what << ": " << first;
    }
    // Fills and copies across the edges, uploads with one across the right edge, 4-, 8- and
    // 15-bit textured rectangles with a CLUT, then mask set and check.
    void scripted_list() {
        gp0({0xE3000000u, 0xE4000000u | (511u << 10) | 1023u, 0xE5000000u, 0xE6000000u});
        gp0({0x020000FFu, yx(1000, 40), yx(100, 20)});               // fill across the right edge
        gp0({0x0200FF00u, yx(200, 500), yx(64, 30)});                // fill across the bottom edge
        gp0({0x80000000u, yx(1000, 40), yx(100, 300), yx(100, 20)}); // copy from the edge-crossing fill
        gp0({0x80000000u, yx(100, 300), yx(104, 304), yx(50, 16)});  // overlapping downwards

        // Textures: 4-bit and 8-bit indices with a CLUT, and 15-bit texels with bit 15 here and there.
        std::vector<uint16_t> texels(48 * 32), clut(256);
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
        for (size_t i = 0; i < clut.size(); ++i)
            clut[i] = static_cast<uint16_t>(i == 0 ? 0 : (i * 0x0843) | (i & 8 ? 0x8000 : 0));
        upload(1000, 200, 48, 32, texels); // crosses the right edge
        upload(512, 0, 48, 32, texels);
        upload(768, 480, 256, 1, clut);
        const uint32_t clut_word = static_cast<uint32_t>((480 << 6) | (768 >> 4)) << 16;
        for (int depth = 0; depth < 3; ++depth) {
            const uint32_t page = 8 | static_cast<uint32_t>(depth) << 7; // VRAM column 512
            gp0({0xE1000000u | page});
            gp0({0x64808080u, yx(20 + depth * 70, 100), clut_word, yx(60, 30)});
            gp0({0x65000000u, yx(20 + depth * 70, 140), clut_word | 0x0404, yx(32, 16)});
        }
        gp0({0x60404040u, yx(10, 180), yx(200, 8)});
        gp0({0xE6000001u}); // set mask
        gp0({0x600000FFu, yx(30, 200), yx(40, 20)});
        gp0({0xE6000002u}); // check mask
        gp0({0x6000FF00u, yx(20, 195), yx(80, 40)});
        gp0({0x64808080u, yx(25, 205), clut_word, yx(40, 20)});
        gp0({0xE6000000u});
    }
    CPUState ctx_{};
};

TEST_F(GlBackendGp0, ScriptedListsLeaveTheSurfaceEqualToTheCpuCopy) {
    start_gp0();
    scripted_list();
    expect_gp0_same("scripted list");
    // The renderer's own whole-VRAM comparison agrees: nothing differs, an empty rectangle.
    uint64_t differing = 1;
    int32_t rect[4] = {}, positions[16] = {};
    uint16_t values[16] = {};
    EXPECT_EQ(gl_renderer_vram_diff(&differing, rect, positions, values), 1);
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(rect[0], 1024);
    EXPECT_EQ(rect[1], 512);
    EXPECT_EQ(rect[2], -1);
    EXPECT_EQ(rect[3], -1);
}

// At twice the resolution every native pixel's first surface pixel holds the same word.
TEST_F(GlBackendGp0, ScriptedListsAtTwiceTheResolution) {
    start_gp0(2);
    ASSERT_EQ(g::s_vram_scale, 2);
    scripted_list();
    expect_gp0_same("scripted list at 2x");
}

TEST_F(GlBackend, TexturedRunsBreakForTheRightReasons) {
    start(false);
    uint64_t before[9], after[9];
    const int x[3] = {0, 40, 0}, y[3] = {0, 0, 40};
    auto tri = [&](int dx) {
        be().draw_textured_triangle(x[0] + dx, y[0], 0, 0, x[1] + dx, y[1], 40, 0, x[2] + dx, y[2], 0, 40,
                                    gpu_pack_clut_page(0, 480, 8 | 2 << 7));
    };
    g::flush_tex_batch_impl();
    gl_renderer_batch_diag(before);
    be().set_semi_transparency(1, 0);
    tri(0);
    tri(10); // overlaps the first: same batch, blended in order by the program
    gl_renderer_batch_diag(after);
    EXPECT_EQ(after[0], before[0]) << "still one open batch";
    for (int r = 1; r < 9; ++r) EXPECT_EQ(after[r], before[r]);

    be().set_semi_transparency(1, 2);
    tri(20); // subtractive: the open batch goes with reason 0, then its own at once
    gl_renderer_batch_diag(after);
    EXPECT_EQ(after[1 + 0], before[1 + 0] + 1);
    EXPECT_EQ(after[0], before[0] + 2);

    be().set_semi_transparency(0, 0);
    gl_renderer_batch_diag(before);
    for (int i = 0; i < 2730; ++i) tri(i & 63);
    gl_renderer_batch_diag(after);
    EXPECT_EQ(after[1 + 6], before[1 + 6]) << "2730 triangles fill one batch";
    tri(0);
    gl_renderer_batch_diag(after);
    EXPECT_EQ(after[1 + 6], before[1 + 6] + 1) << "the 2731st starts a new one";
    EXPECT_EQ(after[0], before[0] + 1);

    // A flat primitive after textured ones flushes the textured batch first.
    gl_renderer_batch_diag(before);
    be().draw_flat_triangle(0, 0, 5, 0, 0, 5, 0x1F);
    gl_renderer_batch_diag(after);
    EXPECT_EQ(after[0], before[0] + 1);
}

// Semi-transparent texels in all four modes over a gradient: modes 0, 1 and 3 share one
// dual-source batch with opaque draws, mode 2 takes its own passes; texels without STP stay
// opaque in every mode.
TEST_F(GlBackendGp0, TexturedBlendModesMatchTheConsole) {
    start_gp0();
    gp0({0xE3000000u, 0xE4000000u | (511u << 10) | 1023u, 0xE5000000u, 0xE6000000u});
    for (int i = 0; i < 32; ++i)
        gp0({0x02000000u | static_cast<uint32_t>(i * 8) | static_cast<uint32_t>(248 - i * 8) << 8 | 0x400000u,
             yx(i * 16, 256), yx(16, 128)});
    std::vector<uint16_t> texels(32 * 32);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<uint16_t>(((i * 7) & 0x7FFF) | ((i & 3) == 1 ? 0x8000 : 0) | 1);
    upload(640, 0, 32, 32, texels);
    for (int mode = 0; mode < 4; ++mode) {
        const uint32_t page = 10u | 2u << 7 | static_cast<uint32_t>(mode) << 5; // 15-bit at 640
        gp0({0xE1000000u | page});
        gp0({0x66808080u, yx(mode * 80, 260), 0, yx(64, 32)});           // semi-transparent, modulated
        gp0({0x64808080u, yx(mode * 80 + 8, 300), 0, yx(32, 16)});       // opaque in between
        gp0({0x67000000u, yx(mode * 80 + 16, 320), 0x0808, yx(48, 24)}); // semi-transparent, raw
    }
    // Under check-mask every mode keeps its own passes and leaves masked pixels alone.
    gp0({0xE6000001u, 0x60FFFFFFu, yx(400, 260), yx(20, 60)}); // masked white block
    for (int mode = 0; mode < 4; ++mode) {
        gp0({0xE1000000u | 10u | 2u << 7 | static_cast<uint32_t>(mode) << 5, 0xE6000002u | (mode & 1)});
        gp0({0x66808080u, yx(380 + mode * 4, 264 + mode * 12), 0, yx(48, 10)});
    }
    gp0({0xE6000000u});
    expect_gp0_same("textured blend modes");
}

// Two overlapping mode-0 triangles in one batch: the second blends over the first.
TEST_F(GlBackendGp0, OverlappingSemiTransparentTrianglesBlendInDrawingOrder) {
    start_gp0();
    gp0({0xE3000000u, 0xE4000000u | (511u << 10) | 1023u, 0xE5000000u, 0xE6000000u});
    std::vector<uint16_t> texels(16 * 16, 0x801F); // red, semi-transparent texels
    upload(640, 0, 16, 16, texels);
    gp0({0x02000000u, yx(0, 300), yx(64, 64)});
    const uint32_t page_word = (10u | 2u << 7) << 16; // 15-bit page at 640, mode 0
    gp0({0x26808080u, yx(0, 300), 0, yx(40, 300), page_word | 0x000F, yx(0, 340), 0x0F00});
    gp0({0x26808080u, yx(10, 300), 0, yx(50, 300), page_word | 0x000F, yx(10, 340), 0x0F00});
    expect_gp0_same("overlapping mode 0");
    const uint16_t* cpu = gpu_get_vram();
    EXPECT_NE(cpu[305 * kW + 15], cpu[305 * kW + 5]) << "the overlap was blended twice";
}

// Batches of nearest texels take a program without the filters; one with a bilinear triangle
// keeps the whole program. Nearest triangles show the console's texels and dithering, the
// bilinear one mixes neighbouring texels.
TEST_F(GlBackendGp0, NearestAndFilteredTrianglesKeepTheirOwnRules) {
    start_gp0();
    gp0({0xE3000000u, 0xE4000000u | (511u << 10) | 1023u, 0xE5000000u, 0xE6000000u});
    gp0({0xE1000000u | 10u | 2u << 7 | 1u << 9}); // dithering on
    std::vector<uint16_t> texels(8 * 8);
    for (int i = 0; i < 64; ++i) texels[static_cast<size_t>(i)] = ((i & 1) ^ (i >> 3 & 1)) ? 0x7C00 : 0x001F;
    upload(640, 0, 8, 8, texels);
    const uint32_t page_word = (10u | 2u << 7) << 16; // 15-bit page at 640
    auto triangle = [&](int dx, uint32_t command) {    // 8 x 8 texels over 64 x 64 pixels
        gp0({command, yx(dx, 300), 0, yx(dx + 64, 300), page_word | 0x0008, yx(dx, 364), 0x0800});
    };
    const uint32_t raw = 0x25000000u, dimmed = 0x24606060u;
    // Inside a triangle at dx, off its diagonal edge.
    auto for_inside = [](int dx, auto&& f) {
        for (int y = 300; y < 364; ++y)
            for (int x = 0; x < 63 - (y - 300); ++x) f(static_cast<size_t>(y) * kW + static_cast<size_t>(x + dx));
    };
    // Texel edges may land a pixel apart: the console's pixel or a 4-neighbour's.
    auto off_console = [&](int dx) {
        const std::vector<uint16_t> gpu = surface_words();
        const uint16_t* cpu = gpu_get_vram();
        int n = 0;
        for_inside(dx, [&](size_t i) {
            n += gpu[i] != cpu[i] && gpu[i] != cpu[i - 1] && gpu[i] != cpu[i + 1] && gpu[i] != cpu[i - kW] &&
                 gpu[i] != cpu[i + kW];
        });
        return n;
    };

    triangle(0, raw);
    triangle(200, dimmed);
    EXPECT_EQ(off_console(0), 0);
    std::vector<uint16_t> gpu = surface_words();
    std::set<uint16_t> one_texel; // pixels 1..6 of the first texel: dithered, not flat
    for (int y = 301; y < 307; ++y)
        for (int x = 201; x < 207; ++x) one_texel.insert(gpu[static_cast<size_t>(y) * kW + x]);
    EXPECT_GT(one_texel.size(), 1u) << "the dither reaches nearest batches";

    triangle(400, raw);
    gr_set_texture_filter(1);
    uint64_t before[9], after[9];
    gl_renderer_batch_diag(before);
    triangle(100, raw);
    gl_renderer_batch_diag(after);
    EXPECT_EQ(after[0], before[0]) << "the bilinear triangle joins the open batch";
    gr_set_texture_filter(0);
    EXPECT_EQ(off_console(400), 0);
    gpu = surface_words();
    int mixed = 0;
    for_inside(100, [&](size_t i) { mixed += (gpu[i] & 31) != 0 && (gpu[i] >> 10 & 31) != 0; });
    EXPECT_GT(mixed, 200) << "bilinear texels between red and blue";
}

// A shaded textured triangle emitted from a plugin's packet memory, naming a texture bank
// in its colour words' top bytes, draws the bank's texels instead of VRAM's.
class GlTextureBankPackets : public GlBackendGp0 {
  protected:
    void TearDown() override {
        mod_texture_banks_reset_session();
        GlBackendGp0::TearDown();
    }
    // 34h with neutral colours; words 3 and 6 carry the bank's low and high byte.
    void triangle_at(uint32_t address, uint32_t bank, int dx) {
        const uint32_t page = 2u << 7; // 15-bit texels
        const uint32_t words[9] = {0x34808080u,        yx(10 + dx, 10), 0,
                                   0x00808080u | (bank & 0xFF) << 24, yx(40 + dx, 10), page << 16 | 3,
                                   0x00808080u | (bank >> 8) << 24,   yx(10 + dx, 40), 3u << 8};
        for (uint32_t i = 0; i < 9; ++i) psx_write_word(address + 4 * i, words[i]);
        gpu_set_gp0_source(address);
        for (uint32_t w : words) gpu_write_gp0(w);
        gpu_set_gp0_source(0x1F801810u);
    }
};

TEST_F(GlTextureBankPackets, DrawsTheBanksTexelsByReadback) {
    g::request_internal_scale(1);
    gl_renderer_set_cpu_auth_dual(0);
    testing::internal::CaptureStdout();
    const int ok = gl_renderer_init_context(egl_test::window());
    gr_set_backend(GR_BACKEND_OPENGL);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(ok, 1) << out;
    gr_init(gpu_get_vram());
    ASSERT_EQ(gl_renderer_texture_banks_supported(), 1);
    gp0({0xE1000000u | (2u << 7), 0xE3000000u, 0xE4000000u | (511u << 10) | 1023u, 0xE5000000u});

    psx_mod_memory_reset_session();
    const std::vector<uint16_t> green(4 * 4, 0x03E0);
    ASSERT_EQ(psx_mod_define_texture_bank(0x0109, 4, 4, green.data()), 1);
    const uint32_t packets = psx_mod_alloc_texture_packet_memory(80, 4);
    ASSERT_NE(packets, 0u);
    triangle_at(packets, 0x0109, 0);
    triangle_at(0x80100000u, 0x0109, 100); // the same packet in ordinary RAM: VRAM's black texels
    const std::vector<uint16_t> surface = surface_words();
    EXPECT_EQ(surface[15 * kW + 15] & 0x7FFF, 0x03E0) << "bank texels";
    EXPECT_EQ(surface[15 * kW + 115] & 0x7FFF, 0) << "outside packet memory the packet reads VRAM";
    EXPECT_EQ(surface[45 * kW + 45] & 0x7FFF, 0) << "outside the triangle";
}

} // namespace
