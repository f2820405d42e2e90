// Where the window icon is looked for, that the first answer holds for the process, and
// which files count as an icon.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frame_test_support.h"
#include "platform/platform.h"
#include "platform/platform_window.h"
#include "platform/png_writer.h"
#include "frontend/session/window_icon.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace psx::frontend;
using psx::platform::png_encode_rgb;

// Checks the icon from search to window: the candidate paths in order, the pick among real files,
// the decoding to RGBA and the call that sets it. The candidates are compared as text after
// normalising, since they may hold ".." steps, and need no files on disk. The pick is kept for the
// life of a process, so each folder layout is tried in a child process that prints its answers.
// The decoding and window tests call the loader and the platform directly.
std::vector<std::string> normal(const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const fs::path& p : paths) out.push_back(p.lexically_normal().string());
    return out;
}

TEST(WindowIcon, TheFoldersLookedAtInOrder) {
    const std::string cwd = fs::current_path().string();
    struct Case {
        const char* what;
        std::string appimage, program, base;
        std::vector<std::string> expected;
    };
    // Each case yields the same three places relative to one folder: its assets, the folder
    // itself, then the assets beside it. For /opt/app/game.AppImage the folder is /opt/app, so the
    // last one is /opt/assets. The folder comes from the first known of AppImage, program and base
    // path.
    const Case cases[] = {
        {"an AppImage wins over the program",
         "/opt/app/game.AppImage",
         "/usr/bin/vavadadiz",
         "/base/",
         {"/opt/app/assets/vavadadiz.png", "/opt/app/vavadadiz.png", "/opt/assets/vavadadiz.png"}},
        {"the program's folder",
         "",
         "/usr/local/bin/vavadadiz",
         "/base/",
         {"/usr/local/bin/assets/vavadadiz.png", "/usr/local/bin/vavadadiz.png", "/usr/local/assets/vavadadiz.png"}},
        {"a relative program path is made absolute",
         "",
         "bin/vavadadiz",
         "",
         {cwd + "/bin/assets/vavadadiz.png", cwd + "/bin/vavadadiz.png", cwd + "/assets/vavadadiz.png"}},
        {"the platform's base path",
         "",
         "",
         "/srv/game/",
         {"/srv/game/assets/vavadadiz.png", "/srv/game/vavadadiz.png", "/srv/assets/vavadadiz.png"}},
        {"nothing known: the working folder",
         "",
         "",
         "",
         {"assets/vavadadiz.png", "vavadadiz.png", "../assets/vavadadiz.png"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normal(window_icon_candidates(c.appimage, c.program, c.base)), c.expected) << c.what;
}

// Child: two calls with different program paths; APPIMAGE comes from the parent.
TEST(WindowIconChild, DISABLED_TwoCalls) {
    // The brackets in the output make an empty path visible as []. The DISABLED_ prefix keeps this
    // out of a normal run; the parent test starts it by name.
    const std::string first = psx_window_icon_path("/nowhere/a/vavadadiz");
    const std::string second = psx_window_icon_path("/nowhere/b/vavadadiz");
    std::printf("first=[%s]\nsecond=[%s]\n", first.c_str(), second.c_str());
}

TEST(WindowIcon, TheFirstRegularFileIsTheAnswerForTheWholeProcess) {
    vdz_test::TempDir dir;
    fs::create_directories(dir / "app");
    fs::create_directories(dir / "assets");
    // A folder of the icon's name is not an icon.
    fs::create_directories(dir / "app" / "assets" / "vavadadiz.png");
    // The first candidate is a folder and the second does not exist, so the search has to go on to
    // this third one.
    vdz_test::write_file(dir / "assets" / "vavadadiz.png", "third");
    const std::string appimage = "APPIMAGE=" + (dir / "app" / "game.AppImage").string();
    auto r = frame_test::run_child_test("WindowIconChild.DISABLED_TwoCalls", {appimage});
    // The child prints the path as it was built, so the expected text keeps the ".." step. The app
    // folder has to exist for the system to resolve it.
    const std::string third = (dir / "app" / ".." / "assets" / "vavadadiz.png").string();
    EXPECT_NE(r.out.find("first=[" + third + "]\nsecond=[" + third + "]"), std::string::npos) << r.out;

    // The file in assets is still there; the new one wins because its place comes earlier in the
    // order.
    vdz_test::write_file(dir / "app" / "vavadadiz.png", "second");
    r = frame_test::run_child_test("WindowIconChild.DISABLED_TwoCalls", {appimage});
    const std::string beside = (dir / "app" / "vavadadiz.png").string();
    EXPECT_NE(r.out.find("first=[" + beside + "]\nsecond=[" + beside + "]"), std::string::npos) << r.out;

    // With both folders gone none of the three places holds a file, and the answer is an empty
    // path.
    fs::remove_all(dir / "app");
    fs::remove_all(dir / "assets");
    r = frame_test::run_child_test("WindowIconChild.DISABLED_TwoCalls", {appimage});
    EXPECT_NE(r.out.find("first=[]\nsecond=[]"), std::string::npos) << r.out;
}

std::string two_pixel_png() {
    const uint8_t rgb[6] = {0xFF, 0x00, 0x00, 0x00, 0x80, 0xFF};
    std::string png;
    EXPECT_TRUE(png_encode_rgb(rgb, 2, 1, &png));
    return png;
}

TEST(WindowIcon, AnIconIsDecodedToOpaqueRgba) {
    vdz_test::TempDir dir;
    vdz_test::write_file(dir / "icon.png", two_pixel_png());
    IconImage icon;
    ASSERT_TRUE(load_window_icon(dir / "icon.png", &icon));
    EXPECT_EQ(icon.width, 2);
    EXPECT_EQ(icon.height, 1);
    // The PNG carries three bytes a pixel; the decoded icon has 0xFF added after each three as
    // alpha.
    EXPECT_EQ(icon.rgba, (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0xFF, 0x00, 0x80, 0xFF, 0xFF}));
}

TEST(WindowIcon, FilesThatAreNoIcon) {
    vdz_test::TempDir dir;
    const std::string png = two_pixel_png();
    vdz_test::write_file(dir / "empty.png", "");
    vdz_test::write_file(dir / "text.png", "not a picture at all");
    vdz_test::write_file(dir / "cut.png", png.substr(0, png.size() / 2));
    // A valid picture padded to the limit still counts; one byte more does not.
    vdz_test::write_file(dir / "at_limit.png", png);
    vdz_test::write_file(dir / "over_limit.png", png);
    // truncate lengthens a shorter file with zero bytes, which land after the end of the PNG data.
    // Both files therefore hold the same valid picture and differ by a single byte in size, so the
    // size limit alone decides between them.
    ASSERT_EQ(::truncate((dir / "at_limit.png").c_str(), static_cast<off_t>(kWindowIconMaxBytes)), 0);
    ASSERT_EQ(::truncate((dir / "over_limit.png").c_str(), static_cast<off_t>(kWindowIconMaxBytes + 1)), 0);
    fs::create_directory(dir / "folder.png");
    struct Case {
        const char* name;
        bool icon;
    };
    const Case cases[] = {{"missing.png", false}, {"empty.png", false},   {"text.png", false},      {"cut.png", false},
                          {"folder.png", false},  {"at_limit.png", true}, {"over_limit.png", false}};
    for (const Case& c : cases) {
        // A new image for each file, so that nothing decoded for one case is left over in the
        // next.
        IconImage icon;
        EXPECT_EQ(load_window_icon(dir / c.name, &icon), c.icon) << c.name;
    }
}

TEST(WindowIcon, ABadIconLeavesTheWindowAlone) {
    ASSERT_TRUE(psx::platform::video_start()) << psx::platform::last_error();
    psx::platform::Window* window = psx::platform::window_create("icon", 32, 32, true);
    ASSERT_NE(window, nullptr);
    psx_apply_window_icon(nullptr, "/nowhere/vavadadiz");
    psx_apply_window_icon(window, "/nowhere/vavadadiz"); // no icon found: the default stays
    // Two pixels of four bytes, matching the 2 x 1 passed below. The same call is then refused
    // without pixels and with a width of 0.
    const uint8_t rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(psx::platform::window_set_icon_rgba(window, rgba, 2, 1));
    EXPECT_FALSE(psx::platform::window_set_icon_rgba(window, nullptr, 2, 1));
    EXPECT_FALSE(psx::platform::window_set_icon_rgba(window, rgba, 0, 1));
    // The window goes before the video system it was created under is stopped.
    psx::platform::window_destroy(window);
    psx::platform::video_stop();
}

} // namespace
