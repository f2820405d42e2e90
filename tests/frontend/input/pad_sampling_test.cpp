// Each frame's step into port 1: replays and forced words, the resolved pad of a virtual
// gamepad, the pad record's path into the port, PSX_HOLD_PADS, the mode toggle, the
// neGcon, the PS1 mouse, the GunCon, the gamepad shortcut codes and the input guard.
// SDL runs on its dummy video driver; the pointer, which that driver cannot move, and the
// replay, which this build never plays, are stood in for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devices/sio/sio.h"
#include "devices/sio/sio_state.h"
#include "frontend/frame/frame_steps.h"
#include "frontend/host_hooks.h"
#include "frontend/osd/host_osd.h"
#include "frontend/session/host_window.h"
#include "frontend/frame/frame_pacing.h"
#include "frontend/input/hotkeys/hotkeys.h"
#include "frontend/input/bindings/input_bindings.h"
#include "frontend/input/devices/player_devices.h"
#include "frontend/input/pads/input_guard.h"
#include "frontend/input/bindings/keybinds.h"
#include "frontend/input/mods/mod_controller_presentation.h"
#include "frontend/input/mods/mod_controller_sources.h"
#include "frontend/session/mod_presentation.h"
#include "frontend/input/pads/pad_input.h"
#include "frontend/input/pads/pad_sampling.h"
#include "frontend/input/pads/pad_sampling_pointer.h"
#include "platform/platform_gamepad.h"
#include "platform/platform_pointer.h"
#include "machine/cpu/cpu_state.h"
#include "startup/session_values.h"
#include "support/temp_dir.h"
#include "mod_release_steps.h"
#include "virtual_pad_steps.h"
#include "support/test_bios_backend.h"

namespace {

using namespace psx::frontend;
namespace pf = psx::platform;
using vdz_test::set_axis;
using vdz_test::set_button;
using psx::sio::g_sio;

// Button and axis numbers as the virtual pad takes them. The button numbers also serve as bit
// positions in the shortcut combination codes, where kDpUp adds 1 << 11.
constexpr int kSouth = 0, kBack = 4, kStart = 6, kDpUp = 11;
constexpr int kLeftX = 0, kLeftY = 1, kLeftTrigger = 4;

// Reads the port back as left X, left Y, right X, right Y. Returning a vector lets one EXPECT_EQ
// compare all four bytes and print them on a mismatch.
std::vector<uint8_t> sticks_of_port1() {
    uint8_t s[4] = {};
    sio_get_pad_sticks(0, s);
    return {s[0], s[1], s[2], s[3]};
}

// Stand-ins for the replay and the pointer.
int g_replay_owns = 0;
// The hook stays installed for the whole test and reads the flag on each call, so a test hands
// port 1 to the replay just by setting g_replay_owns.
int replay_owns() { return g_replay_owns; }
int32_t replay_word() { return 0xBEEF; }
// The low byte is left X, so the port must show 0x11, 0x22, 0x33, 0x44 in that order.
uint32_t replay_sticks() { return 0x44332211u; }

uint64_t g_now = 0;
// The input guard's clock. It moves only when a test writes g_now, which makes limits such as 89
// against 90 ms exact.
uint64_t fake_now() { return g_now; }

// Mixes what a test dictates (focus, motion, position, window size, ranges) with what the sampling
// code leaves behind (relative, cursor_changes). SetUp assigns a fresh one, so nothing carries
// over between tests.
struct FakePointer {
    bool focused = true;
    bool relative_allowed = true;
    bool relative = false;
    float dx = 0, dy = 0;
    uint32_t buttons = 0;
    float x = 0, y = 0;
    int width = 640, height = 480;
    std::vector<bool> cursor_changes; // true: crosshair
    // All zeros means no reported range, and the aim then works with its default one.
    uint32_t ranges[4] = {};          // x1, x2, y1, y2
    int pal = 0;
};
FakePointer g_ptr;
uint32_t g_mouse_buttons = 0; // keybinds' mouse buttons: bit n is button n + 1

// A non-null token that satisfies a null check. It points at a FakePointer, so it must not be
// dereferenced or passed to a real window call.
pf::Window* fake_window() { return reinterpret_cast<pf::Window*>(&g_ptr); }
bool fake_size(int* w, int* h) {
    *w = g_ptr.width;
    *h = g_ptr.height;
    return true;
}
bool fake_focused() { return g_ptr.focused; }
// Stores and returns what was granted, not what was asked for. Focus plays no part here, so a
// refusal for lack of focus has to come from the sampling code itself.
bool fake_set_relative(bool on) { return g_ptr.relative = on && g_ptr.relative_allowed; }
// The motion is not consumed by reading it: every call returns the same dx and dy until the test
// changes them, so two samples in a row see the same movement twice.
uint32_t fake_motion(float* dx, float* dy) {
    *dx = g_ptr.dx;
    *dy = g_ptr.dy;
    return g_ptr.buttons;
}
// Returns no buttons, so the GunCon's trigger and buttons in these tests come from g_mouse_buttons
// by way of the key bindings.
uint32_t fake_position(float* x, float* y) {
    *x = g_ptr.x;
    *y = g_ptr.y;
    return 0;
}
// Logs calls rather than the last state, which lets a test tell one change of cursor from a
// repeated one.
void fake_crosshair(bool on) { g_ptr.cursor_changes.push_back(on); }
void fake_ranges(uint32_t* x1, uint32_t* x2, uint32_t* y1, uint32_t* y2) {
    *x1 = g_ptr.ranges[0], *x2 = g_ptr.ranges[1], *y1 = g_ptr.ranges[2], *y2 = g_ptr.ranges[3];
}
int fake_pal() { return g_ptr.pal; }
uint32_t fake_mouse_buttons() { return g_mouse_buttons; }

uint32_t g_policy_answer = 0;
// Ignores the query and returns whatever the test last stored, valid mode or not.
uint32_t answer_policy(const void*, void*) { return g_policy_answer; }

// Runs each test from reset process-wide state with fake neighbours in place. Most tests then pick
// a device for player 1, run one frame step and read the result back from the port.
class PadSampling : public ::testing::Test {
  protected:
    CPUState ctx_{};
    std::vector<int32_t> pads_;

    void SetUp() override {
        vdz_test::reset_machine(&ctx_);
        psx::startup::session_values_reset();
        player_devices_reset();
        mod_controller_presentation_reset();
        mod_presentation_reset();
        mod_controller_source_reset();
        mod_pad_transform_reset();
        hotkeys_reset();
        frame_pacing_reset();
        pad_sampling_reset();
        input_guard_reset();
        psx_host_set_ui_capture(0);
        // The config path lies in a fresh temporary directory, so the bindings do not depend on
        // the settings of whoever runs the test.
        vdz_test::TempDir dir;
        load_input_config((dir / "vavadadiz").string().c_str());
        ASSERT_TRUE(pf::gamepad_start()) << pf::last_error();
        // The session's one release frame of the mod source and transform resets.
        settle_mod_release();

        g_replay_owns = 0;
        pad_sampling_neighbours().replay_owns_p1 = replay_owns;
        pad_sampling_neighbours().replay_pad = replay_word;
        pad_sampling_neighbours().replay_sticks = replay_sticks;

        g_ptr = FakePointer{};
        PointerNeighbours& n = pointer_neighbours();
        n.window = fake_window;
        n.window_size = fake_size;
        n.window_focused = fake_focused;
        n.set_relative = fake_set_relative;
        n.relative_motion = fake_motion;
        n.position = fake_position;
        n.set_crosshair = fake_crosshair;
        n.crtc_ranges = fake_ranges;
        n.video_is_pal = fake_pal;
        g_mouse_buttons = 0;
        keybinds_neighbours().mouse_buttons = fake_mouse_buttons;
        g_now = 10000;
        input_guard_set_clock(fake_now);
    }
    // The environment variable and the frontend state belong to the process, so whatever is left
    // here would reach the next test.
    void TearDown() override {
        unsetenv("PSX_HOLD_PADS");
        pad_sampling_reset();
        input_guard_reset();
        keybinds_reset();
        hotkeys_reset();
        frame_pacing_reset();
        mod_presentation_reset();
        player_devices_reset();
        // Virtual pads have to be detached while the gamepad subsystem still runs, hence before
        // gamepad_stop.
        for (int32_t id : pads_) pf::virtual_gamepad_detach(id);
        pf::gamepad_stop();
    }
    static void settle_mod_release() { vdz_test::settle_mod_release(); }
    // The id is kept so that TearDown can detach the pad. The check is an EXPECT because gtest's
    // ASSERT macros cannot be used in a function that returns a value.
    int32_t attach_pad() {
        const int32_t id = pf::virtual_gamepad_attach({"Pad", 0x1234, 1});
        EXPECT_GT(id, 0) << pf::last_error();
        pads_.push_back(id);
        return id;
    }
    // The pad is attached before the device is chosen, so that refresh_player_devices finds a
    // gamepad to open for the player.
    int32_t gamepad_player(int32_t pad_type) {
        const int32_t id = attach_pad();
        psx::startup::session_values().pad_mode_locked = true; // the player's mode, not the port's
        set_player_device(g_player, "gamepad", pad_type);
        refresh_player_devices();
        return id;
    }
    // With the mode locked as for the gamepad player, pad_type alone decides between analog and
    // digital, whatever mode the port is in.
    static void keyboard_player(int32_t pad_type) {
        psx::startup::session_values().pad_mode_locked = true;
        set_player_device(g_player, "keyboard", pad_type);
        refresh_player_devices();
    }
};

// The pad record into the port.

TEST_F(PadSampling, ANegconRecordSetsTwistAndIIILAndLeavesThePadType) {
    // The port starts as an analog pad so that a change of type by the type 3 record would show.
    sio_set_pad_type(0, 1, 0x80, 0x80, 0x80, 0x80);
    // For a neGcon the four stick bytes carry other values: lx is the twist (0x40), ly is L
    // (0x10), rx is I (0x20) and ry is II (0x30). Only the twist may show up among the port's
    // sticks.
    const PsxNetPad pad{0xFFFE, 0x40, 0x10, 0x20, 0x30, 3, 1};
    psx_pad_update_input(0, &pad);
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFFE);
    EXPECT_EQ(sticks_of_port1(), (std::vector<uint8_t>{0x40, 0x80, 0x80, 0x80}));
    uint16_t i_ii = 0;
    uint8_t l = 0;
    sio_get_pad_negcon(0, &i_ii, &l);
    EXPECT_EQ(i_ii, 0x3020) << "I 0x20 in the low byte, II 0x30";
    EXPECT_EQ(l, 0x10);
    EXPECT_EQ(sio_get_pad_analog(0), 1) << "the type is not touched";

    // Another port or no record: nothing changes.
    const PsxNetPad other{0x0000, 1, 2, 3, 4, 1, 1};
    // Both entry points must ignore a port other than 0 and a null record. The record holds all
    // buttons pressed and other stick values, so a stray write could not go unnoticed.
    psx_pad_update_input(1, &other);
    psx_pad_apply_to_sio(1, &other);
    psx_pad_update_input(0, nullptr);
    psx_pad_apply_to_sio(0, nullptr);
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFFE);
    EXPECT_EQ(sticks_of_port1()[0], 0x40);
}

TEST_F(PadSampling, NetplayNormalisationMakesARecordSafe) {
    // Type 5 is out of range and valid is 0. The record comes back as a valid digital pad with
    // centred sticks, while its buttons survive.
    PsxNetPad bad{0x1234, 1, 2, 3, 4, 5, 0};
    psx_netplay_normalize_pad(&bad);
    EXPECT_EQ(bad.type, 0);
    EXPECT_EQ(bad.valid, 1);
    uint32_t sticks = 0;
    // Reads lx, ly, rx and ry as one word, which relies on the four bytes lying next to each other
    // in PsxNetPad.
    std::memcpy(&sticks, &bad.lx, 4);
    EXPECT_EQ(sticks, 0x80808080u);
    EXPECT_EQ(bad.buttons, 0x1234);

    struct BandCase {
        uint8_t type, in, lx, ly;
    };
    // The centre band is 105..151 (0x80 +- 23); a neGcon bands only its twist.
    const BandCase cases[] = {
        {1, 140, 0x80, 0x80}, {1, 152, 152, 152},   {1, 104, 104, 104},
        {1, 105, 0x80, 0x80}, {2, 151, 0x80, 0x80}, {3, 140, 0x80, 140},
    };
    for (const BandCase& c : cases) {
        // All four bytes get the same input, so lx and ly show which of them are banded. With 140,
        // a type 1 pad snaps both to 0x80, but a neGcon keeps ly at 140, since that byte is the
        // pressure on L and not a stick.
        PsxNetPad pad{0xFFFF, c.in, c.in, c.in, c.in, c.type, 0};
        psx_netplay_normalize_pad(&pad);
        EXPECT_EQ(pad.lx, c.lx) << int(c.type) << " " << int(c.in);
        EXPECT_EQ(pad.ly, c.ly) << int(c.type) << " " << int(c.in);
    }
    // Passes if it returns at all.
    psx_netplay_normalize_pad(nullptr);
}

// Forced words and replays.

TEST_F(PadSampling, AnOverrideInAnalogModeDrivesTheLeftStickFromTheDpad) {
    keyboard_player(kPadTypeAnalog);
    struct OverrideCase {
        uint16_t word;
        std::vector<uint8_t> sticks;
    };
    // Button words are active low: a cleared bit is a pressed button. Up is bit 4, Right bit 5,
    // Down bit 6 and Left bit 7, so 0xFFEF & 0xFFBF is 0xFFAF, Up and Down together.
    const OverrideCase cases[] = {
        {0xFFEF, {0x80, 0x00, 0x80, 0x80}},          // Up
        {0xFFEF & 0xFFBF, {0x80, 0xFF, 0x80, 0x80}}, // Up and Down: Down wins
        {0xFF7F & 0xFFDF, {0xFF, 0x80, 0x80, 0x80}}, // Left and Right: Right wins
        {0xFF7F, {0x00, 0x80, 0x80, 0x80}},          // Left
        {0xFFFF, {0x80, 0x80, 0x80, 0x80}},
    };
    for (const OverrideCase& c : cases) {
        sample_pad_into_sio(c.word);
        EXPECT_EQ(sio_get_pad_buttons_slot(0), c.word);
        EXPECT_EQ(sticks_of_port1(), c.sticks) << std::hex << c.word;
    }
}

TEST_F(PadSampling, AnOverrideInDigitalModeKeepsTheSticksCentred) {
    keyboard_player(kPadTypeDigital);
    // Up alone, all four directions, then every button: none of them may move a stick while the
    // pad is digital.
    for (uint16_t word : {0xFFEF, 0xFF0F, 0x0000}) {
        sample_pad_into_sio(word);
        EXPECT_EQ(sticks_of_port1(), (std::vector<uint8_t>{0x80, 0x80, 0x80, 0x80})) << std::hex << word;
    }
}

TEST_F(PadSampling, AnOverridePolicyChoosesTheModeAndABadAnswerIsReported) {
    keyboard_player(kPadTypeDigital);
    mod_controller_set_policy(0, ControllerPresentationPolicy{answer_policy, nullptr, 1, true});
    // Answer 1 is analog. The stick is the witness: the forced Up drives left Y to 0x00 only if
    // the policy's mode replaced the player's digital one.
    g_policy_answer = 1;
    sample_pad_into_sio(0xFFEF);
    EXPECT_EQ(sticks_of_port1()[1], 0x00) << "the policy made it analog";

    g_policy_answer = 9;
    // The capture spans a single sample, so the exact comparison also proves that one bad answer
    // prints one line.
    testing::internal::CaptureStderr();
    sample_pad_into_sio(0xFFEF);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vavadadiz: mod controller policy returned invalid mode 9 (player 1)\n");
    EXPECT_EQ(sticks_of_port1()[1], 0x80) << "the player's digital mode stays";
}

TEST_F(PadSampling, AReplayOwningPortOneWinsOverTheKeyboardAndForcedWords) {
    const int32_t id = gamepad_player(kPadTypeAnalog);
    // Cross is held so that a live pad leaking through would change the word.
    set_button(id, kSouth, true);
    g_replay_owns = 1;
    // -1 stands for no forced word and 0x0000 presses everything; the replay has to win over both,
    // in the live step as well as in the headless one.
    for (int32_t forced : {-1, 0x0000}) {
        sample_pad_into_sio(forced);
        EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xBEEF);
        EXPECT_EQ(sticks_of_port1(), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
        sample_headless_pad_into_sio(forced);
        EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xBEEF);
    }
}

TEST_F(PadSampling, AHeadlessFrameWithoutAForcedWordReleasesThePad) {
    // Every button starts pressed, so the 0xFFFF read afterwards can only come from the headless
    // step.
    sio_set_pad_state_slot(0, 0x0000);
    sample_headless_pad_into_sio(-1);
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFFF);
    sample_headless_pad_into_sio(0xFFF7);
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFF7);
}

// A virtual gamepad through the frame step.

TEST_F(PadSampling, TheStickPressesUpOnADigitalPadAndNotOnAnAnalogOne) {
    const int32_t id = gamepad_player(kPadTypeDigital);
    // Far enough up to count as a direction. The digital pad reports it as the Up bit, 0xFFEF, and
    // its stick byte stays centred.
    set_axis(id, kLeftY, -20000);
    sample_pad_into_sio(-1);
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFEF);
    EXPECT_EQ(sticks_of_port1()[1], 0x80);

    // The axis is still at -20000; changing the pad type alone turns the same deflection from a
    // button into a stick value.
    set_player_device(g_player, "gamepad", kPadTypeAnalog);
    refresh_player_devices();
    sample_pad_into_sio(-1);
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFFF);
    EXPECT_LT(sticks_of_port1()[1], 0x80);
}

TEST_F(PadSampling, ThePlayersMouseGetsNoPadRecordOnlyMotion) {
    set_player_device(g_player, "mouse", kPadTypeAnalog);
    refresh_player_devices();
    // An arbitrary word that has to survive the frame: with a mouse in the port, the step must not
    // write pad buttons over it.
    sio_set_pad_state_slot(0, 0x1234);
    g_ptr.dx = 3;
    sample_pad_into_sio(-1);
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0x1234);
    EXPECT_EQ(g_sio.pad.mouse_dx, 3);
}

// PSX_HOLD_PADS.

TEST_F(PadSampling, HoldPadsHoldsStartEveryFrameAndSaysSoOnce) {
    // Parsed as hexadecimal without a prefix; 0xFFF7 clears bit 3, Start.
    setenv("PSX_HOLD_PADS", "fff7", 1);
    testing::internal::CaptureStdout();
    env_pad_hold_apply();
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFF7);
    // Releases the pad as a normal frame would. The second call has to press Start again, yet the
    // captured output still holds one message.
    sio_set_pad_state_slot(0, 0xFFFF);
    env_pad_hold_apply();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "vavadadiz: PSX_HOLD_PADS 1 port(s)\n");
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFF7);

    // The environment variable is still set here, so only the replay's ownership of the port can
    // keep the word at 0xFFFF.
    g_replay_owns = 1;
    sio_set_pad_state_slot(0, 0xFFFF);
    env_pad_hold_apply();
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFFF) << "a replay's pad is not held";
}

TEST_F(PadSampling, AnUnparsableHoldPadsHoldsAndPrintsNothing) {
    for (const char* text : {"zz", ""}) {
        // The setting has to be taken in afresh for each text. As the reset also drops the replay
        // hook, that one is put back before the call.
        pad_sampling_reset();
        pad_sampling_neighbours().replay_owns_p1 = replay_owns;
        setenv("PSX_HOLD_PADS", text, 1);
        sio_set_pad_state_slot(0, 0xABCD);
        testing::internal::CaptureStdout();
        env_pad_hold_apply();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << text;
        EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xABCD) << text;
    }
}

// The mode toggle.

TEST_F(PadSampling, TheToggleSaysWhatItRequestedOrThatTheGameLockedIt) {
    // The device is set directly and not through keyboard_player, which would lock the pad mode
    // for the session.
    set_player_device(g_player, "keyboard", kPadTypeAnalog);
    refresh_player_devices();
    ASSERT_EQ(live_pad_mode(0), 1);
    // Read before the toggle, because the message names the mode opposite to the one the port is
    // in.
    const bool analog = sio_get_pad_analog(0) == 1;
    toggle_live_pad_mode();
    EXPECT_EQ(host_osd_last_text(), analog ? "Digital mode requested" : "Analog mode requested");
    EXPECT_EQ(host_osd_last_duration_ms(), 1500u);

    g_sio.pad.mode_lock = 1;
    // Clears the previous text so that the next check cannot pass on an old message.
    host_osd_reset();
    toggle_live_pad_mode();
    EXPECT_EQ(host_osd_last_text(), "Controller mode is locked by the game");

    // Under the input guard nothing is requested.
    g_sio.pad.mode_lock = 0;
    host_osd_reset();
    // Blocked by the guard, the toggle must stay silent too: the text cleared just above has to
    // remain empty.
    input_guard_arm_windows();
    toggle_live_pad_mode();
    EXPECT_EQ(host_osd_last_text(), "");
}

// The neGcon.

TEST_F(PadSampling, TheNegconTakesTwistTriggersAndTheButtonsThatPressItsAnalogs) {
    const int32_t id = gamepad_player(kPadTypeNegcon);
    // Device 2 makes the port keep the neGcon record that is read below.
    sio_set_port_device(0, 2);
    set_axis(id, kLeftX, 32767);
    set_axis(id, kLeftTrigger, 0); // a virtual axis at rest is a half-pulled trigger
    ASSERT_EQ(pf::gamepad_axis(g_player.gamepad, kLeftTrigger), 16383);
    set_button(id, kSouth, true); // Cross
    set_button(id, kStart, true);
    sample_pad_into_sio(-1);
    // Points into the port's own state, so the checks after the second sample see the new values
    // without fetching it again. Bytes 0 and 1 are the buttons, low byte first, followed by twist,
    // I, II and L.
    const uint8_t* r = g_sio.pad.negcon;
    EXPECT_EQ(r[0] | r[1] << 8, 0xFFF7) << "Start; the port keeps no Cross bit for a neGcon";
    EXPECT_EQ(r[2], 0xFF) << "twist";
    EXPECT_EQ(r[3], 255) << "I: Cross held";
    EXPECT_EQ(r[4], 127) << "II: 16383 * 256 / 32767 = 127.99";
    EXPECT_EQ(r[5], 0) << "L: L1 up";

    // The axes and buttons are left as they were; the neutral record (twist 0x80, analogs 0) must
    // come from the guard alone.
    input_guard_arm_windows();
    sample_pad_into_sio(-1);
    EXPECT_EQ(r[0] | r[1] << 8, 0xFFFF);
    EXPECT_EQ(r[2], 0x80);
    EXPECT_EQ(r[3] + r[4] + r[5], 0);
}

// The PS1 mouse.

class PadSamplingMouse : public PadSampling {
  protected:
    // The base SetUp has to run first, as it resets the player devices and would undo the choice
    // of the mouse. Device 1 is the mouse as the port knows it.
    void SetUp() override {
        PadSampling::SetUp();
        set_player_device(g_player, "mouse", kPadTypeAnalog);
        refresh_player_devices();
        ASSERT_EQ(sio_get_port_device(0), 1);
    }
};

TEST_F(PadSamplingMouse, MotionIsScaledAndTheFractionCarriesToTheNextFrame) {
    // Half speed turns 3 into 1.5: the port gets 1 and 0.5 is kept. The same motion next frame
    // gives 1.5 + 0.5 = 2.
    psx::startup::session_values().mouse_sensitivity = 0.5;
    g_ptr.dx = 3;
    g_ptr.dy = -3;
    // The host reports left as bit 0 and right as bit 2; the port packs them into bits 0 and 1,
    // hence 3.
    g_ptr.buttons = 0x5; // left and right
    sample_ps1_mouse();
    EXPECT_TRUE(g_ptr.relative);
    EXPECT_EQ(g_sio.pad.mouse_dx, 1);  // 1.5
    EXPECT_EQ(g_sio.pad.mouse_dy, -1); // -1.5, toward zero
    EXPECT_EQ(g_sio.pad.mouse_buttons, 3);
    // Empties the port's motion so that the next reading belongs to the second frame alone. The
    // kept fraction is not in the port and survives this.
    sio_mouse_clear_motion(0);
    sample_ps1_mouse();
    EXPECT_EQ(g_sio.pad.mouse_dx, 2); // 1.5 + 0.5
    EXPECT_EQ(g_sio.pad.mouse_dy, -2);
}

TEST_F(PadSamplingMouse, HugeMotionIsClampedToWhatThePortKeeps) {
    psx::startup::session_values().mouse_sensitivity = 10;
    // 3e38 x 10 does not fit an int: converted unclamped, x86 gives INT_MIN, full left.
    const float motions[] = {1e6f, -1e6f, 3e38f, -3e38f};
    // The clamp to 1024 either way has to come before the conversion to an integer, which the two
    // largest values would overflow.
    for (float m : motions) {
        sio_mouse_clear_motion(0);
        g_ptr.dx = m;
        g_ptr.dy = 0.25f; // 2.5: the carry rule still holds on the other axis
        sample_ps1_mouse();
        EXPECT_EQ(g_sio.pad.mouse_dx, m > 0 ? 1024 : -1024) << m;
    }
    sio_mouse_clear_motion(0);
    // 0.05 x 10 is 0.5, which truncates to 0. A remainder kept from the clamped frames could push
    // it to 1 or more.
    g_ptr.dx = 0.05f; // 0.5 + no carry from a clamped axis
    g_ptr.dy = 0.05f;
    sample_ps1_mouse();
    EXPECT_EQ(g_sio.pad.mouse_dx, 0) << "a clamped value leaves no fraction";
}

TEST_F(PadSamplingMouse, WithoutRelativeModeMotionAndButtonsAreDropped) {
    // The fake would still grant relative mode, so the false result below shows that the sampling
    // code checks the focus itself.
    g_ptr.focused = false;
    g_ptr.dx = 40;
    g_ptr.buttons = 1;
    // Motion left from an earlier frame; it must be cleared and not just left without an addition,
    // or the game would keep seeing movement.
    g_sio.pad.mouse_dx = 7;
    sample_ps1_mouse();
    EXPECT_FALSE(g_ptr.relative);
    EXPECT_EQ(g_sio.pad.mouse_dx, 0);
    EXPECT_EQ(g_sio.pad.mouse_buttons, 0);
}

// Each sync decides afresh from the menu capture, the player's setting and the device, so capture
// returns by itself once the menu closes. The toggle takes effect at once, with no sync after it.
TEST_F(PadSamplingMouse, CaptureFollowsMenusTheSettingAndTheDevice) {
    mouse_capture_sync();
    EXPECT_TRUE(g_ptr.relative);
    psx_host_set_ui_capture(1);
    mouse_capture_sync();
    EXPECT_FALSE(g_ptr.relative);
    psx_host_set_ui_capture(0);
    mouse_capture_sync();
    EXPECT_TRUE(g_ptr.relative);
    mouse_capture_toggle();
    EXPECT_FALSE(g_ptr.relative);
    mouse_capture_toggle();
    EXPECT_TRUE(g_ptr.relative);

    // No refresh follows, so the sync has to go by the player's device and not by what is plugged
    // into the port.
    set_player_device(g_player, "keyboard", kPadTypeAnalog);
    mouse_capture_sync();
    EXPECT_FALSE(g_ptr.relative) << "only the PS1 mouse captures";
}

// The GunCon.

class PadSamplingGuncon : public PadSampling {
  protected:
    void SetUp() override {
        PadSampling::SetUp();
        set_player_device(g_player, "guncon", kPadTypeAnalog);
        refresh_player_devices();
        ASSERT_EQ(sio_get_port_device(0), 3);
    }
    // One call is one frame: it places the pointer and runs the whole step, so cursor changes and
    // mouse buttons are handled along with the aim.
    static void aim(float x, float y) {
        g_ptr.x = x;
        g_ptr.y = y;
        sample_pad_into_sio(-1);
    }
    // The GunCon record is three 16-bit values, low byte first: active-low buttons, then x, then
    // y.
    static uint16_t buttons() { return static_cast<uint16_t>(g_sio.pad.guncon[0] | g_sio.pad.guncon[1] << 8); }
    static int x() { return g_sio.pad.guncon[2] | g_sio.pad.guncon[3] << 8; }
    static int y() { return g_sio.pad.guncon[4] | g_sio.pad.guncon[5] << 8; }
};

// One aim: window size, mouse position, the reported display ranges, the video standard, and the x
// and y the GunCon should return. An expected 1, 10 is the answer for no light seen.
struct AimCase {
    const char* what;
    int width, height;
    float mx, my;
    uint32_t x1, x2, y1, y2;
    int pal;
    int x, y;
};

// Hand-worked. NTSC centre of the default range: (0.5 * 2560 + 600) * 8 / 53.693175 =
// 280.1 -> 280 - 11 = 269; line 16 + 120 = 136. PAL: (0.5 * 2560 + 624) * 8 / 53.203425 =
// 286.3 -> 275; line 20 + 144 = 164.
TEST_F(PadSamplingGuncon, TheAimFollowsThePictureTheRangesAndTheStandard) {
    // A 1280 x 480 window shows a 640-wide picture between two bars of 320, so x 640 is its centre
    // and x 100 lies in the left bar. At the bottom edge 16 + 240 would be 256, one past the last
    // line, so 255 is expected. Reported ranges give 0.5 * 2000 + 500 = 1500, then 223 - 11 = 212.
    const AimCase cases[] = {
        {"centre, NTSC", 640, 480, 320, 240, 0, 0, 0, 0, 0, 269, 136},
        {"centre, PAL", 640, 480, 320, 240, 0, 0, 0, 0, 1, 275, 164},
        {"top left corner", 640, 480, 0, 0, 0, 0, 0, 0, 0, 78, 16}, // 600 * 8 / 53.69 = 89.4
        {"bottom edge keeps the last line", 640, 480, 320, 480, 0, 0, 0, 0, 0, 269, 255},
        {"pillarboxed wide window", 1280, 480, 640, 240, 0, 0, 0, 0, 0, 269, 136},
        {"left bar of the wide window", 1280, 480, 100, 240, 0, 0, 0, 0, 0, 1, 10},
        {"outside the window", 640, 480, 700, 240, 0, 0, 0, 0, 0, 1, 10},
        {"reported ranges", 640, 480, 320, 240, 500, 2500, 10, 250, 0, 212, 127}, // 1500*8/53.69=223.49
        {"empty window", 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 10},
    };
    for (const AimCase& c : cases) {
        // The cases share one fixture, so each sets every input, zeros included; otherwise the
        // ranges or the standard of the previous case would apply.
        g_ptr.width = c.width, g_ptr.height = c.height;
        g_ptr.ranges[0] = c.x1, g_ptr.ranges[1] = c.x2, g_ptr.ranges[2] = c.y1, g_ptr.ranges[3] = c.y2;
        g_ptr.pal = c.pal;
        aim(c.mx, c.my);
        EXPECT_EQ(x(), c.x) << c.what;
        EXPECT_EQ(y(), c.y) << c.what;
    }
}

TEST_F(PadSamplingGuncon, NoLightAndOutsideReportOneTenWithLiveButtons) {
    // The trigger is bit 13 of the active-low word, hence 0xDFFF.
    g_mouse_buttons = 1u << 0; // mouse left: the trigger
    aim(320, 240);
    EXPECT_EQ(buttons(), 0xDFFF);
    EXPECT_EQ(x(), 269);
    aim(900, 240);
    EXPECT_EQ(x(), 1);
    EXPECT_EQ(y(), 10);
    EXPECT_EQ(buttons(), 0xDFFF) << "the trigger still counts off the picture";
    // The pointer is back on the picture, yet no_light forces 1, 10. It has no bit of its own in
    // the word: 0xDFF7 shows only the trigger and a, bit 3.
    g_mouse_buttons = (1u << 0) | (1u << 3) | (1u << 2); // trigger, no_light (mouse 4), a (mouse right)
    aim(320, 240);
    EXPECT_EQ(x(), 1);
    EXPECT_EQ(y(), 10);
    EXPECT_EQ(buttons(), 0xDFF7);
}

TEST_F(PadSamplingGuncon, AHiddenAimReportsNoLightAndShowsTheArrow) {
    aim(320, 240);
    EXPECT_EQ(g_ptr.cursor_changes, std::vector<bool>{true});
    g_ptr.focused = false;
    // The trigger is down without focus and must read as released. That differs from aiming off
    // the picture, where the buttons stay live.
    g_mouse_buttons = 1;
    aim(320, 240);
    EXPECT_EQ(buttons(), 0xFFFF);
    EXPECT_EQ(x(), 1);
    EXPECT_EQ(y(), 10);
    aim(320, 240);
    EXPECT_EQ(g_ptr.cursor_changes, (std::vector<bool>{true, false})) << "the cursor changes once per change";

    // A lambda without captures converts to the plain function pointer the hook needs. SetUp puts
    // fake_window back for the next test.
    pointer_neighbours().window = [] { return static_cast<pf::Window*>(nullptr); };
    g_ptr.focused = true;
    // A marker no aim above produces; finding it afterwards proves that the record was not
    // written.
    g_sio.pad.guncon[2] = 0x55;
    aim(320, 240);
    EXPECT_EQ(g_sio.pad.guncon[2], 0x55) << "without a window the GunCon is not sampled";
}

// Gamepad shortcut codes.

TEST_F(PadSampling, ShortcutCodesNeedBackUnlessAComboOrADirectShortcut) {
    const int32_t id = gamepad_player(kPadTypeAnalog);
    struct Step {
        std::vector<int> buttons;
        int16_t left_y;
        int32_t code;
        int held;
    };
    // Codes 1 and up are a button number plus one. From 100 they are axes, 100 + 2 * axis with 1
    // added for the positive side, so 103 is axis 1 positive. From 1000 they are button masks:
    // 1001 is button 0 alone and still needs Back, while 1000 is an empty mask that never counts
    // as held.
    const Step steps[] = {
        {{kSouth}, 0, 1, 0},
        {{kSouth, kBack}, 0, 1, 1},
        {{kSouth, kBack}, 0, 1000, 0},
        {{kSouth}, 0, 1001, 0},
        {{kSouth, kBack}, 0, 1001, 1},
        {{kSouth, kDpUp}, 0, 1000 + (1 | 1 << kDpUp), 1}, // a combination needs no Back
        {{kSouth}, 0, 1000 + (1 | 1 << kDpUp), 0},
        {{kBack}, 20000, 103, 1}, // axis 1, positive
        {{kBack}, 20000, 102, 0}, // axis 1, negative
        {{kBack}, -20000, 102, 1},
        {{}, -20000, 102, 0},
        {{kSouth, kBack}, 0, 27, 0},
        {{kSouth, kBack}, 0, 112, 0},
        {{kSouth, kBack}, 0, 22, 0},                   // button 21: SDL2 has none
        {{kSouth, kBack}, 0, 1000 + (1 << 26 | 1), 0}, // a bit past the 26 buttons
        {{kSouth, kBack}, 0, 0, 0},
        {{kSouth, kBack}, 0, -5, 0},
    };
    for (const Step& s : steps) {
        // Lets go of everything a step can press before pressing this step's buttons, so that no
        // row depends on the one before it.
        for (int b : {kSouth, kBack, kDpUp}) set_button(id, b, false);
        for (int b : s.buttons) set_button(id, b, true);
        set_axis(id, kLeftY, s.left_y);
        EXPECT_EQ(hotkey_shortcut_down(kSlotSavestateMenu, s.code), s.held) << s.code;
    }

    set_button(id, kBack, false);
    set_axis(id, kLeftY, 0);
    set_button(id, kSouth, true);
    // The permission belongs to one slot. From here the savestate menu accepts Cross without Back,
    // and rewind needs its own call as well as rewind_enabled.
    psx_mod_allow_direct_shortcut(kSlotSavestateMenu);
    EXPECT_EQ(hotkey_shortcut_down(kSlotSavestateMenu, 1001), 1) << "allowed directly";
    psx_mod_allow_direct_shortcut(kSlotRewind);
    EXPECT_EQ(hotkey_shortcut_down(kSlotRewind, 1001), 0) << "rewind is off";
    psx::startup::session_values().rewind_enabled = true;
    EXPECT_EQ(hotkey_shortcut_down(kSlotRewind, 1001), 1);

    // Cross is still down on the attached virtual pad; what is gone is the player's link to it.
    player_devices_reset();
    EXPECT_EQ(hotkey_shortcut_down(kSlotSavestateMenu, 1001), 0) << "no gamepad";
}

// The input guard.

TEST_F(PadSampling, TheGuardHoldsInputFor90MsThenUntilEverythingIsUpAtMost700Ms) {
    const int32_t id = attach_pad(); // any gamepad counts, not only the player's
    struct Probe {
        uint64_t after_ms;
        bool button_down;
        bool active;
    };
    // Released before the hold ends: the guard ends with it.
    input_guard_arm_windows();
    const uint64_t start = g_now;
    // The hold alone keeps the guard up at 89 ms although the button is already released; at 90 ms
    // nothing is down and it ends.
    for (const Probe& p : {Probe{0, true, true}, Probe{89, false, true}, Probe{90, false, false}}) {
        set_button(id, kSouth, p.button_down);
        g_now = start + p.after_ms;
        EXPECT_EQ(savestate_input_guard_active(), p.active) << p.after_ms;
    }
    // Held past the hold: blocked until released; a later press does not re-arm it.
    g_now = start + 1000;
    input_guard_arm_windows();
    const uint64_t second = g_now;
    // The guard moves on when it is queried, so the order of the probes matters: the call at 301
    // ms sees the release and ends it, and the press at 302 ms must then go through.
    for (const Probe& p :
         {Probe{90, true, true}, Probe{300, true, true}, Probe{301, false, false}, Probe{302, true, false}}) {
        set_button(id, kSouth, p.button_down);
        g_now = second + p.after_ms;
        EXPECT_EQ(savestate_input_guard_active(), p.active) << p.after_ms;
    }
    // Held for good: the release window ends it.
    input_guard_arm_windows();
    const uint64_t third = g_now;
    // The 700 ms count from arming, with the 90 ms hold included. The button stays down
    // throughout, so time alone ends the guard.
    for (const Probe& p : {Probe{699, true, true}, Probe{700, true, false}}) {
        set_button(id, kSouth, p.button_down);
        g_now = third + p.after_ms;
        EXPECT_EQ(savestate_input_guard_active(), p.active) << p.after_ms;
    }
}

TEST_F(PadSampling, UnderTheGuardTheFrameDeliversANeutralPad) {
    const int32_t id = gamepad_player(kPadTypeAnalog);
    set_button(id, kSouth, true);
    set_axis(id, kLeftX, 32767);
    sample_pad_into_sio(-1);
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xBFFF);
    savestate_input_guard_arm();
    // Lies between the 90 ms hold and the 700 ms limit, so only the held button can be keeping the
    // guard up.
    g_now += 200; // past the hold, Cross still down
    sample_pad_into_sio(-1);
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFFF);
    EXPECT_EQ(sticks_of_port1()[0], 0x80);
    // Only Cross is released; the stick is still fully right. The guard ends all the same, so a
    // deflected stick does not prolong it.
    set_button(id, kSouth, false);
    sample_pad_into_sio(-1);
    EXPECT_EQ(sticks_of_port1()[0], 0xFF) << "released: live again";
}

} // namespace

namespace {

// SDL2's relative mode is one switch for the process and turns on whatever window has
// focus; the dummy driver never focuses its windows, so it must stay off here.
TEST(RelativeMouse, AWindowWithoutFocusNeverGetsRelativeMode) {
    // Uses the platform layer directly, without the fixture's fakes. Video has to run before a
    // window can be created.
    ASSERT_TRUE(pf::video_start()) << pf::last_error();
    pf::Window* window = pf::window_create("vavadadiz", 640, 480, false);
    ASSERT_NE(window, nullptr) << pf::last_error();
    ASSERT_FALSE(pf::window_has_focus(window));
    EXPECT_FALSE(pf::relative_mouse_set(window, true));
    EXPECT_FALSE(pf::relative_mouse_active());
    EXPECT_FALSE(pf::relative_mouse_set(nullptr, true));

    // The same through the frame's capture step with the PS1 mouse as player 1's device.
    player_devices_reset();
    // Sampling starts over before the real window is installed; the fixture's fake pointer would
    // report focus and grant relative mode.
    pointer_sampling_reset();
    set_player_device(g_player, "mouse", kPadTypeAnalog);
    set_host_window(window);
    mouse_capture_sync();
    EXPECT_FALSE(pf::relative_mouse_active());
    // The host window is cleared before the window is destroyed, so the frontend is not left with
    // a dangling pointer.
    set_host_window(nullptr);
    player_devices_reset();
    pf::window_destroy(window);
    pf::video_stop();
}

} // namespace
