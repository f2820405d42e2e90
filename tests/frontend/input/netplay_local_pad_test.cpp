// The local pad record a netplay barrier stages: forced words as a digital or analog pad
// (the directions driving the left stick), a mod's controller policy choosing the mode,
// the scripted and released records, and the live sample of a player with no pad.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/input/mods/mod_controller_presentation.h"
#include "frontend/input/mods/mod_input_records.h"
#include "frontend/input/pads/netplay_local_pad.h"
#include "frontend/input/devices/player_devices.h"
#include "netplay/host_glue.h"

namespace {

using namespace psx::frontend;

uint32_t g_answer = 0;
uint32_t g_asked_mode = 0, g_asked_dpad = 0, g_asked_player = 0, g_asked_size = 0;
// Policy callback that records what it was asked and returns g_answer unchecked, so a test can
// also feed the host an invalid mode.
uint32_t answer(const void* query, void*) {
    const auto* q = static_cast<const DOZIzeControllerPolicyQuery*>(query);
    g_asked_size = q->struct_size;
    g_asked_mode = q->mode;
    g_asked_dpad = q->dpad_active;
    g_asked_player = q->player_index;
    return g_answer;
}

// Flattens a record in the order buttons, lx, ly, rx, ry, type, valid, so one comparison covers
// every field and a failure prints them all.
std::vector<int> bytes(const PsxNetPad& p) { return {p.buttons, p.lx, p.ly, p.rx, p.ry, p.type, p.valid}; }

// Tests write straight into the global g_player, so it is reset before and after each one; a
// leftover wheel flag or device would change the next record's type.
class NetplayLocalPad : public ::testing::Test {
  protected:
    void SetUp() override {
        player_devices_reset();
        mod_controller_presentation_reset();
    }
    void TearDown() override {
        player_devices_reset();
        mod_controller_presentation_reset();
    }
};

TEST_F(NetplayLocalPad, ForcedWordsFollowThePlayersMode) {
    // Active low: Up bit 4, Right bit 5, Down bit 6, Left bit 7.
    const struct {
        int32_t pad_type;
        uint16_t word;
        std::vector<int> pad;
    } cases[] = {
        {kPadTypeAnalog, 0xFF9F, {0xFF9F, 0xFF, 0xFF, 0x80, 0x80, 1, 1}}, // Right + Down
        {kPadTypeAnalog, 0xFF6F, {0xFF6F, 0x00, 0x00, 0x80, 0x80, 1, 1}}, // Left + Up
        {kPadTypeAnalog, 0xFFFF, {0xFFFF, 0x80, 0x80, 0x80, 0x80, 1, 1}},
        {kPadTypeDigital, 0xFF9F, {0xFF9F, 0x80, 0x80, 0x80, 0x80, 0, 1}},
    };
    // For 0xFF9F, bits 5 and 6 are clear, so Right and Down drive lx and ly to 0xFF. The digital
    // player gets the same buttons with centred sticks.
    for (const auto& c : cases) {
        g_player.pad_type = c.pad_type;
        EXPECT_EQ(bytes(netplay_local_pad(psx::netplay::kPadForced, c.word, 0)), c.pad)
            << c.pad_type << " " << std::hex << c.word;
    }
    g_player.pad_type = kPadTypeAnalog;
    // The wheel flag outranks the pad type: the player is still set to analog, yet the record has
    // type 2.
    g_player.is_wheel = true;
    EXPECT_EQ(netplay_local_pad(psx::netplay::kPadForced, 0xFFFF, 0).type, 2);
}

TEST_F(NetplayLocalPad, APolicyChoosesTheModeAndABadAnswerIsReported) {
    g_player.pad_type = kPadTypeDigital;
    mod_controller_set_policy(0, ControllerPresentationPolicy{answer, nullptr, 1, true});
    g_answer = 1;
    // 0xFFDF clears bit 5, Right. That makes dpad_active 1 in the query, and once the policy picks
    // analog it also pushes lx to 0xFF.
    const PsxNetPad pad = netplay_local_pad(psx::netplay::kPadForced, 0xFFDF, 0);
    EXPECT_EQ(g_asked_size, 48u);
    EXPECT_EQ(g_asked_mode, 2u) << "the player's digital setting";
    EXPECT_EQ(g_asked_dpad, 1u);
    EXPECT_EQ(g_asked_player, 0u);
    EXPECT_EQ(bytes(pad), (std::vector<int>{0xFFDF, 0xFF, 0x80, 0x80, 0x80, 1, 1})) << "analog by the policy";

    // 7 is no valid mode, so the player's own digital setting applies and the type is 0. The
    // message counts players from 1, so index 0 appears as player 1.
    g_answer = 7;
    testing::internal::CaptureStderr();
    EXPECT_EQ(netplay_local_pad(psx::netplay::kPadForced, 0xFFDF, 0).type, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vavadadiz: mod controller policy returned invalid mode 7 (player 1)\n");
}

TEST_F(NetplayLocalPad, ScriptedReleasedAndPadlessRecords) {
    const std::vector<int> released{0xFFFF, 0x80, 0x80, 0x80, 0x80, 1, 1};
    EXPECT_EQ(bytes(netplay_local_pad(psx::netplay::kPadScripted, 0xBFFF, 0)),
              (std::vector<int>{0xBFFF, 0x80, 0x80, 0x80, 0x80, 1, 1}));
    EXPECT_EQ(bytes(netplay_local_pad(psx::netplay::kPadReleased, 0, 0)), released);
    // None of these devices is a pad, so a live sample yields the released record, which is still
    // valid and analog rather than disconnected.
    for (int32_t device : {kDeviceNone, kDeviceMouse, kDeviceGuncon}) {
        g_player.device = device;
        EXPECT_EQ(bytes(netplay_local_pad(psx::netplay::kPadLive, 0, 0)), released) << device;
    }
    g_player.pad_type = kPadTypeAnalog;
    // The word 0x0000 would hold every button and all four directions. With 1 as the last argument
    // both are ignored, so the sticks stay centred too.
    const PsxNetPad early = netplay_local_pad(psx::netplay::kPadForced, 0x0000, 1);
    EXPECT_EQ(early.buttons, 0xFFFF) << "the first ticks hold nothing";
    EXPECT_EQ(early.lx, 0x80);
    EXPECT_EQ(early.ly, 0x80);
}

uint32_t g_seen_extras = 0;
// Starts from the current output and clears bit 3, Start, so 0xFFFF becomes 0xFFF7 and any other
// difference in the record comes from the host.
bool press_start(void*, int, const DOZIzePadFrame* frame, const DOZIzePadOutput* current, DOZIzePadOutput* out) {
    g_seen_extras = frame->extras;
    *out = *current;
    out->buttons = current->buttons & ~0x0008u;
    return true;
}
void some_extras(void*, int, uint32_t* extras, uint32_t*, uint32_t*) { *extras = 0x40; }

TEST_F(NetplayLocalPad, ANetplayInputPluginsTransformSeesTheRecord) {
    PadExtOps ops;
    ops.pad_transform = press_start;
    ops.host_extras = some_extras;
    g_player.pad_type = kPadTypeDigital;
    const struct {
        int source;
        uint32_t extras;
    } cases[] = {{psx::netplay::kPadForced, 0}, {psx::netplay::kPadLive, 0x40}, {psx::netplay::kPadReleased, 0x40}};
    for (const auto& c : cases) {
        // 99 matches neither expected value, so a transform that did not run would fail the extras
        // check instead of passing on an old value.
        g_seen_extras = 99;
        const PsxNetPad pad = netplay_local_pad(c.source, 0xFFFF, 0, &ops);
        EXPECT_EQ(pad.buttons, 0xFFF7) << c.source;
        EXPECT_EQ(g_seen_extras, c.extras) << "host values only for a sampled pad: " << c.source;
    }
    // The transform's Start press does not reach the record here, although the same call with 0
    // gives 0xFFF7.
    EXPECT_EQ(netplay_local_pad(psx::netplay::kPadForced, 0xFFFF, 1, &ops).buttons, 0xFFFF)
        << "the first ticks stay released";
    EXPECT_EQ(netplay_local_pad(psx::netplay::kPadForced, 0xFFFF, 0, nullptr).buttons, 0xFFFF) << "no plugin";
}

} // namespace
