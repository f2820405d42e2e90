// Single pixels, transfers in and out, and display output.
#include "gpu/vram_dirty.h"
#include "sw_fixture.h"

namespace psx::test {
namespace {

using SwTransfers = SwRendererTest;

TEST_F(SwTransfers, PixelWriteAndReadKeepBit15AndWrap) {
    sw_renderer_set_scale(2);
    sw_vram_write(1024 + 3, 512 + 2, 0x8123);
    EXPECT_EQ(px(3, 2), 0x8123);
    EXPECT_EQ(sw_vram_read(3, 2), 0x8123);
    // Negative coordinates wrap as well: -1021 + 1024 = 3 and -510 + 512 = 2, the pixel written
    // above.
    EXPECT_EQ(sw_vram_read(-1021, -510), 0x8123);
    // At scale 2, native pixel (3, 2) owns columns 6-7 and rows 4-5 of the copy; column 8 already
    // belongs to its right neighbour.
    EXPECT_EQ(hires(6, 4), 0x8123);
    EXPECT_EQ(hires(7, 5), 0x8123);
    EXPECT_EQ(hires(8, 4), 0);
}

TEST_F(SwTransfers, TransferInWrapsColumnsAndMarksEachRow) {
    gpu_vram_dirty_set_tracking(1);
    // The mask is compared as a whole word below, so marks from earlier writes must be gone before
    // the transfer.
    gpu_vram_dirty_clear();
    std::vector<uint16_t> src(8 * 2);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint16_t>(0x8000 | (i + 1));
    // Each row fills columns 1020-1023 and continues at 0-3 of the same row; the second row starts
    // at src[8], value 0x8009.
    sw_vram_transfer_in(1020, 300, 8, 2, src.data());
    for (int row = 0; row < 2; ++row) {
        for (int k = 0; k < 8; ++k) EXPECT_EQ(px((1020 + k) & 1023, 300 + row), 0x8000 | (row * 8 + k + 1));
    }
    EXPECT_EQ(px(4, 300), 0);
    EXPECT_EQ(px(1019, 300), 0);
    // One bit per row, 64 rows per word: 300 / 64 = 4, and word 4 starts at row 256, so rows 300
    // and 301 are bits 44 and 45.
    EXPECT_EQ(gpu_vram_dirty_mask()[4], uint64_t{3} << (300 - 256));
}

TEST_F(SwTransfers, TransferInPlainRectangle) {
    const uint16_t src[6] = {1, 2, 3, 4, 5, 6};
    sw_vram_transfer_in(10, 20, 3, 2, src);
    EXPECT_EQ(px(10, 20), 1);
    EXPECT_EQ(px(12, 20), 3);
    EXPECT_EQ(px(10, 21), 4);
    EXPECT_EQ(px(12, 21), 6);
    EXPECT_EQ(count_not(0), 6);
    sw_vram_transfer_in(10, 20, 0, 2, src);
    sw_vram_transfer_in(10, 20, 3, -2, src);
    sw_vram_transfer_in(10, 20, 3, 2, nullptr);
    EXPECT_EQ(count_not(0), 6);
}

TEST_F(SwTransfers, WholeVramTransferRebuildsTheCopy) {
    sw_renderer_set_scale(2);
    std::vector<uint16_t> src(static_cast<size_t>(kW) * kH);
    // Bits 16-31 of the product scatter neighbouring values, so a shifted row or column shows up
    // as a mismatch.
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    sw_vram_transfer_in(0, 0, kW, kH, src.data());
    EXPECT_EQ(vram, src);
    for (int y = 0; y < 2 * kH; ++y) {
        for (int x = 0; x < 2 * kW; ++x) ASSERT_EQ(hires(x, y), src[static_cast<size_t>(y / 2) * kW + x / 2]);
    }
}

TEST_F(SwTransfers, PartialTransferAtScaleFillsBlocks) {
    sw_renderer_set_scale(3);
    const uint16_t src[2] = {0x1111, 0x2222};
    // The second pixel wraps to column 0. At scale 3, column 1023 covers 3069-3071, column 0
    // covers 0-2, and row 5 covers 15-17.
    sw_vram_transfer_in(1023, 5, 2, 1, src);
    EXPECT_EQ(hires(3069, 15), 0x1111);
    EXPECT_EQ(hires(3071, 17), 0x1111);
    EXPECT_EQ(hires(0, 15), 0x2222);
    EXPECT_EQ(hires(2, 17), 0x2222);
    EXPECT_EQ(hires(3, 15), 0);
}

TEST_F(SwTransfers, TransferOutWraps) {
    px(1023, 511) = 1;
    px(0, 511) = 2;
    px(1023, 0) = 3;
    px(0, 0) = 4;
    uint16_t out[4] = {};
    sw_vram_transfer_out(1023, 511, 2, 2, out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(out[3], 4);
}

TEST_F(SwTransfers, DisplayConversion) {
    // Red sits in the low five bits of a pixel but in bits 16-23 of the output. A channel c widens
    // to c << 3 | c >> 2, so 16 becomes 132 (0x84). Bit 15 does not reach the output: 0x8000 is
    // opaque black.
    struct Case {
        uint16_t pixel;
        uint32_t argb;
    } cases[] = {
        {0x7FFF, 0xFFFFFFFF}, {0x001F, 0xFFFF0000}, {0x8000, 0xFF000000}, {0x03E0, 0xFF00FF00},
        {0x7C00, 0xFF0000FF}, {0x0421, 0xFF080808}, {0x4210, 0xFF848484}, {0xFFFF, 0xFFFFFFFF},
    };
    for (int i = 0; i < 8; ++i) px(i, 0) = cases[i].pixel;
    uint32_t out[8] = {};
    EXPECT_EQ(sw_render_display(out, sizeof out, 0, 0, 8, 1), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], cases[i].argb) << std::hex << cases[i].pixel;
}

TEST_F(SwTransfers, DisplayHonoursPitchAndWraps) {
    px(1023, 511) = 0x001F;
    px(0, 0) = 0x7C00;
    uint32_t out[2 * 4];
    std::fill(std::begin(out), std::end(out), 0x12345678u);
    // The pitch is in bytes: 16 bytes are four pixels, so the second row starts at out[4] and
    // out[5] is VRAM (0, 0), wrapped in both directions. The result counts pixels written, 2 * 2.
    EXPECT_EQ(sw_render_display(out, 4 * 4, 1023, 511, 2, 2), 4);
    EXPECT_EQ(out[0], 0xFFFF0000u);
    EXPECT_EQ(out[2], 0x12345678u); // beyond the width: untouched
    EXPECT_EQ(out[5], 0xFF0000FFu);
    EXPECT_EQ(sw_render_display(out, 16, 0, 0, 0, 2), 0);
    EXPECT_EQ(sw_render_display(out, 16, 0, 0, 2, -1), 0);
}

TEST_F(SwTransfers, HiresDisplayAtScaleOneEqualsNative) {
    for (int x = 0; x < 16; ++x) px(x, 3) = static_cast<uint16_t>(x * 2049);
    uint32_t a[16 * 2], b[16 * 2];
    EXPECT_EQ(sw_render_display(a, 64, 0, 3, 16, 2), 32);
    EXPECT_EQ(sw_render_display_hires(b, 64, 0, 3, 16, 2), 32);
    EXPECT_TRUE(std::equal(std::begin(a), std::end(a), std::begin(b)));
}

TEST_F(SwTransfers, HiresDisplayReadsTheCopy) {
    sw_renderer_set_scale(2);
    sw_vram_write(1, 1, 0x001F);
    uint32_t out[4 * 4] = {};
    // Size is given in native pixels but the output is scaled: 2 x 2 becomes 4 x 4, so the pitch
    // must hold four pixels. Native (1, 1) lands in rows and columns 2-3.
    EXPECT_EQ(sw_render_display_hires(out, 16, 0, 0, 2, 2), 16);
    EXPECT_EQ(out[0], 0xFF000000u);
    EXPECT_EQ(out[2 * 4 + 2], 0xFFFF0000u);
    EXPECT_EQ(out[3 * 4 + 3], 0xFFFF0000u);
    EXPECT_EQ(sw_render_display_hires(out, 16, 0, 0, 0, 2), 0);
}

} // namespace
} // namespace psx::test
