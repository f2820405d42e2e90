// Rebinding a PS1 button as a player does it: the program with --launcher opens on the
// controller configuration view, the mouse clicks Up's primary key and the keyboard presses
// Z, both through xdotool from outside; keybinds.ini then holds the new key.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "window/demo_desktop.h"

namespace {

using namespace demo_desktop;

// In the 1100 x 880 window the keyboard table's first row (Up) has its primary key button
// at this point (two columns in the windowed layout, below the source card with its two
// PS1 controller options).
constexpr int kUpX = 214, kUpY = 536;

std::string up_line(const fs::path& ini) {
    const std::string text = fs::exists(ini) ? vdz_test::read_file(ini) : std::string();
    const size_t section = text.find("[player1]");
    if (section == std::string::npos) return "";
    const size_t at = text.find("\nup ", section);
    if (at == std::string::npos) return "";
    return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

TEST(ControllerRebind, ClickingUpAndPressingZRebindsIt) {
    Desktop desk;
    ASSERT_TRUE(desk.ok()) << "needs an X server (run under xvfb-run)";
    ProductTree t(false);
    fs::copy(fs::path(VDZ_BINARY_DIR) / "assets", t.tree / "assets", fs::copy_options::recursive);
    const fs::path shot = t.tree / "controller.png";
    vdz_test::RunningChild child(
        t.argv({"SDL_AUDIODRIVER=dummy", "VAV_SCRIPT=view:controller;wait:3;shot:" + shot.string() + ";wait:100000"},
               {"--launcher"}));
    ASSERT_TRUE(child.wait_for_error_output("[dbg] shot -> ", 600, 100)) << child.err();
    bool found = false;
    for (int i = 0; i < 600 && !(found = desk.find_window()); ++i) child.wait_for_output("\x01", 1, 50);
    ASSERT_TRUE(found) << "no launcher window";
    const fs::path ini = t.tree / "keybinds.ini";
    EXPECT_EQ(up_line(ini).find("= Z"), std::string::npos);
    const auto click = vdz_test::run_child({"xdotool", "mousemove", "--window", std::to_string(desk.window()),
                                            std::to_string(kUpX), std::to_string(kUpY), "click", "1"});
    ASSERT_EQ(click.exit_status, 0) << click.err;
    child.wait_for_output("\x01", 1, 300);
    const auto key = vdz_test::run_child({"xdotool", "key", "z"});
    ASSERT_EQ(key.exit_status, 0) << key.err;
    std::string line;
    for (int i = 0; i < 100 && (line = up_line(ini)) != "up        = Z"; ++i) child.wait_for_output("\x01", 1, 50);
    EXPECT_EQ(line, "up        = Z") << child.err();
    // The bind file is written through a rename: nothing is left half-written by the kill.
    child.send(SIGKILL);
    child.finish();
}

} // namespace
