// Triangles: the fill rule, shared edges, interpolation, perspective and precise positions,
// and the per-triangle inputs.
#include <algorithm>

#include "sw_fixture.h"

namespace psx::test {
namespace {

using SwTriangles = SwRendererTest;

TEST_F(SwTriangles, RightTriangleDrawsTenPixels) {
    sw_draw_flat_triangle(0, 0, 4, 0, 0, 4, 0x7FFF);
    // Spans 0-3, 0-2, 0-1, 0-0: the hypotenuse's right side and row 4 stay empty.
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) EXPECT_EQ(px(x, y), (y < 4 && x < 4 - y) ? 0x7FFF : 0) << x << "," << y;
    }
    EXPECT_EQ(count_not(0), 10);
}

TEST_F(SwTriangles, VertexOrderDoesNotMatter) {
    const int v[3][2] = {{0, 0}, {4, 0}, {0, 4}};
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& o : orders) {
        fill_vram(0);
        sw_draw_flat_triangle(v[o[0]][0], v[o[0]][1], v[o[1]][0], v[o[1]][1], v[o[2]][0], v[o[2]][1], 1);
        EXPECT_EQ(count_not(0), 10);
        EXPECT_EQ(px(3, 0), 1);
        EXPECT_EQ(px(0, 3), 1);
    }
}

TEST_F(SwTriangles, FlatTrianglesOnOneRowDrawNothing) {
    sw_draw_flat_triangle(0, 5, 10, 5, 20, 5, 0x7FFF);
    sw_draw_flat_triangle(3, 3, 3, 3, 3, 3, 0x7FFF);
    EXPECT_EQ(count_not(0), 0);
}

TEST_F(SwTriangles, AxisAlignedQuadWritesEachPixelOnce) {
    // Additive blending over black: a pixel drawn twice would read 2.
    sw_set_semi_transparency(1, 1);
    const int x0 = 10, y0 = 20, x1 = 26, y1 = 36;
    sw_draw_flat_triangle(x0, y0, x1, y0, x0, y1, 1);
    sw_draw_flat_triangle(x0, y1, x1, y0, x1, y1, 1);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 30; ++x) {
            const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
            ASSERT_EQ(px(x, y), inside ? 1 : 0) << x << "," << y;
        }
    }
}

// Pixels of a triangle by the documented rule, in exact integer arithmetic: row y is drawn
// for top <= y < bottom, pixel x when ceil(left crossing) <= x < ceil(right crossing).
int64_t ceil_div(int64_t n, int64_t d) { return n >= 0 ? (n + d - 1) / d : -((-n) / d); }

void expected_cover(const int (&v)[3][2], std::vector<int>& hits) {
    int o[3] = {0, 1, 2};
    std::sort(o, o + 3, [&](int a, int b) { return v[a][1] < v[b][1]; });
    auto crossing = [&](int a, int b, int y) {
        return ceil_div(int64_t{v[a][0]} * (v[b][1] - v[a][1]) + int64_t{v[b][0] - v[a][0]} * (y - v[a][1]),
                        v[b][1] - v[a][1]);
    };
    for (int y = v[o[0]][1]; y < v[o[2]][1]; ++y) {
        const int64_t l = crossing(o[0], o[2], y);
        const int64_t s = y < v[o[1]][1] ? crossing(o[0], o[1], y) : crossing(o[1], o[2], y);
        for (int64_t x = std::min(l, s); x < std::max(l, s); ++x) {
            if (x >= 0 && x < kW && y >= 0 && y < kH) ++hits[static_cast<size_t>(y) * kW + x];
        }
    }
}

TEST_F(SwTriangles, SkewedQuadsShareTheirDiagonalWithoutGapsOrOverlap) {
    const int quads[][4][2] = {
        {{3, 2}, {40, 7}, {-5, 30}, {33, 41}},
        {{100, 100}, {131, 97}, {95, 140}, {129, 133}},
        {{50, 10}, {60, 50}, {20, 30}, {70, 90}},
    };
    sw_set_semi_transparency(1, 1);
    for (const auto& q : quads) {
        fill_vram(0);
        const int t1[3][2] = {{q[0][0], q[0][1]}, {q[1][0], q[1][1]}, {q[2][0], q[2][1]}};
        const int t2[3][2] = {{q[2][0], q[2][1]}, {q[1][0], q[1][1]}, {q[3][0], q[3][1]}};
        sw_draw_flat_triangle(t1[0][0], t1[0][1], t1[1][0], t1[1][1], t1[2][0], t1[2][1], 1);
        sw_draw_flat_triangle(t2[0][0], t2[0][1], t2[1][0], t2[1][1], t2[2][0], t2[2][1], 1);
        std::vector<int> hits(vram.size(), 0);
        expected_cover(t1, hits);
        expected_cover(t2, hits);
        for (size_t i = 0; i < vram.size(); ++i) {
            ASSERT_LE(hits[i], 1) << "the rule itself overlaps at " << i;
            ASSERT_EQ(vram[i], hits[i]) << "pixel " << (i % kW) << "," << (i / kW);
        }
    }
}

TEST_F(SwTriangles, GouraudWithEqualColoursIsFlat) {
    const uint16_t c = rgb15(7, 19, 25);
    sw_draw_gouraud_triangle(5, 5, c, 60, 9, c, 17, 48, c);
    int drawn = 0;
    for (uint16_t p : vram) {
        if (p == 0) continue;
        ++drawn;
        ASSERT_EQ(p, c);
    }
    EXPECT_GT(drawn, 500);
}

TEST_F(SwTriangles, GouraudTruncatesOnEdgesAndSpans) {
    // Colour 16 at (4, 0), 0 at the other vertices. Row y: the right edge carries
    // 16 - 16 * y / 4, the span 0 .. right - 1 interpolates from 0.
    sw_draw_gouraud_triangle(0, 0, 0, 4, 0, rgb15(16, 16, 16), 0, 4, 0);
    const int want[4][4] = {{0, 4, 8, 12}, {0, 4, 8, -1}, {0, 4, -1, -1}, {0, -1, -1, -1}};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const int w = want[y][x];
            EXPECT_EQ(px(x, y), w < 0 ? 0 : rgb15(w, w, w)) << x << "," << y;
        }
    }
}

// Textures for the mapping tests: 15-bit page 4 (column 256), texel (u, v) encodes u and v.
uint16_t tex_value(int u, int v) { return static_cast<uint16_t>(0x0400 | (u & 31) | ((v & 31) << 5)); }

class SwTexturedTriangles : public SwRendererTest {
  protected:
    void SetUp() override {
        SwRendererTest::SetUp();
        for (int v = 0; v < 32; ++v) {
            for (int u = 0; u < 32; ++u) px(256 + u, v) = tex_value(u, v);
        }
    }
    // Triangle (0, 300), (16, 300), (0, 316) with u = x and v = y - 300 at the vertices.
    void draw_mapped() {
        sw_draw_textured_triangle(0, 300, 0, 0, 16, 300, 16, 0, 0, 316, 0, 16,
                                  gpu_pack_clut_page(0, 0, tpage(4, 0, 2)));
    }
};

TEST_F(SwTexturedTriangles, AffineMappingOnPowerOfTwoSpans) {
    draw_mapped();
    // Rows whose span width is a power of two interpolate without rounding: u = x, v = row.
    for (int row : {0, 8, 12, 14, 15}) {
        const int width = 16 - row;
        for (int x = 0; x < width; ++x) EXPECT_EQ(px(x, 300 + row), tex_value(x, row)) << x << "," << row;
        EXPECT_EQ(px(width, 300 + row), 0);
    }
}

TEST_F(SwTexturedTriangles, PerspectiveDividesByTheInterpolatedWeight) {
    // Weights 1, 3, 1. Row 0 runs from q 1, uq 0 to q 3, uq 48: at x = 4, 8, 12 the weight is
    // 1.5, 2, 2.5 and u = 12 / 1.5, 24 / 2, 36 / 2.5 = 8, 12, 14.4.
    sw_set_perspective_triangle(1, 1.0f, 3.0f, 1.0f);
    draw_mapped();
    EXPECT_EQ(px(4, 300), tex_value(8, 0));
    EXPECT_EQ(px(8, 300), tex_value(12, 0));
    EXPECT_EQ(px(12, 300), tex_value(14, 0));
    // Consumed: the next triangle is affine again.
    draw_mapped();
    EXPECT_EQ(px(8, 300), tex_value(8, 0));
}

TEST_F(SwTexturedTriangles, CollinearTriangleDrawsNothingAndConsumesInputs) {
    sw_renderer_set_scale(2);
    const std::vector<uint16_t> before = vram;
    // Precise positions far away and perspective weights that would move u.
    sw_set_precise_triangle(1, 500 << 16, 200 << 16, 516 << 16, 200 << 16, 500 << 16, 216 << 16);
    sw_set_perspective_triangle(1, 1.0f, 3.0f, 1.0f);
    sw_draw_textured_triangle(0, 0, 0, 0, 5, 5, 5, 5, 10, 10, 10, 10, gpu_pack_clut_page(0, 0, tpage(4, 0, 2)));
    EXPECT_EQ(vram, before);
    draw_mapped();
    EXPECT_EQ(px(8, 300), tex_value(8, 0));
    // The copy has the triangle at twice the integer positions, not at the precise ones.
    EXPECT_EQ(hires(0, 600), tex_value(0, 0));
    EXPECT_EQ(hires(1000, 400), 0);
}

TEST_F(SwTexturedTriangles, FlatTrianglesAlsoConsumeThePreciseInputs) {
    sw_renderer_set_scale(2);
    sw_set_precise_triangle(1, 500 << 16, 200 << 16, 516 << 16, 200 << 16, 500 << 16, 216 << 16);
    sw_draw_flat_triangle(0, 0, 4, 0, 0, 4, 0x7FFF);
    EXPECT_EQ(hires(1000, 400), 0x7FFF);
    sw_draw_flat_triangle(0, 100, 4, 100, 0, 104, 0x7FFF);
    EXPECT_EQ(hires(0, 200), 0x7FFF);
}

TEST_F(SwTriangles, PrecisePositionsRoundInTheHighResolutionPass) {
    sw_renderer_set_scale(2);
    // 0.75 and 10.25 in 16.16 land at 1.5 -> 2 and 20.5 -> 21 at scale 2.
    sw_set_precise_triangle(1, 49152, 49152, 671744, 49152, 49152, 671744);
    sw_draw_flat_triangle(0, 0, 10, 0, 0, 10, 0x7FFF);
    // Native pass: integer positions.
    EXPECT_EQ(px(0, 0), 0x7FFF);
    EXPECT_EQ(px(9, 0), 0x7FFF);
    // Copy: (2, 2), (21, 2), (2, 21): row 2 spans 2-20, nothing above row 2 or left of 2.
    EXPECT_EQ(hires(2, 2), 0x7FFF);
    EXPECT_EQ(hires(20, 2), 0x7FFF);
    EXPECT_EQ(hires(21, 2), 0);
    EXPECT_EQ(hires(1, 2), 0);
    EXPECT_EQ(hires(2, 1), 0);
    EXPECT_EQ(hires(2, 20), 0x7FFF);
    EXPECT_EQ(hires(2, 21), 0);
}

TEST_F(SwTriangles, NegativePrecisePositionsRoundAwayFromZero) {
    sw_renderer_set_scale(2);
    // -0.25 * 2 = -0.5 rounds to -1; 3.25 * 2 = 6.5 rounds to 7.
    sw_set_precise_triangle(1, -16384, 0, 212992, 0, -16384, 212992);
    sw_draw_flat_triangle(0, 0, 3, 0, 0, 3, 0x7FFF);
    // Row 0 of the copy spans -1 .. 6; clipped at 0.
    EXPECT_EQ(hires(6, 0), 0x7FFF);
    EXPECT_EQ(hires(7, 0), 0);
}

TEST_F(SwTexturedTriangles, ShadedTexturedModulatesWithVertexColours) {
    px(256 + 20, 20) = rgb15(20, 20, 20);
    // Colour 0x404040: each channel 64 >> 3 = 8, half intensity.
    sw_draw_shaded_textured_triangle(0, 200, 20, 20, 0x404040, 8, 200, 20, 20, 0x404040, 0, 208, 20, 20, 0x404040, 0, 0,
                                     tpage(4, 0, 2), 0);
    EXPECT_EQ(px(0, 200), rgb15(10, 10, 10));
    // Raw ignores the colours; 0x808080 (16) is neutral.
    sw_draw_shaded_textured_triangle(0, 210, 20, 20, 0x404040, 8, 210, 20, 20, 0x404040, 0, 218, 20, 20, 0x404040, 0, 0,
                                     tpage(4, 0, 2), 1);
    EXPECT_EQ(px(0, 210), rgb15(20, 20, 20));
    sw_draw_shaded_textured_triangle(0, 220, 20, 20, 0x808080, 8, 220, 20, 20, 0x808080, 0, 228, 20, 20, 0x808080, 0, 0,
                                     tpage(4, 0, 2), 0);
    EXPECT_EQ(px(0, 220), rgb15(20, 20, 20));
}

TEST_F(SwTexturedTriangles, ShadedTexturedInterpolatesModulationPerChannel) {
    // A constant texel (16, 16, 16) shows the modulation: red runs 0 -> 31 over a 16-wide
    // row (edge values are not truncated): at x = 8, 31 * 0.5 = 15.5 -> 15, so 16 * 15 / 16.
    for (int u = 0; u < 32; ++u) px(256 + u, 0) = rgb15(16, 16, 16);
    px(0, 240) = 0x1234;
    sw_draw_shaded_textured_triangle(0, 240, 0, 0, 0x000000, 16, 240, 0, 0, 0x0000F8, 0, 256, 0, 0, 0x000000, 0, 0,
                                     tpage(4, 0, 2), 0);
    EXPECT_EQ(px(8, 240), rgb15(15, 0, 0));
    EXPECT_EQ(px(0, 240), 0); // all channels modulated to 0: black, but drawn
}

} // namespace
} // namespace psx::test

namespace psx::test {
namespace {

// On very tall edges the 32.32 slope's rounding shows. Right edge from (1, top) to (0, top + D),
// left edge from (-50, top) to the same bottom vertex:
// - D = 2^22 + 1: the slope -2^32 / D = -1023.99976 units rounds away from zero to -1024, so
//   x(top + k) = (2^33 - 2048 - 1024 k) >> 32 is 1 up to k = 2^22 - 2 and 0 from k = 2^22 - 1,
//   although the exact crossing there is 2 / D > 0. The left edge gives 0 on both rows.
// - D = 2^30 + 1 (coordinates beyond 2^29): slope -3.9999999963 rounds to -4; x turns 0 at
//   k = 2^30 - 511.
// The row where x turns 0 is placed at VRAM row 100.
TEST_F(SwTriangles, TallEdgesRoundTheirSlopeAwayFromZero) {
    struct Case {
        int64_t d, k_zero;
    } cases[] = {{(int64_t{1} << 22) + 1, (int64_t{1} << 22) - 1}, {(int64_t{1} << 30) + 1, (int64_t{1} << 30) - 511}};
    for (const Case& c : cases) {
        fill_vram(0);
        const int top = static_cast<int>(100 - c.k_zero);
        sw_draw_flat_triangle(1, top, -50, top, 0, static_cast<int>(top + c.d), 0x7FFF);
        EXPECT_EQ(px(0, 99), 0x7FFF) << c.d;
        EXPECT_EQ(px(0, 100), 0) << c.d;
        EXPECT_EQ(count_not(0), 100) << c.d; // rows 0-99, one pixel each
    }
}

} // namespace
} // namespace psx::test

namespace psx::test {
namespace {

// Triangle (0, 0), (40, 0), (40, 40) with u = 0, 10, 10 and v = 0: u grows to the right
// (gradient 400 > 0), so the exclusive right edge never reaches texel 10 and the clamp
// rectangle becomes u 0-9. Pixel (39, 0) samples u = 9.75 + 0.484375 = 10.234375: near
// texel 10, neighbour 9 with weight 128 - 60 = 68.
TEST_F(SwTriangles, FilteredTriangleClampDropsTheColumnItNeverReaches) {
    px(256 + 9, 0) = rgb15(31, 0, 0);
    px(256 + 10, 0) = rgb15(0, 0, 31);
    for (int u = 0; u < 9; ++u) px(256 + u, 0) = rgb15(1, 1, 1);
    sw_set_texture_filter(1);
    const uint64_t src = gpu_pack_clut_page(0, 0, tpage(4, 0, 2));
    sw_draw_textured_triangle(0, 100, 0, 0, 40, 100, 10, 0, 40, 140, 10, 0, src);
    EXPECT_EQ(px(39, 100), rgb15(31, 0, 0)); // both taps clamped to texel 9
    // With perspective (even with equal weights) the clamp keeps the whole range:
    // red 31 * 68 / 256 = 8.2, blue 31 * 188 / 256 = 22.8.
    sw_set_perspective_triangle(1, 1.0f, 1.0f, 1.0f);
    sw_draw_textured_triangle(0, 200, 0, 0, 40, 200, 10, 0, 40, 240, 10, 0, src);
    EXPECT_EQ(px(39, 200), rgb15(8, 0, 22));
}

} // namespace
} // namespace psx::test

namespace psx::test {
namespace {

// A triangle whose texture is the row it draws: each pixel reads the texel its left
// neighbour has just written, so the first texel smears across the row.
TEST_F(SwTriangles, TexelsAreReadAfterEarlierPixelsOfTheSpanAreWritten) {
    for (int x = 0; x < 16; ++x) px(x, 0) = static_cast<uint16_t>(x + 1);
    // Row 0 spans x 1-8 with u = x - 1 (width 8: exact).
    sw_draw_textured_triangle(1, 0, 0, 0, 9, 0, 8, 0, 1, 8, 0, 8, gpu_pack_clut_page(0, 0, tpage(0, 0, 2)));
    for (int x = 1; x <= 8; ++x) EXPECT_EQ(px(x, 0), 1) << x;
    EXPECT_EQ(px(9, 0), 10);
}

// The pixel pipeline with a uniform perspective weight (1, 1, 1) computes the same texture
// coordinates as without perspective, through the pixel-by-pixel span; without it, spans
// are computed in blocks. Both must give the same VRAM for any triangle and state.
TEST_F(SwTriangles, PerspectiveOfOneMatchesTheAffineSpans) {
    uint32_t seed = 2024;
    auto next = [&](int range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
    };
    std::vector<uint16_t> texture(static_cast<size_t>(kW) * 256);
    for (uint16_t& t : texture) t = static_cast<uint16_t>(next(4) == 0 ? 0 : next(65536));
    for (int round = 0; round < 300; ++round) {
        std::vector<uint16_t> results[2];
        const int x[3] = {next(300) - 20, next(300) - 20, next(300) - 20};
        const int y[3] = {next(200) - 20 + 256, next(200) - 20 + 256, next(200) - 20 + 256};
        int u[3], v[3];
        for (int k = 0; k < 3; ++k) u[k] = next(256), v[k] = next(256);
        const uint32_t c[3] = {static_cast<uint32_t>(next(1 << 24)), static_cast<uint32_t>(next(1 << 24)),
                               static_cast<uint32_t>(next(1 << 24))};
        const uint16_t page = static_cast<uint16_t>(tpage(next(16), 0, next(3)) | (next(4) << 5));
        const uint16_t clut_x = static_cast<uint16_t>(next(64) * 16), clut_y = static_cast<uint16_t>(next(256));
        const int semi = next(2), mode = next(4), set_mask = next(2), check_mask = next(2), raw = next(2);
        const int shaded = next(2);
        const uint32_t window = next(3) == 0 ? static_cast<uint32_t>(next(1 << 20)) : 0;
        for (int pass = 0; pass < 2; ++pass) {
            std::copy(texture.begin(), texture.end(), vram.begin());
            for (int i = 0; i < 256 * kW; ++i) vram[256 * kW + i] = static_cast<uint16_t>(i * 40503u >> 3);
            sw_set_semi_transparency(semi, mode);
            sw_set_mask_bits(set_mask, check_mask);
            sw_set_texture_window(window);
            sw_set_color_modulation(c[0] & 0xFF, (c[0] >> 8) & 0xFF, c[0] >> 16, raw);
            if (pass == 1) sw_set_perspective_triangle(1, 1.0f, 1.0f, 1.0f);
            if (shaded) {
                sw_draw_shaded_textured_triangle(x[0], y[0], u[0], v[0], c[0], x[1], y[1], u[1], v[1], c[1], x[2], y[2],
                                                 u[2], v[2], c[2], clut_x, clut_y, page, raw);
            } else {
                sw_draw_textured_triangle(x[0], y[0], u[0], v[0], x[1], y[1], u[1], v[1], x[2], y[2], u[2], v[2],
                                          gpu_pack_clut_page(clut_x, clut_y, page));
            }
            results[pass] = vram;
        }
        ASSERT_EQ(results[0], results[1]) << "round " << round;
    }
}

} // namespace
} // namespace psx::test
