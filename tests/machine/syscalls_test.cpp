/*
 * Checks how the runtime answers SYSCALL, BREAK, arithmetic overflow and jumps to unknown
 * addresses, and how it counts recorded bails. The tests put small MIPS sequences into guest RAM,
 * call the runtime directly and read the outcome from the CPU state. psx_syscall returns 0 when
 * the runtime served the call itself and 1 when the guest's exception vector takes over. Fatal
 * stops are caught and compared as text. A test that sets an environment switch calls
 * syscalls_reset_for_tests after it, because the fixture's own reset ran before the switch was
 * set.
 */
#include <gtest/gtest.h>

#include "machine/cpu/cpu_state.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/kernel/scheduler.h"
#include "machine/kernel/syscalls.h"
#include "machine/memory/bus.h"
#include "support/fatal_trap.h"
#include "support/mips_asm.h"
#include "support/temp_dir.h"

using namespace mips;

namespace {

class SyscallTest : public ::testing::Test {
  protected:
    void SetUp() override {
        psx_memory_reset();
        psx_cpu_state_init(&ctx);
        psx::syscalls_reset_for_tests();
        psx::interrupts_set_exception_state(false, 0);
        unsetenv("PSX_SYSCALL_MODEL");
        unsetenv("PSX_CRITICAL_SECTION_MODEL");
        unsetenv("PSX_FAIL_FAST_UNKNOWN_DISPATCH");
    }
    CPUState ctx;
    vdz_test::TempDir dir;
};

TEST_F(SyscallTest, CriticalSections) {
    // Bit 0 is IEc and bit 10 an interrupt mask bit. With both set the first call returns 1 and
    // clears IEc; the second runs on that changed state and returns 0.
    ctx.cop0[PSX_COP0_SR] = 0x401;
    ctx.gpr[4] = 1; // EnterCriticalSection
    EXPECT_EQ(psx_syscall(&ctx, 0), 0);
    EXPECT_EQ(ctx.gpr[2], 1u);
    EXPECT_EQ(ctx.cop0[PSX_COP0_SR] & 1u, 0u);
    EXPECT_EQ(ctx.pc, 0u);
    EXPECT_EQ(g_pc0_reason, 3u);
    EXPECT_EQ(psx_syscall(&ctx, 0), 0);
    EXPECT_EQ(ctx.gpr[2], 0u); // already inside

    // Bit 10 starts clear, so the 0x401 check below holds only if the call sets it.
    ctx.cop0[PSX_COP0_SR] = 0x001; // only IEc set
    ctx.gpr[4] = 2;                // ExitCriticalSection sets both
    EXPECT_EQ(psx_syscall(&ctx, 0), 0);
    EXPECT_EQ(ctx.cop0[PSX_COP0_SR] & 0x401u, 0x401u);
}

TEST_F(SyscallTest, OtherCallsEnterTheGuestVectorOrStopWithoutAHandler) {
    // The fatal stop writes psx_crash.txt into the current directory, so the test moves into its
    // temporary one first.
    vdz_test::ScopedCwd cwd(dir.path());
    ctx.gpr[4] = 0x10;
    ctx.pc = 0x80012340;
    EXPECT_EQ(vdz_test::fatal_reason_of([&] { psx_syscall(&ctx, 0); }), "SYSCALL 16 with no handler @ PC=0x80012340");
    EXPECT_EQ(vdz_test::read_file(dir / "psx_crash.txt"), "SYSCALL 16 with no handler @ PC=0x80012340\n");

    psx_write_word(0x80000080, jr(26)); // a handler exists
    ctx.cop0[PSX_COP0_SR] = 0x401;
    EXPECT_EQ(psx_syscall(&ctx, 0), 1);
    EXPECT_EQ(ctx.cop0[PSX_COP0_EPC], 0x80012340u);
    EXPECT_EQ((ctx.cop0[PSX_COP0_CAUSE] >> 2) & 31, 8u);
    // Exception entry shifts the low six SR bits left by two: 000001 becomes 000100, which saves
    // the old IEc as IEp and leaves interrupts off.
    EXPECT_EQ(ctx.cop0[PSX_COP0_SR] & 0x3Fu, 0x04u);
}

TEST_F(SyscallTest, GuestExceptionModelEntersTheVector) {
    setenv("PSX_SYSCALL_MODEL", "guest-exception", 1);
    psx::syscalls_reset_for_tests();
    // The same call number that CriticalSections sees served by the runtime; under this model it
    // goes to the guest vector instead.
    ctx.gpr[4] = 1;
    ctx.pc = 0x80012000;
    ctx.cop0[PSX_COP0_SR] = 0x401 | (1u << 22); // boot vectors
    EXPECT_EQ(psx_syscall(&ctx, 0), 1);
    EXPECT_EQ(ctx.pc, 0xBFC00180u);
    EXPECT_EQ(ctx.cop0[PSX_COP0_EPC], 0x80012000u);
    unsetenv("PSX_SYSCALL_MODEL");
}

TEST_F(SyscallTest, BreakAndOverflowTrap) {
    vdz_test::ScopedCwd cwd(dir.path());
    EXPECT_EQ(vdz_test::fatal_reason_of([&] { psx_break(&ctx, 0x1C00, 0x80010010); }),
              "BREAK @ PC=0x80010010, code=0x01C00");
    ctx.pc = 0x80010020;
    EXPECT_EQ(vdz_test::fatal_reason_of([&] { psx_arith_overflow(&ctx); }), "OVERFLOW @ PC=0x80010020");
}

TEST_F(SyscallTest, BreakGuestVectorNeedsAJumpIntoMainRam) {
    // ORI zero-extends its immediate, so the two halves of the target need no carry correction:
    // 0x80050000 splits into 0x8005 and 0x0000.
    auto install = [](uint32_t target) {
        psx_write_word(0x80000080, lui(26, (uint16_t)(target >> 16)));
        psx_write_word(0x80000084, ori(26, 26, (uint16_t)target));
        psx_write_word(0x80000088, jr(26));
    };
    install(0x80008000); // below 64 KB: refused
    EXPECT_EQ(psx_break_enter_guest_vector(&ctx, 0x80010000), 0);
    install(0x80050000);
    EXPECT_EQ(psx_break_enter_guest_vector(&ctx, 0x80010000), 1);
    // Execution starts at the vector itself, not at the handler address its code jumps to.
    EXPECT_EQ(ctx.pc, 0x80000080u);
    EXPECT_EQ((ctx.cop0[PSX_COP0_CAUSE] >> 2) & 31, 9u);
    uint32_t stats[3];
    psx_break_guest_vector_stats(stats);
    // Two attempts were made, but the refused one is not counted.
    EXPECT_EQ(stats[0], 1u);
    EXPECT_EQ(stats[1], 0x80010000u);
}

TEST_F(SyscallTest, UnknownDispatchFollowsStubs) {
    // ADDIU t2, zero, 0xA0; JR t2; ADDIU t1, zero, 0x44: the BIOS A0 call stub.
    psx_write_word(0x80020000, addiu(10, 0, 0xA0));
    psx_write_word(0x80020004, jr(10));
    // This sits in the delay slot of the JR, so it must still take effect: t1 has to hold 0x44 on
    // arrival at 0xA0.
    psx_write_word(0x80020008, addiu(9, 0, 0x44));
    psx_unknown_dispatch(&ctx, 0x80020000, 0x00020000);
    EXPECT_EQ(ctx.pc, 0x000000A0u);
    EXPECT_EQ(ctx.gpr[9], 0x44u);

    // LUI/ORI constant, SLL, ADDU, LW, NOP, JR: a jump table indexed by t1.
    psx_write_word(0x80021000, lui(8, 0x8003));
    psx_write_word(0x80021004, ori(8, 8, 0x0000));
    psx_write_word(0x80021008, sll(12, 9, 2));
    psx_write_word(0x8002100C, addu(8, 8, 12));
    psx_write_word(0x80021010, lw(8, 0, 8));
    psx_write_word(0x80021014, nop());
    psx_write_word(0x80021018, jr(8));
    psx_write_word(0x80030008, 0x80045678);
    // Index 2 shifted left by 2 gives 8, so the LW reads 0x80030000 + 8, the word stored just
    // above.
    ctx.gpr[9] = 2;
    psx_unknown_dispatch(&ctx, 0x80021000, 0x00021000);
    EXPECT_EQ(ctx.pc, 0x80045678u);

    psx_write_word(0x80022000, j(0x80023450));
    psx_unknown_dispatch(&ctx, 0x80022000, 0x00022000);
    EXPECT_EQ(ctx.pc, 0x80023450u);
}

TEST_F(SyscallTest, UnknownDispatchFailsFastOrSurvives) {
    vdz_test::ScopedCwd cwd(dir.path());
    ctx.gpr[31] = 0x80011111;
    auto reason = vdz_test::fatal_reason_of([&] { psx_unknown_dispatch(&ctx, 0x80030000, 0x00030000); });
    // rfind with position 0 returns 0 only for a matching prefix, so the rest of the message may
    // vary.
    EXPECT_EQ(reason.rfind("FAIL-FAST unknown dispatch: addr=0x80030000 phys=0x00030000 ra=0x80011111", 0), 0u);

    setenv("PSX_FAIL_FAST_UNKNOWN_DISPATCH", "0", 1);
    psx::syscalls_reset_for_tests();
    psx_unknown_dispatch(&ctx, 0x80030000, 0x00030000);
    EXPECT_EQ(ctx.pc, 0u);
    EXPECT_EQ(g_pc0_reason, 4u);
    unsetenv("PSX_FAIL_FAST_UNKNOWN_DISPATCH");

    EXPECT_EQ(vdz_test::fatal_reason_of([&] {
                  psx_unknown_dispatch(&ctx, 0x80030002, 0x00030002);
              }).rfind("DISPATCH FATAL: misaligned target 0x80030002", 0),
              0u);
}

TEST_F(SyscallTest, BailLedgerFoldsCollisionsIntoTheHomeEntry) {
    // Pairs with the same hash: (e * 433) ^ (a * 567) equal modulo 1024.
    uint32_t found = 0;
    uint32_t expected_ra[17], actual_ra[17];
    for (uint32_t e = 1; found < 17; ++e) {
        uint32_t a = e; // (e*433)^(e*567) hashed; pick pairs landing on slot 0
        // The XOR is 0 modulo 1024 when e * 134 is a multiple of 1024, so the loop finds 512, 1024
        // and so on up to 8704.
        if ((((e * 433u) ^ (a * 567u)) & 1023u) == 0) {
            expected_ra[found] = e;
            actual_ra[found] = a;
            ++found;
        }
    }
    for (int i = 0; i < 17; ++i) psx_bail_record(expected_ra[i], 0x801FF000, actual_ra[i], 0x801FF000);
    uint64_t count = 0;
    uint32_t distinct = 0, top_ra = 0;
    ASSERT_EQ(psx_bail_ledger_top(&top_ra, nullptr, nullptr, nullptr, &count, &distinct), 1);
    EXPECT_EQ(distinct, 16u);
    EXPECT_EQ(count, 2u); // the home entry took the seventeenth
    EXPECT_EQ(top_ra, expected_ra[0]);
}

} // namespace
