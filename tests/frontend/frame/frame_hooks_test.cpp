#include <gtest/gtest.h>

#include <string>

#include "frame_test_support.h"
#include "frontend/frame/frame_hooks.h"
#include "frontend/session/replay_control.h"

namespace {

using namespace psx::frontend;

std::string g_calls;
void hook_a() { g_calls += 'A'; }
void hook_b() { g_calls += 'B'; }
void hook_late() { g_calls += 'L'; }
void hook_registering() {
    g_calls += 'R';
    mod_register_frame_hook(hook_late);
}

class FrameHooks : public ::testing::Test {
  protected:
    void SetUp() override {
        frame_test::fresh_session(true);
        replay_control_reset();
        frame_hooks_reset();
        g_calls.clear();
    }
    void TearDown() override {
        frame_hooks_reset();
        frame_test::fresh_session(true);
    }
};

TEST_F(FrameHooks, EveryHostFrameCallsTheHooksInRegistrationOrderAndATwiceRegisteredHookTwice) {
    mod_register_frame_hook(hook_a);
    mod_register_frame_hook(hook_b);
    mod_register_frame_hook(hook_a);
    sdl_vblank_present_body();
    EXPECT_EQ(g_calls, "ABA");
    sdl_vblank_present_body();
    EXPECT_EQ(g_calls, "ABAABA");
}

TEST_F(FrameHooks, ANullHookIsIgnored) {
    mod_register_frame_hook(nullptr);
    mod_register_frame_hook(hook_b);
    EXPECT_EQ(frame_hook_count(), 1u);
    sdl_vblank_present_body();
    EXPECT_EQ(g_calls, "B");
}

TEST_F(FrameHooks, AHookRegisteredDuringAFrameRunsFromTheNextFrameOn) {
    mod_register_frame_hook(hook_registering);
    sdl_vblank_present_body();
    EXPECT_EQ(g_calls, "R");
    sdl_vblank_present_body();
    EXPECT_EQ(g_calls, "RRL");
}

} // namespace
