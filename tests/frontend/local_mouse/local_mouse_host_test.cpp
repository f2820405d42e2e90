// The host glue with synthetic platform events: the real keybinds tables (their mouse
// buttons from the test), stand-ins for the window, the clock and relative mode.
#include "frontend/input/mouse/local_mouse_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/osd/host_osd.h"
#include "frontend/input/bindings/keybinds.h"
#include "mouse_test_mod.h"

namespace {

using namespace psx::frontend;
using namespace mouse_test;
namespace pf = psx::platform;

// Drives the psx_local_mouse calls the way a host does: install a policy, begin a frame, feed
// events, resolve player 1's pad, then check the mod's recorded events, relative mode, the
// keybinds' pad word and the on-screen text. The g_ variables hold the faked outside state and
// reach the glue through the fake_ functions that SetUp puts into a LocalMouseEnv. A capture test
// runs frame() before its click, since that call hands over the window and the pad. A button lives
// both in an event and in g_mouse, and the two agree unless a test wants a mismatch.
constexpr uint32_t kWindowId = 7;
// Rows index the keybinds table and are not pad bits: cross is row 4 here but bit 14 of the pad
// word.
constexpr int kCrossRow = 4;
constexpr int kCircleRow = 5;
constexpr int kStartRow = 14;
// Pad words are active low: 0xFFFF means nothing pressed, and a clear bit means held. So
// (pad_word() & kCross) == 0 reads as cross pressed.
constexpr uint16_t kCross = 1u << 14;
constexpr uint16_t kStart = 1u << 3;
// The same number serves as the event's scancode, the index into keys and the code stored in a
// keybinds row.
constexpr int kEscape = 41;

uint64_t g_now = 0;
bool g_focused = true;
// Bit n-1 stands for button n: 1u is the left button (1) and 4u the right one (3).
uint32_t g_mouse = 0;
bool g_alt = false;
bool g_relative_ok = true;
bool g_relative = false;

uint64_t fake_now() { return g_now; }
bool fake_focused(const pf::Window* w) { return w && g_focused; }
// Every non-null window gets the same id, so two windows can differ by pointer alone.
uint32_t fake_id(const pf::Window* w) { return w ? kWindowId : 0; }
uint32_t fake_mouse() { return g_mouse; }
bool fake_alt() { return g_alt; }
uint64_t osd_clock() { return 1'000; }
// Refusal applies to switching on; switching off succeeds whatever g_relative_ok says. A refused
// call leaves g_relative as it was, so the flag shows the mode really in force.
bool fake_relative(pf::Window*, bool on) {
    if (on && !g_relative_ok) return false;
    g_relative = on;
    return true;
}

class LocalMouseGlue : public ::testing::Test {
  protected:
    Mod mod;
    char window_storage = 0;
    // The fakes test this pointer for null and do not read through it, so the address of one byte
    // is enough to stand for a window.
    pf::Window* window = reinterpret_cast<pf::Window*>(&window_storage);
    uint8_t keys[512] = {};

    void SetUp() override {
        g_mod = &mod;
        // Starting well above zero keeps stamps such as now minus 300 ms from wrapping below zero.
        g_now = 5'000 * kMs;
        g_focused = true;
        g_mouse = 0;
        g_alt = false;
        g_relative_ok = true;
        g_relative = false;
        keybinds_reset();
        // The pad binds and the glue must see the same buttons, so fake_mouse goes to both the
        // keybinds here and the environment below.
        keybinds_neighbours().mouse_buttons = fake_mouse;
        host_osd_reset();
        host_osd_set_clock(osd_clock);
        const LocalMouseEnv env{fake_now, fake_focused, fake_id, fake_mouse, fake_alt, fake_relative};
        set_local_mouse_env(&env);
        // The policy outlives a test because these calls take no object. One left installed would
        // make the next install() fail.
        psx_local_mouse_clear();
    }
    void TearDown() override {
        // Clearing comes before the environment and g_mod are taken away, so a callback made
        // during the clear still has something to work with.
        psx_local_mouse_clear();
        set_local_mouse_env(nullptr);
        keybinds_reset();
        host_osd_set_clock(nullptr);
        host_osd_reset();
        g_mod = nullptr;
    }

    // hold picks the mod's hold control: 0 is none, 1 the right button, 2 left Alt. A failed
    // ASSERT leaves this helper but not the calling test.
    void install(uint32_t hold = 0) {
        const DOZIzeMousePolicy record = policy(hold);
        ASSERT_EQ(psx_mod_set_local_mouse_policy(&record), 1);
    }
    // One host frame 16 ms on: the frame's begin, then player 1's resolved pad.
    void frame(bool analog = true, uint16_t buttons = 0xFFFF, uint8_t* rx = nullptr, uint8_t* ry = nullptr) {
        // The clock moves first, so an event stamped g_now after frame() carries exactly that
        // frame's time and is later than anything from the frame before.
        g_now += 16 * kMs;
        psx_local_mouse_begin(window, true);
        uint8_t x = 0x80, y = 0x80;
        // A test that ignores the stick gets centred locals that are thrown away. One that passes
        // rx and ry sees what the policy wrote.
        psx_local_mouse_pad(true, analog, buttons, rx ? rx : &x, ry ? ry : &y);
    }
    static pf::Event button(bool down, int which, uint64_t t, uint32_t window_id = kWindowId) {
        pf::Event e;
        e.kind = down ? pf::EventKind::MouseButtonDown : pf::EventKind::MouseButtonUp;
        e.window_id = window_id;
        e.button = which;
        e.time_ns = t;
        return e;
    }
    static pf::Event key(bool down, int scancode, uint64_t t) {
        pf::Event e;
        e.kind = down ? pf::EventKind::KeyDown : pf::EventKind::KeyUp;
        e.window_id = kWindowId;
        e.scancode = scancode;
        e.time_ns = t;
        return e;
    }
    static pf::Event motion(float dx, float dy, uint64_t t) {
        pf::Event e;
        e.kind = pf::EventKind::MouseMotion;
        e.window_id = kWindowId;
        e.mouse_dx = dx;
        e.mouse_dy = dy;
        e.time_ns = t;
        return e;
    }
    // True means the event was consumed and should not go on to the pad binds or hotkeys.
    bool send(const pf::Event& e) { return psx_local_mouse_event(&e); }
    bool click_down() {
        // The bit is set before the event goes out. Without it the next frame() would find the
        // left button up and end a capture that is not persistent.
        g_mouse |= 1u;
        return send(button(true, 1, g_now));
    }
    bool click_up() {
        g_mouse &= ~1u;
        return send(button(false, 1, g_now));
    }
    uint16_t pad_word() { return psx_keybinds_pad_word(keys, 1); }
};

TEST_F(LocalMouseGlue, MalformedAndSecondPoliciesAreRefusedWithTheirSize) {
    struct Case {
        const DOZIzeMousePolicy* record;
        const char* size_text;
    };
    // One byte short of the expected 32, with every callback present, so the size alone is what
    // gets it refused.
    const DOZIzeMousePolicy short_record{31, 0, allow, on_event, sample};
    const DOZIzeMousePolicy good = policy();
    for (const Case& c :
         {Case{&short_record, "struct_size 31 expected 32"}, Case{nullptr, "struct_size 0 expected 32"}}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(psx_mod_set_local_mouse_policy(c.record), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("vavadadiz: local mouse policy rejected (null/invalid, ") + c.size_text +
                      ", or one is already registered)\n");
        EXPECT_FALSE(psx_local_mouse_installed());
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_mod_set_local_mouse_policy(&good), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::vector<DOZIzeMouseEvent> other;
    g_other_events = &other;
    const DOZIzeMousePolicy second{32, 0, allow, on_other_event, sample};
    testing::internal::CaptureStderr();
    // The size is right this time, so the message reads 32 expected 32 and the refusal comes from
    // the policy already registered.
    EXPECT_EQ(psx_mod_set_local_mouse_policy(&second), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("struct_size 32 expected 32"), std::string::npos);
    frame();
    EXPECT_TRUE(click_down());
    EXPECT_EQ(mod.events.back().kind, 1u);
    EXPECT_TRUE(other.empty());
    // other is a local, so the global must stop pointing at it before the test returns.
    g_other_events = nullptr;
}

// The setters answer 1 when accepted and 0 when refused. They need an installed policy and a flag
// of exactly 0 or 1, so 2 and -1 are turned down.
TEST_F(LocalMouseGlue, ModeSettersNeedAPolicyAndAFlag) {
    EXPECT_EQ(psx_mod_set_local_mouse_persistent_capture(1), 0);
    EXPECT_EQ(psx_mod_set_local_mouse_capture_across_transitions(1), 0);
    install();
    EXPECT_EQ(psx_mod_set_local_mouse_persistent_capture(2), 0);
    EXPECT_EQ(psx_mod_set_local_mouse_capture_across_transitions(-1), 0);
    EXPECT_EQ(psx_mod_set_local_mouse_persistent_capture(1), 1);
    EXPECT_EQ(psx_mod_set_local_mouse_capture_across_transitions(0), 1);
}

TEST_F(LocalMouseGlue, ADigitalPadLeavesTheClickToThePadBinds) {
    // 513 is the keybinds code of the left mouse button, so the click that could capture is also
    // cross on the pad.
    psx_keybinds_set_button(1, kCrossRow, 513);
    install();
    frame(false);
    EXPECT_FALSE(click_down());
    EXPECT_FALSE(g_relative);
    EXPECT_EQ(pad_word() & kCross, 0) << "cross is pressed by the click";
}

TEST_F(LocalMouseGlue, TheCapturingClickPressesNothingUntilReleased) {
    psx_keybinds_set_button(1, kCrossRow, 513);
    install();
    frame();
    // Marking the list here leaves out the reset (kind 0) sent at install. The other kinds seen in
    // these tests are 1 capture begun, 2 motion, 3 hold pressed, 4 hold released and 5 wheel.
    const size_t mark = mod.events.size();
    const uint64_t clicked = g_now;
    EXPECT_TRUE(click_down());
    EXPECT_TRUE(g_relative);
    ASSERT_EQ(mod.kinds(mark), std::vector<uint32_t>{1});
    EXPECT_EQ(mod.events.back().time_ns, clicked);
    frame();
    // Left is still down in g_mouse and bound to cross, yet the bit stays set: the capture
    // suppressed that control until its release.
    EXPECT_NE(pad_word() & kCross, 0) << "held, but it was the capturing click";

    EXPECT_TRUE(click_up()) << "the release belongs to the click";
    EXPECT_FALSE(g_relative);
    EXPECT_EQ(mod.kinds(mark), (std::vector<uint32_t>{1, 0}));
    g_mouse = 1; // pressed again, no longer a capturing click
    EXPECT_EQ(pad_word() & kCross, 0);
}

TEST_F(LocalMouseGlue, PersistentCaptureSurvivesTheRelease) {
    install();
    psx_mod_set_local_mouse_persistent_capture(1);
    frame();
    click_down();
    frame();
    EXPECT_TRUE(click_up());
    // This frame runs with the left bit clear, which would end an ordinary capture as a missed
    // release. Persistence has to switch that check off too.
    frame();
    EXPECT_TRUE(g_relative);
}

TEST_F(LocalMouseGlue, AMissedReleaseIsNoticedAtTheNextFrame) {
    install();
    frame();
    ASSERT_TRUE(click_down());
    // No event is sent, so the glue can learn of the release solely by polling the buttons in the
    // next frame.
    g_mouse = 0; // the release went to another program
    frame();
    EXPECT_FALSE(g_relative);
    EXPECT_EQ(mod.events.back().kind, 0u);
}

TEST_F(LocalMouseGlue, EscapeReleasesAndReachesNeitherPadNorHotkeys) {
    psx_keybinds_set_button(1, kStartRow, kEscape);
    install();
    frame();
    click_down();
    frame();
    ASSERT_TRUE(g_relative);
    EXPECT_TRUE(send(key(true, kEscape, g_now)));
    EXPECT_FALSE(g_relative);
    keys[kEscape] = 1;
    uint8_t host_keys[512] = {};
    // The hotkeys read this filtered copy, in which a suppressed key shows as up although keys
    // still has it down.
    psx_keybinds_host_keys(keys, host_keys);
    EXPECT_EQ(host_keys[kEscape], 0) << "no hotkey sees it";
    EXPECT_NE(pad_word() & kStart, 0) << "nor the pad";
    keys[kEscape] = 0;
    EXPECT_TRUE(send(key(false, kEscape, g_now))) << "its release is the policy's too";
    // The release lifted the suppression and the capture is gone, so the same key now reaches
    // Start and its event is not consumed.
    keys[kEscape] = 1;
    EXPECT_EQ(pad_word() & kStart, 0) << "the next press is the game's";
    EXPECT_FALSE(send(key(true, kEscape, g_now)));
}

TEST_F(LocalMouseGlue, StaleFutureAndReorderedEventsRelease) {
    install();
    struct Case {
        const char* what;
        int64_t first_ms, second_ms; // stamps against now
    };
    // The click is stamped now; so is the first motion, which is in order.
    const Case cases[] = {{"300 ms old", 0, -300}, {"after now", 0, 1}, {"before the last", 0, -1}};
    for (const Case& c : cases) {
        frame();
        click_down();
        ASSERT_TRUE(g_relative) << c.what;
        // The signed offset is added to an unsigned clock, and the wraparound makes -300 subtract
        // 300 ms. This first motion, stamped now, becomes the last accepted stamp, which is why
        // one at now minus 1 ms is out of order.
        EXPECT_FALSE(send(motion(1, 0, g_now + c.first_ms * static_cast<int64_t>(kMs)))) << "motion is never consumed";
        ASSERT_TRUE(g_relative) << c.what;
        const size_t mark = mod.events.size();
        send(motion(2, 2, g_now + c.second_ms * static_cast<int64_t>(kMs)));
        EXPECT_FALSE(g_relative) << c.what;
        EXPECT_EQ(mod.kinds(mark), std::vector<uint32_t>{0}) << c.what;
        // The capture has already ended, but the button must still come up before the next round's
        // press counts as a new click.
        click_up();
    }
    frame();
    click_down();
    const size_t mark = mod.events.size();
    send(motion(0, 0, g_now));
    EXPECT_TRUE(mod.kinds(mark).empty()) << "zero motion sends nothing";
}

TEST_F(LocalMouseGlue, TheWheelIsConsumedWhileCaptured) {
    install();
    frame();
    pf::Event wheel;
    wheel.kind = pf::EventKind::MouseWheel;
    wheel.window_id = kWindowId;
    wheel.wheel = -1.5f;
    wheel.wheel_x = 0.25f;
    wheel.time_ns = g_now;
    EXPECT_FALSE(send(wheel)) << "not captured";
    click_down();
    wheel.time_ns = g_now;
    EXPECT_TRUE(send(wheel));
    ASSERT_EQ(mod.events.back().kind, 5u);
    // wheel_x arrives as x and wheel as y. Both values are exact in binary, so the float inputs
    // compare equal as doubles.
    EXPECT_EQ(mod.events.back().x, 0.25);
    EXPECT_EQ(mod.events.back().y, -1.5);
}

TEST_F(LocalMouseGlue, FocusLossOfThePolicysWindowReleases) {
    install();
    frame();
    click_down();
    pf::Event lost;
    lost.kind = pf::EventKind::FocusLost;
    lost.window_id = kWindowId + 1;
    lost.time_ns = g_now;
    EXPECT_FALSE(send(lost));
    EXPECT_TRUE(g_relative) << "another window's focus is not ours";
    for (pf::EventKind kind : {pf::EventKind::FocusLost, pf::EventKind::WindowHidden, pf::EventKind::WindowMinimised}) {
        frame();
        g_mouse = 0;
        // Left is still down from the previous click. Releasing it first makes the following press
        // a fresh click that captures again for the next kind of event.
        send(button(false, 1, g_now));
        click_down();
        ASSERT_TRUE(g_relative);
        lost.kind = kind;
        lost.window_id = kWindowId;
        send(lost);
        EXPECT_FALSE(g_relative);
    }
}

TEST_F(LocalMouseGlue, TouchClicksAndOtherWindowsDoNotCapture) {
    install();
    frame();
    // The button is really down in the polled state, so the events are turned away for their touch
    // flag and window id, not for a mismatch.
    g_mouse = 1;
    pf::Event touch = button(true, 1, g_now);
    touch.touch_mouse = true;
    EXPECT_FALSE(send(touch));
    EXPECT_FALSE(send(button(true, 1, g_now, kWindowId + 1)));
    EXPECT_FALSE(g_relative);
}

TEST_F(LocalMouseGlue, AWindowChangeReleases) {
    install();
    frame();
    click_down();
    char other_storage = 0;
    // The fakes give this window the same id and focus as the first, so the changed pointer is the
    // one thing that can end the capture.
    psx_local_mouse_begin(reinterpret_cast<pf::Window*>(&other_storage), true);
    EXPECT_FALSE(g_relative);
}

TEST_F(LocalMouseGlue, AHoldBoundToAPadInputOfPlayerOneNeverActivates) {
    // 515 is the right button, which is also hold control 1. An alternative binding counts as a
    // clash just like a main one.
    psx_keybinds_set_button_alt(1, kCircleRow, 515);
    install(1);
    frame();
    click_down();
    const size_t mark = mod.events.size();
    g_mouse |= 4u;
    EXPECT_FALSE(send(button(true, 3, g_now)));
    g_mouse &= ~4u;
    EXPECT_FALSE(send(button(false, 3, g_now)));
    EXPECT_TRUE(mod.kinds(mark).empty());
    EXPECT_EQ(host_osd_last_text(), "Mouse hold disabled: control is bound to P1");

    psx_keybinds_set_button_alt(1, kCircleRow, 0);
    frame();
    g_mouse |= 4u;
    // The click lies one 16 ms frame back, so a stamp 1 ms before now is still 15 ms after it and
    // in order.
    send(button(true, 3, g_now - kMs));
    g_mouse &= ~4u;
    send(button(false, 3, g_now));
    EXPECT_EQ(mod.kinds(mark), (std::vector<uint32_t>{3, 4}));
}

TEST_F(LocalMouseGlue, ARefusedCaptureIsShownForTwoSeconds) {
    g_relative_ok = false;
    install();
    frame();
    // The click is consumed even though the capture failed, so it does not turn into a pad press.
    EXPECT_TRUE(click_down());
    EXPECT_FALSE(g_relative);
    EXPECT_EQ(host_osd_last_text(), "Mouse capture failed; native controls remain active");
    EXPECT_EQ(host_osd_last_duration_ms(), 2000u);
}

TEST_F(LocalMouseGlue, APolicyWithoutAHoldControlHasNothingBound) {
    // Unbound rows hold code 0, which is also "no control": that is no clash.
    ASSERT_EQ(psx_keybinds_get_button(1, 20), 0);
    install(0);
    frame();
    frame();
    EXPECT_EQ(host_osd_last_text(), "");
}

TEST_F(LocalMouseGlue, StartHeldSuspendsWithBothModesAndADigitalPadReleases) {
    install();
    psx_mod_set_local_mouse_persistent_capture(1);
    psx_mod_set_local_mouse_capture_across_transitions(1);
    frame();
    click_down();
    frame();
    click_up();
    ASSERT_TRUE(g_relative);
    const size_t mark = mod.events.size();
    // Clearing the Start bit gives 0xFFF7, Start held. The second such frame shows that a
    // suspension sends one reset, not one per frame.
    frame(true, static_cast<uint16_t>(0xFFFF & ~kStart));
    frame(true, static_cast<uint16_t>(0xFFFF & ~kStart));
    send(motion(4, 4, g_now));
    EXPECT_TRUE(g_relative);
    EXPECT_EQ(mod.kinds(mark), std::vector<uint32_t>{0});
    frame();
    send(motion(4, 4, g_now));
    // The 2 comes from the motion after Start was let go; the one sent during the suspension is
    // dropped, not queued.
    EXPECT_EQ(mod.kinds(mark), (std::vector<uint32_t>{0, 2}));
    frame(false);
    EXPECT_FALSE(g_relative);
}

TEST_F(LocalMouseGlue, TheModsSampleBecomesTheRightStick) {
    install();
    frame();
    click_down();
    uint8_t rx = 0x80, ry = 0x80;
    mod.answer = {16, 1, 200, 60};
    frame(true, 0xFFFF, &rx, &ry);
    EXPECT_EQ(rx, 200);
    EXPECT_EQ(ry, 60);
    rx = ry = 0x80;
    mod.answer = {16, 0, 1, 1};
    frame(true, 0xFFFF, &rx, &ry);
    EXPECT_EQ(rx, 0x80);
    EXPECT_EQ(ry, 0x80);
    // 256 does not fit a stick byte. The whole answer is rejected, so neither axis changes and the
    // capture ends.
    mod.answer = {16, 1, 256, 60};
    frame(true, 0xFFFF, &rx, &ry);
    EXPECT_FALSE(g_relative);
    EXPECT_EQ(rx, 0x80);
}

TEST_F(LocalMouseGlue, WithoutAPolicyOnlyLeftoverSuppressionsAreConsumed) {
    // No policy is installed and no frame is begun. A suppressed code is consumed from its press
    // through its release, after which the same input passes again.
    psx_keybinds_suppress_control(1, kEscape);
    psx_keybinds_suppress_control(1, 513);
    EXPECT_TRUE(send(key(true, kEscape, g_now)));
    EXPECT_TRUE(send(key(false, kEscape, g_now)));
    EXPECT_FALSE(send(key(true, kEscape, g_now))) << "lifted by its release";
    EXPECT_TRUE(send(button(true, 1, g_now)));
    EXPECT_TRUE(send(button(false, 1, g_now)));
    EXPECT_FALSE(send(button(true, 1, g_now)));
    EXPECT_FALSE(send(key(true, 4, g_now)));
}

} // namespace
