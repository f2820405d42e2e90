// The launcher window's sizing and metrics rules worked by hand, its images read back from
// files stb writes, and the file pickers answered by a fake dialog program on the PATH.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app_test_util.h"
#include "launcher/platform/launcher_file_pickers.h"
#include "launcher/platform/launcher_platform.h"
#include "support/temp_dir.h"

namespace {

// One row: the desktop as text, the wanted size, and the size the window should be created with.
struct CreationCase {
    const char* bounds; // null: unknown desktop
    int want_w, want_h, w, h;
};

// The usable desktop loses 64 pixels each way before the fit, so 1280 x 720 leaves 1216 x 656. The
// smaller of the two ratios scales both sides, which keeps the shape until the 820 floor widens
// the window.
TEST(LauncherWindowSize, CreationSizeFitsTheUsableDesktop) {
    const CreationCase cases[] = {
        // avail 1216 x 656, scale 656/880: 820.0 x 656
        {"1280x720", 1100, 880, 820, 656},
        // avail 736 x 536, scale 536/880: 670 x 536; 800 is not above 883, so no 820 floor
        {"800x600", 1100, 880, 670, 536},
        {"1920x1080", 1100, 880, 1100, 880}, // fits
        {"64x2000", 1100, 880, 1100, 880},   // below 65 pixels: as wanted
        {"2000x64", 1100, 880, 1100, 880},
        // avail 1936 x 636: scale 0.7227 gives 794 x 636; the 820 floor applies (2000 > 883)
        {"2000x700", 1100, 880, 820, 636},
        {nullptr, 1100, 880, 1100, 880},
        {"1280x720", 0, 880, 0, 880}, // no wanted size: nothing to fit
    };
    for (const CreationCase& c : cases) {
        LauncherSize usable{};
        // Without bounds the parser is not called and the size function gets a null pointer, which
        // must return the wanted size unchanged.
        const bool have = c.bounds && launcher_parse_usable_bounds(c.bounds, &usable);
        const LauncherSize s = launcher_window_creation_size(c.want_w, c.want_h, have ? &usable : nullptr);
        EXPECT_EQ(s.width, c.w) << (c.bounds ? c.bounds : "none");
        EXPECT_EQ(s.height, c.h) << (c.bounds ? c.bounds : "none");
    }
}

TEST(LauncherWindowSize, ForcedBoundsNeedTwoPositiveNumbers) {
    LauncherSize s{};
    EXPECT_TRUE(launcher_parse_usable_bounds("1280x720", &s));
    EXPECT_EQ(s.width, 1280);
    EXPECT_EQ(s.height, 720);
    // Empty text, a missing second number, a zero, a negative number and letters are all refused;
    // zero counts as not positive.
    for (const char* bad : {"", "1280", "0x720", "1280x-1", "axb"}) EXPECT_FALSE(launcher_parse_usable_bounds(bad, &s));
}

TEST(LauncherWindowSize, FinalPlacementCentresOrShrinksAndMaximises) {
    LauncherPlacement p{};
    // No bounds, ratio 1: left alone; ratio 2: doubled and centred.
    EXPECT_FALSE(launcher_window_final_placement(1100, 880, 1.0f, nullptr, 0, 0, 0, 0, &p));
    // With no desktop known there is nothing to compute a position from, so the result asks for
    // centring through a flag and only the size is checked: 500 x 2 by 400 x 2.
    ASSERT_TRUE(launcher_window_final_placement(500, 400, 2.0f, nullptr, 0, 0, 0, 0, &p));
    EXPECT_EQ(p.width, 1000);
    EXPECT_EQ(p.height, 800);
    EXPECT_TRUE(p.centre);

    // Fits 1920x1080 with borders 30/2/2/2: x = 0 + 2 + (1920 - 4 - 1100) / 2 = 410,
    // y = 30 + (1080 - 32 - 880) / 2 = 114.
    const LauncherBounds desk{0, 0, 1920, 1080};
    // The four numbers after the bounds are the window borders, top first. The position is that of
    // the area inside them, hence the 2 and the 30 in the sums above.
    ASSERT_TRUE(launcher_window_final_placement(1100, 880, 1.0f, &desk, 30, 2, 2, 2, &p));
    EXPECT_FALSE(p.maximise);
    EXPECT_EQ(p.width, 1100);
    EXPECT_EQ(p.height, 880);
    EXPECT_EQ(p.x, 410);
    EXPECT_EQ(p.y, 114);

    // Too tall for 1280x720 at (100, 50): margin 32, avail 1244 x 656; size 1100 x 656,
    // x = 100 + 2 + (1276 - 1100) / 2 = 190, y = max(80, 80 + (720 - 32 - 656) / 2) = 96.
    const LauncherBounds small{100, 50, 1280, 720};
    // Only the height is cut, from 880 to 656, since 1100 is within 1244. Unlike the creation
    // size, this step does not keep the shape. The lower limit of 80 for y is the desktop's top,
    // 50, plus the top border of 30.
    ASSERT_TRUE(launcher_window_final_placement(1100, 880, 1.0f, &small, 30, 2, 2, 2, &p));
    EXPECT_TRUE(p.maximise);
    EXPECT_EQ(p.width, 1100);
    EXPECT_EQ(p.height, 656);
    EXPECT_EQ(p.x, 190);
    EXPECT_EQ(p.y, 96);
}

// A forced value outside the range is ignored, not clamped: "5" gives 1, not 4. Text that is no
// number counts as unset.
TEST(LauncherWindowMetrics, ForcedScaleAboveOneUpToFour) {
    struct Case {
        const char* forced;
        float scale;
    } cases[] = {{nullptr, 1.0f}, {"1", 1.0f}, {"5", 1.0f}, {"2", 2.0f}, {"4", 4.0f}, {"abc", 1.0f}};
    for (const Case& c : cases) {
        // A fresh platform for each case, so no scale is carried over from the case before.
        LauncherPlatform p{};
        launcher_platform_apply_metrics(&p, 800, 600, 800, 600, 1.0f, c.forced);
        EXPECT_FLOAT_EQ(p.display_scale, c.scale) << (c.forced ? c.forced : "unset");
    }
    // Scale 2 on a window whose sizes are pixels: logical 400 x 300, ratio 2.
    LauncherPlatform p{};
    // The window and pixel sizes are equal here, so the scale has to come out of the logical size:
    // 800 / 2 = 400 and 600 / 2 = 300.
    launcher_platform_apply_metrics(&p, 800, 600, 800, 600, 1.0f, "2");
    EXPECT_EQ(p.logical_width, 400);
    EXPECT_EQ(p.logical_height, 300);
    EXPECT_EQ(p.pixel_width, 800);
    EXPECT_FLOAT_EQ(p.pixel_ratio, 2.0f);
    // A system that already separates points and pixels keeps its logical size.
    launcher_platform_apply_metrics(&p, 800, 600, 1600, 1200, 2.0f, nullptr);
    EXPECT_EQ(p.logical_width, 800);
    EXPECT_FLOAT_EQ(p.pixel_ratio, 1.0f);
}

TEST(LauncherImages, DecodesRgbaAndRefusesWhatIsNoImage) {
    vdz_test::TempDir dir;
    const std::string png = (dir / "one.png").string();
    const unsigned char px[3] = {10, 20, 30};
    // The picture has three channels and no alpha; the loader must still return four bytes per
    // pixel, with alpha filled in as 255.
    ASSERT_EQ(stbi_write_png(png.c_str(), 1, 1, 3, px, 3), 1);
    int w = 0, h = 0;
    uint8_t* rgba = launcher_image_load_rgba(png.c_str(), &w, &h);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(rgba[0], 10);
    EXPECT_EQ(rgba[2], 30);
    EXPECT_EQ(rgba[3], 255);
    // The pixels belong to the caller and go back through this function, which also accepts null.
    launcher_image_free(rgba);
    launcher_image_free(nullptr);

    // The name ends in .png but the bytes are text, so it is the content that must decide.
    vdz_test::write_file(dir / "text.png", "not a picture");
    EXPECT_EQ(launcher_image_load_rgba((dir / "text.png").c_str(), &w, &h), nullptr);
    EXPECT_EQ(launcher_image_load_rgba((dir / "missing.png").c_str(), &w, &h), nullptr);
    EXPECT_EQ(launcher_image_load_rgba("", &w, &h), nullptr);
    EXPECT_EQ(launcher_image_load_rgba(nullptr, &w, &h), nullptr);
}

TEST(LauncherFilePickers, FilterTable) {
    const char* cue[] = {"*.cue"};
    const char* any[] = {"*"};
    const char* all[] = {"*.*"};
    // None of these may match: an empty pattern, a null one, one without a star, one with no
    // extension after the dot, and one without a dot. A null in the list must not stop the others
    // from being looked at.
    const char* odd[] = {"", nullptr, "cue", "*.", "*cue"};
    struct Case {
        const char* const* pats;
        int count;
        const char* path;
        bool accepted;
    } cases[] = {
        {cue, 1, "/games/GAME.CUE", true}, {cue, 1, "/games/x.bin", false}, {cue, 1, "/games/cue", false},
        {cue, 1, "/games.cue/disc", false}, {any, 1, "/games/README", true}, {all, 1, "/games/README", true},
        {odd, 5, "/games/a.cue", false},    {odd, 5, "/games/cue", false},
    };
    // The cases show that letter case is ignored, that a name without a dot has no extension, and
    // that a dot in a folder name does not count. Both "*" and "*.*" take names without an
    // extension.
    for (const Case& c : cases)
        EXPECT_EQ(launcher_file_filter_accepts(c.path, c.pats, c.count), c.accepted) << c.path;
}

// A zenity that logs its arguments and answers with the file named in its environment.
struct FakeZenity {
    // The script writes its arguments one per line, then exits with 1 if FAKE_ANSWER is empty or
    // unset, and otherwise prints it as a real dialog prints the chosen path.
    FakeZenity() {
        const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + (dir / "args").string() +
                                   "\"\n[ -n \"$FAKE_ANSWER\" ] || exit 1\nprintf '%s\\n' \"$FAKE_ANSWER\"\n";
        vdz_test::write_file(dir / "zenity", script);
        // Without the execute bit the program could not be started from the PATH.
        chmod((dir / "zenity").c_str(), 0755);
        const char* old = std::getenv("PATH");
        // The fake folder goes in front so that it wins over an installed zenity; the old entries
        // stay so that other programs are still found.
        env.set("PATH", dir.path().string() + ":" + (old ? old : ""));
    }
    // Each run overwrites the file, so this returns the arguments of the latest dialog only. Check
    // them before opening another.
    std::string args() const { return vdz_test::read_file(dir / "args"); }
    vdz_test::TempDir dir;
    app_test::ScopedEnv env;
};

TEST(LauncherFilePickers, FakeDialogAnswersAndCancels) {
    FakeZenity zenity;
    EXPECT_EQ(launcher_native_file_picker_available(), 1);
    char buf[64] = "old";
    {
        // FAKE_ANSWER is set only inside this block; the cancelled dialogs further down depend on
        // it being gone.
        app_test::ScopedEnv answer;
        answer.set("FAKE_ANSWER", "/games/GAME.CUE");
        const char* cue[] = {"*.cue"};
        EXPECT_EQ(launcher_try_pick_file("Disc", cue, 1, "Cue sheets", buf, sizeof buf), 1);
        EXPECT_STREQ(buf, "/games/GAME.CUE");
        // The newline in the searched text marks the end of an argument, so a longer title
        // starting with "Disc" would not pass.
        EXPECT_NE(zenity.args().find("--title=Disc\n"), std::string::npos);
        EXPECT_NE(zenity.args().find("--file-filter=Cue sheets | *.cue\n"), std::string::npos);
        // A null title falls back to "Select folder", and the start folder gets a closing slash,
        // turning "/games" into "/games/".
        EXPECT_EQ(launcher_try_pick_folder_in(nullptr, "/games", buf, sizeof buf), 1);
        EXPECT_NE(zenity.args().find("--directory\n"), std::string::npos);
        EXPECT_NE(zenity.args().find("--title=Select folder\n"), std::string::npos);
        EXPECT_NE(zenity.args().find("--filename=/games/\n"), std::string::npos);
        // Truncated to the buffer.
        char small[6];
        EXPECT_EQ(launcher_pick_rom(small, sizeof small), 1);
        EXPECT_STREQ(small, "/game");
        EXPECT_EQ(launcher_try_pick_save_file(nullptr, nullptr, 0, nullptr, buf, sizeof buf), 1);
        EXPECT_NE(zenity.args().find("--save\n"), std::string::npos);
    }
    // No answer (the dialog exits 1): cancelled, buffer emptied.
    std::strcpy(buf, "old");
    // The buffer held "old" before the call; an empty one afterwards shows that cancelling leaves
    // no earlier path to be mistaken for an answer.
    EXPECT_EQ(launcher_try_pick_folder("Pick", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(launcher_pick_rom(buf, sizeof buf), 0);

    // A zero-sized buffer never opens the dialog.
    std::filesystem::remove(zenity.dir / "args");
    // The "try" functions answer -1 when there is no usable buffer, which tells it apart from a
    // cancel, 0. The plain launcher_pick_file reports 0 for both.
    EXPECT_EQ(launcher_try_pick_file("Disc", nullptr, 0, nullptr, buf, 0), -1);
    EXPECT_EQ(launcher_try_pick_folder("Disc", nullptr, 16), -1);
    EXPECT_EQ(launcher_pick_file("Disc", nullptr, 0, nullptr, buf, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(zenity.dir / "args"));
}

TEST(LauncherFilePickers, AFileOutsideTheFilterIsRefused) {
    FakeZenity zenity;
    // No display: the refusal's message box cannot wait for a player.
    zenity.env.unset("DISPLAY");
    zenity.env.unset("WAYLAND_DISPLAY");
    zenity.env.set("FAKE_ANSWER", "/games/x.bin");
    const char* cue[] = {"*.cue"};
    char buf[64] = "old";
    // The fake dialog ignores the filter it is given, so the refusal must come from a check of the
    // returned path. The caller sees the same as a cancel: 0 and an empty buffer.
    EXPECT_EQ(launcher_try_pick_file("Disc", cue, 1, "Cue sheets", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(launcher_pick_file("Disc", cue, 1, "Cue sheets", buf, sizeof buf), 0);
    // Save dialogs take any name.
    EXPECT_EQ(launcher_try_pick_save_file("Save", cue, 1, "Cue sheets", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "/games/x.bin");
}

TEST(LauncherFilePickers, NoDialogProgramMeansTheBuiltInBrowser) {
    vdz_test::TempDir empty;
    app_test::ScopedEnv env;
    // The PATH is replaced, not extended, by an empty folder, so that a dialog program installed
    // on the machine cannot be found.
    env.set("PATH", empty.path().string());
    EXPECT_EQ(launcher_native_file_picker_available(), 0);
    char buf[16] = "old";
    // With no dialog to open the result is 0, as for a cancel; only the availability call above
    // tells the two apart.
    EXPECT_EQ(launcher_try_pick_folder("Pick", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
}

TEST(LauncherFilePickers, SelfTestPrintsItsThreeLines) {
    FakeZenity zenity;
    app_test::ScopedEnv env;
    // Setting the variable is not enough to turn the self-test on: empty, "0" and "false" leave it
    // off.
    for (const char* off : {"", "0", "false"}) {
        env.set("OSTREL_UI_PICKER_SELFTEST", off);
        EXPECT_EQ(launcher_file_picker_selftest(), 0) << off;
    }
    env.set("OSTREL_UI_PICKER_SELFTEST", "1");
    env.set("FAKE_ANSWER", "/games/GAME.CUE");
    // Capturing starts after the environment is ready and covers just the one call, because the
    // whole output is compared, not parts of it.
    testing::internal::CaptureStdout();
    EXPECT_EQ(launcher_file_picker_selftest(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[picker-selftest] native_available=1\n"
              "[picker-selftest] result=1 path=[/games/GAME.CUE]\n"
              "[picker-selftest] builtin_fallback=no\n");
    EXPECT_NE(zenity.args().find("--title=Select game file\n"), std::string::npos);
}

} // namespace
