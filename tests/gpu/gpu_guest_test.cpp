// GPU guest programs: the DMA program sends its ordering table to the real GPU; others
// write GP1 and GP0 words through the ports and leave their drawing in VRAM.
#include <gtest/gtest.h>

#include <string>

#include "gpu/gpu.h"
#include "gpu/gpu_state.h"
#include "machine/clock/guest_clock.h"
#include "gpu/source/source_gpu_runtime.h"
#include "gpu/source/source_gpu_runtime_internal.h"
#include "guest_programs.h"
#include "machine/cpu/cpu_state.h"
#include "machine/kernel/scheduler.h"
#include "machine/memory/bus.h"
#include "support/test_bios_backend.h"

namespace {

TEST(GpuGuest, LinkedListDmaFeedsTheGpu) {
    const GuestProgramInfo* prog = vdz_find_guest_program("dma_otc");
    ASSERT_NE(prog, nullptr);
    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    vdz_test::LoadedExe exe;
    ASSERT_EQ(vdz_test::load_psx_exe(prog->exe_path, &exe), "");
    const uint64_t env_before = psx::gpu::g_gpu.env_count;
    const uint64_t words_before = psx::gpu::g_gpu.gp0_word_count;
    vdz_test::run_guest(&ctx, exe.entry);
    ASSERT_EQ(psx_read_word(GUEST_RESULT_ADDR), GUEST_DONE_MAGIC);
    uint32_t out[GUEST_OUT_COUNT] = {};
    EXPECT_EQ(psx_read_word(GUEST_RESULT_ADDR + 4), vdz_guest_reference_result(*prog, out));
    // The list goes out twice: E1h, E3h, E4h in one packet, E5h, E6h in the other.
    EXPECT_EQ(psx::gpu::g_gpu.env_count - env_before, 10u);
    EXPECT_EQ(psx::gpu::g_gpu.gp0_word_count - words_before, 10u);
    EXPECT_EQ(psx::gpu::g_gpu.gp0_state, psx::gpu::kIdle);
}

uint16_t vram_at(int x, int y) { return vram[y * 1024 + x]; }

// Runs one of the GPU guest programs through the scheduler; false when it did not finish.
bool run_program(const char* name) {
    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    vdz_test::LoadedExe exe;
    if (!vdz_test::load_psx_exe(std::string(VDZ_GUEST_DIR) + "/" + name + ".exe", &exe).empty()) return false;
    vdz_test::run_guest(&ctx, exe.entry);
    return psx_read_word(GUEST_RESULT_ADDR) == GUEST_DONE_MAGIC && psx_read_word(GUEST_RESULT_ADDR + 4) == 1;
}

// GP1(09h) is a command the console accepts: the program keeps running and draws. E1h bit
// 11 fills the raw-textured sprite with its colour (red 0xF8: 0x001F) only after GP1(09h)
// allowed it; otherwise each pixel is the texel (0x7C00).
TEST(GpuGuest, TextureDisableAfterGp1AllowedIt) {
    ASSERT_TRUE(run_program("gpu_texture_disable")) << "the program stopped";
    struct Case {
        int x;
        uint32_t status_bit15;
        uint16_t pixel;
    } cases[] = {{0, 0, 0x7C00}, {16, 1, 0x001F}, {32, 0, 0x7C00}};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(psx_read_word(GUEST_OUT_ADDR + 4u * k), cases[k].status_bit15);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) ASSERT_EQ(vram_at(cases[k].x + x, y), cases[k].pixel) << x << "," << y;
        EXPECT_EQ(vram_at(cases[k].x + 8, 0), 0) << "8 wide";
    }
}

// A terminator as the third vertex word ends the polyline after one segment (x 10 to 30
// on row 20); as the second it ends it with nothing drawn. The rectangles behind both are
// drawn as commands.
TEST(GpuGuest, PolylineTerminators) {
    ASSERT_TRUE(run_program("gpu_polyline_end")) << "the program stopped";
    for (int x = 10; x <= 30; ++x) EXPECT_EQ(vram_at(x, 20), 0x001F) << x;
    EXPECT_EQ(vram_at(9, 20), 0);
    EXPECT_EQ(vram_at(31, 20), 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 48; ++x)
            if (y != 20) ASSERT_EQ(vram_at(x, y), 0) << "only the one segment: " << x << "," << y;
    for (int d = 0; d < 16; ++d) {
        EXPECT_EQ(vram_at(50 + d % 4, 20 + d / 4), 0x03E0) << "green rectangle";
        EXPECT_EQ(vram_at(50 + d % 4, 40 + d / 4), 0x7C00) << "blue rectangle";
    }
}

// Under the cycle-timed model the console's own rules draw. The shaded triangle of 96 per
// channel (12 in 5 bits) takes the 4 x 4 dither matrix: -4 at (0,0) gives 92 -> 11, +0 at
// (1,0) stays 12, -3 at (2,0) gives 93 -> 11, +2 at (0,1) gives 98 -> 12, -2 at (1,1) gives
// 94 -> 11. A texel of 16 per channel modulated by 0x80 stays 16 (16 * 128 >> 4 = 128 -> 16)
// and by 0x40 halves to 8 (16 * 64 >> 4 = 64 -> 8).
TEST(GpuGuest, TheCycleTimedModelDithersAndModulatesAsTheConsole) {
    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    vdz_test::LoadedExe exe;
    ASSERT_EQ(vdz_test::load_psx_exe(std::string(VDZ_GUEST_DIR) + "/gpu_reference_draw.exe", &exe), "");
    psx::source_gpu::reset_for_tests();
    gpu_init(); // installs the dispatch sink
    source_gpu_runtime_init();
    ASSERT_EQ(source_gpu_runtime_active(), 1);
    vdz_test::run_guest(&ctx, exe.entry);
    const bool done = psx_read_word(GUEST_RESULT_ADDR) == GUEST_DONE_MAGIC && psx_read_word(GUEST_RESULT_ADDR + 4) == 1;
    psx::source_gpu::reset_for_tests();
    ASSERT_TRUE(done) << "the program stopped";
    auto grey = [](int v) { return uint16_t(v | v << 5 | v << 10); };
    struct Pixel {
        int x, y;
        uint16_t value;
    } pixels[] = {{0, 0, grey(11)}, {1, 0, grey(12)}, {2, 0, grey(11)}, {0, 1, grey(12)}, {1, 1, grey(11)}};
    for (const Pixel& p : pixels) EXPECT_EQ(vram_at(p.x, p.y), p.value) << p.x << "," << p.y;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            ASSERT_EQ(vram_at(x, 64 + y), grey(16)) << "colour 0x80 at " << x << "," << y;
            ASSERT_EQ(vram_at(16 + x, 64 + y), grey(8)) << "colour 0x40 at " << x << "," << y;
        }
}

} // namespace
