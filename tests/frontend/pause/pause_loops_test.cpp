// The save-state menu loop, the host pause loop and the menu's actions, fed with events
// through SDL's dummy video driver and a clock that only the loops' waits move. A window
// close ends the process, so that case runs in a child.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cstdlib>
#include <string>

#include "debug/reports/crash_trace.h"
#include "debug/rings/debug_hooks.h"
#include "debug/server/debug_server.h"
#include "frontend/frame/fps_telemetry.h"
#include "frontend/session/host_window.h"
#include "frontend/frame/frame_pacing.h"
#include "frontend/input/hotkeys/hotkeys.h"
#include "frontend/present/present_paths.h"
#include "frontend/osd/savestate_notices.h"
#include "gpu/gpu_ports.h"
#include "pause_test_support.h"
#include "startup/session_values.h"
#include "support/child_process.h"
#include "support/debug_client.h"

namespace {

using namespace psx::frontend;
using pause_test::fake;
using pause_test::loop;
using pause_test::push_key;

// Runs the pause loops on the test's own thread against fakes. A test opens the menu, the rewind
// view or a host pause, queues events or sets held keys and the pad word, fills the script in
// loop().steps and then calls the loop, which blocks until something ends the pause. The scripted
// steps run inside the loop's waits, so a step sees the result of the turn just finished and sets
// up the input of the next one. SetUp must install the fakes before a loop runs, and TearDown puts
// the seams and neighbours back, because all of that state is global.
class PauseLoops : public ::testing::Test {
  protected:
    // Video has to start before the event queue can be drained, and the queue is drained so that
    // events left by an earlier test do not reach this one's loop. A failed ASSERT here makes
    // gtest skip the test body, while TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(psx::platform::video_start()) << psx::platform::last_error();
        psx::platform::Event drop;
        while (psx::platform::poll_event(&drop)) {}
        ::host_keymap_load(nullptr);
        pause_test::install_fake_seams();
        pause_test::install_loop_world();
        savestate_menu_reset();
        savestate_panel_reset();
        host_pause_reset();
        host_osd_reset();
        // On-screen messages are timed by the scripted clock, so a message does not age while a
        // test merely takes long to run.
        host_osd_set_clock([] { return loop().now; });
    }
    // Clears the states first, then replaces the fakes, and stops video last, the reverse of
    // SetUp, which starts it first.
    void TearDown() override {
        host_osd_reset();
        savestate_menu_reset();
        savestate_panel_reset();
        savestate_seams_reset();
        pause_loops_reset();
        host_pause_reset();
        psx::platform::video_stop();
    }
    // The key code handed to the toggle tells the menu which key opened it, and that key must be
    // released before it can close the menu. A failed ASSERT leaves this helper but not the
    // calling test.
    static void open_menu(const char* key_name = "F7") {
        savestate_menu_toggle(static_cast<unsigned>(pause_test::key(key_name)));
        ASSERT_TRUE(savestate_menu_is_open());
    }
    // Pads the script with empty steps up to the given count and adds one that closes the menu.
    // With 2 steps and close_after(4), steps 2 and 3 do nothing and the fifth wait closes. A
    // script already that long gets the closing step right after its last one.
    static void close_after(size_t iterations) {
        while (loop().steps.size() < iterations) loop().steps.push_back([] {});
        // Clearing the flag directly skips the menu's own closing path, so this ending does not
        // put "Save states closed" on the screen and cannot be mistaken for a close by key or pad.
        loop().steps.push_back([] { savestate_menu_state().open = false; });
    }
};

// Turn 0 sees the opening key's down and repeat and ignores both. Step 0 then queues the release
// and a fresh press, which turn 1 takes as the close. That makes two waits and two presents, since
// the closing turn also presents and waits.
TEST_F(PauseLoops, TheOpeningKeyHeldDoesNotCloseButReleasedAndPressedAgainDoes) {
    open_menu();
    push_key("F7");                           // the key-down that opened it, seen again
    push_key("F7", true, 0, /*repeat=*/true); // held
    bool open_after_first = false;
    loop().steps = {[&] {
        open_after_first = savestate_menu_is_open();
        push_key("F7", false);
        push_key("F7");
    }};
    savestate_menu_host_pause_loop();
    EXPECT_TRUE(open_after_first);
    EXPECT_FALSE(savestate_menu_is_open());
    EXPECT_EQ(host_osd_last_text(), "Save states closed");
    EXPECT_EQ(host_osd_last_duration_ms(), 800u);
    EXPECT_EQ(loop().delays.size(), 2u);
    EXPECT_EQ(loop().delays[0], 8u);
    EXPECT_EQ(loop().presents, 2) << "each turn presents the held frame";
    EXPECT_EQ(freeze_heartbeat_paused(), 0) << "the watchdog hears the pause is over";
}

TEST_F(PauseLoops, HoldingRightMovesAtOnceThenEvery160MsAndWrapsFrom11To0) {
    open_menu();
    savestate_menu_select(10);
    loop().keys[psx::platform::scancode_from_name("Right")] = 1;
    std::vector<int> selected;
    // Step i runs in the wait that ends turn i, so selected[i] is the selection after the turn
    // that ran at 8 * i ms.
    for (int i = 0; i < 41; ++i) loop().steps.push_back([&] { selected.push_back(savestate_menu_state().selected); });
    close_after(41);
    savestate_menu_host_pause_loop();
    ASSERT_GE(selected.size(), 41u);
    // Turns run every 8 ms: the first move at once (11), the next at 160 ms (turn 20,
    // wrapping to 0) and at 320 ms (turn 40).
    EXPECT_EQ(selected[0], 11);
    EXPECT_EQ(selected[19], 11);
    EXPECT_EQ(selected[20], 0);
    EXPECT_EQ(selected[39], 0);
    EXPECT_EQ(selected[40], 1);
}

// The 160 ms repeat delay belongs to the direction being held. Turn 0 moves 4 to 5, turn 1 at 8 ms
// is too early for a repeat, and turn 2 at 16 ms moves back to 4 because Left is a new direction.
TEST_F(PauseLoops, LeftAfterRightMovesAtOnce) {
    open_menu();
    savestate_menu_select(4);
    const int right = psx::platform::scancode_from_name("Right"), left = psx::platform::scancode_from_name("Left");
    loop().keys[right] = 1;
    std::vector<int> selected;
    loop().steps = {
        [&] { selected.push_back(savestate_menu_state().selected); },
        [&] {
            selected.push_back(savestate_menu_state().selected);
            loop().keys[right] = 0;
            loop().keys[left] = 1;
        },
        [&] { selected.push_back(savestate_menu_state().selected); },
    };
    close_after(3);
    savestate_menu_host_pause_loop();
    EXPECT_EQ(selected, (std::vector<int>{5, 5, 4}));
}

TEST_F(PauseLoops, ShiftReturnSavesTheSlotAndClosesWithoutAMessage) {
    open_menu();
    savestate_menu_select(3);
    push_key("Return", true, psx::platform::kModShift);
    // A limit in case the key fails to close the menu. The single wait checked below shows that
    // Shift+Return closed it in the first turn, well before this step.
    close_after(3);
    savestate_menu_host_pause_loop();
    EXPECT_EQ(fake().calls, (std::vector<std::string>{"save 3"}));
    EXPECT_FALSE(savestate_menu_is_open());
    EXPECT_EQ(host_osd_last_text(), "") << "a save the menu started closes it silently";
    EXPECT_EQ(loop().delays.size(), 1u);
}

// Slots count from 0 in the code and from 1 on the screen, so slot 3 is reported as "Slot 4". The
// step records the open flag because the menu is closed by the script before the loop returns.
TEST_F(PauseLoops, ReturnOnAnEmptySlotSaysSoAndStaysOpen) {
    open_menu();
    savestate_menu_select(3);
    push_key("Return");
    bool open = false;
    loop().steps = {[&] { open = savestate_menu_is_open(); }};
    close_after(1);
    savestate_menu_host_pause_loop();
    EXPECT_TRUE(open);
    EXPECT_EQ(host_osd_last_text(), "Slot 4 is empty");
    EXPECT_EQ(host_osd_last_duration_ms(), 1200u);
    EXPECT_TRUE(fake().calls.empty());
}

// Both keys wait in the queue before the loop starts, and they are handled in the order they were
// pushed: the digit moves the selection to slot 6 before Return acts on it.
TEST_F(PauseLoops, ReturnOnAnExistingSlotLoadsIt) {
    fake().existing[6] = true;
    open_menu();
    push_key("7"); // digits pick slots: 7 is slot 6
    push_key("Return");
    close_after(3);
    savestate_menu_host_pause_loop();
    EXPECT_EQ(fake().calls, (std::vector<std::string>{"load 6"}));
    EXPECT_FALSE(savestate_menu_is_open());
}

TEST_F(PauseLoops, AReplayNameStopsAt96BytesAndBackspaceTakesAWholeCharacter) {
    fake().replays[0] = true;
    // The typed text is compared whole and its bytes are counted from zero, so the rename has to
    // begin with an empty name.
    fake().replay_names[0] = "";
    open_menu();
    push_key("Tab");
    push_key("F2");
    const std::string chunk(31, 'a');
    for (int i = 0; i < 3; ++i) pause_test::push_text(chunk.c_str()); // 93 bytes
    pause_test::push_text("b");                                       // 94
    // One character of two bytes that just fits: 94 + 2 = 96. Backspace must later remove both
    // bytes, or half a character would stay in the name.
    pause_test::push_text("\xC3\xA9");                                // 96
    pause_test::push_text("c");                                       // 97: refused
    std::string typed, after_backspace;
    loop().steps = {
        [&] {
            typed = savestate_menu_state().rename;
            push_key("Backspace");
        },
        [&] {
            after_backspace = savestate_menu_state().rename;
            push_key("Return");
        },
    };
    close_after(3);
    savestate_menu_host_pause_loop();
    EXPECT_EQ(typed, std::string(93, 'a') + "b\xC3\xA9");
    EXPECT_EQ(after_backspace, std::string(93, 'a') + "b");
    // Fatal, because the next line reads calls[0], which does not exist in an empty list.
    ASSERT_EQ(fake().calls.size(), 1u);
    EXPECT_EQ(fake().calls[0], "rename 0 " + std::string(93, 'a') + "b");
    EXPECT_EQ(savestate_panel_notice(), "Replay renamed");
    EXPECT_FALSE(savestate_menu_state().renaming);
}

TEST_F(PauseLoops, DeletingAReplayAsksForASecondPress) {
    fake().replays[2] = true;
    open_menu();
    savestate_menu_select(2);
    push_key("Tab");
    push_key("Delete");
    std::string first_notice;
    // A value that cannot be right, so the check for 0 fails if the step never runs.
    size_t calls_after_first = 99;
    loop().steps = {[&] {
        first_notice = savestate_panel_notice();
        calls_after_first = fake().calls.size();
        // The second press comes one turn after the first, once the notice and the still empty
        // call log have been recorded.
        push_key("Delete");
    }};
    close_after(2);
    savestate_menu_host_pause_loop();
    EXPECT_EQ(first_notice, "Press Delete / Triangle again to delete this replay");
    EXPECT_EQ(calls_after_first, 0u);
    EXPECT_EQ(fake().calls, (std::vector<std::string>{"delete 2"}));
    EXPECT_EQ(savestate_panel_notice(), "Replay deleted");
}

TEST_F(PauseLoops, CircleClosesAndTheOpeningShortcutMustBeReleasedFirst) {
    // Key code 0 stands for an opening without a keyboard key. Here the shortcut reported by the
    // neighbour is what must be let go first.
    savestate_menu_toggle(0);
    loop().shortcut = true; // still held from opening
    bool open_while_held = false;
    // Turn 0 runs with the shortcut held and stays open, turn 1 sees it released, and turn 2 sees
    // Circle and closes. That gives the three waits expected below, ahead of the closing step at
    // the fifth wait. The pad word is active low: a cleared bit is a pressed button.
    loop().steps = {
        [&] {
            open_while_held = savestate_menu_is_open();
            loop().shortcut = false;
        },
        [&] { loop().pad = static_cast<uint16_t>(~(1u << 13)); }, // Circle
    };
    close_after(4);
    savestate_menu_host_pause_loop();
    EXPECT_TRUE(open_while_held);
    EXPECT_FALSE(savestate_menu_is_open());
    EXPECT_EQ(loop().delays.size(), 3u);
    EXPECT_EQ(host_osd_last_text(), "Save states closed");
}

TEST_F(PauseLoops, PadShouldersSwitchTabsAndTriangleAndSquareActOnReplaysOnNewPressesOnly) {
    fake().replays[0] = true;
    open_menu();
    // Buttons are bits that read 0 while pressed, so each mask is all ones except for the one
    // button.
    const uint16_t l1 = static_cast<uint16_t>(~(1u << 10)), triangle = static_cast<uint16_t>(~(1u << 12)),
                   square = static_cast<uint16_t>(~(1u << 15));
    loop().pad = l1;
    bool replays_after_held_l1 = false;
    std::string notice_after_triangle;
    // Turn 0 takes L1 and switches to the replays, and turn 1 ignores it as held. Turn 2 takes
    // Triangle and asks, turn 3 sees no button, and turn 4 takes Triangle as a new press and
    // deletes. Turn 5 takes Square and exports. The release in between is needed, since a held
    // Triangle would not count as the second press.
    loop().steps = {
        [&] {}, // L1 still held: no second switch
        [&] {
            replays_after_held_l1 = savestate_menu_state().replays;
            loop().pad = triangle;
        },
        [&] {
            notice_after_triangle = savestate_panel_notice();
            loop().pad = 0xFFFF;
        },
        [&] { loop().pad = triangle; },
        [&] { loop().pad = square; },
    };
    close_after(6);
    savestate_menu_host_pause_loop();
    EXPECT_TRUE(replays_after_held_l1);
    EXPECT_EQ(notice_after_triangle, "Press Delete / Triangle again to delete this replay");
    EXPECT_EQ(fake().calls, (std::vector<std::string>{"delete 0", "export 0"}));
}

// In the first half turn 0 drops the repeat, and step 0 queues a real press that turn 1 passes to
// the toggle seam. The fake toggle clears rewind_open, which ends the loop after two turns.
TEST_F(PauseLoops, TheRewindKeyClosesTheRewindViewAndHeadlessTurnsOnlyPollAndSleep) {
    fake().rewind_open = true;
    push_key("F8", true, 0, /*repeat=*/true); // a repeat does nothing
    loop().steps = {[] { push_key("F8"); }};
    rewind_host_pause_loop();
    EXPECT_EQ(fake().calls, (std::vector<std::string>{"rewind toggle"}));
    EXPECT_EQ(loop().delays, (std::vector<uint32_t>{8, 8}));
    EXPECT_EQ(loop().presents, 2);

    // A fresh world sets the wait count back to zero, so the new script starts at its first step
    // and the earlier waits and presents are not counted again. The installed neighbours keep
    // working because they call loop() anew each time.
    loop() = pause_test::Loop{};
    loop().headless = true;
    fake().rewind_open = true;
    loop().steps = {[] {}, [] { fake().rewind_open = false; }};
    rewind_host_pause_loop();
    EXPECT_EQ(loop().delays, (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(loop().presents, 0);
}

// The pad's Start and Select normally close the view, but Return and Space can appear on the
// keyboard pad as those same buttons. While the key is held its button is not taken as a close, so
// one press cannot load and close at once. Circle has no such double and still closes beside
// Return.
TEST_F(PauseLoops, RewindNavigationTakesReturnAsLoadEvenWhenItIsAlsoTheKeyboardPadsStart) {
    struct Seen {
        int left, right, load, close;
        bool operator==(const Seen&) const = default;
    };
    // Static, so that a lambda without captures can write to it.
    static Seen seen;
    savestate_seams().rewind_nav_held = [](int l, int r, int a, int c, uint64_t) { seen = {l, r, a, c}; };
    const uint16_t start = static_cast<uint16_t>(~(1u << 3)), select = static_cast<uint16_t>(~(1u << 0)),
                   cross = static_cast<uint16_t>(~(1u << 14)), circle = static_cast<uint16_t>(~(1u << 13)),
                   left = static_cast<uint16_t>(~(1u << 7));
    struct Case {
        const char* what;
        const char* key; // held, or null
        uint16_t pad;
        Seen want;
    };
    const Case cases[] = {
        {"Return, which the keyboard pad also reports as Start", "Return", start, {0, 0, 1, 0}},
        {"Space with Select", "Space", select, {0, 0, 1, 0}},
        {"Start alone", nullptr, start, {0, 0, 0, 1}},
        {"Select alone", nullptr, select, {0, 0, 0, 1}},
        {"Escape", "Escape", 0xFFFF, {0, 0, 0, 1}},
        {"Circle beside Return still closes", "Return", circle, {0, 0, 1, 1}},
        {"Cross", nullptr, cross, {0, 0, 1, 0}},
        {"the pad's Left", nullptr, left, {1, 0, 0, 0}},
        {"the Right key", "Right", 0xFFFF, {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Keys stay held until they are cleared, so without this Return from the first case would
        // still be down in the cases after it.
        std::fill(std::begin(loop().keys), std::end(loop().keys), 0);
        if (c.key) loop().keys[psx::platform::scancode_from_name(c.key)] = 1;
        loop().pad = c.pad;
        // No case expects -1, so a poll that fails to call the seam fails the comparison instead
        // of passing on the previous case's values.
        seen = {-1, -1, -1, -1};
        rewind_poll_nav(loop().now);
        EXPECT_TRUE(seen == c.want) << seen.left << seen.right << seen.load << seen.close;
    }
}

// The second argument is true for a save and false for a load, and the result is 1 when the
// request is accepted. Slot 12 is the quick save, which netplay refuses even before asking who is
// host. Slots 0 to 11 need the host, and 13 is out of range. The log at the end holds one entry,
// so no refused request reached a seam, and the accepted one took the netplay path instead of the
// plain save.
TEST_F(PauseLoops, QuickLoadWithoutAQuickSaveAndBlockedTitlesAreRefused) {
    EXPECT_EQ(savestate_submit_slot(12, false), 0);
    EXPECT_EQ(host_osd_last_text(), "No quick save exists");
    fake().blocked = true;
    EXPECT_EQ(savestate_submit_slot(12, true), 0);
    EXPECT_EQ(host_osd_last_text(), "Save states are unavailable in this game mode");
    EXPECT_EQ(host_osd_last_duration_ms(), 1800u);
    fake().blocked = false;
    fake().netplay = true;
    EXPECT_EQ(savestate_submit_slot(12, true), 0);
    EXPECT_EQ(host_osd_last_text(), "Use the Save states menu during netplay");
    EXPECT_EQ(savestate_submit_slot(4, true), 0);
    EXPECT_EQ(host_osd_last_text(), "Save states are host-only in netplay");
    fake().host = true;
    EXPECT_EQ(savestate_submit_slot(4, true), 1);
    EXPECT_EQ(savestate_submit_slot(13, true), 0) << "no such slot";
    EXPECT_EQ(fake().calls, (std::vector<std::string>{"netplay save 4"}));
}

TEST_F(PauseLoops, ALoadOfAnExistingSlotArmsTheInputGuardFirst) {
    savestate_notices_reset();
    input_guard_reset();
    // The clock stands still at 5000, so no time passes for the guard between the load and the
    // check.
    input_guard_set_clock([] { return uint64_t{5000}; });
    EXPECT_FALSE(savestate_pads_held());
    fake().existing[12] = true;
    EXPECT_EQ(savestate_submit_slot(12, false), 1);
    EXPECT_EQ(fake().calls, (std::vector<std::string>{"load 12"}));
    EXPECT_TRUE(savestate_pads_held()) << "held buttons stay away from the game after the load";
    // The fixture's TearDown does not call these two resets, so the test clears the guard and its
    // fixed clock itself.
    savestate_notices_reset();
    input_guard_reset();
}

// Any state but 0 would do for the fake; what matters is that the toggle is refused with a message
// instead of opening the menu.
TEST_F(PauseLoops, TheMenuStaysShutWhileAReplayRuns) {
    fake().replay_state = 3;
    savestate_menu_toggle(0);
    EXPECT_FALSE(savestate_menu_is_open());
    EXPECT_EQ(host_osd_last_text(), "Save states are off while a replay records or plays");
}

// The reason is worked out anew at each sync. A guest is told about the host, becoming host clears
// the text, and a mode without save states is reported even to the host.
TEST_F(PauseLoops, TheOverlayNamesWhySaveStatesAreUnavailable) {
    open_menu();
    fake().netplay = true;
    savestate_menu_sync_overlay();
    EXPECT_EQ(savestate_panel_unavailable(), "ONLY THE NETPLAY HOST CAN SAVE OR LOAD");
    fake().host = true;
    savestate_menu_sync_overlay();
    EXPECT_EQ(savestate_panel_unavailable(), "");
    fake().savestates_supported = false;
    savestate_menu_sync_overlay();
    EXPECT_EQ(savestate_panel_unavailable(), "SAVE STATES ARE UNAVAILABLE IN THIS GAME MODE");
}

TEST_F(PauseLoops, TheFastForwardToggleAtMaxShowsLockedThenOff) {
    hotkeys_reset();
    frame_pacing_reset();
    setenv("PSX_FAST_FORWARD_SPEED", "max", 1);
    fast_forward_toggle_flip();
    EXPECT_EQ(host_osd_last_text(), "Fast forward: max (locked)");
    EXPECT_EQ(host_osd_last_duration_ms(), 900u);
    fast_forward_toggle_flip();
    EXPECT_EQ(host_osd_last_text(), "Fast forward: off");
    // The environment belongs to the whole process, so the variable is removed before the resets
    // or later tests would run with it.
    unsetenv("PSX_FAST_FORWARD_SPEED");
    hotkeys_reset();
    frame_pacing_reset();
}

TEST_F(PauseLoops, TheFpsToggleSaysOnAndOffAndClearsTheStatusLine) {
    fps_telemetry_reset();
    // A value inherited from the shell could otherwise decide the readout's starting state.
    unsetenv("PSX_FPS_TELEMETRY");
    fps_telemetry_toggle();
    EXPECT_EQ(host_osd_last_text(), "FPS readout on");
    EXPECT_EQ(host_osd_last_duration_ms(), 1500u);
    // Put there by hand, so that the empty status checked below shows that switching off cleared
    // it.
    host_osd_set_status("Game 60 FPS  1.00x");
    fps_telemetry_toggle();
    EXPECT_EQ(host_osd_last_text(), "FPS readout off");
    EXPECT_EQ(host_osd_status(), "");
    fps_telemetry_reset();
}

// The service fake counts before it calls this hook, so the pause is popped during the third turn.
// That turn still finishes with its wait, which gives three sleeps. Audio is paused once on entry
// and resumed once on exit, not at each turn.
TEST_F(PauseLoops, HeadlessTheHostPauseLoopNeverPresentsAndSleepsOneMillisecond) {
    loop().headless = true;
    ASSERT_EQ(psx_host_pause_push("debug"), 1);
    loop().service = [] {
        if (loop().services == 3) psx_host_pause_pop();
    };
    host_pause_loop();
    EXPECT_EQ(loop().services, 3);
    EXPECT_EQ(loop().presents, 0);
    EXPECT_EQ(loop().delays, (std::vector<uint32_t>{1, 1, 1}));
    EXPECT_EQ(fake().calls, (std::vector<std::string>{"audio paused", "audio resumed"}));
    EXPECT_EQ(freeze_heartbeat_paused(), 0);
}

TEST_F(PauseLoops, WithAWindowTheHostPauseLoopPresentsEachTurn) {
    ASSERT_EQ(psx_host_pause_push(nullptr), 1);
    bool paused_inside = false;
    // The heartbeat flag can be seen as 1 only while the loop runs, so it is read from inside a
    // turn and checked after the loop has returned.
    loop().service = [&] {
        paused_inside = freeze_heartbeat_paused() == 1;
        if (loop().services == 2) psx_host_pause_pop();
    };
    host_pause_loop();
    EXPECT_TRUE(paused_inside);
    EXPECT_EQ(loop().presents, 2);
    EXPECT_EQ(loop().delays, (std::vector<uint32_t>{8, 8}));
}

// Child: a window close while the save-state menu is open.
TEST_F(PauseLoops, DISABLED_WindowCloseChild) {
    // The DISABLED_ prefix keeps this out of ordinary runs, where the exit would take the whole
    // suite with it. The test below starts it by name.
    open_menu();
    psx::platform::Event quit;
    quit.kind = psx::platform::EventKind::Quit;
    ASSERT_TRUE(psx::platform::push_event(quit));
    // This callback runs on the way out of the process, so its output shows both that the exit
    // path was taken and which origin was recorded.
    host_exit_add_thread_stop([] { std::printf("[origin %s]", psx_crash_trace_exit_origin()); });
    savestate_menu_host_pause_loop();
    std::printf("[loop returned]");
}

TEST_F(PauseLoops, AWindowCloseInTheSaveStateLoopEndsTheProcessCleanly) {
    // Runs this same binary again, filtered down to the one disabled test. Exit status 0 does not
    // prove enough, because a child whose loop simply returned would pass and also exit with 0.
    // The two printed markers tell the cases apart.
    const auto child = vdz_test::run_child(
        {"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=PauseLoops.DISABLED_WindowCloseChild"},
        {"SDL_VIDEODRIVER=dummy"});
    EXPECT_EQ(child.exit_status, 0) << child.err;
    EXPECT_NE(child.out.find("[origin sdl_window_close]"), std::string::npos) << child.out;
    EXPECT_EQ(child.out.find("[loop returned]"), std::string::npos) << child.out;
}

// The software path: the held frame is the last picture with the on-screen display.
GpuDisplayInfo* fake_display(GpuDisplayInfo* out) {
    // A 320x240 picture that starts at VRAM row 256, the same area the test fills below. Fields
    // not named here stay zero.
    GpuDisplayInfo info{};
    info.vram_x = 0;
    info.vram_y = 256;
    info.width = 320;
    info.height = 240;
    info.screen_height = 240;
    if (out) *out = info;
    return out;
}

TEST_F(PauseLoops, OnTheSoftwarePathTheHeldFrameShowsTheLastPictureWithTheOsd) {
    auto& session = psx::startup::session_values();
    // A copy, not a reference: the settings are changed in place and must be put back at the end
    // for the other tests.
    const auto saved = session;
    // With both hardware presenters off, present_frame takes the software path, which the
    // software_presents count confirms.
    session.gl_presenter = false;
    session.vk_presenter = false;
    psx::platform::Window* window = psx::platform::window_create("held", 640, 480, true);
    ASSERT_NE(window, nullptr) << psx::platform::last_error();
    set_host_window(window);
    present_paths_reset();
    present_neighbours().display_info = fake_display;
    for (int row = 256; row < 256 + 240; ++row)
        for (int col = 0; col < 320; ++col) vram[row * 1024 + col] = 0x001F; // red
    present_frame();
    ASSERT_EQ(present_stats().software_presents, 1u);
    for (int row = 256; row < 256 + 240; ++row)
        for (int col = 0; col < 320; ++col) vram[row * 1024 + col] = 0x7C00; // blue, never presented

    // The message lasts 5000 ms on the scripted clock, which does not move here, so it is still
    // showing when the frame is drawn.
    host_osd_push("HELD FRAME", 5000);
    pause_loop_neighbours().present_held_frame = rewind_pause_present;
    rewind_pause_present();
    std::vector<uint32_t> argb;
    int w = 0, h = 0;
    ASSERT_TRUE(psx::platform::renderer_read_pixels(present_software_renderer(), &w, &h, &argb));
    ASSERT_EQ(w, 640);
    // The middle pixel of the 640x480 output. VRAM words hold red in the low five bits and blue in
    // the top ones, while the pixels read back are ARGB, so red is looked for in bits 16 to 23.
    const uint32_t centre = argb[240 * 640 + 320];
    EXPECT_GT((centre >> 16) & 0xFF, 200u) << std::hex << centre;
    EXPECT_LT(centre & 0xFF, 50u) << "the last picture, not what VRAM holds now";
    // The picture is one flat colour, so any pixel in this corner that differs from the centre
    // belongs to the message.
    int osd_pixels = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 300; ++x)
            if (argb[y * 640 + x] != centre) ++osd_pixels;
    EXPECT_GT(osd_pixels, 50) << "the message is drawn over the picture";

    present_paths_reset();
    present_neighbours_reset();
    // The global window pointer is cleared before the window is destroyed, so nothing can present
    // to a handle that is gone.
    set_host_window(nullptr);
    psx::platform::window_destroy(window);
    session = saved;
}

} // namespace

// A client of the debug server is answered while the host pause loop holds the guest: the
// loop polls the server at every turn.
TEST_F(PauseLoops, TheHostPauseLoopAnswersADebugClient) {
    static CPUState cpu{};
    // The last of the 32 control registers, which lets the reply check that the array is complete:
    // its value must stand directly before "gte_data".
    cpu.gte_ctrl[31] = 0x12345678u;
    debug_server_set_cpu(&cpu);
    const int port = vdz_test::free_loopback_port();
    debug_server_init(port);
    // The wait is replaced below because the client runs in real time. The usual fake would force
    // the pause open after some 2000 waits, perhaps before the reply arrived.
    loop().headless = true;
    // The turns wait for nothing: only the client's reply ends the pause.
    pause_loop_neighbours().delay_ms = [](uint32_t) { std::this_thread::yield(); };
    static std::atomic<bool> answered{false};
    // The static is initialised once per process, so a repeated run would start with true and end
    // the pause at once.
    answered = false;
    loop().service = [] {
        if (answered) psx_host_pause_pop();
    };
    std::string reply;
    // The request needs its own thread, since the loop that answers it blocks this one. The reply
    // is stored before the flag is set, so the pause cannot end before the answer is in.
    std::thread client([&] {
        reply = vdz_test::debug_request(port, "{\"cmd\":\"gte_state\",\"id\":21}\n").bytes;
        answered = true;
    });
    ASSERT_EQ(psx_host_pause_push("test"), 1);
    host_pause_loop();
    // The join must come before reply is read, as the client thread writes it.
    client.join();
    debug_server_shutdown();
    debug_server_set_cpu(nullptr);
    // rfind with position 0 can match at the start alone, so this checks that the reply begins
    // with the text.
    EXPECT_EQ(reply.rfind("{\"id\":21,\"ok\":true,\"gte_exec\":0,\"gte_ctrl\":[", 0), 0u) << reply;
    EXPECT_NE(reply.find("\"0x12345678\"],\"gte_data\""), std::string::npos) << reply;
}
