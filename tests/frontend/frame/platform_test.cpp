// The platform layer on SDL's dummy video driver.
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

namespace pf = psx::platform;

// Exercises the window, display, clock, keyboard and event calls against a video layer that is
// started before a test and stopped after it. A failed start ends the test with the layer's last
// error. Tests that create a window destroy it themselves, before the video stops.
class Platform : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(pf::video_start()) << pf::last_error(); }
    void TearDown() override { pf::video_stop(); }
};

TEST_F(Platform, DisplaysAreNumberedFromOneAndZeroAsksForThePrimary) {
    ASSERT_GE(pf::display_count(), 1);
    pf::Window* w = pf::window_create("ids", 320, 240, true);
    ASSERT_NE(w, nullptr) << pf::last_error();
    // Numbering from one leaves 0 free as the answer for a null window further down.
    EXPECT_EQ(pf::window_display_id(w), 1);
    pf::DisplayMode primary, first;
    ASSERT_TRUE(pf::display_current_mode(0, &primary));
    ASSERT_TRUE(pf::display_current_mode(1, &first));
    EXPECT_EQ(primary.width, first.width);
    EXPECT_EQ(primary.height, first.height);
    EXPECT_FALSE(pf::display_current_mode(pf::display_count() + 1, &first));
    EXPECT_EQ(pf::window_display_id(nullptr), 0);
    pf::window_destroy(w);
}

TEST_F(Platform, AWindowHasASizeInPixelsAndAnId) {
    pf::Window* w = pf::window_create("size", 320, 240, true);
    ASSERT_NE(w, nullptr);
    int width = 0, height = 0;
    ASSERT_TRUE(pf::window_size_pixels(w, &width, &height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_NE(pf::window_id(w), 0u);
    EXPECT_FALSE(pf::window_size_pixels(nullptr, &width, &height));
    pf::window_destroy(w);
}

TEST_F(Platform, TheClocksMoveForward) {
    EXPECT_GT(pf::perf_frequency(), 0u);
    const uint64_t a = pf::perf_counter();
    // Two reads can fall within the same tick, so equal values pass and a step backwards fails.
    EXPECT_GE(pf::perf_counter(), a);
    const uint64_t t = pf::ticks_ms();
    EXPECT_GE(pf::ticks_ms(), t);
}

TEST_F(Platform, TheKeyboardStateCoversEveryScanCodeAndStartsReleased) {
    int count = 0;
    const uint8_t* keys = pf::keyboard_state(&count);
    ASSERT_NE(keys, nullptr);
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; ++i) EXPECT_EQ(keys[i], 0) << i;
}

TEST_F(Platform, TheEventPumpDrainsTheQueue) {
    pf::Event e;
    // The bound of 10000 keeps a queue that refills itself from hanging the test.
    int taken = 0;
    while (pf::poll_event(&e) && taken < 10000) ++taken;
    EXPECT_FALSE(pf::poll_event(&e));
}

} // namespace
