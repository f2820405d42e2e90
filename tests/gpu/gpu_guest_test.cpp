// The DMA guest program sends its ordering table to the real GPU.
#include <gtest/gtest.h>

#include "gpu/gpu_state.h"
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

} // namespace
