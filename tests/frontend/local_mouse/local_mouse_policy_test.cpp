// The policy's state machine on its own: stand-in hooks for the window, the keybinds and
// the on-screen display, and a clock the test moves.
#include "frontend/input/mouse/local_mouse_policy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "mouse_test_mod.h"

namespace {

using psx::LocalMouseHost;
using psx::LocalMousePolicy;
using psx::MouseControl;
using namespace mouse_test;

// Feeds LocalMousePolicy stamped controls, motion, wheel turns and host states, and checks its
// return values, the events the mod records and the hook calls kept here. Time moves through
// frame(), which passes the current host to p.update(), so a changed host field is followed by a
// frame before its effect is checked. A capture starts with an accepted left press and ends on a
// release, a bad stamp or value, a late frame or a host change, depending on the modes. A true
// result from p.control() means the input is kept from the game.
struct Hooks {
    bool capture_ok = true;
    bool relative = false;
    // Refused attempts are recorded too, so an empty list proves that capture was not even tried.
    std::vector<bool> capture_calls;
    std::vector<MouseControl> suppressed;
    std::vector<std::string> notices;
};

bool hook_capture(void* user, bool on) {
    auto* h = static_cast<Hooks*>(user);
    h->capture_calls.push_back(on);
    if (on && !h->capture_ok) return false;
    h->relative = on;
    return true;
}
void hook_suppress(void* user, MouseControl c) { static_cast<Hooks*>(user)->suppressed.push_back(c); }
// The text is copied into a std::string, so it need not outlive the call.
void hook_notice(void* user, const char* text) { static_cast<Hooks*>(user)->notices.emplace_back(text); }

// The four conditions a capture needs are set to 1. The fields that block one, such as start_held
// and stick_deflected, keep their defaults.
LocalMouseHost live_host() {
    LocalMouseHost h;
    h.live = h.focused = h.pad_valid = h.pad_analog = 1;
    return h;
}

class LocalMouseRules : public ::testing::Test {
  protected:
    Mod mod;
    Hooks hooks;
    // hooks is declared before p, so it is built first and destroyed last. p keeps its address and
    // writes through it.
    LocalMousePolicy p{&hooks, hook_capture, hook_suppress, hook_notice};
    // Well above zero, so subtracting a few hundred milliseconds from it cannot wrap.
    uint64_t now = 10'000 * kMs;
    LocalMouseHost host = live_host();

    void SetUp() override { g_mod = &mod; }
    void TearDown() override { g_mod = nullptr; }

    void install(uint32_t hold = 0) {
        const DOZIzeMousePolicy record = policy(hold);
        ASSERT_TRUE(p.install(&record));
    }
    // One host frame, 16 ms after the last.
    void frame() {
        now += 16 * kMs;
        p.update(now, host);
    }
    // A left press 1 ms ago, as the event path feeds it.
    bool press_left() {
        frame();
        // After a frame at T the next is at T + 16 ms, so this stamp is T + 15 ms: later than
        // anything stamped in the old frame, yet not ahead of now.
        return p.control(now - kMs, now, MouseControl::Left, true, false);
    }
    bool release_left() {
        frame();
        return p.control(now - kMs, now, MouseControl::Left, false, false);
    }
    // The left button must be up and nothing captured on entry, because a press during a capture
    // returns false. Loops therefore call release_left() before they come back here.
    void capture() {
        ASSERT_TRUE(press_left());
        ASSERT_TRUE(p.captured());
    }
};

TEST_F(LocalMouseRules, KeybindCodesOfTheControls) {
    // Mouse codes are 512 plus the SDL button number, so right (3) gives 515. Escape and left Alt
    // use their SDL scancodes.
    const std::pair<MouseControl, int32_t> table[] = {
        {MouseControl::None, 0},    {MouseControl::Left, 513},    {MouseControl::Middle, 514},
        {MouseControl::Right, 515}, {MouseControl::Side1, 516},   {MouseControl::Side2, 517},
        {MouseControl::Escape, 41}, {MouseControl::LeftAlt, 226},
    };
    for (const auto& [control, code] : table) EXPECT_EQ(psx::mouse_control_code(control), code);
}

TEST_F(LocalMouseRules, InstallRefusesMalformedRecordsAndASecondPolicy) {
    struct Case {
        const char* what;
        DOZIzeMousePolicy record;
    };
    // Each record has one thing wrong. The size must be exactly 32, so a larger record is refused
    // as well, and hold may not exceed 2.
    const Case cases[] = {
        {"size 31", {31, 0, allow, on_event, sample}},    {"size 33", {33, 0, allow, on_event, sample}},
        {"hold 3", {32, 3, allow, on_event, sample}},     {"no allow_fn", {32, 0, nullptr, on_event, sample}},
        {"no event_fn", {32, 0, allow, nullptr, sample}}, {"no sample_fn", {32, 0, allow, on_event, nullptr}},
    };
    EXPECT_FALSE(p.install(nullptr));
    for (const Case& c : cases) {
        EXPECT_FALSE(p.install(&c.record)) << c.what;
        EXPECT_FALSE(p.installed()) << c.what;
    }
    // A refused record must not be called at all, not even with the reset that a successful
    // install sends.
    EXPECT_TRUE(mod.events.empty());

    install(2);
    EXPECT_EQ(mod.kinds(), std::vector<uint32_t>{0}) << "a new policy starts with a reset";
    std::vector<DOZIzeMouseEvent> other;
    g_other_events = &other;
    const DOZIzeMousePolicy second{32, 0, allow, on_other_event, sample};
    EXPECT_FALSE(p.install(&second));
    capture();
    EXPECT_EQ(mod.events.back().kind, 1u) << "the first policy keeps working";
    EXPECT_TRUE(other.empty());
    g_other_events = nullptr;
}

TEST_F(LocalMouseRules, ALeftClickCapturesOnlyOnALiveAnalogPadTheModAllows) {
    install();
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain function pointer, so each row can carry
        // its own change.
        void (*change)(LocalMouseHost&, Mod&);
    };
    const Case refused[] = {
        {"digital pad", [](LocalMouseHost& h, Mod&) { h.pad_analog = 0; }},
        {"no pad", [](LocalMouseHost& h, Mod&) { h.pad_valid = 0; }},
        {"not live", [](LocalMouseHost& h, Mod&) { h.live = 0; }},
        {"no focus", [](LocalMouseHost& h, Mod&) { h.focused = 0; }},
        {"stick moved", [](LocalMouseHost& h, Mod&) { h.stick_deflected = 1; }},
        {"start held", [](LocalMouseHost& h, Mod&) { h.start_held = 1; }},
        {"mod says no", [](LocalMouseHost&, Mod& m) { m.allow = 0; }},
    };
    for (const Case& c : refused) {
        // Host and mod are restored for each row, so a refusal comes from that row's single
        // change.
        host = live_host();
        mod.allow = 1;
        c.change(host, mod);
        EXPECT_FALSE(press_left()) << c.what << ": the click goes on to the pad binds";
        EXPECT_FALSE(release_left()) << c.what;
        EXPECT_FALSE(p.captured()) << c.what;
    }
    EXPECT_TRUE(hooks.capture_calls.empty());
    EXPECT_TRUE(hooks.suppressed.empty());

    host = live_host();
    mod.allow = 1;
    // The policy last saw the host with no fault of its own but the mod's refusal; this frame
    // hands it the restored state before the click.
    frame();
    const size_t mark = mod.events.size();
    const uint64_t click = now - 3 * kMs;
    EXPECT_TRUE(p.control(click, now, MouseControl::Left, true, false));
    EXPECT_TRUE(p.captured());
    EXPECT_TRUE(hooks.relative);
    EXPECT_EQ(hooks.suppressed, std::vector<MouseControl>{MouseControl::Left});
    ASSERT_EQ(mod.kinds(mark), std::vector<uint32_t>{1});
    // The event carries the click's own stamp, 3 ms before now, and not the time at which it was
    // handled.
    EXPECT_EQ(mod.events.back().time_ns, click);
    EXPECT_EQ(mod.events.back().struct_size, 32u);
}

TEST_F(LocalMouseRules, RepeatedOrSecondPressesDoNotCaptureAgain) {
    install();
    frame();
    // Though it does not capture, the repeat still marks the button as down. The plain press that
    // follows is then no new edge and does not capture either.
    EXPECT_FALSE(p.control(now, now, MouseControl::Left, true, true)) << "a repeat is not a click";
    EXPECT_FALSE(p.captured());
    EXPECT_FALSE(p.control(now, now, MouseControl::Left, true, false)) << "the button was already down";
    EXPECT_FALSE(p.captured());
}

TEST_F(LocalMouseRules, TheLeftReleaseEndsTheCaptureUnlessItIsPersistent) {
    install();
    capture();
    size_t mark = mod.events.size();
    EXPECT_TRUE(release_left()) << "the release of the capturing click is the policy's";
    EXPECT_FALSE(p.captured());
    EXPECT_FALSE(hooks.relative);
    EXPECT_EQ(mod.kinds(mark), std::vector<uint32_t>{0});

    EXPECT_TRUE(p.persistent_capture(true));
    capture();
    mark = mod.events.size();
    // True again, as the release pairs with the capturing press, although this time the capture
    // goes on.
    EXPECT_TRUE(release_left());
    EXPECT_TRUE(p.captured());
    EXPECT_TRUE(hooks.relative);
    EXPECT_TRUE(mod.kinds(mark).empty());
    // A later click while captured is left to the game.
    EXPECT_FALSE(press_left());
    EXPECT_FALSE(release_left());
    EXPECT_TRUE(p.captured());
}

TEST_F(LocalMouseRules, UntrustworthyStampsReleaseTheCapture) {
    install();
    struct Case {
        const char* what;
        int64_t offset_ms; // against now
        bool before_last;  // stamped before the last accepted event instead
    };
    const Case cases[] = {
        {"300 ms old", -300, false},
        {"from the future", 1, false},
        {"out of order", 0, true},
    };
    for (const Case& c : cases) {
        capture();
        frame();
        p.motion(now - 2 * kMs, now, 4, 0);
        ASSERT_TRUE(p.captured()) << c.what;
        // The last accepted motion is at now - 2 ms, so now - 3 ms is fresh enough but out of
        // order. The other rows add their signed offset to now.
        const uint64_t t = c.before_last ? now - 3 * kMs : now + c.offset_ms * static_cast<int64_t>(kMs);
        const size_t mark = mod.events.size();
        p.motion(t, now, 5, 5);
        EXPECT_FALSE(p.captured()) << c.what;
        EXPECT_FALSE(hooks.relative) << c.what;
        EXPECT_EQ(mod.kinds(mark), std::vector<uint32_t>{0}) << c.what;
        release_left();
    }
}

TEST_F(LocalMouseRules, MotionWithinTheWindowReachesTheMod) {
    install();
    frame();
    // With now at 10'016 ms the stamp is 9'767 ms, 249 ms old and just accepted. The motions below
    // reuse it, which shows that an equal stamp is still in order.
    ASSERT_TRUE(p.control(now - 249 * kMs, now, MouseControl::Left, true, false));
    size_t mark = mod.events.size();
    p.motion(now - 249 * kMs, now, 0, 0);
    EXPECT_TRUE(mod.kinds(mark).empty()) << "zero motion sends nothing";
    p.motion(now - 249 * kMs, now, -3.5, 2);
    ASSERT_EQ(mod.kinds(mark), std::vector<uint32_t>{2});
    EXPECT_EQ(mod.events.back().time_ns, now - 249 * kMs);
    EXPECT_EQ(mod.events.back().x, -3.5);
    EXPECT_EQ(mod.events.back().y, 2.0);
    p.motion(now, now, 1, 1);
    EXPECT_EQ(mod.kinds(mark), (std::vector<uint32_t>{2, 2})) << "a stamp equal to now is in time";
    EXPECT_TRUE(p.captured());
}

TEST_F(LocalMouseRules, AbsurdMotionReleasesTheCaptureAndABadWheelIsJustIgnored) {
    install();
    // The first value is just past a limit of one billion, and the second shows that the size
    // counts whatever the sign. NaN needs care in the policy: it compares false with any limit, so
    // a test like v > limit would let it through.
    const double bad[] = {1'000'000'001.0, -2e9, std::nan(""), std::numeric_limits<double>::infinity()};
    for (double v : bad) {
        capture();
        frame();
        const size_t mark = mod.events.size();
        p.motion(now, now, v, 0);
        EXPECT_FALSE(p.captured()) << v;
        EXPECT_EQ(mod.kinds(mark), std::vector<uint32_t>{0}) << v;
        release_left();
    }
    capture();
    frame();
    const size_t mark = mod.events.size();
    // A bad wheel value is not consumed and leaves the capture alone, unlike bad motion. The limit
    // itself is allowed: 1'000'001 is ignored here, while -1'000'000 is delivered below.
    EXPECT_FALSE(p.wheel(now, now, 0, 1'000'001));
    EXPECT_FALSE(p.wheel(now, now, std::nan(""), 1));
    EXPECT_FALSE(p.wheel(now, now, 0, 0));
    EXPECT_TRUE(p.captured());
    EXPECT_TRUE(p.wheel(now, now, 0, -1'000'000));
    ASSERT_EQ(mod.kinds(mark), std::vector<uint32_t>{5});
    EXPECT_EQ(mod.events.back().y, -1'000'000.0);
}

TEST_F(LocalMouseRules, EscapeWhileCapturedIsSwallowedAndReleases) {
    install();
    frame();
    EXPECT_FALSE(p.control(now, now, MouseControl::Escape, true, false)) << "not captured: Escape is the game's";
    capture();
    // The capturing click has already recorded Left; dropping it leaves Escape as the sole entry
    // to compare.
    hooks.suppressed.clear();
    frame();
    EXPECT_TRUE(p.control(now, now, MouseControl::Escape, true, false));
    EXPECT_FALSE(p.captured());
    EXPECT_EQ(hooks.suppressed, std::vector<MouseControl>{MouseControl::Escape});
}

TEST_F(LocalMouseRules, TheModsSampleSetsTheRightStickOnlyWhenWellFormed) {
    install();
    capture();
    struct Case {
        const char* what;
        DOZIzeMouseSample answer;
        bool keeps_capture;
        uint8_t rx, ry;
    };
    // The answer is checked before active is looked at: y 300 ends the capture even with active 0.
    // An active value other than 0 or 1, or a size other than 16, does so too.
    const Case cases[] = {
        {"inactive", {16, 0, 200, 60}, true, 0x80, 0x77}, {"active", {16, 1, 200, 60}, true, 200, 60},
        {"edge", {16, 1, 255, 0}, true, 255, 0},          {"x 256", {16, 1, 256, 60}, false, 0x80, 0x77},
        {"y 300", {16, 0, 10, 300}, false, 0x80, 0x77},   {"active 2", {16, 2, 10, 10}, false, 0x80, 0x77},
        {"size 15", {15, 1, 10, 10}, false, 0x80, 0x77},
    };
    for (const Case& c : cases) {
        if (!p.captured()) capture();
        frame();
        mod.answer = c.answer;
        // ry starts off centre, so an axis left alone can be told from one that was written back
        // to 0x80.
        uint8_t rx = 0x80, ry = 0x77;
        p.sample(now, &rx, &ry);
        EXPECT_EQ(p.captured(), c.keeps_capture) << c.what;
        EXPECT_EQ(rx, c.rx) << c.what;
        EXPECT_EQ(ry, c.ry) << c.what;
        if (!c.keeps_capture) release_left();
    }
}

TEST_F(LocalMouseRules, TheModIsHandedACentredInactiveSample) {
    install();
    capture();
    frame();
    mod.answer = {16, 0, 0, 0};
    uint8_t rx = 0x80, ry = 0x80;
    p.sample(now, &rx, &ry);
    ASSERT_EQ(mod.samples, 1);
    EXPECT_EQ(mod.seen.struct_size, 16u);
    EXPECT_EQ(mod.seen.active, 0u);
    // 128 is 0x80, the stick's centre. The record comes prefilled with its size and active 0, so
    // the mod has to ask for a stick change explicitly.
    EXPECT_EQ(mod.seen.x, 128u);
    EXPECT_EQ(mod.seen.y, 128u);
}

TEST_F(LocalMouseRules, AHoldBoundToThePadNeverActivates) {
    install(1);
    host.hold_bound = 1;
    capture();
    frame();
    // The clash still holds in this second frame, but the notice is shown once, not per frame.
    frame();
    EXPECT_EQ(hooks.notices, std::vector<std::string>{"Mouse hold disabled: control is bound to P1"});
    const size_t mark = mod.events.size();
    EXPECT_FALSE(p.control(now, now, MouseControl::Right, true, false));
    frame();
    EXPECT_FALSE(p.control(now, now, MouseControl::Right, false, false));
    EXPECT_TRUE(mod.kinds(mark).empty());
    EXPECT_EQ(hooks.notices.size(), 1u);

    // The policy has to see a frame without the clash first; that arms the notice again.
    host.hold_bound = 0;
    frame();
    host.hold_bound = 1;
    frame();
    EXPECT_EQ(hooks.notices.size(), 2u) << "bound again after a change: told again";
}

TEST_F(LocalMouseRules, AnUnboundHoldReportsPressAndRelease) {
    install(1);
    capture();
    frame();
    const size_t mark = mod.events.size();
    const uint64_t pressed = now - 2 * kMs;
    // False although the mod is told: the hold control is reported without being taken from the
    // game.
    EXPECT_FALSE(p.control(pressed, now, MouseControl::Right, true, false));
    frame();
    EXPECT_FALSE(p.control(now, now, MouseControl::Right, false, false));
    ASSERT_EQ(mod.kinds(mark), (std::vector<uint32_t>{3, 4}));
    EXPECT_EQ(mod.events[mark].time_ns, pressed);
    // A hold release is sent with time 0 and not with the stamp it came in with, so a mod cannot
    // time the hold from this event.
    EXPECT_EQ(mod.events[mark + 1].time_ns, 0u);
    EXPECT_FALSE(p.control(now, now, MouseControl::LeftAlt, true, false)) << "not this policy's hold";
    EXPECT_EQ(mod.kinds(mark).size(), 2u);
}

TEST_F(LocalMouseRules, AHoldAlreadyDownWhenCapturingMustComeUpFirst) {
    install(2);
    frame();
    // Left Alt goes down before the capture, so the policy knows it is held. Neither its repeat
    // nor its release may then reach the mod; the next fresh press is the first one reported.
    p.control(now, now, MouseControl::LeftAlt, true, false);
    capture();
    const size_t mark = mod.events.size();
    frame();
    p.control(now, now, MouseControl::LeftAlt, true, true);
    p.control(now, now, MouseControl::LeftAlt, false, false);
    EXPECT_TRUE(mod.kinds(mark).empty());
    frame();
    p.control(now, now, MouseControl::LeftAlt, true, false);
    EXPECT_EQ(mod.kinds(mark), std::vector<uint32_t>{3});
    // A missed release (stamp 0) still ends it.
    frame();
    // Read as an age, 0 would be over 10'000 ms old, far past what motion is allowed. The release
    // must pass anyway, or the mod would think the control still held.
    p.control(0, now, MouseControl::LeftAlt, false, false);
    EXPECT_EQ(mod.kinds(mark), (std::vector<uint32_t>{3, 4}));
}

TEST_F(LocalMouseRules, ARefusedCaptureIsToldOncePerPolicy) {
    install();
    hooks.capture_ok = false;
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(press_left()) << "the click that tried stays out of the game";
        EXPECT_FALSE(p.captured());
        // The release is consumed even though no capture began, so the game does not see half of a
        // click.
        EXPECT_TRUE(release_left());
    }
    EXPECT_EQ(hooks.notices, std::vector<std::string>{"Mouse capture failed; native controls remain active"});
    EXPECT_FALSE(hooks.relative);

    // Clearing forgets that the notice was shown, so the next policy's first failure is told
    // again.
    p.clear();
    install();
    press_left();
    EXPECT_EQ(hooks.notices.size(), 2u);
}

TEST_F(LocalMouseRules, AFrameGapOfMoreThanAQuarterSecondReleases) {
    install();
    capture();
    // One millisecond over the quarter second. The host is unchanged, so the gap alone ends the
    // capture.
    now += 251 * kMs;
    p.update(now, host);
    EXPECT_FALSE(p.captured());
}

TEST_F(LocalMouseRules, BothModesSuspendOnStartAndResumeAfter) {
    install();
    ASSERT_TRUE(p.persistent_capture(true));
    ASSERT_TRUE(p.capture_across_transitions(true));
    capture();
    // Persistence keeps the capture past this release, so Start is tested with no mouse button
    // held.
    release_left();
    ASSERT_TRUE(p.captured());

    const size_t mark = mod.events.size();
    host.start_held = 1;
    frame();
    frame();
    EXPECT_TRUE(p.captured()) << "the capture is kept";
    EXPECT_TRUE(p.suspended());
    EXPECT_EQ(mod.kinds(mark), std::vector<uint32_t>{0}) << "one reset for the whole suspension";
    p.motion(now, now, 3, 3);
    uint8_t rx = 0x80, ry = 0x80;
    // An active answer that would move the stick to 1, so rx staying 0x80 shows it was not
    // applied.
    mod.answer = {16, 1, 1, 1};
    p.sample(now, &rx, &ry);
    EXPECT_EQ(rx, 0x80) << "nothing is delivered while suspended";
    EXPECT_EQ(mod.kinds(mark), std::vector<uint32_t>{0});

    host.start_held = 0;
    frame();
    EXPECT_FALSE(p.suspended());
    p.motion(now, now, 3, 3);
    p.sample(now, &rx, &ry);
    // One new 2, from the motion after resuming. The motion made during the suspension is lost,
    // and resuming adds no event of its own.
    EXPECT_EQ(mod.kinds(mark), (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(rx, 1);

    host.pad_analog = 0;
    frame();
    EXPECT_FALSE(p.captured()) << "a digital pad is not a transition";
    EXPECT_FALSE(hooks.relative);
}

TEST_F(LocalMouseRules, ModeSettersReArmAndAnswerWhetherInstalled) {
    EXPECT_FALSE(p.persistent_capture(true));
    install();
    capture();
    // The result tells whether a policy is installed, not the flag's value: passing false still
    // returns true. Setting a mode also ends a running capture, so a new click is needed.
    EXPECT_TRUE(p.capture_across_transitions(false));
    EXPECT_FALSE(p.captured());
}

TEST_F(LocalMouseRules, ClearForgetsThePolicyAndTheModes) {
    install();
    p.persistent_capture(true);
    capture();
    p.clear();
    EXPECT_FALSE(p.installed());
    EXPECT_FALSE(p.captured());
    EXPECT_FALSE(hooks.relative);
    // Back to the active-low word for nothing pressed, so no old button state is carried into the
    // next policy.
    EXPECT_EQ(p.host().buttons, 0xFFFFu);
    install();
    capture();
    release_left();
    EXPECT_FALSE(p.captured()) << "persistence went with the old policy";
}

} // namespace
