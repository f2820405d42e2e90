// The mods view as the player reaches it: the program with --launcher on this test's X
// server, a test package installed beside it, the dashboard's "Mods" button clicked; the
// option ticked on the Features page lands in the mod state file; a package that did not load
// is named above the features.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "launcher_tree.h"
#include "runtime_ui/launcher_theme.h"
#include "support/child_process.h"
#include "window/png_shot.h"

namespace fs = std::filesystem;

namespace {

using launcher_test::keep;

// Points of the 1100 x 880 window: the dashboard's "Mods" button beside "Settings", and the
// package's one boolean option in the feature's detail pane.
constexpr const char* kMods = "click:1020,47";
constexpr const char* kOutlineOption = "click:410,392";
// The title row of the mods view's first header, at the top of the view.
constexpr const char* kFailureHeader = "click:600,124";

struct ModsTree : launcher_test::LauncherTree {
    ModsTree() {
        tree.write("mods/installed/test.outlines/1.0.0/manifest.toml",
                   "format_version = 1\nid = \"test.outlines\"\nversion = \"1.0.0\"\nname = \"Outline Test\"\n"
                   "author = \"Tester\"\ndescription = \"A package of the mods view test\"\n"
                   "[[target]]\ngame_id = \"*\"\n"
                   "[[feature]]\nid = \"edges\"\nname = \"Sharp Edges\"\ngroup = \"Look\"\n"
                   "[[option]]\nfeature = \"edges\"\nid = \"outline\"\nlabel = \"Draw outlines\"\n"
                   "type = \"boolean\"\n");
    }
};

TEST(ModsProgram, TheFeaturesPageListsTheInstalledPackageAndSendsItsOption) {
    ModsTree t;
    const fs::path shot = t.shot("mods_features.png");
    const auto r = t.run({"VAV_SCRIPT=wait:3;" + std::string(kMods) + ";wait:3;shot:" + shot.string() + ";" +
                          kOutlineOption + ";wait:3;quit"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    ASSERT_TRUE(fs::exists(shot)) << r.err;
    keep(shot);
    const std::string state = vdz_test::read_file(t.tree / "mods/state.toml");
    EXPECT_NE(state.find("package_id = \"test.outlines\"\nid = \"edges\""), std::string::npos) << state;
    EXPECT_NE(state.find("outline = \"true\""), std::string::npos) << state;
    EXPECT_EQ(state.find("psx.runtime.settings"), std::string::npos) << state;
}

// Pixels of the theme's warning colour in the rows where the mods view begins.
int warn_pixels(const fs::path& shot) {
    const vdz_test::PngShot px(shot);
    EXPECT_TRUE(px.loaded()) << shot;
    if (!px.loaded()) return 0;
    const LauncherRgba warn = launcher_theme_by_name("psx").warn;
    const int want[3] = {int(warn.r * 255.0f + 0.5f), int(warn.g * 255.0f + 0.5f), int(warn.b * 255.0f + 0.5f)};
    int n = 0;
    for (int y = 80; y < 260 && y < px.h; ++y)
        for (int x = 0; x < px.w; ++x) {
            const unsigned char* c = px.at(x, y);
            bool close = true;
            for (int k = 0; k < 3; ++k) close = close && std::abs(int(c[k]) - want[k]) <= 24;
            n += close ? 1 : 0;
        }
    return n;
}

// A package whose manifest does not parse sits beside a good one: the mods view opens on the
// header that counts it and names its folder in the warning colour; a click closes the header.
TEST(ModsProgram, APackageThatDidNotLoadIsNamedAboveTheFeatures) {
    ModsTree t;
    t.tree.write("mods/installed/test.broken/1.0.0/manifest.toml", "format_version = 1\nid = \"test.broken\n");
    const fs::path open = t.shot("mods_failure_open.png"), closed = t.shot("mods_failure_closed.png");
    const auto r = t.run({"VAV_SCRIPT=wait:3;" + std::string(kMods) + ";wait:3;shot:" + open.string() + ";" +
                          kFailureHeader + ";wait:3;shot:" + closed.string() + ";quit"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    keep(open);
    keep(closed);
    EXPECT_NE(r.err.find("vavadadiz: mod manifest ignored: " + (t.tree / "mods/installed/test.broken/1.0.0").string()),
              std::string::npos)
        << r.err;
    const int shown = warn_pixels(open), hidden = warn_pixels(closed);
    EXPECT_GT(shown, 200) << "the failed package's folder is drawn in the warning colour";
    EXPECT_LT(hidden, shown / 10) << "closing the header hides the folder";
}

} // namespace
