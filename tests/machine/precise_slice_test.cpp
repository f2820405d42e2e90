#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/bios/bios_registry.h"
#include "gpu/source/source_gpu_runtime.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/cpu_state.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/dispatch/dispatch_state.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/interrupts/frame_clock.h"
#include "machine/interrupts/root_counters.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/kernel/precise_slice.h"
#include "machine/kernel/scheduler.h"
#include "machine/kernel/slice_irq_handoff.h"
#include "machine/memory/bus.h"
#include "machine/memory/icache.h"
#include "support/scripted_bios.h"
#include "support/temp_dir.h"

namespace {

constexpr uint32_t kHandler = 0x80051234;
constexpr uint32_t kBlock = 0x80010000;
constexpr uint32_t kReturn = 0x80020000;
constexpr uint32_t kAddiuT0 = 0x25080001; // addiu t0, t0, 1
constexpr uint32_t kJrRa = 0x03E00008;
constexpr uint32_t kStraight = 48; // addiu words before the jr
constexpr uint32_t kBlockWords = kStraight + 2;
constexpr uint32_t kTimer2Irq = 6;

struct Taken {
    uint32_t epc = 0, t0 = 0;
};
std::vector<Taken> g_taken;

void handler(CPUState* ctx) {
    g_taken.push_back({ctx->cop0[PSX_COP0_EPC], ctx->gpr[8]});
    i_stat = 0;
    ctx->pc = ctx->cop0[PSX_COP0_EPC];
    uint32_t& sr = ctx->cop0[PSX_COP0_SR];
    sr = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
    psx_rfe_mark_escape();
}

// Compiled code's shape: the gate at the block start, then the whole block in one go with
// one charge and one poll at its end.
void compiled_block(CPUState* ctx) {
    if (psx_slice_block_impl(ctx, kBlock, kBlockWords, 0)) return;
    ctx->gpr[8] += kStraight;
    psx_advance_cycles(kBlockWords);
    ctx->pc = 0;
    psx_check_interrupts_at(ctx, kReturn);
}

class PreciseSliceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("PSX_PRECISE_SLICE");
        unsetenv("PSX_PRECISE_ALWAYS");
        psx::precise_slice_reset_for_tests();
        psx::bios_registry_reset_for_tests();
        psx::scheduler_reset_for_tests();
        psx_memory_reset();
        psx_cpu_state_init(&ctx);
        psx_cycles_reset_for_boot();
        psx_icache_reset(); // every run starts from a cold cache
        psx::frame_clock_test_reset();
        interrupts_init();
        timers_init();
        psx::interrupts_set_exception_state(false, 0);
        psx_irq_set_cause_ptr(&ctx.cop0[PSX_COP0_CAUSE]);
        auto& bios = vdz_test::scripted_bios();
        bios.actions.clear();
        bios.dispatched.clear();
        bios.actions[kHandler] = handler;
        ASSERT_EQ(psx_bios_activate(&bios.backend), 1);
        psx_host_write_word(0x80000080, 0x3C1A8005); // lui k0, 0x8005
        psx_host_write_word(0x80000084, 0x275A1234); // addiu k0, k0, 0x1234
        for (uint32_t i = 0; i < kStraight; ++i) psx_host_write_word(kBlock + 4 * i, kAddiuT0);
        psx_host_write_word(kBlock + 4 * kStraight, kJrRa);
        psx_host_write_word(kBlock + 4 * kStraight + 4, 0);
        ctx.gpr[31] = kReturn;
        g_taken.clear();
    }
    void TearDown() override {
        unsetenv("PSX_PRECISE_SLICE");
        unsetenv("PSX_PRECISE_ALWAYS");
        psx::precise_slice_reset_for_tests();
        psx_irq_set_cause_ptr(nullptr);
        interrupts_init();
        timers_init();
        psx::interrupts_set_exception_state(false, 0);
    }

    void slices_on() {
        setenv("PSX_PRECISE_SLICE", "1", 1);
        psx::precise_slice_reset_for_tests();
    }

    // Timer 2 on the system clock, one interrupt at target, enabled in I_MASK and SR.
    void arm_timer(uint32_t target) {
        timers_write(0x1F801128u, target);
        timers_write(0x1F801124u, 0x0018);
        i_mask = 1u << kTimer2Irq;
        ctx.cop0[PSX_COP0_SR] = 0x401;
    }

    // Where the interpreter stands when the clock reaches `target` cycles from now: the
    // first instruction that had not started by then, found by stepping the block with
    // interrupts masked and reading the clock after each instruction.
    uint32_t first_pc_at_or_after(uint32_t target) {
        CPUState probe = ctx;
        const uint64_t start = psx_get_cycle_count();
        uint32_t pc = kBlock;
        for (uint32_t k = 0; k < kStraight; ++k) {
            psx_cyc_batch_flush();
            if (psx_get_cycle_count() - start >= target) return pc;
            uint32_t next = pc + 4;
            exec_one(&probe, pc, &next);
            pc = next;
        }
        return 0;
    }

    CPUState ctx;
};

TEST_F(PreciseSliceTest, OffTheGateLetsEveryBlockRunNatively) {
    arm_timer(5);
    psx_advance_cycles(10); // the interrupt is already pending and deliverable
    ASSERT_NE(i_stat & (1u << kTimer2Irq), 0u);
    for (uint32_t n : {1u, 50u, 100000u}) EXPECT_EQ(psx_slice_block_impl(&ctx, kBlock, n, 1), 0) << n;
    EXPECT_EQ(g_slice_fired, 0u);
}

TEST_F(PreciseSliceTest, InterruptInsideABlockIsTakenAtTheInterpretersInstruction) {
    constexpr uint32_t kTarget = 20;
    // The reference: stepping the same code on a separate clock run.
    arm_timer(kTarget);
    const uint32_t expected_epc = first_pc_at_or_after(kTarget);
    ASSERT_GT(expected_epc, kBlock) << "the interrupt falls inside the block";
    ASSERT_LT(expected_epc, kBlock + 4 * kStraight);

    // Without slices the block runs whole and the interrupt waits for its end.
    SetUp();
    arm_timer(kTarget);
    compiled_block(&ctx);
    ASSERT_EQ(g_taken.size(), 1u);
    EXPECT_EQ(g_taken[0].epc, kReturn);

    // With slices the gate sees the deadline inside the block and interprets it.
    SetUp();
    slices_on();
    arm_timer(kTarget);
    compiled_block(&ctx);
    ASSERT_EQ(g_taken.size(), 1u);
    EXPECT_EQ(g_taken[0].epc, expected_epc);
    EXPECT_EQ(g_taken[0].t0, (expected_epc - kBlock) / 4) << "instructions before the interrupt";
    EXPECT_EQ(ctx.pc, expected_epc) << "the compiled code continues where the slice stopped";
    EXPECT_EQ(g_slice_fired, 1u);

    vdz_test::TempDir dir;
    ASSERT_EQ(psx_slice_diag_write(dir.path().c_str()), 1);
    std::ifstream in(dir.path() / "slice-diag.json");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\"schema\": \"psx-slice-diag-v2\""), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("\"slices_fired\": 1"), std::string::npos) << text.str();
    struct stat st;
    ASSERT_EQ(::stat((dir.path() / "slice-diag.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "it lands in capture directories, which keep every file private";
    EXPECT_EQ(psx_slice_diag_write(dir.path().c_str()), 0) << "an existing file is never replaced";
}

TEST_F(PreciseSliceTest, FarDeadlineRunsNatively) {
    slices_on();
    arm_timer(5000);
    EXPECT_EQ(psx_slice_block_impl(&ctx, kBlock, kBlockWords, 0), 0);
    EXPECT_EQ(g_slice_fired, 0u);
}

TEST_F(PreciseSliceTest, SliceOnACheckpointInADelaySlotCompletesTheBranchFirst) {
    constexpr uint32_t kBranch = 0x80030000, kSlot = kBranch + 4, kTarget = 0x80030100;
    psx_host_write_word(kBranch, 0x10000000 | ((kTarget - kSlot) / 4 - 0)); // beq zero, zero, target
    psx_host_write_word(kSlot, 0x24090007);                                 // addiu t1, zero, 7
    psx_host_write_word(kSlot + 4, 0x240B0005);                             // addiu t3, zero, 5 (skipped)
    psx_host_write_word(kTarget, 0x240A0009);                               // addiu t2, zero, 9
    psx_host_write_word(kTarget + 4, kJrRa);
    psx_host_write_word(kTarget + 8, 0);
    const uint32_t section[9] = {1, kSlot, 1, kTarget, 1, 0, 0, 0, 0};
    ASSERT_EQ(dirty_ram_checkpoint_read(reinterpret_cast<const uint8_t*>(section), sizeof section), 1);
    ctx.pc = kSlot;
    psx_run_precise(&ctx);
    EXPECT_EQ(ctx.gpr[9], 7u) << "the delay slot ran";
    EXPECT_EQ(ctx.gpr[10], 9u) << "then the branch target";
    EXPECT_EQ(ctx.gpr[11], 0u) << "the fall-through after the slot never ran";
    EXPECT_EQ(ctx.pc, kReturn);
    EXPECT_EQ(dirty_ram_checkpoint_resume_pending(), 0);
    EXPECT_EQ(g_precise_mode, 0) << "restored";
}

TEST_F(PreciseSliceTest, DiagnosticsPathThatDoesNotFitWritesNothing) {
    const std::string long_dir(5000, 'a');
    EXPECT_EQ(psx_slice_diag_write(long_dir.c_str()), 0);
    EXPECT_EQ(psx_slice_diag_write("/nonexistent-dir/for/slices"), 0);
}

// The boundary hand-off: settings as start-up reads them, a timer interrupt pending and
// enabled, and a taken BEQ at kBranch whose delay slot is kSlot.
class SliceHandoffTest : public PreciseSliceTest {
  protected:
    static constexpr uint32_t kBranch = 0x80030000, kSlot = kBranch + 4, kTarget = 0x80030100;

    void TearDown() override {
        unsetenv("PSX_SLICE_IRQ_HANDOFF");
        unsetenv("PSX_SLICE_SLOT_TAKE");
        psx::slice_irq_handoff_reset_for_tests();
        PreciseSliceTest::TearDown();
    }
    void settings(const char* handoff, const char* slot_take) {
        if (handoff)
            setenv("PSX_SLICE_IRQ_HANDOFF", handoff, 1);
        else
            unsetenv("PSX_SLICE_IRQ_HANDOFF");
        if (slot_take)
            setenv("PSX_SLICE_SLOT_TAKE", slot_take, 1);
        else
            unsetenv("PSX_SLICE_SLOT_TAKE");
        psx::precise_slice_reset_for_tests();
        psx::slice_irq_handoff_reset_for_tests();
        psx_precise_slice_init_from_env();
    }
    void pending_interrupt() {
        psx_host_write_word(kBranch, 0x10000000 | ((kTarget - kSlot) / 4)); // beq zero, zero, target
        psx_host_write_word(kSlot, 0x24090007);                             // addiu t1, zero, 7
        arm_timer(5);
        psx_advance_cycles(10);
        ASSERT_NE(i_stat & (1u << kTimer2Irq), 0u);
    }
};

TEST_F(SliceHandoffTest, OffByDefaultNothingIsTakenAtABoundary) {
    settings(nullptr, nullptr);
    pending_interrupt();
    compiled_irq_handoff(&ctx, kBlock + 8);
    EXPECT_TRUE(g_taken.empty());
    EXPECT_EQ(g_sd_handoff_taken, 0u);
}

TEST_F(SliceHandoffTest, PlainBoundaryTakesTheInterruptAtThatInstruction) {
    settings("1", nullptr);
    pending_interrupt();
    compiled_irq_handoff(&ctx, kBlock + 8);
    ASSERT_EQ(g_taken.size(), 1u);
    EXPECT_EQ(g_taken[0].epc, kBlock + 8);
    EXPECT_EQ(g_sd_handoff_taken, 1u);
    EXPECT_EQ(g_sd_handoff_first_pc, kBlock + 8);
}

TEST_F(SliceHandoffTest, DelaySlotIsSkippedWithoutSlotTakes) {
    settings("1", nullptr);
    pending_interrupt();
    compiled_irq_handoff(&ctx, kSlot);
    EXPECT_TRUE(g_taken.empty());
    EXPECT_EQ(g_sd_handoff_slot_skipped, 1u);
    EXPECT_EQ(g_sd_handoff_slot_taken, 0u);
}

TEST_F(SliceHandoffTest, DelaySlotTakeNamesTheBranchAndStopsTheInterruptedPath) {
    settings("1", "1");
    pending_interrupt();
    const uint64_t before = psx_get_cycle_count();
    compiled_irq_handoff(&ctx, kSlot);
    ASSERT_EQ(g_taken.size(), 1u);
    EXPECT_EQ(g_taken[0].epc, kBranch) << "the frame names the branch";
    EXPECT_NE(ctx.cop0[PSX_COP0_CAUSE] & 0x80000000u, 0u) << "BD";
    EXPECT_NE(ctx.cop0[PSX_COP0_CAUSE] & 0x40000000u, 0u) << "BT: the BEQ on zero, zero is taken";
    EXPECT_EQ(ctx.cop0[PSX_COP0_BRANCH_TARGET], kTarget) << "COP0 register 6 holds where the branch goes";
    EXPECT_EQ(g_sd_handoff_slot_taken, 1u);
    EXPECT_EQ(ctx.pc, 0u);
    EXPECT_GT(psx_get_cycle_count(), before) << "the branch's fetch and cycle are charged again";
}

// A BLTZ on zero never branches by itself; an outcome the cycle-timed GPU model latched for
// that branch decides it once (Cause bit 30 carries "taken" into the handler's frame).
TEST_F(SliceHandoffTest, LatchedBltzOutcomeDecidesTheSlotTakeOnce) {
    struct Case {
        const char* what;
        uint32_t latch_pc;
        bool taken_bit;
        bool latch_left;
    };
    const Case cases[] = {
        {"no latch: the branch's own operands", 0, false, false},
        {"latched for this branch", kBranch, true, false},
        {"latched for another branch", kBranch + 0x40, false, true},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!first) { // each case on a fresh machine
            TearDown();
            SetUp();
        }
        first = false;
        settings("1", "1");
        pending_interrupt();
        psx_host_write_word(kBranch, 0x04000000 | ((kTarget - kSlot) / 4)); // bltz zero, target
        if (c.latch_pc) source_gpu_runtime_latch_bltz(c.latch_pc, 1);
        g_taken.clear();
        compiled_irq_handoff(&ctx, kSlot);
        ASSERT_EQ(g_taken.size(), 1u);
        EXPECT_EQ((ctx.cop0[PSX_COP0_CAUSE] >> 30) & 1u, c.taken_bit ? 1u : 0u);
        int taken = 0;
        EXPECT_EQ(source_gpu_runtime_take_bltz(c.latch_pc, &taken), c.latch_left ? 1 : 0);
    }
}

} // namespace
