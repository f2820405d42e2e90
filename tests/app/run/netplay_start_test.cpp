// The netplay match start's fixed agreements: the cycle-scale tag every peer mixes into
// the plan fingerprint, and the seat a port's device takes.
#include <gtest/gtest.h>

#include <string>

#include "app/stages/netplay_start.h"
#include "frontend/input/devices/player_devices.h"
#include "netplay/netplay_match.h"

namespace {

TEST(NetplayCycleScale, TagAndMixing) {
    EXPECT_EQ(psx::app::cycle_scale_tag(3, true), 0x0003BA7Cu);
    EXPECT_EQ(psx::app::cycle_scale_tag(3, false), 0x00031A7Eu);
    EXPECT_EQ(psx::app::cycle_scale_tag(0, true), 0x0000BA7Cu) << "below 2 the scale part is 0";

    // 64 digits: the first eight XOR-ed with the tag's, digit by digit, in lower case.
    const std::string fp = "0123456789ABCDEF" + std::string(48, 'f');
    // 0^0 1^0 2^0 3^3 4^B 5^A 6^7 7^C = 0 1 2 0 f f 1 b
    EXPECT_EQ(psx::app::mix_cycle_scale_tag(fp, 0x0003BA7Cu), "0120ff1b" + fp.substr(8));
    // Anything but 64 characters starts from the default text of 64 zeros.
    EXPECT_EQ(psx::app::mix_cycle_scale_tag("", 0x0004BA7Cu), "0004ba7c" + std::string(56, '0'));
    EXPECT_EQ(psx::app::mix_cycle_scale_tag("abc", 0x00021A7Eu), "00021a7e" + std::string(56, '0'));
}

TEST(NetplaySeat, DevicesAndTheirRefusals) {
    using namespace psx::frontend;
    EXPECT_EQ(psx::app::seat_kind(kDeviceKeyboard, kPadTypeAnalog), PSX_SEAT_PAD);
    EXPECT_EQ(psx::app::seat_kind(kDeviceGamepad, kPadTypeDigital), PSX_SEAT_PAD);
    EXPECT_EQ(psx::app::seat_kind(kDeviceGamepad, kPadTypeNegcon), PSX_SEAT_NEGCON);
    EXPECT_EQ(psx::app::seat_kind(kDeviceKeyboard, kPadTypeNegcon), PSX_SEAT_NEGCON);
    EXPECT_EQ(psx::app::seat_kind(kDeviceMouse, kPadTypeAnalog), PSX_SEAT_MOUSE);
    EXPECT_EQ(psx::app::seat_kind(kDeviceGuncon, kPadTypeNegcon), PSX_SEAT_GUNCON);

    char text[160] = "x";
    EXPECT_EQ(netplay_seat_refusal(PSX_SEAT_PAD, 1, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    const struct {
        int kind;
        const char* name;
    } refused[] = {{1, "PS1 Mouse"}, {2, "neGcon"}, {3, "GunCon"}, {7, "device that is not a pad"}};
    for (const auto& r : refused) {
        EXPECT_EQ(netplay_seat_refusal(r.kind, 2, text, sizeof text), 1);
        EXPECT_EQ(std::string(text), std::string("Netplay needs a pad or the keyboard: port 2 is set to a ") + r.name +
                                         ". Change the controller for that port and start again.");
    }
}

} // namespace
