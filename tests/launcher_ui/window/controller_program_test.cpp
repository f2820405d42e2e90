// The controller configuration view as the player sees it: the program with --launcher on
// this test's X server; a key taken for a PS1 button lands in keybinds.ini, where the
// runtime's own keybinds reader finds it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "frontend/input/bindings/keybinds.h"
#include "launcher_tree.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr int kScancodeZ = 29; // USB HID usage of the Z key
constexpr int kCrossRow = 4;   // keybinds.ini's rows: up, down, left, right, cross, ...

TEST(ControllerProgram, CrossTakesZIntoPlayerOnesKeybinds) {
    launcher_test::LauncherTree t;
    const fs::path shot = t.shot("controller.png");
    const auto r = t.run({"VAV_SCRIPT=view:controller;wait:2;shot:" + shot.string() + ";capbtn:6;key:Z;wait:2;quit"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    ASSERT_TRUE(fs::exists(shot)) << r.err;
    const std::string ini = vdz_test::read_file(t.tree / "keybinds.ini");
    const size_t section = ini.find("[player1]");
    ASSERT_NE(section, std::string::npos) << ini;
    const size_t cross = ini.find("\ncross", section);
    ASSERT_NE(cross, std::string::npos) << ini;
    EXPECT_EQ(ini.substr(cross + 1, ini.find('\n', cross + 1) - cross - 1), "cross     = Z") << ini;

    ASSERT_GT(psx_keybinds_init((t.tree / "keybinds.ini").string().c_str()), 0);
    EXPECT_EQ(psx_keybinds_get_button(1, kCrossRow), kScancodeZ);
    launcher_test::keep(shot);
}

} // namespace
