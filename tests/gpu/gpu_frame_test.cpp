// One frame drawn end to end by a guest program: GP1 set-up, environment, a fill, texture
// and palette uploads by block DMA and an ordering table by linked-list DMA, drawn by the
// software rasteriser. The pixels checked follow from the console's documented drawing
// rules; the display area is written as a PNG into the build tree for people to look at.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <filesystem>
#include <vector>

#include "gpu/gpu.h"
#include "machine/cpu/cpu_state.h"
#include "machine/memory/bus.h"
#include "support/test_bios_backend.h"
#include "tests/guest/gpu_frame.h"
#include "tools/guest/guest_abi.h"

namespace {

uint16_t px(int x, int y) { return vram[y * 1024 + x]; }

constexpr uint16_t bgr15(uint32_t w) {
    return static_cast<uint16_t>(((w >> 3) & 0x1F) | (((w >> 11) & 0x1F) << 5) | (((w >> 19) & 0x1F) << 10));
}

void write_png(const GpuDisplayInfo& info) {
    std::vector<uint8_t> rgb;
    for (uint32_t y = 0; y < info.height; ++y)
        for (uint32_t x = 0; x < info.width; ++x) {
            const uint16_t p = px(static_cast<int>(info.vram_x + x), static_cast<int>(info.vram_y + y));
            for (int shift : {0, 5, 10}) {
                const uint32_t c = (p >> shift) & 0x1F;
                rgb.push_back(static_cast<uint8_t>(c << 3 | c >> 2));
            }
        }
    const std::filesystem::path out = std::filesystem::path(VDZ_BINARY_DIR) / "gpu_frame.png";
    EXPECT_NE(stbi_write_png(out.c_str(), static_cast<int>(info.width), static_cast<int>(info.height), 3, rgb.data(),
                             static_cast<int>(info.width) * 3),
              0);
}

class GpuFrame : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        CPUState ctx{};
        vdz_test::reset_machine(&ctx);
        vdz_test::LoadedExe exe;
        ASSERT_EQ(vdz_test::load_psx_exe(VDZ_GUEST_DIR "/gpu_frame.exe", &exe), "");
        vdz_test::run_guest(&ctx, exe.entry);
        magic = psx_read_word(GUEST_MAGIC_ADDR);
        result = psx_read_word(GUEST_VALUE_ADDR);
        for (int i = 0; i < 3; ++i) out[i] = psx_read_word(GUEST_OUT_ADDR + 4u * i);
        gpu_get_display_info(&info);
        write_png(info);
    }
    static inline uint32_t magic, result, out[3];
    static inline GpuDisplayInfo info;
    static constexpr int kOx = FRAME_OFFSET_X, kOy = FRAME_OFFSET_Y;
    static constexpr uint16_t kFill = bgr15(FRAME_FILL_COLOUR);
};

TEST_F(GpuFrame, GuestRanEveryStepAndSawTheVBlank) {
    ASSERT_EQ(magic, GUEST_DONE_MAGIC);
    // Bit 0x20: the VBlank flag appeared in I_STAT.
    EXPECT_EQ(result, 0x3Fu);
    EXPECT_EQ(info.width, 320u);
    EXPECT_EQ(info.height, 240u);
    EXPECT_EQ(info.depth24, 0u);
}

TEST_F(GpuFrame, RightTriangleWithSixteenPixelLegsCovers136Pixels) {
    const uint16_t colour = bgr15(FRAME_TRI_COLOUR);
    int covered = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) covered += px(FRAME_TRI_X + kOx + x, FRAME_TRI_Y + kOy + y) == colour;
    EXPECT_EQ(covered, 136);
    // Rows narrow by one pixel each: row r covers 16 - r pixels from the left leg.
    for (int r = 0; r < 16; ++r) {
        EXPECT_EQ(px(FRAME_TRI_X + kOx + 15 - r, FRAME_TRI_Y + kOy + r), colour) << "row " << r;
        EXPECT_EQ(px(FRAME_TRI_X + kOx + 16 - r, FRAME_TRI_Y + kOy + r), kFill) << "row " << r;
    }
}

TEST_F(GpuFrame, SpritePixelsAreThePaletteEntriesOfTheirTexels) {
    for (uint32_t v = 0; v < 16; ++v)
        for (uint32_t u = 0; u < 16; ++u) {
            const uint32_t index = frame_texel(u, v);
            const uint16_t want = index ? static_cast<uint16_t>(frame_clut_entry(index)) : kFill;
            ASSERT_EQ(px(FRAME_SPRITE_X + kOx + static_cast<int>(u), FRAME_SPRITE_Y + kOy + static_cast<int>(v)), want)
                << "texel " << u << "," << v;
        }
}

TEST_F(GpuFrame, AdditiveQuadAddsPerChannelAndSaturates) {
    auto add = [](uint16_t b, uint16_t f) {
        uint16_t r = 0;
        for (int shift : {0, 5, 10})
            r |= static_cast<uint16_t>(std::min(((b >> shift) & 31) + ((f >> shift) & 31), 31) << shift);
        return r;
    };
    const uint16_t want = add(kFill, bgr15(FRAME_QUAD_COLOUR));
    EXPECT_EQ(want, (22u | 31u << 5 | 31u << 10)); // 2+20, 4+30 and 8+28 clamped
    for (int y = 0; y < FRAME_QUAD_H; ++y)
        for (int x = 0; x < FRAME_QUAD_W; ++x)
            ASSERT_EQ(px(FRAME_QUAD_X + kOx + x, FRAME_QUAD_Y + kOy + y), want) << x << "," << y;
    EXPECT_EQ(px(FRAME_QUAD_X + kOx + FRAME_QUAD_W, FRAME_QUAD_Y + kOy), kFill);
}

TEST_F(GpuFrame, CheckMaskKeepsTheSetMaskPixels) {
    const uint16_t a = bgr15(FRAME_MASK_COLOUR_A) | 0x8000, b = bgr15(FRAME_MASK_COLOUR_B);
    for (int y = 0; y < FRAME_MASK_H; ++y)
        for (int x = 0; x < FRAME_MASK_W; ++x) ASSERT_EQ(px(FRAME_MASK_X + kOx + x, FRAME_MASK_Y + kOy + y), a);
    EXPECT_EQ(px(FRAME_MASK_X + kOx - 1, FRAME_MASK_Y + kOy), b);
    EXPECT_EQ(px(FRAME_MASK_X + kOx + FRAME_MASK_W, FRAME_MASK_Y + kOy + FRAME_MASK_H), b);
}

TEST_F(GpuFrame, ReadbackIsVramLowHalfFirst) {
    const int x = FRAME_READ_X, y = FRAME_READ_Y;
    EXPECT_EQ(out[0], static_cast<uint32_t>(px(x, y)) | static_cast<uint32_t>(px(x + 1, y)) << 16);
    EXPECT_EQ(out[1], static_cast<uint32_t>(px(x + 2, y)) | static_cast<uint32_t>(px(x + 3, y)) << 16);
    // Two fill pixels, then the quad's left edge.
    EXPECT_EQ(out[0] & 0xFFFF, kFill);
    EXPECT_NE(out[1] & 0xFFFF, kFill);
}

TEST_F(GpuFrame, LinesAndTheOtherTrianglesLeftTheFill) {
    EXPECT_EQ(px(10 + kOx, 100 + kOy), 0x7FFF);          // the line's first point
    EXPECT_EQ(px(10 + kOx, 200 + kOy), bgr15(0x00FF00)); // the polyline's
    EXPECT_EQ(px(120 + kOx, 10 + kOy), 0x001F);          // gouraud triangle at its red corner
    EXPECT_NE(px(172 + kOx, 12 + kOy), kFill);           // textured triangle
}

} // namespace
