// The determinism self-check through the real program on the player's path (the program
// with its configuration and compiled code beside it, headless, the demo's disc), switched
// on by PSX_RB_SELFCHECK as a tester does: the first window snapshots the demo in the VBlank
// wait loop of its compiled main function, records 32 frames, loads the snapshot and
// re-simulates them three times, and every frame after the load equals the frame after the
// snapshot in every part, the picture included.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "player_tree.h"
#include "support/running_child.h"

namespace {

struct SelfCheckChild {
    vdz_test::ChildResult result;
    bool seen = false;
};

// Runs the installed program until `line` shows on standard error, then ends it as a
// player does.
SelfCheckChild run_until(const PlayerTree& t, const std::string& line, const std::vector<std::string>& env) {
    std::vector<std::string> all{"VAVADADIZ_NO_FORWARD=1"};
    all.insert(all.end(), env.begin(), env.end());
    vdz_test::RunningChild child({"env", "-C", t.tree.root().string(), t.program.string(), "--headless"}, all);
    SelfCheckChild r;
    r.seen = child.wait_for_error_output(line, 1800);
    child.send(SIGINT);
    r.result = child.finish();
    return r;
}

const char* const kEnabled =
    "vavadadiz: selfcheck enabled interval=120 span=32 fault=0 prime=1 mash=0 rate=75 seed=12648430\n";

TEST(SelfCheckRun, TheFirstWindowPassesWithNoDriftAndNoColdMismatch) {
    PlayerTree t;
    const SelfCheckChild r = run_until(t, "vavadadiz: selfcheck win#1 PASS", {"PSX_RB_SELFCHECK=1", "PSX_RB_SELFCHECK_INTERVAL=120"});
    const std::string& err = r.result.err;
    ASSERT_TRUE(r.seen) << err;
    EXPECT_NE(err.find(kEnabled), std::string::npos) << err;
    // The demo's configuration turns idle skip on; a re-simulation must not skip differently.
    EXPECT_NE(err.find("vavadadiz: selfcheck \u2014 idle_skip forced off\n"), std::string::npos) << err;

    std::smatch m;
    ASSERT_TRUE(std::regex_search(err, m, std::regex("vavadadiz: selfcheck win#1 snap boundary=([0-9]+) pc=0x")))
        << err;
    EXPECT_GE(std::stoul(m[1].str()), 900u);

    EXPECT_NE(err.find("vavadadiz: selfcheck win#1 ambient-prime done"), std::string::npos) << err;
    // No compiled code is loaded while a window runs.
    ASSERT_TRUE(std::regex_search(err, m, std::regex("vavadadiz: selfcheck win#1 replay#1 begin [^\n]* freeze=1\n")))
        << err;
    EXPECT_NE(err.find("vavadadiz: selfcheck win#1 replay#2 begin"), std::string::npos) << err;
    EXPECT_NE(err.find("vavadadiz: selfcheck win#1 replay#3 begin"), std::string::npos) << err;
    const size_t pass = err.find("vavadadiz: selfcheck win#1 PASS warm-resim(#2vs#3) ");
    ASSERT_NE(pass, std::string::npos) << err;
    const std::string line = err.substr(pass, err.find('\n', pass) - pass);
    EXPECT_NE(line.find("cold(#1vs#2) mismatched=0/32; restore-drift 0/32 (pass=1 fail=0)"), std::string::npos)
        << line << "\n"
        << err;
    EXPECT_EQ(err.find("DIVERGE"), std::string::npos) << err;
    EXPECT_EQ(err.find("aborted"), std::string::npos) << err;
}

// A corrupted digest of replay 1 shows as a cold mismatch in the RAM part at the middle
// row; the warm replays still agree, so the window passes.
TEST(SelfCheckRun, AnInjectedFaultIsFoundAndTheWindowStillPasses) {
    PlayerTree t;
    const SelfCheckChild r = run_until(t, "vavadadiz: selfcheck win#1 PASS",
                            {"PSX_RB_SELFCHECK=1", "PSX_RB_SELFCHECK_INTERVAL=120", "PSX_RB_SELFCHECK_FAULT=1"});
    const std::string& err = r.result.err;
    ASSERT_TRUE(r.seen) << err;
    EXPECT_NE(err.find("vavadadiz: selfcheck enabled interval=120 span=32 fault=1 "), std::string::npos) << err;
    const size_t fault = err.find("vavadadiz: selfcheck win#1 fault injected idx=16\n");
    const size_t cold = err.find("vavadadiz: selfcheck win#1 COLD idx=16 parts=ram raw_pc=");
    ASSERT_NE(fault, std::string::npos) << err;
    ASSERT_NE(cold, std::string::npos) << err;
    EXPECT_LT(fault, cold);
    EXPECT_NE(err.find("cold(#1vs#2) mismatched=1/32; restore-drift 0/32 (pass=1 fail=0)"), std::string::npos)
        << err;
}

TEST(SelfCheckRun, WithoutTheHleSchedulerItStaysOff) {
    PlayerTree t;
    const SelfCheckChild r = run_until(t, "vavadadiz: selfcheck disabled \u2014 requires the HLE scheduler (rewind longjmp)\n",
                            {"PSX_RB_SELFCHECK=1", "PSX_HLE_SCHEDULER=0"});
    ASSERT_TRUE(r.seen) << r.result.err;
    EXPECT_EQ(r.result.err.find("selfcheck enabled"), std::string::npos) << r.result.err;
}

} // namespace
