// The widescreen sites the demo's game.toml lists, through the real program, widened to 16:9
// in native-wide mode (game.toml's native_wide): on compiled code, the default, as interpreted.
// - A cull site: the edge object sweeps through the columns right of the 4:3 picture, where
//   the demo's own test drops it. The cull tests take the margin even while the demo's movie
//   holds what is presented at 4:3: the widened test keeps it past x 319, and the demo keeps
//   the rightmost x it drew at.
// - The 2D background streaming sites: the backdrop streams 21 columns of 16 pixels a frame;
//   once the gameplay scene is presented wide, its column count, stream edges and packet cap
//   take in the margins on both sides.
// Both read here through the debug server.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "player_tree.h"
#include "support/debug_client.h"
#include "support/demo_sites.h"
#include "support/running_child.h"

namespace {

struct WidenedRun {
    int32_t edge_rightmost = -1;
    // The demo's backdrop_stats: last frame's columns, the most in a frame, the stream edges.
    int32_t columns = -1, widest = -1, stream_left = 0, stream_right = 0;
};

// The backdrop's columns in a frame as the demo writes them: 21 at 4:3.
constexpr int32_t kColumns = 21;

std::vector<uint32_t> words_at(int port, uint32_t address, int count) {
    char request[128];
    std::snprintf(request, sizeof request, "{\"cmd\":\"mem_words\",\"id\":1,\"addr\":\"0x%08X\",\"count\":%d}\n",
                  unsigned(address), count);
    const auto reply = nlohmann::json::parse(vdz_test::debug_request(port, request).bytes, nullptr, false);
    std::vector<uint32_t> out;
    if (reply.is_discarded() || !reply.value("ok", false)) return out;
    for (const auto& w : reply["words"]) out.push_back(uint32_t(std::stoul(w.get<std::string>(), nullptr, 16)));
    return out;
}

// One run of the demo widened, polled until the edge object passed the 4:3 edge and a frame
// streamed more than the 4:3 columns (bounded to about 30 s of the demo), else the last seen.
WidenedRun widened_run(const std::vector<std::string>& extra) {
    WidenedRun seen;
    PlayerTree t;
    {
        // Into the demo's own [widescreen] table: TOML refuses a second one.
        const std::filesystem::path path = t.tree / "vavadadiz.game.toml";
        std::string text = vdz_test::read_file(path);
        const size_t at = text.find("\n[widescreen]\n");
        EXPECT_NE(at, std::string::npos) << text;
        if (at == std::string::npos) return seen;
        text.insert(at + 14, "native_wide = true\n");
        std::ofstream(path, std::ios::trunc) << text;
    }
    t.tree.write("settings.toml", "[video]\naspect_ratio = \"16:9\"\n");
    const int port = vdz_test::free_loopback_port();
    std::vector<std::string> env = {"VAVADADIZ_NO_FORWARD=1"};
    env.insert(env.end(), extra.begin(), extra.end());
    vdz_test::RunningChild child(
        {"env", "-C", t.tree.root().string(), t.program.string(), "--headless", "--debug-port", std::to_string(port)},
        env);
    EXPECT_TRUE(child.wait_for_error_output("tty: demo: running\n")) << child.err();
    const uint32_t edge = vdz_test::demo_symbol(VDZ_DEMO_SITES, "edge_rightmost_drawn");
    const uint32_t stats = vdz_test::demo_symbol(VDZ_DEMO_SITES, "backdrop_stats");
    for (int poll = 0; poll < 300 && (seen.edge_rightmost < 320 || seen.widest <= kColumns); ++poll) {
        if (const auto w = words_at(port, edge, 1); w.size() == 1) seen.edge_rightmost = int32_t(w[0]);
        if (const auto w = words_at(port, stats, 4); w.size() == 4) {
            seen.columns = int32_t(w[0]);
            seen.widest = int32_t(w[1]);
            seen.stream_left = int32_t(w[2]);
            seen.stream_right = int32_t(w[3]);
        }
        if (seen.edge_rightmost < 320 || seen.widest <= kColumns)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    child.send(SIGINT);
    const vdz_test::ChildResult r = child.finish();
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    return seen;
}

class WidescreenSitesRun : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        compiled_ = widened_run({});
        interpreted_ = widened_run({"PSX_OVERLAY_NATIVE_OFF=1"});
    }
    static WidenedRun compiled_, interpreted_;
};
WidenedRun WidescreenSitesRun::compiled_, WidescreenSitesRun::interpreted_;

TEST_F(WidescreenSitesRun, TheEdgeObjectIsKeptInTheMarginOnCompiledCodeAsInterpreted) {
    // 16:9 over 4:3 leaves a margin of some 53 pixels a side: the object is kept past 319 and
    // short of the margin's end.
    for (const WidenedRun* run : {&compiled_, &interpreted_}) {
        EXPECT_GE(run->edge_rightmost, 320);
        EXPECT_LT(run->edge_rightmost, 320 + 64);
    }
}

TEST_F(WidescreenSitesRun, TheBackdropStreamsTheMarginColumnsOnCompiledCodeAsInterpreted) {
    // 320 x 16/9 / (4/3) is 426 wide: 53 more pixels a side, 4 more columns of 16 on each (the
    // 24-column packet cap of the demo widened too, or the count would stop at 24). The stream
    // runs from 64 left of the start x to 64 right of its 21 columns: 336 + 128 wide.
    for (const WidenedRun* run : {&compiled_, &interpreted_}) {
        EXPECT_EQ(run->widest, kColumns + 8);
        EXPECT_EQ(run->stream_right - run->stream_left, 21 * 16 + 2 * 64);
        EXPECT_LE(run->stream_left, -64);
        EXPECT_GT(run->stream_left, -64 - 16);
    }
}

} // namespace
