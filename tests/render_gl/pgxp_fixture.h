// The OpenGL renderer at a chosen scale over surfaceless EGL, with PGXP triangles handed to
// it the way the GPU core hands them: precise positions and depths, then the draw.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gl_egl_driver.h"
#include "gpu/seams/render_gl.h"
#include "machine/core/env_switches.h"
#include "render_gl/draw/gl_backend.h"
#include "render_gl/draw/gl_batch.h"
#include "render_gl/context/gl_context.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_renderer_settings.h"
#include "render_gl/scale/gl_scale.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/draw/pgxp_depth.h"

namespace pgxp_test {

namespace g = psx::gl;

struct Counters {
    uint64_t reasons[5] = {};
    uint64_t tested = 0, clears = 0, seams = 0;
};

inline Counters counters() {
    Counters c;
    gl_renderer_pgxp_depth_clear_reasons(c.reasons);
    gl_renderer_pgxp_render_stats(&c.tested, &c.clears, &c.seams);
    return c;
}

class PgxpGl : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(egl_test::install()) << egl_test::why();
        vram_.assign(1024u * 512u, 0);
    }
    void TearDown() override {
        gl_renderer_set_pgxp_depth(0);
        gl_renderer_set_pgxp_seam(0);
        gl_renderer_set_pgxp_color_perspective(0);
        gl_renderer_set_pgxp_depth_threshold(4096.0f);
        gl_renderer_shutdown();
        egl_test::uninstall();
        for (const char* name : set_env_) unsetenv(name);
        psx::env::reset_all();
    }
    void setenv_once(const char* name, const std::string& value) {
        setenv(name, value.c_str(), 1);
        set_env_.push_back(name);
        psx::env::reset_all();
    }
    void start(int scale = 1) {
        g::request_internal_scale(scale);
        testing::internal::CaptureStdout();
        const int ok = gl_renderer_init_context(egl_test::window());
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(ok, 1) << out;
        ASSERT_EQ(gl_backend_get(), &g::GL_BACKEND);
        gl_backend_get()->init(vram_.data());
        // The backend keeps the drawing state it was last given, also across a restart.
        be().set_draw_area(0, 0, 1023, 511);
        be().set_draw_offset(0, 0);
        be().set_semi_transparency(0, 0);
        be().set_mask_bits(0, 0);
        if (be().set_dither) be().set_dither(0);
    }
    const GpuRendererBackend& be() const { return g::GL_BACKEND; }

    // A flat triangle with precise positions (pixels) and depths.
    void precise_flat(const float (&x)[3], const float (&y)[3], const float (&z)[3], uint16_t colour) {
        auto fixed = [](float p) { return static_cast<int32_t>(p * 65536.0f); };
        be().set_precise_triangle(1, fixed(x[0]), fixed(y[0]), fixed(x[1]), fixed(y[1]), fixed(x[2]), fixed(y[2]));
        be().set_depth_triangle(1, z[0], z[1], z[2]);
        be().draw_flat_triangle(static_cast<int>(x[0]), static_cast<int>(y[0]), static_cast<int>(x[1]),
                                static_cast<int>(y[1]), static_cast<int>(x[2]), static_cast<int>(y[2]), colour);
    }
    // A flat right triangle at (x, y) with legs of n pixels, every vertex at depth z.
    void square_half(float x, float y, float n, float z, uint16_t colour) {
        precise_flat({x, x + n, x}, {y, y, y + n}, {z, z, z}, colour);
    }

    // The depth buffer's value at a VRAM pixel (surface pixel at its centre).
    float depth_at(int x, int y) {
        g::flush_batches(g::kSiteSettings);
        const int v = g::s_vram_scale;
        float d = -1.0f;
        g::gl.BindFramebuffer(GL_FRAMEBUFFER, g::s_hr_fbo);
        g::gl.ReadPixels(x * v + v / 2, y * v + v / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
        g::gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        return d;
    }
    // The surface's 8-bit colour at a VRAM pixel (its centre), or at a surface pixel.
    std::vector<uint8_t> colour_at(int x, int y) {
        const int v = g::s_vram_scale;
        return surface_colour(x * v + v / 2, y * v + v / 2);
    }
    std::vector<uint8_t> surface_colour(int sx, int sy) {
        g::flush_batches(g::kSiteSettings);
        std::vector<uint8_t> rgba(4);
        g::gl.BindFramebuffer(GL_FRAMEBUFFER, g::s_hr_fbo);
        g::gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        g::gl.ReadPixels(sx, sy, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        g::gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        return rgba;
    }

    std::vector<uint16_t> vram_;
    std::vector<const char*> set_env_;
};

} // namespace pgxp_test
