// A real window on an X server (Xvfb, started by the test's command): the GPU's display
// through the software present path, letterboxed, and the present shot of it.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "gpu/gpu_ports.h"
#include "present_test_support.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"

namespace {

using namespace psx::frontend;
namespace pf = psx::platform;

// 320 x 224 at VRAM (0, 0), filled with magenta (0xF8, 0x00, 0xF8: 31, 0, 31 in 15 bits).
void magenta_display() {
    gpu_write_gp1(0x00000000u);                           // reset
    gpu_write_gp1(0x08000001u);                           // 320 wide, 240 lines, NTSC, 15-bit
    gpu_write_gp1(0x06000000u | 0x260u | (0xC60u << 12)); // 2560 dots: 320 pixels
    gpu_write_gp1(0x07000000u | 16u | (240u << 10));      // lines 16-240: 224
    gpu_write_gp1(0x05000000u);                           // display start (0, 0)
    gpu_write_gp1(0x03000000u);                           // display on
    gpu_write_gp0(0x02F800F8u);                           // fill: B 0xF8, G 0, R 0xF8
    gpu_write_gp0(0x00000000u);
    gpu_write_gp0((224u << 16) | 320u);
}

// Child: one windowed frame with a shot requested; the path comes in PSX_TEST_SHOT.
TEST(PresentWindowChild, DISABLED_OneFrameWithAShot) {
    CPUState ctx{};
    vdz_test::reset_machine(&ctx);
    present_test::fresh(false);
    psx::startup::session_values().vsync_mode = 0;
    magenta_display();
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    ASSERT_EQ(info.width, 320u);
    ASSERT_EQ(info.height, 224u);
    ASSERT_TRUE(pf::video_start()) << pf::last_error();
    pf::Window* window = pf::window_create("vavadadiz", 1280, 720, false);
    ASSERT_NE(window, nullptr) << pf::last_error();
    pf::window_sync(window);
    set_host_window(window);
    ASSERT_EQ(present_shot_request(std::getenv("PSX_TEST_SHOT")), 1);
    sdl_vblank_present();
    EXPECT_EQ(present_shot_ok(), 1);
    EXPECT_EQ(present_shot_seq(), 1u);
    // The black row below the picture is part of the texture.
    EXPECT_EQ(present_stats().texture_width, 320);
    EXPECT_EQ(present_stats().texture_height, 225);
    EXPECT_EQ(present_stats().logical_width, 640);
    const pf::Rect dst = present_stats().last_destination;
    EXPECT_EQ(dst.x, 0);
    EXPECT_EQ(dst.y, 16);
    EXPECT_EQ(dst.width, 640);
    EXPECT_EQ(dst.height, 448);
    std::fflush(stdout);
    set_host_window(nullptr);
    present_paths_release();
    pf::window_destroy(window);
    pf::video_stop();
}

TEST(PresentWindow, TheShotHoldsThePictureLetterboxedInTheWindow) {
    vdz_test::TempDir dir;
    const std::string shot = (dir / "shot.png").string();
    const auto child = vdz_test::run_child(
        {"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=PresentWindowChild.*"},
        {"PSX_TEST_SHOT=" + shot});
    ASSERT_EQ(child.exit_status, 0) << child.out << child.err;
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(shot.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr) << stbi_failure_reason();
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    // 640 x 480 logical in 1280 x 720: 960 x 720 at x 160. The 224 lines sit at rows
    // 16-463 of 480, so at window rows 24-695; columns 160-1119.
    int wrong_inside = 0, wrong_outside = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = px + (static_cast<size_t>(y) * w + x) * 3;
            const bool inside = x >= 160 && x <= 1119 && y >= 24 && y <= 695;
            const bool near_edge =
                (x >= 158 && x <= 162) || (x >= 1117 && x <= 1121) || (y >= 22 && y <= 26) || (y >= 693 && y <= 697);
            if (near_edge) continue;
            if (inside) {
                if (p[0] < 253 || p[1] > 2 || p[2] < 253) ++wrong_inside;
            } else if (p[0] > 2 || p[1] > 2 || p[2] > 2) {
                ++wrong_outside;
            }
        }
    }
    stbi_image_free(px);
    EXPECT_EQ(wrong_inside, 0);
    EXPECT_EQ(wrong_outside, 0);
}

} // namespace
