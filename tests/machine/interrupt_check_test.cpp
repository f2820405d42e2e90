/*
 * Drives interrupt checks against a scripted BIOS and examines what the guest handler saw on entry
 * and what state the interrupted code gets back. Typically a test raises a line and calls a check
 * with a poll address; the delivery dispatches to kHandler, whose registered action records a
 * view, clears i_stat and returns through rfe. The script, the views and the interrupt state are
 * global, so the fixture rebuilds them for each test, and loops that deliver several times clear
 * them again by hand. The last tests add kernel thread tables and run the scheduler, so that a
 * handler can switch threads.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "codegen/bios/bios_registry.h"
#include "gpu/gpu.h"
#include "machine/cpu/cpu_state.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/dispatch/dispatch_state.h"
#include "machine/interrupts/frame_clock.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/clock/guest_clock.h"
#include "machine/kernel/scheduler.h"
#include "machine/memory/bus.h"
#include "support/fatal_trap.h"
#include "support/scripted_bios.h"
#include "support/temp_dir.h"

namespace {

// The two stub words must add up to this address: 0x8005 shifted up 16 bits plus 0x1234. A change
// here has to go into both words, as the delivery finds the handler through them.
constexpr uint32_t kHandler = 0x80051234;
constexpr uint32_t kLuiK0 = 0x3C1A8005;   // lui k0, 0x8005
constexpr uint32_t kAddiuK0 = 0x275A1234; // addiu k0, k0, 0x1234
constexpr uint32_t kSrIrqOn = 0x401;      // IEc and IM2

// What the guest handler saw when it ran.
struct HandlerView {
    uint32_t epc = 0, cause = 0, sr = 0, k0 = 0, r5 = 0, branch_target = 0;
    uint64_t cycle = 0;
    int in_exception = 0;
};

// A scripted BIOS backend: each dispatched PC runs the action registered for it.
auto& g_actions = vdz_test::scripted_bios().actions;
// These are references into the shared script, so clearing them in SetUp clears the backend's own
// tables.
auto& g_dispatched = vdz_test::scripted_bios().dispatched;
const PsxBiosBackend& g_backend = vdz_test::scripted_bios().backend;
std::vector<HandlerView> g_views;

// Handlers call this first, before they change i_stat, the registers or SR, so that tests see the
// state as delivered.
HandlerView view_of(CPUState* ctx) {
    HandlerView v;
    v.epc = ctx->cop0[PSX_COP0_EPC];
    v.cause = ctx->cop0[PSX_COP0_CAUSE];
    v.sr = ctx->cop0[PSX_COP0_SR];
    v.k0 = ctx->gpr[26];
    v.r5 = ctx->gpr[5];
    v.branch_target = ctx->cop0[PSX_COP0_BRANCH_TARGET];
    v.cycle = psx_get_cycle_count();
    v.in_exception = psx_get_in_exception();
    return v;
}

// The kernel's handler tail: return from exception to EPC.
void rfe(CPUState* ctx) {
    ctx->pc = ctx->cop0[PSX_COP0_EPC];
    uint32_t& sr = ctx->cop0[PSX_COP0_SR];
    // Pops the interrupt-enable stack: bits 2 to 5 move down into 0 to 3 while 4 and 5 stay, so
    // 0x404 on entry becomes 0x401 again.
    sr = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
    // Tells the delivery that the handler left by an RFE; the context ring then records the RFE
    // exit reason.
    psx_rfe_mark_escape();
}

// A handler that acknowledges what was pending, clobbers registers and returns.
void acking_handler(CPUState* ctx) {
    g_views.push_back(view_of(ctx));
    i_stat = 0;
    ctx->gpr[2] = 0xDEAD;
    ctx->gpr[26] = 0xBEEF;
    rfe(ctx);
}

class InterruptCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        psx::bios_registry_reset_for_tests();
        psx::scheduler_reset_for_tests();
        psx_memory_reset();
        psx_cpu_state_init(&ctx);
        psx_cycles_reset_for_boot();
        psx::frame_clock_test_reset();
        interrupts_init();
        psx::interrupts_set_exception_state(false, 0);
        // Raising a line updates the IP2 bit straight in this context, so TearDown must drop the
        // pointer before ctx goes away.
        psx_irq_set_cause_ptr(&ctx.cop0[PSX_COP0_CAUSE]);
        g_actions.clear();
        g_dispatched.clear();
        g_views.clear();
        ASSERT_EQ(psx_bios_activate(&g_backend), 1);
        psx_host_write_word(0x80000080, kLuiK0);
        psx_host_write_word(0x80000084, kAddiuK0);
        g_actions[kHandler] = acking_handler;
        ctx.cop0[PSX_COP0_SR] = kSrIrqOn;
        // Bit 0 of the mask is VBlank, so no other controller line can reach the CPU unless a test
        // changes the mask.
        i_mask = 1;
    }
    void TearDown() override {
        psx_irq_set_cause_ptr(nullptr);
        interrupts_init();
        psx::interrupts_set_exception_state(false, 0);
        psx::frame_clock_test_reset();
    }

    void raise_vblank() { psx_irq_raise(PSX_IRQ_VBLANK, 0); }

    CPUState ctx;
};

void raise_vblank_now() { psx_irq_raise(PSX_IRQ_VBLANK, 0); }

TEST_F(InterruptCheckTest, RaisedWhilePollingIsDeliveredAtThePollPointAndResumesThere) {
    constexpr uint32_t kPoll = 0x80010040;
    // With 10 cycles charged per poll, the event at cycle 50 is met by the fifth one. The charge
    // is batched, and the check has to settle it before it can see the raise.
    psx::frame_clock_test_arm_event(50, raise_vblank_now);
    ctx.gpr[2] = 0x1111;
    ctx.gpr[26] = 0x2222;
    const uint64_t vblanks_before = g_vblank_deliver_count;
    int polls = 0;
    while (g_views.empty() && polls < 100) {
        psx_cyc_batched_charge(10);
        // Cleared so that finding kPoll in pc afterwards proves that the return set it.
        ctx.pc = 0;
        psx_check_interrupts_at(&ctx, kPoll);
        ++polls;
    }
    ASSERT_EQ(g_views.size(), 1u);
    const HandlerView& v = g_views[0];
    EXPECT_EQ(v.cycle, 50u);
    EXPECT_EQ(v.epc, kPoll);
    EXPECT_EQ(v.cause & 0x7Cu, 0u);       // ExcCode 0: interrupt
    EXPECT_EQ(v.cause & 0x400u, 0x400u);  // IP2 mirrors the controller
    EXPECT_EQ(v.cause & 0x80000000u, 0u); // not in a delay slot
    EXPECT_EQ(v.sr & 0x3Fu, 0x04u);       // IE stack pushed, interrupts off
    EXPECT_EQ(v.k0, kHandler);            // the stub's lui/addiu effect
    EXPECT_EQ(v.in_exception, 1);
    EXPECT_EQ(ctx.pc, kPoll);
    EXPECT_EQ(ctx.cop0[PSX_COP0_SR], kSrIrqOn);
    EXPECT_EQ(ctx.gpr[2], 0x1111u); // interrupted registers put back
    EXPECT_EQ(ctx.gpr[26], 0x2222u);
    EXPECT_EQ(psx_get_in_exception(), 0);
    EXPECT_EQ(psx_exception_nest_depth(), 0);
    EXPECT_EQ(psx_compiled_irq_resume_pc(), 0u); // the poll's PC lasted one check
    EXPECT_EQ(g_vblank_deliver_count - vblanks_before, 1u);

    // The sequence counts records written, so the newest one sits at seq - 1. r2_exit is what the
    // handler left and r2_saved what the interrupted code had.
    const IrqContextRecord& rec = g_irqctx_ring[(g_irqctx_seq - 1) % PSX_IRQCTX_RING_SIZE];
    EXPECT_EQ(rec.epc, kPoll);
    EXPECT_EQ(rec.exit_pc, kPoll);
    EXPECT_EQ(rec.vblank, 1u);
    EXPECT_EQ(rec.restored, 1u);
    EXPECT_EQ(rec.r2_exit, 0xDEADu);
    EXPECT_EQ(rec.r2_saved, 0x1111u);
    EXPECT_EQ(rec.exit_reason, (uint32_t)PSX_EXC_ESCAPE_RFE);
}

TEST_F(InterruptCheckTest, DelayslotDeliveryGetsTheBranchFrame) {
    struct Case {
        int taken;
        uint32_t slot_insn;
        // BD is bit 31, BT bit 30 and CE bits 28 and 29. 0x4A000000 has primary opcode 0x12, COP2,
        // so CE = 2 adds 0x20000000 to 0xC0000000.
        uint32_t top_bits;
    } cases[] = {
        {1, 0x00000000, 0xC0000000}, // BD and BT
        {0, 0x00000000, 0x80000000}, // BD only
        {1, 0x4A000000, 0xE0000000}, // a COP2 slot instruction sets CE = 2
    };
    for (const auto& c : cases) {
        g_views.clear();
        // This also ends the cooldown left by the previous case; without it the next raise would
        // be held back. The mask has to be set after it, not before.
        interrupts_init();
        i_mask = 1;
        raise_vblank();
        ctx.cop0[PSX_COP0_CAUSE] = 0;
        EXPECT_EQ(psx_check_interrupts_delay_slot(&ctx, 0x80010004, 0x80020000, c.taken, c.slot_insn), 1);
        ASSERT_EQ(g_views.size(), 1u);
        // EPC is the slot address less 4, because returning to the slot alone would lose the
        // branch.
        EXPECT_EQ(g_views[0].epc, 0x80010000u);
        EXPECT_EQ(g_views[0].cause & 0xF0000000u, c.top_bits) << c.taken << " " << std::hex << c.slot_insn;
        EXPECT_EQ(g_views[0].branch_target, 0x80020000u);
        EXPECT_EQ(ctx.pc, 0x80010000u); // the branch runs again after the handler
        EXPECT_EQ(interrupts_source_irq_slot_live(), 0);
        EXPECT_EQ(g_dirty_safe_resume_pc, 0u);
    }
}

TEST_F(InterruptCheckTest, DelaySlotCheckWithNothingPendingReportsNoDelivery) {
    // The slot frame set up for this check must be dropped even with no delivery, or the next one
    // would report a branch that is not there.
    EXPECT_EQ(psx_check_interrupts_delay_slot(&ctx, 0x80010004, 0x80020000, 1, 0), 0);
    EXPECT_EQ(interrupts_source_irq_slot_live(), 0);
    raise_vblank(); // the next check is an ordinary one: no branch frame
    psx_check_interrupts_at(&ctx, 0x80010100);
    ASSERT_EQ(g_views.size(), 1u);
    EXPECT_EQ(g_views[0].cause & 0x80000000u, 0u);
}

TEST_F(InterruptCheckTest, StatusRegisterGatesDelivery) {
    struct Case {
        // Both IEc, bit 0, and IM2, bit 10, are needed; either alone leaves the line pending and
        // undelivered.
        uint32_t sr;
        bool delivered;
    } cases[] = {{0x401, true}, {0x400, false}, {0x001, false}, {0x000, false}};
    for (const auto& c : cases) {
        g_views.clear();
        interrupts_init();
        i_mask = 1;
        raise_vblank();
        ctx.cop0[PSX_COP0_SR] = c.sr;
        uint64_t masked_before = 0, masked_after = 0;
        psx_interrupt_check_path_diag(nullptr, &masked_before, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(psx_interrupt_delivery_needed(&ctx), c.delivered ? 1 : 0) << std::hex << c.sr;
        psx_check_interrupts_at(&ctx, 0x80010000);
        psx_interrupt_check_path_diag(nullptr, &masked_after, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(g_views.size(), c.delivered ? 1u : 0u) << std::hex << c.sr;
        EXPECT_EQ(masked_after - masked_before, c.delivered ? 0u : 1u) << std::hex << c.sr;
    }
}

TEST_F(InterruptCheckTest, SoftwareInterruptIsDeliveredWithItsCauseBits) {
    ctx.cop0[PSX_COP0_SR] = 0x101; // IEc and IM0
    // No controller line is raised: the request comes from Cause bit 8 together with SR bit 8
    // alone.
    ctx.cop0[PSX_COP0_CAUSE] = 0x100;
    EXPECT_EQ(psx_interrupt_delivery_needed(&ctx), 1);
    psx_check_interrupts_at(&ctx, 0x80010000);
    ASSERT_EQ(g_views.size(), 1u);
    EXPECT_EQ(g_views[0].cause & 0x300u, 0x100u);
    EXPECT_EQ(g_views[0].epc, 0x80010000u);
}

TEST_F(InterruptCheckTest, RaiseSetsPendingButIp2FollowsTheMask) {
    i_mask = 0;
    ctx.cop0[PSX_COP0_CAUSE] = 0;
    raise_vblank();
    EXPECT_EQ(i_stat & 1u, 1u);
    EXPECT_EQ(ctx.cop0[PSX_COP0_CAUSE] & 0x400u, 0u);
    i_mask = 1;
    psx_irq_refresh_cause_ip2();
    EXPECT_EQ(ctx.cop0[PSX_COP0_CAUSE] & 0x400u, 0x400u);
}

TEST_F(InterruptCheckTest, BootVectorBitSelectsTheRomHandler) {
    // Bit 22 moves the vector to ROM, which is dispatched directly; the RAM stub and kHandler play
    // no part.
    ctx.cop0[PSX_COP0_SR] = kSrIrqOn | (1u << 22);
    g_actions[0xBFC00180] = acking_handler;
    raise_vblank();
    psx_check_interrupts_at(&ctx, 0x80010000);
    EXPECT_EQ(g_dispatched, (std::vector<uint32_t>{0xBFC00180}));
}

TEST_F(InterruptCheckTest, PendingDelayedLoadLandsBeforeTheHandler) {
    // The load still in flight belongs to code before the interrupt. Landing it before the
    // registers are saved means that the handler sees 7 and the restore keeps 7.
    ctx.load_delay_reg = 5;
    ctx.load_delay_value = 7;
    ctx.load_delay_stage = 1;
    raise_vblank();
    psx_check_interrupts_at(&ctx, 0x80010000);
    ASSERT_EQ(g_views.size(), 1u);
    EXPECT_EQ(g_views[0].r5, 7u);
    EXPECT_EQ(ctx.gpr[5], 7u);
    EXPECT_EQ(ctx.load_delay_reg, 0u);
    EXPECT_EQ(ctx.load_delay_stage, 0u);
}

TEST_F(InterruptCheckTest, UnacknowledgedLineCoolsDownForLongerThanAnAcknowledgedOne) {
    g_actions[kHandler] = [](CPUState* ctx) {
        g_views.push_back(view_of(ctx));
        rfe(ctx); // leaves I_STAT as it was
    };
    raise_vblank();
    psx_check_interrupts_at(&ctx, 0x80010000);
    ASSERT_EQ(g_views.size(), 1u);
    EXPECT_EQ(psx_interrupt_cooldown_active(), 1);
    // The unacknowledged cooldown is 8192 cycles: a check one cycle short of it is refused and the
    // next cycle delivers. No new raise is needed, because i_stat kept the bit.
    psx_advance_cycles(8191);
    psx_check_interrupts_at(&ctx, 0x80010000);
    EXPECT_EQ(g_views.size(), 1u);
    EXPECT_EQ(psx_interrupt_last_outcome(), (uint32_t)PSX_IRQ_OUTCOME_COOLDOWN);
    psx_advance_cycles(1);
    psx_check_interrupts_at(&ctx, 0x80010000);
    EXPECT_EQ(g_views.size(), 2u);

    g_actions[kHandler] = acking_handler;
    // The second delivery was not acknowledged either, so its full cooldown has to pass first.
    // Once the handler clears i_stat, a cooldown of just 128 cycles follows.
    psx_advance_cycles(8192);
    psx_check_interrupts_at(&ctx, 0x80010000);
    ASSERT_EQ(g_views.size(), 3u);
    uint64_t left = 0;
    psx_get_freeze_diag(nullptr, nullptr, nullptr, &left, nullptr, nullptr);
    EXPECT_EQ(left, 128u);
}

TEST_F(InterruptCheckTest, UnresumablePcUsesTheSentinelAndRestoresRegisters) {
    // Junk at the sentinel address shows that the delivery writes it: it reads back as 0
    // afterwards.
    psx_host_write_word(0x80000048, 0x12345678);
    ctx.gpr[2] = 0x1111;
    uint32_t reason_seen = 99;
    g_actions[kHandler] = [&](CPUState* c) {
        g_views.push_back(view_of(c));
        reason_seen = g_exc_escape_reason;
        c->gpr[2] = 0xDEAD;
        rfe(c);
    };
    raise_vblank();
    psx_check_interrupts(&ctx); // no resume PC armed
    ASSERT_EQ(g_views.size(), 1u);
    EXPECT_EQ(g_views[0].epc, 0x80000048u);
    EXPECT_EQ(reason_seen, (uint32_t)PSX_EXC_ESCAPE_SENTINEL);
    EXPECT_EQ(psx_read_word(0x80000048), 0u);
    EXPECT_EQ(ctx.gpr[2], 0x1111u);
}

TEST_F(InterruptCheckTest, FrozenTimeChecksNothing) {
    psx_devices_ravedaute_deadline();
    psx_cyc_batched_charge(5);
    raise_vblank();
    g_psx_guest_time_frozen = 1;
    // While time is frozen the check returns before it settles the batch or counts itself, so the
    // five charged cycles stay in the batch and have to be discarded at the end.
    psx_check_interrupts_at(&ctx, 0x80010000);
    g_psx_guest_time_frozen = 0;
    EXPECT_TRUE(g_views.empty());
    EXPECT_EQ(g_psx_cyc_batch, 5u);
    EXPECT_EQ(psx_interrupt_total_checks(), 0u);
    psx_cycle_batch_discard();
}

TEST_F(InterruptCheckTest, OneNestedDeliveryIsAllowedAndTheOuterHandlerStillReturnsCleanly) {
    constexpr uint32_t kOuterPoll = 0x80051240, kInnerPoll = 0x80051280;
    g_actions[kHandler] = [](CPUState* c) {
        g_views.push_back(view_of(c));
        const int32_t depth = psx_exception_nest_depth();
        const uint32_t saved_epc = c->cop0[PSX_COP0_EPC]; // as the kernel keeps it
        // Cleared before interrupts go back on, so that only the timer raised below can nest.
        i_stat = 0;
        c->cop0[PSX_COP0_SR] |= 1; // the handler re-enables interrupts
        c->gpr[2] = 0xDEAD;
        // The first handler lets one delivery in and the second tries another, which the depth
        // limit refuses.
        if (depth == 1) {
            psx_irq_raise(PSX_IRQ_TIMER0, 0);
            psx_check_interrupts_at(c, kOuterPoll); // nested delivery
        } else {
            psx_irq_raise(PSX_IRQ_TIMER1, 0);
            psx_check_interrupts_at(c, kInnerPoll); // refused: already two deep
            // The refused Timer 1 would otherwise stay pending after both handlers have returned.
            i_stat = 0;
        }
        c->cop0[PSX_COP0_SR] &= ~1u;
        // The nested delivery overwrote the outer handler's EPC; without the saved copy this rfe
        // would return into the handler at kOuterPoll.
        c->cop0[PSX_COP0_EPC] = saved_epc;
        rfe(c);
    };
    i_mask = 0x71;
    ctx.gpr[2] = 0x1111;
    const uint64_t refused_before = g_nestgate_depth;
    raise_vblank();
    psx_check_interrupts_at(&ctx, 0x80010000);
    ASSERT_EQ(g_views.size(), 2u);
    EXPECT_EQ(g_views[1].epc, kOuterPoll);
    EXPECT_EQ(g_nestgate_depth - refused_before, 1u);
    EXPECT_EQ(ctx.pc, 0x80010000u);
    EXPECT_EQ(ctx.gpr[2], 0x1111u); // the outer verdict uses its own EPC, not the inner one
    EXPECT_EQ(ctx.cop0[PSX_COP0_SR] & 1u, 1u);
    EXPECT_EQ(psx_get_in_exception(), 0);
    EXPECT_EQ(psx_exception_nest_depth(), 0);
}

TEST_F(InterruptCheckTest, HandlerWithInterruptsOffIgnoresChecks) {
    uint64_t checks_inside = 0;
    g_actions[kHandler] = [&](CPUState* c) {
        psx_irq_raise(PSX_IRQ_TIMER0, 0);
        psx_check_interrupts_at(c, 0x80051240); // SR.IEc is clear inside the handler
        checks_inside = psx_interrupt_total_checks();
        i_stat = 0;
        rfe(c);
    };
    i_mask = 0x11;
    raise_vblank();
    const uint64_t delivered_before = g_irq_deliver_count;
    psx_check_interrupts_at(&ctx, 0x80010000);
    EXPECT_EQ(g_irq_deliver_count - delivered_before, 1u);
    EXPECT_EQ(checks_inside, 1u); // only the outer check was recorded
}

TEST_F(InterruptCheckTest, AbandonedHandlerUnwindsToTheDelivery) {
    uint64_t epoch_before = psx_exception_setjmp_epoch();
    g_actions[kHandler] = [](CPUState* c) {
        g_views.push_back(view_of(c));
        i_stat = 0;
        // The jump goes to the point set up by the delivery, so no rfe takes place. The nest depth
        // and the in-exception flag must therefore be unwound by the delivery itself.
        psx_exception_longjmp();
    };
    raise_vblank();
    psx_check_interrupts_at(&ctx, 0x80010000);
    EXPECT_EQ(g_views.size(), 1u);
    EXPECT_EQ(psx_exception_setjmp_epoch(), epoch_before + 1);
    EXPECT_EQ(psx_get_in_exception(), 0);
    EXPECT_EQ(psx_exception_nest_depth(), 0);
}

TEST_F(InterruptCheckTest, InterpretedRfeLeavesTheHandlerThroughTheEscapePoint) {
    bool after_rfe = false;
    g_actions[kHandler] = [&](CPUState* c) {
        i_stat = 0;
        c->gpr[2] = 0xDEAD;
        rfe(c);
        psx_rfe_escape_check(c); // the dispatcher's check after an interpreted RFE
        after_rfe = true;
    };
    ctx.gpr[2] = 0x1111;
    raise_vblank();
    psx_check_interrupts_at(&ctx, 0x80010000);
    // The escape check jumps out and does not come back, so the flag set after it stays false; the
    // registers are still restored as with a normal return.
    EXPECT_FALSE(after_rfe);
    EXPECT_EQ(ctx.pc, 0x80010000u);
    EXPECT_EQ(ctx.gpr[2], 0x1111u);
    EXPECT_EQ(g_rfe_escape_pending, 0);
    EXPECT_EQ(psx_get_in_exception(), 0);
}

TEST_F(InterruptCheckTest, AbandoningWithNoHandlerRunningIsFatalNotAJumpIntoAStaleFrame) {
    raise_vblank();
    psx_check_interrupts_at(&ctx, 0x80010000); // leaves an escape point behind
    vdz_test::TempDir dir;
    vdz_test::ScopedCwd cwd(dir.path());
    // With no handler active the saved jump target belongs to a frame that has already returned,
    // so the call must stop with a message rather than use it.
    auto reason = vdz_test::fatal_reason_of([] { psx_exception_longjmp(); });
    EXPECT_EQ(reason, "fatal: exception escape with no interrupt handler running");
    EXPECT_EQ(vdz_test::read_file(dir / "psx_crash.txt"), reason + "\n");
}

TEST_F(InterruptCheckTest, StateRestoreEscapeRedispatchesAtTheCpuPc) {
    constexpr uint32_t kResumed = 0x80051300;
    g_actions[kHandler] = [](CPUState* c) {
        // pc is set before the escape, since the delivery takes the address to dispatch next from
        // it. EPC is still 0x80010000, so the rfe in acking_handler ends at the poll address even
        // though it runs from kResumed.
        c->pc = kResumed;
        psx_restore_state_escape();
    };
    g_actions[kResumed] = acking_handler;
    raise_vblank();
    psx_check_interrupts_at(&ctx, 0x80010000);
    EXPECT_EQ(g_dispatched, (std::vector<uint32_t>{kHandler, kResumed}));
    EXPECT_EQ(g_irqctx_ring[(g_irqctx_seq - 1) % PSX_IRQCTX_RING_SIZE].redispatches, 1u);
    EXPECT_EQ(ctx.pc, 0x80010000u);
}

TEST_F(InterruptCheckTest, RestoreEscapeOutsideAHandlerDoesNothing) {
    ctx.pc = 0x80012340;
    ctx.gpr[2] = 0x1234;
    const CPUState before = ctx;
    const uint64_t epoch = g_exc_setjmp_epoch, delivered = g_irq_deliver_count;
    const uint32_t istat = i_stat;
    psx_restore_state_escape(); // returning here at all means no jump was taken
    EXPECT_EQ(psx_get_in_exception(), 0);
    EXPECT_EQ(psx_exception_nest_depth(), 0);
    EXPECT_EQ(g_pending_exception_longjmp, 0);
    EXPECT_EQ(g_exc_setjmp_epoch, epoch);
    EXPECT_EQ(g_irq_deliver_count, delivered);
    EXPECT_EQ(i_stat, istat);
    EXPECT_EQ(std::memcmp(&ctx, &before, sizeof ctx), 0);
    EXPECT_TRUE(g_dispatched.empty());
}

TEST_F(InterruptCheckTest, ResumeLatchesIgnoreUnusablePcs) {
    psx_irq_arm_compiled_resume_pc(0x80010000);
    // Zero and an address not on a word boundary are refused, and the earlier latch stays in force
    // instead of being cleared.
    for (uint32_t pc : {0u, 0x80010002u}) {
        psx_irq_arm_compiled_resume_pc(pc);
        EXPECT_EQ(psx_compiled_irq_resume_pc(), 0x80010000u);
        EXPECT_EQ(psx_last_irq_check_pc(), 0x80010000u);
    }
    psx_irq_clear_resume_latches();
    EXPECT_EQ(psx_compiled_irq_resume_pc(), 0u);
    EXPECT_EQ(psx_last_irq_check_cycle(), ~0ull);
}

TEST_F(InterruptCheckTest, SnapshotSafetyBySite) {
    struct Case {
        // Sites 5 and 7 refuse even at a matching pc. Site 3 accepts when the pc matches the safe
        // one with the segment bits ignored, and site 0 sets no such condition but still refuses
        // while a host call is open.
        uint32_t site, safe_pc, pc;
        int host_calls;
        int expected;
    } cases[] = {
        {5, 0x80010000, 0x80010000, 0, 0},
        {3, 0x80010000, 0x80010000, 0, 1},
        {3, 0x80010000, 0xA0010000, 0, 1}, // same physical PC
        {3, 0x80010000, 0x80010004, 0, 0},
        {0, 0, 0x80010002, 0, 1}, // no pump site: any PC
        {0, 0, 0, 1, 0},          // a host call in flight
        {7, 0x80010000, 0x80010000, 0, 0},
    };
    for (const auto& c : cases) {
        g_cosim_dirty_pump_site = c.site;
        g_dirty_safe_resume_pc = c.safe_pc;
        psx_snapshot_host_call_reset();
        for (int i = 0; i < c.host_calls; ++i) psx_snapshot_host_call_begin();
        EXPECT_EQ(psx_irq_resume_context_snapshot_safe_at(c.pc), c.expected) << c.site << " " << std::hex << c.pc;
    }
    psx_snapshot_host_call_reset();
    g_cosim_dirty_pump_site = 0;
    g_dirty_safe_resume_pc = 0;
}

// Depth 1 is the top dispatch. Levels the interpreter opened for its own calls leave only
// guest registers behind; any other nested level (compiled code calling out) refuses.
TEST_F(InterruptCheckTest, SnapshotSafetyByDispatchNesting) {
    struct Case {
        int32_t depth, interp_calls;
        int expected;
    } cases[] = {
        {1, 0, 1}, {2, 0, 0}, {2, 1, 1}, {5, 4, 1}, {3, 1, 0}, {6, 4, 0},
    };
    g_cosim_dirty_pump_site = 1;
    g_dirty_safe_resume_pc = 0x80010318;
    for (const auto& c : cases) {
        // A snapshot is allowed when depth - 1 equals the interpreter's own levels: 5 with 4
        // passes, whereas 6 with 4 leaves one foreign level and fails.
        g_psx_dispatch_depth = c.depth;
        g_interp_call_nesting = c.interp_calls;
        EXPECT_EQ(psx_irq_resume_context_snapshot_safe_at(0x80010318), c.expected) << c.depth << " " << c.interp_calls;
    }
    g_psx_dispatch_depth = 0;
    g_interp_call_nesting = 0;
    g_cosim_dirty_pump_site = 0;
    g_dirty_safe_resume_pc = 0;
}

TEST_F(InterruptCheckTest, DispatchEntrySkipsAPcAlreadyCheckedThisCycle) {
    raise_vblank();
    psx_check_interrupts_at(&ctx, 0x80010000);
    ASSERT_EQ(g_views.size(), 1u);
    EXPECT_EQ(psx_last_irq_check_pc(), 0x80010000u);
    EXPECT_EQ(psx_last_irq_check_cycle(), psx_get_cycle_count());
    EXPECT_EQ(psx_interrupts_checked_at_current_cycle(0xA0010000), 1); // same physical PC
    EXPECT_EQ(psx_interrupts_checked_at_current_cycle(0x80010004), 0);

    raise_vblank();
    // The line is pending again at the same pc and cycle. An unchanged total shows that the entry
    // check is skipped altogether, not made and then refused.
    uint64_t checks = psx_interrupt_total_checks();
    psx_check_interrupts_dispatch_entry(&ctx, 0x80010000);
    EXPECT_EQ(psx_interrupt_total_checks(), checks);
    EXPECT_EQ(g_views.size(), 1u);

    psx_advance_cycles(200); // past the cooldown, and a new cycle
    psx_check_interrupts_dispatch_entry(&ctx, 0x80010000);
    EXPECT_EQ(g_views.size(), 2u);
}

TEST_F(InterruptCheckTest, NextEventDistanceFollowsTheMask) {
    // With every source masked there is no event to wait for, which is reported as the largest
    // 32-bit value.
    i_mask = 0;
    EXPECT_EQ(cycles_to_next_event(), 0xFFFFFFFFu);
    i_mask = 1;
    EXPECT_EQ(cycles_to_next_event(), g_psx_vblank_cycles - interrupts_cycles_since_vblank());
}

TEST_F(InterruptCheckTest, VBlankContextLogLooksOnlyAtTheLastRingful) {
    raise_vblank();
    psx_check_interrupts_at(&ctx, 0x80010040);
    i_mask = 1u << PSX_IRQ_TIMER0; // a whole ring of timer deliveries pushes the VBlank out
    for (uint32_t i = 0; i < PSX_IRQCTX_RING_SIZE; ++i) {
        // An acknowledged delivery holds back the next for 128 cycles, so each round waits that
        // long; otherwise fewer records than a full ring would be written.
        psx_advance_cycles(128);
        psx_irq_raise(PSX_IRQ_TIMER0, 0);
        psx_check_interrupts_at(&ctx, 0x80010000);
    }
    ASSERT_EQ(g_views.size(), PSX_IRQCTX_RING_SIZE + 1);
    testing::internal::CaptureStderr();
    interrupts_log_last_vblank_irqctx("x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    i_mask = 1;
    psx_advance_cycles(128);

    raise_vblank();
    psx_check_interrupts_at(&ctx, 0x80010000);
    testing::internal::CaptureStderr();
    interrupts_log_last_vblank_irqctx(nullptr);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("vavadadiz: rb irqctx ? vb seq="), std::string::npos) << out;
    EXPECT_NE(out.find("epc=80010000"), std::string::npos) << out;
}

TEST_F(InterruptCheckTest, TimingStateRoundTripsAndNormalisesThePendingFlag) {
    // The 7 in the last field comes back as 1, because the pending value is kept as a flag. The
    // deadline of 5000 lies ahead of the current cycle, so the cooldown counts as active.
    PsxIrqTimingState in{5000, 0x80010004, 0x80020000, 0xC0000000, 0x80002000, 0x800020C0, 7};
    interrupts_timing_state_set(&in);
    PsxIrqTimingState out{};
    interrupts_timing_state_get(&out);
    EXPECT_EQ(out.cooldown_deadline, 5000u);
    EXPECT_EQ(out.slot_pc, 0x80010004u);
    EXPECT_EQ(out.defer_target_tcb, 0x800020C0u);
    EXPECT_EQ(out.defer_pending, 1u);
    EXPECT_EQ(psx_defer_switch_pending(), 1);
    EXPECT_EQ(interrupts_source_irq_slot_live(), 1);
    EXPECT_EQ(psx_interrupt_cooldown_active(), 1);
    interrupts_resync_after_restore();
    EXPECT_EQ(psx_defer_switch_pending(), 0);
    EXPECT_EQ(psx_interrupt_cooldown_active(), 0);
}

TEST_F(InterruptCheckTest, CooldownPerturbationHoldsDeliveries) {
    // The result is 0 for a name it does not know and 1 once it has applied one. The cooldown then
    // blocks although no delivery came before.
    EXPECT_EQ(interrupts_timing_perturb("other"), 0);
    EXPECT_EQ(interrupts_timing_perturb("irq_cooldown"), 1);
    raise_vblank();
    psx_check_interrupts_at(&ctx, 0x80010000);
    EXPECT_TRUE(g_views.empty());
    EXPECT_EQ(psx_interrupt_last_outcome(), (uint32_t)PSX_IRQ_OUTCOME_COOLDOWN);
}

// Guest threads: a kernel with four TCBs; each thread's saved PC is its entry here.
class InterruptThreadSwitchTest : public InterruptCheckTest {
  protected:
    static constexpr uint32_t kPcb = 0x80001000;
    static constexpr uint32_t kTcbBase = 0x80002000;
    static constexpr uint32_t kThread0 = 0x80030000, kThread1 = 0x80040000;
    static constexpr uint32_t tcb(uint32_t i) { return kTcbBase + PSX_TCB_SIZE * i; }

    void SetUp() override {
        // The base set-up has to come first, since it resets memory and would wipe the tables
        // written below.
        InterruptCheckTest::SetUp();
        unsetenv("PSX_HLE_SCHEDULER");
        unsetenv("PSX_DEFER_SWITCH");
        // The kernel's low-memory table: 0x108 points at the PCB, 0x110 at the first TCB and 0x114
        // gives the size of all TCBs in bytes. The PCB's first word names the current TCB.
        psx_write_word(0x108, kPcb);
        psx_write_word(0x110, kTcbBase);
        psx_write_word(0x114, PSX_TCB_SIZE * 4);
        psx_write_word(kPcb, tcb(0));
        for (uint32_t i = 0; i < 4; ++i) psx_write_word(tcb(i), PSX_TCB_IN_USE);
        // Offset 136 in a TCB is the saved pc, so the scheduler starts thread 0 at kThread0.
        psx_write_word(tcb(0) + 136, kThread0);
        psx_write_word(tcb(1) + 136, kThread1);
        g_actions[kThread1] = [](CPUState*) {};
    }
    void TearDown() override {
        // The deferred-switch test raises this depth and leaves the thread without lowering it.
        g_call_unit_depth = 0;
        InterruptCheckTest::TearDown();
    }

    // A handler that makes thread 1 current, as a ChangeThread inside it would.
    static void switching_handler(CPUState* c, bool noted) {
        psx_write_word(kPcb, tcb(1));
        if (noted) psx_note_changethread_in_handler_switch();
        i_stat = 0;
        rfe(c);
    }
};

TEST_F(InterruptThreadSwitchTest, HandlerThatChangedThreadsSwitchesAtOnce) {
    g_actions[kHandler] = [](CPUState* c) { switching_handler(c, true); };
    bool returned = false;
    g_actions[kThread0] = [&](CPUState* c) {
        c->cop0[PSX_COP0_SR] = kSrIrqOn;
        raise_vblank();
        // This check leaves thread 0 for good: control goes back to the scheduler, which
        // dispatches thread 1, so the assignment after it does not run.
        psx_check_interrupts_at(c, kThread0 + 0x10);
        returned = true;
    };
    psx_scheduler_run(&ctx);
    EXPECT_FALSE(returned); // the check left for the scheduler
    EXPECT_EQ(g_dispatched, (std::vector<uint32_t>{kThread0, kHandler, kThread1}));
    EXPECT_EQ(psx_sched_current_tcb(&ctx), tcb(1));
    EXPECT_EQ(psx_get_in_exception(), 0);
}

TEST_F(InterruptThreadSwitchTest, SwitchInsideANativeCallWaitsForTheNextCheck) {
    g_actions[kHandler] = [](CPUState* c) { switching_handler(c, false); };
    bool deferred = false, second_returned = false;
    g_actions[kThread0] = [&](CPUState* c) {
        g_call_unit_depth = 1; // inside a native call: the thread cannot be left here
        c->cop0[PSX_COP0_SR] = kSrIrqOn;
        raise_vblank();
        psx_check_interrupts_at(c, kThread0 + 0x10);
        // Read right after the first check: the switch is pending, the PCB names thread 0 again
        // and pc is where the check was made.
        deferred = psx_defer_switch_pending() && psx_sched_current_tcb(c) == tcb(0) && c->pc == kThread0 + 0x10;
        // The depth is still 1, yet this check carries out the waiting switch and saves its own
        // address as thread 0's pc.
        psx_check_interrupts_at(c, kThread0 + 0x20);
        second_returned = true;
    };
    psx_scheduler_run(&ctx);
    EXPECT_TRUE(deferred);
    EXPECT_FALSE(second_returned);
    EXPECT_EQ(psx_defer_switch_pending(), 0);
    EXPECT_EQ(g_dispatched, (std::vector<uint32_t>{kThread0, kHandler, kThread1}));
    EXPECT_EQ(psx_sched_current_tcb(&ctx), tcb(1));
    EXPECT_EQ(psx_read_word(tcb(0) + 136), kThread0 + 0x20); // thread 0 resumes at the later check
}

} // namespace
