// HD textures as a player turns them on: the bundled HD-texture feature switched on in
// mods/state.toml with no pack chosen (the program makes mods/texture-packs/<game> with its
// "replacements" and "dumps" folders). A headless run with dumping on writes the demo's
// checker texture as a PNG; a replacement of that name, solid blue at twice the size, is
// then drawn by the OpenGL renderer in the window instead of the checker. A save from the
// menu keeps the session's residency beside the state when the pack is Beetle-style, and
// leaves none for a DuckStation-layout pack alone. Every wait is a bounded poll of the
// program's output, the folder or the picture; nothing waits on a clock.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "demo_desktop.h"

namespace {

namespace fs = std::filesystem;
using namespace demo_desktop;

struct HdTree : ProductTree {
    fs::path pack = tree / "mods/texture-packs/VDZD-00042";
    explicit HdTree(bool dump) {
        fs::create_directories(tree / "mods/bundled");
        fs::copy(fs::path(VDZ_BINARY_DIR) / "mods/bundled", tree / "mods/bundled", fs::copy_options::recursive);
        tree.write("mods/state.toml", std::string("format_version = 2\n\n[[feature]]\npackage_id = "
                                                  "\"psx.enhancement.hd-textures\"\nid = \"hd-textures\"\n"
                                                  "enabled = true\n[feature.values]\ndump = \"") +
                                          (dump ? "true" : "false") + "\"\n");
    }
};

// The first PNG in the pack's dumps folder whose name starts "texupload-P4-"; empty if none.
fs::path dumped_texture(const fs::path& dumps) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(dumps, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("texupload-P4-", 0) == 0 && e.path().extension() == ".png") return e.path();
    }
    return {};
}

// A 15-bit colour as the dump writes it: 5 bits widened to 8 by repeating the top bits.
uint8_t widen(uint16_t c, int shift) {
    const unsigned v = (c >> shift) & 31u;
    return static_cast<uint8_t>(v << 3 | v >> 2);
}

// F7, 1, S: slot 1 saved from the menu; the state file's path, empty on failure.
fs::path save_slot_one(Desktop& desk, vdz_test::RunningChild& child, const HdTree& t) {
    desk.tap(XK_F7);
    bool menu = false;
    for (int i = 0; i < 600 && !menu; ++i) {
        const Rgb bg = desk.background();
        menu = !near(bg, fill_colour(DEMO_BG_COLOUR)) && !near(bg, fill_colour(DEMO_BG_PRESSED));
        if (!menu) child.wait_for_output("\x01", 1, 20);
    }
    EXPECT_TRUE(menu) << "the save-state menu did not open";
    if (!menu) return {};
    desk.tap(XK_1);
    desk.tap(XK_s);
    const std::regex saved_re("savestate: SAVED slot 0 @ pc=0x[0-9A-F]{8} -> (\\S+)\n");
    for (int i = 0; i < 2400 && !std::regex_search(child.out(), saved_re); ++i) child.wait_for_output("\x01", 1, 20);
    const std::string out = child.out();
    std::smatch m;
    EXPECT_TRUE(std::regex_search(out, m, saved_re)) << out << child.err();
    if (m.empty()) return {};
    fs::path state = m[1].str();
    if (state.is_relative()) state = t.tree.root() / state;
    EXPECT_EQ(state.extension(), ".pst");
    EXPECT_TRUE(fs::is_regular_file(state)) << state;
    return state;
}

uint32_t le32(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
    return v;
}

TEST(HdTexturePlay, TheDemoTextureIsDumpedThenDrawnFromItsReplacement) {
    Desktop desk;
    ASSERT_TRUE(desk.ok()) << "needs an X server with XTest (run under xvfb-run)";

    // Run 1: headless, software renderer, dumping on.
    fs::path dump;
    std::string dump_name;
    {
        HdTree t(true);
        vdz_test::RunningChild child(t.argv({"SDL_AUDIODRIVER=dummy"}, {"--headless"}));
        ASSERT_TRUE(child.wait_for_output("vavadadiz: HD textures: ", 2400, 100)) << child.out() << child.err();
        EXPECT_NE(child.out().find("(replacements on, dumping on)"), std::string::npos) << child.out();
        for (int i = 0; i < 2400 && (dump = dumped_texture(t.pack / "dumps")).empty(); ++i)
            child.wait_for_output("\x01", 1, 50);
        ASSERT_FALSE(dump.empty()) << child.out() << child.err();
        // Written through a temporary name: once the final name is there, the file is whole.
        int w = 0, h = 0, n = 0;
        stbi_uc* px = stbi_load(dump.c_str(), &w, &h, &n, 4);
        ASSERT_NE(px, nullptr) << dump;
        ASSERT_EQ(w, DEMO_TEX_SIZE);
        ASSERT_EQ(h, DEMO_TEX_SIZE);
        int wrong = 0;
        for (int v = 0; v < h; ++v)
            for (int u = 0; u < w; ++u) {
                const uint16_t c = DEMO_TEXEL(u, v) == 1 ? DEMO_CLUT_A : DEMO_CLUT_B;
                const stbi_uc* p = px + (v * w + u) * 4;
                if (p[0] != widen(c, 0) || p[1] != widen(c, 5) || p[2] != widen(c, 10) || p[3] != 255) ++wrong;
            }
        stbi_image_free(px);
        EXPECT_EQ(wrong, 0) << dump;
        dump_name = dump.filename().string();
        child.send(SIGINT);
        child.finish();
    }

    // Run 2: the window through OpenGL, a 2x solid blue replacement of the dumped name. The
    // checker is magenta and green, so blue comes from the replacement alone.
    HdTree t(false);
    const int size = DEMO_TEX_SIZE * 2;
    std::vector<uint8_t> blue(static_cast<size_t>(size * size) * 4);
    for (size_t i = 0; i < blue.size(); i += 4) blue[i + 2] = blue[i + 3] = 255;
    fs::create_directories(t.pack / "replacements");
    ASSERT_TRUE(stbi_write_png((t.pack / "replacements" / dump_name).c_str(), size, size, 4, blue.data(), size * 4));
    vdz_test::RunningChild child(t.argv({"SDL_AUDIODRIVER=dummy"}, {"--renderer", "opengl"}));
    ASSERT_TRUE(child.wait_for_output("vavadadiz: HD textures: ", 2400, 100)) << child.out() << child.err();
    EXPECT_NE(child.out().find("(replacements on, dumping off)"), std::string::npos) << child.out();
    ASSERT_TRUE(demo_on_screen(desk, child));

    // Inside the textured triangle (16,120)-(48,120)-(16,152), away from its edges.
    const Rgb want{0, 0, 255};
    bool replaced = false;
    std::vector<uint8_t> p;
    for (int i = 0; i < 600 && !replaced; ++i) {
        p = desk.grab(DEMO_TEXTRI_X + 2, DEMO_TEXTRI_Y + 2, DEMO_TEXTRI_X + 14, DEMO_TEXTRI_Y + 14);
        replaced = !p.empty();
        for (size_t k = 0; replaced && k + 2 < p.size(); k += 3) replaced = near({p[k], p[k + 1], p[k + 2]}, want);
        if (!replaced) child.wait_for_output("\x01", 1, 20);
    }
    EXPECT_TRUE(replaced) << "first pixel " << (p.size() >= 3 ? int(p[0]) : -1) << ","
                          << (p.size() >= 3 ? int(p[1]) : -1) << "," << (p.size() >= 3 ? int(p[2]) : -1) << "\n"
                          << child.out() << child.err();

    // Only a Beetle-style pack has residency; this folder of DuckStation names has none, so
    // a save leaves no "hdres" file (an older one would mislead a load).
    const fs::path state = save_slot_one(desk, child, t);
    ASSERT_FALSE(state.empty());
    EXPECT_FALSE(fs::exists(fs::path(state).replace_extension(".hdres"))) << state;

    child.send(SIGTERM);
    const vdz_test::ChildResult end = child.finish();
    EXPECT_EQ(end.exit_status, 0) << end.out << end.err;
}

// A pack folder holding a PNG with a numeric (texture-palette) name opens as a Beetle-style
// pack, whose upload tracking the residency blob carries: a save from the menu (software
// renderer, in the window) writes it beside the state.
TEST(HdTexturePlay, ASaveKeepsTheResidencyOfANumericPack) {
    Desktop desk;
    ASSERT_TRUE(desk.ok()) << "needs an X server with XTest (run under xvfb-run)";
    HdTree t(false);
    fs::create_directories(t.pack);
    const uint8_t texel[4] = {0, 0, 255, 255};
    ASSERT_TRUE(stbi_write_png((t.pack / "0000000a-0000000b.png").c_str(), 1, 1, 4, texel, 4));
    vdz_test::RunningChild child(t.argv({"SDL_AUDIODRIVER=dummy"}, {"--renderer", "software"}));
    ASSERT_TRUE(child.wait_for_output("vavadadiz: HD textures: ", 2400, 100)) << child.out() << child.err();
    ASSERT_TRUE(demo_on_screen(desk, child));
    const fs::path state = save_slot_one(desk, child, t);
    ASSERT_FALSE(state.empty());
    const std::string blob = vdz_test::read_file(fs::path(state).replace_extension(".hdres"));
    ASSERT_GE(blob.size(), 24u) << state;
    EXPECT_EQ(blob.substr(0, 4), "PHDR");
    EXPECT_EQ(le32(blob, 4), 2u);
    EXPECT_EQ(blob.substr(16, 4), "HDT1");
    child.send(SIGTERM);
    const vdz_test::ChildResult end = child.finish();
    EXPECT_EQ(end.exit_status, 0) << end.out << end.err;
}

} // namespace
