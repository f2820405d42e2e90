// VRAM fills and copies: wrapping, mask handling, the high-resolution copy and widths that
// the row buffer cannot hold.
#include "gpu/vram_dirty.h"
#include "sw_fixture.h"

namespace psx::test {
namespace {

using SwFill = SwRendererTest;

TEST_F(SwFill, WrapsAndIgnoresDrawingAreaAndMask) {
    // Each of these settings would alter an ordinary draw: clipping would drop it, set-mask would
    // store 0x8123, and check-mask would spare row 7, which is preloaded with bit 15.
    sw_set_draw_area(500, 500, 510, 510);
    sw_set_mask_bits(1, 1);
    sw_set_semi_transparency(1, 1);
    for (int x = 0; x < kW; ++x) px(x, 7) = 0x8000;
    sw_fill_rect(1020, 6, 8, 2, 0x0123);
    for (int y = 5; y <= 8; ++y) {
        for (int x = 0; x < kW; ++x) {
            // 1020 + 8 passes 1023, so columns 0-3 of the same row are filled too.
            const bool filled = (y == 6 || y == 7) && (x >= 1020 || x <= 3);
            const uint16_t old = y == 7 ? 0x8000 : 0;
            ASSERT_EQ(px(x, y), filled ? 0x0123 : old) << x << "," << y;
        }
    }
}

TEST_F(SwFill, WrapsRowsAtTheBottom) {
    sw_fill_rect(0, 510, 1, 4, 0x7FFF);
    EXPECT_EQ(px(0, 510), 0x7FFF);
    EXPECT_EQ(px(0, 511), 0x7FFF);
    EXPECT_EQ(px(0, 0), 0x7FFF);
    EXPECT_EQ(px(0, 1), 0x7FFF);
    EXPECT_EQ(px(0, 2), 0);
    EXPECT_EQ(count_not(0), 4);
}

TEST_F(SwFill, StoresTheValueRaw) {
    sw_fill_rect(0, 0, 1, 1, 0x8123);
    EXPECT_EQ(px(0, 0), 0x8123);
}

TEST_F(SwFill, OversizedAndEmptyFills) {
    sw_fill_rect(5, 5, 0, 10, 0x7FFF);
    sw_fill_rect(5, 5, 10, -1, 0x7FFF);
    EXPECT_EQ(count_not(0), 0);
    sw_fill_rect(-3, -3, 5000, 5000, 0x1111);
    EXPECT_EQ(count_not(0x1111), 0);
}

TEST_F(SwFill, KeepsTheCopyInStep) {
    sw_renderer_set_scale(2);
    sw_fill_rect(1023, 511, 2, 2, 0x0042);
    // Wraps in the copy too: blocks at (2046, 1022), (0, 1022), (2046, 0), (0, 0).
    for (int y : {1022, 1023, 0, 1}) {
        for (int x : {2046, 2047, 0, 1}) EXPECT_EQ(hires(x, y), 0x0042) << x << "," << y;
    }
    EXPECT_EQ(hires(2, 0), 0);
    EXPECT_EQ(hires(0, 2), 0);
}

TEST_F(SwFill, MarksItsRowsDirty) {
    gpu_vram_dirty_set_tracking(1);
    gpu_vram_dirty_clear();
    sw_fill_rect(0, 62, 4, 3, 1);
    // One bit stands for one row, 64 rows to a word: rows 62 and 63 are the top two bits of word
    // 0, and row 64 is bit 0 of word 1.
    EXPECT_EQ(gpu_vram_dirty_mask()[0], uint64_t{3} << 62);
    EXPECT_EQ(gpu_vram_dirty_mask()[1], 1u);
}

using SwCopy = SwRendererTest;

TEST_F(SwCopy, DownwardOverlapRepeatsTheSourceRow) {
    for (int x = 0; x < 8; ++x) {
        for (int y = 10; y < 14; ++y) px(x, y) = static_cast<uint16_t>(y * 16 + x);
    }
    // Rows are copied from the top down, so row 11 already holds row 10 when it is read as the
    // source of row 12, and row 10 spreads to all three destination rows.
    sw_copy_rect(0, 10, 0, 11, 8, 3);
    for (int y = 10; y <= 13; ++y) {
        for (int x = 0; x < 8; ++x) EXPECT_EQ(px(x, y), 10 * 16 + x) << x << "," << y;
    }
}

TEST_F(SwCopy, CopyWithinARowMoves) {
    for (int x = 0; x < 6; ++x) px(x, 0) = static_cast<uint16_t>(x + 1);
    sw_copy_rect(0, 0, 1, 0, 4, 1);
    // The source pixels are read before they are overwritten. Copying one pixel at a time from the
    // left would give 1, 1, 1, 1, 1, 6.
    const uint16_t want[6] = {1, 1, 2, 3, 4, 6};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(px(x, 0), want[x]) << x;
}

TEST_F(SwCopy, WrapsSourceAndDestination) {
    px(1022, 511) = 1;
    px(1023, 511) = 2;
    px(0, 511) = 3;
    sw_copy_rect(1022, 511, 1023, 0, 3, 1);
    EXPECT_EQ(px(1023, 0), 1);
    EXPECT_EQ(px(0, 0), 2);
    EXPECT_EQ(px(1, 0), 3);
}

TEST_F(SwCopy, CheckMaskProtectsVramAndCopy) {
    sw_renderer_set_scale(2);
    px(0, 0) = 0x0011;
    px(1, 0) = 0x0022;
    px(1, 5) = 0x8099;
    // The px writes reach VRAM alone. Rebuilding the copy gives it the marked pixel as well;
    // without that, its block would be overwritten.
    upload_vram();
    sw_set_mask_bits(1, 1);
    sw_copy_rect(0, 0, 0, 5, 2, 1);
    EXPECT_EQ(px(0, 5), 0x8011);
    EXPECT_EQ(px(1, 5), 0x8099);
    EXPECT_EQ(hires(0, 10), 0x8011);
    EXPECT_EQ(hires(1, 11), 0x8011);
    EXPECT_EQ(hires(2, 10), 0x8099);
    EXPECT_EQ(hires(3, 11), 0x8099);
}

TEST_F(SwCopy, CopiesTheHighResolutionBand) {
    sw_renderer_set_scale(2);
    // Detail that only exists in the copy (one sub-pixel of the block) is carried along.
    sw_draw_flat_triangle(0, 0, 1, 0, 0, 1, 0x7FFF);      // one VRAM pixel
    // Coordinates are 16.16 fixed point, so 32768 is half a VRAM pixel, which is one copy pixel at
    // scale 2.
    sw_set_precise_triangle(1, 0, 0, 32768, 0, 0, 32768); // a half-pixel triangle in the copy
    sw_draw_flat_triangle(0, 0, 1, 0, 0, 1, 0x001F);
    EXPECT_EQ(hires(0, 0), 0x001F);
    EXPECT_EQ(hires(1, 0), 0x7FFF);
    // Rebuilding the destination block from VRAM would give four equal pixels; the mixed block
    // shows that the copy moves its own band.
    sw_copy_rect(0, 0, 10, 20, 1, 1);
    EXPECT_EQ(hires(20, 40), 0x001F);
    EXPECT_EQ(hires(21, 40), 0x7FFF);
    EXPECT_EQ(hires(20, 41), 0x7FFF);
}

TEST_F(SwCopy, WidthsBeyondOneRowAreRefused) {
    for (int x = 0; x < kW; ++x) px(x, 0) = static_cast<uint16_t>(x + 1);
    const std::vector<uint16_t> before = vram;
    sw_copy_rect(0, 0, 0, 1, 1025, 1);
    // 1 << 30 pixels of two bytes make 2^31 bytes, more than a 32-bit int holds, so this width
    // also covers overflow in a size calculation.
    sw_copy_rect(0, 0, 0, 1, 1 << 30, 4);
    sw_copy_rect(0, 0, 0, 1, 0, 4);
    sw_copy_rect(0, 0, 0, 1, 4, -1);
    EXPECT_EQ(vram, before);
    sw_copy_rect(0, 0, 0, 1, 1024, 1);
    for (int x = 0; x < kW; ++x) ASSERT_EQ(px(x, 1), x + 1);
}

TEST_F(SwCopy, MarksEachDestinationRow) {
    gpu_vram_dirty_set_tracking(1);
    gpu_vram_dirty_clear();
    sw_copy_rect(0, 0, 0, 100, 4, 2);
    // Rows 100 and 101 are bits 36 and 37 of word 1, which starts at row 64.
    EXPECT_EQ(gpu_vram_dirty_mask()[1], uint64_t{3} << 36);
}

} // namespace
} // namespace psx::test
