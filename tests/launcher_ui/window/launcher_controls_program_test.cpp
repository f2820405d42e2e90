// Settings the player reaches in the launcher and what they leave in settings.toml: the
// program with --launcher on this test's X server, without a desktop dialog program, driven
// by the launcher's script switch (clicks at points of the default 1100 x 880 window).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "launcher_tree.h"
#include "support/child_process.h"

namespace fs = std::filesystem;

namespace {

using LauncherTree = launcher_test::NoDialogsTree;
using launcher_test::toml_value;



// The controller view: the middle of the Deadzone slider's track (0..50 %), the input
// source combo and two of its entries.
constexpr const char* kDeadzoneQuarter = "click:510,322";
constexpr const char* kSourceCombo = "click:500,234";
constexpr const char* kPs1Mouse = "click:200,336";
constexpr const char* kKeyboard = "click:195,310";
// The header's Settings button; on the General page of a 4-player title the INPUT card's
// Multitap box; the footer's Restore Defaults and the dialog's own Restore Defaults and Cancel.
constexpr const char* kSettings = "click:904,47";
constexpr const char* kMultitap = "click:594,536";
constexpr const char* kRestoreDefaults = "click:99,818";
constexpr const char* kRestoreConfirm = "click:550,487";
constexpr const char* kRestoreCancel = "click:399,487";
// The settings view's Display tab, its VSync combo and the combo's "Off".
constexpr const char* kDisplayTab = "click:153,124";
constexpr const char* kVsyncCombo = "click:352,484";
constexpr const char* kVsyncOff = "click:265,534";

// 25 % of the axis range, as settings.toml keeps deadzones (32767 x 25 / 100).
constexpr const char* kQuarterAxis = "8191";

TEST(ControlsProgram, DeadzoneAtAQuarterIsWrittenAndSurvivesAChangeOfInput) {
    LauncherTree t;
    const std::string wait = ";wait:3;";
    const auto r = t.run(std::string("view:controller") + wait + kDeadzoneQuarter + wait + kSourceCombo + wait +
                         kPs1Mouse + wait + kSourceCombo + wait + kKeyboard + wait + "quit");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string s = t.settings();
    EXPECT_EQ(toml_value(s, "controller", "p1_device"), "\"keyboard\"") << s;
    EXPECT_EQ(toml_value(s, "controller", "p1_deadzone"), kQuarterAxis) << s;
    EXPECT_EQ(toml_value(s, "controller", "deadzone"), kQuarterAxis) << s;
}

TEST(ControlsProgram, AFourPlayerTitleHasItsMultitapBoxAtTheDefaultWidth) {
    LauncherTree t;
    std::string game = vdz_test::read_file(t.tree / "game.toml");
    game.insert(game.find("[ravedailer]"), "players = 4\n");
    t.tree.write("game.toml", game);
    const fs::path shot = t.shot("settings_multitap.png");
    // The box starts ticked for a 4-player title; the click takes it off.
    const auto r = t.run(std::string(kSettings) + ";wait:3;shot:" + shot.string() + ";" + kMultitap + ";wait:3;quit");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    launcher_test::keep(shot);
    EXPECT_EQ(toml_value(t.settings(), "controller", "multitap"), "false") << t.settings();
}

TEST(ControlsProgram, RestoreDefaultsPutsTheDefaultsBackAndKeepsThePlayersFiles) {
    LauncherTree t;
    t.tree.write("settings.toml",
                 "settings_format = 2\n[video]\naspect_ratio = \"16:9\"\nfullscreen = 1\n[launcher]\n"
                 "skip_launcher = true\n[memcard]\ncard1 = \"mine.mcd\"\n[controller]\ndeadzone = 16383\n");
    // Cancelled, the dialog changes nothing.
    auto r = t.run(std::string(kSettings) + ";wait:3;" + kRestoreDefaults + ";wait:3;" + kRestoreCancel + ";wait:3;quit");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    std::string s = t.settings();
    EXPECT_EQ(toml_value(s, "video", "aspect_ratio"), "\"16:9\"") << s;
    EXPECT_EQ(toml_value(s, "video", "fullscreen"), "1") << s;
    EXPECT_EQ(toml_value(s, "launcher", "skip_launcher"), "true") << s;
    EXPECT_EQ(toml_value(s, "controller", "deadzone"), "16383") << s;

    r = t.run(std::string(kSettings) + ";wait:3;" + kRestoreDefaults + ";wait:3;" + kRestoreConfirm + ";wait:3;quit");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    s = t.settings();
    EXPECT_EQ(toml_value(s, "video", "aspect_ratio"), "\"4:3\"") << s;
    EXPECT_EQ(toml_value(s, "video", "fullscreen"), "0") << s;
    EXPECT_EQ(toml_value(s, "launcher", "skip_launcher"), "false") << s;
    EXPECT_NE(toml_value(s, "controller", "deadzone"), "16383") << s;
    EXPECT_EQ(toml_value(s, "memcard", "card1"), "\"mine.mcd\"") << "the player's card stays\n" << s;
    EXPECT_EQ(toml_value(s, "disc", "path"), "\"demo.cue\"") << "the chosen disc stays\n" << s;
}

TEST(ControlsProgram, TheDisplayCardsVsyncRowWritesTheSwapMode) {
    LauncherTree t;
    const auto r = t.run(std::string(kSettings) + ";wait:3;" + kDisplayTab + ";wait:3;" + kVsyncCombo + ";wait:3;" +
                         kVsyncOff + ";wait:3;quit");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // settings.toml names the swap without waiting "immediate".
    EXPECT_EQ(toml_value(t.settings(), "video", "vsync"), "\"immediate\"") << t.settings();
}

} // namespace
