// A widescreen cull site the demo's game.toml lists, through the real program: the edge
// object sweeps through the columns right of the 4:3 picture, where the demo's own test drops
// it. Widened to 16:9 in native-wide mode (game.toml's native_wide: the cull tests take its
// margin even while the demo's movie holds what is presented at 4:3), the widened test keeps
// it past x 319, and the demo keeps the rightmost x it drew at, read here through the debug
// server: on compiled code, the default, as interpreted.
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

// The rightmost x the demo drew its edge object at, once it passed the 4:3 edge (bounded to
// about 30 s of the demo), else the last seen.
int32_t rightmost_drawn(const std::vector<std::string>& extra) {
    PlayerTree t;
    {
        // Into the demo's own [widescreen] table: TOML refuses a second one.
        const std::filesystem::path path = t.tree / "vavadadiz.game.toml";
        std::string text = vdz_test::read_file(path);
        const size_t at = text.find("\n[widescreen]\n");
        EXPECT_NE(at, std::string::npos) << text;
        if (at == std::string::npos) return -1;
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
    char request[128];
    std::snprintf(request, sizeof request, "{\"cmd\":\"mem_words\",\"id\":1,\"addr\":\"0x%08X\",\"count\":1}\n",
                  unsigned(vdz_test::demo_symbol(VDZ_DEMO_SITES, "edge_rightmost_drawn")));
    int32_t x = -1;
    for (int poll = 0; poll < 300 && x < 320; ++poll) {
        const auto reply = nlohmann::json::parse(vdz_test::debug_request(port, request).bytes, nullptr, false);
        if (!reply.is_discarded() && reply.value("ok", false))
            x = int32_t(std::stoul(reply["words"][0].get<std::string>(), nullptr, 16));
        if (x < 320) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    child.send(SIGINT);
    const vdz_test::ChildResult r = child.finish();
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    return x;
}

TEST(WidescreenCullRun, TheEdgeObjectIsKeptInTheMarginOnCompiledCodeAsInterpreted) {
    const int32_t compiled = rightmost_drawn({});
    const int32_t interpreted = rightmost_drawn({"PSX_OVERLAY_NATIVE_OFF=1"});
    // 16:9 over 4:3 leaves a margin of some 53 pixels a side: the object is kept past 319 and
    // short of the margin's end.
    EXPECT_GE(compiled, 320);
    EXPECT_LT(compiled, 320 + 64);
    EXPECT_GE(interpreted, 320);
    EXPECT_LT(interpreted, 320 + 64);
}

} // namespace
