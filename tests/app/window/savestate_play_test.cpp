// Save states as a player uses them: the demo in its window on the X server this suite
// runs under, keys typed through XTest and the window's picture read through Xlib. The
// player opens the save-state menu (F7), picks slot 1 and saves (S), holds cross until the
// background takes the demo's pressed colour, then loads slot 1 (F7, 1, L): the background
// is unpressed again and the spinning cube goes through the same pictures it showed after
// the save. A second run, headless, starts from that slot with PSX_LOAD_SLOT as the
// launcher's START FROM does. Every wait is a bounded poll of the program's output or of
// the picture; nothing waits on a clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "demo_desktop.h"

namespace {

namespace fs = std::filesystem;
using namespace demo_desktop;

// F7, and the menu's picture over the game's: keys typed before it is up would reach
// the game's frame, which the menu's loop does not read.
void open_menu(Desktop& desk, vdz_test::RunningChild& child) {
    desk.tap(XK_F7);
    const Rgb unpressed = fill_colour(DEMO_BG_COLOUR), pressed = fill_colour(DEMO_BG_PRESSED);
    bool up = false;
    for (int i = 0; i < 600 && !up; ++i) {
        const Rgb bg = desk.background();
        up = !near(bg, unpressed) && !near(bg, pressed);
        if (!up) child.wait_for_output("\x01", 1, 20);
    }
    ASSERT_TRUE(up) << "the save-state menu did not open";
}

TEST(SavestatePlay, SaveInTheMenuPressCrossLoadAndTheDemoIsBackWhereItWas) {
    Desktop desk;
    ASSERT_TRUE(desk.ok()) << "needs an X server with XTest (run under xvfb-run)";
    ProductTree t;
    vdz_test::RunningChild child(t.argv({"SDL_AUDIODRIVER=dummy"}));
    ASSERT_TRUE(demo_on_screen(desk, child));
    const Rgb unpressed = fill_colour(DEMO_BG_COLOUR), pressed = fill_colour(DEMO_BG_PRESSED);

    // F7, 1, S: slot 1 saved.
    open_menu(desk, child);
    desk.tap(XK_1);
    desk.tap(XK_s);
    const std::regex saved_re("savestate: SAVED slot 0 @ pc=0x([0-9A-F]{8}) -> (\\S+)\n");
    std::vector<Picture> before = cube_pictures(
        desk, child, [&] { return std::regex_search(child.out(), saved_re); }, 2000);
    ASSERT_TRUE(std::regex_search(child.out(), saved_re)) << child.out() << child.err();
    // From the save on, what the cube shows while the demo plays on.
    const std::vector<Picture> after_save = cube_pictures(desk, child, [] { return false; }, 400);
    before.insert(before.end(), after_save.begin(), after_save.end());
    std::smatch m;
    const std::string out = child.out();
    ASSERT_TRUE(std::regex_search(out, m, saved_re));
    const std::string pc = m[1].str();
    const fs::path pst = m[2].str();
    EXPECT_EQ(pst.parent_path(), t.tree / "openbios");
    EXPECT_TRUE(std::regex_match(pst.filename().string(), std::regex("state_[0-9A-F]{8}_slot00\\.pst")))
        << pst.filename();
    const std::vector<uint8_t> head = vdz_test::read_bytes(pst);
    ASSERT_GE(head.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(head.begin(), head.begin() + 4), (std::vector<uint8_t>{0x42, 0x58, 0x53, 0x50}));
    fs::path thumb = pst;
    thumb.replace_extension(".thumb");
    EXPECT_EQ(fs::file_size(thumb), 49164u);

    // Cross held until the demo takes its pressed colour.
    desk.key(XK_x, true);
    bool turned = false;
    for (int i = 0; i < 600 && !(turned = near(desk.background(), pressed)); ++i) child.wait_for_output("\x01", 1, 20);
    desk.key(XK_x, false);
    ASSERT_TRUE(turned) << "holding cross did not change the background";

    // F7, 1, L: slot 1 loaded, at the saved PC.
    open_menu(desk, child);
    desk.tap(XK_1);
    desk.tap(XK_l);
    const std::string loaded = "savestate: LOADED slot 0 -> resuming pc=0x" + pc + " ";
    ASSERT_TRUE(child.wait_for_output(loaded, 600, 100)) << child.out();
    bool back = false;
    for (int i = 0; i < 600 && !(back = near(desk.background(), unpressed)); ++i) child.wait_for_output("\x01", 1, 20);
    EXPECT_TRUE(back) << "the background stayed pressed after the load\n" << child.out() << child.err();
    const std::vector<Picture> after = cube_pictures(desk, child, [] { return false; }, 60);

    // The pictures after the load are the ones the cube showed after the save, in order.
    ASSERT_GE(after.size(), 5u);
    size_t at = 0, matched = 0;
    for (const Picture& p : after) {
        const auto it = std::find(before.begin() + at, before.end(), p);
        if (it == before.end()) continue;
        at = size_t(it - before.begin()) + 1;
        ++matched;
    }
    std::printf("[ measured ] %zu cube pictures after the save, %zu after the load, %zu found in order\n",
                before.size(), after.size(), matched);
    // The grabs sample the window: a frame the first pass went past unseen may be caught
    // by the second, so a few pictures may have no earlier twin; the rest follow in order.
    EXPECT_GE(matched * 10, after.size() * 9);
    child.send(SIGTERM);
    const vdz_test::ChildResult end = child.finish();
    EXPECT_EQ(end.out.find("LOAD FAILED"), std::string::npos) << end.out;

    // START FROM slot 1, headless.
    vdz_test::RunningChild start(t.argv({"PSX_LOAD_SLOT=0"}, {"--headless"}));
    EXPECT_TRUE(start.wait_for_output("vavadadiz: PSX_LOAD_SLOT=0 staged\n", 600, 100)) << start.out() << start.err();
    EXPECT_TRUE(start.wait_for_output(loaded, 1200, 100)) << start.out() << start.err();
    start.send(SIGINT);
    start.finish();
}

} // namespace
