// A real window on an X server (Xvfb, started by the test's command): the panel the host
// frame measures and the lines it logs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "frame_test_support.h"
#include "platform/platform.h"
#include "gpu/gpu_ports.h"
#include "support/test_bios_backend.h"

namespace {

using namespace psx::frontend;
namespace pf = psx::platform;

// Counts matches by searching again one character past the start of the last one, so overlapping
// matches count too.
size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Child: a session with a window runs three frames; the guest selects PAL before the third.
TEST(WindowChild, DISABLED_ThreeFrames) {
    // GoogleTest skips DISABLED_ names in a normal run. The Window tests start this one by name in
    // a child process and search what it printed.
    CPUState ctx{};
    vdz_test::reset_machine(&ctx);
    frame_test::fresh_session(false);
    ASSERT_TRUE(pf::video_start()) << pf::last_error();
    pf::Window* window = pf::window_create("vavadadiz", 640, 480, false);
    ASSERT_NE(window, nullptr) << pf::last_error();
    set_host_window(window);
    sdl_vblank_present();
    sdl_vblank_present();
    // Two frames run before the change and two after it, so a line logged on each frame rather
    // than once would be counted more than once.
    gpu_write_gp1(0x08000008u); // display mode: PAL
    sdl_vblank_present();
    sdl_vblank_present();
    std::fflush(stdout);
    // The frame code lets go of the window before it is destroyed, so it is not left with a
    // dangling pointer.
    set_host_window(nullptr);
    pf::window_destroy(window);
    pf::video_stop();
}

TEST(Window, AnXvfbPanelWithoutARefreshKeepsTheGuestRate) {
    const auto child = frame_test::run_child_test("WindowChild.DISABLED_ThreeFrames");
    // A failed assertion in the child shows up here as a non-zero exit status.
    ASSERT_EQ(child.exit_status, 0) << child.out << child.err;
    EXPECT_EQ(count_of(child.out, "vavadadiz: host refresh unknown; keeping 59.94 Hz pacing\n"), 1u) << child.out;
}

TEST(Window, AForcedRefreshOf60HzPacesToThePanel) {
    const auto child = frame_test::run_child_test("WindowChild.DISABLED_ThreeFrames", {"PSX_HOST_REFRESH_HZ=60"});
    ASSERT_EQ(child.exit_status, 0) << child.out << child.err;
    // 1000 / 60 gives the 16.6667 ms in the text.
    EXPECT_EQ(count_of(child.out, "vavadadiz: sync-to-host-refresh: pacing to 60.0 Hz panel (16.6667 ms/frame)\n"), 1u)
        << child.out;
}

TEST(Window, TheGuestGoingPalIsLoggedOnce) {
    const auto child = frame_test::run_child_test("WindowChild.DISABLED_ThreeFrames");
    ASSERT_EQ(child.exit_status, 0) << child.out << child.err;
    EXPECT_EQ(count_of(child.out, "vavadadiz: guest video standard PAL: pacing 50.00 Hz\n"), 1u) << child.out;
    // The session already starts at the NTSC rate, so no line announces it.
    EXPECT_EQ(count_of(child.out, "vavadadiz: guest video standard NTSC"), 0u) << child.out;
    // The change re-measures the panel at once, against the new rate.
    EXPECT_EQ(count_of(child.out, "vavadadiz: host refresh unknown; keeping 50.00 Hz pacing\n"), 1u) << child.out;
}

TEST(Window, TheDisplayOfAWindowIsNeverZero) {
    ASSERT_TRUE(pf::video_start()) << pf::last_error();
    pf::Window* window = pf::window_create("ids", 320, 240, false);
    ASSERT_NE(window, nullptr) << pf::last_error();
    EXPECT_GE(pf::window_display_id(window), 1);
    pf::DisplayMode mode;
    ASSERT_TRUE(pf::display_current_mode(pf::window_display_id(window), &mode));
    // The mode describes the whole screen, not the 320 by 240 window, so the X server has to be
    // started at 1920 by 1080.
    EXPECT_EQ(mode.width, 1920);
    EXPECT_EQ(mode.height, 1080);
    EXPECT_FALSE(pf::display_modes(pf::window_display_id(window)).empty());
    pf::window_destroy(window);
    pf::video_stop();
}

} // namespace
