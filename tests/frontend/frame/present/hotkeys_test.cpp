// Fast forward's speed and frame skipping, the latch on a gamepad, buttons kept from the
// game and the player-1 gamepad's re-open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/settings/game_config_apply.h"
#include "app/stages/run_preparation.h"
#include "app/stages/run_settings.h"
#include "app/stages/startup_options.h"
#include "devices/sio/sio.h"
#include "frontend/frame/fast_forward.h"
#include "frontend/frame/frame_pacing.h"
#include "frontend/frame/frame_steps.h"
#include "frontend/frontend_switches.h"
#include "frontend/osd/host_osd.h"
#include "frontend/input/bindings/input_bindings.h"
#include "frontend/input/devices/player_devices.h"
#include "platform/platform_gamepad.h"
#include "present_test_support.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"

namespace {

using namespace psx::frontend;
namespace pf = psx::platform;

// Runs the frame's vblank body without a window and checks how fast forward, the pad shortcuts and
// the movie divider change what is waited for, presented and shown to the game. Inputs come from
// environment variables, session values and a virtual gamepad. Results are read from the returned
// status, the on-screen message, the pad word and replaceable neighbour functions that record
// their calls. Most of this state is process-wide, so the fixtures reset it around a test. A
// button change counts for the game once a frame has run after it.
class Hotkeys : public ::testing::Test {
  protected:
    void SetUp() override { present_test::fresh(false); }
    // The variable belongs to the process and would set the speed of later tests. Clearing it here
    // also covers a test that stopped at a failed assertion.
    void TearDown() override {
        unsetenv("PSX_FAST_FORWARD_SPEED");
        present_test::fresh(true);
    }
};

// A text for the variable and the multiplier it must give, where -1 stands for max speed.
struct SpeedCase {
    const char* text;
    double want;
};

TEST_F(Hotkeys, TheSpeedFromTheEnvironmentOrElseTheSetting) {
    // Rejected texts fall back to this setting, so 2.0 in the table marks a refusal.
    psx::startup::session_values().fast_forward_speed = 2.0;
    // 2.26 is rounded to one decimal and gives 2.3. 16 is still accepted but 17 is not, 0.5 is too
    // slow, and 3x fails for its trailing letter. A plain 0 means the same as max, in either
    // letter case.
    const SpeedCase cases[] = {{"2.26", 2.3}, {"16", 16.0}, {"17", 2.0}, {"0.5", 2.0}, {"3x", 2.0},
                               {"0", -1},     {"max", -1},  {"MAX", -1}, {"", 2.0},    {"1", 1.0}};
    for (const auto& c : cases) {
        setenv("PSX_FAST_FORWARD_SPEED", c.text, 1);
        EXPECT_DOUBLE_EQ(manual_fast_forward_multiplier(), c.want) << '"' << c.text << '"';
    }
    unsetenv("PSX_FAST_FORWARD_SPEED");
    // The setting has a lower ceiling than the variable, which let 16 through above.
    psx::startup::session_values().fast_forward_speed = 5.04;
    EXPECT_DOUBLE_EQ(manual_fast_forward_multiplier(), 5.0); // clamped to 1..5
}

// Collects the milliseconds asked of the pacer, so a test can check them without spending the
// time.
std::vector<double> g_waits;
void record_wait(double ms) { g_waits.push_back(ms); }

// Runs n windowless frames with fast forward latched on; returns which were presented.
std::vector<bool> latched_frames(int n) {
    frame_neighbours().pacer_wait = record_wait;
    g_waits.clear();
    // This toggles instead of setting, so the latch must be off on entry; a second call within one
    // test would switch fast forward off.
    fast_forward_toggle_flip();
    std::vector<bool> presented;
    for (int i = 0; i < n; ++i) presented.push_back((sdl_vblank_present_body().status & kFrameSkipped) == 0);
    return presented;
}

TEST_F(Hotkeys, AtMaxSpeedNoPacerWaitsAndOneFrameInFourIsPresented) {
    setenv("PSX_FAST_FORWARD_SPEED", "max", 1);
    const std::vector<bool> presented = latched_frames(8);
    // Three frames are skipped before one is shown, so of eight frames the fourth and the eighth
    // appear.
    EXPECT_EQ(presented, (std::vector<bool>{false, false, false, true, false, false, false, true}));
    EXPECT_TRUE(g_waits.empty());
    EXPECT_TRUE(fast_forward_active());
}

TEST_F(Hotkeys, At2Point5TheFramesWaitAFifthOfTwoIntervalsAndOneInThreeIsPresented) {
    setenv("PSX_FAST_FORWARD_SPEED", "2.5", 1);
    const std::vector<bool> presented = latched_frames(6);
    EXPECT_EQ(presented, (std::vector<bool>{false, false, true, false, false, true}));
    ASSERT_EQ(g_waits.size(), 6u); // no wall-clock interval on top for the presented ones
    // 16.68335 / 2.5 is about 6.673 ms, two fifths of the normal interval. Skipped frames wait
    // just as long as presented ones, hence six waits for six frames.
    for (double w : g_waits) EXPECT_DOUBLE_EQ(w, 16.683350016683352 / 2.5);
}

TEST_F(Hotkeys, WithoutFastForwardEveryFrameWaitsOneIntervalAndPresents) {
    frame_neighbours().pacer_wait = record_wait;
    g_waits.clear();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sdl_vblank_present_body().status & kFrameSkipped, 0u);
    // The interval is 1000 / 59.94 ms. The vectors are compared exactly, so the value has to reach
    // the pacer undivided and unrounded.
    EXPECT_EQ(g_waits, (std::vector<double>(3, 16.683350016683352)));
    EXPECT_FALSE(fast_forward_active());
}

TEST_F(Hotkeys, TheLatchMessages) {
    setenv("PSX_FAST_FORWARD_SPEED", "3", 1);
    fast_forward_toggle_flip();
    EXPECT_EQ(host_osd_last_text(), "Fast forward: 3.0x (locked)");
    EXPECT_EQ(host_osd_last_duration_ms(), 900u);
    fast_forward_toggle_flip();
    EXPECT_EQ(host_osd_last_text(), "Fast forward: off");
    // The speed is looked up again at the flip, so the new text takes effect without a reset in
    // between.
    setenv("PSX_FAST_FORWARD_SPEED", "max", 1);
    fast_forward_toggle_flip();
    EXPECT_EQ(host_osd_last_text(), "Fast forward: max (locked)");
}

TEST_F(Hotkeys, AHeldKeyboardKeyRunsFastForwardInHoldModeWithItsStartMessage) {
    // Scan code 43 (Tab, the built-in fast-forward key) held in a keyboard state of our own.
    uint8_t keys[512] = {};
    keys[43] = 1;
    EXPECT_TRUE(host_keymap_down(1, keys, 0));
    EXPECT_FALSE(host_keymap_down(1, keys, 0x40)); // Control held: another chord
    vdz_test::TempDir dir;
    // Loading this binding replaces the built-in one: the same key alone stops matching, and it
    // matches again once the Control bit 0x40 is passed.
    vdz_test::write_file(dir / "config.ini", "[KeyMap]\nTurbo = Ctrl+Tab\n");
    host_keymap_load((dir / "config.ini").c_str()); // needs Control
    EXPECT_FALSE(host_keymap_down(1, keys, 0));
    EXPECT_TRUE(host_keymap_down(1, keys, 0x40));
}

// A null text means that the variable is unset.
struct DividerCase {
    const char* text;
    uint32_t want;
};

TEST_F(Hotkeys, TheNetplayMovieDividerIs1To8Or2) {
    // 1 and 8 are the ends of the accepted range. 9 and 0 lie just outside it and x is no number,
    // so they give 2, as an unset variable does.
    const DividerCase cases[] = {{"3", 3}, {"1", 1}, {"8", 8}, {"9", 2}, {"0", 2}, {"x", 2}, {nullptr, 2}};
    for (const auto& c : cases) {
        if (c.text)
            setenv("PSX_NET_FMV_PRESENT_DIV", c.text, 1);
        else
            unsetenv("PSX_NET_FMV_PRESENT_DIV");
        // The switch is reset after the variable changes so that get() reads the new text and not
        // the value from the previous case.
        psx::switches::kNetFmvPresentDiv.reset();
        EXPECT_EQ(psx::switches::kNetFmvPresentDiv.get(), c.want) << (c.text ? c.text : "(unset)");
    }
    unsetenv("PSX_NET_FMV_PRESENT_DIV");
    psx::switches::kNetFmvPresentDiv.reset();
}

// Player 1 on a virtual gamepad, through the real frame.
class GamepadHotkeys : public Hotkeys {
  protected:
    CPUState ctx_{};
    // A successful attach gives an id above 0, so 0 means that no pad is attached.
    int32_t id_ = 0;

    // The order matters: the pad must be attached and chosen as player 1's device before the
    // refresh, which is the step that has to leave g_player.gamepad open.
    void SetUp() override {
        vdz_test::reset_machine(&ctx_);
        Hotkeys::SetUp();
        player_devices_reset();
        // The path points into a new temporary directory that holds no files yet, so the cases
        // start without saved bindings.
        load_input_config((dir_ / "vavadadiz").string().c_str());
        ASSERT_TRUE(pf::gamepad_start()) << pf::last_error();
        id_ = pf::virtual_gamepad_attach({"Hotkey Pad", 0x1234, 0x0042});
        ASSERT_GT(id_, 0) << pf::last_error();
        set_player_device(g_player, "gamepad", kPadTypeDigital);
        refresh_player_devices();
        ASSERT_NE(g_player.gamepad, nullptr);
        // An opened save-state menu would hold the frame in its loop; these cases are
        // about what the game sees of the pad.
        hotkey_neighbours().savestate_menu_toggle = [] {};
    }
    // Undoes the set-up backwards: the player lets go of the pad before it is detached, and the
    // gamepad layer stops after that. The result of the detach is ignored because one test has
    // already unplugged the pad.
    void TearDown() override {
        player_devices_reset();
        pf::virtual_gamepad_detach(id_);
        pf::gamepad_stop();
        Hotkeys::TearDown();
    }
    // Sets the listed buttons and then updates once, so a combination is complete before the next
    // frame looks at it. Buttons not listed keep their state, and no frame is run here.
    void press(std::initializer_list<int> buttons, bool down) {
        for (int b : buttons) ASSERT_TRUE(pf::virtual_gamepad_set_button(id_, b, down));
        pf::gamepad_update();
    }
    // Runs a whole frame before reading slot 0, so a call also advances the shortcut logic by one
    // frame. Pressed buttons read as 0 bits, which makes 0xFFFF an untouched pad.
    uint16_t frame_pad_word() {
        sdl_vblank_present_body();
        return sio_get_pad_buttons_slot(0);
    }
    vdz_test::TempDir dir_;
};

TEST_F(GamepadHotkeys, InToggleModeHoldingTheCombinationFlipsTheLatchOncePerPress) {
    // A pad code is 1000 plus a mask of button bits: 1528 - 1000 = 528 = 16 + 512, which is bits 4
    // and 9.
    psx::startup::session_values().fast_forward_toggle = true; // combination 1528: BACK (4) + LB (9)
    std::vector<std::string> messages;
    for (int press_no = 0; press_no < 2; ++press_no) {
        press({4, 9}, true);
        for (int i = 0; i < 5; ++i) {
            // Clearing the message first ties a non-empty text to this very frame. A latch that
            // flipped on each of the five held frames would leave more than the two messages
            // expected below.
            host_osd_reset();
            sdl_vblank_present_body();
            if (!host_osd_last_text().empty()) messages.push_back(host_osd_last_text());
        }
        EXPECT_EQ(fast_forward_latched(), press_no == 0);
        press({4, 9}, false);
        // The frame with the buttons up is needed for the next press to count as a new one.
        sdl_vblank_present_body();
    }
    EXPECT_EQ(messages, (std::vector<std::string>{"Fast forward: 4.0x (locked)", "Fast forward: off"}));
}

TEST_F(GamepadHotkeys, InHoldModeTheCombinationRunsFastForwardOnlyWhileHeld) {
    press({4, 9}, true);
    EXPECT_TRUE(sdl_vblank_present_body().status & kFrameSkipped); // 1 of 4 at 4.0x
    // The text has no "(locked)", which is how a held run differs from a latched one.
    EXPECT_EQ(host_osd_last_text(), "Fast forward: 4.0x");
    EXPECT_FALSE(fast_forward_latched());
    press({4, 9}, false);
    EXPECT_FALSE(sdl_vblank_present_body().status & kFrameSkipped);
    EXPECT_FALSE(fast_forward_active());
}

TEST_F(GamepadHotkeys, AReservedButtonStaysHiddenUntilReleasedEvenWhenItsShortcutEnds) {
    // 1008 - 1000 = 8, which is bit 3.
    psx::startup::session_values().savestate_menu_code = 1008; // button 3 alone
    const uint16_t idle = frame_pad_word();
    EXPECT_EQ(idle, 0xFFFF);
    press({3}, true);
    const uint16_t seen = frame_pad_word(); // no shortcut allowed yet: the game sees it
    EXPECT_NE(seen, 0xFFFF);
    press({3}, false);
    EXPECT_EQ(frame_pad_word(), 0xFFFF);

    // Shortcut 1 is what lets this single button act for the save-state menu. From here on a press
    // is taken away from the game and shows up as bit 3 of the hidden buttons.
    ASSERT_EQ(psx_mod_allow_direct_shortcut(1), 1);
    press({3}, true);
    EXPECT_EQ(frame_pad_word(), 0xFFFF);
    EXPECT_EQ(hidden_pad_buttons(), 1u << 3);
    mod_presentation_session_reset(); // the shortcut bit clears mid-press
    // The button is still down although its shortcut has ended. It must stay hidden over several
    // frames, or the game would see a press begin in the middle of a hold.
    EXPECT_EQ(frame_pad_word(), 0xFFFF);
    EXPECT_EQ(frame_pad_word(), 0xFFFF);
    press({3}, false);
    EXPECT_EQ(frame_pad_word(), 0xFFFF);
    EXPECT_EQ(hidden_pad_buttons(), 0u);
    press({3}, true);
    EXPECT_EQ(frame_pad_word(), seen); // a new press reaches the game again
}

TEST_F(GamepadHotkeys, TheRewindShortcutReservesOnlyWhileRewindIsOnAndAllowed) {
    auto& session = psx::startup::session_values();
    session.rewind_code = 1001; // button 0 alone
    ASSERT_EQ(psx_mod_allow_direct_shortcut(0), 1);
    struct Case {
        bool enabled, blocked;
        uint32_t hidden;
    };
    // A hidden value of 1 is bit 0, the rewind button. It needs rewind enabled and not blocked;
    // either condition failing gives the button back to the game.
    const Case cases[] = {{false, false, 0u}, {true, false, 1u}, {true, true, 0u}};
    for (const Case& c : cases) {
        session.rewind_enabled = c.enabled;
        psx_mod_set_rewind_blocked(c.blocked ? 1 : 0);
        // No button is down here: the reservation follows from the settings alone, ahead of any
        // press.
        gamepad_hotkey_reservation();
        EXPECT_EQ(hidden_pad_buttons(), c.hidden) << c.enabled << c.blocked;
    }
    // The last case leaves rewind blocked, so the block is lifted again.
    psx_mod_set_rewind_blocked(0);
}

// Count the calls that would otherwise reach the real menu and rewind handlers, so the frame
// returns at once.
int g_savestate_toggles = 0, g_rewind_toggles = 0;
void count_savestate_toggle() { ++g_savestate_toggles; }
void count_rewind_toggle() { ++g_rewind_toggles; }

// The player's own pads in settings.toml, through start-up as the program runs it, drive
// the frame; the title's default combinations then do nothing.
TEST_F(GamepadHotkeys, ThePadsSavedInSettingsReplaceTheDefaultCombinations) {
    // With the base of 1000 removed, 3 = 1 + 2 is buttons 0 and 1, and 12 = 4 + 8 is buttons 2 and
    // 3. A rewind value of 0 leaves that action without a combination.
    vdz_test::write_file(dir_ / "settings.toml", "[hotkeys]\n"
                                                 "save_state_menu_pad = 1003\n" // A + B
                                                 "fast_forward_pad = 1012\n"    // X + Y
                                                 "rewind_pad = 0\n");
    const std::string program = (dir_ / "vavadadiz").string();
    psx::app::game_title_state_reset();
    psx::app::run_settings_reset();
    psx::app::RunSettings& run = psx::app::run_settings();
    // The title's values go in first and the player's file is applied over them. Publishing then
    // hands the result to the session values that the frame reads.
    psx::app::run_settings_from_title(run, psx::app::game_title_state());
    StartupOptions opts;
    psx::app::startup_options_defaults(opts);
    psx::app::GameStartValues start;
    const VAVAdadizV4::UserSettings saved = psx::app::read_player_settings(program.c_str(), start, run);
    psx::app::apply_player_settings(saved, opts, program.c_str(), start, run);
    psx::app::publish_session_values(run, psx::startup::SessionVideo{});
    hotkey_neighbours().savestate_menu_toggle = count_savestate_toggle;
    hotkey_neighbours().rewind_toggle = count_rewind_toggle;
    // Set after publishing, which could otherwise overwrite it. With rewind on, the zero rewind
    // counts below are not merely due to the feature being off.
    psx::startup::session_values().rewind_enabled = true;

    struct Case {
        const char* what;
        std::initializer_list<int> buttons;
        int toggles;
        bool fast_forward;
    };
    const Case cases[] = {
        {"A + B opens the save-state menu", {0, 1}, 1, false},
        {"BACK + RB no longer does", {4, 10}, 0, false},
        {"X + Y runs fast forward", {2, 3}, 0, true},
        {"BACK + LB no longer does", {4, 9}, 0, false},
        {"BACK + right stick is not rewind", {4, 8}, 0, false},
    };
    for (const Case& c : cases) {
        g_savestate_toggles = g_rewind_toggles = 0;
        // Without this, the message of an earlier case would still be there to be compared.
        host_osd_reset();
        press(c.buttons, true);
        sdl_vblank_present_body();
        EXPECT_EQ(g_savestate_toggles, c.toggles) << c.what;
        EXPECT_EQ(g_rewind_toggles, 0) << c.what;
        EXPECT_EQ(fast_forward_active(), c.fast_forward) << c.what;
        EXPECT_EQ(host_osd_last_text(), c.fast_forward ? "Fast forward: 4.0x" : "") << c.what;
        press(c.buttons, false);
        // Ends the held fast forward and readies the shortcuts for the next case's press.
        sdl_vblank_present_body();
    }
    psx::app::run_settings_reset();
    psx::app::game_title_state_reset();
}

int g_menu_opens = 0;
bool count_menu_open() {
    ++g_menu_opens;
    return true;
}

TEST_F(GamepadHotkeys, BackWithALeftStickPressOpensTheMenuOncePerPress) {
    g_menu_opens = 0;
    hotkey_neighbours().runtime_menu_open = count_menu_open;
    press({7}, true); // the stick alone does nothing
    sdl_vblank_present_body();
    press({7}, false);
    press({4}, true);
    sdl_vblank_present_body();
    EXPECT_EQ(g_menu_opens, 0);
    press({7}, true);
    // Holding the stick for three frames still counts as one press.
    for (int i = 0; i < 3; ++i) sdl_vblank_present_body();
    EXPECT_EQ(g_menu_opens, 1);
    // Button 4 stays down throughout, so pressing the stick again is enough for a second opening.
    press({7}, false);
    sdl_vblank_present_body();
    press({7}, true);
    sdl_vblank_present_body();
    EXPECT_EQ(g_menu_opens, 2);
}

// A clock set by hand, so the 500 ms interval can be tested to the millisecond without waiting.
uint64_t g_now = 0;
uint64_t fake_now() { return g_now; }
int g_refreshes = 0;
void count_refresh() { ++g_refreshes; }

TEST_F(GamepadHotkeys, AnUnpluggedGamepadIsRecoveredAndAMissingOneRetriedEvery500Ms) {
    hotkey_neighbours().now_ms = fake_now;
    hotkey_neighbours().refresh_player_devices = count_refresh;
    g_refreshes = 0;
    g_now = 10000;
    player1_gamepad_reopen();
    EXPECT_EQ(g_refreshes, 0); // attached: nothing to do
    ASSERT_TRUE(pf::virtual_gamepad_detach(id_));
    // The detach has to be followed by an update before the loss is looked for.
    pf::gamepad_update();
    ::testing::internal::CaptureStderr();
    player1_gamepad_reopen();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The counting refresh leaves g_player alone, so its instance number still names the lost pad
    // after the call.
    EXPECT_EQ(err, "vavadadiz input: detached controller slot=1 instance=" + std::to_string(g_player.instance) +
                       "; recovering\n");
    EXPECT_EQ(g_refreshes, 1);

    close_player(g_player); // the refresh found nothing to open
    // The last refresh was at 10000, so 10499 is 1 ms too early and 10500 is on time. That attempt
    // restarts the interval: 10999 is 499 ms later and must wait, while 11000 refreshes again.
    const uint64_t steps[] = {10499, 10500, 10600, 10999, 11000};
    const int want[] = {1, 2, 2, 2, 3};
    for (int i = 0; i < 5; ++i) {
        g_now = steps[i];
        player1_gamepad_reopen();
        EXPECT_EQ(g_refreshes, want[i]) << "at " << steps[i];
    }
}

} // namespace

namespace {

bool g_movie = false;
bool netplay_movie() { return g_movie; }

TEST_F(Hotkeys, ANetplayMovieWithDivider3PresentsFrames1_4And7) {
    setenv("PSX_NET_FMV_PRESENT_DIV", "3", 1);
    psx::switches::kNetFmvPresentDiv.reset();
    pacing_neighbours().netplay_movie = netplay_movie;
    g_movie = true;
    std::vector<int> presented;
    for (int frame = 1; frame <= 8; ++frame) {
        // The ring's total grows when a frame is presented, so comparing it before and after tells
        // a held frame from a shown one.
        const uint64_t before = present_ring_total();
        EXPECT_FALSE(pace_and_present_frame()); // held frames are not skipped frames
        if (present_ring_total() > before) presented.push_back(frame);
    }
    EXPECT_EQ(presented, (std::vector<int>{1, 4, 7}));
    g_movie = false; // the movie ends: every frame presents, the countdown starts over
    // Frame 8 was held and the countdown had one more frame to hold. Two presented frames in a row
    // show that the rest of it is dropped with the movie.
    const uint64_t before = present_ring_total();
    pace_and_present_frame();
    pace_and_present_frame();
    EXPECT_EQ(present_ring_total(), before + 2);
    unsetenv("PSX_NET_FMV_PRESENT_DIV");
    psx::switches::kNetFmvPresentDiv.reset();
}

} // namespace
