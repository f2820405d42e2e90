// A whole OpenGL renderer on a test window of a chosen size (Mesa llvmpipe over surfaceless
// EGL), with the emulator's VRAM bound to the test's buffer and framebuffer 0 read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "gl_egl_driver.h"
#include "gpu/sw/sw_renderer.h"
#include "render_gl/context/gl_context.h"
#include "render_gl/present/gl_picture_settings.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_renderer_settings.h"
#include "render_gl/scale/gl_scale.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/vram/vram_coherence.h"

namespace present_test {

namespace g = psx::gl;

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool near(const Rgb& o, int tolerance) const {
        return std::abs(r - o.r) <= tolerance && std::abs(g - o.g) <= tolerance && std::abs(b - o.b) <= tolerance;
    }
};

// Framebuffer 0 as GL keeps it: rows bottom-up.
struct WindowImage {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    Rgb at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * w + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
};

// The bounding box (GL window coordinates) of the pixels near a colour; w = 0 when none.
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Box&) const = default;
};

inline Box box_of(const WindowImage& img, Rgb colour, int tolerance = 8) {
    int x0 = img.w, y0 = img.h, x1 = -1, y1 = -1;
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x)
            if (img.at(x, y).near(colour, tolerance)) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) return {};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

inline std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "(" << b.x << ", " << b.y << ", " << b.w << " x " << b.h << ")";
}

class PresentFixture : public ::testing::Test {
  protected:
    void start(int scale, int win_w, int win_h) {
        ASSERT_TRUE(egl_test::install()) << egl_test::why();
        g::request_internal_scale(scale);
        gl_renderer_set_swap_interval(0);
        gl_renderer_set_cpu_auth_dual(0);
        gl_renderer_set_display_aspect(4, 3);
        gl_renderer_set_scanlines(0, 0.5f);
        gl_renderer_set_post_gamma(1.0f);
        gl_renderer_set_fmv_filter(0);
        gl_renderer_note_present_depth24(0);
        vram_.assign(1024 * 512, 0);
        g::s_vram_main = g::s_vram_bound = vram_.data();
        sw_renderer_init(vram_.data());
        testing::internal::CaptureStdout();
        const int ok = gl_renderer_init_context(egl_test::window(win_w, win_h));
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(ok, 1) << out;
        ASSERT_TRUE(egl_test::has_back_buffer());
    }
    void SetUp() override { start(1, 640, 480); }
    void TearDown() override {
        gl_renderer_shutdown();
        g::s_vram_main = g::s_vram_bound = nullptr;
        egl_test::uninstall();
    }
    // Every VRAM word becomes `word` on the CPU copy and the GPU surface.
    void fill_vram(uint16_t word) {
        vram_.assign(vram_.size(), word);
        g::up_add(0, 0, 1023, 511);
        g::flush_cpu_upload();
    }
    WindowImage read_window(int w, int h) {
        WindowImage img;
        img.w = w;
        img.h = h;
        img.rgba.assign(static_cast<size_t>(w) * h * 4, 0);
        g::gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        g::gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        g::gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
        return img;
    }
    struct Probe {
        uint64_t skipped = 0, presented = 0, marks = 0;
        int countdown = 0;
    };
    Probe take() {
        Probe p;
        gl_renderer_present_probe_take(&p.skipped, &p.presented, &p.marks, &p.countdown);
        return p;
    }
    std::vector<uint16_t> vram_;
};

// 15-bit VRAM words of the colours the tests draw.
inline constexpr uint16_t kVramRed = 0x001F;
inline constexpr uint16_t kVramBlue = 0x7C00;

} // namespace present_test
