// What reaches the screen, asked of the real program: the demo in its window on this
// suite's X server with the software presenter, started with --debug-port. Present
// cadence, the host present ring, the GPU timeline, the capture mark and its release, and
// the OpenGL peek refused without the OpenGL pipeline. Every wait is a bounded poll.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <string>

#include "product_tree.h"
#include "support/debug_client.h"
#include "support/running_child.h"

namespace {

namespace fs = std::filesystem;

TEST(ScreenCommandsDebug, CadencePresentRingTimelineAndCaptureMark) {
    demo_product::ProductTree t;
    const int port = vdz_test::free_loopback_port();
    vdz_test::RunningChild child(
        t.argv({"SDL_AUDIODRIVER=dummy"}, {"--renderer", "software", "--debug-port", std::to_string(port)}));
    ASSERT_TRUE(child.wait_for_error_output("tty: demo: running\n", 2400, 100)) << child.out() << child.err();
    const auto ask = [port](const std::string& line) {
        const std::string bytes = vdz_test::debug_request(port, line + "\n").bytes;
        const auto j = nlohmann::json::parse(bytes, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << bytes;
        return j;
    };

    // Presents keep coming while the demo runs: poll until the last second holds some.
    nlohmann::json perf;
    for (int i = 0; i < 200; ++i) {
        perf = ask(R"({"cmd":"perf","id":1,"window_ms":1000})");
        if (perf.value("swaps", 0) > 0) break;
        child.wait_for_output("\x01", 1, 20);
    }
    EXPECT_EQ(perf["valid"], true) << perf;
    EXPECT_EQ(perf["measurement"], "host_api_completion") << perf;
    EXPECT_GT(perf["swaps"].get<int>(), 0) << perf;

    const auto ring = ask(R"({"cmd":"present_ring","id":2,"n":5})");
    ASSERT_TRUE(ring["events"].is_array()) << ring;
    ASSERT_FALSE(ring["events"].empty()) << ring;
    EXPECT_LE(ring["events"].size(), 5u);
    for (const auto& e : ring["events"]) {
        const std::string kind = e[2];
        EXPECT_TRUE(kind == "native43" || kind == "canonical") << e;
        EXPECT_EQ(e[4], 320) << e; // the demo's display width
    }

    const auto timeline = ask(R"({"cmd":"gpu_timeline","id":3})");
    EXPECT_EQ(timeline["truncated"], false) << timeline;
    bool vblank = false;
    for (const auto& e : timeline["events"]) vblank = vblank || e[3] == "vblank";
    EXPECT_TRUE(vblank) << timeline;

    const auto first = ask(R"({"cmd":"capture_mark","id":4,"op":"mark"})");
    EXPECT_EQ(first["frozen"], 1) << first;
    EXPECT_EQ(first["count"], 1) << first;
    EXPECT_EQ(first["wide_ok"], 0) << first; // no native-wide picture in the software demo
    const auto second = ask(R"({"cmd":"capture_mark","id":5,"op":"mark"})");
    EXPECT_EQ(second["mark_frame"], first["mark_frame"]) << second;
    EXPECT_EQ(second["count"], 1) << second;
    const auto frozen_total = ask(R"({"cmd":"gpu_timeline","id":6})")["total"];
    child.wait_for_output("\x01", 5, 20);
    EXPECT_EQ(ask(R"({"cmd":"gpu_timeline","id":7})")["total"], frozen_total) << "the mark holds the timeline";
    const auto released = ask(R"({"cmd":"capture_mark","id":8,"op":"release"})");
    EXPECT_EQ(released["frozen"], 0) << released;
    bool moved = false;
    for (int i = 0; i < 200 && !moved; ++i) {
        moved = ask(R"({"cmd":"gpu_timeline","id":9})")["total"] != frozen_total;
        if (!moved) child.wait_for_output("\x01", 1, 20);
    }
    EXPECT_TRUE(moved) << "the timeline runs again after the release";

    const auto peek = ask(R"({"cmd":"gl_fbo_peek","id":10})");
    EXPECT_EQ(peek["error"], "GL pipeline inactive or rect out of range") << peek;

    child.send(SIGTERM);
    const vdz_test::ChildResult r = child.finish();
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
}

} // namespace
