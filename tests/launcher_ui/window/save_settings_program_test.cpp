// The save panel and the PS1 General page as the player reaches them: the program with
// --launcher on this test's X server, without a desktop dialog program, driven by the
// launcher's script switch; what they change lands in settings.toml and the card folder.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <filesystem>
#include <string>

#include "launcher_tree.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using LauncherTree = launcher_test::NoDialogsTree;
using launcher_test::toml_value;

using launcher_test::keep;



// Points of the 1100 x 880 window: the dashboard's card tabs (their status dots), the
// selected card's "New" button in its wide row, the built-in browser's "Save here"; the
// header's Settings button and the System card's "Skip BIOS" switch on the General tab.
constexpr int kCardDotY = 351, kCard1DotX = 543, kCard2DotX = 849;
constexpr const char* kNew = "click:795,479";
constexpr const char* kSaveHere = "click:303,708";
constexpr const char* kSettings = "click:904,47";
constexpr const char* kSkipBios = "click:254,310";
// The Display tab, then its "Best" picture preset.
constexpr const char* kDisplayTab = "click:153,124";
constexpr const char* kBest = "click:153,208";

// A status dot in the theme's good colour within 4 pixels of (x, y).
bool green_dot_near(const unsigned char* px, int w, int x, int y) {
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            const unsigned char* p = px + (static_cast<size_t>(y + dy) * static_cast<size_t>(w) + (x + dx)) * 3;
            if (p[1] > 150 && p[1] > p[0] + 60 && p[1] > p[2] + 20) return true;
        }
    return false;
}

TEST(SaveProgram, NewThroughTheBuiltInBrowserCreatesAFormattedCardInTheFirstSlot) {
    LauncherTree t;
    const fs::path dash = t.shot("save_panel.png");
    const auto r = t.run("wait:3;shot:" + dash.string() + ";" + kNew + ";wait:3;text:fresh.mcd;wait:2;" + kSaveHere +
                         ";wait:3;quit");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(dash.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr) << r.err;
    ASSERT_EQ(w, 1100);
    EXPECT_TRUE(green_dot_near(px, w, kCard1DotX, kCardDotY)) << "card 1's tab with its inserted dot";
    EXPECT_TRUE(green_dot_near(px, w, kCard2DotX, kCardDotY)) << "card 2's tab with its inserted dot";
    stbi_image_free(px);
    keep(dash);

    const fs::path card = t.tree / "fresh.mcd";
    ASSERT_TRUE(fs::exists(card)) << r.err;
    EXPECT_EQ(fs::file_size(card), 131072u);
    const std::string bytes = vdz_test::read_file(card);
    EXPECT_EQ(bytes.substr(0, 2), "MC") << "the header frame of a formatted card";
    const std::string settings = vdz_test::read_file(t.tree / "settings.toml");
    EXPECT_EQ(toml_value(settings, "memcard", "card1"), "\"fresh.mcd\"") << settings;
    EXPECT_EQ(toml_value(settings, "memcard", "enable1"), "true") << settings;
}

TEST(SaveProgram, ANewCardOverAnExistingFileIsRefusedAndTheSlotKeepsItsCard) {
    LauncherTree t;
    t.tree.write("taken.mcd", "not a card");
    // The browser asks for a new name where a file exists: a second "Save here" is refused
    // as the first, and the formatter is never asked to write over the file.
    const auto r = t.run(std::string("wait:3;") + kNew + ";wait:3;text:taken.mcd;wait:2;" + kSaveHere + ";wait:2;" +
                         kSaveHere + ";wait:3;quit");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err.find("no new memory card"), std::string::npos) << r.err;
    EXPECT_EQ(vdz_test::read_file(t.tree / "taken.mcd"), "not a card");
    const std::string settings = vdz_test::read_file(t.tree / "settings.toml");
    EXPECT_NE(toml_value(settings, "memcard", "card1"), "\"taken.mcd\"") << settings;
}

TEST(SettingsProgram, TheSkipBiosSwitchOnTheGeneralPageWritesFastBoot) {
    LauncherTree t;
    const fs::path shot = t.shot("settings_general.png");
    const auto r =
        t.run(std::string("wait:3;") + kSettings + ";wait:3;" + kSkipBios + ";wait:3;shot:" + shot.string() + ";quit");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    ASSERT_TRUE(fs::exists(shot)) << r.err;
    keep(shot);
    const std::string settings = vdz_test::read_file(t.tree / "settings.toml");
    EXPECT_EQ(toml_value(settings, "video", "fast_boot"), "true") << settings;
}

// With the built-in enhancement packages beside the program, as the build puts them, the
// Display page's "Best" preset switches them on with their Best values.
TEST(SettingsProgram, BestOnTheDisplayPageTurnsTheEnhancementsOn) {
    LauncherTree t;
    fs::create_directories(t.tree / "mods");
    fs::copy(fs::path(VDZ_BINARY_DIR) / "mods/bundled", t.tree / "mods/bundled", fs::copy_options::recursive);
    const fs::path shot = t.shot("settings_display_best.png");
    const auto r = t.run(std::string("wait:3;") + kSettings + ";wait:3;" + kDisplayTab + ";wait:3;" + kBest +
                         ";wait:3;shot:" + shot.string() + ";quit");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    ASSERT_TRUE(fs::exists(shot)) << r.err;
    keep(shot);
    const std::string state = vdz_test::read_file(t.tree / "mods/state.toml");
    const auto feature = [&](const char* package, const char* id) {
        const std::string head = std::string("package_id = \"") + package + "\"\nid = \"" + id + "\"\n";
        const size_t at = state.find(head);
        return at == std::string::npos ? std::string() : state.substr(at, state.find("[[", at) - at);
    };
    const std::string resolution = feature("psx.enhancement.internal-resolution", "internal-resolution");
    EXPECT_NE(resolution.find("enabled = true"), std::string::npos) << state;
    EXPECT_NE(resolution.find("resolution = \"4x\""), std::string::npos) << state;
    const std::string filtering = feature("psx.enhancement.image-filtering", "image-filtering");
    EXPECT_NE(filtering.find("enabled = true"), std::string::npos) << state;
    EXPECT_NE(filtering.find("fmv_filtering = \"bicubic\""), std::string::npos) << state;
    const std::string settings = vdz_test::read_file(t.tree / "settings.toml");
    EXPECT_EQ(toml_value(settings, "video", "antialiasing_mode"), "\"fxaa_hq\"") << settings;
    EXPECT_EQ(toml_value(settings, "video", "anisotropic_filtering"), "16") << settings;
}

} // namespace
