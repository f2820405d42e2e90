// The runtime menu loop: keys pushed through the platform layer and a virtual gamepad feed
// the menu; the loop's sleep is a double that plays the player's part between rounds and
// moves an injected clock. Closing leaves the host as after a fresh load.
#include <gtest/gtest.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "debug/reports/crash_trace.h"
#include "debug/rings/debug_hooks.h"
#include "drain_test_support.h"
#include "frontend/audio/audio_output.h"
#include "frontend/frame/frame_steps.h"
#include "frontend/menus/host_menus.h"
#include "frontend/frame/frame_pacing.h"
#include "frontend/input/hotkeys/hotkeys.h"
#include "frontend/input/pads/input_guard.h"
#include "frontend/input/pads/pad_input.h"
#include "platform/platform_audio.h"
#include "frontend/osd/savestate_notices.h"
#include "frontend/video/dynres_internal.h"
#include "support/temp_dir.h"

namespace {

using namespace psx::frontend;
using drain_test::kKeys;
using drain_test::world;
namespace pf = psx::platform;

// Button numbers as virtual_gamepad_set_button takes them.
constexpr int kSouth = 0, kEast = 1, kBack = 4, kLeftStick = 7, kDpadUp = 11, kDpadDown = 12;

// 0 means that no pad is attached; TearDown detaches only a nonzero one. It is global so that the
// sleep doubles, which capture nothing, can reach it.
int32_t s_pad = 0;

class RuntimeMenuLoop : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pf::video_start()) << pf::last_error();
        ASSERT_TRUE(pf::gamepad_start()) << pf::last_error();
        drain_test::fresh();
        vdz_test::write_file(dir_ / "config.ini", "[KeyMap]\n" + drain_test::one_key_per_action());
        host_keymap_load((dir_ / "config.ini").c_str());
        savestate_notices_reset();
        // The input guard reads the test's clock, so its time window can be checked to the
        // millisecond without waiting.
        input_guard_set_clock([] { return world().now_ms; });
        hotkeys_reset();
        frame_pacing_reset();
        // The loop runs until this turns false, so each sleep double has to bring that about,
        // directly or through a key, or the test would not end.
        world().menu_open = true;
    }
    void TearDown() override {
        drain_test::drop_pending_events();
        // The player's device is let go before the virtual pad behind it is detached and the
        // gamepad layer stops.
        player_devices_reset();
        if (s_pad) pf::virtual_gamepad_detach(s_pad);
        s_pad = 0;
        host_keymap_load(nullptr);
        savestate_notices_reset();
        input_guard_reset();
        hotkeys_reset();
        frame_pacing_reset();
        pf::gamepad_stop();
        pf::video_stop();
    }
    void attach_gamepad() {
        s_pad = pf::virtual_gamepad_attach({});
        ASSERT_NE(s_pad, 0) << pf::last_error();
        set_player_device(g_player, "gamepad", kPadTypeAnalog);
        refresh_player_devices();
        ASSERT_NE(g_player.gamepad, nullptr);
        // Attaching can leave device events in the queue; they are dropped so that the loop starts
        // with the test's own input only.
        drain_test::drop_pending_events();
    }
    vdz_test::TempDir dir_;
};

TEST_F(RuntimeMenuLoop, KeysAndGamepadPressEdgesBecomeMenuInputs) {
    attach_gamepad();
    // The double runs at the end of a round with the round's number from 0. What it pushes in
    // round n is therefore read in round n + 1, and round 4 closes the menu.
    world().on_sleep = [](int n) {
        switch (n) {
            case 0:
                drain_test::press({"Down", 81, 0x40000051, 0});
                drain_test::press({"Return", 40, 13, 0});
                drain_test::repeat({"Down", 81, 0x40000051, 0});
                drain_test::press({"Escape", 41, 27, 0});
                pf::virtual_gamepad_set_button(s_pad, kEast, true);
                break;
            case 1: pf::virtual_gamepad_set_button(s_pad, kDpadUp, true); break; // EAST still held
            // Inputs come from press edges. Without this release the press in round 3 would be no
            // edge, and EAST would appear once instead of twice.
            case 2: pf::virtual_gamepad_set_button(s_pad, kEast, false); break;
            case 3:
                pf::virtual_gamepad_set_button(s_pad, kEast, true);
                pf::virtual_gamepad_set_button(s_pad, kDpadDown, true);
                pf::virtual_gamepad_set_button(s_pad, kSouth, true);
                break;
            default: world().menu_open = false; break;
        }
    };
    runtime_menu_host_loop();
    const std::vector<std::pair<int, int>> want{
        {3, 0}, {6, 0}, {3, 1}, {1, 0}, // keys: Down, Return, a repeated Down, Escape
        {1, 0},                         // EAST's press edge
        {2, 0},                         // DPAD_UP
        {1, 0}, {3, 0}, {6, 0},         // EAST again, DPAD_DOWN, SOUTH in one round
    };
    // The second number of each pair is 1 for a repeated key, as the held Down shows; the pad's
    // inputs all carry 0.
    EXPECT_EQ(world().menu_inputs, want);
    // One present and one sleep of 8 ms for each of the rounds 0 to 4.
    EXPECT_EQ(world().pause_presents, 5);
    EXPECT_EQ(world().sleeps, std::vector<uint32_t>(5, 8u));
}

TEST_F(RuntimeMenuLoop, AMenuKeyOrTheBackAndLeftStickChordCloses) {
    // Round 0 sees no key and pushes one; round 1 reads it and closes, then sleeps again and so
    // pushes another. That leftover key is why the queue is emptied before the second half.
    world().on_sleep = [](int) { drain_test::press(kKeys[kKeymapRuntimeMenu]); };
    runtime_menu_host_loop();
    EXPECT_EQ(world().menu_closes, 1);
    EXPECT_EQ(world().sleeps.size(), 2u) << "the round that closes still presents and sleeps";

    attach_gamepad();
    // A new World clears the counts and the old sleep double, so the doubles have to be installed
    // again before the loop runs.
    world() = drain_test::World{};
    drain_test::drop_pending_events();
    drain_test::install_doubles();
    world().menu_open = true;
    world().on_sleep = [](int n) {
        if (n == 0) pf::virtual_gamepad_set_button(s_pad, kBack, true);
        if (n == 1) pf::virtual_gamepad_set_button(s_pad, kLeftStick, true);
        if (n > 3) world().menu_open = false; // a safety net
    };
    runtime_menu_host_loop();
    EXPECT_EQ(world().menu_closes, 1);
    // Back is down from the end of round 0 and the left stick from the end of round 1. Round 1
    // sees Back alone and stays open; round 2 sees both and closes, which makes three sleeps.
    EXPECT_EQ(world().sleeps.size(), 3u);

    // The chord is still held when the frame goes on: it does not open the menu again.
    int opens = 0;
    // The hook's lambda captures nothing, so it reaches the local count through a static pointer.
    static int* opens_seen = &opens;
    hotkey_neighbours().runtime_menu_open = [] { return ++*opens_seen, true; };
    menu_chord();
    EXPECT_EQ(opens, 0);
}

TEST_F(RuntimeMenuLoop, ClosingResumesTheHostAsAfterALoad) {
    ASSERT_TRUE(pf::audio_start());
    audio_output_start({});
    ASSERT_NE(audio_stream_id(), 0u);
    ASSERT_EQ(psx_sdl_audio_is_paused(), 0);
    ASSERT_FALSE(audio_flush_requested());
    // Cleared, like the states asserted above, so that what is found after the loop can only come
    // from closing the menu.
    dynres::state().memory.pending_savestate_hold_s = 0;

    // Starts at -1, which is neither answer, so the checks fail if the loop never slept.
    static int paused_inside = -1, heartbeat_inside = -1;
    world().on_sleep = [](int) {
        paused_inside = psx_sdl_audio_is_paused();
        heartbeat_inside = freeze_heartbeat_paused();
        world().menu_open = false;
    };
    runtime_menu_host_loop();
    EXPECT_EQ(paused_inside, 1);
    EXPECT_EQ(heartbeat_inside, 1);
    EXPECT_EQ(psx_sdl_audio_is_paused(), 0);
    EXPECT_EQ(freeze_heartbeat_paused(), 0);
    EXPECT_TRUE(audio_flush_requested());
    EXPECT_EQ(audio_fade_in_frames(), kAudioFadeInFrames);
    EXPECT_DOUBLE_EQ(dynres::state().memory.pending_savestate_hold_s, 2.0);

    // The input guard: pads read released for 90 ms; after that live input stays blocked
    // only while something is held, and nothing is.
    const uint64_t closed_at = world().now_ms;
    // The clock has not moved since the menu closed, so the 90 ms are counted from closed_at. The
    // end is exclusive: at 89 the guard still holds, at 90 it is gone.
    EXPECT_TRUE(savestate_pads_held());
    EXPECT_TRUE(savestate_input_guard_active());
    world().now_ms = closed_at + 89;
    EXPECT_TRUE(savestate_input_guard_active());
    world().now_ms = closed_at + 90;
    EXPECT_FALSE(savestate_pads_held());
    EXPECT_FALSE(savestate_input_guard_active());

    audio_output_stop();
    pf::audio_stop();
}

TEST_F(RuntimeMenuLoop, AClosedMenuLeavesEverythingAsItWas) {
    world().menu_open = false;
    // The loop returns before its first round, and none of the resume work is done: no audio flush
    // is asked for and no input guard is armed.
    runtime_menu_host_loop();
    EXPECT_TRUE(world().sleeps.empty());
    EXPECT_FALSE(audio_flush_requested());
    EXPECT_FALSE(savestate_input_guard_active());
}

TEST_F(RuntimeMenuLoop, HeadlessTheLoopReadsNoEventsAndSleepsOneMillisecond) {
    psx::startup::session_values().headless = true;
    drain_test::press({"Return", 40, 13, 0});
    // Rounds 0, 1 and 2 each sleep 1 ms, and the queued Return never becomes a menu input.
    world().on_sleep = [](int n) {
        if (n == 2) world().menu_open = false;
    };
    runtime_menu_host_loop();
    EXPECT_TRUE(world().menu_inputs.empty());
    EXPECT_EQ(world().sleeps, std::vector<uint32_t>(3, 1u));
}

TEST_F(RuntimeMenuLoop, ARemovedGamepadIsClosed) {
    attach_gamepad();
    world().on_sleep = [](int n) {
        if (n == 0) {
            pf::virtual_gamepad_detach(s_pad);
            // Cleared at once so that TearDown does not detach the same pad again.
            s_pad = 0;
        } else {
            // The removal is seen in round 1, so the menu may close only after that round.
            world().menu_open = false;
        }
    };
    runtime_menu_host_loop();
    EXPECT_EQ(g_player.gamepad, nullptr);
}

// Child: the window closes while the menu is open.
TEST(RuntimeMenuLoopChild, DISABLED_WindowClose) {
    ASSERT_TRUE(pf::video_start());
    drain_test::fresh();
    // Replaces the close hook with one that prints, so the parent can see in which order the menu
    // closes and the audio stops.
    host_event_neighbours().runtime_menu_close = [] {
        world().menu_open = false;
        std::printf("[menu closed]");
    };
    host_exit_set_audio_stop([] { std::printf("[audio stopped, origin %s]", psx_crash_trace_exit_origin()); });
    world().menu_open = true;
    world().on_sleep = [](int n) {
        if (n == 0) {
            ASSERT_TRUE(pf::push_quit_event());
        }
        // Lets the child end with the marker below, and not hang, if the quit event has no effect.
        if (n > 3) world().menu_open = false;
    };
    runtime_menu_host_loop();
    std::printf("[still running]");
}

TEST(RuntimeMenuLoopExit, ClosingTheWindowInTheMenuEndsTheProcessWithZero) {
    const auto child = drain_test::run_child_test("RuntimeMenuLoopChild.DISABLED_WindowClose");
    EXPECT_EQ(child.exit_status, 0) << child.out << child.err;
    // Searched as one string: the menu must close before the audio stops, with nothing printed
    // between them.
    EXPECT_NE(child.out.find("[menu closed][audio stopped, origin sdl_window_close]"), std::string::npos) << child.out;
    EXPECT_EQ(child.out.find("[still running]"), std::string::npos);
}

} // namespace
