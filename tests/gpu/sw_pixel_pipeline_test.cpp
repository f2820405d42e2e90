// The pixel pipeline: texel fetch in all depths with CLUTs and texture windows, transparent
// texels, modulation, the four blend modes, the mask bits, bilinear filtering and the
// skipped field rows. Textures are drawn through 1 x 1 textured rectangles at (0, 500),
// which show the fetched texel unchanged while modulation is neutral.
#include <functional>

#include "gpu/display_state.h"
#include "sw_fixture.h"

namespace psx::test {
namespace {

using SwPixels = SwRendererTest;

constexpr int kOutX = 0, kOutY = 500;

struct TexelCase {
    const char* name;
    uint16_t page;
    int clut_x, clut_y;
    int u, v;
    uint32_t window; // GP0(E2) value
    std::function<void(SwRendererTest&)> setup;
    uint16_t expected;
};

class SwTexelTable : public SwRendererTest, public ::testing::WithParamInterface<TexelCase> {};

TEST_P(SwTexelTable, FetchesTheTexel) {
    const TexelCase& c = GetParam();
    c.setup(*this);
    sw_set_texture_window(c.window);
    sw_draw_textured_rect(kOutX, kOutY, 1, 1, c.u, c.v, static_cast<uint16_t>(c.clut_x),
                          static_cast<uint16_t>(c.clut_y), c.page);
    EXPECT_EQ(px(kOutX, kOutY), c.expected);
}

const TexelCase kTexelCases[] = {
    // 4-bit: u 5 is nibble 1 of word (64 + 5/4) = column 65 on row 3; index 2 of the CLUT at (32, 480).
    {"four_bit", tpage(1, 0, 0), 32, 480, 5, 3, 0,
     [](SwRendererTest& t) {
         t.px(65, 3) = 0x4321;
         t.px(34, 480) = rgb15(2, 3, 4);
     },
     rgb15(2, 3, 4)},
    // 4-bit nibble 3 of the word (u 7): index 4.
    {"four_bit_top_nibble", tpage(1, 0, 0), 32, 480, 7, 3, 0,
     [](SwRendererTest& t) {
         t.px(65, 3) = 0x4321;
         t.px(36, 480) = rgb15(9, 9, 9);
     },
     rgb15(9, 9, 9)},
    // 8-bit: u 7 is the high byte of column 128 + 3; index 0xAB of the CLUT at (256, 490).
    {"eight_bit", tpage(2, 0, 1), 256, 490, 7, 10, 0,
     [](SwRendererTest& t) {
         t.px(131, 10) = 0xAB12;
         t.px(256 + 0xAB, 490) = rgb15(31, 0, 7);
     },
     rgb15(31, 0, 7)},
    // 15-bit on page y 1: row 256 + 4, column 192 + 9.
    {"fifteen_bit_lower_page", tpage(3, 1, 2), 0, 0, 9, 4, 0, [](SwRendererTest& t) { t.px(201, 260) = 0x7ABC; },
     0x7ABC},
    // Depth 3 reads as 15-bit.
    {"depth_three_is_direct", static_cast<uint16_t>(tpage(3, 0, 2) | 0x80), 0, 0, 1, 1, 0,
     [](SwRendererTest& t) { t.px(193, 1) = 0x1111; }, 0x1111},
    // 8-bit page at page x 15 (column 960): u 254 and 255 read column 960 + 127 = 1087 -> 63.
    {"eight_bit_page_wraps", tpage(15, 0, 1), 0, 470, 255, 0, 0,
     [](SwRendererTest& t) {
         t.px(63, 0) = 0x0500;
         t.px(5, 470) = rgb15(1, 2, 3);
     },
     rgb15(1, 2, 3)},
    // ... while u 127 still reads column 1023.
    {"eight_bit_page_last_column", tpage(15, 0, 1), 0, 470, 127, 0, 0,
     [](SwRendererTest& t) {
         t.px(1023, 0) = 0x0600;
         t.px(6, 470) = rgb15(4, 5, 6);
     },
     rgb15(4, 5, 6)},
    // CLUT at column 1008 with index 255: column 1263 wraps to 239.
    {"clut_wraps", tpage(2, 0, 1), 1008, 471, 0, 0, 0,
     [](SwRendererTest& t) {
         t.px(128, 0) = 0x00FF;
         t.px(239, 471) = rgb15(7, 7, 7);
     },
     rgb15(7, 7, 7)},
    // Window: mask x 3 (24) and offset x 1 -> u = (u & ~24) | 8, so u 17 reads 9;
    // mask y 2 (16) and offset y 3 -> v = (v & ~16) | 16, so v 1 reads 17.
    {"texture_window", tpage(4, 0, 2), 0, 0, 17, 1, 3 | (2 << 5) | (1 << 10) | (3 << 15),
     [](SwRendererTest& t) { t.px(256 + 9, 17) = 0x2222; }, 0x2222},
    // Bits above the window fields are ignored.
    {"texture_window_high_bits", tpage(4, 0, 2), 0, 0, 17, 1, 0xFFF00000u | 3 | (1 << 10),
     [](SwRendererTest& t) { t.px(256 + 9, 1) = 0x3333; }, 0x3333},
};

INSTANTIATE_TEST_SUITE_P(Texels, SwTexelTable, ::testing::ValuesIn(kTexelCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SwPixels, TransparentTexelIsNeverDrawnInAnyDepth) {
    fill_vram(0x1234);
    px(256, 0) = 0; // 15-bit texel at page 4
    px(320, 0) = 0; // 8-bit word at page 5: index 0
    px(384, 0) = 0; // 4-bit word at page 6: index 0
    px(0, 480) = 0; // CLUT entry 0
    sw_set_semi_transparency(1, 1);
    sw_draw_textured_rect(0, 100, 1, 1, 0, 0, 0, 480, tpage(4, 0, 2));
    sw_draw_textured_rect(1, 100, 1, 1, 0, 0, 0, 480, tpage(5, 0, 1));
    sw_draw_textured_rect(2, 100, 1, 1, 0, 0, 0, 480, tpage(6, 0, 0));
    EXPECT_EQ(px(0, 100), 0x1234);
    EXPECT_EQ(px(1, 100), 0x1234);
    EXPECT_EQ(px(2, 100), 0x1234);
}

TEST_F(SwPixels, MaskedBlackTexelIsDrawnAndBlended) {
    // Background 0x1234: red 20, green 17, blue 4.
    fill_vram(0x1234);
    px(256, 0) = 0x8000;
    sw_draw_textured_rect(0, 100, 1, 1, 0, 0, 0, 0, tpage(4, 0, 2));
    EXPECT_EQ(px(0, 100), 0x8000);
    sw_set_semi_transparency(1, 0); // average with black: 10, 8, 2
    sw_draw_textured_rect(1, 100, 1, 1, 0, 0, 0, 0, tpage(4, 0, 2));
    EXPECT_EQ(px(1, 100), 0x8000 | rgb15(10, 8, 2));
    sw_set_semi_transparency(1, 1); // adding black keeps the background
    sw_draw_textured_rect(2, 100, 1, 1, 0, 0, 0, 0, tpage(4, 0, 2));
    EXPECT_EQ(px(2, 100), 0x9234);
}

TEST_F(SwPixels, TexturedPixelBlendsOnlyWithItsTexelBit15) {
    fill_vram(0x1234); // 20, 17, 4
    px(256, 0) = rgb15(31, 0, 31);
    px(257, 0) = 0x8000 | rgb15(31, 0, 31);
    sw_set_semi_transparency(1, 0);
    sw_draw_textured_rect(0, 100, 2, 1, 0, 0, 0, 0, tpage(4, 0, 2));
    EXPECT_EQ(px(0, 100), rgb15(31, 0, 31));
    EXPECT_EQ(px(1, 100), 0x8000 | rgb15(25, 8, 17)); // (20+31)/2, 17/2, (4+31)/2
}

TEST_F(SwPixels, RawTextureSkipsModulation) {
    px(256, 0) = 0x8000 | rgb15(10, 20, 30);
    sw_set_color_modulation(0, 0, 0, 1);
    sw_draw_textured_rect(0, 100, 1, 1, 0, 0, 0, 0, tpage(4, 0, 2));
    EXPECT_EQ(px(0, 100), 0x8000 | rgb15(10, 20, 30));
    sw_set_color_modulation(255, 128, 64, 0); // 31, 16, 8: 10*31/16 = 19, 20, 30*8/16 = 15
    sw_draw_textured_rect(1, 100, 1, 1, 0, 0, 0, 0, tpage(4, 0, 2));
    EXPECT_EQ(px(1, 100), 0x8000 | rgb15(19, 20, 15));
    sw_set_color_modulation(255, 255, 255, 0); // saturates: 30*31/16 = 58 -> 31
    sw_draw_textured_rect(2, 100, 1, 1, 0, 0, 0, 0, tpage(4, 0, 2));
    EXPECT_EQ(px(2, 100), 0x8000 | rgb15(19, 31, 31));
}

struct BlendCase {
    int mode;
    int back, fore; // one 5-bit value used for all three channels
    int expected;
};

class SwBlendTable : public SwRendererTest, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(SwBlendTable, BlendsEachChannel) {
    const BlendCase& c = GetParam();
    fill_vram(0x8000 | rgb15(c.back, c.back, c.back)); // the background's mask bit does not leak
    sw_set_semi_transparency(1, c.mode);
    sw_draw_flat_rect(0, 0, 1, 1, rgb15(c.fore, c.fore, c.fore));
    EXPECT_EQ(px(0, 0), rgb15(c.expected, c.expected, c.expected));
}

INSTANTIATE_TEST_SUITE_P(Modes, SwBlendTable,
                         ::testing::Values(BlendCase{0, 31, 31, 31}, BlendCase{0, 0, 31, 15}, BlendCase{0, 31, 0, 15},
                                           BlendCase{1, 31, 31, 31}, BlendCase{1, 10, 11, 21}, BlendCase{1, 0, 0, 0},
                                           BlendCase{2, 0, 31, 0}, BlendCase{2, 5, 6, 0}, BlendCase{2, 31, 1, 30},
                                           BlendCase{3, 10, 3, 10}, BlendCase{3, 10, 4, 11}, BlendCase{3, 31, 31, 31},
                                           BlendCase{3, 0, 31, 7}),
                         [](const auto& info) {
                             const BlendCase& c = info.param;
                             return "mode" + std::to_string(c.mode) + "_back" + std::to_string(c.back) + "_fore" +
                                    std::to_string(c.fore);
                         });

TEST_F(SwPixels, UntexturedPixelsBlendEveryPixelWhileSemiIsOn) {
    fill_vram(rgb15(10, 10, 10));
    sw_set_semi_transparency(1, 1);
    sw_draw_flat_triangle(0, 0, 8, 0, 0, 8, rgb15(1, 2, 3));
    EXPECT_EQ(px(0, 0), rgb15(11, 12, 13));
    sw_set_semi_transparency(0, 1);
    sw_draw_flat_triangle(0, 0, 8, 0, 0, 8, rgb15(1, 2, 3));
    EXPECT_EQ(px(0, 0), rgb15(1, 2, 3));
}

TEST_F(SwPixels, CheckMaskProtectsMarkedPixelsInVramAndHiresCopy) {
    px(5, 5) = 0x8001;
    sw_renderer_set_scale(2);
    upload_vram();
    sw_set_mask_bits(0, 1);
    sw_draw_flat_rect(4, 4, 3, 3, 0x7C00);
    EXPECT_EQ(px(5, 5), 0x8001);
    EXPECT_EQ(px(4, 4), 0x7C00);
    for (int y = 10; y < 12; ++y) {
        for (int x = 10; x < 12; ++x) EXPECT_EQ(hires(x, y), 0x8001) << x << "," << y;
    }
    EXPECT_EQ(hires(9, 10), 0x7C00);
    EXPECT_EQ(hires(12, 11), 0x7C00);
}

TEST_F(SwPixels, EachPassTestsTheMaskOfItsOwnBuffer) {
    // A marked pixel written to VRAM only (the copy was built before) protects VRAM alone.
    sw_renderer_set_scale(2);
    px(5, 5) = 0x8001;
    sw_set_mask_bits(0, 1);
    sw_draw_flat_rect(5, 5, 1, 1, 0x7C00);
    EXPECT_EQ(px(5, 5), 0x8001);
    EXPECT_EQ(hires(10, 10), 0x7C00);
}

TEST_F(SwPixels, SetMaskForcesBit15) {
    px(256, 0) = rgb15(1, 1, 1);
    sw_set_mask_bits(1, 0);
    sw_draw_flat_rect(0, 0, 1, 1, rgb15(3, 3, 3));
    sw_draw_textured_rect(1, 0, 1, 1, 0, 0, 0, 0, tpage(4, 0, 2));
    EXPECT_EQ(px(0, 0), 0x8000 | rgb15(3, 3, 3));
    EXPECT_EQ(px(1, 0), 0x8000 | rgb15(1, 1, 1));
    sw_set_mask_bits(0, 0);
    sw_draw_flat_rect(2, 0, 1, 1, 0x8000 | rgb15(3, 3, 3)); // untextured colours are 15-bit
    EXPECT_EQ(px(2, 0), rgb15(3, 3, 3));
}

// Bilinear filtering at scale 1 samples u + 0.484375: the fraction is 124/256, so the nearest
// texel is floor(u) and its neighbour floor(u) - 1 with weight 4 on each axis. Weights:
// near 252 * 252 = 63504, the two side neighbours 1008 each, the corner 16; sum 65536.
class SwBilinear : public SwRendererTest {
  protected:
    void SetUp() override {
        SwRendererTest::SetUp();
        sw_set_texture_filter(1);
    }
    uint16_t& texel(int u, int v) { return px(256 + u, v); }
    // One pixel of a 4 x 4 rectangle over texels 8-11, so that the clamp rectangle leaves the
    // neighbours alone; pixel (1, 1) samples near texel (9, 9) with neighbours at 8.
    uint16_t draw_at_9_9() {
        sw_draw_textured_rect(0, 400, 4, 4, 8, 8, 0, 0, tpage(4, 0, 2));
        return px(1, 401);
    }
};

TEST_F(SwBilinear, TransparentNeighboursLeaveTheNearTexelExact) {
    texel(9, 9) = 0x8421;
    EXPECT_EQ(draw_at_9_9(), 0x8421);
}

TEST_F(SwBilinear, TransparentNearTexelDrawsNothing) {
    fill_vram(0);
    texel(8, 9) = texel(9, 8) = texel(8, 8) = rgb15(31, 31, 31);
    px(1, 401) = 0x1234;
    sw_draw_textured_rect(0, 400, 4, 4, 8, 8, 0, 0, tpage(4, 0, 2));
    EXPECT_EQ(px(1, 401), 0x1234);
}

TEST_F(SwBilinear, WeightsTheFourTexels) {
    texel(9, 9) = rgb15(31, 0, 0);
    texel(8, 9) = texel(9, 8) = texel(8, 8) = rgb15(0, 0, 1);
    // red 31 * 63504 / 65536 = 30.04; blue 2032 / 65536 = 0.03
    EXPECT_EQ(draw_at_9_9(), rgb15(30, 0, 0));
}

TEST_F(SwBilinear, MaskBitFollowsTheMajorityWeight) {
    texel(9, 9) = 0x8000 | rgb15(8, 8, 8);
    texel(8, 9) = texel(9, 8) = texel(8, 8) = rgb15(8, 8, 8);
    EXPECT_EQ(draw_at_9_9(), 0x8000 | rgb15(8, 8, 8));
    texel(9, 9) = rgb15(8, 8, 8);
    texel(8, 9) = texel(9, 8) = texel(8, 8) = 0x8000 | rgb15(8, 8, 8);
    EXPECT_EQ(draw_at_9_9(), rgb15(8, 8, 8)); // 2032 masked of 65536
}

TEST_F(SwBilinear, ClampRectangleKeepsSamplesInsideTheRectangle) {
    // Pixel (0, 0) samples near texel 8, neighbour 7, which lies outside [8, 11]: clamped to 8.
    texel(8, 8) = rgb15(16, 0, 0);
    texel(7, 8) = texel(8, 7) = texel(7, 7) = rgb15(0, 0, 31);
    sw_draw_textured_rect(0, 400, 4, 4, 8, 8, 0, 0, tpage(4, 0, 2));
    EXPECT_EQ(px(0, 400), rgb15(16, 0, 0));
}

TEST_F(SwBilinear, TextureWindowTurnsTheClampOff) {
    // Same as above with a window that keeps coordinates below 32 (mask bit 32, offset 0).
    texel(8, 8) = rgb15(16, 0, 0);
    texel(7, 8) = texel(8, 7) = texel(7, 7) = rgb15(0, 0, 31);
    sw_set_texture_window(4 | (4 << 5));
    sw_draw_textured_rect(0, 400, 4, 4, 8, 8, 0, 0, tpage(4, 0, 2));
    // red 16 * 63504 / 65536 = 15.5; blue 31 * 2032 / 65536 = 0.96
    EXPECT_EQ(px(0, 400), rgb15(15, 0, 0));
}

int skip_odd_rows() { return 1; }

TEST_F(SwPixels, SkippedRowParityAtNativeAndHighResolution) {
    psx::gpu_set_raster_skipped_row_hook(skip_odd_rows);
    sw_renderer_set_scale(2);
    sw_draw_flat_rect(0, 0, 2, 4, 0x7FFF);
    sw_draw_flat_triangle(10, 0, 14, 0, 10, 4, 0x7FFF);
    sw_draw_line(20, 0, 20, 3, 0x7FFF);
    for (int v = 0; v < 4; ++v) px(256, v) = 0x1F;
    sw_draw_textured_rect(30, 0, 1, 4, 0, 0, 0, 0, tpage(4, 0, 2));
    for (int y = 0; y < 4; ++y) {
        const uint16_t want = (y & 1) ? 0 : 0x7FFF;
        EXPECT_EQ(px(0, y), want) << y;
        EXPECT_EQ(px(10, y), want) << y;
        EXPECT_EQ(px(20, y), want) << y;
        EXPECT_EQ(px(30, y), (y & 1) ? 0 : 0x1F) << y;
    }
    // In the copy the parity is that of the VRAM row: rows 2, 3, 6 and 7 are skipped.
    for (int y = 0; y < 8; ++y) {
        const uint16_t want = ((y / 2) & 1) ? 0 : 0x7FFF;
        EXPECT_EQ(hires(0, y), want) << y;
        EXPECT_EQ(hires(20, y), want) << y;
        EXPECT_EQ(hires(41, y), want) << y;
    }
}

} // namespace
} // namespace psx::test
