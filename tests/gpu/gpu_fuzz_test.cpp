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

} // namespace
