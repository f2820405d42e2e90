// A fresh process whose first reads see PSX_GL_WIDE_QUEUE=0 (set by the test's environment):
// every wide mirror is drawn at once, none is offered to the deferred queue. The wide fast
// path's default is read here too, before anything sets it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl_egl_driver.h"
#include "gpu/renderer.h"
#include "render_gl/context/gl_context.h"
#include "render_gl/context/gl_renderer_settings.h"
#include "render_gl/scale/gl_scale.h"
#include "render_gl/wide/wide_mirror.h"
#include "render_gl/wide/wide_surfaces.h"

namespace {

namespace g = psx::gl;

TEST(WideQueueOff, WideFastIsOnUntilSomethingSetsIt) { EXPECT_EQ(gl_renderer_get_wide_fast(), 1); }

TEST(WideQueueOff, EveryMirrorIsDirect) {
    ASSERT_TRUE(egl_test::install()) << egl_test::why();
    std::vector<uint16_t> vram(1024 * 512, 0);
    g::request_internal_scale(2);
    testing::internal::CaptureStdout();
    const int ok = gl_renderer_init_context(egl_test::window());
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(ok, 1) << out;
    gr_set_backend(GR_BACKEND_OPENGL);
    gr_init(vram.data());
    gr_set_draw_area(0, 0, 1023, 511);
    EXPECT_FALSE(g::wide_queue_enabled());
    gr_wide_configure(428, 54);
    gr_wide_set_target(0);
    // Flat primitives reaching into the left margin (one flat batch).
    gr_draw_flat_triangle(-40, 10, 100, 10, -40, 60, 0x1F);
    gr_draw_gouraud_triangle(-30, 100, 0x1F, 50, 100, 0x3E0, -30, 150, 0x7C00);
    gr_draw_flat_rect(-20, 200, 40, 10, 0x3E0);
    std::vector<uint32_t> px(428 * 2 * 1024);
    ASSERT_GT(gr_render_wide_display(px.data(), 428 * 2 * 4, 0, 0, 1), 0); // draws the pending batches
    int w = 0, h = 0;
    ASSERT_GT(gr_wide_dump_full(px.data(), px.size(), &w, &h, 0), 0);
    EXPECT_EQ(g::wide_stats().queue_offers, 0u);
    EXPECT_GE(g::wide_stats().direct_mirrors, 1u);
    // The triangle reached the margin: native column 30, row 20 (pixel 60, 40) is red.
    EXPECT_EQ((px[40 * w + 60] >> 16) & 0xFF, 248u); // 31 * 8 with accurate blending
    gr_wide_configure(0, 0);
    gr_set_backend(GR_BACKEND_SOFTWARE);
    gl_renderer_shutdown();
    egl_test::uninstall();
}

} // namespace
