// Rewind as a player uses it: the demo in its window with PSX_REWIND=1, keys typed through
// XTest and the window's picture read through Xlib. After two seconds of play the player
// holds cross until the background takes the demo's pressed colour, opens the rewind strip
// with F8 (cross still down, which must load nothing), steps Left thirty times to the
// oldest snapshot, lets cross go and presses Return: the background is unpressed again and
// the cube turns on. Every wait is a bounded poll of the program's output or of the
// picture; nothing waits on a clock.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "demo_desktop.h"

namespace {

using namespace demo_desktop;

constexpr Rgb kStripGold{0xFF, 0xD2, 0x4D}; // the strip's "REWIND" title

// Whether the strip's title shows: it slides up over the bottom of the picture.
bool strip_shown(Desktop& desk) {
    const std::vector<uint8_t> p = desk.grab(0, DEMO_H - 88, 40, DEMO_H - 76);
    for (size_t i = 0; i + 2 < p.size(); i += 3)
        if (near({p[i], p[i + 1], p[i + 2]}, kStripGold)) return true;
    return false;
}

// A key held long enough for the strip's loop, which reads held keys, to see it.
void press(Desktop& desk, vdz_test::RunningChild& child, KeySym sym) {
    desk.key(sym, true);
    child.wait_for_output("\x01", 3, 20);
    desk.key(sym, false);
    child.wait_for_output("\x01", 2, 20);
}

TEST(RewindPlay, HoldCrossRewindTwoSecondsAndTheDemoIsBackBeforeThePress) {
    Desktop desk;
    ASSERT_TRUE(desk.ok()) << "needs an X server with XTest (run under xvfb-run)";
    ProductTree t;
    vdz_test::RunningChild child(t.argv({"SDL_AUDIODRIVER=dummy", "PSX_REWIND=1"}));
    ASSERT_TRUE(child.wait_for_output("vavadadiz: rewind on (interval=15 fmv=4 depth=50 ~12.5s)", 2400, 100))
        << child.out() << child.err();
    ASSERT_TRUE(demo_on_screen(desk, child));
    const Rgb unpressed = fill_colour(DEMO_BG_COLOUR), pressed = fill_colour(DEMO_BG_PRESSED);

    // About two seconds of play (a hundred polls 20 ms apart), the cube turning.
    std::vector<Picture> played;
    for (int i = 0; i < 100; ++i) {
        Picture p = desk.grab(kCubeX0, kCubeY0, kCubeX1, kCubeY1);
        if (!p.empty() && (played.empty() || played.back() != p)) played.push_back(std::move(p));
        child.wait_for_output("\x01", 1, 20);
    }
    ASSERT_GE(played.size(), 20u) << "the cube does not turn";

    desk.key(XK_x, true);
    bool turned = false;
    for (int i = 0; i < 600 && !(turned = near(desk.background(), pressed)); ++i) child.wait_for_output("\x01", 1, 20);
    ASSERT_TRUE(turned) << "holding cross did not change the background";

    desk.tap(XK_F8);
    bool up = false;
    for (int i = 0; i < 600 && !(up = strip_shown(desk)); ++i) child.wait_for_output("\x01", 1, 20);
    ASSERT_TRUE(up) << "the rewind strip did not open\n" << child.out() << child.err();
    for (int i = 0; i < 30; ++i) press(desk, child, XK_Left);
    EXPECT_TRUE(strip_shown(desk)) << "cross, held since before the strip opened, loaded nothing";
    EXPECT_EQ(child.out().find("savestate: load_timing"), std::string::npos);
    desk.key(XK_x, false);
    child.wait_for_output("\x01", 3, 20);
    press(desk, child, XK_Return);
    // Every whole-machine load reports its timing.
    EXPECT_TRUE(child.wait_for_output("savestate: load_timing", 600, 20)) << child.out() << child.err();

    bool back = false;
    for (int i = 0; i < 600 && !(back = near(desk.background(), unpressed)); ++i) child.wait_for_output("\x01", 1, 20);
    EXPECT_TRUE(back) << "the background stayed pressed after the rewind\n" << child.out() << child.err();
    bool gone = false;
    for (int i = 0; i < 600 && !(gone = !strip_shown(desk)); ++i) child.wait_for_output("\x01", 1, 20);
    EXPECT_TRUE(gone) << "the strip slid away";
    // The oldest snapshot may lie in the boot, which plays again before the cube turns: the
    // poll ends at the fifth picture, its bound leaving a busy machine time for the boot.
    const std::vector<Picture> after = cube_pictures(desk, child, [] { return false; }, 3000, 5);
    EXPECT_GE(after.size(), 5u) << "the cube turns on after the rewind";
    std::printf("[ measured ] %zu cube pictures before cross, %zu after the rewind\n", played.size(), after.size());

    child.send(SIGTERM);
    const vdz_test::ChildResult end = child.finish();
    EXPECT_EQ(end.out.find("rewind load needs HLE scheduler"), std::string::npos) << end.out;
}

} // namespace
