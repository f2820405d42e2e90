// The demo through `--renderer vulkan` as a player runs it: the product's folder on the X
// server this test runs under, Mesa's lavapipe with the validation layer, the window's
// picture read through Xlib. The picture sits in its 4:3 box between black bars, follows
// the window when it is resized, and carries the on-screen text at (8, 8). Every wait is a
// bounded poll of the program's output or of the picture; nothing waits on a clock.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "demo_desktop.h"

namespace {

using namespace demo_desktop;

struct Box {
    int x, y, w, h;
};

// Where a 4:3 picture goes in a window of that size (the console's picture fills it).
Box box_43(int w, int h) {
    const int fitted_h = w * 3 / 4;
    Box b{0, 0, w, fitted_h};
    if (h < fitted_h) b = {0, 0, h * 4 / 3, h};
    b.x = (w - b.w) / 2;
    b.y = (h - b.h) / 2;
    return b;
}

Rgb pixel(Desktop& desk, int x, int y) {
    const std::vector<uint8_t> p = x_image_rgb(desk.display(), desk.window(), x, y, 1, 1);
    if (p.size() < 3) return {-100, -100, -100};
    return {p[0], p[1], p[2]};
}

// The guest's pixel (gx, gy) of its 320 x 240 screen as the window shows it.
Rgb guest_pixel(Desktop& desk, const Box& b, int gx, int gy) {
    return pixel(desk, b.x + (2 * gx + 1) * b.w / (2 * DEMO_W), b.y + (2 * gy + 1) * b.h / (2 * DEMO_H));
}

const Rgb kBlack{0, 0, 0};

// The demo's background and rectangle inside the box, and black outside it.
::testing::AssertionResult picture_in(Desktop& desk, int w, int h) {
    const Box b = box_43(w, h);
    const Rgb bg = guest_pixel(desk, b, 300, 68), rect = guest_pixel(desk, b, DEMO_RECT_X + 24, DEMO_RECT_Y + 16);
    if (!near(bg, fill_colour(DEMO_BG_COLOUR)) && !near(bg, fill_colour(DEMO_BG_PRESSED)))
        return ::testing::AssertionFailure() << "background " << bg.r << "," << bg.g << "," << bg.b;
    if (!near(rect, fill_colour(DEMO_RECT_COLOUR)))
        return ::testing::AssertionFailure() << "rectangle " << rect.r << "," << rect.g << "," << rect.b;
    if (b.x > 0 && (!near(pixel(desk, b.x / 2, h / 2), kBlack) || !near(pixel(desk, w - b.x / 2, h / 2), kBlack)))
        return ::testing::AssertionFailure() << "no black bars left and right";
    if (b.y > 0 && (!near(pixel(desk, w / 2, b.y / 2), kBlack) || !near(pixel(desk, w / 2, h - b.y / 2), kBlack)))
        return ::testing::AssertionFailure() << "no black bars above and below";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult wait_for_picture(Desktop& desk, vdz_test::RunningChild& child, int w, int h) {
    ::testing::AssertionResult last = ::testing::AssertionFailure() << "never looked";
    XWindowAttributes a{};
    for (int i = 0; i < 600; ++i) {
        XGetWindowAttributes(desk.display(), desk.window(), &a);
        if (a.width == w && a.height == h) break;
        child.wait_for_output("\x01", 1, 20);
    }
    if (a.width != w || a.height != h)
        return ::testing::AssertionFailure() << "the window is " << a.width << " x " << a.height;
    for (int i = 0; i < 600 && !(last = picture_in(desk, w, h)); ++i) child.wait_for_output("\x01", 1, 20);
    return last;
}

TEST(VkPresentPlay, TheDemoPresentsThroughVulkanLetterboxedWithItsOverlays) {
    Desktop desk;
    ASSERT_TRUE(desk.ok()) << "needs an X server with XTest (run under xvfb-run)";
    ProductTree t;
    vdz_test::RunningChild child(t.argv({"SDL_AUDIODRIVER=dummy", "LP_NUM_THREADS=2",
                                         "VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json",
                                         "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation"},
                                        {"--renderer", "vulkan"}));
    ASSERT_TRUE(demo_on_screen(desk, child)) << child.out() << child.err();
    const std::string started = child.out();
    EXPECT_NE(started.find("vavadadiz: renderer = vulkan (vulkan)\n"), std::string::npos) << started;
    EXPECT_NE(started.find("vavadadiz: vulkan: device = llvmpipe"), std::string::npos) << started;
    EXPECT_NE(started.find("vavadadiz: vulkan: instance/device/swapchain/VRAM + raw mirror/pipelines ready\n"),
              std::string::npos)
        << started;

    // Wider than 4:3: bars left and right, the picture in the middle 960 columns.
    XMoveResizeWindow(desk.display(), desk.window(), 0, 0, 1280, 720);
    XSync(desk.display(), False);
    EXPECT_TRUE(wait_for_picture(desk, child, 1280, 720));
    // Taller than 4:3: bars above and below.
    XMoveResizeWindow(desk.display(), desk.window(), 0, 0, 640, 720);
    XSync(desk.display(), False);
    EXPECT_TRUE(wait_for_picture(desk, child, 640, 720));

    // A quick save (F5) shows its notice as on-screen text from (8, 8), over the black bar.
    XMoveResizeWindow(desk.display(), desk.window(), 0, 0, 1280, 720);
    XSync(desk.display(), False);
    ASSERT_TRUE(wait_for_picture(desk, child, 1280, 720));
    desk.focus();
    desk.tap(XK_F5);
    bool text = false;
    for (int i = 0; i < 600 && !text; ++i) {
        const std::vector<uint8_t> corner = x_image_rgb(desk.display(), desk.window(), 0, 0, 150, 60);
        if (corner.size() != 150u * 60u * 3u) break;
        bool edge_black = true;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 150; ++x) {
                const uint8_t* p = &corner[(size_t)(y * 150 + x) * 3];
                const bool lit = p[0] > 24 || p[1] > 24 || p[2] > 24;
                if (x < 8 || y < 8) edge_black = edge_black && !lit;
                else if (lit && x < 160) text = true;
            }
        EXPECT_TRUE(edge_black) << "the text starts at (8, 8)";
        if (!edge_black) break;
        if (!text) child.wait_for_output("\x01", 1, 20);
    }
    EXPECT_TRUE(text) << "no on-screen text appeared\n" << child.out();

    child.send(SIGTERM);
    const vdz_test::ChildResult end = child.finish();
    EXPECT_EQ(end.exit_status, 0) << "signal " << end.term_signal << "\n" << end.out << end.err;
    EXPECT_EQ(end.out.find("present pass unavailable"), std::string::npos) << end.out;
    EXPECT_EQ((end.out + end.err).find("Validation Error"), std::string::npos) << end.out << end.err;
}

} // namespace
