// The game panel as the player sees it: the program with --launcher on this test's X
// server, without zenity or kdialog on the PATH, driven by the launcher's script switch.
#include <gtest/gtest.h>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher_tree.h"
#include "window/png_shot.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using LauncherTree = launcher_test::NoDialogsTree;


using Shot = vdz_test::PngShot;

using launcher_test::keep;

// Points of the 1100 x 880 window: the built-in browser button under the native one, the
// browser's "Use selected file", and the cover gallery's centre and arrows.
constexpr const char* kBuiltinButton = "click:222,585";
constexpr const char* kUseSelected = "click:303,708";

TEST(GamePanelProgram, TheBuiltInBrowserOpensOnTheChosenDiscAndKeepsIt) {
    LauncherTree t;
    const fs::path before = t.shot("picker_before.png"), open = t.shot("picker_open.png"),
                   after = t.shot("picker_after.png");
    const auto r = t.run("wait:3;shot:" + before.string() + ";" + kBuiltinButton + ";wait:3;shot:" + open.string() +
                         ";" + kUseSelected + ";wait:3;shot:" + after.string() + ";quit");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    Shot a(before), b(open), c(after);
    ASSERT_TRUE(a.loaded() && b.loaded() && c.loaded()) << r.err;
    ASSERT_EQ(a.w, 1100);
    // The modal dialog dims the whole window around it (header and footer rows sampled),
    // and once the pick is taken the dashboard is back as it was.
    int dimmed = 0, restored = 0, samples = 0;
    for (int y : {20, 60, 100, 780, 820, 860})
        for (int x = 10; x < 1100; x += 45) {
            ++samples;
            const unsigned char *pa = a.at(x, y), *pb = b.at(x, y), *pc = c.at(x, y);
            if (pb[0] + pb[1] + pb[2] > pa[0] + pa[1] + pa[2] + 12) ++dimmed;
            if (std::abs(pa[0] - pc[0]) + std::abs(pa[1] - pc[1]) + std::abs(pa[2] - pc[2]) <= 6) ++restored;
        }
    EXPECT_GT(dimmed, samples * 9 / 10) << "the browser's modal dialog is open";
    EXPECT_GT(restored, samples * 9 / 10) << "the dialog closed";
    // The game panel's verdict, checklist and File row read as before: the same disc.
    int same = 0, panel = 0;
    for (int y = 300; y < 520; y += 3)
        for (int x = 40; x < 400; x += 7) {
            ++panel;
            const unsigned char *pa = a.at(x, y), *pc = c.at(x, y);
            if (std::abs(pa[0] - pc[0]) + std::abs(pa[1] - pc[1]) + std::abs(pa[2] - pc[2]) <= 6) ++same;
        }
    EXPECT_EQ(same, panel) << "the chosen disc stays the game image";
    keep(open);
}

TEST(GamePanelProgram, TheCoverGalleryShowsTheArtworkFolderAndItsArrowsTurnIt) {
    LauncherTree t;
    const fs::path art = t.tree / "assets" / "artwork" / "VDZD-00042";
    fs::create_directories(art);
    const unsigned char colours[3][3] = {{230, 20, 20}, {20, 200, 40}, {30, 40, 220}};
    for (int i = 0; i < 3; ++i) {
        std::vector<unsigned char> px(120 * 160 * 3);
        for (size_t p = 0; p < px.size(); p += 3)
            for (int c = 0; c < 3; ++c) px[p + c] = colours[i][c];
        const std::string name = "front" + std::to_string(i + 1) + ".png";
        ASSERT_TRUE(stbi_write_png((art / name).c_str(), 120, 160, 3, px.data(), 120 * 3));
    }
    const fs::path first = t.shot("cover_first.png"), next = t.shot("cover_next.png"), prev = t.shot("cover_prev.png");
    // The cover sits at the panel's top: its centre, and the arrows at either side.
    const auto r = t.run("wait:3;shot:" + first.string() + ";click:383,207;wait:3;shot:" + next.string() +
                         ";click:65,207;wait:2;click:65,207;wait:3;shot:" + prev.string() + ";quit");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const auto near = [&](const fs::path& p, int k) {
        Shot s(p);
        if (!s.loaded()) return false;
        const unsigned char* c = s.at(224, 207);
        return std::abs(c[0] - colours[k][0]) <= 3 && std::abs(c[1] - colours[k][1]) <= 3 &&
               std::abs(c[2] - colours[k][2]) <= 3;
    };
    EXPECT_TRUE(near(first, 0)) << "the first picture";
    EXPECT_TRUE(near(next, 1)) << "\"##cover_next\" shows the second";
    EXPECT_TRUE(near(prev, 2)) << "\"##cover_previous\" from the first shows the third";
    keep(first);
}

TEST(GamePanelProgram, TheGalleryKeepsPicturesWithinItsPixelBudget) {
    LauncherTree t;
    const fs::path art = t.tree / "assets" / "artwork" / "VDZD-00042";
    fs::create_directories(art);
    // Two 4096 x 4096 pictures fill the 33,554,432-pixel budget; a third, small one is left out.
    const struct {
        const char* name;
        int side;
        unsigned char rgb[3];
    } pictures[] = {
        {"front1.png", 4096, {230, 20, 20}}, {"front2.png", 4096, {20, 200, 40}}, {"front3.png", 16, {30, 40, 220}}};
    for (const auto& p : pictures) {
        std::vector<unsigned char> px(static_cast<size_t>(p.side) * p.side * 3);
        for (size_t i = 0; i < px.size(); i += 3)
            for (int c = 0; c < 3; ++c) px[i + c] = p.rgb[c];
        ASSERT_TRUE(stbi_write_png((art / p.name).c_str(), p.side, p.side, 3, px.data(), p.side * 3));
    }
    const fs::path prev = t.shot("budget_prev.png");
    const auto r = t.run("wait:3;click:65,207;wait:3;shot:" + prev.string() + ";quit");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    Shot s(prev);
    ASSERT_TRUE(s.loaded()) << r.err;
    const unsigned char* c = s.at(224, 207);
    EXPECT_TRUE(std::abs(c[0] - 20) <= 3 && std::abs(c[1] - 200) <= 3 && std::abs(c[2] - 40) <= 3)
        << "before the first comes the second, not the third: " << int(c[0]) << "," << int(c[1]) << "," << int(c[2]);
}

// The default cover with its two corner buttons at its top right: each click does that
// button's work (a notice about the download over the cover's foot, the icon menu beside
// it) and never opens the cover gallery, whose modal would dim the whole window. A proxy
// that refuses keeps the download on this machine.
TEST(GamePanelProgram, TheCornerButtonsOverTheDefaultCoverTakeTheirOwnClicks) {
    LauncherTree t;
    const fs::path before = t.shot("corner_before.png"), fetch = t.shot("corner_fetch.png"),
                   icon = t.shot("corner_icon.png");
    const auto r = t.launcher_test::LauncherTree::run(
        {"PATH=" + t.no_dialogs.string(), "https_proxy=http://127.0.0.1:9", "HTTPS_PROXY=http://127.0.0.1:9",
         "VAV_SCRIPT=wait:3;shot:" + before.string() + ";click:385,146;wait:8;shot:" + fetch.string() +
             ";click:385,182;wait:3;shot:" + icon.string() + ";quit"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    Shot a(before), b(fetch), c(icon);
    ASSERT_TRUE(a.loaded() && b.loaded() && c.loaded()) << r.err;
    const auto changed = [&](const Shot& s, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; y += 2)
            for (int x = x0; x < x1; x += 3) {
                const unsigned char *p = a.at(x, y), *q = s.at(x, y);
                if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24) ++n;
            }
        return n;
    };
    // The header row and the footer stay as they were: no modal over the window.
    EXPECT_EQ(changed(b, 120, 20, 840, 80), 0) << "the fetch click opened a modal";
    EXPECT_EQ(changed(c, 120, 20, 840, 80), 0) << "the icon click opened a modal";
    EXPECT_EQ(changed(b, 400, 790, 840, 850), 0);
    EXPECT_GT(changed(b, 52, 258, 396, 282), 40) << "the download's notice over the cover";
    EXPECT_GT(changed(c, 392, 190, 700, 295), 200) << "the desktop icon menu";
    keep(icon);
}

} // namespace
