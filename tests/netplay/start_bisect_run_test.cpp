// The Start-button bisect as a player switches it on: the demo in the product's folder,
// on the X server this suite runs under, with PSX_START_BISECT=1 and nothing else of ours.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <sstream>
#include <string>

#include "product_tree.h"
#include "support/running_child.h"

namespace {

const char kAnnouncement[] =
    "vavadadiz: start-bisect ON (PSX_START_BISECT=1 \u2014 every SDL/cap/stage/sio Start sample; hold Start 1s "
    "offline + online; compare streams)\n";

TEST(StartBisectRun, TheDemoAnnouncesOnceThenLogsEachOfflineSample) {
    demo_product::ProductTree t;
    vdz_test::RunningChild child(
        t.argv({"SDL_AUDIODRIVER=dummy", "PSX_EXIT_AFTER_MS=120000", "PSX_START_BISECT=1"}));
    const bool sampled = child.wait_for_error_output("vavadadiz: start-bisect n=30 ", 2400, 100);
    child.send(SIGTERM);
    const auto r = child.finish();
    ASSERT_TRUE(sampled) << r.out << r.err;

    size_t announcements = 0;
    for (size_t at = r.err.find(kAnnouncement); at != std::string::npos; at = r.err.find(kAnnouncement, at + 1))
        ++announcements;
    EXPECT_EQ(announcements, 1u);
    const size_t first_line = r.err.find("vavadadiz: start-bisect n=1 ");
    ASSERT_NE(first_line, std::string::npos);
    EXPECT_LT(r.err.find(kAnnouncement), first_line) << "announced before the first sample";

    // Nobody presses Start: every source reads 0, the consumer's frame is 0 while it is off.
    const std::regex sample("vavadadiz: start-bisect n=([0-9]+) mode=offline path=offline wall_ms=[0-9]+ sim=0 "
                            "sdl=0 cap=0 deb=0 sio=0 latch=1 tip_hold=0 resim=0");
    std::istringstream lines(r.err);
    unsigned expected = 1;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("vavadadiz: start-bisect n=", 0) != 0) continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, sample)) << line;
        EXPECT_EQ(std::stoul(m[1]), expected++) << line;
    }
    EXPECT_GE(expected, 31u);
}

} // namespace
