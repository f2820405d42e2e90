// The profiling, frame-stamp and lockstep commands against the real program on the
// player's path (headless, the demo running from its disc) started with --debug-port.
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

TEST(ProfilingCommandsRun, StampsPhasesCycleProfileAndRendererRings) {
    DebugPortRun run;
    ASSERT_TRUE(run.demo_running()) << run.child.out() << run.child.err();
    auto& t = run.t;
    auto& child = run.child;
    const int port = run.port;
    const auto ask = [&run](const std::string& line) { return run.ask(line); };

    // The reply is one flat array in which every six values form a record, so 12 values are the
    // least that give the loop below a pair to compare.
    const auto stamps = ask(R"({"cmd":"frame_wall_ring","id":1})");
    EXPECT_EQ(stamps["stride"], 6) << stamps;
    const auto& f = stamps["f"];
    ASSERT_GE(f.size(), 12u) << stamps;
    EXPECT_EQ(f.size() % 6, 0u);
    // Only the first value of each record is compared, f[6] with f[0], then f[12] with f[6]; an
    // equal value fails too, so a record returned twice is caught.
    for (size_t i = 6; i < f.size(); i += 6) EXPECT_GT(f[i].get<int64_t>(), f[i - 6].get<int64_t>()) << i;

    // The sampler fills whole seconds; poll until one has passed with samples in it.
    nlohmann::json phases;
    // Each empty poll also sends a frame request before asking again. The loop gives up after 5000
    // tries without failing, so the assertion after it tells a timeout from success.
    for (int tries = 0; tries < 5000; ++tries) {
        phases = ask(R"({"cmd":"phase_profile","id":2,"window":5})");
        if (phases["samples"].get<uint64_t>() > 0) break;
        vdz_test::debug_request(port, "{\"cmd\":\"frame\",\"id\":0}\n");
    }
    ASSERT_GT(phases["samples"].get<uint64_t>(), 0u) << phases;
    // The five shares must cover the samples between them: one left out or counted twice moves the
    // sum away from 1. The tolerance leaves room for rounding.
    double sum = 0;
    for (const char* k : {"interp_share", "native_share", "static_share", "gpu_share", "other_share"})
        sum += phases[k].get<double>();
    EXPECT_NEAR(sum, 1.0, 0.001) << phases;

    const auto gcp = ask(R"({"cmd":"gcp_ring","id":3,"path":"gcp.csv"})");
    ASSERT_EQ(gcp["ok"], true) << gcp;
    std::ifstream csv(t.tree / "gcp.csv");
    std::string line;
    // Reading the header here keeps it out of the row count, which must equal the number the reply
    // gave.
    ASSERT_TRUE(std::getline(csv, line));
    EXPECT_EQ(line, "seq,cycle,frame,weight,phase,flags,block,fn,ra,native,disp");
    uint64_t rows = 0;
    while (std::getline(csv, line)) ++rows;
    EXPECT_EQ(rows, gcp["rows"].get<uint64_t>());
    EXPECT_GT(rows, 0u);
    const auto refused = ask(R"({"cmd":"gcp_ring","id":4,"path":"../gcp.csv"})");
    EXPECT_EQ(refused["error"], "path outside the debug output folder") << refused;

    // A reply without the key would give null, which is not equal to an empty array, so the
    // command must answer even with nothing to list.
    EXPECT_EQ(ask(R"({"cmd":"vk_perf","id":5})")["vk_perf"], nlohmann::json::array());
    const auto lockstep = ask(R"({"cmd":"lockstep","id":6})");
    ASSERT_TRUE(lockstep["lockstep"].is_object()) << lockstep;
    EXPECT_TRUE(lockstep["lockstep"].contains("found")) << lockstep;

    // The exit status shows that SIGTERM leads to an orderly end: a process killed by the signal
    // would not exit with 0.
    child.send(SIGTERM);
    const vdz_test::ChildResult r = child.finish();
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
}

} // namespace
