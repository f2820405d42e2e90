// Rectangles and lines.
#include "sw_fixture.h"

namespace psx::test {
namespace {

using SwRects = SwRendererTest;

TEST_F(SwRects, FlatRectangleIsClippedToTheDrawingArea) {
    sw_set_draw_area(10, 10, 19, 19);
    // The rectangle covers 5-14 and the area 10-19 with both limits included, so 10-14 remains on
    // each axis.
    sw_draw_flat_rect(5, 5, 10, 10, 0x7FFF);
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 25; ++x) {
            const bool inside = x >= 10 && x <= 14 && y >= 10 && y <= 14;
            ASSERT_EQ(px(x, y), inside ? 0x7FFF : 0) << x << "," << y;
        }
    }
}

TEST_F(SwRects, EmptySizesDrawNothing) {
    sw_renderer_set_scale(2);
    // The texel is non-zero so that a textured draw would leave a visible mark. It is also the one
    // pixel that count_not(0) finds below.
    px(256, 0) = 0x1F;
    const int sizes[][2] = {{0, 4}, {4, 0}, {-1, 4}, {4, -3}, {-5, -5}};
    for (const auto& s : sizes) {
        sw_draw_flat_rect(100, 100, s[0], s[1], 0x7FFF);
        sw_draw_textured_rect(100, 100, s[0], s[1], 0, 0, 0, 0, tpage(4, 0, 2));
        sw_draw_textured_rect_scaled(100, 100, s[0], s[1], 0, 0, 4, 4, gpu_pack_clut_page(0, 0, tpage(4, 0, 2)));
    }
    EXPECT_EQ(count_not(0), 1);
    // At scale 2 the copy has 2048 x 1024 pixels. The texel was written straight to VRAM, so even
    // its block is still 0 here.
    for (int i = 0; i < 2048 * 1024; ++i) ASSERT_EQ(psx::sw_hires_pixels()[i], 0);
}

TEST_F(SwRects, TexturedRectangleRepeatsEachTexelInTheCopy) {
    sw_renderer_set_scale(3);
    for (int v = 0; v < 4; ++v) {
        for (int u = 0; u < 4; ++u) px(256 + 40 + u, 30 + v) = rgb15(u + 1, v + 1, 0);
    }
    sw_draw_textured_rect(100, 200, 4, 4, 40, 30, 0, 0, tpage(4, 0, 2));
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            // Each texel becomes a 3 x 3 block, starting at (100 * 3, 200 * 3). For example, x 7
            // lies in block 7 / 3 = 2 and shows red 3.
            ASSERT_EQ(hires(300 + x, 600 + y), rgb15(x / 3 + 1, y / 3 + 1, 0)) << x << "," << y;
        }
    }
    EXPECT_EQ(hires(312, 600), 0);
    EXPECT_EQ(px(103, 203), rgb15(4, 4, 0));
}

TEST_F(SwRects, TexturedRectangleWrapsItsTextureAt256) {
    // u from 250: columns 250-255 then 0-3 of the page.
    for (int u = 0; u < 256; ++u) px(256 + u, 0) = static_cast<uint16_t>(u + 1);
    sw_draw_textured_rect(0, 100, 10, 1, 250, 0, 0, 0, tpage(4, 0, 2));
    // Pixel 6 has u 256, which wraps to 0 and reads the value 1. Texel values start at 1 because a
    // texel of 0 is transparent and would not be drawn.
    for (int x = 0; x < 10; ++x) EXPECT_EQ(px(x, 100), ((250 + x) & 0xFF) + 1) << x;
}

TEST_F(SwRects, StretchedRectangleMirrorsWithAReversedTextureRectangle) {
    // (u + 15, v) to (u - 1, v + 16) samples u + 15 down to u from left to right.
    for (int u = 0; u < 32; ++u) px(256 + u, 0) = static_cast<uint16_t>(100 + u);
    const int u = 8;
    // The step is (7 - 23) / 16 = -1 texel per pixel, so pixel 0 reads column 23 (value 123) and
    // pixel 15 reads column 8 (value 108). The end coordinate 7 itself is not sampled.
    sw_draw_textured_rect_scaled(0, 100, 16, 1, u + 15, 0, u - 1, 16, gpu_pack_clut_page(0, 0, tpage(4, 0, 2)));
    for (int x = 0; x < 16; ++x) EXPECT_EQ(px(x, 100), 100 + u + 15 - x) << x;
}

TEST_F(SwRects, StretchedRectangleScalesTheTexture) {
    // 8 texels over 16 pixels: each texel twice; 16 texels over 4 pixels: every fourth.
    for (int u = 0; u < 32; ++u) px(256 + u, 0) = static_cast<uint16_t>(100 + u);
    const uint64_t src = gpu_pack_clut_page(0, 0, tpage(4, 0, 2));
    sw_draw_textured_rect_scaled(0, 100, 16, 1, 0, 0, 8, 1, src);
    sw_draw_textured_rect_scaled(0, 101, 4, 1, 0, 0, 16, 1, src);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(px(x, 100), 100 + x / 2) << x;
    for (int x = 0; x < 4; ++x) EXPECT_EQ(px(x, 101), 100 + 4 * x) << x;
}

using SwLines = SwRendererTest;

// Endpoints and the full set of pixels the line must cover. The points are listed from start to
// end, but the test compares them without regard to order.
struct LineCase {
    int x0, y0, x1, y1;
    std::vector<std::pair<int, int>> points;
};

TEST_F(SwLines, BresenhamPoints) {
    // The first two cases are one line drawn in both directions and cover the same pixels. Equal
    // endpoints still draw one pixel.
    const LineCase cases[] = {
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}}, {3, 1, 0, 0, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {5, 2, 5, 5, {{5, 2}, {5, 3}, {5, 4}, {5, 5}}}, {2, 2, 2, 2, {{2, 2}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}}, {0, 3, 1, 0, {{0, 3}, {0, 2}, {1, 1}, {1, 0}}},
    };
    for (const LineCase& c : cases) {
        fill_vram(0);
        sw_draw_line(c.x0 + 10, c.y0 + 10, c.x1 + 10, c.y1 + 10, 0x7FFF);
        // The count rules out extra pixels and the loop below finds missing ones; together they
        // prove the exact set.
        EXPECT_EQ(count_not(0), static_cast<int>(c.points.size())) << c.x0 << "," << c.y0 << "-" << c.x1 << "," << c.y1;
        for (const auto& p : c.points) EXPECT_EQ(px(p.first + 10, p.second + 10), 0x7FFF) << p.first << "," << p.second;
    }
}

TEST_F(SwLines, ShadedLineStepsTruncateTowardZero) {
    // Red 0 -> 31 and blue 31 -> 0 over 4 steps: k * 31 / 4 = 0, 7, 15, 23, 31.
    sw_draw_shaded_line(0, 0, rgb15(0, 0, 31), 4, 0, rgb15(31, 0, 0));
    const int up[5] = {0, 7, 15, 23, 31};
    // The division truncates the signed difference: at step 1, -31 / 4 gives -7 and 31 - 7 = 24.
    // Rounding down would give -8 and 23, so this falling ramp is not the rising one mirrored.
    const int down[5] = {31, 24, 16, 8, 0};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(px(x, 0), rgb15(up[x], 0, down[x])) << x;
}

TEST_F(SwLines, LineOutsideTheDrawingAreaDrawsNothing) {
    sw_renderer_set_scale(2);
    sw_set_draw_area(100, 100, 200, 200);
    sw_draw_line(0, 0, 50, 90, 0x7FFF);
    // This line does cross rows 100-200, but at column 300, to the right of the area. The first
    // line ends above and to the left of it.
    sw_draw_line(300, 0, 300, 511, 0x7FFF);
    EXPECT_EQ(count_not(0), 0);
    for (int i = 0; i < 2048 * 1024; ++i) ASSERT_EQ(psx::sw_hires_pixels()[i], 0);
}

TEST_F(SwLines, LineIsClippedPointByPoint) {
    sw_set_draw_area(2, 0, 5, 511);
    sw_draw_line(0, 7, 9, 7, 0x7FFF);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(px(x, 7), (x >= 2 && x <= 5) ? 0x7FFF : 0) << x;
}

TEST_F(SwLines, LineDrawsBlocksInTheCopy) {
    sw_renderer_set_scale(2);
    sw_draw_line(0, 0, 3, 1, 0x7FFF);
    const int on[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}};
    for (const auto& p : on) {
        // i runs through the 2 x 2 block of one line point: i % 2 is the column and i / 2 the row.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(hires(p[0] * 2 + i % 2, p[1] * 2 + i / 2), 0x7FFF);
    }
    EXPECT_EQ(hires(4, 2), 0x7FFF);
    // Copy pixel (2, 2) belongs to VRAM pixel (1, 1), which the line misses.
    EXPECT_EQ(hires(2, 2), 0);
}

TEST_F(SwLines, LinesBlendWhileSemiIsOn) {
    fill_vram(rgb15(10, 10, 10));
    // Mode 2 subtracts the line colour from the background: 10 - 4 = 6.
    sw_set_semi_transparency(1, 2);
    sw_draw_line(0, 0, 2, 0, rgb15(4, 4, 4));
    EXPECT_EQ(px(1, 0), rgb15(6, 6, 6));
}

} // namespace
} // namespace psx::test
