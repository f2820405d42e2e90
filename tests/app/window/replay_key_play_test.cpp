// Replays as a player makes them: the demo in its window, F12 starts a recording into the
// first free replay slot and F12 stops it; the save-state menu (F7) shows the replays on Tab
// and Return plays the selected one. Keys go through XTest; every wait is a bounded poll of
// the program's output.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <string>

#include "demo_desktop.h"

namespace {

namespace fs = std::filesystem;
using namespace demo_desktop;

TEST(ReplayKeyPlay, F12RecordsIntoSlotOneAndTheMenuPlaysIt) {
    Desktop desk;
    ASSERT_TRUE(desk.ok()) << "needs an X server with XTest (run under xvfb-run)";
    ProductTree t;
    vdz_test::RunningChild child(t.argv({"SDL_AUDIODRIVER=dummy"}));
    ASSERT_TRUE(demo_on_screen(desk, child));

    desk.tap(XK_F12);
    ASSERT_TRUE(child.wait_for_output("replay_recording: path=", 600, 100)) << child.out() << child.err();
    child.wait_for_output("\x01", 30, 20); // some frames of play
    desk.tap(XK_F12);
    ASSERT_TRUE(child.wait_for_output("replay_osd: Replay saved: slot 1\n", 600, 100)) << child.out() << child.err();
    ASSERT_TRUE(child.wait_for_output(" steps=", 600, 100)) << child.out();
    std::smatch m;
    const std::string out = child.out();
    ASSERT_TRUE(std::regex_search(out, m, std::regex("replay_recorded: path=(\\S+_slot01\\.zuridi) frames=[1-9]")))
        << out;
    EXPECT_TRUE(fs::exists(m[1].str()));

    desk.tap(XK_F7);
    child.wait_for_output("\x01", 10, 20);
    desk.tap(XK_Tab);
    child.wait_for_output("\x01", 5, 20);
    desk.tap(XK_Return);
    EXPECT_TRUE(child.wait_for_output("replay_playing: path=" + m[1].str(), 600, 100)) << child.out() << child.err();

    child.send(SIGTERM);
    child.finish();
}

} // namespace
