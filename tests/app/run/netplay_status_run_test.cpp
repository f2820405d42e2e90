// A netplay start as a player asks for it, and the mod, launch-timing, resident-pack and
// netplay status commands, through the real program with the demo on its disc.
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

#include "debug_port_run.h"
#include "player_tree.h"
#include "support/debug_client.h"
#include "support/running_child.h"

namespace {

namespace fs = std::filesystem;

// Runs the built program as a child process and checks it from outside. The first case lets a
// refused start end by itself, then compares its exit status, its error output and the JSON report
// left in its folder. The second keeps the demo running, sends JSON commands one at a time over
// the debug port and ends the run with SIGINT. Both cases start from a fresh tree or run, so
// neither depends on the other.
const char kNoNetplay[] = "This build has no netplay: it was built without the netplay library.";

TEST(NetplayStatusRun, NetplayStartIsRefusedWithTheNoNetplaySentence) {
    PlayerTree t;
    // env -C makes the tree the working directory, which is where the report is looked for below.
    vdz_test::RunningChild child({"env", "-C", t.tree.root().string(), t.program.string(), "--headless", "--netplay"},
                                 {"VAVADADIZ_NO_FORWARD=1"});
    const vdz_test::ChildResult r = child.finish();
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_NE(r.err.find(std::string("vavadadiz: netplay start failed (-1) \u2014 ") + kNoNetplay +
                         " (slot=0 bind=0.0.0.0:7777 peer=)\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("vavadadiz: start refused (netplay_start)\n"), std::string::npos) << r.err;

    // Read only after finish() has returned, since the child writes this file during its run.
    std::ifstream in(t.tree.root() / "psx_last_run_report.json", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // With exceptions off, a missing or broken report gives a discarded value, so the assertion
    // can print the text instead of the parse throwing.
    const auto j = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << text;
    EXPECT_EQ(j["exit_origin"], "start_refused");
    const auto& refused = j["start_refused"];
    EXPECT_EQ(refused["kind"], "netplay_start") << refused;
    EXPECT_EQ(refused["title"], "Match could not start");
    // Searches the whole serialised object, so the sentence may sit under any key; it has no
    // characters that JSON would escape.
    EXPECT_NE(refused.dump().find(kNoNetplay), std::string::npos) << refused;
}

TEST(NetplayStatusRun, StatusCommandsInANormalRun) {
    DebugPortRun run;
    ASSERT_TRUE(run.demo_running()) << run.child.out() << run.child.err();
    auto& child = run.child;
    const auto ask = [&run](const std::string& line) { return run.ask(line); };

    auto j = ask(R"({"cmd":"netplay_status","id":1})");
    EXPECT_EQ(j["active"], 0) << j;
    EXPECT_EQ(j["host"], 0);
    EXPECT_EQ(j["rollback"], 0);
    EXPECT_EQ(j["architecture"], "off");
    EXPECT_EQ(j["stall"], "off");
    EXPECT_EQ(j["tick"], 0);
    EXPECT_EQ(j["desync"], 0);

    // A count of 0 does not mean no entries: the one recorded launch still comes back.
    j = ask(R"({"cmd":"host_launch_timings","id":2,"count":0})");
    EXPECT_EQ(j["capacity"], 256) << j;
    ASSERT_EQ(j["entries"].size(), 1u) << "the start-up timed its launch steps: " << j;
    EXPECT_TRUE(j["entries"][0]["stage"].is_string());
    EXPECT_NE(j["entries"][0]["stage"], "unknown");

    EXPECT_EQ(ask(R"({"cmd":"mod_cmd","id":3,"name":"no.such.command"})")["error"], "unknown mod command");
    // The key must hold an empty array; a missing key would read as null and compare unequal.
    EXPECT_EQ(ask(R"({"cmd":"resident_status","id":4})")["packs"], nlohmann::json::array());
    EXPECT_TRUE(ask(R"({"cmd":"mod_counters","id":5})")["counters"].is_array());

    // Exit status 0 shows the program handled SIGINT and shut down itself; death by the signal
    // would give -1.
    child.send(SIGINT);
    const vdz_test::ChildResult r = child.finish();
    EXPECT_EQ(r.exit_status, 0) << r.err;
}

} // namespace
