// The 24-bit scanout, its movie and span guards, and display pixels through the screen model.
#include <cstdlib>

#include "devices/mdec/mdec.h"
#include "gpu/color_lut.h"
#include "gpu/depth24.h"
#include "gpu/display_pixels.h"
#include "gpu/gpu_state.h"
#include "gpu_fixture.h"
#include "machine/clock/guest_clock.h"

namespace gpu_test {
namespace {

// Opaque alpha with no colour, which also serves as the alpha part when a pixel is put together.
constexpr uint32_t kBlack = 0xFF000000u;

// Byte b of a VRAM row taken as 2048 little-endian bytes.
void put_byte(int row, int b, uint8_t v) {
    // Two bytes share each 16-bit VRAM word, the even one in the low half. Byte 3 is the high half
    // of word 1, and the other half must be kept.
    uint16_t& p = vram[row * 1024 + b / 2];
    p = static_cast<uint16_t>((b & 1) ? (p & 0x00FF) | v << 8 : (p & 0xFF00) | v);
}
// Row bytes hold their own index (mod 251) plus the row, so every pixel differs.
void fill_rows(int first, int count) {
    for (int y = first; y < first + count; ++y)
        for (int b = 0; b < 2048; ++b) put_byte(y, b, static_cast<uint8_t>((b + y) % 251));
}
// Builds the pixel from the fill pattern without reading VRAM. The three bytes are red, green,
// blue: row 10 at byte 0 holds 10, 11, 12 and gives 0xFF0A0B0C.
uint32_t expected_pixel(int row, int b) {
    auto at = [&](int k) { return static_cast<uint32_t>((k + row) % 251); };
    return kBlack | at(b) << 16 | at(b + 1) << 8 | at(b + 2);
}

GpuDisplayInfo info_at(uint32_t x, uint32_t y) {
    GpuDisplayInfo info{};
    info.vram_x = x;
    info.vram_y = y;
    info.depth24 = 1;
    return info;
}

// A colour decode now: the MDEC reports a movie playing.
void decode_one_macroblock() {
    // The low part, 6, is the number of parameter words, which the loop then supplies.
    mdec_write(0x1F801820u, (1u << 29) | (3u << 27) | 6u);
    // After these words, the data port is read until both status bits clear, so no output is left
    // waiting.
    for (int i = 0; i < 6; ++i) mdec_write(0x1F801820u, 0xFE000000u);
    while (mdec_read(0x1F801824u) & (1u << 27 | 1u << 30)) (void)mdec_read(0x1F801820u);
}

class DisplayPixelsTest : public GpuTest {
  protected:
    void SetUp() override {
        GpuTest::SetUp();
        unsetenv("PSX_SCREEN");
        // Passing through 1 makes the last call a real change to 0, even if the kind was 0
        // already. PSX_SCREEN is cleared first because it would override the kind.
        gpu_set_screen_kind(1);
        gpu_set_screen_kind(0);
    }
    void TearDown() override {
        unsetenv("PSX_SCREEN");
        gpu_set_screen_kind(1);
        gpu_set_screen_kind(0);
        GpuTest::TearDown();
    }
};

TEST_F(DisplayPixelsTest, RowConversionStopsAtTheEndOfTheVramRow) {
    gp1(0x08000010); // 24-bit
    fill_rows(10, 1);
    struct Case {
        uint32_t vram_x;
        int converted;
    };
    // At x 800 the row has 2048 - 1600 = 448 bytes left, which is 149 whole pixels and one spare
    // byte. At 1023 only 2 bytes remain, too few for a pixel.
    for (const Case& c : {Case{0, 640}, Case{800, 149}, Case{1023, 0}}) {
        SCOPED_TRACE(c.vram_x);
        // The filler shows that pixels past the end are written as black and not merely skipped.
        std::vector<uint32_t> out(640, 0x12345678u);
        const GpuDisplayInfo info = info_at(c.vram_x, 10);
        gpu_depth24_present_row(&info, 0, out.data(), 640);
        for (int i = 0; i < 640; ++i) {
            const uint32_t want = i < c.converted ? expected_pixel(10, static_cast<int>(2 * c.vram_x) + 3 * i) : kBlack;
            ASSERT_EQ(out[i], want) << "pixel " << i;
        }
    }
}

TEST_F(DisplayPixelsTest, DuringAMovieOnlyUploadedRowsShow) {
    gp1(0x08000010);
    decode_one_macroblock();
    ASSERT_TRUE(mdec_recently_active(10));
    // A 24-bit upload of 2 rows at y 20 (as 16-bit pixels: 3 words wide, 2 high).
    gp0({0xA0000000u, (20u << 16) | 0u, (2u << 16) | 6u});
    // 6 x 2 pixels of 16 bits make 12 halfwords, sent as 6 words.
    for (int i = 0; i < 6; ++i) gp0({0x11223344u});
    const GpuDisplayInfo info = info_at(0, 19);
    std::vector<uint32_t> out(4);
    gpu_depth24_present_row(&info, 0, out.data(), 4);
    EXPECT_EQ(out[0], kBlack) << "row 19 was not uploaded";
    gpu_depth24_present_row(&info, 1, out.data(), 4);
    EXPECT_EQ(out[0], 0xFF443322u) << "bytes 44 33 22 11 44 ...";
    // Long after the movie: VRAM shows as it is.
    psx_cycle_count += 20ull * 338688;
    EXPECT_FALSE(mdec_recently_active(10));
    // Row 19 was black during the movie for want of an upload. Written directly now, its bytes 01
    // 02 03 show as they are.
    vram[19 * 1024] = 0x0201;
    vram[19 * 1024 + 1] = 0x0003;
    gpu_depth24_present_row(&info, 0, out.data(), 4);
    EXPECT_EQ(out[0], 0xFF010203u);
}

TEST_F(DisplayPixelsTest, UploadSpanLimitsTheRgbPixels) {
    gp1(0x08000010);
    EXPECT_EQ(gpu_depth24_rgb_limit(0, 640), 0) << "nothing uploaded yet";
    gp0({0xA0000000u, 0u, (1u << 16) | 480u});
    // 480 columns of 16 bits on one row take 240 words.
    for (int i = 0; i < 240; ++i) gp0({0});
    // 480 columns hold 960 bytes, or 320 pixels of 3 bytes. A start further right leaves less:
    // from 477, 3 columns are 6 bytes and 2 pixels.
    EXPECT_EQ(gpu_depth24_rgb_limit(0, 640), 320);
    EXPECT_EQ(gpu_depth24_rgb_limit(0, 100), 100);
    EXPECT_EQ(gpu_depth24_rgb_limit(477, 640), 2);
    EXPECT_EQ(gpu_depth24_rgb_limit(478, 640), 1);
    EXPECT_EQ(gpu_depth24_rgb_limit(479, 640), 0) << "2 bytes hold no pixel";
    EXPECT_EQ(gpu_depth24_rgb_limit(1024 + 300, 640), 120) << "x wraps at 1024";
    EXPECT_EQ(gpu_depth24_rgb_limit(0, 0), 0);
    gp1(0x08000000);
    EXPECT_EQ(gpu_depth24_rgb_limit(0, 640), 640) << "15-bit display";
}

TEST_F(DisplayPixelsTest, VerticalSpanChangeHoldsThePresentForThreeVblanks) {
    gp1(0x08000010);
    gp1(0x07000000u | (256u << 10) | 16u); // 240 lines
    // Lets the first span settle before the change, so that the hold below comes from the second
    // range alone.
    gpu_vblank_tick();
    EXPECT_EQ(gpu_depth24_present_hold_tick(), 0);
    gp1(0x07000000u | (248u << 10) | 24u); // 224 lines
    // The vblank comes before each query. The hold lasts for three of these rounds and is gone in
    // the fourth.
    for (int i = 0; i < 3; ++i) {
        gpu_vblank_tick();
        EXPECT_EQ(gpu_depth24_present_hold_tick(), 1) << i;
    }
    gpu_vblank_tick();
    EXPECT_EQ(gpu_depth24_present_hold_tick(), 0);
}

TEST_F(DisplayPixelsTest, StagedFrameIsBlackAroundThePictureAndRightOfTheSpan) {
    gp1(0x08000010);
    fill_rows(0, 4);
    gp0({0xA0000000u, 0u, (1u << 16) | 48u}); // span: 48 columns = 32 RGB pixels
    for (int i = 0; i < 24; ++i) gp0({0});
    // The upload that set the span also wrote zeros over the start of row 0, so the pattern is put
    // back.
    fill_rows(0, 4);
    GpuDisplayInfo info = info_at(0, 0);
    info.height = 3;
    info.screen_height = 6;
    info.screen_top = 2;
    info.vram_skip = 1;
    std::vector<uint32_t> frame(64 * 6, 0x1u);
    EXPECT_EQ(gpu_depth24_stage_scanout(&info, frame.data(), 64, 8), 3);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool picture = y >= 2 && y < 5 && x < 32;
            // The source row is y - screen_top + vram_skip, here y - 2 + 1: the first picture
            // line, y 2, shows VRAM row 1.
            const uint32_t want = picture ? expected_pixel(y - 1, 3 * x) : kBlack;
            ASSERT_EQ(frame[y * 64 + x], want) << x << "," << y;
        }
    // A picture that starts at the bottom edge has no visible line, so no rows are staged.
    info.screen_top = 6;
    EXPECT_EQ(gpu_depth24_stage_scanout(&info, frame.data(), 64, 8), 0);
    EXPECT_EQ(gpu_depth24_stage_scanout(nullptr, frame.data(), 64, 8), 0);
}

TEST_F(DisplayPixelsTest, FifteenBitPixelsGoThroughTheScreenModel) {
    // Starts 4 columns before the end of the row. 15-bit pixels wrap to its beginning, unlike
    // 24-bit ones, which stop there.
    GpuDisplayInfo info = info_at(1020, 5);
    info.depth24 = 0;
    vram[5 * 1024 + 1020] = 0x7FFF;
    vram[5 * 1024 + 2] = 0x0001; // column 6 wraps to x 2
    vram[5 * 1024 + 3] = 0x0000;
    EXPECT_EQ(gpu_display_pixel_argb(&info, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(gpu_display_pixel_argb(&info, 6, 0), 0xFF080000u);
    gpu_set_screen_kind(2);
    EXPECT_EQ(gpu_display_pixel_argb(&info, 7, 0), 0xFF1D1D1Du) << "composite black is 29";
    setenv("PSX_SCREEN", "trinitron", 1);
    gpu_set_screen_kind(1);
    EXPECT_EQ(gpu_display_pixel_argb(&info, 7, 0), 0xFF060606u) << "the variable's kind wins";
    setenv("PSX_SCREEN", "CRT", 1);
    // The kind has to change for the new text to be read, so it goes to 0 and back to 1. The kind
    // that holds is then 1, whose black is 13.
    gpu_set_screen_kind(0);
    gpu_set_screen_kind(1);
    EXPECT_EQ(gpu_display_pixel_argb(&info, 7, 0), 0xFF0D0D0Du) << "not a kind: the set kind holds";
    gpu_set_screen_kind(42);
    EXPECT_EQ(gpu_display_pixel_argb(&info, 7, 0), 0xFF000000u) << "unknown kinds are raw";
}

TEST_F(DisplayPixelsTest, TwentyFourBitPixelsReadBytesDirectly) {
    fill_rows(7, 1);
    GpuDisplayInfo info = info_at(10, 7);
    uint8_t r = 1, g = 1, b = 1;
    // Column 4 begins at byte 2 * 10 + 3 * 4 = 32. The depth comes from info here, as no display
    // mode was set.
    gpu_display_pixel_rgb_in(vram, &info, 4, 0, &r, &g, &b);
    EXPECT_EQ(kBlack | r << 16 | g << 8 | b, expected_pixel(7, 20 + 12));
    // 20 + 3 * 676 = 2048, the first byte beyond the row. The outputs still hold the last pixel,
    // so the zeros must have been written.
    gpu_display_pixel_rgb_in(vram, &info, 676, 0, &r, &g, &b);
    EXPECT_EQ(r | g | b, 0) << "byte 2048 lies past the row";
}

TEST_F(DisplayPixelsTest, VramGettersAndPeek) {
    EXPECT_EQ(gpu_get_vram(), vram);
    EXPECT_EQ(gpu_get_vram_ptr(), static_cast<void*>(vram));
    // 1024 x 512 pixels of 2 bytes each.
    EXPECT_EQ(gpu_get_vram_bytes(), 1048576);
    vram[3 * 1024 + 4] = 0x1234;
    EXPECT_EQ(gpu_vram_peek(4, 3), 0x1234);
    // One step outside on each side: the peek answers 0 there.
    for (auto [x, y] : {std::pair{-1, 0}, std::pair{1024, 0}, std::pair{0, 512}, std::pair{0, -1}})
        EXPECT_EQ(gpu_vram_peek(x, y), 0);
}

} // namespace
} // namespace gpu_test
