// The rumble and force-feedback step: the DualShock's motors onto a virtual gamepad, a mod's
// short lift, the JogCon's motor commands as effect words, and the trace lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frame_test_support.h"
#include "frontend/frame/frame_steps.h"
#include "frontend/frontend_switches.h"
#include "frontend/input/devices/player_devices.h"
#include "platform/platform_gamepad.h"
#include "frontend/input/devices/rumble.h"
#include "machine/cpu/cpu_state.h"
#include "machine/seams/frontend.h"
#include "support/test_bios_backend.h"

namespace {

using namespace psx::frontend;
namespace pf = psx::platform;

// Steps the rumble code one frame at a time with scripted motor values and compares what it sends
// with exact expected calls. Motor bytes enter through game_motors, the step turns them into a
// request, and record_rumble logs it before passing it to a virtual pad whose own callback logs
// what arrived. These inputs and logs are globals that the fixture clears before a test. A test
// that needs a pad calls plug_in_pad first, sets the bytes, then calls frame(). The JogCon test
// installs a wheel double through the same neighbour table and watches plays and stops instead.
struct MotorCall {
    uint16_t low, high;
    uint32_t duration_ms;
    // Lets EXPECT_EQ compare whole vectors, so an extra, missing or reordered call fails a test
    // just as a wrong value does.
    bool operator==(const MotorCall&) const = default;
};

// What the game last wrote to the pad's motors, as the serial port would report it.
uint8_t g_small = 0, g_large = 0;
// The slot argument is ignored, so the same two bytes are reported whichever slot is asked for.
void game_motors(int, uint8_t* small_motor, uint8_t* large_motor) {
    *small_motor = g_small;
    *large_motor = g_large;
}

std::vector<MotorCall> g_calls;
bool g_forward = true; // on to the platform (the virtual pad), else refused
// The request is logged before its outcome is decided, so refused requests are counted too.
bool record_rumble(pf::Gamepad* pad, uint16_t low, uint16_t high, uint32_t ms) {
    g_calls.push_back({low, high, ms});
    return g_forward ? pf::gamepad_rumble(pad, low, high, ms) : false;
}

std::vector<std::pair<uint16_t, uint16_t>> g_device; // what the virtual pad's motors received
void device_rumble(void*, uint16_t low, uint16_t high) { g_device.emplace_back(low, high); }

class Rumble : public ::testing::Test {
  protected:
    CPUState ctx_{};
    // Zero means no virtual pad is attached. plug_in_pad insists on an id above zero, so TearDown
    // can use zero to skip the detach.
    int32_t pad_id_ = 0;

    // The doubles go in after the resets, so no reset in this function can undo them.
    void SetUp() override {
        vdz_test::reset_machine(&ctx_);
        frame_test::fresh_session(false);
        player_devices_reset();
        rumble_reset();
        s_frame_count = 0;
        g_small = g_large = 0;
        g_calls.clear();
        g_device.clear();
        g_forward = true;
        rumble_neighbours().pad_rumble = game_motors;
        rumble_neighbours().gamepad_rumble = record_rumble;
        ASSERT_TRUE(pf::gamepad_start()) << pf::last_error();
    }
    // The player's device is reset before the pad is detached and the platform stopped, the
    // reverse of the order in which they were set up.
    void TearDown() override {
        player_devices_reset();
        if (pad_id_) pf::virtual_gamepad_detach(pad_id_);
        pf::gamepad_stop();
        rumble_reset();
        // The environment changes first and the switches are reset afterwards, as in the tests
        // that set the variable, so a new read finds the new state.
        unsetenv("PSX_RUMBLE_TRACE");
        psx::switches::kRumbleTrace.reset();
        psx::switches::kRumbleTraceLines.reset();
        frame_test::fresh_session(true);
    }
    // A virtual gamepad with motors, opened as the player's pad.
    void plug_in_pad() {
        pf::VirtualGamepadDesc desc;
        desc.name = "Rumble Pad";
        desc.vendor = 0x1234;
        desc.product = 0x0002;
        desc.rumble = device_rumble;
        pad_id_ = pf::virtual_gamepad_attach(desc);
        ASSERT_GT(pad_id_, 0) << pf::last_error();
        set_player_device(g_player, "gamepad", kPadTypeAnalog);
        refresh_player_devices();
        ASSERT_NE(g_player.gamepad, nullptr);
    }
    // The counter moves before the step, so the first step of a test runs as frame 1.
    void frame() {
        ++s_frame_count;
        frame_rumble();
    }
};

// A request lasts 100 ms, so a held motor is asked for again on each frame, while a release needs
// a single request with zero duration.
TEST_F(Rumble, AHeldLargeMotorRumblesEveryFrameAndStoppingSendsOneStop) {
    plug_in_pad();
    g_large = 128; // small motor off
    for (int i = 0; i < 3; ++i) frame();
    // 128 x 257 = 32896 on the low-frequency motor, nothing on the high one, 100 ms a frame.
    const std::vector<MotorCall> held(3, MotorCall{32896, 0, 100});
    EXPECT_EQ(g_calls, held);
    ASSERT_FALSE(g_device.empty());
    EXPECT_EQ(g_device.front(), std::make_pair(uint16_t{32896}, uint16_t{0}));

    g_calls.clear();
    g_large = 0;
    for (int i = 0; i < 3; ++i) frame();
    // Three frames pass with the motors off but one stop is expected: the first frame sends it and
    // the next two send nothing.
    EXPECT_EQ(g_calls, std::vector<MotorCall>{MotorCall(0, 0, 0)});
    EXPECT_EQ(g_device.back(), std::make_pair(uint16_t{0}, uint16_t{0}));
}

TEST_F(Rumble, TheSmallMotorIsOnOrOffAtFullStrength) {
    plug_in_pad();
    g_small = 1;
    frame();
    // The small motor's byte is a switch, not a strength. Scaled like the large motor, 1 would
    // give 257 instead of 0xFFFF.
    EXPECT_EQ(g_calls, std::vector<MotorCall>{MotorCall(0, 0xFFFF, 100)});
}

// A stop is sent only after a rumble, so motors that were off from the start produce no zero
// request either.
TEST_F(Rumble, MotorsThatStayOffSendNothing) {
    plug_in_pad();
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(Rumble, AModRumbleLiftsTheMotorsForEightFramesFromItsStamp) {
    plug_in_pad();
    constexpr uint64_t kStamp = 5;
    std::vector<uint64_t> lifted;
    for (uint64_t f = 1; f <= 16; ++f) {
        ++s_frame_count;
        // The setter runs after the counter has moved and before the step, so the stamp equals the
        // frame being stepped and frame 5 is already lifted.
        if (f == kStamp) ASSERT_EQ(psx_mod_set_host_rumble(0, 1, 200), 1);
        // Clearing per frame makes back() speak for this frame alone; otherwise frame 13 could
        // match a request left over from frame 12.
        g_calls.clear();
        frame_rumble();
        if (!g_calls.empty() && g_calls.back() == MotorCall{200 * 257, 0xFFFF, 100}) lifted.push_back(f);
    }
    EXPECT_EQ(lifted, (std::vector<uint64_t>{5, 6, 7, 8, 9, 10, 11, 12})); // N..N+7, not N+8
}

// The lift takes the stronger value per motor: the larger of 250 and 100 is 250, sent as 64250.
// The small motor is off on both sides and stays at 0.
TEST_F(Rumble, AModLiftKeepsAStrongerGameMotor) {
    plug_in_pad();
    g_large = 250;
    ++s_frame_count;
    ASSERT_EQ(psx_mod_set_host_rumble(0, 0, 100), 1);
    frame_rumble();
    EXPECT_EQ(g_calls, std::vector<MotorCall>{MotorCall(250 * 257, 0, 100)});
}

// The setter needs no pad. A call for player 1 returns 0 and leaves the state inactive, while a
// strength of 1000 is accepted but stored as 255.
TEST_F(Rumble, TheModSetterTakesPlayerZeroOnlyAndCapsTheStrength) {
    s_frame_count = 42;
    EXPECT_EQ(psx_mod_set_host_rumble(1, 1, 10), 0);
    EXPECT_FALSE(mod_rumble().active);
    EXPECT_EQ(psx_mod_set_host_rumble(0, 1, 1000), 1);
    EXPECT_TRUE(mod_rumble().active);
    EXPECT_TRUE(mod_rumble().small_on);
    EXPECT_EQ(mod_rumble().large, 255);
    EXPECT_EQ(mod_rumble().stamp, 42u);
    mod_rumble_reset();
    EXPECT_FALSE(mod_rumble().active);
}

TEST_F(Rumble, ARefusedRumbleIsReportedOnce) {
    plug_in_pad();
    g_forward = false;
    g_large = 10;
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) frame();
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string line = "vavadadiz runtime: controller for slot 1 rejected rumble: ";
    ASSERT_NE(err.find(line), std::string::npos) << err;
    // The second search starts one character past the first match, so it finds a repeat of the
    // message if there is one. The message comes once although all three requests were made.
    EXPECT_EQ(err.find(line, err.find(line) + 1), std::string::npos) << err;
    EXPECT_EQ(g_calls.size(), 3u);
}

TEST_F(Rumble, AHeadlessTraceNamesTheMotorsOnceTheyChange) {
    frame_test::fresh_session(true);
    setenv("PSX_RUMBLE_TRACE", "1", 1);
    psx::switches::kRumbleTrace.reset();
    psx::switches::kRumbleTraceLines.reset();
    frame_neighbours().sample_headless_pad = [](int32_t) {};
    g_large = 128;
    ::testing::internal::CaptureStdout();
    // The whole frame body runs here instead of frame(), so the test also covers the decision to
    // run the rumble step in a headless session.
    for (int i = 0; i < 3; ++i) sdl_vblank_present_body();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "vavadadiz rumble: slot=1 small=0 large=128 host=none\n");
    // The step ran on all three frames; one line came out because the motor values changed only on
    // the first.
    EXPECT_EQ(rumble_frame_counter(), 3u);
}

// Setting the variable is enough to run the step, as the counter shows; its value of 0 only keeps
// the lines away.
TEST_F(Rumble, AZeroTraceValueRunsTheStepHeadlessWithoutLines) {
    frame_test::fresh_session(true);
    setenv("PSX_RUMBLE_TRACE", "0", 1);
    psx::switches::kRumbleTrace.reset();
    psx::switches::kRumbleTraceLines.reset();
    frame_neighbours().sample_headless_pad = [](int32_t) {};
    g_large = 128;
    ::testing::internal::CaptureStdout();
    sdl_vblank_present_body();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(rumble_frame_counter(), 1u);
}

// The expected word holds the signed constant force in its low 16 bits and the spring strength in
// its high 16 bits.
struct JogconCase {
    uint8_t command, strength;
    bool invert;
    uint32_t word;
};

TEST(JogconEffect, CommandAndStrengthGiveTheEffectWord) {
    // Multiplying before dividing matters: 15 x 32767 / 15 keeps the full 32767, whereas 15 x 2184
    // would reach only 32760. Negative forces appear in two's complement, so -2184 is 65536 - 2184
    // = 0xF778.
    const JogconCase cases[] = {
        {1, 15, false, 32767},       // 15 x 32767 / 15
        {2, 1, false, 0xF778},       // -(32767 / 15) = -2184
        {1, 1, true, 0xF778},        // inverted: -2184
        {2, 1, true, 2184},          // inverted twice over
        {3, 8, false, 17475u << 16}, // 8 x 32767 / 15 = 17475, spring only
        {0x21, 0x1F, false, 32767},  // only the low nibbles count
        {0, 15, false, 0},           // no command
        {1, 0, false, 0},            // no strength
        {15, 15, false, 32767u << 16},
    };
    for (const JogconCase& c : cases)
        EXPECT_EQ(jogcon_effect_word(c.command, c.strength, c.invert), c.word)
            << "cmd " << int(c.command) << " strength " << int(c.strength) << " invert " << c.invert;
}

// A wheel double: the open succeeds with a constant effect only; plays and stops recorded.
struct Play {
    int16_t constant;
    uint16_t spring;
    uint32_t ms;
    bool operator==(const Play&) const = default;
};
// The fixture does not clear the wheel's logs, so the test that uses them does it itself.
std::vector<Play> g_plays;
int g_stops = 0;
uint8_t g_cmd = 0, g_strength = 0;
void jog_motor(int, uint8_t* c, uint8_t* s) {
    *c = g_cmd;
    *s = g_strength;
}
int jogcon_mode(int) { return 2; }
// An effect id of 0 counts as present and -1 as absent, which gives "constant yes, spring no" in
// the trace.
bool wheel_open(JogconHaptic* h, pf::Gamepad*) {
    h->constant_effect = 0;
    h->spring_effect = -1;
    return true;
}
// The context is filled in, but both callbacks ignore it and write to the globals.
JogconFfbBackend wheel_backend(JogconHaptic* h) {
    JogconFfbBackend b;
    b.context = h;
    b.play = [](void*, const PsxJogconFfb* r, uint32_t ms) {
        g_plays.push_back(Play{r->constant_force, r->spring_strength, ms});
    };
    b.stop = [](void*) { ++g_stops; };
    return b;
}

TEST_F(Rumble, AJogconCommandPlaysItsEffectWordOnTheWheelAndStopsWhenItEnds) {
    plug_in_pad();
    psx_jogcon_ffb_set_player_enabled(1);
    g_plays.clear();
    g_stops = 0;
    rumble_neighbours().pad_analog = jogcon_mode;
    rumble_neighbours().jogcon_motor = jog_motor;
    rumble_neighbours().haptic_open = wheel_open;
    rumble_neighbours().haptic_backend = wheel_backend;
    setenv("PSX_RUMBLE_TRACE", "1", 1);
    psx::switches::kRumbleTraceLines.reset();

    g_cmd = 2;
    g_strength = 1;
    ::testing::internal::CaptureStdout();
    frame();
    frame();
    g_cmd = 0;
    frame();
    const std::string out = ::testing::internal::GetCapturedStdout();
    // TearDown does not switch this setting back, so the test does it before its checks.
    psx_jogcon_ffb_set_player_enabled(0);

    // Command 2 at strength 1: -(1 * 32767 / 15) = -2184 (0xF778), no spring.
    EXPECT_EQ(g_plays, (std::vector<Play>{{-2184, 0, 120}, {-2184, 0, 120}}));
    // The word goes from -2184 to 0 on the third frame. That frame stops the effect rather than
    // playing one of zero force, so there are two plays and one stop.
    EXPECT_EQ(g_stops, 1);
    EXPECT_EQ(jogcon_effect_word_sent(), 0u);
    EXPECT_NE(out.find("vavadadiz runtime: EXPERIMENTAL JogCon force feedback on slot 1 (constant yes, spring no)\n"),
              std::string::npos)
        << out;
    // The device is "none": the double filled no device handle. One line per change of word.
    EXPECT_NE(out.find("vavadadiz ffb: slot=1 jogcon cmd=2 strength=1 constant=-2184 spring=0 host=none\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("vavadadiz ffb: slot=1 jogcon cmd=0 strength=1 constant=0 spring=0 host=none\n"),
              std::string::npos)
        << out;
    size_t ffb_lines = 0;
    for (size_t at = out.find("vavadadiz ffb:"); at != std::string::npos; at = out.find("vavadadiz ffb:", at + 1))
        ++ffb_lines;
    // Three frames give two lines because the second frame repeats the first one's word.
    EXPECT_EQ(ffb_lines, 2u);
}

// A failed open must leave the handle empty, with a null device and both effect ids at -1, so that
// closing it afterwards has nothing to release.
TEST_F(Rumble, AnOrdinaryGamepadHasNoWheelToOpen) {
    plug_in_pad();
    JogconHaptic h;
    EXPECT_FALSE(psx_jogcon_haptic_open(&h, g_player.gamepad));
    EXPECT_EQ(h.device, nullptr);
    EXPECT_EQ(h.constant_effect, -1);
    EXPECT_EQ(h.spring_effect, -1);
    psx_jogcon_haptic_close(&h); // closing a handle that never opened is harmless
    psx_jogcon_haptic_close(nullptr);
}

} // namespace
