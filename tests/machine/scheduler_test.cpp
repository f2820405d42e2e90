/*
 * Checks how guest threads are saved, switched and resumed, using thread control blocks (TCBs)
 * written into guest memory and a scripted BIOS that records each dispatched PC and runs the
 * action registered for it. In the scheduler model, psx_scheduler_run restores the current TCB,
 * dispatches its resume PC, and regains control when the action returns or escapes with a long
 * jump. In the fiber model the target thread runs inside the ChangeThread call. Both rest on
 * global state, which the fixture resets before each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "codegen/bios/bios_registry.h"
#include "machine/cpu/cpu_state.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/clock/guest_clock.h"
#include "machine/kernel/scheduler.h"
#include "machine/kernel/syscalls.h"
#include "machine/memory/bus.h"
#include "support/fatal_trap.h"
#include "support/scripted_bios.h"
#include "support/temp_dir.h"

namespace {

constexpr uint32_t kPcb = 0x80001000;
constexpr uint32_t kTcbBase = 0x80002000;
constexpr uint32_t kTcbCount = 4;
// TCBs lie back to back; the fatal message expected further down gives tcb(2) as 0x80002180, a
// stride of 0xC0 bytes.
constexpr uint32_t tcb(uint32_t i) { return kTcbBase + PSX_TCB_SIZE * i; }

// A scripted BIOS backend: each dispatched PC runs the action registered for it.
auto& g_actions = vdz_test::scripted_bios().actions;
auto& g_dispatched = vdz_test::scripted_bios().dispatched;
const PsxBiosBackend& g_backend = vdz_test::scripted_bios().backend;

class SchedulerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        psx::bios_registry_reset_for_tests();
        psx::scheduler_reset_for_tests();
        psx::interrupts_set_exception_state(false, 0);
        psx_memory_reset();
        psx_cpu_state_init(&ctx);
        g_actions.clear();
        g_dispatched.clear();
        // The model choice is resolved once and then kept, so a test that wants fibers must set
        // this variable before its first scheduler call.
        unsetenv("PSX_HLE_SCHEDULER");
    }
    void TearDown() override { psx::interrupts_set_exception_state(false, 0); }

    // Lays out the words the scheduler follows: 0x108 points to the process block, whose first
    // word is the current TCB; 0x110 and 0x114 give the table's base and its size in bytes.
    // Passing 0 as current means no thread is running.
    void install_kernel(uint32_t current) {
        psx_write_word(0x108, kPcb);
        psx_write_word(0x110, kTcbBase);
        psx_write_word(0x114, PSX_TCB_SIZE * kTcbCount);
        psx_write_word(kPcb, current);
        for (uint32_t i = 0; i < kTcbCount; ++i) psx_write_word(tcb(i), PSX_TCB_IN_USE);
    }
    void activate() { ASSERT_EQ(psx_bios_activate(&g_backend), 1); }

    CPUState ctx;
};

TEST_F(SchedulerTest, NoActiveBackendReturnsWithLeaveCode) {
    ctx.pc = 0x80010000;
    psx_scheduler_run(&ctx);
    EXPECT_EQ(g_sched_escape.code, (uint32_t)PSX_ESCAPE_LEAVE);
    EXPECT_EQ(g_sched_loop_active, 0);
    EXPECT_EQ(ctx.pc, 0x80010000u);
}

TEST_F(SchedulerTest, WithoutKernelWordsTheCpuPcIsDispatchedOnce) {
    activate();
    ctx.pc = 0x80010000;
    psx_scheduler_run(&ctx);
    EXPECT_EQ(g_dispatched, (std::vector<uint32_t>{0x80010000}));
    EXPECT_EQ(g_sched_escape.code, (uint32_t)PSX_ESCAPE_LEAVE);
}

// An address counts only if it lies inside the table and exactly on a TCB boundary. With a table
// size of zero, even the first TCB is refused.
TEST_F(SchedulerTest, TcbValidity) {
    install_kernel(tcb(0));
    struct Case {
        uint32_t addr;
        bool valid;
    } cases[] = {{tcb(0), true},      {tcb(3), true},
                 {tcb(4), false}, // one past the end
                 {tcb(1) + 4, false}, {kTcbBase - PSX_TCB_SIZE, false},
                 {0, false}};
    for (const auto& c : cases) EXPECT_EQ(psx_sched_tcb_valid(&ctx, c.addr), c.valid ? 1 : 0) << std::hex << c.addr;
    psx_write_word(0x114, 0);
    EXPECT_EQ(psx_sched_tcb_valid(&ctx, tcb(0)), 0);
}

// Restores into a second CPUState, so matching values can only have come through the TCB in guest
// memory. The ring then shows one save (op 0) and one restore (op 1).
TEST_F(SchedulerTest, SaveThenRestoreRoundTrips) {
    install_kernel(tcb(1));
    for (int r = 1; r < 32; ++r) ctx.gpr[r] = 0x1000u + r;
    ctx.hi = 0x11111111;
    ctx.lo = 0x22222222;
    ctx.cop0[PSX_COP0_SR] = 0x40000415; // KUc/IEc bits set plus other bits
    ctx.cop0[PSX_COP0_CAUSE] = 0x00000020;
    psx_save_context_to_tcb(&ctx, tcb(1), 0x80020000);
    // Saving pushes the status register's mode bits up by two, as an exception entry would: 0x15
    // becomes 0x14 after masking. Restoring shifts them back down to 0x05, so the oldest pair is
    // lost and the bits above the low six stay as they were.
    EXPECT_EQ(psx_read_word(tcb(1) + 148), (0x40000415u & ~0x3Fu) | ((0x40000415u << 2) & 0x3Cu));

    CPUState other;
    psx_cpu_state_init(&other);
    uint32_t resume = psx_restore_context_from_tcb(&other, tcb(1));
    EXPECT_EQ(resume, 0x80020000u);
    for (int r = 1; r < 32; ++r) {
        if (r == 26) continue;
        EXPECT_EQ(other.gpr[r], 0x1000u + r) << r;
    }
    EXPECT_EQ(other.gpr[26], 0x80020000u); // k0 carries the resume PC
    EXPECT_EQ(other.hi, 0x11111111u);
    EXPECT_EQ(other.lo, 0x22222222u);
    EXPECT_EQ(other.cop0[PSX_COP0_SR] & 0x3Fu, 0x15u & 0x0Fu); // low mode bits kept, old bits cleared
    EXPECT_EQ(other.cop0[PSX_COP0_SR] & ~0x3Fu, 0x40000415u & ~0x3Fu);
    EXPECT_EQ(other.cop0[PSX_COP0_CAUSE], 0x20u);
    EXPECT_EQ(g_thread_ctx_ring_seq, 2u);
    EXPECT_EQ(g_thread_ctx_ring[0].op, 0);
    EXPECT_EQ(g_thread_ctx_ring[1].op, 1);
}

TEST_F(SchedulerTest, SentinelResumePcIsFatal) {
    // The fatal path writes psx_crash.txt into the working directory, so the test moves to a
    // temporary one.
    vdz_test::TempDir dir;
    vdz_test::ScopedCwd cwd(dir.path());
    install_kernel(tcb(0));
    auto reason = vdz_test::fatal_reason_of([&] { psx_save_context_to_tcb(&ctx, tcb(0), 0x80000048); });
    EXPECT_EQ(reason,
              "fatal: exception sentinel 0x80000048 persisted in TCB 0x80002000 resume PC "
              "(save_context_to_tcb)");
    EXPECT_EQ(vdz_test::read_file(dir / "psx_crash.txt"), reason + "\n");
}

TEST_F(SchedulerTest, RunLoopRestoresTheCurrentThreadAndRefusesABadResumePc) {
    vdz_test::TempDir dir;
    vdz_test::ScopedCwd cwd(dir.path());
    activate();
    install_kernel(tcb(2));
    // In a TCB the general registers start at offset 8, four bytes each, and the resume PC follows
    // them at 8 + 32 x 4 = 136.
    psx_write_word(tcb(2) + 136, 0x80030000);
    psx_write_word(tcb(2) + 8 + 4 * 4, 0xABCD); // a0
    psx_scheduler_run(&ctx);
    EXPECT_EQ(g_dispatched, (std::vector<uint32_t>{0x80030000}));
    EXPECT_EQ(ctx.gpr[4], 0xABCDu);

    psx_write_word(tcb(2) + 136, 0);
    auto reason = vdz_test::fatal_reason_of([&] { psx_scheduler_run(&ctx); });
    EXPECT_EQ(reason, "scheduler: TCB 0x80002180 has non-dispatchable resume PC 0x00000000");
}

// Switching to the running thread must not save it: the ring stays empty, and the call reports 0
// with the PC cleared.
TEST_F(SchedulerTest, ChangeThreadToItselfReturnsZeroAndSavesNothing) {
    install_kernel(tcb(0));
    ctx.pc = 0x80012345;
    EXPECT_EQ(psx_sched_change_thread(&ctx, tcb(0), 0), 0);
    EXPECT_EQ(ctx.pc, 0u);
    EXPECT_EQ(g_thread_ctx_ring_seq, 0u);
}

// The switched-to thread runs until its function returns; the loop then switches back
// to the caller of ChangeThread and resumes it at its return address.
TEST_F(SchedulerTest, SchedulerModelSwitchesAndSwitchesBack) {
    activate();
    install_kernel(tcb(0));
    psx_write_word(tcb(0) + 136, 0x80040000); // thread A entry
    psx_write_word(tcb(1) + 136, 0x80050000); // thread B entry
    g_actions[0x80040000] = [](CPUState* c) {
        // The return address becomes A's saved resume PC, which is why 0x80040010 is dispatched
        // last. The marker in register 16 shows whether A's registers survive B, which runs on the
        // same CPUState.
        c->gpr[31] = 0x80040010; // return address of the ChangeThread call
        c->gpr[16] = 0x5A5A;
        psx_sched_change_thread(c, tcb(1), c->cop0[PSX_COP0_SR]);
        ADD_FAILURE() << "ChangeThread should not return in the scheduler model";
    };
    // B overwrites the marker and simply returns. The loop then finds A through
    // g_sched_switch_from_tcb, restores it and clears that word, so the run ends with A current.
    g_actions[0x80050000] = [](CPUState* c) { c->gpr[16] = 0xBBBB; };
    psx_scheduler_run(&ctx);
    EXPECT_EQ(g_dispatched, (std::vector<uint32_t>{0x80040000, 0x80050000, 0x80040010}));
    EXPECT_EQ(psx_sched_current_tcb(&ctx), tcb(0));
    EXPECT_EQ(ctx.gpr[16], 0x5A5Au); // A's registers came back
    EXPECT_EQ(g_sched_switch_from_tcb, 0u);
    EXPECT_EQ(g_sched_escape_seq, 2u);
    EXPECT_EQ(g_sched_escape_ring[0].kind, 1u);
    EXPECT_EQ(g_sched_escape_ring[0].second_tcb, tcb(1));
}

// A free TCB holds no thread to resume, so the call restores the current one instead and returns
// 1, with the CPU at that thread's saved PC.
TEST_F(SchedulerTest, ChangeThreadToAFreeThreadFallsBackToTheCurrentOne) {
    install_kernel(tcb(0));
    psx_write_word(tcb(1), PSX_TCB_FREE);
    psx_write_word(tcb(0) + 136, 0x80060000);
    psx_write_word(tcb(0) + 8 + 4 * 26, 0x2626); // the fallback restores k0 too
    EXPECT_EQ(psx_sched_change_thread(&ctx, tcb(1), 0), 1);
    EXPECT_EQ(ctx.pc, 0x80060000u);
    EXPECT_EQ(ctx.gpr[26], 0x2626u);
}

// With neither a running loop nor a current thread to restore, the PC comes from EPC and the mode
// bits are popped by two: 0x3C keeps its upper pair and becomes 0x30 | 0x0F = 0x3F.
TEST_F(SchedulerTest, FallbackWithoutACurrentThreadReturnsFromTheException) {
    install_kernel(0);
    ctx.cop0[PSX_COP0_EPC] = 0x80070000;
    EXPECT_EQ(psx_sched_change_thread(&ctx, tcb(1), 0x3C), 1);
    EXPECT_EQ(ctx.pc, 0x80070000u);
    EXPECT_EQ(ctx.cop0[PSX_COP0_SR] & 0x3Fu, 0x3Fu & ((0x3Cu & ~0x0Fu) | (0x3Cu >> 2)));
}

// The caller must later look as if its syscall had returned: its saved PC is moved past the
// instruction (0x80080000 + 4), register 2 holds 1, and the cause gains the syscall code, 0x400 |
// 0x20 = 0x420.
TEST_F(SchedulerTest, ChangeThreadInsideAHandlerSavesTheCallerAsASyscallReturn) {
    install_kernel(tcb(0));
    psx::interrupts_set_exception_state(true, 1);
    psx_write_word(tcb(1) + 136, 0x80090000);
    ctx.pc = 0x80080000;
    ctx.cop0[PSX_COP0_CAUSE] = 0x00000400;
    // The fallback leaves the handler through the exception escape point.
    if (setjmp(exception_jmpbuf) == 0) {
        psx_sched_change_thread(&ctx, tcb(1), 0);
        ADD_FAILURE() << "expected the exception escape";
    }
    EXPECT_EQ(psx_sched_current_tcb(&ctx), tcb(1));
    EXPECT_EQ(ctx.pc, 0x80090000u);
    EXPECT_EQ(psx_read_word(tcb(0) + 136), 0x80080004u);
    EXPECT_EQ(psx_read_word(tcb(0) + 152), 0x420u);
    EXPECT_EQ(psx_read_word(tcb(0) + 8 + 4 * 2), 1u);
    EXPECT_EQ(g_exc_escape_reason, 2u);
    PsxChangeThreadInHandlerStats st;
    psx_changethread_in_handler_stats(&st);
    EXPECT_EQ(st.switches, 1u);
    EXPECT_EQ(st.first_target, tcb(1));
}

// With the HLE scheduler off every guest thread runs on a fiber of its own.
TEST_F(SchedulerTest, FiberModelRunsTheTargetThreadAndComesBack) {
    setenv("PSX_HLE_SCHEDULER", "0", 1);
    activate();
    install_kernel(tcb(0));
    psx_write_word(tcb(1) + 136, 0x800A0000);
    // Writes one value to a register and one to guest memory. Only the memory write may reach the
    // caller, whose register 8 must still read 0x1111.
    g_actions[0x800A0000] = [](CPUState* c) {
        c->gpr[8] = 0xF1BE;
        psx_write_word(0x80100000, 0xF1BE); // visible to the caller after the switch back
    };
    ctx.gpr[31] = 0x800B0008;
    ctx.gpr[8] = 0x1111;
    EXPECT_EQ(psx_sched_change_thread(&ctx, tcb(1), 0), 0);
    EXPECT_EQ(ctx.pc, 0u);
    EXPECT_EQ(g_pc0_reason, 2u);
    EXPECT_EQ(psx_read_word(0x80100000), 0xF1BEu);
    EXPECT_EQ(psx_sched_current_tcb(&ctx), tcb(0));
    EXPECT_EQ(ctx.gpr[8], 0x1111u); // the caller's context came back
    PsxHostThread* t = psx_find_host_thread(tcb(1));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->finished, 1u);
}

TEST_F(SchedulerTest, FiberStackSizeFromTheEnvironment) {
    EXPECT_EQ(psx_fiber_stack_kb_from_text(nullptr), 1024u);
    EXPECT_EQ(psx_fiber_stack_kb_from_text(""), 1024u);
    EXPECT_EQ(psx_fiber_stack_kb_from_text("100"), 256u);
    EXPECT_EQ(psx_fiber_stack_kb_from_text("256"), 256u);
    EXPECT_EQ(psx_fiber_stack_kb_from_text("-5"), 256u);
    EXPECT_EQ(psx_fiber_stack_kb_from_text("2048"), 2048u);
}

TEST_F(SchedulerTest, StateSectionRoundTripAndRefusals) {
    install_kernel(tcb(0));
    g_sched_switch_from_tcb = tcb(2);
    uint8_t buf[16];
    ASSERT_EQ(psx_scheduler_snapshot_write(buf, sizeof buf), 1);
    EXPECT_EQ(psx_scheduler_snapshot_write(buf, 15), 0);
    EXPECT_EQ(psx_scheduler_snapshot_validate(buf, 16, g_psx_ram, g_psx_ram_size), 1);

    // Overwrites the live state so that the read has something to undo. The pending switch must
    // come back from the buffer, while the escape record is cleared, not restored.
    g_sched_switch_from_tcb = 0;
    g_sched_escape = {1, 2, 3};
    ASSERT_EQ(psx_scheduler_snapshot_read(buf, 16, &ctx), 1);
    EXPECT_EQ(g_sched_switch_from_tcb, tcb(2));
    EXPECT_EQ(g_sched_escape.code, 0u);
    EXPECT_EQ(g_sched_escape.resume_pc, 0u);

    uint8_t reserved[16];
    std::memcpy(reserved, buf, 16);
    reserved[9] = 1;
    EXPECT_EQ(psx_scheduler_snapshot_validate(reserved, 16, g_psx_ram, g_psx_ram_size), 0);
    EXPECT_EQ(psx_scheduler_snapshot_read(reserved, 16, &ctx), 0);

    // The first four bytes hold the switch-back TCB. Four bytes into tcb(1) is no TCB start, so
    // the record is refused; a zero there needs no lookup, and validation passes even without RAM.
    uint8_t off_grid[16] = {};
    uint32_t mid = tcb(1) + 4;
    std::memcpy(off_grid, &mid, 4);
    EXPECT_EQ(psx_scheduler_snapshot_validate(off_grid, 16, g_psx_ram, g_psx_ram_size), 0);
    EXPECT_EQ(psx_scheduler_snapshot_read(off_grid, 16, &ctx), 0);
    uint8_t zero[16] = {};
    EXPECT_EQ(psx_scheduler_snapshot_validate(zero, 16, nullptr, 0), 1);
}

TEST_F(SchedulerTest, LobbyRequestOutsideTheLoopOnlySetsTheFlag) {
    psx_request_return_to_lobby();
    EXPECT_EQ(psx_return_to_lobby_requested(), 1);
    psx_clear_return_to_lobby();
    EXPECT_EQ(psx_return_to_lobby_requested(), 0);
}

// Inside the loop the request does not return to the action. The flag stays set after the run, so
// the host can still see why it ended.
TEST_F(SchedulerTest, LobbyRequestInsideTheLoopLeaves) {
    activate();
    g_actions[0x80010000] = [](CPUState*) {
        psx_request_return_to_lobby();
        ADD_FAILURE() << "lobby request should escape";
    };
    ctx.pc = 0x80010000;
    psx_scheduler_run(&ctx);
    EXPECT_EQ(g_sched_escape.code, (uint32_t)PSX_ESCAPE_LOBBY);
    EXPECT_EQ(psx_return_to_lobby_requested(), 1);
    EXPECT_EQ(g_sched_loop_active, 0);
}

TEST_F(SchedulerTest, ResumeAtEscapesToTheGivenPcAndRefusesTheSentinel) {
    vdz_test::TempDir dir;
    vdz_test::ScopedCwd cwd(dir.path());
    activate();
    // The escape makes the loop dispatch 0x80011000 next. The top-level resume mark outlives the
    // run and has to be cleared explicitly.
    g_actions[0x80010000] = [](CPUState*) { psx_scheduler_resume_at(0x80011000); };
    ctx.pc = 0x80010000;
    psx_scheduler_run(&ctx);
    EXPECT_EQ(g_dispatched, (std::vector<uint32_t>{0x80010000, 0x80011000}));
    EXPECT_EQ(psx_scheduler_top_level_resume_active(), 1);
    psx_scheduler_top_level_resume_clear();
    EXPECT_EQ(psx_scheduler_top_level_resume_active(), 0);

    EXPECT_EQ(vdz_test::fatal_reason_of([] { psx_scheduler_resume_at(0x80000048); }),
              "savestate restore: non-dispatchable resume PC 0x80000048");
}

TEST_F(SchedulerTest, EscapesDropThePendingCycleBatch) {
    activate();
    g_actions[0x80010000] = [](CPUState*) {
        g_psx_cyc_batch = 40;
        psx_scheduler_resume_at(0x80011000);
    };
    ctx.pc = 0x80010000;
    psx_scheduler_run(&ctx);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
}

TEST_F(SchedulerTest, StructuredFatalEscapeStops) {
    vdz_test::TempDir dir;
    vdz_test::ScopedCwd cwd(dir.path());
    activate();
    // The record is filled in before the jump because the loop acts on it after landing. The jump
    // is valid only while psx_scheduler_run is active, and the action holds no object whose
    // destructor it would skip.
    g_actions[0x80010000] = [](CPUState*) {
        g_sched_escape = {PSX_ESCAPE_FATAL, 0, 0};
        longjmp(g_scheduler_jmpbuf, 1);
    };
    ctx.pc = 0x80010000;
    EXPECT_EQ(vdz_test::fatal_reason_of([&] { psx_scheduler_run(&ctx); }), "scheduler: structured FATAL escape");
    EXPECT_EQ(vdz_test::read_file(dir / "psx_crash.txt"), "scheduler: structured FATAL escape\n");
}

// With the environment variable unset, the default decides. The first query fixes the answer, so a
// default set after it has no effect.
TEST_F(SchedulerTest, HleSchedulerSwitchIsResolvedOnce) {
    psx_hle_scheduler_set_default(0);
    EXPECT_EQ(psx_hle_scheduler_enabled(), 0);
    psx_hle_scheduler_set_default(1); // too late: already resolved
    EXPECT_EQ(psx_hle_scheduler_enabled(), 0);
}

} // namespace
