// The local player's devices: device words, the gamepad choice and hot-plug recovery on
// SDL's virtual gamepads, wheels, the port profile, sticks and button words.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "devices/sio/sio.h"
#include "frontend/input/bindings/input_bindings.h"
#include "frontend/input/input_switches.h"
#include "frontend/input/devices/player_devices.h"
#include "frontend/input/pads/pad_input.h"
#include "platform/platform_gamepad.h"
#include "machine/cpu/cpu_state.h"
#include "startup/session_values.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"

namespace {

using namespace psx::frontend;
namespace pf = psx::platform;

// Drives the local player's device state through real calls and reads the outcome back from the
// emulated serial port. Most tests take one path: set_player_device records a request,
// refresh_player_devices turns it into an open gamepad and port settings, and the sio getters,
// stick readers or button words show the result. The player, the default button map, the session
// values and the developer switch are globals, so the fixture or the test that changes them puts
// them back. Virtual pads need gamepad_update after each change, which the helpers below take care
// of.
constexpr int kSouth = 0, kDpUp = 11, kDpDown = 12, kDpLeft = 13, kDpRight = 14;
constexpr int kLeftX = 0, kLeftY = 1, kLeftTrigger = 4;

// Built-in maps (no input.ini is read from an empty folder's missing file... which it
// writes, so a fresh folder each time).
void built_in_maps() {
    vdz_test::TempDir dir;
    load_input_config((dir / "vavadadiz").string().c_str());
}

// Setup resets the machine, session and player before the gamepad subsystem starts, so a test
// begins with no pad attached by the fixture. Teardown runs the other way: player first, then the
// pads, then the subsystem they live in.
class Player : public ::testing::Test {
  protected:
    CPUState ctx_{};
    // Ids still attached. detach() takes its id out, so TearDown does not detach the same pad
    // twice.
    std::vector<int32_t> pads_;

    void SetUp() override {
        vdz_test::reset_machine(&ctx_);
        psx::startup::session_values_reset();
        player_devices_reset();
        built_in_maps();
        ASSERT_TRUE(pf::gamepad_start()) << pf::last_error();
    }
    void TearDown() override {
        player_devices_reset();
        for (int32_t id : pads_) pf::virtual_gamepad_detach(id);
        pf::gamepad_stop();
        // Undoes edits to g_default_map, such as the d-pad stick bindings, before the next test in
        // this process.
        built_in_maps();
    }
    // Two pads made with the same name, vendor and product get the same GUID text, which the twin
    // tests rely on. Pass other numbers when the pads must be told apart.
    int32_t attach(const char* name, uint16_t vendor = 0x1234, uint16_t product = 0x0001) {
        const int32_t id = pf::virtual_gamepad_attach({name, vendor, product});
        EXPECT_GT(id, 0) << pf::last_error();
        pads_.push_back(id);
        return id;
    }
    void detach(int32_t id) {
        EXPECT_TRUE(pf::virtual_gamepad_detach(id));
        std::erase(pads_, id);
        // The update lets the next refresh see that the pad has gone.
        pf::gamepad_update();
    }
    // The GUID text is asked for by list position, not by instance id, so the list is searched
    // first. An id that is no longer listed gives an empty string.
    static std::string guid_of(int32_t id) {
        for (int i = 0; i < pf::joystick_count(); ++i)
            if (pf::joystick_id_at(i) == id) return pf::joystick_guid_text(i);
        return {};
    }
    static void set_button(int32_t id, int button, bool down) {
        // A failed ASSERT here leaves only this helper; the calling test still runs on.
        ASSERT_TRUE(pf::virtual_gamepad_set_button(id, button, down));
        pf::gamepad_update();
    }
    static void set_axis(int32_t id, int axis, int16_t value) {
        ASSERT_TRUE(pf::virtual_gamepad_set_axis(id, axis, value));
        pf::gamepad_update();
    }
    // Byte order is left X, left Y, right X, right Y, with 0x80 as the centre.
    static std::vector<uint8_t> sticks() {
        uint8_t s[4];
        pad_sticks_for(g_player, 1, s, false);
        return {s[0], s[1], s[2], s[3]};
    }
};

struct WordCase {
    const char* word;
    int32_t device;
    const char* guid;
    int port_device; // serial port: 0 pad, 1 mouse, 2 NeGcon, 3 GunCon
};

TEST_F(Player, DeviceWordsChooseTheDeviceAndThePortDevice) {
    // Case and surrounding blanks do not matter for the known words, and an empty word means the
    // same as "none". Other text is taken as a GUID: trimmed, its case kept, and cut to 39
    // characters, as the last row shows with 46 going in.
    const WordCase cases[] = {
        {"mouse", kDeviceMouse, "", 1},
        {"GunCon", kDeviceGuncon, "", 3},
        {"  Keyboard ", kDeviceKeyboard, "", 0},
        {"", kDeviceNone, "", 0},
        {"NONE", kDeviceNone, "", 0},
        {"auto", kDeviceGamepad, "", 0},
        {"controller", kDeviceGamepad, "", 0},
        {"030000005e0400008e02000014010000", kDeviceGamepad, "030000005e0400008e02000014010000", 0},
        {" AbCd ", kDeviceGamepad, "AbCd", 0},
        {"0123456789012345678901234567890123456789ABCDEF", kDeviceGamepad, "012345678901234567890123456789012345678",
         0},
    };
    // Nothing is reset between rows, so each row must also replace what the last one left:
    // "GunCon" sets port device 3 and the keyboard row has to bring it back to 0.
    for (const auto& c : cases) {
        set_player_device(g_player, c.word, kPadTypeAnalog);
        EXPECT_EQ(g_player.device, c.device) << c.word;
        EXPECT_STREQ(g_player.guid, c.guid) << c.word;
        refresh_player_devices();
        EXPECT_EQ(sio_get_port_device(0), c.port_device) << c.word;
        // No pad is attached in this test, so the "auto" row shows that the port counts as
        // connected by the chosen device, not by an open gamepad.
        EXPECT_EQ(sio_get_pad_connected(0), c.device != kDeviceNone ? 1 : 0) << c.word;
    }
}

TEST_F(Player, ANegconKeyboardPlayerGetsANegconPortAndNoLiveMode) {
    set_player_device(g_player, "keyboard", kPadTypeNegcon);
    refresh_player_devices();
    EXPECT_EQ(sio_get_port_device(0), 2);
    EXPECT_EQ(live_pad_mode(0), 0);
    set_player_device(g_player, "keyboard", kPadTypeAnalog);
    // Read without a refresh in between: the live mode follows the player's request directly.
    EXPECT_EQ(live_pad_mode(0), 1);
    psx::startup::session_values().pad_mode_locked = true;
    EXPECT_EQ(live_pad_mode(0), 0) << "game.toml locks the mode";
}

TEST_F(Player, NonLivePadTypesFollowThePlayersRequest) {
    // With the mode locked the pad type is not live, so the requested type itself decides what the
    // port reports: analog gives 1 and 1, digital 0 and 0.
    psx::startup::session_values().pad_mode_locked = true;
    set_player_device(g_player, "keyboard", kPadTypeAnalog);
    refresh_player_devices();
    EXPECT_EQ(sio_get_pad_analog(0), 1);
    EXPECT_EQ(sio_get_pad_config_capable(0), 1);
    set_player_device(g_player, "keyboard", kPadTypeDigital);
    refresh_player_devices();
    EXPECT_EQ(sio_get_pad_analog(0), 0);
    EXPECT_EQ(sio_get_pad_config_capable(0), 0);
}

TEST_F(Player, ThePreferredInstanceOpensEvenWhenTheFirstPadHasTheWantedGuid) {
    const int32_t first = attach("Twin Pad");
    const int32_t second = attach("Twin Pad");
    // The twins must share a GUID, or the GUID alone could pick the second pad and the preference
    // would prove nothing.
    ASSERT_EQ(guid_of(first), guid_of(second));
    set_player_device(g_player, guid_of(first).c_str(), kPadTypeAnalog);
    // Set before the refresh, because the refresh is what opens a pad.
    g_player.preferred_instance = second;
    refresh_player_devices();
    ASSERT_NE(g_player.gamepad, nullptr);
    EXPECT_EQ(g_player.instance, second);

    // Without a preference the GUID decides, and then the list order.
    player_devices_reset();
    set_player_device(g_player, "gamepad", kPadTypeAnalog);
    refresh_player_devices();
    EXPECT_EQ(g_player.instance, first);
    // Opening a pad writes its instance and GUID back into the player, even though the word
    // "gamepad" named neither. Recovery after an unplug builds on that GUID.
    EXPECT_EQ(g_player.preferred_instance, first);
    EXPECT_EQ(g_player.guid, guid_of(first));
}

TEST_F(Player, AWantedGuidBeatsTheListOrder) {
    attach("Pad A", 0x1111, 1);
    const int32_t b = attach("Pad B", 0x2222, 2);
    // An empty GUID would be read as the word for no device, so the test stops here instead of
    // failing oddly later.
    ASSERT_NE(guid_of(b), "");
    set_player_device(g_player, guid_of(b).c_str(), kPadTypeAnalog);
    refresh_player_devices();
    EXPECT_EQ(g_player.instance, b);
}

TEST_F(Player, AWheelIsLoggedAndBecomesAJogcon) {
    const int32_t id = attach("Test G29 Wheel");
    set_player_device(g_player, "gamepad", kPadTypeAnalog);
    // The capture spans just the refresh, since that call opens the pad and prints both lines.
    testing::internal::CaptureStdout();
    refresh_player_devices();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("vavadadiz runtime: opened controller for slot 1 (instance " + std::to_string(id) +
                       "): Test G29 Wheel\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("vavadadiz runtime: steering wheel detected for slot 1; using JogCon SIO input\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(g_player.is_wheel);
    // The wheel overrides the requested analog type, which would have read 1 here.
    EXPECT_EQ(sio_get_pad_analog(0), 2) << "JogCon";
    EXPECT_EQ(sio_get_pad_config_capable(0), 1);
    EXPECT_EQ(live_pad_mode(0), 0);
}

// The list is a, b, a2, where a and a2 share a GUID. Losing a moves the player to a2, losing a2
// falls back to b, and losing b leaves no pad and instance -1.
TEST_F(Player, AfterTheOpenPadLeavesARefreshTakesOneWithItsGuidElseTheFirst) {
    const int32_t a = attach("Pad A", 0x1111, 1);
    const int32_t b = attach("Pad B", 0x2222, 2);
    const int32_t a2 = attach("Pad A", 0x1111, 1);
    set_player_device(g_player, "gamepad", kPadTypeAnalog);
    refresh_player_devices();
    ASSERT_EQ(g_player.instance, a);

    detach(a);
    // The player still holds the old handle at this point; detaching alone does not replace it,
    // the refresh does.
    EXPECT_FALSE(pf::gamepad_attached(g_player.gamepad));
    refresh_player_devices();
    EXPECT_EQ(g_player.instance, a2) << "the same GUID, though Pad B comes first";

    detach(a2);
    refresh_player_devices();
    EXPECT_EQ(g_player.instance, b) << "no GUID left: the first pad";

    detach(b);
    refresh_player_devices();
    EXPECT_EQ(g_player.gamepad, nullptr);
    EXPECT_EQ(g_player.instance, -1);
}

TEST_F(Player, AnotherDeviceWordClosesTheGamepad) {
    attach("Pad");
    set_player_device(g_player, "gamepad", kPadTypeAnalog);
    refresh_player_devices();
    ASSERT_NE(g_player.gamepad, nullptr);
    // The pad stays plugged in, so it is the new word, not an unplug, that closes it.
    set_player_device(g_player, "keyboard", kPadTypeAnalog);
    refresh_player_devices();
    EXPECT_EQ(g_player.gamepad, nullptr);
    EXPECT_EQ(g_player.instance, -1);
}

// A wheel word may stand anywhere in the name, as G29 does in the first row. Null and empty names
// are no wheel. No fixture is needed because only text is examined.
TEST(WheelNames, FifteenWordsInAnyCase) {
    const std::pair<const char*, int> cases[] = {
        {"Logitech G29 Driving Force Racing Wheel", 1},
        {"g920", 1},
        {"Thrustmaster T300RS", 1},
        {"FANATEC CSL", 1},
        {"MOZA R5", 1},
        {"TX Racing Wheel", 1},
        {"T248", 1},
        {"G25", 1},
        {"Xbox Controller", 0},
        {"", 0},
        {nullptr, 0},
        {"DualSense", 0},
    };
    for (const auto& [name, wheel] : cases)
        EXPECT_EQ(psx_controller_name_is_wheel(name), wheel) << (name ? name : "null");
}

TEST_F(Player, TheLeftStickAtFullRightGivesFFAndCentre) {
    const int32_t id = attach("Pad");
    set_player_device(g_player, "gamepad", kPadTypeAnalog);
    refresh_player_devices();
    // The signed range maps onto one byte: 32767 gives 0xFF, -32768 gives 0x00, and values inside
    // the deadzone give exactly 0x80.
    set_axis(id, kLeftX, 32767);
    EXPECT_EQ(sticks(), (std::vector<uint8_t>{0xFF, 0x80, 0x80, 0x80}));
    set_axis(id, kLeftX, -32768);
    EXPECT_EQ(sticks(), (std::vector<uint8_t>{0x00, 0x80, 0x80, 0x80}));
    set_axis(id, kLeftX, 3000); // inside the deadzone of 3277
    EXPECT_EQ(sticks(), (std::vector<uint8_t>{0x80, 0x80, 0x80, 0x80}));
}

TEST_F(Player, DpadBindingsMakeTheLeftStickDigitalRightWinsOverLeft) {
    const int32_t id = attach("Pad");
    set_player_device(g_player, "gamepad", kPadTypeAnalog);
    refresh_player_devices();
    // Once the stick directions are bound to buttons, each axis has three values: 0, 128 and 255.
    apply_sources_to_map(g_default_map, "ls_up", "dpup");
    apply_sources_to_map(g_default_map, "ls_down", "dpdown");
    apply_sources_to_map(g_default_map, "ls_left", "dpleft");
    apply_sources_to_map(g_default_map, "ls_right", "dpright");
    set_axis(id, kLeftX, 32767); // the raw stick no longer counts
    EXPECT_EQ(sticks(), (std::vector<uint8_t>{128, 128, 0x80, 0x80}));
    set_button(id, kDpLeft, true);
    EXPECT_EQ(sticks()[0], 0);
    // Left is still held, so both directions are down and right wins. The same goes for down over
    // up below; letting go of down brings the held up back as 0.
    set_button(id, kDpRight, true);
    EXPECT_EQ(sticks()[0], 255);
    set_button(id, kDpUp, true);
    set_button(id, kDpDown, true);
    EXPECT_EQ(sticks()[1], 255);
    set_button(id, kDpDown, false);
    EXPECT_EQ(sticks()[1], 0);
}

TEST_F(Player, TheLeftStickPressesTheDpadOnlyInDigitalMode) {
    const int32_t id = attach("Pad");
    set_player_device(g_player, "gamepad", kPadTypeAnalog);
    refresh_player_devices();
    const ButtonMap& map = controller_map_for(g_player);
    // Button words are active low: a set bit is a released button, so 0xFFFF means nothing is
    // pressed.
    EXPECT_EQ(controller_pad_buttons(map, g_player.gamepad, false, 0, 0), 0xFFFF);
    set_axis(id, kLeftY, -3278); // just past 3277, upwards
    // Bit 4, up, is clear: 0xFFFF - 0x10 = 0xFFEF. The next call passes true for analog mode, and
    // the same stick position presses nothing.
    EXPECT_EQ(controller_pad_buttons(map, g_player.gamepad, false, 0, 0), 0xFFEF);
    EXPECT_EQ(controller_pad_buttons(map, g_player.gamepad, true, 0, 0), 0xFFFF);
    set_axis(id, kLeftY, -3277); // at the deadzone: not past it
    // Reading the axis back shows that the pad delivers -3277 exactly, so the next check really
    // tests the edge of the deadzone.
    EXPECT_EQ(pf::gamepad_axis(g_player.gamepad, kLeftY), -3277);
    EXPECT_EQ(controller_pad_buttons(map, g_player.gamepad, false, 0, 0), 0xFFFF);
    set_button(id, kSouth, true);
    EXPECT_EQ(controller_pad_buttons(map, g_player.gamepad, true, 0, 0), 0xBFFF);
    // The last argument is a mask of gamepad buttons to leave out. South is still held, yet its
    // bit 14 stays set.
    EXPECT_EQ(controller_pad_buttons(map, g_player.gamepad, true, 0, 1u << kSouth), 0xFFFF) << "ignored button";
    set_axis(id, kLeftTrigger, 32767);
    // South and the trigger together: 0xFFFF without bit 14 and bit 8 is 0xBEFF.
    EXPECT_EQ(controller_pad_buttons(map, g_player.gamepad, true, 0, 0), 0xBEFF) << "L2 from the trigger";
    EXPECT_EQ(controller_pad_buttons(map, nullptr, false, 0, 0), 0xFFFF);
}

TEST_F(Player, TheModStickReadWithTheRemoteFlagGivesNothing) {
    const int32_t id = attach("Pad");
    set_player_device(g_player, "gamepad", kPadTypeAnalog);
    refresh_player_devices();
    set_axis(id, kLeftX, 32767);
    // Values other than the centre, so the check below proves that the refused call still writes
    // 0x80 to all four bytes.
    uint8_t out[4] = {1, 2, 3, 4};
    EXPECT_EQ(psx_mod_read_local_pad_sticks(1, out), 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0x80, 0x80, 0x80, 0x80}));
    EXPECT_EQ(psx_mod_read_local_pad_sticks(0, out), 1);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(psx_mod_read_local_pad_sticks(0, nullptr), 0);
}

TEST_F(Player, DeveloperInputReadsEveryGamepadWhenThePlayerHasNone) {
    const int32_t a = attach("Pad A", 0x1111, 1);
    const int32_t b = attach("Pad B", 0x2222, 2);
    set_axis(a, kLeftX, 32767);
    set_axis(b, 2, -32768); // right X
    // A mouse player has no gamepad of its own, so stick values can come only from the developer
    // switch.
    set_player_device(g_player, "mouse", kPadTypeAnalog);
    uint8_t out[4];
    setenv("PSX_DEV_INPUT", "0", 1);
    // The switch keeps the value it has read, so it must be reset after every change to the
    // environment.
    psx::switches::kDevInput.reset();
    EXPECT_EQ(psx_mod_read_local_pad_sticks(0, out), 0);
    setenv("PSX_DEV_INPUT", " Yes ", 1);
    psx::switches::kDevInput.reset();
    EXPECT_EQ(dev_any_input_enabled(), 1);
    EXPECT_EQ(psx_mod_read_local_pad_sticks(0, out), 1);
    // Both pads are merged into one answer: left X from the first, right X from the second. The
    // switch also accepts " Yes " with blanks and capitals.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0xFF, 0x80, 0x00, 0x80}));
    unsetenv("PSX_DEV_INPUT");
    psx::switches::kDevInput.reset();
    EXPECT_EQ(dev_any_input_enabled(), 0);
}

TEST_F(Player, LiveInputReachesThePortThroughTheSampler) {
    const int32_t id = attach("Pad");
    set_player_device(g_player, "gamepad", kPadTypeAnalog);
    refresh_player_devices();
    set_button(id, kSouth, true);
    // -1 means no forced word, so the live gamepad is sampled.
    sample_pad_into_sio(-1);
    EXPECT_EQ(sio_get_pad_buttons(), 0xBFFF);
    // South is still held here: a forced word replaces the live buttons and is not mixed with
    // them.
    sample_pad_into_sio(0x1234);
    EXPECT_EQ(sio_get_pad_buttons(), 0x1234) << "a forced word as it is";
    set_button(id, kSouth, false);
    sample_pad_into_sio(-1);
    EXPECT_EQ(sio_get_pad_buttons(), 0xFFFF);
}

TEST_F(Player, TheForceFeedbackSwitchLogsOnlyChanges) {
    testing::internal::CaptureStdout();
    psx_jogcon_ffb_set_player_enabled(1);
    // The repeat must print nothing. The expected text also needs the switch to be off when the
    // test starts, and the test leaves it off.
    psx_jogcon_ffb_set_player_enabled(1);
    EXPECT_EQ(psx_jogcon_ffb_player_enabled(), 1);
    psx_jogcon_ffb_set_player_enabled(0);
    EXPECT_EQ(psx_jogcon_ffb_player_enabled(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "vavadadiz: EXPERIMENTAL JogCon wheel force feedback on (player setting)\n"
              "vavadadiz: EXPERIMENTAL JogCon wheel force feedback off (player setting)\n");
}

} // namespace
