// PLAY as a player presses it: the product's folder with the launcher's assets, the
// program started with --launcher on this test's X server, the dashboard's picture read
// back, the button clicked through xdotool, and the demo's first frame in the game window.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <csignal>
#include <string>

#include "support/child_process.h"
#include "window/demo_desktop.h"

namespace {

using namespace demo_desktop;

// The PlayStation theme's accent and accent_deep as 8-bit colours (0.18, 0.49, 1.0 and
// 0.102, 0.353, 0.839).
constexpr Rgb kAccent{46, 125, 255};
constexpr Rgb kAccentDeep{26, 90, 214};
// The default window is 1100 x 880 points with 24 points of padding. The button's 210
// points end at the content edge; the body ends 92 points above the bottom padding, and an
// item spacing of 8, the 1.5-point rule and 22.25 points later the button's 46 rows start.
constexpr int kRight = 1100 - 24, kLeft = kRight - 210, kTop = 880 - 24 - 92 + 8 + 23, kBottom = kTop + 46;

std::string str(const Rgb& c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

Rgb pixel(const unsigned char* px, int w, int x, int y) {
    const unsigned char* p = px + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
    return {p[0], p[1], p[2]};
}

bool close_to(const Rgb& a, const Rgb& b, int tol) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

TEST(LauncherPlay, PlayClosesTheLauncherAndTheDemoStarts) {
    Desktop desk;
    ASSERT_TRUE(desk.ok()) << "needs an X server (run under xvfb-run)";
    ProductTree t;
    fs::copy(fs::path(VDZ_BINARY_DIR) / "assets", t.tree / "assets", fs::copy_options::recursive);
    const fs::path shot = t.tree / "dash.png";
    // The script takes the picture and then only waits: the click comes from outside.
    vdz_test::RunningChild child(t.argv({"SDL_AUDIODRIVER=dummy", "PSX_LAUNCHER_BOOT_TIMING=1",
                                         "VAV_SCRIPT=wait:3;shot:" + shot.string() + ";wait:100000"},
                                        {"--launcher"}));
    ASSERT_TRUE(child.wait_for_error_output("[dbg] shot -> ", 600, 100)) << child.err();

    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(shot.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr) << child.err();
    ASSERT_EQ(w, 1100);
    ASSERT_EQ(h, 880);
    const int mid_x = (kLeft + kRight) / 2, mid_y = (kTop + kBottom) / 2;
    EXPECT_TRUE(close_to(pixel(px, w, mid_x, kTop + 1), kAccent, 6)) << "accent at the top";
    EXPECT_TRUE(close_to(pixel(px, w, mid_x, kBottom - 2), kAccentDeep, 6)) << "accent_deep at the bottom";
    // The body spans exactly the right 210 points: gradient inside, no gradient beyond.
    const Rgb inside = pixel(px, w, kLeft + 20, mid_y); // left of the label
    EXPECT_TRUE(close_to(pixel(px, w, kLeft + 1, mid_y), inside, 3)) << str(pixel(px, w, kLeft + 1, mid_y)) << " " << str(inside);
    EXPECT_TRUE(close_to(pixel(px, w, kRight - 2, mid_y), inside, 3)) << str(pixel(px, w, kRight - 2, mid_y));
    EXPECT_FALSE(close_to(pixel(px, w, kLeft - 16, mid_y), inside, 20)) << str(pixel(px, w, kLeft - 16, mid_y));
    stbi_image_free(px);

    bool found = false;
    for (int i = 0; i < 600 && !(found = desk.find_window()); ++i) child.wait_for_output("\x01", 1, 50);
    ASSERT_TRUE(found) << "no launcher window";
    const auto click = vdz_test::run_child({"xdotool", "mousemove", "--window", std::to_string(desk.window()),
                                            std::to_string(mid_x), std::to_string(mid_y), "click", "1"});
    ASSERT_EQ(click.exit_status, 0) << click.err;
    EXPECT_TRUE(child.wait_for_error_output("oui:backend_closed", 600, 100)) << "the launcher did not close\n"
                                                                             << child.err();
    EXPECT_TRUE(demo_on_screen(desk, child));
    child.send(SIGTERM);
    const vdz_test::ChildResult end = child.finish();
    EXPECT_EQ(end.exit_status, 0) << end.out << end.err;
}

} // namespace
