// The settings view as the player sees it: the program with --launcher on this test's X
// server, driven by the launcher's script switch; the hotkeys it edits land in config.ini.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher_tree.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct LauncherTree : launcher_test::LauncherTree {
    vdz_test::ChildResult run(const std::string& script) const {
        return launcher_test::LauncherTree::run({"VAV_SCRIPT=" + script});
    }
};

using launcher_test::keep;

// Points of the 1100 x 880 window: the header's Settings button, the Hotkeys tab and the
// "+" beside Quick save's one chip in the hotkeys table.
constexpr const char* kSettings = "click:904,47";
constexpr const char* kHotkeysTab = "click:242,124";
constexpr const char* kQuickSavePlus = "click:214,490";

TEST(SettingsProgram, APlusOnQuickSaveTakesF6IntoTheKeyMap) {
    LauncherTree t;
    const fs::path shot = t.shot("settings_hotkeys.png");
    const auto r = t.run(std::string("wait:3;") + kSettings + ";wait:3;" + kHotkeysTab + ";wait:3;" + kQuickSavePlus +
                         ";wait:2;key:F6;wait:3;shot:" + shot.string() + ";quit");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    ASSERT_TRUE(fs::exists(shot)) << r.err;
    const std::string config = vdz_test::read_file(t.tree / "config.ini");
    const size_t at = config.find("QuickSave");
    ASSERT_NE(at, std::string::npos) << config;
    const std::string line = config.substr(at, config.find('\n', at) - at);
    EXPECT_NE(line.find("F5"), std::string::npos) << line;
    EXPECT_NE(line.find("F6"), std::string::npos) << line;
    keep(shot);
}

} // namespace
