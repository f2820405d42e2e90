// The provider drawing with a real SDL window and an OpenGL 3.3 core context under an X
// server (Xvfb, started by the test's command; Mesa's software rasteriser): the pixels it
// leaves, the font atlas's rebuilds and the OpenGL set-up's life.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "fake_menu_host.h"
#include "frontend/imgui_menu/ps1_menu_provider.h"
#include "platform/platform_gl.h"
#include "platform/platform_window.h"
#include "runtime_ui/launcher_theme.h"

namespace {

namespace pf = psx::platform;
using menu_host_fake::record;

// The values of GL_COLOR_BUFFER_BIT, GL_RGBA and GL_UNSIGNED_BYTE, written out because no OpenGL
// header is included here.
constexpr unsigned kColorBufferBit = 0x4000;
constexpr unsigned kRgba = 0x1908;
constexpr unsigned kUnsignedByte = 0x1401;

// The few OpenGL calls the tests make themselves. The pointers stay null until load() has run, so
// nothing may be called through them before that.
struct Gl {
    void (*Viewport)(int, int, int, int) = nullptr;
    void (*ClearColor)(float, float, float, float) = nullptr;
    void (*Clear)(unsigned) = nullptr;
    void (*ReadPixels)(int, int, int, int, unsigned, unsigned, void*) = nullptr;
    void (*Finish)() = nullptr;

    // Looks each entry point up by name through the platform. SetUp calls it after creating the
    // context, since on some platforms addresses are only valid for a current context. One missing
    // function makes the whole load fail.
    bool load() {
        Viewport = reinterpret_cast<decltype(Viewport)>(pf::gl_proc_address("glViewport"));
        ClearColor = reinterpret_cast<decltype(ClearColor)>(pf::gl_proc_address("glClearColor"));
        Clear = reinterpret_cast<decltype(Clear)>(pf::gl_proc_address("glClear"));
        ReadPixels = reinterpret_cast<decltype(ReadPixels)>(pf::gl_proc_address("glReadPixels"));
        Finish = reinterpret_cast<decltype(Finish)>(pf::gl_proc_address("glFinish"));
        return Viewport && ClearColor && Clear && ReadPixels && Finish;
    }
};

struct Rgb {
    int r, g, b;
};

// Each test gets its own window, context and attached, open menu. SetUp draws nothing, so the
// provider's OpenGL objects first appear when a test draws.
class MenuOnGl : public ::testing::Test {
  protected:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;

    // A failed ASSERT leaves SetUp at once and skips the test body, but TearDown still runs, so it
    // can meet a window that was not created.
    void SetUp() override {
        record() = {};
        ASSERT_TRUE(pf::video_start()) << pf::last_error();
        pf::gl_set_context_attributes(3, 3, true, true, 0);
        window_ = pf::window_create_gl("vavadadiz", kWidth, kHeight, false);
        ASSERT_NE(window_, nullptr) << pf::last_error();
        context_ = pf::gl_context_create(window_);
        ASSERT_NE(context_, nullptr) << pf::last_error();
        int major = 0, minor = 0;
        ASSERT_TRUE(pf::gl_context_version(&major, &minor));
        // Folds the version into one number: 3.3 gives 33 and passes, 3.2 gives 32 and fails, 4.6
        // gives 46 and passes.
        ASSERT_GE(major * 10 + minor, 33);
        ASSERT_TRUE(gl_.load());
        int w = 0, h = 0;
        pf::window_size_pixels(window_, &w, &h);
        // The pixel positions in the tests count from a drawable of exactly this size; any other
        // would move the menu away from the points read.
        ASSERT_EQ(w, kWidth);
        ASSERT_EQ(h, kHeight);
        const PsxMenuProvider& p = *ostrel_ui_psx_menu_provider();
        ASSERT_TRUE(p.attach(p.context, window_, pf::gl_context_handle(context_), &host_));
        p.set_open(p.context, 1);
    }
    void TearDown() override {
        const PsxMenuProvider& p = *ostrel_ui_psx_menu_provider();
        p.detach(p.context); // the context is still current: the GL objects go with it
        // Context, window and video go in the reverse of the order in which SetUp made them.
        pf::gl_context_destroy(context_);
        if (window_) pf::window_destroy(window_);
        pf::video_stop();
    }

    // Clears to white first, so that whatever the menu blends on top shows as a measurable
    // darkening. The size is what the provider is told, not the window's: the atlas tests pass
    // sizes larger than the window without resizing it.
    void draw_over_white(int width = kWidth, int height = kHeight) {
        gl_.Viewport(0, 0, width, height);
        gl_.ClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        gl_.Clear(kColorBufferBit);
        const PsxMenuProvider& p = *ostrel_ui_psx_menu_provider();
        p.draw(p.context, width, height);
        gl_.Finish();
    }
    // A pixel by its position from the top-left, as the menu lays out.
    Rgb pixel(int x, int y) {
        // OpenGL counts rows from the bottom, so the row is flipped: y = 2 from the top reads row
        // 720 - 1 - 2 = 717. The flip uses the fixture's height, so it fits frames drawn at the
        // default size.
        uint8_t px[4] = {};
        gl_.ReadPixels(x, kHeight - 1 - y, 1, 1, kRgba, kUnsignedByte, px);
        return Rgb{px[0], px[1], px[2]};
    }

    pf::Window* window_ = nullptr;
    pf::GlContext* context_ = nullptr;
    Gl gl_;
    PsxMenuHost host_ = menu_host_fake::host();
};

// Allows 3 steps of 255 per channel, enough for rounding in 8-bit blending but far less than the
// gap between 105 and 255.
void expect_near(const Rgb& got, double r, double g, double b, const char* what) {
    EXPECT_NEAR(got.r, r, 3.0) << what;
    EXPECT_NEAR(got.g, g, 3.0) << what;
    EXPECT_NEAR(got.b, b, 3.0) << what;
}

TEST_F(MenuOnGl, BackdropAndWindowBackgroundOverTheFrame) {
    draw_over_white();
    EXPECT_TRUE(oui_psx::draw_state().backend_ready);
    EXPECT_FLOAT_EQ(oui_psx::draw_state().ui_scale, 1.0f) << "1280x720 with a display scale of 1";

    // White under black at 150/255: 255 - 150 = 105 in every channel.
    expect_near(pixel(2, 2), 105, 105, 105, "corner");

    // The window is 1040x672 at (120, 24); its inner margin is 24 wide. The PlayStation
    // theme's colour 0 at 0.98 over the darkened white.
    const LauncherTheme t = launcher_theme_by_name("psx");
    // Source-over blending: the theme's alpha times the window's 0.98 is the share of the new
    // colour, and the rest shows the darkened white. With an alpha of 1 and a channel of 0, the
    // result is 105 * 0.02 = 2.1.
    const double a = t.bg.a * 0.98;
    const double under = 105.0;
    // The point is (132, 324), half-way across the 24-pixel margin, where no text or widget covers
    // the background.
    expect_near(pixel(120 + 12, 24 + 300), t.bg.r * 255.0 * a + under * (1.0 - a),
                t.bg.g * 255.0 * a + under * (1.0 - a), t.bg.b * 255.0 * a + under * (1.0 - a), "inner margin");
}

TEST_F(MenuOnGl, FontAtlasFollowsTheScaleOnlyBeyondAThousandth) {
    draw_over_white();
    // Counts are compared with this one rather than with fixed numbers, so builds made before this
    // point don't matter.
    const int builds = oui_psx::draw_state().atlas_builds;
    EXPECT_FLOAT_EQ(oui_psx::draw_state().atlas_scale, 1.0f);

    // 1281x721: s = min(1281/1280, 721/720) = 1.00078, under a thousandth away.
    draw_over_white(1281, 721);
    EXPECT_EQ(oui_psx::draw_state().atlas_builds, builds);
    // 1300x740: s = 1300/1280 = 1.0156.
    draw_over_white(1300, 740);
    // The difference of 0.0156 is over the threshold and costs exactly one rebuild.
    EXPECT_EQ(oui_psx::draw_state().atlas_builds, builds + 1);
    EXPECT_NEAR(oui_psx::draw_state().atlas_scale, 1300.0f / 1280.0f, 1e-5f);
    draw_over_white();
    // Going back to 1.0 builds once more: an atlas for an earlier scale isn't kept for reuse.
    EXPECT_EQ(oui_psx::draw_state().atlas_builds, builds + 2);
}

TEST_F(MenuOnGl, ReleaseThenTheNextDrawSetsUpAgain) {
    draw_over_white();
    ASSERT_TRUE(oui_psx::draw_state().backend_ready);
    // Drops the OpenGL side only. The menu stays attached and open, which is why the next draw
    // needs no new attach.
    oui_psx::release_gl();
    EXPECT_FALSE(oui_psx::draw_state().backend_ready);
    EXPECT_EQ(oui_psx::draw_state().imgui_context, nullptr);
    draw_over_white();
    EXPECT_TRUE(oui_psx::draw_state().backend_ready);
    // The pixel shows that the second set-up really draws; the flag alone would not.
    expect_near(pixel(2, 2), 105, 105, 105, "drawn again");
}

TEST_F(MenuOnGl, WithoutACurrentContextDrawingWaitsForOne) {
    // Released first, while the context is still current, so that the draw below would have to set
    // everything up from nothing.
    oui_psx::release_gl();
    ASSERT_TRUE(pf::gl_make_current(nullptr, nullptr));
    const PsxMenuProvider& p = *ostrel_ui_psx_menu_provider();
    // Calls the provider directly, because draw_over_white() would itself make OpenGL calls with
    // no context current.
    p.draw(p.context, kWidth, kHeight);
    EXPECT_FALSE(oui_psx::draw_state().backend_ready);
    ASSERT_TRUE(pf::gl_make_current(window_, context_));
    draw_over_white();
    EXPECT_TRUE(oui_psx::draw_state().backend_ready);
    expect_near(pixel(2, 2), 105, 105, 105, "drawn once a context is current");
}

TEST_F(MenuOnGl, ClosedMenuDrawsNothing) {
    const PsxMenuProvider& p = *ostrel_ui_psx_menu_provider();
    // SetUp left the menu open, so it has to be closed before drawing; the frame should then keep
    // its white clear colour, backdrop included.
    p.set_open(p.context, 0);
    draw_over_white();
    expect_near(pixel(2, 2), 255, 255, 255, "untouched");
    expect_near(pixel(640, 360), 255, 255, 255, "untouched");
}

TEST_F(MenuOnGl, DisplayScaleIsTheDrawableToWindowRatio) {
    // Xvfb has no high-density output: one pixel per point.
    EXPECT_FLOAT_EQ(oui_psx::draw_state().display_scale, 1.0f);
    pf::Event resized;
    resized.kind = pf::EventKind::WindowResized;
    const PsxMenuProvider& p = *ostrel_ui_psx_menu_provider();
    // A resize makes the provider look at the scale again but is not taken from the host, even
    // with the menu open: 1280 pixels over 1280 points is still 1.
    EXPECT_EQ(p.event(p.context, &resized), 0);
    EXPECT_FLOAT_EQ(oui_psx::draw_state().display_scale, 1.0f);
}

} // namespace
