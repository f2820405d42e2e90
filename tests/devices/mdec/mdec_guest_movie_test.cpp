// End to end: a guest program decodes DC-only macroblocks through both DMA channels and
// the data port, uploads them as 24-bit rows and shows them on a 24-bit display.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "devices/mdec/mdec.h"
#include "gpu/display_pixels.h"
#include "gpu/gpu_ports.h"
#include "guest_programs.h"
#include "machine/cpu/cpu_state.h"
#include "machine/memory/bus.h"
#include "support/test_bios_backend.h"

namespace {

constexpr uint32_t kMacroblocks = 4, kMbWords = 192, kUploadY = 16;
// Cr, Cb and luma dc per macroblock, as the program sends them.
constexpr int kColours[kMacroblocks][3] = {{0, 0, 60}, {80, -40, 0}, {-60, 90, -20}, {30, 30, -100}};

struct Rgb {
    int r, g, b;
};

std::vector<uint8_t> guest_bytes(uint32_t address, uint32_t words) {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < words; ++i) {
        const uint32_t w = psx_read_word(address + 4 * i);
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(w >> (8 * k)));
    }
    return out;
}

// A DC-only block under a constant scale row of 23170 shows dc * quant * 16 / 8 / 16 = dc / 4
// (the orthonormal DCT's DC term is 8 times the level; 23170 / 32768 is 1 / sqrt(2)).
double flat_level(int dc) { return dc / 4.0; }

TEST(MdecGuestMovie, MacroblocksAreFlatAndReachTheTwentyFourBitDisplay) {
    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    // Picture data outside the movie's rows, which the scanout must hide during the movie.
    for (uint32_t y : {0u, 15u, 32u, 100u})
        for (uint32_t x = 0; x < 1024; ++x) vram[y * 1024 + x] = 0x5555;
    vdz_test::LoadedExe exe;
    ASSERT_EQ(vdz_test::load_psx_exe(VDZ_GUEST_DIR "/mdec_movie.exe", &exe), "");
    vdz_test::run_guest(&ctx, exe.entry);
    ASSERT_EQ(psx_read_word(GUEST_RESULT_ADDR), GUEST_DONE_MAGIC) << "the program did not finish";
    ASSERT_EQ(psx_read_word(GUEST_VALUE_ADDR), 1u) << "both DMA channels finished";
    const std::vector<uint8_t> dma = guest_bytes(psx_read_word(GUEST_OUT_ADDR), kMacroblocks * kMbWords);
    const std::vector<uint8_t> port = guest_bytes(psx_read_word(GUEST_OUT_ADDR + 4), kMbWords);

    EXPECT_TRUE(std::equal(port.begin(), port.end(), dma.begin())) << "data port and DMA agree";
    std::vector<Rgb> colours;
    for (uint32_t m = 0; m < kMacroblocks; ++m) {
        SCOPED_TRACE(m);
        const uint8_t* mb = dma.data() + m * kMbWords * 4;
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE(mb[3 * i] == mb[0] && mb[3 * i + 1] == mb[1] && mb[3 * i + 2] == mb[2]) << "pixel " << i;
        const double cr = flat_level(kColours[m][0]), cb = flat_level(kColours[m][1]), y = flat_level(kColours[m][2]);
        EXPECT_NEAR(mb[0], y + 1.402 * cr + 128, 2.0);
        EXPECT_NEAR(mb[1], y - 0.344 * cb - 0.714 * cr + 128, 2.0);
        EXPECT_NEAR(mb[2], y + 1.772 * cb + 128, 2.0);
        colours.push_back({mb[0], mb[1], mb[2]});
    }
    EXPECT_EQ(mdec_get_decode_count(), 2u);

    ASSERT_TRUE(mdec_recently_active(10)) << "the movie is still playing";
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    ASSERT_EQ(info.depth24, 1u);
    ASSERT_GE(info.height, 48u);
    const int width = 320;
    std::vector<uint32_t> frame(static_cast<size_t>(width) * info.screen_height);
    ASSERT_GT(gpu_depth24_stage_scanout(&info, frame.data(), width, 0), 0);
    for (uint32_t row = 0; row < 48; ++row)
        for (int x = 0; x < width; ++x) {
            const uint32_t vram_row = info.vram_y + info.vram_skip + row;
            const bool movie = vram_row >= kUploadY && vram_row < kUploadY + 16 && x < 64;
            uint32_t want = 0xFF000000u;
            if (movie) {
                const Rgb& c = colours[static_cast<size_t>(x / 16)];
                want |= static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b);
            }
            ASSERT_EQ(frame[(info.screen_top + row) * width + static_cast<uint32_t>(x)], want)
                << "x " << x << " VRAM row " << vram_row;
        }
}

} // namespace
