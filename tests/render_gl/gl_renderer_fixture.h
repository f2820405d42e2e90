// The whole OpenGL renderer on Mesa's llvmpipe over surfaceless EGL: its context made, the
// OpenGL backend chosen and bound to a VRAM array of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl_egl_driver.h"
#include "gpu/renderer.h"
#include "gpu/seams/render_gl.h"
#include "render_gl/context/gl_context.h"

class GlRendererTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(egl_test::install()) << egl_test::why();
        vram_.assign(1024 * 512, 0);
        testing::internal::CaptureStdout();
        const int ok = gl_renderer_init_context(egl_test::window());
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(ok, 1) << out;
        gr_set_backend(GR_BACKEND_OPENGL);
        gl_backend_get()->init(vram_.data());
    }
    void TearDown() override {
        gl_renderer_shutdown();
        gr_set_backend(GR_BACKEND_SOFTWARE);
        egl_test::uninstall();
    }
    std::vector<uint16_t> vram_;
};
