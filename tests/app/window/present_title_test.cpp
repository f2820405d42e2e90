// The FPS readout a player turns on with PSX_FPS_TELEMETRY=1: the program started in its
// product folder on the X server the test runs under, the way scripts/run.sh starts it (no
// arguments, a display present), and the window title read back through Xlib until it shows
// what reached the screen over the last second. Every wait is a bounded poll of the
// program's output; nothing waits on a clock.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "demo_desktop.h"

namespace {

using namespace demo_desktop;

// The present rate in "[Present N fps, H hitch, max M ms]", or -1 when the title has none.
double present_fps(const std::string& title) {
    const std::string tag = " [Present ";
    const size_t at = title.find(tag);
    if (at == std::string::npos) return -1;
    const char* start = title.c_str() + at + tag.size();
    char* end = nullptr;
    const double fps = std::strtod(start, &end);
    if (end == start || std::string(end).rfind(" fps, ", 0) != 0) return -1;
    if (title.find(" hitch, max ", at) == std::string::npos || title.back() != ']') return -1;
    return fps;
}

TEST(PresentTitle, TheFpsReadoutShowsThePresentRate) {
    EXPECT_EQ(present_fps("x  [Game 60 fps 1.00x] [Present 59.9 fps, 0 hitch, max 17 ms]"), 59.9);
    EXPECT_EQ(present_fps("x  [Game 60 fps 1.00x]"), -1);

    Desktop desk;
    ASSERT_TRUE(desk.ok()) << "needs an X server (run under xvfb-run)";
    ProductTree t;
    vdz_test::RunningChild child(t.argv({"SDL_AUDIODRIVER=dummy", "PSX_FPS_TELEMETRY=1"}));
    ASSERT_TRUE(child.wait_for_error_output("[FPS] game: ", 2400, 100)) << child.out() << child.err();
    bool found = false;
    for (int i = 0; i < 600 && !(found = desk.find_window()); ++i) child.wait_for_output("\x01", 1, 50);
    ASSERT_TRUE(found) << "no window";
    std::string title;
    double fps = -1;
    // The readout is rewritten once a second; until the game has started (past the boot's
    // fast-forward) nothing is presented and it reads 0.
    for (int i = 0; i < 2400 && !((fps = present_fps(title = desk.title())) > 0); ++i)
        child.wait_for_output("\x01", 1, 50);
    EXPECT_GT(fps, 0.0) << "title: " << title << "\n" << child.err();
    std::printf("[ measured ] window title: %s\n", title.c_str());

    child.send(SIGTERM);
    const vdz_test::ChildResult end = child.finish();
    EXPECT_EQ(end.exit_status, 0) << end.out << end.err;
}

} // namespace
