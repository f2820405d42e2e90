// The reference-model drawing path against hand-worked pixels and costs: texture and CLUT
// cache misses, the console's 4 x 4 dither matrix, flipped sprites, fills rounded to 16
// pixels, copies in 128-pixel chunks, and the cache section's validation.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gpu/sw/source_draw.h"
#include "sw_fixture.h"

namespace {

using psx::test::kW;
using psx::test::rgb15;
using psx::test::tpage;

// Each test puts texels and CLUT entries straight into VRAM through px, draws through the triangle
// or block helper, and then compares pixels and the reported cost. The texture cache lives on
// between the draws of a test, so a second cost depends on what the first draw loaded and on the
// sw_source_texture_control calls in between. SetUp must run the base fixture first and then open
// the whole 1024 x 512 drawing area, since several tests draw far from the origin. The refusal
// test calls the draw functions directly, because both helpers expect a return value of 1.
class SourceDraw : public psx::test::SwRendererTest {
  public:
    void SetUp() override {
        SwRendererTest::SetUp();
        sw_set_draw_area(0, 0, 1023, 511);
        sw_source_texture_control(0, 0);
    }

    uint32_t triangle(const int32_t xs[3], const int32_t ys[3], const uint32_t colours[3], int shaded, int dither,
                      const SourceTextureInfo* tex) {
        // Starts at a value no test expects, so a cost the call fails to write shows up as a
        // mismatch.
        uint32_t cost = 99;
        EXPECT_EQ(sw_draw_source_triangle(xs, ys, colours, shaded, dither, 0, 0, tex, &cost), 1);
        return cost;
    }
    // Takes the words by value because cmd.words points into this vector, which has to live until
    // the draw call returns. At least two words are needed, as words[1] is read for the position.
    uint32_t block(std::vector<uint32_t> words, uint32_t draw_mode = 0) {
        SourceBlockCommand cmd{};
        cmd.words = words.data();
        cmd.draw_mode = draw_mode;
        // Sign-extends an 11-bit coordinate: the shift puts bit 10 into the sign bit of an int16_t
        // and the shift back copies it down. 0x7FF becomes 0xFFE0, which is -32, and then -1.
        cmd.x = static_cast<int16_t>(words[1] << 5) >> 5;
        cmd.y = static_cast<int16_t>((words[1] >> 16) << 5) >> 5;
        cmd.area_right = 1023;
        cmd.area_bottom = 511;
        uint32_t cost = 99;
        EXPECT_EQ(sw_draw_source_block(&cmd, &cost), 1);
        return cost;
    }
};

TEST_F(SourceDraw, AFourBitTriangleInOneSpanCostsOneLineAndTheClutThenNothing) {
    // 4-bit page at column 512; texel u on row 5 holds index u + 1.
    for (int u = 0; u < 16; ++u) {
        uint16_t& w = px(512 + u / 4, 5);
        // Four texels share a 16-bit word, lowest first: u = 5 lands in column 513, shifted left
        // by 4, with index 6.
        w = static_cast<uint16_t>(w | ((u + 1) << (4 * (u % 4))));
    }
    // Red rises and green falls with the index, so a lookup that is off by one changes the pixel.
    for (int i = 0; i < 16; ++i) px(i, 480) = static_cast<uint16_t>(rgb15(i, 31 - i, 3) | 0x8000);
    SourceTextureInfo tex{};
    tex.u[1] = 8; // u runs 0..7 across the rows
    // The same v at all three vertices makes every row sample texture row 5, so one cache line
    // serves the whole triangle.
    tex.v[0] = tex.v[1] = tex.v[2] = 5;
    tex.texture_page = tpage(8, 0, 0);
    tex.clut = static_cast<uint16_t>(480 << 6);
    tex.raw = 1;
    tex.load_clut = 1;
    const int32_t xs[3] = {0, 8, 0}, ys[3] = {100, 100, 108};
    const uint32_t colours[3] = {0x808080, 0x808080, 0x808080};
    // 16 for the CLUT entries plus 4 for one line. A line holds four 16-bit words, which is
    // sixteen 4-bit texels, so u = 0 to 7 needs no second line.
    EXPECT_EQ(triangle(xs, ys, colours, 0, 0, &tex), 16u + 4u);
    EXPECT_EQ(px(3, 102), rgb15(4, 27, 3) | 0x8000); // u = 3: index 4
    EXPECT_EQ(px(0, 107), rgb15(1, 30, 3) | 0x8000);
    EXPECT_EQ(px(1, 107), 0u); // row 107 is one pixel wide
    // load_clut is still 1, yet the CLUT is not paid for again because its key has not changed.
    EXPECT_EQ(triangle(xs, ys, colours, 0, 0, &tex), 0u);
}

TEST_F(SourceDraw, DitherSubtractsFourAtTheMatrixOriginAndNeverTouchesFlatUntexturedTriangles) {
    const int32_t xs[3] = {0, 16, 0}, ys[3] = {0, 0, 16};
    // 96 is an exact multiple of 8, so the smallest subtraction drops the 5-bit result to 11,
    // while an addition of up to 7 leaves it at 12.
    const uint32_t grey[3] = {0x606060, 0x606060, 0x606060}; // 96 per channel: 12 after the reduction
    triangle(xs, ys, grey, 1, 1, nullptr);
    EXPECT_EQ(px(0, 0), rgb15(11, 11, 11)); // 96 - 4 = 92
    EXPECT_EQ(px(1, 0), rgb15(12, 12, 12)); // + 0
    EXPECT_EQ(px(2, 0), rgb15(11, 11, 11)); // - 3
    EXPECT_EQ(px(0, 1), rgb15(12, 12, 12)); // + 2
    EXPECT_EQ(px(1, 1), rgb15(11, 11, 11)); // - 2

    // Clears the dithered pixels, so the next checks can pass on the second triangle alone.
    fill_vram(0);
    triangle(xs, ys, grey, 0, 1, nullptr);
    EXPECT_EQ(px(0, 0), rgb15(12, 12, 12));
    EXPECT_EQ(px(1, 1), rgb15(12, 12, 12));
}

TEST_F(SourceDraw, TriangleRowsStopBeforeTheBottomVertexAndHonourTheDrawingArea) {
    const int32_t xs[3] = {0, 10, 0}, ys[3] = {0, 0, 10};
    // An unshaded triangle takes its colour from the first entry; the zeros would lower the count
    // of 55 if they were blended in.
    const uint32_t white[3] = {0xF8F8F8, 0, 0};
    triangle(xs, ys, white, 0, 0, nullptr);
    // Row y covers x = 0 .. 9 - y: 55 pixels, none on row 10.
    EXPECT_EQ(count_not(0), 55);
    EXPECT_NE(px(9, 0), 0u);
    EXPECT_EQ(px(10, 0), 0u);
    EXPECT_EQ(px(0, 10), 0u);
    fill_vram(0);
    sw_set_draw_area(2, 2, 5, 3);
    triangle(xs, ys, white, 0, 0, nullptr);
    // The area's corners are inclusive: columns 2 to 5 on rows 2 and 3. Those rows reach x = 7 and
    // x = 6, so 4 x 2 pixels are filled.
    EXPECT_EQ(count_not(0), 8);
}

TEST_F(SourceDraw, AFlipXSpriteSamplesLeftwardsFromTheOddTexel) {
    // 15-bit page at column 512: texel u of row 7 is u itself with the mask bit.
    for (int u = 0; u < 64; ++u) px(512 + u, 7) = static_cast<uint16_t>(u | 0x8000);
    // Bit 12 of the draw mode turns on the horizontal flip.
    const uint32_t draw_mode = tpage(8, 0, 2) | (1u << 12);
    // The flipped sprite starts at 0x21, the start texel with its lowest bit set, and steps down:
    // column 115 is 15 steps on, at 0x12.
    block({0x7D808080u, (300u << 16) | 100u, 0x0720u}, draw_mode); // 16 x 16, raw, tu 0x20, tv 7
    EXPECT_EQ(px(100, 300), 0x21u | 0x8000);
    EXPECT_EQ(px(101, 300), 0x20u | 0x8000);
    EXPECT_EQ(px(102, 300), 0x1Fu | 0x8000);
    EXPECT_EQ(px(115, 300), 0x12u | 0x8000);
    // Without the flip the same sprite starts at tu.
    block({0x7D808080u, (320u << 16) | 100u, 0x0720u}, tpage(8, 0, 2));
    EXPECT_EQ(px(100, 320), 0x20u | 0x8000);
    EXPECT_EQ(px(101, 320), 0x21u | 0x8000);
}

TEST_F(SourceDraw, AFillRoundsItsWidthUpAndItsLeftEdgeDownToSixteen) {
    // Left edge 0x25 goes down to 0x20 and width 1 goes up to 16, so columns 0x20 to 0x2F are
    // filled. The colour has blue in its top byte: 0xF8 >> 3 is 31.
    block({0x02F80000u, (40u << 16) | 0x25u, (1u << 16) | 1u});
    for (int x = 0x20; x < 0x30; ++x) EXPECT_EQ(px(x, 40), rgb15(0, 0, 31)) << x;
    EXPECT_EQ(px(0x1F, 40), 0u);
    EXPECT_EQ(px(0x30, 40), 0u);
    EXPECT_EQ(count_not(0), 16);
}

TEST_F(SourceDraw, ACopyReadsEachChunkAfterThePreviousChunkWasWritten) {
    for (int x = 0; x < 400; ++x) px(x, 10) = static_cast<uint16_t>(x + 1);
    // Moves 300 pixels one column to the right within the same row, so source and destination
    // overlap. The first chunk overwrites column 128 with old column 127, and the second chunk
    // then reads that 128 instead of the original 129.
    block({0x80000000u, 10u << 16, (10u << 16) | 1u, (1u << 16) | 300u});
    for (int x = 1; x <= 128; ++x) ASSERT_EQ(px(x, 10), x) << x; // old columns 0-127
    EXPECT_EQ(px(129, 10), 128u);                                // the new column 128
    EXPECT_EQ(px(0, 10), 1u);
}

TEST_F(SourceDraw, LinesAreDrawnTheSameWhicheverEndComesFirst) {
    block({0x40F8F8F8u, (5u << 16) | 2u, (8u << 16) | 9u});
    // A copy is needed because fill_vram overwrites the buffer before the second line is drawn.
    std::vector<uint16_t> forward(vram);
    fill_vram(0);
    block({0x40F8F8F8u, (8u << 16) | 9u, (5u << 16) | 2u});
    EXPECT_EQ(vram, forward);
    EXPECT_EQ(count_not(0), 8); // 7 steps along x: 8 pixels
    EXPECT_NE(px(2, 5), 0u);
    EXPECT_NE(px(9, 8), 0u);
}

TEST_F(SourceDraw, EnhancedStateRefusesBothOperations) {
    sw_set_precise_triangle(1, 0, 0, 0, 0, 0, 0);
    const int32_t xs[3] = {0, 10, 0}, ys[3] = {0, 0, 10};
    const uint32_t white[3] = {0xFFFFFF, 0, 0};
    // Preset to a nonzero value so that the check for 0 proves a refused call still writes the
    // cost.
    uint32_t cost = 5;
    EXPECT_EQ(sw_draw_source_triangle(xs, ys, white, 0, 0, 0, 0, nullptr, &cost), 0);
    EXPECT_EQ(cost, 0u);
    const uint32_t fill[] = {0x02FFFFFFu, 0, 0x00010010u};
    SourceBlockCommand cmd{};
    cmd.words = fill;
    EXPECT_EQ(sw_draw_source_block(&cmd, &cost), 0);
    EXPECT_EQ(count_not(0), 0);
}

TEST_F(SourceDraw, TexturePageChangesInvalidateTheCacheExceptBetweenEightAndFifteenBits) {
    SourceTextureInfo tex{};
    tex.u[1] = 8;
    // The triangle itself keeps this page throughout; whether its lines survive is decided by the
    // control calls between the draws.
    tex.texture_page = tpage(8, 0, 2);
    tex.raw = 1;
    for (int u = 0; u < 8; ++u) px(512 + u, 0) = 0x8001;
    sw_source_texture_control(3, tpage(8, 0, 2));
    const int32_t xs[3] = {0, 8, 0}, ys[3] = {100, 100, 108};
    const uint32_t c[3] = {0x808080, 0x808080, 0x808080};
    EXPECT_EQ(triangle(xs, ys, c, 0, 0, &tex), 8u); // two lines of four 15-bit texels
    sw_source_texture_control(5, tpage(8, 0, 1));   // to 8-bit: lines kept
    EXPECT_EQ(triangle(xs, ys, c, 0, 0, &tex), 0u);
    sw_source_texture_control(3, tpage(9, 0, 2)); // another page: lines dropped
    EXPECT_EQ(triangle(xs, ys, c, 0, 0, &tex), 8u);
    sw_source_texture_control(2, 0); // a VRAM write
    EXPECT_EQ(triangle(xs, ys, c, 0, 0, &tex), 8u);
}

TEST_F(SourceDraw, TheCacheSectionIsRefusedWholeWhenAnyFieldIsOutOfRange) {
    // Some cache content: a 4-bit triangle loads the CLUT and a line.
    SourceTextureInfo tex{};
    tex.u[1] = 8;
    tex.texture_page = tpage(8, 0, 0);
    tex.clut = 0x40;
    tex.load_clut = 1;
    const int32_t xs[3] = {0, 8, 0}, ys[3] = {100, 100, 108};
    const uint32_t c[3] = {0x808080, 0x808080, 0x808080};
    triangle(xs, ys, c, 0, 0, &tex);
    // The buffers below are sized by hand, so the test has to stop here if the section is larger
    // than they are.
    ASSERT_EQ(sw_source_texture_snapshot_bytes(), 4624u);
    std::vector<uint8_t> before(4624), other(4624), after(4624);
    sw_source_texture_snapshot_write(before.data());
    EXPECT_EQ(before[4608], 0x40); // CLUT key
    EXPECT_EQ(before[4612], 16);   // 16 entries

    // Differs from the live cache in a valid field, so applying any part of it becomes visible.
    other = before;
    other[4608] = 0x41; // another CLUT key: valid
    EXPECT_EQ(sw_source_texture_snapshot_read(other.data(), 4624, 0), 1);
    sw_source_texture_snapshot_write(after.data());
    EXPECT_EQ(after, before); // apply 0 changes nothing

    struct Case {
        const char* what;
        // Byte offset into the section: cache lines take 16 bytes each, and four 4-byte fields
        // start at 4608. Values are little-endian, so 0x08 in the third byte of a tag adds
        // 0x80000, which is 1024 x 512, one past the last VRAM pixel.
        size_t offset;
        uint8_t value;
    } cases[] = {
        {"line valid 2", 7 * 16 + 12, 2}, {"tag past VRAM", 3 * 16 + 2, 0x08}, {"CLUT count 17", 4612, 17},
        {"CLUT valid 2", 4616, 2},        {"page bit 5", 4620, 0x20},          {"key 0x10000", 4610, 1},
    };
    for (const Case& k : cases) {
        // Built from the changed section rather than from before: if a refusal came after a
        // partial load, the key 0x41 would appear in after.
        std::vector<uint8_t> bad = other;
        bad[k.offset] = k.value;
        EXPECT_EQ(sw_source_texture_snapshot_read(bad.data(), 4624, 1), 0) << k.what;
        sw_source_texture_snapshot_write(after.data());
        EXPECT_EQ(after, before) << k.what;
    }
    // One byte short is refused even though the contents are valid.
    EXPECT_EQ(sw_source_texture_snapshot_read(other.data(), 4623, 1), 0);
    EXPECT_EQ(sw_source_texture_snapshot_read(other.data(), 4624, 1), 1);
    sw_source_texture_snapshot_write(after.data());
    EXPECT_EQ(after, other);
}

} // namespace
