// The mods view as the player reaches it: the program with --launcher on this test's X
// server, a test package installed beside it, the dashboard's "Mods" button clicked; the
// option ticked on the Features page lands in the mod state file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "launcher_tree.h"
#include "support/child_process.h"

namespace fs = std::filesystem;

namespace {

using launcher_test::keep;

// Points of the 1100 x 880 window: the dashboard's "Mods" button beside "Settings", and the
// package's one boolean option in the feature's detail pane.
constexpr const char* kMods = "click:1020,47";
constexpr const char* kOutlineOption = "click:410,392";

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

} // namespace
