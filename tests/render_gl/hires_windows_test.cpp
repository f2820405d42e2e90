// High-resolution windows, the deferred queue, mask stencils, texture banks and the GL
// HD-texture cache on Mesa's llvmpipe over surfaceless EGL.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "gl_egl_driver.h"
#include "gpu/display_pixels.h"
#include "gpu/gpu.h"
#include "gpu/renderer.h"
#include "gpu/seams/render_gl.h"
#include "hdassets/hd_textures.h"
#include "machine/cpu/cpu_state.h"
#include "modrt/hooks/mod_texture_banks.h"
#include "render_gl/draw/gl_batch.h"
#include "render_gl/context/gl_context.h"
#include "render_gl/draw/gl_draw_state.h"
#include "render_gl/context/gl_objects.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_renderer_settings.h"
#include "render_gl/scale/gl_scale.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/draw/hd_texture_cache.h"
#include "render_gl/draw/hires_windows.h"
#include "render_gl/draw/mask_stencils.h"
#include "render_gl/present/present_neighbours.h"
#include "render_gl/context/render_gl_switches.h"
#include "render_gl/vram/vram_coherence_api.h"
#include "support/test_bios_backend.h"

namespace {

// Tests that drive the GPU through GP0 leave the software renderer in place afterwards.
struct BackToSoftware {
    ~BackToSoftware() {
        gr_set_backend(GR_BACKEND_SOFTWARE);
        gr_init(gpu_get_vram());
    }
};

void gp0(std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) gpu_write_gp0(w);
}

uint32_t yx(int x, int y) { return static_cast<uint32_t>(y) << 16 | static_cast<uint32_t>(x); }

namespace g = psx::gl;
constexpr uint64_t kMiB = 1024 * 1024;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class HiresWindows : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(egl_test::install()) << egl_test::why(); }
    void TearDown() override {
        gl_renderer_shutdown();
        gl_renderer_set_cpu_auth_dual(0);
        unsetenv("PSX_GL_HIRES_WINDOW");
        g::switches::kHiresWindow.reset();
        egl_test::uninstall();
    }
    // The renderer at scale s; windowed forces high-resolution windows.
    void start(int scale, bool windowed, bool dual = false) {
        if (windowed) setenv("PSX_GL_HIRES_WINDOW", "1", 1);
        g::switches::kHiresWindow.reset();
        g::request_internal_scale(scale);
        gl_renderer_set_cpu_auth_dual(dual ? 1 : 0);
        testing::internal::CaptureStdout();
        const int ok = gl_renderer_init_context(egl_test::window());
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(ok, 1) << out;
        ASSERT_EQ(g::s_hiw_mode, windowed) << out;
    }
    static std::string ensure(int x0, int x1, bool* made, g::HiwView* view = nullptr) {
        g::HiwView v;
        testing::internal::CaptureStdout();
        *made = g::hiw_ensure(x0, x1, view ? view : &v);
        return testing::internal::GetCapturedStdout();
    }
    static std::vector<uint8_t> read_rgba(GLuint fbo, int x, int y, int w, int h) {
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
        g::gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        g::gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        g::gl.ReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        g::gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        return px;
    }
    // An opaque raw textured rectangle of STP and plain texels, then a flat rectangle over it
    // with mask checking on.
    void stp_then_mask_checked_rect(bool dual);
    static uint8_t read_stencil(GLuint fbo, int x, int y) {
        uint8_t s = 0;
        g::gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        g::gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        g::gl.ReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &s);
        g::gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        return s;
    }
};

// 320 columns at 4x: 1280 x 2048 pixels at 8 bytes each, 320 * 16 * 4096 bytes = 20 MiB.
TEST_F(HiresWindows, AWindowIsMadeThenMergedWithTheNextDisplayKeepingItsPixels) {
    start(4, true);
    bool made = false;
    g::HiwView view;
    std::string out = ensure(0, 320, &made, &view);
    ASSERT_TRUE(made) << out;
    EXPECT_TRUE(has(out, "vavadadiz: GL high-resolution window x=[0,320) at 4x: 1280x2048 (20 MiB; 1 tile)\n")) << out;
    EXPECT_EQ(view.x0, 0);
    EXPECT_EQ(view.width, 320);
    // Columns 10..19 red in the window only.
    g::hiw_clear_rect(10, 0, 10, 512, 1.0f, 0.0f, 0.0f);

    out = ensure(320, 640, &made, &view);
    ASSERT_TRUE(made) << out;
    EXPECT_TRUE(has(out, "x=[0,640) at 4x: 2560x2048 (40 MiB; 1 tile)")) << out;
    ASSERT_EQ(g::hiw_window_count(), 1);
    EXPECT_EQ(view.x0, 0);
    EXPECT_EQ(view.width, 640);
    EXPECT_EQ(g::hiw_window_grows(), 1);
    const std::vector<uint8_t> px = read_rgba(view.fbo, 10 * 4, 100, 1, 1);
    EXPECT_EQ(px[0], 255) << "the first window's pixels are copied into the merged one";
    const std::vector<uint8_t> beside = read_rgba(view.fbo, 30 * 4, 100, 1, 1);
    EXPECT_EQ(beside[0], 0);
    // A range the window holds is found, not made again.
    out = ensure(100, 200, &made);
    EXPECT_TRUE(made);
    EXPECT_EQ(out, "");
    EXPECT_EQ(g::hiw_stats().allocated, 2u);
}

// A 20 MiB budget at 4x holds four 64-column windows (4 MiB each) but no union of them.
TEST_F(HiresWindows, AFifthSeparateWindowIsRefusedOnceWithItsMessage) {
    start(4, true);
    g::s_vram_budget = 20 * kMiB;
    bool made = false;
    for (int x : {0, 960, 448, 192}) {
        const std::string out = ensure(x, x + 64, &made);
        ASSERT_TRUE(made) << x << ": " << out;
    }
    ASSERT_EQ(g::hiw_window_count(), 4);
    std::string out = ensure(704, 768, &made);
    EXPECT_FALSE(made);
    const std::string want = "vavadadiz: GL high-resolution window [704,768) at 4x does not fit beside 4 tiles (GPU "
                             "limit " + std::to_string(g::s_gpu_max_dim) + ", 20 MiB budget); that display presents "
                             "at 1x\n";
    EXPECT_EQ(out, want);
    out = ensure(704, 768, &made);
    EXPECT_FALSE(made);
    EXPECT_EQ(out, "") << "printed once per session";
    EXPECT_EQ(g::hiw_window_count(), 4);
}

TEST_F(HiresWindows, QueueStartsAt256EntriesAnd65536FloatsAndDoubles) {
    start(2, true);
    bool made = false;
    ensure(0, 320, &made);
    ASSERT_TRUE(made);
    // 300 flat triangles, each flushed alone by a changing semi-transparency key.
    for (int i = 0; i < 300; ++i) {
        const int x[3] = {i % 300, i % 300 + 4, i % 300}, y[3] = {0, 0, 4};
        const uint16_t c[3] = {0x1F, 0x1F, 0x1F};
        g::gpu_geometry(GL_TRIANGLES, x, y, c, 3, i % 2 ? 0 : -1);
    }
    g::flush_flat_batch_impl();
    EXPECT_EQ(g::hiw_queue_entries(), 300);
    EXPECT_EQ(g::hiw_queue_entry_capacity(), 512);
    EXPECT_EQ(g::hiw_queue_float_capacity(), 65536);
    g::hiw_flush_queue();
    EXPECT_EQ(g::hiw_queue_entries(), 0);
    EXPECT_EQ(g::hiw_queue_floats(), 0);
    EXPECT_EQ(g::hiw_stats().flushes, 1u);
}

// What the queue replays into a window matches the main surface, at the window's scale.
TEST_F(HiresWindows, QueuedBatchesAreReplayedIntoTheWindowAtTheScale) {
    start(2, true);
    bool made = false;
    g::HiwView view;
    ensure(0, 320, &made, &view);
    ASSERT_TRUE(made);
    const int x[3] = {10, 50, 10}, y[3] = {10, 10, 50};
    const uint16_t c[3] = {0x1F, 0x1F, 0x1F}; // red
    g::gpu_geometry(GL_TRIANGLES, x, y, c, 3, -1);
    g::flush_flat_batch_impl();
    EXPECT_EQ(g::hiw_queue_entries(), 1);
    g::hiw_flush_queue();
    const std::vector<uint8_t> inside = read_rgba(view.fbo, 15 * 2, 15 * 2, 1, 1);
    EXPECT_GE(inside[0], 240);
    const std::vector<uint8_t> outside = read_rgba(view.fbo, 60 * 2, 60 * 2, 1, 1);
    EXPECT_EQ(outside[0], 0);
}

TEST_F(HiresWindows, TiledStencilRebuildWalksThreeTilesPerRowBand) {
    start(1, false);
    const int w = 5000, h = 2048;
    GLuint tex = g::make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE), rb = 0, fbo = 0;
    g::gl.GenRenderbuffers(1, &rb);
    g::gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
    g::gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    ASSERT_EQ(g::make_fbo(&fbo, tex, rb), 1);
    // Alpha 1 (mask bit) over columns 4500..4599 only; the stencil starts all ones.
    g::gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    g::gl.StencilMask(0xFF);
    g::gl.ClearStencil(0xFF);
    g::gl.ClearColor(0, 0, 0, 0);
    g::gl.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    g::gl.Enable(GL_SCISSOR_TEST);
    g::gl.Scissor(4500, 0, 100, h);
    g::gl.ClearColor(0, 0, 0, 1);
    g::gl.Clear(GL_COLOR_BUFFER_BIT);
    g::gl.Disable(GL_SCISSOR_TEST);
    const uint64_t before = g::mask_stencil_stats().stencil_tiles;
    ASSERT_TRUE(g::rebuild_target_stencil_tiled(fbo, w, h, 0, 0, w, h));
    EXPECT_EQ(g::mask_stencil_stats().stencil_tiles - before, 3u);
    EXPECT_EQ(g::s_scratch_w, 2048);
    EXPECT_EQ(g::s_scratch_h, 2048);
    struct Probe {
        int x, y;
        uint8_t bit0;
    } probes[] = {{10, 10, 0}, {2047, 2047, 0}, {2048, 5, 0}, {4500, 0, 1}, {4599, 2047, 1}, {4600, 100, 0},
                  {4999, 1000, 0}};
    for (const Probe& p : probes)
        EXPECT_EQ(read_stencil(fbo, p.x, p.y) & 1, p.bit0) << p.x << "," << p.y;
    // Only bit 0 is rebuilt; the others keep their value.
    EXPECT_EQ(read_stencil(fbo, 10, 10) & 2, 2);
    g::delete_fbo(fbo);
    g::delete_tex(tex);
    g::gl.DeleteRenderbuffers(1, &rb);
}

TEST_F(HiresWindows, ScratchGrowthBeyondTheGpuLimitIsRefusedOncePerLatch) {
    start(1, false);
    const int limit = g::s_gpu_max_dim;
    ASSERT_GT(limit, 0);
    const int kept_w = g::s_scratch_w, kept_h = g::s_scratch_h;
    bool latch = false;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(g::stage_tex_grow(&g::s_scratch_tex, &g::s_scratch_fbo, &g::s_scratch_w, &g::s_scratch_h, limit + 1,
                                   16, "copy/stencil scratch", &latch));
    EXPECT_FALSE(g::stage_tex_grow(&g::s_scratch_tex, &g::s_scratch_fbo, &g::s_scratch_w, &g::s_scratch_h, limit + 2,
                                   16, "copy/stencil scratch", &latch));
    const std::string out = testing::internal::GetCapturedStdout();
    char want[160];
    std::snprintf(want, sizeof want, "vavadadiz: GL copy/stencil scratch %dx16 refused (GPU limit %d); kept at %dx%d\n",
                  limit + 1, limit, kept_w, kept_h);
    EXPECT_EQ(out, want);
    EXPECT_EQ(g::s_scratch_w, kept_w);
    EXPECT_EQ(g::s_scratch_h, kept_h);
}

// Triangle, line, line, triangle: the lines' quads sit between the triangles in the
// batch, and the main surface draws triangle, one GL-lines call, triangle.
TEST_F(HiresWindows, MainSurfaceDrawsLinesAsGlLinesInSubmissionOrder) {
    start(2, true);
    bool made = false;
    ensure(0, 320, &made);
    ASSERT_TRUE(made);
    const uint16_t white[3] = {0x7FFF, 0x7FFF, 0x7FFF};
    const int tx[3] = {100, 120, 100}, ty[3] = {100, 100, 120};
    g::gpu_geometry(GL_TRIANGLES, tx, ty, white, 3, -1);
    const int l1x[2] = {10, 60}, l1y[2] = {200, 200};
    g::gpu_geometry(GL_LINES, l1x, l1y, white, 2, -1);
    const int l2x[2] = {10, 60}, l2y[2] = {210, 210};
    g::gpu_geometry(GL_LINES, l2x, l2y, white, 2, -1);
    const int t2x[3] = {200, 220, 200}, t2y[3] = {100, 100, 120};
    g::gpu_geometry(GL_TRIANGLES, t2x, t2y, white, 3, -1);
    const g::MaskStencilStats before = g::mask_stencil_stats();
    g::flush_flat_batch_impl();
    const g::MaskStencilStats& after = g::mask_stencil_stats();
    EXPECT_EQ(after.line_pass_line_draws - before.line_pass_line_draws, 1u);
    EXPECT_EQ(after.line_pass_triangle_draws - before.line_pass_triangle_draws, 2u);
    // The line is one pixel tall on the 1x surface, not the quad's two.
    EXPECT_GE(read_rgba(g::s_hr_fbo, 30, 200, 1, 1)[0], 240);
    EXPECT_EQ(read_rgba(g::s_hr_fbo, 30, 201, 1, 1)[0], 0);
    EXPECT_GE(read_rgba(g::s_hr_fbo, 105, 105, 1, 1)[0], 240);
    EXPECT_GE(read_rgba(g::s_hr_fbo, 205, 105, 1, 1)[0], 240);
}

// Dual mode: the software rasteriser draws the CPU copy, GL the surface. STP texels set
// the mask bit without a stencil that follows; mask checking then needs it rebuilt.
TEST_F(HiresWindows, MaskCheckedDrawingAfterStpTexelsAgreesWithTheCpuCopy) { stp_then_mask_checked_rect(true); }

// GPU authority: nothing re-uploads the drawn pixels, so only the stale rectangle's rebuild
// puts the mask bits into the stencils of the main surface and the window.
TEST_F(HiresWindows, MaskCheckedDrawingAfterStpTexelsSparesThemOnTheGpu) { stp_then_mask_checked_rect(false); }

void HiresWindows::stp_then_mask_checked_rect(bool dual) {
    CPUState ctx{};
    vdz_test::reset_machine(&ctx);
    start(2, true, dual);
    gr_set_backend(GR_BACKEND_OPENGL);
    gr_init(gpu_get_vram());
    BackToSoftware back;
    bool made = false;
    ensure(0, 320, &made);
    ASSERT_TRUE(made);
    gp0({0xE3000000u, 0xE4000000u | (511u << 10) | 1023u, 0xE5000000u, 0xE6000000u});
    // 15-bit texels at column 512, every other one with STP.
    gp0({0xA0000000u, yx(512, 0), yx(32, 32)});
    for (int i = 0; i < 32 * 32; i += 2) {
        const uint32_t a = 0x001Fu | (i % 4 == 0 ? 0x8000u : 0), b = 0x03E0u | (i % 4 == 0 ? 0 : 0x8000u);
        gpu_write_gp0(a | b << 16);
    }
    gp0({0xE1000000u | 8u | 2u << 7}); // page at column 512, 15-bit
    gp0({0x65000000u, yx(40, 40), 0, yx(32, 32)}); // opaque raw textured rectangle
    gp0({0xE6000002u});                             // check mask
    gp0({0x60FF0000u, yx(30, 30), yx(60, 60)});     // flat blue over it
    gp0({0xE6000000u});
    g::flush_flat_batch_impl();
    g::flush_tex_batch_impl();
    g::hiw_flush_queue();
    // Texel 0 (red, STP) at (40, 40) keeps its colour; texel 1 (green, no STP) turned blue;
    // on the 1x surface and in the window at 2x alike.
    g::HiwView view;
    ASSERT_TRUE(g::hiw_ensure(0, 320, &view));
    struct Probe {
        GLuint fbo;
        int x, y;
        bool blue;
    } probes[] = {{g::s_hr_fbo, 40, 40, false}, {g::s_hr_fbo, 41, 40, true}, {view.fbo, 80, 80, false},
                  {view.fbo, 83, 81, true}};
    for (const Probe& p : probes) {
        const std::vector<uint8_t> px = read_rgba(p.fbo, p.x, p.y, 1, 1);
        EXPECT_EQ(px[2] >= 240, p.blue) << (p.fbo == view.fbo ? "window " : "main ") << p.x << "," << p.y;
    }
    EXPECT_TRUE(g::s_stencil_valid);
    if (!dual) return;
    uint64_t differing = 1;
    int32_t rect[4] = {};
    EXPECT_GE(gl_renderer_vram_diff(&differing, rect, nullptr, nullptr), 1);
    EXPECT_EQ(differing, 0u) << rect[0] << "," << rect[1] << " .. " << rect[2] << "," << rect[3];
}

// A VRAM copy lands in the windows at S: from a window's own pixels, and from columns no
// window holds through the 1x surface.
TEST_F(HiresWindows, CopiesReachTheWindowsAtTheScale) {
    CPUState ctx{};
    vdz_test::reset_machine(&ctx);
    start(2, true);
    gr_set_backend(GR_BACKEND_OPENGL);
    gr_init(gpu_get_vram());
    BackToSoftware back;
    g::HiwView view;
    ASSERT_TRUE(g::hiw_ensure(0, 320, &view));
    gp0({0xE3000000u, 0xE4000000u | (511u << 10) | 1023u, 0xE5000000u, 0xE6000000u});
    gp0({0x020000FFu, yx(16, 16), yx(16, 16)});                 // red inside the window
    gp0({0x0200FF00u, yx(704, 16), yx(16, 16)});                // green where no window is
    gp0({0x80000000u, yx(16, 16), yx(100, 100), yx(16, 16)});   // window to window
    gp0({0x80000000u, yx(704, 16), yx(200, 100), yx(16, 16)});  // 1x surface to window
    struct Probe {
        int x, y;
        int channel; // 0 red, 1 green, -1 untouched
    } probes[] = {{100 * 2, 100 * 2, 0}, {115 * 2 + 1, 115 * 2 + 1, 0}, {116 * 2, 100 * 2, -1},
                  {200 * 2, 100 * 2, 1}, {215 * 2 + 1, 115 * 2 + 1, 1}, {200 * 2, 116 * 2, -1}};
    for (const Probe& p : probes) {
        const std::vector<uint8_t> px = read_rgba(view.fbo, p.x, p.y, 1, 1);
        EXPECT_EQ(px[0] >= 240, p.channel == 0) << p.x << "," << p.y;
        EXPECT_EQ(px[1] >= 240, p.channel == 1) << p.x << "," << p.y;
    }
}

// ---- Texture banks and HD texture mode -----------------------------------------------

std::vector<uint16_t> g_bank_pixels(16 * 8, 0x7C00);

TEST_F(HiresWindows, BankRangesAboveTheTableAreIgnoredAndBankZeroAlwaysSelects) {
    start(1, false);
    ASSERT_EQ(psx_mod_define_texture_bank(7, 16, 8, g_bank_pixels.data()), 1);
    ASSERT_EQ(psx_mod_define_texture_bank(65535, 16, 8, g_bank_pixels.data()), 1);
    ASSERT_EQ(gl_renderer_select_texture_bank(65535), 1);
    ASSERT_NE(g::bank_texture(65535), 0u);
    EXPECT_EQ(g::s_bank_selected, 65535u);
    struct Case {
        int first, count;
        bool forgets;
    } cases[] = {{65535, 2, false}, {0, 0, false}, {65535, 0, false}, {65535, 1, true}};
    for (const Case& c : cases) {
        if (!g::bank_texture(65535)) {
            ASSERT_EQ(gl_renderer_select_texture_bank(65535), 1);
        }
        gl_renderer_forget_texture_bank_range(c.first, c.count);
        EXPECT_EQ(g::bank_texture(65535) == 0, c.forgets) << c.first << " + " << c.count;
        EXPECT_EQ(g::s_bank_selected == 0, c.forgets) << c.first << " + " << c.count;
    }
    EXPECT_EQ(gl_renderer_select_texture_bank(9), 0) << "a bank the mod runtime does not have";
    // HD texture mode: only bank 0 (none) can be selected.
    gl_renderer_set_hd_texture_mode(1);
    EXPECT_TRUE(g::s_hd_mode);
    EXPECT_EQ(gl_renderer_texture_banks_supported(), 0);
    EXPECT_EQ(gl_renderer_select_texture_bank(7), 0);
    EXPECT_EQ(gl_renderer_select_texture_bank_live_clut(7), 0);
    EXPECT_EQ(gl_renderer_select_texture_bank(0), 1);
    gl_renderer_set_hd_texture_mode(0);
    EXPECT_FALSE(g::s_hd_mode);
    EXPECT_EQ(gl_renderer_select_texture_bank_live_clut(7), 1);
    EXPECT_TRUE(g::s_bank_live_clut);
    EXPECT_EQ(mod_texture_banks_reset_session(), 1);
}

TEST_F(HiresWindows, HdModeSwitchedOnDuringAnOpenUploadWaitsForItToClose) {
    start(1, false);
    g::hd_mode_note_upload_open(true);
    gl_renderer_set_hd_texture_mode(1);
    EXPECT_FALSE(g::s_hd_mode);
    EXPECT_TRUE(g::hd_mode_switch_pending());
    g::hd_mode_note_upload_open(false);
    EXPECT_TRUE(g::s_hd_mode);
    EXPECT_FALSE(g::hd_mode_switch_pending());
    gl_renderer_set_hd_texture_mode(0);
    EXPECT_FALSE(g::s_hd_mode);
}

TEST(HdCacheBudget, MebibytesAreClampedTo64Through16384) {
    struct Case {
        const char* text;
        uint64_t mib;
    } cases[] = {{"10", 64}, {"100000", 16384}, {nullptr, 2048}, {"", 2048}, {"64", 64}, {"4096", 4096},
                 {"12x", 2048}, {"99999999999999999999999", 16384}};
    for (const Case& c : cases)
        EXPECT_EQ(g::switches::parse_hd_gl_cache_mib(c.text), c.mib * kMiB) << (c.text ? c.text : "(unset)");
    setenv("PSX_HD_GL_CACHE_MIB", "10", 1);
    g::switches::kHdGlCacheBytes.reset();
    EXPECT_EQ(hd_gl_cache_budget(), 64 * kMiB);
    unsetenv("PSX_HD_GL_CACHE_MIB");
    g::switches::kHdGlCacheBytes.reset();
    EXPECT_EQ(hd_gl_cache_budget(), 2048 * kMiB);
}

std::vector<int> g_cache_notes;
const psx::hd::TestSession kCacheSession = {
    0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, [](int evicted) {
        g_cache_notes.push_back(evicted);
    }};

TEST_F(HiresWindows, A64MiBReplacementFillsA64MiBCacheAndTheNextEvictsIt) {
    start(1, false);
    ASSERT_GE(g::s_gpu_max_dim, 4096);
    setenv("PSX_HD_GL_CACHE_MIB", "64", 1);
    g::switches::kHdGlCacheBytes.reset();
    g_cache_notes.clear();
    psx::hd::set_test_session(&kCacheSession);
    std::vector<uint8_t> pixels(static_cast<size_t>(4096) * 4096 * 4, 0x80);
    GpuHdTextureImage first{};
    first.pixels = pixels.data();
    first.width = first.height = 4096;
    first.row_bytes = 4096 * 4;
    first.key_a = 1;
    first.key_b = 2;
    EXPECT_NE(g::hd_cache_insert(first), 0u);
    int w = 0, h = 0;
    EXPECT_EQ(gl_renderer_hd_texture_cached(1, 2, &w, &h), 1);
    EXPECT_EQ(w, 4096);
    EXPECT_EQ(g::hd_cache_resident_bytes(), 64 * kMiB);
    GpuHdTextureImage second = first;
    second.key_a = 3;
    EXPECT_NE(g::hd_cache_insert(second), 0u);
    EXPECT_EQ(gl_renderer_hd_texture_cached(1, 2, nullptr, nullptr), 0) << "the first was evicted";
    EXPECT_EQ(gl_renderer_hd_texture_cached(3, 2, nullptr, nullptr), 1);
    EXPECT_EQ(g::hd_cache_entries(), 1);
    EXPECT_EQ(g_cache_notes, (std::vector<int>{0, 1, 0}));

    // Refused: a row length other than width * 4, no pixels, a side past the GPU limit.
    GpuHdTextureImage bad = first;
    bad.key_a = 5;
    bad.width = bad.height = 16;
    bad.row_bytes = 16 * 4 + 4;
    EXPECT_EQ(g::hd_cache_insert(bad), 0u);
    bad.row_bytes = 16 * 4;
    bad.pixels = nullptr;
    EXPECT_EQ(g::hd_cache_insert(bad), 0u);
    bad.pixels = pixels.data();
    bad.width = g::s_gpu_max_dim + 1;
    bad.row_bytes = bad.width * 4;
    bad.height = 1;
    EXPECT_EQ(g::hd_cache_insert(bad), 0u);
    EXPECT_EQ(gl_renderer_hd_texture_cached(5, 2, nullptr, nullptr), 0);

    gl_renderer_clear_hd_texture_cache();
    EXPECT_EQ(g::hd_cache_entries(), 0);
    EXPECT_EQ(g::hd_cache_resident_bytes(), 0u);
    psx::hd::set_test_session(nullptr);
    unsetenv("PSX_HD_GL_CACHE_MIB");
    g::switches::kHdGlCacheBytes.reset();
}

TEST(HdCacheHint, TheHintIsTheTop13BitsOfTheMixedKeys) {
    // Second key 1, first key 0: the product of the two constants modulo 2^64, worked out
    // in 128-bit arithmetic, then its top 13 bits.
    const unsigned __int128 product = static_cast<unsigned __int128>(0x9E3779B97F4A7C15ull) * 0xD6E8FEB86659FD93ull;
    const uint64_t low = static_cast<uint64_t>(product);
    EXPECT_EQ(g::hd_hint_index(0, 1), static_cast<int>(low >> 51));
    EXPECT_EQ(g::hd_hint_index(0, 0), 0);
    for (uint64_t k = 0; k < 64; ++k) EXPECT_LT(g::hd_hint_index(k * 977, k), g::kHdHintEntries);
}

} // namespace
