// The native-wide present on a 856 x 480 test window: the wide surface of the display buffer
// goes to the window with the 4:3 picture blitted into its centre from VRAM, so the window
// shows the margins' colour either side of the VRAM picture, the picture taking C / W =
// 320 / 428 of the presented width.
#include <gtest/gtest.h>

#include <cmath>

#include "present_fixture.h"
#include "render_gl/draw/gl_backend.h"
#include "render_gl/wide/wide_surfaces.h"

namespace {

using namespace present_test;

class WidePresent : public PresentFixture {
  protected:
    void SetUp() override { start(1, 856, 480); }
};

TEST_F(WidePresent, TheWindowShowsTheMarginsAroundTheVramPicture) {
    fill_vram(kVramRed);
    g::glb_wide_configure(428, 54);
    g::glb_wide_set_target(0);
    g::glb_wide_clear_margins(0, 0, 240, kVramBlue, 3);
    ASSERT_EQ(gl_renderer_present_wide_fbo(0, 0, 240, 0), 1);
    const WindowImage img = read_window(856, 480);
    const Box red = box_of(img, {255, 0, 0}, 16);
    const Box blue = box_of(img, {0, 0, 255}, 16);
    ASSERT_GT(red.w, 0);
    ASSERT_GT(blue.w, 0);
    // The blue box spans the whole picture (both margins); red sits in the middle of it.
    EXPECT_NEAR(static_cast<double>(red.w) / blue.w, 320.0 / 428.0, 0.01) << red << " in " << blue;
    EXPECT_NEAR(red.x - blue.x, (blue.x + blue.w) - (red.x + red.w), 2) << red << " in " << blue;
    EXPECT_EQ(red.h, blue.h);
}

TEST_F(WidePresent, WithoutTheFastPathTheCentreIsWhatWasMirrored) {
    fill_vram(kVramRed);
    gl_renderer_set_wide_fast(0);
    g::glb_wide_configure(428, 54);
    g::glb_wide_set_target(0);
    g::glb_wide_clear_margins(0, 0, 240, kVramBlue, 3);
    ASSERT_EQ(gl_renderer_present_wide_fbo(0, 0, 240, 0), 1);
    gl_renderer_set_wide_fast(1);
    const WindowImage img = read_window(856, 480);
    EXPECT_EQ(box_of(img, {255, 0, 0}, 16).w, 0) << "nothing red was drawn into the wide surface";
    EXPECT_GT(box_of(img, {0, 0, 255}, 16).w, 0);
}

} // namespace
