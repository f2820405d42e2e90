// A render-pass plugin as a player installs one: its library in the product's plugins
// folder, named by a bundled package, the demo on the OpenGL renderer (the title's default)
// with compiled code on, under the test's X server. At the 40th frame the plugin draws a
// capture pair whose eyes run the demo's own scene function again on backgrounds of the
// plugin's (blue left, red right). What the eyes show is worked out from the demo's source:
// the flat rectangle in its colour, the background in the eye's. With the verification
// switch on, each eye's restore is checked, and the window keeps the demo's background.
// Every wait is a bounded poll of the program's output or its picture.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "demo_desktop.h"
#include "support/demo_sites.h"

namespace {

using namespace demo_desktop;

struct PassModTree : ProductTree {
    PassModTree() {
        tree.write("mods/bundled/passmod/1.0.0/manifest.toml",
                   "format_version = 11\nid = \"passmod\"\nversion = \"1.0.0\"\nname = \"Pass mod\"\n"
                   "[[target]]\ngame_id = \"*\"\n[[feature]]\nid = \"main\"\nname = \"Main\"\n"
                   "default_enabled = true\n[[plugin]]\nfeature = \"main\"\nid = \"vdz.pass-mod\"\n");
        fs::create_directories(tree / "plugins");
        fs::copy_file(VDZ_PASS_MOD_LIBRARY, tree / "plugins" / "libvdz_pass_mod.so");
    }
};

Rgb hex_rgb(const std::string& line, const std::string& key) {
    const size_t at = line.find(" " + key + " ");
    unsigned v = 0;
    if (at == std::string::npos || std::sscanf(line.c_str() + at + key.size() + 2, "%6x", &v) != 1)
        return {-100, -100, -100};
    return {int(v >> 16), int((v >> 8) & 0xFF), int(v & 0xFF)};
}

unsigned long long count_of(const std::string& line, const std::string& key) {
    const size_t at = line.find(" " + key + " ");
    unsigned long long v = ~0ull;
    if (at != std::string::npos) std::sscanf(line.c_str() + at + key.size() + 2, "%llu", &v);
    return v;
}

std::string show(const Rgb& c) {
    char s[32];
    std::snprintf(s, sizeof s, "%d,%d,%d", c.r, c.g, c.b);
    return s;
}

// The plugin's sites: the demo's hooked entry and its scene function.
std::string plugin_sites() {
    const uint32_t entry = vdz_test::demo_symbol(VDZ_DEMO_SITES, "edge_sweep");
    const uint32_t scene = vdz_test::demo_symbol(VDZ_DEMO_SITES, "scene_draw");
    EXPECT_NE(entry, 0u);
    EXPECT_NE(scene, 0u);
    char sites[64];
    std::snprintf(sites, sizeof sites, "VDZ_PASS_MOD_SITES=%x,%x", unsigned(entry), unsigned(scene));
    return sites;
}

// The plugin's line that begins with head, once its last key (tail) is out; empty when the
// bounded wait ends first.
std::string plugin_line(vdz_test::RunningChild& child, const std::string& head, const std::string& tail) {
    if (!child.wait_for_error_output(head, 2400, 100) || !child.wait_for_error_output(tail, 100, 100)) return {};
    const std::string err = child.err();
    const size_t at = err.find(head);
    const std::string line = err.substr(at, err.find('\n', at) - at);
    std::printf("[ measured ] %s\n", line.c_str());
    return line;
}

TEST(RenderPassPlay, APluginsCapturePairRedrawsTheSceneAndLeavesTheGamesPicture) {
    Desktop desk;
    ASSERT_TRUE(desk.ok()) << "needs an X server (run under xvfb-run)";
    PassModTree t;
    vdz_test::RunningChild child(t.argv({"SDL_AUDIODRIVER=dummy", "PSX_RENDER_PASS_VERIFY=1", plugin_sites()}));
    const std::string head = "pass-mod: frame 40 ";
    const std::string line = plugin_line(child, head, " mismatch ");
    ASSERT_FALSE(line.empty()) << child.out() << child.err();
    const std::string err = child.err();
    const size_t at = err.find(head);

    EXPECT_NE(line.find("status 0 capture 1 eyes 1 1 "), std::string::npos) << line << "\n" << err;
    const Rgb rect = fill_colour(DEMO_RECT_COLOUR);
    EXPECT_TRUE(near(hex_rgb(line, "left-rect"), rect)) << line;
    EXPECT_TRUE(near(hex_rgb(line, "right-rect"), rect)) << line;
    EXPECT_TRUE(near(hex_rgb(line, "left-back"), fill_colour(0x00F80000u))) << line;
    EXPECT_TRUE(near(hex_rgb(line, "right-back"), fill_colour(0x000000F8u))) << line;
    EXPECT_EQ(count_of(line, "passes"), 2u) << line; // the two eyes
    EXPECT_EQ(count_of(line, "attempts"), 2u) << line;
    EXPECT_EQ(count_of(line, "leaks"), 0u) << line; // the scene draws inside its own buffer
    EXPECT_EQ(count_of(line, "device-reads"), 0u) << line;
    // With verification on each eye's restore is checked: machine state, VRAM, nesting.
    EXPECT_EQ(count_of(line, "verify"), 2u) << line;
    EXPECT_EQ(count_of(line, "mismatch"), 0u) << line;

    // The window keeps the game's background, frame after frame, never an eye's.
    bool found = false;
    for (int i = 0; i < 600 && !(found = desk.find_window()); ++i) child.wait_for_output("\x01", 1, 50);
    ASSERT_TRUE(found) << "no window";
    Rgb back{};
    const Rgb game = fill_colour(DEMO_BG_COLOUR);
    for (int i = 0; i < 400 && !near(back = desk.background(), game); ++i) child.wait_for_output("\x01", 1, 50);
    EXPECT_TRUE(near(back, game)) << show(back);
    for (int i = 0; i < 20; ++i) {
        child.wait_for_output("\x01", 1, 20);
        const Rgb now = desk.background();
        EXPECT_TRUE(near(now, game)) << "grab " << i << ": " << show(now);
    }

    child.send(SIGTERM);
    const vdz_test::ChildResult end = child.finish();
    EXPECT_EQ(end.exit_status, 0) << end.out << end.err;
    EXPECT_EQ(end.err.find("not loaded"), std::string::npos) << end.err;
    EXPECT_EQ(end.err.find(head, at + 1), std::string::npos) << "drawn once";
}

// Frame blending on at 120 presents a second, following the game's flips and holding its
// frame (the plugin's selection at activation): each frame from the 41st the plugin plans
// the in-between views and draws each as a pass over the buffer on display; the passes are
// kept, become pass images and are presented between real frames, none writing outside its
// rectangle.
TEST(RenderPassPlay, PlannedPassesAreKeptAndPresentedBetweenRealFrames) {
    PassModTree t;
    t.tree.write("vavadadiz.game.toml", demo_product::product_game_toml(t.tree.root()) +
                                            "\n[video]\nframe_interpolation = true\nframe_interpolation_fps = 120\n");
    vdz_test::RunningChild child(t.argv({"SDL_AUDIODRIVER=dummy", "VDZ_PASS_MOD_PLAN=1", plugin_sites()}));
    const std::string line = plugin_line(child, "pass-mod: planned by frame ", " last-failure ");
    ASSERT_FALSE(line.empty()) << child.out() << child.err();
    const unsigned long long plans = count_of(line, "plans"), phases = count_of(line, "phases");
    EXPECT_GT(plans, 0u) << line << "\n" << child.out();
    EXPECT_GE(phases, plans) << line;
    EXPECT_EQ(count_of(line, "kept"), phases) << line;
    EXPECT_GE(phases, 3u) << line;
    EXPECT_GT(count_of(line, "promotions"), 0u) << line;
    EXPECT_GT(count_of(line, "pass-presents"), 0u) << line;
    EXPECT_EQ(count_of(line, "leaks"), 0u) << line;
    child.send(SIGTERM);
    const vdz_test::ChildResult end = child.finish();
    EXPECT_EQ(end.exit_status, 0) << end.out << end.err;
}

} // namespace
