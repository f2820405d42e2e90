// VRAM dirty rows as the renderer marks them.
#include "gpu/vram_dirty.h"
#include "sw_fixture.h"

namespace psx::test {
namespace {

// Checks which of the 512 VRAM rows are marked dirty by direct calls and by software drawing. The
// mask is global and turning tracking on marks every row, so SetUp clears it afterwards and each
// test starts with no row marked. Tests then draw and compare single rows and the total, which
// also exposes rows marked by mistake.
class SwDirtyRows : public SwRendererTest {
  protected:
    void SetUp() override {
        SwRendererTest::SetUp();
        gpu_vram_dirty_set_tracking(1);
        gpu_vram_dirty_clear();
    }
    // Each mask word holds 64 rows: row 510 is bit 62 of word 7.
    bool dirty(int row) const { return (gpu_vram_dirty_mask()[row >> 6] >> (row & 63)) & 1; }
    int dirty_count() const {
        int n = 0;
        for (int r = 0; r < 512; ++r) n += dirty(r);
        return n;
    }
};

TEST_F(SwDirtyRows, TurningTrackingOnMarksEverything) {
    gpu_vram_dirty_set_tracking(0);
    EXPECT_EQ(gpu_vram_dirty_tracking(), 0);
    gpu_vram_dirty_set_tracking(1);
    EXPECT_EQ(dirty_count(), 512);
    gpu_vram_dirty_clear();
    EXPECT_EQ(dirty_count(), 0);
}

TEST_F(SwDirtyRows, MarkRectWrapsAndIgnoresEmptyRects) {
    gpu_vram_dirty_mark_rect(0, 510, 5, 3);
    EXPECT_TRUE(dirty(510));
    EXPECT_TRUE(dirty(511));
    EXPECT_TRUE(dirty(0));
    EXPECT_EQ(dirty_count(), 3);
    gpu_vram_dirty_mark_rect(0, 100, 5, 0);
    gpu_vram_dirty_mark_rect(0, 100, 0, 5);
    EXPECT_EQ(dirty_count(), 3);
    gpu_vram_dirty_mark_rect(0, 100, 1, 512);
    EXPECT_EQ(dirty_count(), 512);
}

// The triangle's bottom row 14 is excluded, giving 4 rows, while the line includes both ends. With
// the rectangle and the single pixel that makes 4 + 2 + 1 + 1 = 8.
TEST_F(SwDirtyRows, DrawingMarksTheRowsItWrites) {
    sw_draw_flat_triangle(0, 10, 4, 10, 0, 14, 0x7FFF);
    sw_draw_line(0, 20, 0, 21, 0x7FFF);
    sw_draw_flat_rect(0, 30, 2, 1, 0x7FFF);
    sw_vram_write(0, 40, 1);
    for (int r : {10, 11, 12, 13, 20, 21, 30, 40}) EXPECT_TRUE(dirty(r)) << r;
    EXPECT_EQ(dirty_count(), 8);
}

TEST_F(SwDirtyRows, RowsWhoseEveryPixelIsMaskedStayClean) {
    // Bit 15 protects these pixels once mask checking is on. Row 51 has no such pixels, so the
    // same rectangle marks it.
    for (int x = 0; x < 8; ++x) px(x, 50) = 0x8000;
    sw_set_mask_bits(0, 1);
    sw_draw_flat_rect(0, 50, 8, 2, 0x7FFF);
    EXPECT_FALSE(dirty(50));
    EXPECT_TRUE(dirty(51));
}

TEST_F(SwDirtyRows, HighResolutionWritesMarkNothing) {
    sw_renderer_set_scale(2);
    gpu_vram_dirty_clear();
    sw_set_draw_area(0, 0, 1023, 511);
    // The 16.16 position puts the scaled copy at y 100 to 104, yet only the integer triangle's
    // rows 0 to 3 are marked.
    sw_set_precise_triangle(1, 0, 100 << 16, 4 << 16, 100 << 16, 0, 104 << 16);
    sw_draw_flat_triangle(0, 0, 4, 0, 0, 4, 0x7FFF); // the copy draws it at rows 200-207
    EXPECT_EQ(dirty_count(), 4);
    EXPECT_FALSE(dirty(100));
}

TEST_F(SwDirtyRows, NothingIsMarkedWithoutTracking) {
    gpu_vram_dirty_set_tracking(0);
    sw_draw_flat_rect(0, 0, 4, 4, 0x7FFF);
    sw_fill_rect(0, 10, 4, 4, 1);
    EXPECT_EQ(dirty_count(), 0);
}

} // namespace
} // namespace psx::test
