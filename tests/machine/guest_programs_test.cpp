#include <gtest/gtest.h>

#include "guest_programs.h"
#include "machine/cpu/cpu_state.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/kernel/scheduler.h"
#include "machine/memory/bus.h"
#include "support/test_bios_backend.h"

namespace {

class GuestProgram : public ::testing::TestWithParam<GuestProgramInfo> {};

// Each program is loaded from its EXE, runs interpreted under the scheduler and must
// leave the same result as its source compiled for the host.
TEST_P(GuestProgram, InterpretedResultMatchesTheHostReference) {
    const GuestProgramInfo& prog = GetParam();
    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    vdz_test::LoadedExe exe;
    ASSERT_EQ(vdz_test::load_psx_exe(prog.exe_path, &exe), "");
    const uint64_t insns_before = g_dirty_ram_insns_run;
    vdz_test::run_guest(&ctx, exe.entry);

    EXPECT_EQ(g_sched_escape.code, (uint32_t)PSX_ESCAPE_LEAVE);
    EXPECT_EQ(g_interp_abort.flag, 0) << (g_interp_abort.reason ? g_interp_abort.reason : "");
    ASSERT_EQ(psx_read_word(GUEST_RESULT_ADDR), GUEST_DONE_MAGIC) << "the program did not finish";
    uint32_t expected_out[GUEST_OUT_COUNT] = {};
    const uint32_t expected = vdz_guest_reference_result(prog, expected_out);
    EXPECT_EQ(psx_read_word(GUEST_RESULT_ADDR + 4), expected);
    for (uint32_t i = 0; i < GUEST_OUT_COUNT; ++i)
        EXPECT_EQ(psx_read_word(GUEST_RESULT_ADDR + 8 + 4 * i), expected_out[i]) << "extra output " << i;
    EXPECT_GT(g_dirty_ram_insns_run, insns_before);
    EXPECT_EQ(ctx.gpr[29], 0u) << "the caller's stack pointer came back";
}

INSTANTIATE_TEST_SUITE_P(Built, GuestProgram, ::testing::ValuesIn(kGuestPrograms, kGuestPrograms + kGuestProgramCount),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
