// A GL 3.3 core context over surfaceless EGL (Mesa llvmpipe), current on the test's thread,
// with the renderer's entry-point table loaded from it.
#pragma once

#include <gtest/gtest.h>

#include "platform/platform_gl.h"
#include "gl_egl_driver.h"
#include "render_gl/context/gl_procs.h"

class GlContextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(egl_test::install()) << egl_test::why();
        context_ = psx::platform::gl_context_create(egl_test::window());
        ASSERT_NE(context_, nullptr) << psx::platform::gl_last_error();
        const char* missing = nullptr;
        ASSERT_TRUE(psx::gl::gl_procs_load(&psx::platform::gl_proc_address, &missing)) << missing;
    }
    void TearDown() override {
        psx::gl::gl_procs_clear();
        psx::platform::gl_context_destroy(context_);
        egl_test::uninstall();
    }
    psx::platform::GlContext* context_ = nullptr;
};
