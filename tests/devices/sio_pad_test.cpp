// The devices on controller port 1 against their documented protocols: the pad answers
// 0x01 with 0xFF, the command with its ID (0x41 digital, 0x73 analog, 0xF3 in
// configuration mode), then 0x5A and its data, acknowledging every byte but the last.
#include <gtest/gtest.h>

#include "sio_harness.h"

namespace {

using namespace sio_test;

// Leaves a digital pad selected on port 1 with legacy configuration off and button state 0x7FBE,
// so each test starts from the same known reply. A test hands its bytes to poll(), which wraps
// them in a selection of their own and returns the answers as text; setters called between two
// polls change what the later one reports.
class SioPad : public ::testing::Test {
  protected:
    void SetUp() override {
        power_on_port();
        sio_set_port_device(0, 0);
        sio_set_legacy_cfg(0);
        // The state goes out low byte first, so the polls below show it as BE, then 7F.
        sio_set_pad_state(0x7FBE); // some buttons held
        select(0);
    }
    // The device kind and the legacy switch are put back so that a test that changed them does not
    // hand its choice to the next one.
    void TearDown() override {
        deselect();
        sio_set_port_device(0, 0);
        sio_set_legacy_cfg(0);
    }
    // One whole selection: select, the bytes, deselect.
    std::string poll(std::initializer_list<uint8_t> bytes) {
        // Ending the earlier selection first makes the pad take the next byte as an address again.
        // The port is selected once more on the way out, the state SetUp leaves it in.
        deselect();
        select(0);
        std::string t = transcript(bytes);
        deselect();
        select(0);
        return t;
    }
};

TEST_F(SioPad, DigitalPoll) { EXPECT_EQ(poll({0x01, 0x42, 0x00, 0x00, 0x00}), "FF+ 41+ 5A+ BE+ 7F"); }

TEST_F(SioPad, AnalogPollReportsRightStickThenLeft) {
    // Four different values make the order visible: rx 30 and ry 40 come before lx 10 and ly 20.
    sio_set_pad_type(0, 1, /*lx*/ 0x10, /*ly*/ 0x20, /*rx*/ 0x30, /*ry*/ 0x40);
    EXPECT_EQ(poll({0x01, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), "FF+ 73+ 5A+ BE+ 7F+ 30+ 40+ 10+ 20");
}

TEST_F(SioPad, NoPadNoAnswer) {
    sio_set_pad_connected(0, 0);
    EXPECT_EQ(poll({0x01, 0x42}), "FF FF");
}

TEST_F(SioPad, SecondPortHoldsNoPad) {
    // SetUp selected port 1, so that selection ends before bit 13 picks the other port, where
    // power_on_port connected nothing.
    deselect();
    select(1);
    EXPECT_EQ(transcript({0x01, 0x42}), "FF FF");
}

TEST_F(SioPad, ConfigurationModeReportsSticksEvenForADigitalPad) {
    // The request to enter is still answered as an ordinary digital poll, ID 41; F3 appears from
    // the next selection on. The fourth byte decides: 01 enters, 00 leaves.
    EXPECT_EQ(poll({0x01, 0x43, 0x00, 0x01, 0x00}), "FF+ 41+ 5A+ BE+ 7F");
    EXPECT_EQ(sio_get_pad_config_mode(0), 1);
    EXPECT_EQ(poll({0x01, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), "FF+ F3+ 5A+ BE+ 7F+ 80+ 80+ 80+ 80");
    EXPECT_EQ(poll({0x01, 0x43, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), "FF+ F3+ 5A+ 00+ 00+ 00+ 00+ 00+ 00");
    EXPECT_EQ(sio_get_pad_config_mode(0), 0);
}

TEST_F(SioPad, ConfigurationSetsAnalogAndLocksTheMode) {
    EXPECT_EQ(sio_toggle_pad_mode(0), 1) << "a fresh pad may toggle";
    // The second request cancels the first, so the analog mode seen further down comes from
    // command 0x44 and not from a toggle.
    EXPECT_EQ(sio_toggle_pad_mode(0), 1);
    poll({0x01, 0x43, 0x00, 0x01, 0x00});
    // The fourth byte, 01, selects analog and the fifth, 03, locks the mode; the lock then makes a
    // toggle request return 0.
    EXPECT_EQ(poll({0x01, 0x44, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00}), "FF+ F3+ 5A+ 00+ 00+ 00+ 00+ 00+ 00");
    EXPECT_EQ(sio_get_pad_analog(0), 1);
    EXPECT_EQ(sio_get_pad_mode_locked(0), 1);
    EXPECT_EQ(sio_toggle_pad_mode(0), 0) << "locked";
    poll({0x01, 0x43, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(poll({0x01, 0x42, 0x00}), "FF+ 73+ 5A+");
}

TEST_F(SioPad, StatusAndActuatorQueries) {
    poll({0x01, 0x43, 0x00, 0x01, 0x00});
    EXPECT_EQ(poll({0x01, 0x45, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), "FF+ F3+ 5A+ 01+ 02+ 00+ 02+ 01+ 00");
    // The fourth byte picks which answer 0x46 gives: 00 ends in 02 00 0A, 01 in 01 01 14.
    EXPECT_EQ(poll({0x01, 0x46, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), "FF+ F3+ 5A+ 00+ 00+ 01+ 02+ 00+ 0A");
    EXPECT_EQ(poll({0x01, 0x46, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}), "FF+ F3+ 5A+ 00+ 00+ 01+ 01+ 01+ 14");
    EXPECT_EQ(poll({0x01, 0x47, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), "FF+ F3+ 5A+ 00+ 00+ 02+ 00+ 01+ 00");
    EXPECT_EQ(poll({0x01, 0x4C, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}), "FF+ F3+ 5A+ 00+ 00+ 00+ 07+ 00+ 00");
}

TEST_F(SioPad, RumbleMapDrivesBothMotorsOnTheNextPoll) {
    poll({0x01, 0x43, 0x00, 0x01, 0x00});
    // The answer is the map held before this command, FF in all six places on a fresh pad, while
    // the new map 00 01 FF FF FF FF is taken in.
    EXPECT_EQ(poll({0x01, 0x4D, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}), "FF+ F3+ 5A+ FF+ FF+ FF+ FF+ FF+ FF");
    poll({0x01, 0x44, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00});
    poll({0x01, 0x43, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    uint8_t small = 0, large = 0;
    sio_get_pad_rumble(0, &small, &large);
    EXPECT_EQ(small, 0);
    EXPECT_EQ(large, 0);
    // The map gives the first data byte to the small motor and the second to the large one, so 01
    // and C0 arrive there.
    poll({0x01, 0x42, 0x00, 0x01, 0xC0, 0x00, 0x00, 0x00, 0x00});
    sio_get_pad_rumble(0, &small, &large);
    EXPECT_EQ(small, 0x01);
    EXPECT_EQ(large, 0xC0);
    sio_get_pad_rumble(1, &small, &large);
    EXPECT_EQ(small | large, 0) << "no motors on port 2";
}

TEST_F(SioPad, ConfigurationCommandsOutsideConfigurationModeAreRefused) {
    // The pad still sends its ID for the refused command but does not acknowledge it, and the byte
    // after it reads FF.
    EXPECT_EQ(poll({0x01, 0x4D, 0x00}), "FF+ 41 FF");
    EXPECT_EQ(poll({0x01, 0x44, 0x00}), "FF+ 41 FF");
}

TEST_F(SioPad, LegacyConfigurationNeverEntersConfigurationMode) {
    sio_set_legacy_cfg(1);
    // Legacy handling answers F3 at once, yet the fourth byte, 01, does not switch the mode on.
    EXPECT_EQ(poll({0x01, 0x43, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}), "FF+ F3+ 5A+ 00+ 00+ 00+ 00+ 00+ 00");
    EXPECT_EQ(sio_get_pad_config_mode(0), 0);
    EXPECT_EQ(poll({0x01, 0x44, 0x00}), "FF+ FF FF") << "rejected";
    EXPECT_EQ(poll({0x01, 0x42, 0x00, 0x00, 0x00}), "FF+ 41+ 5A+ BE+ 7F");
}

TEST_F(SioPad, ToggleRequestedTwiceCancelsItself) {
    ASSERT_EQ(sio_toggle_pad_mode(0), 1);
    ASSERT_EQ(sio_toggle_pad_mode(0), 1);
    EXPECT_EQ(poll({0x01, 0x42}), "FF+ 41+");
    ASSERT_EQ(sio_toggle_pad_mode(0), 1);
    EXPECT_EQ(poll({0x01, 0x42}), "FF+ 73+") << "one toggle takes effect at the next pad byte";
}

TEST_F(SioPad, MouseMotionIsReportedInSignedBytesOverSeveralPolls) {
    sio_set_port_device(0, 1);
    sio_set_pad_connected(0, 1);
    // A poll carries at most 127 in X, so 300 takes three: 7F + 7F + 2E is 127 + 127 + 46. The -5
    // in Y fits in the first as FB, and the fourth poll finds nothing left.
    sio_mouse_add_motion(0, 300, -5);
    sio_set_mouse_buttons(0, 1, 0);
    // 0xF0 + 0x04 (right up; left held), then X and Y.
    EXPECT_EQ(poll({0x01, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00}), "FF+ 12+ 5A+ FF+ F4+ 7F+ FB");
    EXPECT_EQ(poll({0x01, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00}), "FF+ 12+ 5A+ FF+ F4+ 7F+ 00");
    EXPECT_EQ(poll({0x01, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00}), "FF+ 12+ 5A+ FF+ F4+ 2E+ 00");
    EXPECT_EQ(poll({0x01, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00}), "FF+ 12+ 5A+ FF+ F4+ 00+ 00");
}

TEST_F(SioPad, SpecialDevicesAnswerThePollOnly) {
    sio_set_port_device(0, 2);
    sio_set_negcon_state(0, 0x0000, 0x11, 0x22, 0x33, 0x44);
    // A button state of zero still reads 07 C7: the bits set in those bytes are reported as 1
    // whatever the state holds.
    EXPECT_EQ(poll({0x01, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), "FF+ 23+ 5A+ 07+ C7+ 11+ 22+ 33+ 44");
    sio_set_port_device(0, 3);
    sio_set_guncon_state(0, 0x0000, 0x0123, 0x0045);
    // Both coordinates go out low byte first: 0x0123 as 23 01 and 0x0045 as 45 00.
    EXPECT_EQ(poll({0x01, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), "FF+ 63+ 5A+ F7+ 9F+ 23+ 01+ 45+ 00");
    EXPECT_EQ(poll({0x01, 0x43, 0x00}), "FF+ FF FF");
}

TEST_F(SioPad, JogconReportsWheelPositionAndDirection) {
    sio_set_pad_type(0, 2, 0x90, 0x80, 0x80, 0x80);
    // P = 0x90 - 128 = 16, above the last position 0: motion 1.
    EXPECT_EQ(poll({0x01, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), "FF+ E3+ 5A+ BE+ 7F+ 10+ 00+ 01+ 00");
    // The poll above left 16 as the last position, which is what this one is compared with.
    sio_set_pad_sticks(0, 0x70, 0x80, 0x80, 0x80);
    // P = -16: S = 0xFF, below the last position: motion 2.
    EXPECT_EQ(poll({0x01, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), "FF+ E3+ 5A+ BE+ 7F+ F0+ FF+ 02+ 00");
}

TEST_F(SioPad, Type3PadAnswersThePollWithItsExtraAnalogBytes) {
    sio_set_pad_type(0, 3, 0x55, 0x80, 0x80, 0x80);
    sio_set_pad_negcon(0, 0xA1, 0xB2, 0xC3);
    // The left stick's X, 55, leads the analog bytes, followed by the three values set separately.
    EXPECT_EQ(poll({0x01, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), "FF+ 23+ 5A+ BE+ 7F+ 55+ A1+ B2+ C3");
    EXPECT_EQ(poll({0x01, 0x43, 0x00}), "FF+ 23 FF");
}

} // namespace
