// The platform's gamepads and synthetic events: ids that never use 0, the events they
// carry, names, and what the debug server's input pushes queue.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/input/devices/player_devices.h"
#include "platform/platform.h"
#include "platform/platform_gamepad.h"

namespace {

namespace pf = psx::platform;
using psx::frontend::g_player;

// Empties the event queue and returns what it held in order. Each call starts a fresh window for
// the next check, since events already returned don't come back.
std::vector<pf::Event> drain() {
    std::vector<pf::Event> events;
    pf::Event e;
    while (pf::poll_event(&e)) events.push_back(e);
    return events;
}

// Keeps the order of the events and drops the other kinds, so that exact counts hold even when the
// platform queues related events of its own. List each kind once: a kind given twice would add its
// events twice.
std::vector<pf::Event> of_kinds(const std::vector<pf::Event>& all, std::initializer_list<pf::EventKind> kinds) {
    std::vector<pf::Event> out;
    for (const auto& e : all)
        for (pf::EventKind k : kinds)
            if (e.kind == k) out.push_back(e);
    return out;
}

// Starts video and gamepads for each test and works with virtual pads, so no hardware is needed.
class Gamepads : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pf::video_start()) << pf::last_error();
        ASSERT_TRUE(pf::gamepad_start()) << pf::last_error();
        // Discards what starting up queued, so a test sees only events it caused.
        drain();
    }
    void TearDown() override {
        // Undoes changes to the shared g_player, such as the instance id one test sets.
        psx::frontend::player_devices_reset();
        // The pads are detached while the gamepad system is still running; after gamepad_stop() it
        // would be too late.
        for (int32_t id : pads_) pf::virtual_gamepad_detach(id);
        drain();
        pf::gamepad_stop();
        pf::video_stop();
    }
    // Ids of the virtual pads still attached. A test that detaches one itself has to take it out
    // of this list.
    std::vector<int32_t> pads_;
};

TEST_F(Gamepads, IdsStartAboveZeroAndEventsCarryThem) {
    const int32_t first = pf::virtual_gamepad_attach({"First Pad", 1, 1});
    const int32_t second = pf::virtual_gamepad_attach({"Second Pad", 2, 2});
    // Stored before the first ASSERT, so that TearDown removes the pads even if the test stops
    // there.
    pads_ = {first, second};
    ASSERT_GT(first, 0);
    ASSERT_GT(second, first);
    // An exact count: a real controller on the machine running the test would be counted too.
    ASSERT_EQ(pf::joystick_count(), 2);
    EXPECT_EQ(pf::joystick_id_at(0), first);
    // An index past the end gives 0, which can't be mistaken for a device because ids start above
    // it.
    EXPECT_EQ(pf::joystick_id_at(5), 0);
    EXPECT_TRUE(pf::joystick_is_gamepad(0));
    // The GUID has 16 bytes, written as two hexadecimal digits each: 32 characters.
    EXPECT_EQ(pf::joystick_guid_text(0).size(), 32u);
    EXPECT_NE(pf::joystick_guid_text(0), pf::joystick_guid_text(1));

    const auto added = of_kinds(drain(), {pf::EventKind::GamepadAdded});
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].gamepad_id, first);
    EXPECT_EQ(added[1].gamepad_id, second);

    pf::Gamepad* pad = pf::gamepad_open(first);
    ASSERT_NE(pad, nullptr);
    // Looking up an open pad by its id returns the same handle, not a second one.
    EXPECT_EQ(pf::gamepad_from_id(first), pad);
    EXPECT_EQ(pf::gamepad_id(pad), first);
    EXPECT_STREQ(pf::gamepad_name(pad), "First Pad");
    EXPECT_EQ(pf::gamepad_guid_text(pad), pf::joystick_guid_text(0));

    ASSERT_TRUE(pf::virtual_gamepad_set_button(first, 1, true));
    const auto buttons = of_kinds(drain(), {pf::EventKind::GamepadButtonDown});
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0].gamepad_id, first);
    EXPECT_EQ(buttons[0].button, 1);
    EXPECT_TRUE(pf::gamepad_button(pad, 1));

    ASSERT_TRUE(pf::virtual_gamepad_detach(first));
    pads_ = {second};
    const auto removed = of_kinds(drain(), {pf::EventKind::GamepadRemoved});
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].gamepad_id, first);
    // The handle outlives the device: after removal it can still be asked and reports the pad as
    // gone, until gamepad_close() ends it.
    EXPECT_FALSE(pf::gamepad_attached(pad));
    pf::gamepad_close(pad);
    // The id of a removed pad is not valid again; opening it gives null.
    EXPECT_EQ(pf::gamepad_open(first), nullptr);
}

// A plain TEST without the fixture: the name tables work before video or gamepads are started.
TEST(GamepadNames, LaterSdlButtonNamesAreKnownButNeverPressed) {
    EXPECT_EQ(pf::gamepad_button_from_name("misc1"), 15);
    EXPECT_EQ(pf::gamepad_button_from_name("touchpad"), 20);
    EXPECT_EQ(pf::gamepad_button_from_name("misc2"), 21);
    EXPECT_EQ(pf::gamepad_button_from_name("misc6"), 25);
    // misc2 to misc6 take 21 to 25, so misc7 would be 26, one past the end. Unknown and null names
    // both give -1.
    EXPECT_EQ(pf::gamepad_button_from_name("misc7"), -1);
    EXPECT_EQ(pf::gamepad_button_from_name(nullptr), -1);
    EXPECT_STREQ(pf::gamepad_button_name(25), "misc6");
    EXPECT_STREQ(pf::gamepad_button_name(0), "a");
    EXPECT_EQ(pf::gamepad_button_name(26), nullptr);
    EXPECT_EQ(pf::gamepad_axis_from_name("righttrigger"), 5);
    EXPECT_STREQ(pf::gamepad_axis_name(1), "lefty");
    EXPECT_FALSE(pf::gamepad_button(nullptr, 21));
}

TEST_F(Gamepads, APushedF5KeyCarriesSdlsCodesForF5) {
    EXPECT_EQ(psx_debug_push_host_key("F5", 1, 0x0040), 1);
    const auto keys = of_kinds(drain(), {pf::EventKind::KeyDown, pf::EventKind::KeyUp});
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].kind, pf::EventKind::KeyDown);
    EXPECT_EQ(keys[0].scancode, 62);         // SDL_SCANCODE_F5, the USB usage of F5
    // 0x40000000 | 62 is 0x4000003E, the form SDL uses for keys that type no character.
    EXPECT_EQ(keys[0].key, 0x40000000 | 62); // SDLK_F5: scan code with the mask bit
    EXPECT_EQ(keys[0].modifiers, 0x0040);    // left Control
    EXPECT_EQ(psx_debug_push_host_key("F5", 0, 0), 1);
    EXPECT_EQ(of_kinds(drain(), {pf::EventKind::KeyUp}).size(), 1u);
}

TEST_F(Gamepads, UnknownNamesQueueNothing) {
    EXPECT_EQ(psx_debug_push_host_key("NoSuchKey", 1, 0), 0);
    EXPECT_EQ(psx_debug_push_host_key(nullptr, 1, 0), 0);
    EXPECT_EQ(psx_debug_push_host_button("nosuchbutton", 1), 0);
    // The zeros above could still hide a half-filled event, so the queue itself is checked.
    EXPECT_TRUE(drain().empty());
}

TEST_F(Gamepads, APushedButtonCarriesThePlayersGamepad) {
    // No pad with id 7 is attached: the event copies the player's id without checking that such a
    // device exists.
    g_player.instance = 7;
    EXPECT_EQ(psx_debug_push_host_button("start", 1), 1);
    const auto events = drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, pf::EventKind::GamepadButtonDown);
    EXPECT_EQ(events[0].gamepad_id, 7);
    // SDL's number for the start button.
    EXPECT_EQ(events[0].button, 6);
}

TEST_F(Gamepads, AMouseClickIsThreeEventsAWheelTwo) {
    // The first argument picks the action: 0 here gives a click at (10, 20), while -2 below turns
    // the wheel by -2.
    EXPECT_EQ(psx_debug_push_host_mouse(0, 10, 20), 1);
    auto events = of_kinds(drain(), {pf::EventKind::MouseMotion, pf::EventKind::MouseButtonDown,
                                     pf::EventKind::MouseButtonUp, pf::EventKind::MouseWheel});
    // The motion comes first, so the pointer is already in place when the press arrives.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, pf::EventKind::MouseMotion);
    EXPECT_EQ(events[0].mouse_x, 10.0f);
    EXPECT_EQ(events[0].mouse_y, 20.0f);
    EXPECT_EQ(events[1].kind, pf::EventKind::MouseButtonDown);
    EXPECT_EQ(events[1].button, 1);
    EXPECT_EQ(events[2].kind, pf::EventKind::MouseButtonUp);

    EXPECT_EQ(psx_debug_push_host_mouse(-2, 5, 6), 1);
    events = of_kinds(drain(), {pf::EventKind::MouseMotion, pf::EventKind::MouseButtonDown,
                                pf::EventKind::MouseButtonUp, pf::EventKind::MouseWheel});
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, pf::EventKind::MouseWheel);
    EXPECT_EQ(events[1].wheel, -2.0f);
    // The wheel event carries the position itself, besides the motion event before it.
    EXPECT_EQ(events[1].mouse_x, 5.0f);
}

} // namespace
