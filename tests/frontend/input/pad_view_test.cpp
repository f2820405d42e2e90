// The local pad view of player 1, the stick and trigger bytes, and a mod's presentation
// policy choosing the mode. Gamepads are SDL's virtual ones on the dummy driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/sio/sio.h"
#include "frontend/host_hooks.h"
#include "frontend/input/bindings/input_bindings.h"
#include "frontend/input/devices/player_devices.h"
#include "frontend/input/mods/mod_controller_presentation.h"
#include "frontend/input/mods/mod_controller_sources.h"
#include "frontend/input/pads/pad_ext.h"
#include "frontend/input/pads/pad_input.h"
#include "frontend/input/pads/pad_view.h"
#include "platform/platform_gamepad.h"
#include "machine/cpu/cpu_state.h"
#include "startup/session_values.h"
#include "support/temp_dir.h"
#include "virtual_pad_steps.h"
#include "support/test_bios_backend.h"

namespace {

using namespace psx::frontend;
namespace pf = psx::platform;
using vdz_test::set_axis;
using vdz_test::set_button;

constexpr int kSouth = 0, kDpUp = 11;
constexpr int kLeftX = 0, kLeftY = 1, kLeftTrigger = 4;

// The raw axes, the deadzone and outer arguments, and the two DualShock bytes expected, where 0x80
// is the centre.
struct StickCase {
    int32_t x, y, deadzone, outer;
    uint8_t bx, by;
};

// Hand-worked: full right is 32767 -> 0x7F ^ 0x80; the corner (-32768, -32768) has
// magnitude 46341, rescaled to 32767 along the diagonal: -23170 -> 0xA5 ^ 0x80.
TEST(StickBytes, RadialRescaleAndDeadzoneCases) {
    // Without a deadzone the byte is the top byte of the value with its sign bit flipped: 16384 is
    // 0x4000, and 0x40 ^ 0x80 gives 0xC0. The deadzone works on the magnitude of both axes, so
    // 3000 and 4000 count as 5000 and stay centred.
    const StickCase cases[] = {
        {32767, 0, 0, 0, 0xFF, 0x80},
        {-32768, 0, 0, 0, 0x00, 0x80},
        {-32768, -32768, 0, 0, 0x25, 0x25}, // squares overflow 32 bits
        {12345, -20000, 32767, 0, 0x80, 0x80},
        {3000, 4000, 5000, 0, 0x80, 0x80}, // magnitude exactly the deadzone
        {0, 0, 0, 0, 0x80, 0x80},
        {16384, 0, 0, 0, 0xC0, 0x80},
        {16384, 0, 0, 32767, 0xFF, 0x80},  // the anti-deadzone jumps to the rim
        {32767, 0, -5, 99999, 0xFF, 0x80}, // clamped to 0 and 32767
    };
    for (const StickCase& c : cases) {
        uint8_t x = 0, y = 0;
        psx_stick_to_dualshock(c.x, c.y, c.deadzone, c.outer, &x, &y);
        EXPECT_EQ(x, c.bx) << c.x << "," << c.y << " dz " << c.deadzone;
        EXPECT_EQ(y, c.by) << c.x << "," << c.y << " dz " << c.deadzone;
    }
    // The single-axis form follows the same rules: a value equal to the deadzone is centred, and a
    // full outer value sends even 100 to the rim.
    EXPECT_EQ(psx_stick_axis_to_byte(-32768, 0, 0), 0x00);
    EXPECT_EQ(psx_stick_axis_to_byte(5000, 5000, 0), 0x80);
    EXPECT_EQ(psx_stick_axis_to_byte(100, 0, 32767), 0xFF);
}

TEST(TriggerBytes, RoundToTheNearestStep) {
    // The step is 32767 / 255, about 128.5. So 64 is 0.498 steps and gives 0, 65 is 0.506 and
    // gives 1, and 32702 is 254.49 and stays at 254. Negative input gives 0.
    const std::pair<int32_t, uint8_t> cases[] = {
        {0, 0}, {-200, 0}, {16384, 128}, {32767, 255}, {64, 0}, {65, 1}, {32702, 254},
    };
    for (auto [v, b] : cases) EXPECT_EQ(trigger_axis_byte(v), b) << v;
}

uint32_t g_policy_answer = 0;
DOZIzeControllerPolicyQuery g_last_query{};
// Copies the query, since the pointer is only the callback's argument, so a test can inspect what
// the policy was told after the view has returned.
uint32_t answer_policy(const void* query, void*) {
    g_last_query = *static_cast<const DOZIzeControllerPolicyQuery*>(query);
    return g_policy_answer;
}

// Checks the record built for player 1 directly, without a frame step writing it into the port.
class PadView : public ::testing::Test {
  protected:
    CPUState ctx_{};
    std::vector<int32_t> pads_;

    void SetUp() override {
        vdz_test::reset_machine(&ctx_);
        psx::startup::session_values_reset();
        player_devices_reset();
        mod_controller_presentation_reset();
        psx_host_set_ui_capture(0);
        vdz_test::TempDir dir;
        load_input_config((dir / "vavadadiz").string().c_str());
        ASSERT_TRUE(pf::gamepad_start()) << pf::last_error();
    }
    // Menu capture and the policy are process-wide and would change later tests. The pads are
    // detached before the gamepad subsystem stops.
    void TearDown() override {
        psx_host_set_ui_capture(0);
        mod_controller_presentation_reset();
        player_devices_reset();
        for (int32_t id : pads_) pf::virtual_gamepad_detach(id);
        pf::gamepad_stop();
    }
    int32_t gamepad_player(int32_t pad_type) {
        const int32_t id = pf::virtual_gamepad_attach({"Pad", 0x1234, 1});
        EXPECT_GT(id, 0) << pf::last_error();
        pads_.push_back(id);
        psx::startup::session_values().pad_mode_locked = true; // the player's mode, not the port's
        set_player_device(g_player, "gamepad", pad_type);
        refresh_player_devices();
        return id;
    }
    // For devices that do have a view: it expects the capture to succeed and starts from a zeroed
    // record, so a field left unwritten reads as 0.
    static PsxNetPad view(bool neutral = false, bool host_view = false) {
        PsxNetPad pad{};
        EXPECT_EQ(capture_pad_slot_view(0, &pad, neutral, host_view), 1);
        return pad;
    }
};

TEST_F(PadView, MouseGunconAndNoDeviceHaveNoView) {
    for (const char* word : {"mouse", "guncon", "none"}) {
        set_player_device(g_player, word, kPadTypeAnalog);
        PsxNetPad pad{};
        EXPECT_EQ(capture_pad_slot_view(0, &pad, false, false), 0) << word;
    }
    // Port index 1 is turned down before the record is touched, which the null pointer would
    // expose.
    EXPECT_EQ(capture_pad_slot_view(1, nullptr, false, false), 0);
}

TEST_F(PadView, TheStickPressesUpOnlyOnADigitalPad) {
    const int32_t id = gamepad_player(kPadTypeDigital);
    // The same deflection serves both halves of the test: as a digital pad it becomes Up, bit 4,
    // with ly centred; as an analog pad it moves ly and presses nothing.
    set_axis(id, kLeftY, -20000);
    PsxNetPad pad = view();
    EXPECT_EQ(pad.buttons, 0xFFEF);
    EXPECT_EQ(pad.type, 0);
    EXPECT_EQ(pad.valid, 1);
    EXPECT_EQ(pad.ly, 0x80) << "a digital pad has centred sticks";

    set_player_device(g_player, "gamepad", kPadTypeAnalog);
    refresh_player_devices();
    pad = view();
    EXPECT_EQ(pad.buttons, 0xFFFF);
    EXPECT_EQ(pad.type, 1);
    EXPECT_LT(pad.ly, 0x80);
}

TEST_F(PadView, HostUiCaptureAndNeutralKeepTheTypeButReleaseEverything) {
    const int32_t id = gamepad_player(kPadTypeAnalog);
    set_button(id, kSouth, true);
    set_axis(id, kLeftX, 32767);
    EXPECT_EQ(view().buttons, 0xBFFF);
    // Tests one cause at a time: the first pass asks for a neutral view with no menu capture, the
    // second turns capture on and asks for a normal view. Cross and the stick stay held in both.
    for (bool capture : {false, true}) {
        psx_host_set_ui_capture(capture ? 1 : 0);
        const PsxNetPad pad = view(!capture);
        EXPECT_EQ(pad.buttons, 0xFFFF);
        EXPECT_EQ(pad.lx, 0x80);
        EXPECT_EQ(pad.type, 1);
        EXPECT_EQ(pad.valid, 1);
    }
}

TEST_F(PadView, ThePolicyPicksTheModeAndABadAnswerKeepsTheProposal) {
    const int32_t id = gamepad_player(kPadTypeAnalog);
    mod_controller_set_policy(0, ControllerPresentationPolicy{answer_policy, nullptr, 1, true});
    set_button(id, kDpUp, true);
    set_axis(id, kLeftX, 20000);

    // Answer 2 is digital and yields type 0, although the query proposed mode 1, analog.
    g_policy_answer = 2;
    PsxNetPad pad = view();
    EXPECT_EQ(pad.type, 0);
    EXPECT_EQ(pad.lx, 0x80);
    // Pins what a mod receives: the size of the structure, the player counted from 1 and the index
    // counted from 0.
    EXPECT_EQ(g_last_query.struct_size, 48u);
    EXPECT_EQ(g_last_query.player, 1u);
    EXPECT_EQ(g_last_query.player_index, 0u);
    EXPECT_EQ(g_last_query.mode, 1u);
    EXPECT_EQ(g_last_query.stick_active, 1u);
    EXPECT_EQ(g_last_query.dpad_active, 1u);
    EXPECT_EQ(g_last_query.buttons, 0xFFEFu);
    EXPECT_GT(g_last_query.lx, 0x80u) << "the policy sees the sticks";

    g_policy_answer = 7;
    testing::internal::CaptureStderr();
    pad = view();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vavadadiz: mod controller policy returned invalid mode 7 (player 1)\n");
    EXPECT_EQ(pad.type, 1);

    // With both controls at rest the activity flags must fall back to 0, so they follow the
    // current frame and do not stick.
    set_button(id, kDpUp, false);
    set_axis(id, kLeftX, 0);
    g_policy_answer = 1;
    view();
    EXPECT_EQ(g_last_query.stick_active, 0u);
    EXPECT_EQ(g_last_query.dpad_active, 0u);
}

DOZIzePadFrame g_seen{};
// Returning 0 declines the frame, so the pad stays as resolved. The frame is copied for the test
// to read later.
int watch_frame(const DOZIzePadFrame* f, DOZIzePadOutput*) {
    g_seen = *f;
    return 0;
}

TEST_F(PadView, ATransformSeesTheHostSticksAndTriggersUnderADigitalPad) {
    const int32_t id = gamepad_player(kPadTypeDigital);
    mod_pad_transform_reset();
    const DOZIzePadTransform t{24, 0x3, 0, 0, watch_frame};
    ASSERT_EQ(psx_mod_set_pad_transform(0, &t), 1);
    set_axis(id, kLeftX, 32767);
    // Only the left trigger is written. The right one was never moved and reads 0, which is why r2
    // is 0 below.
    set_axis(id, kLeftTrigger, 0); // a virtual stick axis at rest is a half-pulled trigger
    ASSERT_EQ(pf::gamepad_axis(g_player.gamepad, kLeftTrigger), 16383);
    const PadExtOps ops = pad_ext_host_ops();
    PsxNetPad pad{};
    ASSERT_TRUE(pad_ext_resolve(&ops, 0, &pad));
    EXPECT_EQ(pad.type, 0);
    EXPECT_EQ(pad.lx, 0x80) << "the declined transform leaves the digital pad";
    EXPECT_EQ(g_seen.type, 0u);
    EXPECT_EQ(g_seen.lx, 0xFFu) << "the transform sees the host's stick";
    EXPECT_EQ(g_seen.extras, 0x7u) << "gamepad open, both trigger axes";
    EXPECT_EQ(g_seen.l2, 127u) << "16383 * 256 / 32767 = 127.99";
    EXPECT_EQ(g_seen.r2, 0u);
    // Takes the callback out again so that no later test runs with it.
    psx_mod_set_pad_transform(0, nullptr);
    mod_pad_transform_reset();
}

} // namespace
