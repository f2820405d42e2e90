// The event drain with key and gamepad events pushed through the platform layer and read
// back by the real event pump, under an X server (Xvfb). The hotkeys come from a config.ini
// that binds each action to its own key; the menus, netplay, the tray and the save states
// are doubles that record what the drain asked of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "debug/reports/crash_trace.h"
#include "drain_test_support.h"
#include "frontend/audio/audio_output.h"
#include "frontend/audio/host_volume.h"
#include "frontend/input/events/event_drain.h"
#include "frontend/frame/fps_telemetry.h"
#include "frontend/frame/frame_steps.h"
#include "frontend/frame/host_frame.h"
#include "frontend/host_hooks.h"
#include "frontend/input/hotkeys/host_keymap.h"
#include "frontend/osd/host_osd.h"
#include "frontend/session/host_window.h"
#include "frontend/input/devices/player_devices.h"
#include "frontend/session/mod_presentation.h"
#include "platform/platform.h"
#include "platform/platform_audio.h"
#include "platform/platform_gamepad.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_records.h"
#include "frontend/video/live_video.h"
#include "support/temp_dir.h"

namespace {

using namespace psx::frontend;
using drain_test::Key;
using drain_test::kKeys;
namespace pf = psx::platform;

// Pushes events into the real queue, calls a drain and checks what the doubles recorded, what the
// OSD last showed and what the drain returned. A false from drain_host_events() means the frame
// must not go on; an ordinary hotkey, even one that fails, leaves it true. Tests that run several
// cases call fresh() between them, which clears the records while the key bindings loaded by
// bind() stay in force. The case that ends the process runs in a child, and its parent judges it
// by exit status and printed markers.
constexpr int kMisc1 = 15;

// The window and the virtual pad are optional: a test creates them when it needs them, and
// TearDown releases whichever exist.
class EventDrain : public ::testing::Test {
  protected:
    vdz_test::TempDir dir_;

    // If the video start fails, the ASSERT ends SetUp and gtest skips the test body, but TearDown
    // still runs.
    void SetUp() override {
        ASSERT_TRUE(pf::video_start()) << pf::last_error();
        drain_test::fresh();
        bind("");
    }
    void TearDown() override {
        drain_test::drop_pending_events();
        // The host lets go of the window before it is destroyed, so it never holds a dangling
        // pointer. In the same way the players are reset before the pad is detached, and the
        // subsystems stop after everything that was made on them.
        set_host_window(nullptr);
        if (window_) pf::window_destroy(window_);
        host_keymap_load(nullptr);
        live_video_reset();
        player_devices_reset();
        if (pad_) pf::virtual_gamepad_detach(pad_);
        pf::gamepad_stop();
        pf::video_stop();
    }

    // Each action on its own key, with the extra lines after (later lines win).
    void bind(const std::string& extra) {
        // Each call rewrites the whole file, so extra lines from an earlier call are gone. With
        // "Scanlines = Q" as extra, the file holds both "Scanlines = K" and "Scanlines = Q", and Q
        // counts.
        const auto path = dir_ / "config.ini";
        vdz_test::write_file(path, "[KeyMap]\n" + drain_test::one_key_per_action() + extra);
        host_keymap_load(path.c_str());
    }

    void open_window() {
        window_ = pf::window_create("vavadadiz", 320, 240, false);
        ASSERT_NE(window_, nullptr) << pf::last_error();
        set_host_window(window_);
        // Creating a window queues events of its own, which would otherwise mix with the keys a
        // test pushes.
        drain_test::drop_pending_events();
    }

    pf::Window* window_ = nullptr;
    // Zero means that no virtual pad is attached.
    int32_t pad_ = 0;
};

TEST_F(EventDrain, AHeldVolumeUpRaisesTheVolumeByFiveOnEveryRepeat) {
    host_volume_set(40);
    drain_test::press(kKeys[kKeymapVolumeUp]);
    for (int i = 0; i < 3; ++i) drain_test::repeat(kKeys[kKeymapVolumeUp]);
    EXPECT_TRUE(drain_host_events());
    EXPECT_EQ(host_volume_get(), 60); // 40 + 4 x 5

    // Starts from the 60 reached above: one press and one repeat take off five each, which leaves
    // 50.
    drain_test::press(kKeys[kKeymapVolumeDown]);
    drain_test::repeat(kKeys[kKeymapVolumeDown]);
    EXPECT_TRUE(drain_host_events());
    EXPECT_EQ(host_volume_get(), 50);
}

TEST_F(EventDrain, AHeldFullscreenKeyTogglesOnceAndShowsFullscreen) {
    open_window();
    drain_test::press(kKeys[kKeymapFullscreen]);
    drain_test::repeat(kKeys[kKeymapFullscreen]);
    drain_test::repeat(kKeys[kKeymapFullscreen]);
    EXPECT_TRUE(drain_host_events());
    EXPECT_EQ(window_mode(), kDesktopFullscreen);
    EXPECT_EQ(host_osd_last_text(), "Fullscreen");
    EXPECT_EQ(host_osd_last_duration_ms(), 1500u);

    // No release was pushed in between: a press event that is not a repeat toggles again by
    // itself.
    drain_test::press(kKeys[kKeymapFullscreen]);
    EXPECT_TRUE(drain_host_events());
    EXPECT_EQ(window_mode(), kWindowed);
    EXPECT_EQ(host_osd_last_text(), "Windowed");
}

// SetUp opens no window, so there is nothing to switch. The failure is reported on screen and the
// drain still returns true.
TEST_F(EventDrain, FullscreenWithoutAWindowReportsTheFailure) {
    drain_test::press(kKeys[kKeymapFullscreen]);
    EXPECT_TRUE(drain_host_events());
    EXPECT_EQ(host_osd_last_text(), "Fullscreen change failed");
}

TEST_F(EventDrain, AKeyBoundToTheMenuAndAQuickStateShowsTheConflictAndDoesNeither) {
    // QuickSave's key is T, so the loop binds first RuntimeMenu and then OpenLauncher to T as
    // well. As bind() rewrites the file, the second pass has no trace of the first pass's binding.
    const Key shared = kKeys[kKeymapQuickSave];
    for (const char* menu : {"RuntimeMenu", "OpenLauncher"}) {
        SCOPED_TRACE(menu);
        drain_test::fresh();
        bind(std::string(menu) + " = " + shared.name + "\n");
        drain_test::press(shared);
        EXPECT_TRUE(drain_host_events());
        EXPECT_EQ(host_osd_last_text(), "Hotkey conflict: change the menu or quick-state binding in Settings");
        EXPECT_EQ(host_osd_last_duration_ms(), 2500u);
        EXPECT_EQ(drain_test::world().menu_opens, 0);
        EXPECT_TRUE(drain_test::world().slots.empty());
    }
}

TEST_F(EventDrain, TheMenuKeyOpensTheInGameMenuOnlyWhileTheSaveStateMenuAndRewindAreClosed) {
    // RuntimeMenu shares its key with Scanlines: while the menu cannot open, that key's
    // other first-press action still runs.
    bind(std::string("Scanlines = ") + kKeys[kKeymapRuntimeMenu].name + "\n");
    drain_test::press(kKeys[kKeymapRuntimeMenu]);
    EXPECT_TRUE(drain_host_events());
    EXPECT_EQ(drain_test::world().menu_opens, 1);
    EXPECT_EQ(psx_video_get_scanlines(nullptr), 0) << "the opened menu took the key";

    // The count of opens must stay at 1 while scanlines go from 0 to 1: the key was not swallowed,
    // it went on to its other action.
    drain_test::world().savestate_menu_open = true;
    drain_test::press(kKeys[kKeymapRuntimeMenu]);
    EXPECT_TRUE(drain_host_events());
    EXPECT_EQ(drain_test::world().menu_opens, 1);
    EXPECT_EQ(psx_video_get_scanlines(nullptr), 1);
    EXPECT_EQ(host_osd_last_text(), "Scanlines on");

    // Closed again before rewind opens, so that each of the two is shown to block the menu on its
    // own. The third press takes scanlines from 1 back to 0.
    drain_test::world().savestate_menu_open = false;
    drain_test::world().rewind_open = true;
    drain_test::press(kKeys[kKeymapRuntimeMenu]);
    EXPECT_TRUE(drain_host_events());
    EXPECT_EQ(drain_test::world().menu_opens, 1);
    EXPECT_EQ(host_osd_last_text(), "Scanlines off");
}

TEST_F(EventDrain, AKeyReleasedInTheSameDrainReachesTheSaveStateMenu) {
    // The menu's key pressed and released before the drain runs (a quick tap, or a debug
    // client's pushed key): the menu, which ignores its own key until it is released,
    // hears of the release.
    host_event_neighbours().savestate_menu_toggle = [](unsigned) { ++drain_test::world().savestate_toggles; };
    // install_doubles() leaves this entry alone, so the test supplies it. The neighbours' reset in
    // the next fresh() comes before any other test uses them.
    host_event_neighbours().savestate_menu_key_up = [](int32_t key) { drain_test::world().released.push_back(key); };
    const Key& menu = kKeys[kKeymapSaveStateMenu];
    drain_test::press(menu);
    ASSERT_TRUE(pf::push_key_event(false, menu.scancode, menu.key, menu.modifiers, 0));
    EXPECT_TRUE(drain_host_events());
    EXPECT_EQ(drain_test::world().savestate_toggles, 1);
    // The release is reported by key value, here 'j', and not by scan code 13.
    EXPECT_EQ(drain_test::world().released, std::vector<int32_t>{menu.key});
}

TEST_F(EventDrain, FirstPressHotkeysAndTheirMessages) {
    struct Case {
        const char* what;
        // Index into kKeys, thus also the key that is pressed.
        int action;
        bool menu_open;
        bool replay_active;
        int tray_answer;
        const char* text; // "" when the action shows nothing
        // In milliseconds; 0 for the rows that show no message.
        int duration;
    };
    const Case cases[] = {
        {"capture mark", kKeymapCaptureMark, false, false, 0, "Capture mark needs a debug-tools build", 2000},
        {"replay record under a menu", kKeymapReplayRecord, true, false, 0, "Close the menu to record a replay", 1500},
        {"rewind during a replay", kKeymapRewind, false, true, 0, "Rewind is off while a replay records or plays",
         1500},
        {"scanlines", kKeymapScanlines, false, false, 0, "Scanlines on", 1200},
        {"replay record", kKeymapReplayRecord, false, false, 0, "", 0},
        {"rewind", kKeymapRewind, false, false, 0, "", 0},
        {"save-state menu", kKeymapSaveStateMenu, false, false, 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row starts from a clean host, so an empty text means that this key showed nothing,
        // and "Scanlines on" does not depend on the rows before.
        drain_test::fresh();
        // The column drives the save-state menu's flag; World::menu_open, the in-game menu's flag,
        // stays false.
        drain_test::world().savestate_menu_open = c.menu_open;
        drain_test::world().replay_active = c.replay_active;
        drain_test::press(kKeys[c.action]);
        EXPECT_TRUE(drain_host_events());
        EXPECT_EQ(host_osd_last_text(), c.text);
        // A silent row has no message whose duration could be compared.
        if (c.duration) {
            EXPECT_EQ(host_osd_last_duration_ms(), static_cast<uint32_t>(c.duration));
        }
    }
    // What the silent ones did.
    drain_test::fresh();
    // All three keys go through a single drain. The doubles only count and leave replay_active and
    // rewind_open false, so no action blocks the one after it.
    for (int action : {kKeymapReplayRecord, kKeymapRewind, kKeymapSaveStateMenu}) drain_test::press(kKeys[action]);
    EXPECT_TRUE(drain_host_events());
    EXPECT_EQ(drain_test::world().record_toggles, 1);
    EXPECT_EQ(drain_test::world().rewind_toggles, 1);
    EXPECT_EQ(drain_test::world().savestate_toggles, 1);
}

TEST_F(EventDrain, QuickStateKeysSubmitTheQuickSlotAndAKeyBoundToBothDoesNothing) {
    drain_test::press(kKeys[kKeymapQuickSave]);
    drain_test::press(kKeys[kKeymapQuickLoad]);
    // The repeat must add no third entry: one save and one load are expected, in the order of the
    // presses.
    drain_test::repeat(kKeys[kKeymapQuickLoad]);
    EXPECT_TRUE(drain_host_events());
    const std::vector<std::pair<unsigned, bool>> want{{12u, true}, {12u, false}};
    EXPECT_EQ(drain_test::world().slots, want);

    drain_test::fresh();
    // QuickLoad moves to T, QuickSave's key, so one press now asks for both a save and a load.
    bind(std::string("QuickLoad = ") + kKeys[kKeymapQuickSave].name + "\n");
    drain_test::press(kKeys[kKeymapQuickSave]);
    EXPECT_TRUE(drain_host_events());
    EXPECT_EQ(host_osd_last_text(), "Quick save/load bindings conflict");
    EXPECT_TRUE(drain_test::world().slots.empty());
}

TEST_F(EventDrain, CtrlCReinsertsTheDiscAndItsRepeatShowsTheSameAnswer) {
    // C lies just below the D to U range of the bound keys, so no configured hotkey can answer in
    // its place.
    const Key ctrl_c{"C", 6, 'c', 0x0040};
    for (int answer : {0, 1}) {
        drain_test::fresh();
        drain_test::world().tray_answer = answer;
        const char* want = answer ? "Disc changes are unavailable in this game mode." : "CD reinsert";
        drain_test::press(ctrl_c);
        EXPECT_TRUE(drain_host_events());
        EXPECT_EQ(host_osd_last_text(), want);
        // Empties the text, so that the second check proves the repeat showed the answer itself
        // rather than leaving the old one in place.
        host_osd_reset();
        drain_test::repeat(ctrl_c);
        EXPECT_TRUE(drain_host_events());
        EXPECT_EQ(host_osd_last_text(), want);
        // Counted after the press and the repeat together. It is an ASSERT because the next line
        // reads the first entry.
        ASSERT_EQ(drain_test::world().tray_calls.size(), 1u) << "a repeat changes nothing";
        EXPECT_EQ(drain_test::world().tray_calls[0], std::make_pair(0, 2));
    }
}

TEST_F(EventDrain, RepeatsRunNoFirstPressAction) {
    // fresh() does not set this switch to a known value, so the test compares with the state it
    // finds instead of assuming off.
    const bool perf_before = fps_telemetry_on();
    // The repeats come without a press before them, so nothing but a wrongly handled repeat could
    // change the state.
    for (int action : {kKeymapDisplayPerf, kKeymapReplayRecord, kKeymapScanlines, kKeymapAnalogMode})
        drain_test::repeat(kKeys[action]);
    EXPECT_TRUE(drain_host_events());
    EXPECT_EQ(fps_telemetry_on(), perf_before);
    EXPECT_EQ(drain_test::world().record_toggles, 0);
    EXPECT_EQ(drain_test::world().pad_mode_toggles, 0);
    EXPECT_EQ(host_osd_last_text(), "");

    // Real presses of two of the same keys do act, which shows that the checks above did not pass
    // merely because the keys were unbound.
    drain_test::press(kKeys[kKeymapDisplayPerf]);
    drain_test::press(kKeys[kKeymapAnalogMode]);
    EXPECT_TRUE(drain_host_events());
    EXPECT_NE(fps_telemetry_on(), perf_before);
    EXPECT_EQ(drain_test::world().pad_mode_toggles, 1);
}

TEST_F(EventDrain, EscapeAndClosingEndTheNetplaySessionSoftly) {
    const Key escape{"Escape", 41, 27, 0};
    drain_test::world().netplay = true;
    drain_test::press(escape);
    // Queued behind Escape. The first drain stops at Escape and returns false, leaving this key
    // for the second drain, which returns true.
    drain_test::press(kKeys[kKeymapDisplayPerf]);
    EXPECT_FALSE(drain_host_events());
    EXPECT_EQ(drain_test::world().soft_exits, std::vector<std::string>{"netplay_escape"});
    EXPECT_TRUE(drain_host_events()) << "the events after it wait for the next frame";

    // Pushed while netplay is still on: outside netplay a window close ends the process, which is
    // why that case runs in a child.
    ASSERT_TRUE(pf::push_quit_event());
    EXPECT_FALSE(drain_host_events());
    // The list now holds two endings, Escape's and this one, so only the newest is compared.
    EXPECT_EQ(drain_test::world().soft_exits.back(), "sdl_window_close");

    drain_test::world().netplay = false;
    drain_test::press(escape);
    EXPECT_TRUE(drain_host_events()) << "outside netplay Escape is an ordinary key";
}

// The netplay barrier's own drain: the sink sees each event first, a quit or Escape is
// the ending it answers, and the queued quits a barrier drops at its start leave the rest.
// One pushed quit a test: a second one in the same test does not arrive.
const Key kEscape{"Escape", 41, 27, 0};

TEST_F(EventDrain, TheBarriersDrainAnswersEscapeUnlessTheSinkTakesIt) {
    drain_test::press(kKeys[kKeymapDisplayPerf]);
    // An ordinary hotkey is no ending, so the answer is null.
    EXPECT_EQ(netplay_barrier_drain_events(), nullptr);
    drain_test::press(kEscape);
    EXPECT_STREQ(netplay_barrier_drain_events(), "netplay_barrier_escape");
    // A sink that returns 1 claims the event, and the barrier then never gets to judge it.
    psx_host_set_input_sink([](const pf::Event*, void*) { return 1; }, nullptr);
    drain_test::press(kEscape);
    EXPECT_EQ(netplay_barrier_drain_events(), nullptr) << "the sink took it";
    // The sink is host-wide and fresh() makes no call to remove it, so leaving it in place would
    // swallow the keys of later tests.
    psx_host_set_input_sink(nullptr, nullptr);
    EXPECT_TRUE(drain_test::world().soft_exits.empty()) << "the barrier ends the match, not the drain";
}

TEST_F(EventDrain, TheBarriersDrainAnswersAQuitFirst) {
    ASSERT_TRUE(pf::push_quit_event());
    drain_test::press(kEscape);
    // The drain returns at the first ending it meets. Escape, queued behind the quit, stays there
    // and is the answer to the next call.
    EXPECT_STREQ(netplay_barrier_drain_events(), "sdl_window_close");
    EXPECT_STREQ(netplay_barrier_drain_events(), "netplay_barrier_escape");
}

TEST_F(EventDrain, DiscardedQuitsLeaveTheOtherEvents) {
    ASSERT_TRUE(pf::push_quit_event());
    drain_test::press(kEscape);
    pf::pump_events();
    // Takes out the quit although it stands ahead of Escape in the queue, so the next drain
    // answers Escape and the one after finds no ending left.
    pf::discard_quit_events();
    EXPECT_STREQ(netplay_barrier_drain_events(), "netplay_barrier_escape");
    EXPECT_EQ(netplay_barrier_drain_events(), nullptr);
}

// At namespace scope because the pad-sampling double captures nothing. One test uses it, so it is
// not set back.
int g_samples = 0;

TEST_F(EventDrain, ClosingTheWindowInNetplayEndsTheFrameBeforeInput) {
    host_frame_reset();
    present_records_reset();
    present_cadence_reset();
    // Stands in for the pacer so that the frame does no real waiting.
    frame_neighbours().pacer_wait = [](double) {};
    frame_neighbours().sample_pad = [](int32_t) { ++g_samples; };
    drain_test::world().netplay = true;
    ASSERT_TRUE(pf::push_quit_event());
    // The quit is drained inside this call, ahead of the pad sampling. The frame then returns at
    // once with status 0 and pad word -1, and a frame that went on would show as a nonzero
    // g_samples.
    const FrameResult r = sdl_vblank_present_body();
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.pad_word, -1);
    EXPECT_EQ(g_samples, 0);
    EXPECT_EQ(drain_test::world().soft_exits, std::vector<std::string>{"sdl_window_close"});
    // In netplay a close ends the match through the soft exit and does not shut the runtime down.
    EXPECT_EQ(drain_test::world().shutdowns, 0);
    host_frame_reset();
}

TEST_F(EventDrain, ConsumedEventsAndOtherKindsAreSkipped) {
    drain_test::world().mouse_consumes = true;
    // This key shows a message on a plain press, so an empty text proves that the event never
    // reached the hotkeys.
    drain_test::press(kKeys[kKeymapCaptureMark]);
    EXPECT_TRUE(drain_host_events());
    EXPECT_EQ(host_osd_last_text(), "");
    // Switched off before the sink goes in, so that each consumer is tested alone.
    drain_test::world().mouse_consumes = false;

    psx_host_set_input_sink([](const pf::Event*, void*) { return 1; }, nullptr);
    drain_test::press(kKeys[kKeymapCaptureMark]);
    EXPECT_TRUE(drain_host_events());
    EXPECT_EQ(host_osd_last_text(), "");
    psx_host_set_input_sink(nullptr, nullptr);

    // With no consumer left, a key release, a mouse motion and a wheel step still run nothing: the
    // hotkey answers to the press.
    ASSERT_TRUE(pf::push_key_event(false, kKeys[kKeymapCaptureMark].scancode, kKeys[kKeymapCaptureMark].key, 0, 0));
    ASSERT_TRUE(pf::push_mouse_motion_event(0, 10, 10));
    ASSERT_TRUE(pf::push_mouse_wheel_event(0, 1, 10, 10));
    EXPECT_TRUE(drain_host_events());
    EXPECT_EQ(host_osd_last_text(), "");
}

TEST_F(EventDrain, MouseCaptureFlipsOnlyForThePs1Mouse) {
    // The player's device has not been set to the mouse yet, so the key neither flips the capture
    // nor shows a message.
    drain_test::press(kKeys[kKeymapMouseCapture]);
    EXPECT_TRUE(drain_host_events());
    EXPECT_EQ(drain_test::world().capture_flips, 0);
    EXPECT_EQ(host_osd_last_text(), "");

    set_player_device(g_player, "mouse", kPadTypeAnalog);
    // The label is copied into a string inside the lambda, because the returned pointer may refer
    // to the local buffer, which ends with the call.
    const std::string label = [] {
        char buf[32];
        return std::string(host_keymap_label(kKeymapMouseCapture, buf, sizeof buf));
    }();
    drain_test::press(kKeys[kKeymapMouseCapture]);
    EXPECT_TRUE(drain_host_events());
    EXPECT_EQ(host_osd_last_text(), "Mouse captured (" + label + " releases)");
    drain_test::press(kKeys[kKeymapMouseCapture]);
    EXPECT_TRUE(drain_host_events());
    EXPECT_EQ(host_osd_last_text(), "Mouse released (" + label + " captures)");
    // One flip for each of the two presses with the mouse; the press before the device was set
    // adds none.
    EXPECT_EQ(drain_test::world().capture_flips, 2);
}

TEST_F(EventDrain, Misc1OfPlayerOnesGamepadTogglesThePadMode) {
    ASSERT_TRUE(pf::gamepad_start()) << pf::last_error();
    pad_ = pf::virtual_gamepad_attach({});
    ASSERT_NE(pad_, 0) << pf::last_error();
    set_player_device(g_player, "gamepad", kPadTypeAnalog);
    // Gives the player the attached pad. The hotkey is matched against the player's own gamepad,
    // so without one no button event could count.
    refresh_player_devices();
    ASSERT_NE(g_player.gamepad, nullptr);
    // Attaching a pad queues device events, which are dropped here so that the drain sees just the
    // three buttons.
    drain_test::drop_pending_events();

    ASSERT_TRUE(pf::push_gamepad_button_event(pad_, kMisc1, true));
    ASSERT_TRUE(pf::push_gamepad_button_event(pad_, 0, true));          // SOUTH: no hotkey
    // A different id from the attached pad's. Of the three pushes only the first has both the
    // right pad and the right button, hence one toggle.
    ASSERT_TRUE(pf::push_gamepad_button_event(pad_ + 7, kMisc1, true)); // another pad
    EXPECT_TRUE(drain_host_events());
    EXPECT_EQ(drain_test::world().pad_mode_toggles, 1);

    // A player on the keyboard owns no gamepad hotkey.
    set_player_device(g_player, "keyboard", kPadTypeAnalog);
    // The same event as the one that counted before; only the player's device has changed, and the
    // total stays at 1.
    ASSERT_TRUE(pf::push_gamepad_button_event(pad_, kMisc1, true));
    EXPECT_TRUE(drain_host_events());
    EXPECT_EQ(drain_test::world().pad_mode_toggles, 1);
}

// Child: the window closes outside netplay; the audio stream runs and its stop reports the
// origin it saw.
TEST(EventDrainChild, DISABLED_WindowCloseEndsTheProcess) {
    ASSERT_TRUE(pf::video_start()) << pf::last_error();
    drain_test::fresh();
    ASSERT_TRUE(pf::audio_start());
    audio_output_start({});
    // The stop callback below has to act on a stream that really runs, so the test requires one
    // first.
    ASSERT_NE(audio_stream_id(), 0u);
    host_exit_set_audio_stop([] {
        // Printed before the stream is stopped, so the marker shows that the origin was already
        // recorded when the audio stop began.
        std::printf("[audio stopped, origin %s]", psx_crash_trace_exit_origin());
        audio_output_stop();
    });
    // Registered after fresh(), which clears the list of thread stops.
    host_exit_add_thread_stop([] { std::printf("[then the other threads]"); });
    ASSERT_TRUE(pf::push_quit_event());
    drain_host_events();
    // Reached only if the drain returns; the parent fails when it finds this marker.
    std::printf("[still running]");
}

TEST(EventDrainExit, ClosingTheWindowExitsZeroWithItsOriginAfterStoppingTheAudio) {
    // SDL's dummy driver gives the child an audio stream without any sound hardware.
    const auto child =
        drain_test::run_child_test("EventDrainChild.DISABLED_WindowCloseEndsTheProcess", {"SDL_AUDIODRIVER=dummy"});
    EXPECT_EQ(child.exit_status, 0) << child.out << child.err;
    // Both markers are searched as one string, which checks their order as well: the audio stops
    // first, then the other threads.
    EXPECT_NE(child.out.find("[audio stopped, origin sdl_window_close][then the other threads]"), std::string::npos)
        << child.out;
    // The exit status alone would not do, since a child whose drain returned could also finish its
    // test and exit with 0.
    EXPECT_EQ(child.out.find("[still running]"), std::string::npos) << child.out;
}

} // namespace
