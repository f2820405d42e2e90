// Changing the internal scale while the game runs, on Mesa llvmpipe: what survives a step
// (checked texel by texel on a drawn pattern), what refuses one, and the live setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "gl_egl_driver.h"
#include "gpu/display_state.h"
#include "gpu/gpu_state.h"
#include "render_gl/scale/dynres.h"
#include "gpu/renderer.h"
#include "render_gl/draw/gl_backend.h"
#include "render_gl/context/gl_context.h"
#include "render_gl/draw/gl_draw_hooks.h"
#include "render_gl/draw/mask_stencils.h"
#include "gpu/seams/render_gl.h"
#include "render_gl/context/gl_renderer_settings.h"
#include "render_gl/thread/render_ring.h"
#include "render_gl/thread/rt_executor.h"
#include "render_gl/draw/gl_draw_state.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/scale/gl_scale.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/context/render_gl_switches.h"
#include "render_gl/wide/wide_surfaces.h"

namespace {

namespace g = psx::gl;
using g::gl;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every texel of the 4x surface tells where it is: red and green the low bytes of x and y,
// blue their high bits.
uint32_t pattern(int x, int y) {
    const uint32_t r = x & 255, gr = y & 255, b = ((x >> 8) & 15) | (((y >> 8) & 15) << 4);
    return r | gr << 8 | b << 16 | 0xFF000000u;
}

// The renderer keeps the VRAM it was started on past its shutdown, as the console's VRAM
// outlives it; the tests' VRAM lives as long.
std::vector<uint16_t>& test_vram() {
    static std::vector<uint16_t> vram(1024 * 512, 0);
    return vram;
}

class LiveScale : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(egl_test::install()) << egl_test::why();
        gl_renderer_set_swap_interval(0);
        saved_gpu_ = psx::gpu::g_gpu;
    }
    void TearDown() override {
        gl_renderer_shutdown();
        gl_renderer_set_dynamic_resolution(0);
        unsetenv("PSX_GL_MAX_DIM");
        g::switches::kMaxDim.reset();
        psx::gpu::g_gpu = saved_gpu_;
        g::s_draw = g::DrawState{};
        egl_test::reset_faults();
        egl_test::uninstall();
    }
    // Starts the renderer at scale with dynamic resolution on or off; returns what it printed.
    std::string start(int scale, bool dynres) {
        g::request_internal_scale(scale);
        gl_renderer_set_dynamic_resolution(dynres ? 1 : 0);
        testing::internal::CaptureStdout();
        const int ok = gl_renderer_init_context(egl_test::window());
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, 1) << out;
        return out;
    }
    void fill_pattern() {
        const int w = 1024 * g::s_vram_scale, h = 512 * g::s_vram_scale;
        std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * w + x] = pattern(x, y);
        gl.BindTexture(GL_TEXTURE_2D, g::s_hr_tex);
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        gl.BindTexture(GL_TEXTURE_2D, 0);
    }
    std::vector<uint32_t> read_surface() {
        const int w = 1024 * g::s_vram_scale, h = 512 * g::s_vram_scale;
        std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, g::s_hr_fbo);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return pixels;
    }
    static DynresStats stats() {
        DynresStats s{};
        gl_renderer_dynres_stats(&s);
        return s;
    }
    psx::gpu::GpuState saved_gpu_{};
};

TEST_F(LiveScale, StartAnnouncesTheLevelsOnlyWhenThereIsMoreThanOne) {
    const std::string out = start(4, true);
    EXPECT_TRUE(has(out, "vavadadiz: GL dynamic resolution: levels 1x..4x (surfaces allocated at the level, "
                         "ceiling 4x)\n"))
        << out;
    EXPECT_EQ(gl_renderer_dynamic_resolution_ceiling(), 4);
    gl_renderer_shutdown();
    EXPECT_FALSE(has(start(1, true), "dynamic resolution")) ;
    EXPECT_EQ(gl_renderer_dynamic_resolution_ceiling(), 0);
    EXPECT_EQ(gl_renderer_step_internal_scale_now(1), 0); // no ceiling: nothing to step
}

// 4x to 2x: the display area and the drawing area keep their sub-pixels (each 2x sub-pixel is
// the 4x one at twice its offset); elsewhere every native pixel becomes one flat block of its
// top-left 4x sample.
TEST_F(LiveScale, StepDownKeepsTheAreasSharpAndTheRestNative) {
    start(4, true);
    psx::gpu::g_gpu.display_area_x = 64;
    psx::gpu::g_gpu.display_area_y = 32;
    psx::gpu::g_gpu.display_disabled = 0;
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    ASSERT_GT(info.width, 0u);
    ASSERT_GT(info.height, 0u);
    const int dx0 = 64, dy0 = 32, dx1 = 64 + static_cast<int>(info.width), dy1 = 32 + static_cast<int>(info.height);
    g::s_draw.area_x0 = 700;
    g::s_draw.area_y0 = 300;
    g::s_draw.area_x1 = 799; // inclusive
    g::s_draw.area_y1 = 379;
    fill_pattern();

    ASSERT_EQ(gl_renderer_step_internal_scale_now(2), 1);
    EXPECT_EQ(g::s_vram_scale, 2);
    EXPECT_EQ(g::s_scale, 2);
    const std::vector<uint32_t> got = read_surface();
    auto at = [&](int x, int y) { return got[static_cast<size_t>(y) * 2048 + x]; };
    auto in = [](int v, int lo, int hi) { return v >= lo && v < hi; };
    int sharp = 0, flat = 0;
    for (int y = 0; y < 1024; y += 7)
        for (int x = 0; x < 2048; x += 5) {
            const int nx = x / 2, ny = y / 2;
            const bool kept = (in(nx, dx0, dx1) && in(ny, dy0, dy1)) || (in(nx, 700, 800) && in(ny, 300, 380));
            const uint32_t want = kept ? pattern(2 * x, 2 * y) : pattern(4 * nx, 4 * ny);
            ASSERT_EQ(at(x, y), want) << "2x texel " << x << "," << y << (kept ? " (kept area)" : " (native)");
            (kept ? sharp : flat) += 1;
        }
    EXPECT_GT(sharp, 500);
    EXPECT_GT(flat, 5000);

    const DynresStats s = stats();
    EXPECT_EQ(s.level, 2);
    EXPECT_EQ(s.ceiling, 4);
    EXPECT_EQ(s.steps, 1u);
    EXPECT_EQ(s.last_from, 4);
    EXPECT_EQ(s.last_to, 2);
    EXPECT_EQ(s.areas_saved, 2);
    EXPECT_EQ(s.hr_reallocs, 1u);
    EXPECT_GT(s.last_ms, 0.0);
}

TEST_F(LiveScale, SteppingToTheCurrentScaleCountsNothing) {
    start(4, true);
    EXPECT_EQ(gl_renderer_step_internal_scale_now(4), 1);
    EXPECT_EQ(gl_renderer_step_internal_scale_now(9), 1); // clamped to the ceiling
    const DynresStats s = stats();
    EXPECT_EQ(s.steps, 0u);
    EXPECT_EQ(s.refused, 0u);
    EXPECT_EQ(s.hr_reallocs, 0u);
}

TEST_F(LiveScale, AllocationFailureRefusesGrowingButShrinksInTheExistingSurface) {
    start(4, true);
    ASSERT_EQ(gl_renderer_step_internal_scale_now(2), 1);
    ASSERT_EQ(g::s_surface_scale_allocated, 2);

    egl_test::fail_allocations_wider_than(1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(gl_renderer_step_internal_scale_now(4), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "vavadadiz: dynamic resolution 2x -> 4x refused (the surface could not be allocated)\n");
    EXPECT_EQ(g::s_vram_scale, 2);
    EXPECT_EQ(stats().refused, 1u);

    EXPECT_EQ(gl_renderer_step_internal_scale_now(1), 1); // drawn into the 2x surface's corner
    EXPECT_EQ(g::s_vram_scale, 1);
    EXPECT_EQ(g::s_surface_scale_allocated, 2);
    EXPECT_EQ(gl_renderer_step_internal_scale_now(2), 1); // the surface already holds 2x
    EXPECT_EQ(g::s_vram_scale, 2);
    const DynresStats s = stats();
    EXPECT_EQ(s.steps, 3u);
    EXPECT_EQ(s.hr_reallocs, 1u);
}

TEST_F(LiveScale, StepsAreRefusedWhereTheScaleIsFixed) {
    struct Case {
        const char* what;
        bool* flag;
    } cases[] = {
        {"dual mode", &g::s_cpu_auth_dual},
        {"high-resolution window", &g::s_hiw_mode},
    };
    start(4, true);
    uint64_t refused = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        *c.flag = true;
        EXPECT_EQ(gl_renderer_step_internal_scale_now(2), 0);
        EXPECT_EQ(gl_renderer_internal_scale_live_capable(), 0);
        EXPECT_EQ(gl_renderer_set_internal_scale_live(2), 0);
        *c.flag = false;
        EXPECT_EQ(g::s_vram_scale, 4);
        EXPECT_EQ(stats().refused, ++refused);
    }
    EXPECT_EQ(gl_renderer_internal_scale_live_capable(), 1);
}

TEST_F(LiveScale, LiveSettingStopsAtTheGpuLimit) {
    setenv("PSX_GL_MAX_DIM", "4096", 1);
    g::switches::kMaxDim.reset();
    start(2, false);
    EXPECT_EQ(gl_renderer_dynamic_resolution_ceiling(), 0);
    EXPECT_EQ(gl_renderer_set_internal_scale_live(8), 4);
    EXPECT_EQ(g::s_vram_scale, 4);
    EXPECT_EQ(g::s_scale_requested, 4);
    EXPECT_EQ(gl_renderer_set_internal_scale_live(1), 1);
    EXPECT_EQ(g::s_vram_scale, 1);
}

TEST_F(LiveScale, SwitchingOffAsksForTheCeilingAtTheNextPresent) {
    start(4, true);
    ASSERT_EQ(gl_renderer_step_internal_scale_now(2), 1);
    gl_renderer_set_dynamic_resolution(0);
    EXPECT_EQ(stats().pending, 4);
    EXPECT_EQ(gl_renderer_dynamic_resolution_ceiling(), 0);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    EXPECT_EQ(g::s_vram_scale, 4);
    EXPECT_EQ(stats().pending, 0);
}

// With the render thread running the step travels through the ring and is applied there;
// the host sees the recorded level at once.
TEST_F(LiveScale, StepsFromTheEmulatorThreadAreRecordedForTheRenderThread) {
    start(4, true);
    std::vector<uint16_t>& vram = test_vram();
    std::fill(vram.begin(), vram.end(), uint16_t(0));
    gr_set_backend(GR_BACKEND_OPENGL);
    gl_backend_get()->init(vram.data());
    // A step applied directly first: the ring must still carry the way back to 4x later.
    ASSERT_EQ(gl_renderer_step_internal_scale_now(3), 1);
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    EXPECT_EQ(gl_renderer_step_internal_scale_now(4), 1);
    EXPECT_EQ(gl_renderer_step_internal_scale_now(2), 1);
    RenderThreadStats before{};
    rt_get_stats(&before);
    EXPECT_EQ(gl_renderer_step_internal_scale_now(2), 1); // the same level again records nothing
    RenderThreadStats after{};
    rt_get_stats(&after);
    EXPECT_EQ(after.records, before.records);
    EXPECT_EQ(stats().level, 2);
    EXPECT_EQ(stats().pending, 0);
    rt_drain();
    gl_renderer_render_thread_stop();
    gr_set_backend(GR_BACKEND_SOFTWARE);
    EXPECT_EQ(g::s_vram_scale, 2);
    const DynresStats s = stats();
    EXPECT_EQ(s.steps, 3u); // 4 -> 3 here, 3 -> 4 and 4 -> 2 on the render thread
    EXPECT_EQ(s.last_from, 4);
    EXPECT_EQ(s.last_to, 2);
}

// A native-wide surface of 428 columns with 54-column margins, drawn with the position
// pattern at 2x. With the wide fast path the centre comes from VRAM again, so only the margins
// are carried; a slot whose surface cannot be made again keeps its larger one and is rescaled
// in place.
class LiveScaleWide : public LiveScale {
  protected:
    static constexpr int kW = 428, kM = 54;
    void SetUp() override {
        LiveScale::SetUp();
        start(2, true);
        std::vector<uint16_t>& vram = test_vram();
        std::fill(vram.begin(), vram.end(), uint16_t(0));
        gr_set_backend(GR_BACKEND_OPENGL);
        gr_init(vram.data());
        gr_set_draw_area(0, 0, 1023, 511);
        gl_renderer_set_wide_fast(1);
        gr_wide_configure(kW, kM);
        gr_wide_set_target(0);
        ASSERT_NE(g::s_wide[0].fbo, 0u);
        const int w = kW * 2, h = 1024;
        std::vector<uint32_t> px(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = pattern(x, y);
        gl.BindTexture(GL_TEXTURE_2D, g::s_wide[0].tex);
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        gl.BindTexture(GL_TEXTURE_2D, 0);
    }
    void TearDown() override {
        gr_wide_configure(0, 0);
        gr_set_backend(GR_BACKEND_SOFTWARE);
        LiveScale::TearDown();
    }
    // The slot's texture, top-left width x height.
    static std::vector<uint32_t> slot_pixels(int width, int height) {
        std::vector<uint32_t> px(static_cast<size_t>(width) * height);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, g::s_wide[0].fbo);
        gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return px;
    }
    static bool margin(int native_x) { return native_x < kM || native_x >= kW - kM; }
};

TEST_F(LiveScaleWide, OnlyTheMarginsAreCarriedToTheNewSurface) {
    ASSERT_EQ(gl_renderer_step_internal_scale_now(1), 1);
    EXPECT_EQ(g::s_wide[0].scale, 1);
    EXPECT_EQ(stats().wide_reallocs, 1u);
    const std::vector<uint32_t> px = slot_pixels(kW, 512);
    for (int y = 0; y < 512; y += 3)
        for (int x = 0; x < kW; x += 2) {
            const uint32_t want = margin(x) ? pattern(2 * x, 2 * y) : 0u; // the new surface starts clear
            ASSERT_EQ(px[static_cast<size_t>(y) * kW + x], want) << x << "," << y;
        }
    // The stencil no longer matches anything drawn: the whole surface is stale.
    EXPECT_EQ(g::s_wide[0].x1, kW);
    EXPECT_EQ(g::s_wide[0].y1, 512);
}

TEST_F(LiveScaleWide, ASlotThatCannotBeMadeAgainIsRescaledInPlace) {
    const GLuint fbo = g::s_wide[0].fbo;
    // The copy scratch already holds a band of 64 rows at 2x; nothing new can be allocated.
    ASSERT_TRUE(g::stage_tex_grow(&g::s_hr_copy_scratch, &g::s_hr_copy_scratch_fbo, &g::s_hr_copy_scratch_w,
                                  &g::s_hr_copy_scratch_h, 2 * kW, 128, "copy/stencil scratch",
                                  &g::s_hr_copy_scratch_refused));
    egl_test::fail_allocations_wider_than(1);
    ASSERT_EQ(gl_renderer_step_internal_scale_now(1), 1); // both surfaces kept at 2x
    EXPECT_EQ(g::s_wide[0].fbo, fbo);
    EXPECT_EQ(g::s_wide[0].scale, 1);
    std::vector<uint32_t> px = slot_pixels(kW, 512);
    for (int y = 0; y < 512; y += 3)
        for (int x = 0; x < kW; x += 2) {
            if (!margin(x)) continue;
            ASSERT_EQ(px[static_cast<size_t>(y) * kW + x], pattern(2 * x, 2 * y)) << x << "," << y;
        }

    ASSERT_EQ(gl_renderer_step_internal_scale_now(2), 1); // grown back inside the same surface
    EXPECT_EQ(g::s_wide[0].scale, 2);
    EXPECT_EQ(stats().wide_reallocs, 0u);
    px = slot_pixels(2 * kW, 1024);
    for (int y = 0; y < 1024; y += 5)
        for (int x = 0; x < 2 * kW; x += 3) {
            if (!margin(x / 2)) continue;
            ASSERT_EQ(px[static_cast<size_t>(y) * 2 * kW + x], pattern(x & ~1, y & ~1)) << x << "," << y;
        }
}

TEST_F(LiveScale, RoundTripPhaseTimes) {
    start(4, true);
    psx::gpu::g_gpu.display_area_x = 0;
    psx::gpu::g_gpu.display_area_y = 0;
    psx::gpu::g_gpu.display_disabled = 0;
    for (int level : {2, 4}) {
        ASSERT_EQ(gl_renderer_step_internal_scale_now(level), 1);
        const DynresStats s = stats();
        RecordProperty(("step_to_" + std::to_string(level)).c_str(),
                       std::to_string(s.last_ms) + " ms (drain " + std::to_string(s.last_prep_ms) + ", seed " +
                           std::to_string(s.last_seed_ms) + ", rects " + std::to_string(s.last_rects_ms) +
                           ", wide " + std::to_string(s.last_wide_ms) + ")");
        EXPECT_EQ(s.last_to, level);
    }
}

} // namespace
