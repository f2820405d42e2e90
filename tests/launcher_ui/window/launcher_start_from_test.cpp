// START FROM as a player uses it: the product's folder with one save state and its
// solid-colour thumbnail in the folder the program saves to beside itself, the launcher's dashboard
// read back with the thumbnail in the card's row, the row chosen, PLAY clicked through
// xdotool, and the game run given the slot.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <csignal>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/debug_client.h"
#include "window/demo_desktop.h"
#include "window/start_from_slot.h"

namespace {

using namespace demo_desktop;

// The thumbnail's colour; red and blue differ, so a file read without swapping them shows.
constexpr int kR = 220, kG = 60, kB = 140;
constexpr int kW = 1600, kH = 1000;
// PLAY as in the default window, moved to this size: 24 points of padding, a 210-point
// button whose 46 rows start 92 - 8 - 23 points above the bottom padding.
constexpr int kPlayRight = kW - 24, kPlayLeft = kPlayRight - 210, kPlayTop = kH - 24 - 92 + 8 + 23;

struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, count = 0;
};

// The pixels of the thumbnail's colour in an RGB picture.
Box colour_box(const unsigned char* px, int w, int h) {
    Box b;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = px + (size_t(y) * size_t(w) + size_t(x)) * 3;
            if (std::abs(p[0] - kR) > 4 || std::abs(p[1] - kG) > 4 || std::abs(p[2] - kB) > 4) continue;
            b.x0 = std::min(b.x0, x);
            b.y0 = std::min(b.y0, y);
            b.x1 = std::max(b.x1, x);
            b.y1 = std::max(b.y1, y);
            ++b.count;
        }
    return b;
}

TEST(LauncherStartFrom, TheThumbnailShowsAndTheChosenSlotReachesTheGame) {
    Desktop desk;
    ASSERT_TRUE(desk.ok()) << "needs an X server (run under xvfb-run)";
    ProductTree t;
    fs::copy(fs::path(VDZ_BINARY_DIR) / "assets", t.tree / "assets", fs::copy_options::recursive);
    fs::copy_file(fs::path(VDZ_BINARY_DIR) / "overlay_codegen_hash.h", t.tree / "overlay_codegen_hash.h");

    vdz_test::write_start_from_slot(t.tree.root(), kR, kG, kB);

    const fs::path shot = t.tree / "dash.png";
    vdz_test::RunningChild child(t.argv({"SDL_AUDIODRIVER=dummy", "PSX_LAUNCHER_BOOT_TIMING=1",
                                         "VAV_SCRIPT=size:" + std::to_string(kW) + "x" + std::to_string(kH) +
                                             ";wait:10;shot:" + shot.string() + ";start:0;wait:100000"},
                                        {"--launcher"}));
    ASSERT_TRUE(child.wait_for_error_output("[dbg] shot -> ", 600, 100)) << child.err();

    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(shot.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr) << child.err();
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    const Box box = colour_box(px, w, h);
    stbi_image_free(px);
    ASSERT_GT(box.count, 0) << "the thumbnail's colour is nowhere";
    // The 56 x 42 box less its one-point outline and rounded corners.
    EXPECT_GE(box.x1 - box.x0 + 1, 52);
    EXPECT_LE(box.x1 - box.x0 + 1, 56);
    EXPECT_GE(box.y1 - box.y0 + 1, 38);
    EXPECT_LE(box.y1 - box.y0 + 1, 42);
    EXPECT_GT(box.count, 50 * 36);
    EXPECT_GT(box.x0, 24 + 400 + 608) << "in the third column, beside the game and the panels";

    bool found = false;
    for (int i = 0; i < 600 && !(found = desk.find_window()); ++i) child.wait_for_output("\x01", 1, 50);
    ASSERT_TRUE(found) << "no launcher window";
    const auto click = vdz_test::run_child({"xdotool", "mousemove", "--window", std::to_string(desk.window()),
                                            std::to_string((kPlayLeft + kPlayRight) / 2), std::to_string(kPlayTop + 23),
                                            "click", "1"});
    ASSERT_EQ(click.exit_status, 0) << click.err;
    EXPECT_TRUE(child.wait_for_error_output("oui:backend_closed", 600, 100)) << "the launcher did not close\n"
                                                                             << child.err();
    // The guest boot names the slot: "staged" on standard output, or on standard error when
    // the runtime cannot take that state.
    bool named = false;
    for (int i = 0; i < 600 && !named; ++i) {
        child.wait_for_output("vavadadiz: PSX_LOAD_SLOT=0 ", 1, 50);
        child.wait_for_error_output("vavadadiz: PSX_LOAD_SLOT=0 ", 1, 50);
        named = child.out().find("vavadadiz: PSX_LOAD_SLOT=0 ") != std::string::npos ||
                child.err().find("vavadadiz: PSX_LOAD_SLOT=0 ") != std::string::npos;
    }
    EXPECT_TRUE(named) << child.out() << child.err();
    child.send(SIGTERM);
    child.finish();
}

// A state the program itself saved inside the demo's compiled code, in the folder it saves to
// by default (beside the program), chosen in START FROM and started with PLAY: the demo
// resumes at the saved PC, its frame reports go on, and the run ends with status 0 when
// PSX_EXIT_AFTER_MS is up.
TEST(LauncherStartFrom, AStateSavedInCompiledCodeResumesFromPlay) {
    Desktop desk;
    ASSERT_TRUE(desk.ok()) << "needs an X server (run under xvfb-run)";
    ProductTree t;
    fs::copy(fs::path(VDZ_BINARY_DIR) / "assets", t.tree / "assets", fs::copy_options::recursive);
    fs::copy_file(fs::path(VDZ_BINARY_DIR) / "overlay_codegen_hash.h", t.tree / "overlay_codegen_hash.h");
    std::string pc;
    {
        const int port = vdz_test::free_loopback_port();
        vdz_test::RunningChild save(t.argv({"SDL_AUDIODRIVER=dummy"}, {"--headless", "--debug-port", std::to_string(port)}));
        ASSERT_TRUE(save.wait_for_error_output("tty: demo: running\n")) << save.err();
        EXPECT_NE(vdz_test::debug_request(port, "{\"id\":1,\"cmd\":\"savestate\",\"op\":\"save\",\"slot\":0}\n")
                      .bytes.find("\"ok\":true"),
                  std::string::npos);
        ASSERT_TRUE(save.wait_for_output("savestate: SAVED slot 0 @ pc=0x")) << save.out();
        std::smatch m;
        const std::string out = save.out();
        ASSERT_TRUE(std::regex_search(out, m, std::regex("SAVED slot 0 @ pc=0x([0-9A-F]{8}) -> (\\S+)\n")));
        pc = m[1].str();
        EXPECT_EQ(fs::path(m[2].str()).parent_path(), t.tree / "openbios");
        save.send(SIGINT);
        EXPECT_EQ(save.finish().exit_status, 0);
    }
    const uint32_t saved_pc = uint32_t(std::stoul(pc, nullptr, 16));
    EXPECT_TRUE(saved_pc >= 0x80010000u && saved_pc < 0x80013000u) << pc << ": inside the demo's compiled code";

    vdz_test::RunningChild child(t.argv({"SDL_AUDIODRIVER=dummy", "PSX_EXIT_AFTER_MS=2500", "PSX_FRAME_REPORT_MS=100",
                                         "VAV_SCRIPT=size:" + std::to_string(kW) + "x" + std::to_string(kH) +
                                             ";wait:10;start:0;shot:" + (t.tree / "chosen.png").string() +
                                             ";wait:100000"},
                                        {"--launcher"}));
    // The shot is taken after the entry was chosen.
    ASSERT_TRUE(child.wait_for_error_output("[dbg] shot -> ", 600, 100)) << child.err();
    bool found = false;
    for (int i = 0; i < 600 && !(found = desk.find_window()); ++i) child.wait_for_output("\x01", 1, 50);
    ASSERT_TRUE(found) << "no launcher window";
    const auto click = vdz_test::run_child({"xdotool", "mousemove", "--window", std::to_string(desk.window()),
                                            std::to_string((kPlayLeft + kPlayRight) / 2), std::to_string(kPlayTop + 23),
                                            "click", "1"});
    ASSERT_EQ(click.exit_status, 0) << click.err;
    const std::string loaded = "savestate: LOADED slot 0 -> resuming pc=0x" + pc + " ";
    EXPECT_TRUE(child.wait_for_output(loaded, 1200, 100)) << child.out() << child.err();
    const vdz_test::ChildResult r = child.finish(1200, 100);
    EXPECT_NE(r.out.find("vavadadiz: PSX_LOAD_SLOT=0 staged\n"), std::string::npos) << r.out;
    EXPECT_EQ((r.out + r.err).find("FAIL-FAST"), std::string::npos) << r.err;
    const size_t at = r.out.find(loaded);
    ASSERT_NE(at, std::string::npos) << r.out;
    std::vector<unsigned long long> frames;
    const std::string after = r.out.substr(at);
    const std::regex report("vavadadiz: frames=([0-9]+) ");
    for (std::sregex_iterator it(after.begin(), after.end(), report), end; it != end; ++it)
        frames.push_back(std::stoull((*it)[1].str()));
    ASSERT_GE(frames.size(), 2u) << after;
    EXPECT_GT(frames.back(), frames.front());
    EXPECT_NE(r.out.find("vavadadiz: PSX_EXIT_AFTER_MS reached, exiting\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
}

} // namespace
