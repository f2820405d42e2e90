// The game window and the display under a real X server (Xvfb, started by the test's
// command): Screen1080 runs on a 1920x1080 screen, Screen900 on 1200x900.
#include <gtest/gtest.h>

#include "frontend/session/host_window.h"
#include "platform/platform_window.h"
#include "video_double.h"

namespace {

using namespace psx::frontend;
namespace pf = psx::platform;

// Starts the platform's video for each test and owns the single window that open() makes. The two
// aliases share this code and differ only in name, which lets the test command pick the screen
// size for each group.
class Screen : public ::testing::Test {
  protected:
    void SetUp() override {
        video_test::fresh();
        // fresh() has installed a hook that returns null. The code under test must find the real
        // window, so this has to follow it.
        video_neighbours().window = host_window;
        ASSERT_TRUE(pf::video_start()) << pf::last_error();
    }
    void TearDown() override {
        // Cleared before the window is destroyed, so that the frontend never holds a pointer to a
        // dead window.
        set_host_window(nullptr);
        if (window_) pf::window_destroy(window_);
        pf::video_stop();
    }
    // Returns null on failure, and callers check that before going on. The fixture keeps the
    // pointer and destroys the window in TearDown, so a test must not destroy it.
    pf::Window* open(int x, int y, int w, int h) {
        window_ = pf::window_create("vavadadiz", w, h, false);
        if (!window_) return nullptr;
        pf::window_set_position(window_, x, y);
        // Waits for the window system to apply the position, since X handles such requests
        // asynchronously.
        pf::window_sync(window_);
        set_host_window(window_);
        return window_;
    }
    // Syncs first, otherwise the values read could predate the last change of mode.
    static void geometry(pf::Window* window, int* x, int* y, int* w, int* h) {
        pf::window_sync(window);
        pf::window_position(window, x, y);
        pf::window_size(window, w, h);
    }
    pf::Window* window_ = nullptr;
};

using Screen1080 = Screen;
using Screen900 = Screen;

// Starts a session from nothing with one resolution request and returns its scale. fresh() puts
// the null window hook back, so the display is measured with no window. The configuration and
// request must be in place before the start, and the captured output is dropped.
int session_scale_for(int32_t request, int cap_lines) {
    video_test::fresh();
    ResolutionConfig config;
    config.display_cap_lines = cap_lines;
    resolution_configure(config);
    video_test::fake().requests.resolution_present = 1;
    video_test::fake().requests.resolution_code = request;
    testing::internal::CaptureStdout();
    start_internal_resolution();
    testing::internal::GetCapturedStdout();
    return internal_scale();
}

TEST_F(Screen1080, TheDisplayMeasures1080Lines) {
    EXPECT_EQ(display_height_px(nullptr), 1080);
    // Over 240 native lines, 1080 / 240 = 4.5 becomes scale 5, while a cap of 720 lines gives
    // exactly 3.
    EXPECT_EQ(session_scale_for(-1, 0), 5);
    EXPECT_EQ(session_scale_for(-1, 720), 3);
    EXPECT_EQ(session_scale_for(-2, 0), 5);
    int32_t request = 0;
    int measured = 0;
    // Reports on the last session started above, the one with request -2. Outputs that are not
    // wanted may be null.
    psx_video_resolution_info(&request, nullptr, nullptr, &measured, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(request, -1); // automatic reported as the display
    EXPECT_EQ(measured, 1);
}

TEST_F(Screen1080, TheFirstWindowSizeFitsTheUsableHeight) {
    int w = 0, h = 0;
    // A zero width asks for a first size: 720 lines, and 720 * 4 / 3 = 960 columns.
    clamp_window_aspect(&w, &h, 4, 3);
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 720);
    // Only the width is cleared. The height still holds 720 from the call before, and a first size
    // is chosen all the same.
    w = 0;
    clamp_window_aspect(&w, &h, 16, 9);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    // At 4:3 this width would need 3000 lines, so the height is cut to 1080 and the width follows:
    // 1080 * 4 / 3 = 1440.
    w = 4000; // wider than the screen
    clamp_window_aspect(&w, &h, 4, 3);
    EXPECT_EQ(w, 1440);
    EXPECT_EQ(h, 1080);
}

TEST_F(Screen1080, DesktopThenExclusiveThenWindowedComesBackToTheSameGeometry) {
    pf::Window* window = open(50, 40, 800, 600);
    ASSERT_NE(window, nullptr) << pf::last_error();
    int x = 0, y = 0, w = 0, h = 0;
    geometry(window, &x, &y, &w, &h);
    // Checks the starting geometry with fatal assertions, since the comparison at the end means
    // nothing if the window manager placed the window elsewhere.
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 600);
    ASSERT_EQ(x, 50);
    ASSERT_EQ(y, 40);

    ASSERT_EQ(psx_window_fullscreen_set(window, 1), 0) << pf::last_error();
    EXPECT_EQ(window_mode(), 1);
    geometry(window, &x, &y, &w, &h);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    EXPECT_FALSE(pf::cursor_visible());

    ASSERT_EQ(psx_window_fullscreen_set(window, 2), 0) << pf::last_error();
    EXPECT_EQ(window_mode(), 2);
    EXPECT_EQ(psx_window_fullscreen_set(window, 2), 0); // already there

    // Goes straight from exclusive to windowed. The geometry restored must be the one from before
    // the first switch, not the 1920x1080 the window had in mode 1.
    ASSERT_EQ(psx_window_fullscreen_set(window, 0), 0) << pf::last_error();
    EXPECT_EQ(window_mode(), 0);
    geometry(window, &x, &y, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 40);
    EXPECT_TRUE(pf::cursor_visible());
}

TEST_F(Screen1080, AnUnknownModeLeavesTheWindowAlone) {
    pf::Window* window = open(50, 40, 800, 600);
    ASSERT_NE(window, nullptr) << pf::last_error();
    EXPECT_EQ(psx_window_fullscreen_set(window, 3), -1);
    EXPECT_EQ(window_mode(), 0);
}

TEST_F(Screen1080, AFullscreenOnlyRequestSwitchesTheWindowLive) {
    pf::Window* window = open(50, 40, 800, 600);
    ASSERT_NE(window, nullptr) << pf::last_error();
    PsxHostVideoSettings request{};
    // Starts from the current settings so that fullscreen is the only difference. Any other
    // changed field would make this a different kind of request.
    psx_video_current(&request);
    request.fullscreen = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(psx_video_apply_live(&request), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(window_mode(), 1);
    int w = 0, h = 0;
    pf::window_sync(window);
    pf::window_size(window, &w, &h);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
}

TEST_F(Screen1080, AnExclusiveRateTheDisplayLacksKeepsTheDesktopMode) {
    // The variable has to be set through fresh(), which also resets the window hook, hence the
    // line after it.
    video_test::fresh({{"PSX_EXCLUSIVE_REFRESH_HZ", "144"}});
    video_neighbours().window = host_window;
    pf::DisplayMode desktop;
    ASSERT_TRUE(pf::display_desktop_mode(0, &desktop));
    ASSERT_EQ(desktop.width, 1920);
    pf::Window* window = open(50, 40, 800, 600);
    ASSERT_NE(window, nullptr) << pf::last_error();
    ASSERT_EQ(psx_window_fullscreen_set(window, 2), 0) << pf::last_error();
    pf::DisplayMode now;
    ASSERT_TRUE(pf::display_current_mode(pf::window_display_id(window), &now));
    EXPECT_EQ(now.width, 1920);
    EXPECT_EQ(now.height, 1080);
    ASSERT_EQ(psx_window_fullscreen_set(window, 0), 0) << pf::last_error();
}

TEST_F(Screen1080, TheWindowIsDrawnAtOnePixelPerPoint) {
    pf::Window* window = open(0, 0, 640, 480);
    ASSERT_NE(window, nullptr) << pf::last_error();
    EXPECT_DOUBLE_EQ(pf::window_pixel_density(window), 1.0);
    pf::Rect bounds, usable;
    ASSERT_TRUE(pf::display_bounds(pf::window_display_id(window), &bounds));
    ASSERT_TRUE(pf::display_usable_bounds(pf::window_display_id(window), &usable));
    EXPECT_EQ(bounds.width, 1920);
    EXPECT_EQ(bounds.height, 1080);
    // The usable area may be smaller than the screen, for instance beside a panel, so only the
    // upper limit is checked.
    EXPECT_LE(usable.height, 1080);
}

TEST_F(Screen900, TheFirstWindowSizeOnA900LineScreen) {
    int w = 0, h = 0;
    clamp_window_aspect(&w, &h, 4, 3);
    // A 960x720 window would fit on 1200x900, yet 640x480 is chosen: the first size is not simply
    // the largest that fits.
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

} // namespace
