// Random GP0 and GP1 words: every refusal stops through the fatal halt, and nothing is
// touched outside VRAM and the GPU's own buffers (run under AddressSanitizer by
// scripts/asan.sh).
#include <gtest/gtest.h>

#include <random>

#include "gpu/gpu_state.h"
#include "gpu_fixture.h"
#include "support/fatal_trap.h"

namespace {

class GpuRandomWords : public gpu_test::GpuTest {
  protected:
    void SetUp() override {
        GpuTest::SetUp();
        psx::gr_use_table_for_tests(nullptr, 0); // the real software rasteriser
        gpu_reset_state(1);
    }
};

TEST_F(GpuRandomWords, RefusalsHaltAndEverythingElseStaysInBounds) {
    std::mt19937 rng(0x5EED);
    vdz_test::FatalTrap trap;
    int halts = 0;
    for (int round = 0; round < 20000; ++round) {
        const uint32_t word = rng();
        const bool to_gp1 = (rng() & 15) == 0;
        try {
            if (to_gp1) {
                // Mostly known commands, so that the GPU gets into every display mode.
                gpu_write_gp1((rng() & 3) ? (word & 0x0FFFFFFFu) : word);
            } else {
                gpu_write_gp0(word);
            }
            if ((rng() & 63) == 0) gpu_read_gpuread();
            if ((rng() & 63) == 0) gpu_read_gpustat();
        } catch (const vdz_test::FatalHalt&) {
            ++halts;
            gpu_reset_state(0);
        }
        ASSERT_LE(psx::gpu::g_gpu.gp0_words_collected, psx::gpu::kCmdBufWords);
    }
    EXPECT_GT(halts, 0);
}

// Polygons, single lines and rectangles of random words with random drawing areas and
// offsets: drawing stays inside VRAM (AddressSanitizer), and nothing halts.
TEST_F(GpuRandomWords, RandomDrawingPacketsStayInsideVram) {
    std::mt19937 rng(0xD4A3);
    vdz_test::FatalTrap trap;
    const uint8_t ranges[][2] = {{0x20, 0x3F}, {0x40, 0x47}, {0x50, 0x57}, {0x60, 0x7F}};
    for (int round = 0; round < 3000; ++round) {
        if ((round & 15) == 0) {
            gpu_write_gp0(0xE1000000u | (rng() & 0x7FF));
            gpu_write_gp0(0xE3000000u | (rng() & 0xFFFFF));
            gpu_write_gp0(0xE4000000u | (rng() & 0xFFFFF));
            gpu_write_gp0(0xE5000000u | (rng() & 0x3FFFFF));
            gpu_write_gp0(0xE6000000u | (rng() & 3));
        }
        const auto& r = ranges[rng() % 4];
        const uint32_t command = r[0] + rng() % (r[1] - r[0] + 1u);
        const int words = gpu_gp0_command_word_count(static_cast<uint8_t>(command));
        ASSERT_GT(words, 0);
        ASSERT_NO_THROW({
            gpu_write_gp0(command << 24 | (rng() & 0xFFFFFF));
            for (int i = 1; i < words; ++i) gpu_write_gp0((rng() & 1) ? rng() : (rng() & 0x01FF03FFu));
        });
        ASSERT_EQ(psx::gpu::g_gpu.gp0_state, psx::gpu::kIdle);
    }
}

} // namespace
