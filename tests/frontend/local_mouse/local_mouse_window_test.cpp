// A real window under Xvfb (started by the test's command): capture through the policy
// switches the platform's relative mouse mode on and off, and event stamps sit on the
// clock the policy reads.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "frontend/input/mouse/local_mouse_host.h"
#include "platform/platform.h"
#include "platform/platform_mouse.h"
#include "mouse_test_mod.h"

namespace {

using namespace psx::frontend;
namespace pf = psx::platform;
using namespace mouse_test;

// Each test starts with its own focused window and a cleared mouse policy. The order is strict:
// video starts before the window is created, and TearDown undoes the steps of SetUp in reverse.
class RealWindow : public ::testing::Test {
  protected:
    pf::Window* window_ = nullptr;
    Mod mod_;

    void SetUp() override {
        // Set before anything can reach the mod callbacks, which dereference g_mod without a
        // check.
        g_mod = &mod_;
        ASSERT_TRUE(pf::video_start()) << pf::last_error();
        window_ = pf::window_create("vavadadiz", 320, 240, false);
        ASSERT_NE(window_, nullptr) << pf::last_error();
        pf::window_request_focus(window_);
        // Bounded: the window system answers within a few round trips or not at all.
        for (int i = 0; i < 500 && !pf::window_has_focus(window_); ++i) {
            drain();
            // 500 tries of 2 ms bound the wait to about one second of sleeping.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(pf::window_has_focus(window_)) << "the window never got the focus";
        psx_local_mouse_clear();
    }
    void TearDown() override {
        psx_local_mouse_clear();
        // Relative mode is given up while window_ still exists, since the call takes the window.
        pf::relative_mouse_set(window_, false);
        pf::window_destroy(window_);
        pf::video_stop();
        g_mod = nullptr;
    }
    void drain() {
        pf::Event e;
        while (pf::poll_event(&e)) {
            // Read after the event was taken, so a stamp from the same clock can at most equal it.
            const uint64_t after = pf::ticks_ns();
            EXPECT_LE(e.time_ns, after) << "an event stamped ahead of the clock";
        }
    }
};

TEST_F(RealWindow, RelativeModeFollowsTheFocusedWindow) {
    EXPECT_FALSE(pf::relative_mouse_active());
    ASSERT_TRUE(pf::relative_mouse_set(window_, true)) << pf::last_error();
    EXPECT_TRUE(pf::relative_mouse_active());
    EXPECT_TRUE(pf::relative_mouse_set(window_, false));
    EXPECT_FALSE(pf::relative_mouse_active());
    // A null window is refused, and the refusal must not leave the mode on.
    EXPECT_FALSE(pf::relative_mouse_set(nullptr, true));
    EXPECT_FALSE(pf::relative_mouse_active());
}

TEST_F(RealWindow, RelativeModeEndsWhenAnotherWindowTakesTheFocus) {
    ASSERT_TRUE(pf::relative_mouse_set(window_, true)) << pf::last_error();
    pf::Window* other = pf::window_create("other", 200, 100, false);
    ASSERT_NE(other, nullptr) << pf::last_error();
    pf::window_request_focus(other);
    for (int i = 0; i < 500 && !pf::window_has_focus(other); ++i) {
        drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Takes the events still queued after the focus moved, before the mode is checked.
    drain();
    // Without the focus on the other window the checks below would prove nothing.
    ASSERT_TRUE(pf::window_has_focus(other));
    EXPECT_FALSE(pf::relative_mouse_active()) << "the mode is the whole program's: it left with the focus";
    EXPECT_FALSE(pf::relative_mouse_set(window_, true)) << "not while another window has the focus";
    EXPECT_FALSE(pf::relative_mouse_active());
    pf::window_destroy(other);
}

TEST_F(RealWindow, ACapturingClickTurnsRelativeModeOnAndEscapeOff) {
    const DOZIzeMousePolicy record = policy();
    ASSERT_EQ(psx_mod_set_local_mouse_policy(&record), 1);
    psx_local_mouse_begin(window_, true);
    uint8_t rx = 0x80, ry = 0x80;
    psx_local_mouse_pad(true, true, 0xFFFF, &rx, &ry);

    pf::Event click;
    click.kind = pf::EventKind::MouseButtonDown;
    click.window_id = pf::window_id(window_);
    click.button = 1;
    click.time_ns = pf::ticks_ns();
    EXPECT_TRUE(psx_local_mouse_event(&click));
    EXPECT_TRUE(pf::relative_mouse_active());
    // An ASSERT, because back() on an empty vector is undefined.
    ASSERT_FALSE(mod_.events.empty());
    EXPECT_EQ(mod_.events.back().kind, 1u);

    pf::Event escape;
    escape.kind = pf::EventKind::KeyDown;
    escape.window_id = click.window_id;
    escape.scancode = 41;
    escape.time_ns = pf::ticks_ns();
    EXPECT_TRUE(psx_local_mouse_event(&escape));
    EXPECT_FALSE(pf::relative_mouse_active());
    // Releasing reports kind 0 as the newest event, the counterpart of the kind 1 that capturing
    // reported.
    EXPECT_EQ(mod_.events.back().kind, 0u);
}

} // namespace
