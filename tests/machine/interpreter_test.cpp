/*
 * Steps short hand-assembled MIPS programs through exec_one and checks the registers, cop0 state,
 * memory and cycle counts they leave. Interpreter cases go through a fixture that resets the
 * machine, loads the words and follows control flow; tests that loop or have several parts call
 * SetUp again so that one part does not see the state of another. A branch and its delay slot run
 * within one exec_one call, so a step is not always a single instruction. The cache, multiplier
 * and page tests near the end work without the fixture, and those that depend on global state
 * reset it first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "machine/cpu/cpu_state.h"
#include "machine/cpu/interpreter/muldiv_stalls.h"
#include "machine/gte/gte_stalls.h"
#include "machine/memory/icache.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/cpu/interpreter/timed_loads.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/clock/guest_clock.h"
#include "machine/kernel/syscalls.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "support/fatal_trap.h"
#include "support/mips_asm.h"
#include "support/temp_dir.h"

using namespace mips;

namespace {

constexpr uint32_t kCode = 0x80020000;
constexpr uint32_t kData = 0x80030000;

class InterpreterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        psx_ram_reset_size_request();
        psx_ram_apply_size_request();
        psx_memory_reset();
        dirty_ram_reset_for_boot();
        psx_cycles_reset_for_boot();
        psx_cpu_state_init(&ctx);
        // Tests further on leave this flag at 1. With the cache off, the cycle tests here measure
        // the instructions alone, without the cost of line fills.
        g_psx_icache_active = 0;
        g_interp_abort = {};
        psx::interrupts_set_exception_state(false, 0);
    }

    // The range is marked after the writes and covers just the loaded words, for example 20 bytes
    // for five of them. The mark makes a jal into this range an interpreted local call.
    void load(std::initializer_list<uint32_t> words, uint32_t at = kCode) {
        uint32_t a = at;
        for (uint32_t w : words) {
            psx_write_word(a, w);
            a += 4;
        }
        dirty_ram_mark_executable_range(at, (uint32_t)words.size() * 4);
    }

    // Interprets from pc until stop is reached, an instruction aborts or max instructions ran.
    uint32_t run(uint32_t pc, uint32_t stop, int max = 10000) {
        // stop is tested before each step, so execution ends without running the instruction
        // there. max counts steps rather than instructions and keeps a runaway loop from hanging
        // the test.
        while (max-- > 0 && pc != stop) {
            // next starts at the following word. exec_one returns 0 when next holds the place to
            // go on, and nonzero when ctx.pc does, as after a branch or an exception.
            uint32_t next = pc + 4;
            if (exec_one(&ctx, pc, &next)) {
                // On an abort the caller gets the address of the step that failed, not the ctx.pc
                // it may have set.
                if (g_interp_abort.flag) return pc;
                pc = ctx.pc;
            } else {
                pc = next;
            }
        }
        return pc;
    }

    uint64_t cycles() { return psx_get_cycle_count(); }

    CPUState ctx;
};

TEST_F(InterpreterTest, LoadDelaySlotSeesTheOldValue) {
    psx_write_word(kData, 0x1234);
    load({lw(5, 0, 4), addu(6, 5, 0), addu(7, 5, 0), nop()});
    ctx.gpr[4] = kData;
    ctx.gpr[5] = 0x99;
    run(kCode, kCode + 12);
    EXPECT_EQ(ctx.gpr[6], 0x99u);
    EXPECT_EQ(ctx.gpr[7], 0x1234u);
}

TEST_F(InterpreterTest, DelaySlotWriteToTheLoadTargetWins) {
    psx_write_word(kData, 0x1234);
    load({lw(5, 0, 4), addiu(5, 0, 7), addu(7, 5, 0), nop()});
    ctx.gpr[4] = kData;
    run(kCode, kCode + 12);
    EXPECT_EQ(ctx.gpr[5], 7u);
    EXPECT_EQ(ctx.gpr[7], 7u);
}

// A coprocessor read that is not delayed writes its register at once: a load still in
// flight to the same register is dropped, as for any other write in the load's delay slot.
TEST_F(InterpreterTest, ImmediateCoprocessorReadInTheDelaySlotDropsTheLoad) {
    const struct {
        const char* name;
        uint32_t read; // reads 0x5A5A into r5
        uint32_t want; // r5 afterwards
    } cases[] = {
        {"MFC0 of a register read at once", mfc0(5, 2), 0x5A5A},
        {"CFC0", cfc0(5, 2), 0x5A5A},
        {"MFC2 with COP2 off", mfc2(5, 1), 0x5A5A},
        {"MFC0 of SR is itself delayed: the later value lands", mfc0(5, 12), 0x5A5A},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        psx_write_word(kData, 0x1234);
        ctx.cop0[2] = 0x5A5A;
        ctx.cop0[12] = 0x5A5A; // CU2 (bit 30) clear
        ctx.gpr[9] = 0x5A5A;
        // The leading mtc2 fills the GTE register that the MFC2 case reads; the other cases ignore
        // it. r7 goes unchecked because the delayed SR read has not landed by then, whereas r8
        // comes late enough for every case.
        load({mtc2(9, 1), nop(), lw(5, 0, 4), c.read, addu(7, 5, 0), addu(8, 5, 0), nop()});
        ctx.gpr[4] = kData;
        ctx.gpr[5] = 0x99;
        run(kCode, kCode + 24);
        EXPECT_EQ(ctx.gpr[5], c.want);
        EXPECT_EQ(ctx.gpr[8], c.want);
    }
}

TEST_F(InterpreterTest, BackToBackLoads) {
    psx_write_word(kData, 0x11);
    psx_write_word(kData + 4, 0x22);
    // Different registers: the first lands when the second executes.
    load({lw(5, 0, 4), lw(6, 4, 4), addu(7, 5, 0), addu(8, 6, 0), nop()});
    ctx.gpr[4] = kData;
    run(kCode, kCode + 16);
    EXPECT_EQ(ctx.gpr[7], 0x11u);
    EXPECT_EQ(ctx.gpr[8], 0x22u);

    // Same register: only the second value lands.
    SetUp();
    psx_write_word(kData, 0x11);
    psx_write_word(kData + 4, 0x22);
    load({lw(5, 0, 4), lw(5, 4, 4), addu(7, 5, 0), addu(8, 5, 0), nop()});
    ctx.gpr[4] = kData;
    ctx.gpr[5] = 0x77;
    run(kCode, kCode + 16);
    // The first value, 0x11, never reaches r5: the second load replaces it in flight, and r7, in
    // that load's slot, still reads 0x77.
    EXPECT_EQ(ctx.gpr[7], 0x77u);
    EXPECT_EQ(ctx.gpr[8], 0x22u);
}

// LWR then LWL reads the unaligned word at any alignment, whether LWL merges with the
// register or with LWR's value still in flight.
TEST_F(InterpreterTest, UnalignedWordPairsAtEveryAlignment) {
    const uint8_t bytes[12] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xA9, 0xBA, 0xCB};
    for (bool pending : {true, false}) {
        for (uint32_t n = 0; n < 4; ++n) {
            SetUp();
            for (uint32_t i = 0; i < 12; ++i) psx_write_byte(kData + i, bytes[i]);
            if (pending)
                load({lwr(5, 0, 4), lwl(5, 3, 4), nop(), nop()});
            else
                load({lwr(5, 0, 4), nop(), lwl(5, 3, 4), nop(), nop()});
            // With n = 1, LWR starts at kData + 1 and LWL ends at kData + 4; together they give
            // the hex bytes 21 32 43 54, which is the word 0x54433221.
            ctx.gpr[4] = kData + n;
            // A byte that neither load filled would show up as part of this pattern.
            ctx.gpr[5] = 0xDEADBEEF;
            run(kCode, kCode + (pending ? 16 : 20));
            uint32_t expect;
            std::memcpy(&expect, bytes + n, 4);
            EXPECT_EQ(ctx.gpr[5], expect) << "n=" << n << " pending=" << pending;
        }
    }
}

TEST_F(InterpreterTest, UnalignedWordStores) {
    for (uint32_t n = 0; n < 4; ++n) {
        SetUp();
        psx_write_word(kData, 0xAAAAAAAA);
        psx_write_word(kData + 4, 0xBBBBBBBB);
        load({swr(5, 0, 4), swl(5, 3, 4), nop()});
        // With n = 1 the two stores change bytes 1 to 4, leaving AA in byte 0 and BB in bytes 5 to
        // 7.
        ctx.gpr[4] = kData + n;
        ctx.gpr[5] = 0x44332211;
        run(kCode, kCode + 8);
        uint8_t mem[8];
        for (int i = 0; i < 8; ++i) mem[i] = (uint8_t)psx_read_byte(kData + i);
        uint32_t got;
        std::memcpy(&got, mem + n, 4);
        EXPECT_EQ(got, 0x44332211u) << n;
        for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(mem[i], 0xAA) << n;
        for (uint32_t i = n + 4; i < 8; ++i) EXPECT_EQ(mem[i], i < 4 ? 0xAA : 0xBB) << n;
    }
}

TEST_F(InterpreterTest, DivisionEdgeCases) {
    // Dividing by zero does not trap: the remainder is the dividend, and the quotient is all ones,
    // or 1 for a negative signed dividend. The smallest integer over -1 would overflow, so it
    // gives itself with remainder 0. Signed -7 / 2 truncates towards zero: -3, remainder -1.
    struct Case {
        bool is_signed;
        uint32_t n, d, lo, hi;
    } cases[] = {
        {true, 7, 0, 0xFFFFFFFF, 7},
        {true, 0xFFFFFFF9, 0, 1, 0xFFFFFFF9},
        {true, 0, 0, 0xFFFFFFFF, 0},
        {true, 0x80000000, 0xFFFFFFFF, 0x80000000, 0},
        {true, 0xFFFFFFF9, 2, 0xFFFFFFFD, 0xFFFFFFFF},
        {false, 7, 0, 0xFFFFFFFF, 7},
        {false, 0xFFFFFFF9, 2, 0x7FFFFFFC, 1},
    };
    for (const auto& c : cases) {
        SetUp();
        load({c.is_signed ? mips::div(4, 5) : mips::divu(4, 5), mflo(6), mfhi(7), nop()});
        ctx.gpr[4] = c.n;
        ctx.gpr[5] = c.d;
        run(kCode, kCode + 12);
        EXPECT_EQ(ctx.gpr[6], c.lo) << std::hex << c.n << "/" << c.d;
        EXPECT_EQ(ctx.gpr[7], c.hi) << std::hex << c.n << "/" << c.d;
    }
}

TEST_F(InterpreterTest, AddressErrorsEnterTheExceptionVector) {
    struct Case {
        const char* what;
        uint32_t insn;
        uint32_t base;
        // Code 4 is an address error on a load or fetch, 5 on a store. For jr the bad address is
        // the target, yet EPC still names the jr.
        uint32_t code;
        uint32_t bad;
    } cases[] = {
        {"LW", lw(5, 1, 4), kData, 4, kData + 1}, {"LH", lh(5, 3, 4), kData, 4, kData + 3},
        {"SW", sw(5, 2, 4), kData, 5, kData + 2}, {"SH", sh(5, 1, 4), kData, 5, kData + 1},
        {"JR", jr(4), kData + 2, 4, kData + 2},
    };
    for (const auto& c : cases) {
        SetUp();
        load({c.insn, nop()});
        ctx.gpr[4] = c.base;
        ctx.cop0[PSX_COP0_SR] = 0x0401;
        uint32_t next = 0;
        ASSERT_EQ(exec_one(&ctx, kCode, &next), 1) << c.what;
        EXPECT_EQ(ctx.pc, 0x80000080u) << c.what;
        EXPECT_EQ((ctx.cop0[PSX_COP0_CAUSE] >> 2) & 31, c.code) << c.what;
        EXPECT_EQ(ctx.cop0[PSX_COP0_BADVADDR], c.bad) << c.what;
        EXPECT_EQ(ctx.cop0[PSX_COP0_EPC], kCode) << c.what;
        EXPECT_EQ(ctx.cop0[PSX_COP0_SR] & 0x3Fu, 0x04u) << c.what; // IEc pushed to IEp
    }
}

// EPC must be the branch, with Cause bit 31 set, as returning to the slot alone would lose the
// branch.
TEST_F(InterpreterTest, FaultInADelaySlotReportsTheBranch) {
    load({beq(0, 0, 4), lw(5, 1, 4), nop()});
    ctx.gpr[4] = kData;
    uint32_t next = 0;
    ASSERT_EQ(exec_one(&ctx, kCode, &next), 1);
    EXPECT_EQ(ctx.pc, 0x80000080u);
    EXPECT_EQ(ctx.cop0[PSX_COP0_EPC], kCode);
    EXPECT_EQ(ctx.cop0[PSX_COP0_CAUSE] & 0x80000000u, 0x80000000u);
}

TEST_F(InterpreterTest, SignedOverflowTrapsAndLeavesTheDestination) {
    // A fatal stop writes a crash file into the working directory, so the test moves into a
    // temporary one first.
    vdz_test::TempDir dir;
    vdz_test::ScopedCwd cwd(dir.path());
    load({add(6, 4, 5), nop()});
    ctx.gpr[4] = 0x7FFFFFFF;
    ctx.gpr[5] = 1;
    ctx.gpr[6] = 0x1234;
    uint32_t next = 0;
    auto reason = vdz_test::fatal_reason_of([&] { exec_one(&ctx, kCode, &next); });
    EXPECT_EQ(reason, "OVERFLOW @ PC=0x80020000");
    EXPECT_EQ(ctx.gpr[6], 0x1234u);

    SetUp();
    load({addu(6, 4, 5), addi(7, 4, 1), nop()});
    ctx.gpr[4] = 0x7FFFFFFF;
    ctx.gpr[5] = 1;
    EXPECT_EQ(exec_one(&ctx, kCode, &next), 0);
    EXPECT_EQ(ctx.gpr[6], 0x80000000u); // ADDU wraps
    EXPECT_EQ(vdz_test::fatal_reason_of([&] { exec_one(&ctx, kCode + 4, &next); }), "OVERFLOW @ PC=0x80020004");
}

TEST_F(InterpreterTest, BranchesAndTheirDelaySlots) {
    // taken BEQ: the delay slot runs, the instruction after it does not
    load({beq(0, 0, 2), addiu(5, 0, 1), addiu(6, 0, 1), addiu(7, 0, 1), nop()});
    // The branch goes to kCode + 4 + 2 * 4 = kCode + 12, skipping the write to r6.
    run(kCode, kCode + 16);
    EXPECT_EQ(ctx.gpr[5], 1u);
    EXPECT_EQ(ctx.gpr[6], 0u);
    EXPECT_EQ(ctx.gpr[7], 1u);

    // BLTZAL links even when not taken
    SetUp();
    load({bltzal(0, 4), nop(), nop()});
    uint32_t next = 0;
    exec_one(&ctx, kCode, &next);
    EXPECT_EQ(ctx.gpr[31], kCode + 8);
    EXPECT_EQ(ctx.pc, kCode + 8);

    // J keeps the top bits of the delay slot's address
    SetUp();
    load({j(0x80020040), nop()});
    exec_one(&ctx, kCode, &next);
    EXPECT_EQ(ctx.pc, 0x80020040u);
}

TEST_F(InterpreterTest, ABranchInADelaySlotAborts) {
    // The bne compares r0 with itself and could not be taken; being in the slot is enough to
    // abort. pc still becomes kCode + 4 + 16 from the outer beq.
    load({beq(0, 0, 4), bne(0, 0, 4), nop()});
    uint32_t next = 0;
    exec_one(&ctx, kCode, &next);
    ASSERT_EQ(g_interp_abort.flag, 1);
    EXPECT_STREQ(g_interp_abort.reason, "control-transfer in delay slot");
    EXPECT_EQ(ctx.pc, kCode + 20); // the branch still sets pc
}

TEST_F(InterpreterTest, UnsupportedAndUnassignedOpcodes) {
    // The first word steps over as a no-op and returns 0. The second returns 1 with the abort flag
    // and reason set, and that flag is what tells it from a taken branch.
    load({r_type(0, 0, 0, 0, 0x01), 0xC0000000u /* opcode 0x30 */});
    uint32_t next = 0;
    EXPECT_EQ(exec_one(&ctx, kCode, &next), 0); // unassigned SPECIAL: no-op
    EXPECT_EQ(g_interp_abort.flag, 0);
    EXPECT_EQ(exec_one(&ctx, kCode + 4, &next), 1);
    EXPECT_STREQ(g_interp_abort.reason, "primary opcode");
}

TEST_F(InterpreterTest, RegisterZeroNeverChanges) {
    psx_write_word(kData, 0x55);
    load({addiu(0, 0, 5), lw(0, 0, 4), nop(), jal(kCode + 20), nop(), nop()});
    ctx.gpr[4] = kData;
    run(kCode, kCode + 12);
    EXPECT_EQ(ctx.gpr[0], 0u);
}

TEST_F(InterpreterTest, CallsToLocalDirtyCodeAreInterpreted) {
    // caller: jal f; nop; addu r7, r2, r0; (stop)   f: addiu r2, r0, 42; jr ra; nop
    load({jal(kCode + 16), nop(), addu(7, 2, 0), nop(), addiu(2, 0, 42), jr(31), nop()});
    // run follows the jal to kCode + 16 and the jr back to kCode + 8, then stops once r7 has
    // copied r2.
    uint32_t end = run(kCode, kCode + 12);
    EXPECT_EQ(end, kCode + 12);
    EXPECT_EQ(ctx.gpr[7], 42u);
    EXPECT_EQ(ctx.gpr[31], kCode + 8);
}

TEST_F(InterpreterTest, SoftwareInterruptFromCauseWrite) {
    // MTC0 to Cause setting bit 8 while SR enables it: checked before the next instruction.
    load({mtc0(5, 13), nop()});
    ctx.gpr[5] = 0x100;
    // Bit 0 is IEc and bit 8 the mask for the software interrupt that the write requests. Of the
    // two software bits in Cause, just bit 8 may be set afterwards.
    ctx.cop0[PSX_COP0_SR] = 0x101;
    uint32_t next = 0;
    exec_one(&ctx, kCode, &next);
    EXPECT_EQ(ctx.cop0[PSX_COP0_CAUSE] & 0x300u, 0x100u);
}

TEST_F(InterpreterTest, FirstRamLoadCostsEightCycles) {
    psx::timed_loads_reread_switches_for_tests();
    psx_write_word(kData, 1);
    load({lw(5, 0, 4), nop()});
    ctx.gpr[4] = kData;
    uint64_t before = cycles();
    uint32_t next;
    exec_one(&ctx, kCode, &next);
    EXPECT_EQ(cycles() - before, 8u); // base cycle + 5 + 2 with no load outstanding
    EXPECT_EQ(ctx.ld_timing_credit, 5u);
    EXPECT_EQ(ctx.ld_timing_target, 5);
}

TEST_F(InterpreterTest, MultiplyResultStalls) {
    // With nothing to wait for, n nops between the two instructions cost n + 2 cycles in all: 5
    // gives 7, 6 gives 8 and 9 gives 11. Reading LO straight after the multiply costs 8 instead of
    // 2, so it stalls for 6.
    struct Case {
        int gap;
        uint64_t total;
    } cases[] = {{0, 8}, {5, 7}, {6, 8}, {9, 11}};
    for (const auto& c : cases) {
        SetUp();
        ctx.gpr[4] = 3;
        ctx.gpr[5] = 5;
        uint32_t a = kCode;
        psx_write_word(a, mult(4, 5));
        a += 4;
        for (int i = 0; i < c.gap; ++i, a += 4) psx_write_word(a, nop());
        psx_write_word(a, mflo(6));
        dirty_ram_mark_executable_range(kCode, a + 8 - kCode);
        uint64_t before = cycles();
        run(kCode, a + 4);
        EXPECT_EQ(cycles() - before, c.total) << "gap " << c.gap;
        EXPECT_EQ(ctx.gpr[6], 15u);
    }
}

TEST(ICache, FillCostsAndHeldWords) {
    psx_memory_reset();
    psx_icache_attach_ram(memory_get_ram_ptr(), memory_get_ram_bytes());
    psx_icache_reset();
    g_psx_icache_active = 1;
    psx_cycles_reset_for_boot();
    auto cost = [](uint32_t pc) {
        uint64_t before = psx_get_cycle_count();
        psx_icache_fetch_miss(nullptr, pc);
        return psx_get_cycle_count() - before;
    };
    psx_write_word(0x80040000, 0x11111111);
    // The counts fit 3 cycles plus one per word filled: the two words from 0x80040008 to the
    // line's end cost 5, all four cost 7.
    EXPECT_EQ(cost(0x80040008), 5u); // third word of a line
    EXPECT_EQ(cost(0x80040008), 0u); // hit
    EXPECT_EQ(cost(0x8004000C), 0u); // filled with it
    EXPECT_EQ(cost(0x80040000), 7u); // words before the fetched one were left invalid
    EXPECT_EQ(cost(0xBFC00180), 4u); // uncached ROM
    EXPECT_EQ(cost(0xBFC00180), 4u);

    // The cached word keeps executing after RAM changes underneath it.
    psx_write_word(0x80040000, 0x22222222);
    uint32_t held = 0;
    ASSERT_EQ(psx_icache_held_word(0x80040000, &held), 1);
    EXPECT_EQ(held, 0x11111111u);
}

// A fill holds every word from the fetched one to the end of the line, each its own RAM
// word, whichever segment or mirror of RAM the line was fetched through.
TEST(ICache, LineFillsHoldEachWordThroughEveryMirror) {
    psx_memory_reset();
    psx_icache_attach_ram(memory_get_ram_ptr(), memory_get_ram_bytes());
    psx_icache_reset();
    g_psx_icache_active = 1;
    for (uint32_t k = 0; k < 4; ++k) psx_write_word(0x80060010u + 4 * k, 0xA0000000u + k);
    const struct {
        const char* name;
        uint32_t line; // where the fetch of the line's first word goes
    } cases[] = {{"kseg0", 0x80060010u}, {"kuseg", 0x00060010u}, {"2 MB mirror", 0x80260010u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset the previous case's line could answer, since all three addresses
        // reach the same RAM.
        psx_icache_reset();
        g_psx_icache_active = 1;
        psx_icache_fetch_miss(nullptr, c.line + 4); // from the second word on
        uint32_t held = 0;
        EXPECT_EQ(psx_icache_held_word(c.line, &held), 0);
        for (uint32_t k = 1; k < 4; ++k) {
            ASSERT_EQ(psx_icache_held_word(c.line + 4 * k, &held), 1) << "word " << k;
            EXPECT_EQ(held, 0xA0000000u + k) << "word " << k;
        }
    }
}

TEST(ICache, MultiplierLatencyTable) {
    EXPECT_EQ(psx_mult_latency_u(0x7FF), 7u);
    EXPECT_EQ(psx_mult_latency_u(0x800), 10u);
    EXPECT_EQ(psx_mult_latency_u(0x100000), 14u);
    // The unsigned steps lie at 0x800 and 0x100000. The negative values fit the same steps by
    // their complement: -0x800 gives 0x7FF and stays at 7, -0x801 gives 0x800 and moves to 10.
    EXPECT_EQ(psx_mult_latency_s(-1), 7u);
    EXPECT_EQ(psx_mult_latency_s(-0x800), 7u);
    EXPECT_EQ(psx_mult_latency_s(-0x801), 10u);
}

TEST(ICache, SectionFormsAndValidation) {
    psx_memory_reset();
    psx_icache_attach_ram(memory_get_ram_ptr(), memory_get_ram_bytes());
    psx_icache_reset();
    g_psx_icache_active = 1;
    psx_write_word(0x80050000, 0xABCD);
    psx_icache_fetch_miss(nullptr, 0x80050000);
    std::vector<uint8_t> buf(psx_icache_snapshot_bytes());
    psx_icache_snapshot_write(buf.data());
    psx_icache_reset();
    ASSERT_EQ(psx_icache_snapshot_read(buf.data(), buf.size()), 1);
    uint32_t held = 0;
    EXPECT_EQ(psx_icache_held_word(0x80050000, &held), 1);
    EXPECT_EQ(held, 0xABCDu);

    // The tags-only form rebuilds the data from RAM.
    psx_write_word(0x80050000, 0xBEEF);
    ASSERT_EQ(psx_icache_snapshot_read(buf.data(), 4096), 1);
    EXPECT_EQ(psx_icache_held_word(0x80050000, &held), 1);
    EXPECT_EQ(held, 0xBEEFu);

    // The full form rejects a 2 in this byte; the length 5000 is refused because it matches
    // neither form.
    buf[8192] = 2;
    EXPECT_EQ(psx_icache_snapshot_validate(buf.data(), buf.size()), 0);
    EXPECT_EQ(psx_icache_snapshot_validate(buf.data(), 5000), 0);
}

TEST(DirtyPages, ExecutableRangesAndGenerations) {
    dirty_ram_reset_for_boot();
    uint32_t gen = g_dirty_ram_code_gen;
    // The eight bytes run from 0x80021FFC to 0x80022003, so both pages turn dirty, but the one
    // call raises the generation once.
    dirty_ram_mark_executable_range(0x80021FFC, 8); // straddles two pages
    EXPECT_TRUE(dirty_ram_is_dirty(0x80021000));
    EXPECT_TRUE(dirty_ram_is_dirty(0xA0022000));
    EXPECT_FALSE(dirty_ram_is_dirty(0x80023000));
    EXPECT_EQ(g_dirty_ram_code_gen, gen + 1);
    // An empty range leaves the generation alone; it is the next call that brings the total to gen
    // + 2.
    dirty_ram_mark_executable_range(0x80021000, 0);
    dirty_ram_mark_executable_range(0x80900000, 4); // past RAM (masked to 2 MB: mirrors to 0x100000)
    EXPECT_EQ(g_dirty_ram_code_gen, gen + 2);
}

} // namespace
