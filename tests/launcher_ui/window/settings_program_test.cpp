// The settings view as the player sees it: the program with --launcher on this test's X
// server, driven by the launcher's script switch; the hotkeys it edits land in config.ini.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_tree.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string demo_game(const fs::path& disc) {
    return "[game]\nname = \"vavadadiz demo\"\nid = \"VDZD-00042\"\nregion = \"NTSC-U\"\nexe = \"" VDZ_DEMO_EXE
           "\"\ndisc = \"" +
           disc.string() +
           "\"\ndisc_serials = [\"VDZD-00042\"]\n[ravedailer]\nseeds = \"" VDZ_SOURCE_DIR "/demo/seeds.toml\"\n";
}

struct LauncherTree {
    app_test::ProgramTree tree;
    fs::path program = tree.place_program("vavadadiz");
    LauncherTree() {
        fs::create_directories(tree / "bios");
        fs::create_directories(tree / "shots");
        fs::copy_file(VDZ_OPENBIOS_BIN, tree / "bios/openbios.bin");
        for (const char* file : {"demo.cue", "demo.bin"})
            fs::copy_file(fs::path(VDZ_DEMO_DISC_DIR) / file, tree / file);
        tree.write("game.toml", demo_game(tree / "demo.cue"));
        fs::copy(fs::path(VDZ_BINARY_DIR) / "assets", tree / "assets", fs::copy_options::recursive);
    }
    vdz_test::ChildResult run(const std::string& script) const {
        const std::vector<std::string> argv{"env",
                                            "-u",
                                            "PSX_HEADLESS",
                                            "-u",
                                            "PSX_NO_LAUNCHER",
                                            "-u",
                                            "SDL_VIDEODRIVER",
                                            "-C",
                                            tree.root().string(),
                                            "VAVADADIZ_NO_FORWARD=1",
                                            "VAV_SCRIPT=" + script,
                                            program.string(),
                                            "--launcher"};
        return vdz_test::run_child(argv);
    }
    fs::path shot(const char* name) const { return tree / "shots" / name; }
};

void keep(const fs::path& shot) {
    std::error_code ec;
    fs::create_directories(fs::path(VDZ_BINARY_DIR) / "launcher_shots", ec);
    fs::copy_file(shot, fs::path(VDZ_BINARY_DIR) / "launcher_shots" / shot.filename(),
                  fs::copy_options::overwrite_existing, ec);
}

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
