// The debug commands a client uses first, against the real program on the player's path
// (headless, the demo running from its compiled code) started in a scratch folder with
// --debug-port: registers, RAM and the demo's status word, the removed run control, and a
// screenshot confined to the folder the run started in.
#include <gtest/gtest.h>
#include <signal.h>
#include <stb/stb_image.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "demo/demo_layout.h"
#include "player_tree.h"
#include "support/debug_client.h"
#include "support/temp_dir.h"
#include "support/running_child.h"

namespace {

namespace fs = std::filesystem;

uint64_t frame_of(const std::string& reply) {
    std::smatch m;
    const std::regex frame("\"frame\":([0-9]+)");
    return std::regex_search(reply, m, frame) ? std::stoull(m[1]) : 0;
}

// 15-bit expansion of a 0xBBGGRR colour, as the display shows it: the top five bits of each
// channel, widened by repeating their top bits.
uint8_t shown(uint32_t colour, int shift) {
    const uint32_t c5 = ((colour >> shift) & 0xFFu) >> 3;
    return static_cast<uint8_t>(c5 << 3 | c5 >> 2);
}

TEST(DebugCommandsRun, AClientReadsTheMachineAndTakesAScreenshot) {
    PlayerTree t;
    const int port = vdz_test::free_loopback_port();
    vdz_test::RunningChild child(
        {"env", "-C", t.tree.root().string(), t.program.string(), "--headless", "--debug-port", std::to_string(port)},
        {"VAVADADIZ_NO_FORWARD=1"});
    ASSERT_TRUE(child.wait_for_error_output("tty: demo: running\n")) << child.out() << child.err();
    const auto ask = [port](const std::string& line) { return vdz_test::debug_request(port, line + "\n").bytes; };

    const std::string regs = ask(R"({"cmd":"get_registers","id":1})");
    const size_t gpr = regs.find("\"gpr\":[");
    ASSERT_NE(gpr, std::string::npos) << regs;
    const std::string list = regs.substr(gpr, regs.find(']', gpr) - gpr);
    size_t items = 0;
    for (size_t at = list.find("\"0x"); at != std::string::npos; at = list.find("\"0x", at + 1)) ++items;
    EXPECT_EQ(items, 32u) << regs;
    EXPECT_NE(regs.find("\"pc\":\"0x"), std::string::npos) << regs;
    // The server answers at the machine's poll points, several a frame, so a quick second
    // request can land in the same frame; the machine runs on between them all the same.
    std::string later;
    for (int tries = 0; tries < 10000 && frame_of(later) <= frame_of(regs); ++tries)
        later = ask(R"({"cmd":"get_registers","id":2})");
    EXPECT_GT(frame_of(later), frame_of(regs)) << regs << later;

    const std::vector<uint8_t> bios = vdz_test::read_bytes(VDZ_OPENBIOS_BIN);
    ASSERT_GE(bios.size(), 64u);
    std::string hex;
    for (int i = 0; i < 64; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", bios[i]);
        hex += two;
    }
    EXPECT_EQ(ask(R"({"cmd":"read_ram","id":3,"addr":"0xBFC00000","len":64})"),
              "{\"id\":3,\"ok\":true,\"addr\":\"0xBFC00000\",\"len\":64,\"hex\":\"" + hex + "\"}\n");
    EXPECT_EQ(ask(R"({"cmd":"mem_words","id":4,"addr":"0x801F0000","count":1})"),
              "{\"id\":4,\"ok\":true,\"addr\":\"0x801F0000\",\"words\":[\"0x4F4D4544\"]}\n");
    static_assert(DEMO_STATUS_ADDR == 0x801F0000u && DEMO_MAGIC == 0x4F4D4544u);
    EXPECT_EQ(ask(R"({"cmd":"pause","id":5})"),
              "{\"id\":5,\"ok\":false,\"error\":\"pause is removed; query a ring buffer (fn_entry_tail, wtrace_dump, "
              "gpu_frame_dump, etc.) instead of synthesizing a snapshot\"}\n");
    EXPECT_EQ(ask(R"({"cmd":"step","id":6})"),
              "{\"id\":6,\"ok\":false,\"error\":\"step is removed; query a ring buffer over the window of interest "
              "instead of advancing N frames synchronously\"}\n");

    EXPECT_EQ(ask(R"({"cmd":"screenshot_file","id":7,"path":"shots/a.png"})"),
              "{\"id\":7,\"ok\":true,\"path\":\"shots/a.png\",\"width\":320,\"height\":240}\n");
    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load((t.tree / "shots/a.png").c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, DEMO_W);
    EXPECT_EQ(h, DEMO_H);
    const auto expect_pixel = [&](int x, int y, uint32_t colour) {
        const stbi_uc* p = px + (y * w + x) * 3;
        EXPECT_EQ(p[0], shown(colour, 0)) << x << "," << y;
        EXPECT_EQ(p[1], shown(colour, 8)) << x << "," << y;
        EXPECT_EQ(p[2], shown(colour, 16)) << x << "," << y;
    };
    expect_pixel(20, 20, DEMO_RECT_COLOUR);
    expect_pixel(300, 200, DEMO_BG_COLOUR);
    stbi_image_free(px);

    const fs::path outside = t.tree.root().parent_path() / ("outside_" + std::to_string(port) + ".png");
    const std::string refused = "\"ok\":false,\"error\":\"path outside the debug output folder\"}\n";
    EXPECT_EQ(ask(R"({"cmd":"screenshot_file","id":8,"path":"../a.png"})"), "{\"id\":8," + refused);
    EXPECT_EQ(ask(R"({"cmd":"screenshot_file","id":9,"path":")" + outside.string() + "\"}"), "{\"id\":9," + refused);
    EXPECT_FALSE(fs::exists(t.tree.root().parent_path() / "a.png"));
    EXPECT_FALSE(fs::exists(outside));

    EXPECT_EQ(ask(R"({"cmd":"present_shot","id":10})"),
              "{\"id\":10,\"ok\":false,\"error\":\"present_shot unavailable (headless, or the Vulkan backend which "
              "has no present readback)\"}\n");

    child.send(SIGTERM);
    const vdz_test::ChildResult r = child.finish();
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
}

} // namespace

namespace {

// game.toml's look as a player's title sets it ([video] crt_filter, [audio] spu_hq) reaches
// the session with its start-up lines, and a video change made while the game runs is kept
// in the player's settings.toml beside the program, so a quick restart starts with it.
TEST(DebugCommandsRun, TheTitlesLookIsInForceAndALiveVideoChangeIsSaved) {
    PlayerTree t;
    {
        std::ofstream game(t.tree / "vavadadiz.game.toml", std::ios::app);
        game << "\n[video]\ncrt_filter = \"crt\"\n[audio]\nspu_hq = true\n";
    }
    const fs::path settings = t.tree.root() / "settings.toml";
    fs::remove(settings);
    const int port = vdz_test::free_loopback_port();
    vdz_test::RunningChild child(
        {"env", "-C", t.tree.root().string(), t.program.string(), "--headless", "--debug-port", std::to_string(port)},
        {"VAVADADIZ_NO_FORWARD=1"});
    ASSERT_TRUE(child.wait_for_error_output("tty: demo: running\n")) << child.out() << child.err();
    EXPECT_NE(child.out().find("vavadadiz: screen-colour model crt\n"), std::string::npos) << child.out();
    EXPECT_NE(child.out().find("vavadadiz: SPU float-shadow enabled (verified-enhancement)\n"), std::string::npos)
        << child.out();
    EXPECT_FALSE(fs::exists(settings));
    const std::string reply =
        vdz_test::debug_request(port, "{\"cmd\":\"video_set\",\"id\":1,\"internal_resolution\":480}\n").bytes;
    EXPECT_NE(reply.find("\"ok\":true"), std::string::npos) << reply;
    ASSERT_TRUE(fs::exists(settings)) << reply;
    std::ifstream in(settings);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("render_thread = false"), std::string::npos) << text;
    child.send(SIGTERM);
    EXPECT_EQ(child.finish().exit_status, 0);
}

} // namespace
