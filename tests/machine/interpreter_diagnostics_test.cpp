// The interpreter's call/return ring and watch print, the instruction log's marker, and
// the resume of an instruction a restored checkpoint interrupted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "machine/cpu/cpu_state.h"
#include "machine/cpu/cpu_traps.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/trace/insn_log.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/cpu/interpreter/interpreter_diagnostics.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "machine/seams/frontend.h"
#include "machine/seams/mods.h"
#include "support/mips_asm.h"
#include "support/test_bios_backend.h"

using namespace mips;

namespace {

constexpr uint32_t kCall = 0x80020000u;   // jal kCallee; nop
constexpr uint32_t kCallee = 0x80020100u; // dirty code the dispatcher interprets

// Every test starts from a reset machine holding one call in RAM: a jal with a counting delay slot
// and a callee that returns at once. Tests that loop over cases call SetUp again by hand, since
// registers and hooks would otherwise carry over from the previous case.
class InterpreterDiagnostics : public ::testing::Test {
  protected:
    void SetUp() override {
        vdz_test::reset_machine(&ctx);
        psx_write_word(kCall, jal(kCallee));
        psx_write_word(kCall + 4, addiu(16, 16, 1)); // delay slot: s0 + 1
        psx_write_word(kCallee, jr(31));
        psx_write_word(kCallee + 4, nop());
        dirty_ram_mark_executable_range(kCall, 0x200);
        // Equal bounds make an empty window, so no call is recorded until a test arms one.
        g_callret_lo = g_callret_hi = 0;
        g_psx_func_override_hook = nullptr;
        ctx.gpr[29] = 0x801FFF00u;
        ctx.gpr[16] = 0x10;
        ctx.gpr[19] = 0x33;
    }
    void TearDown() override {
        // The window, hook, bail flag and environment variable outlive the fixture, so they are
        // put back here. The watch reset comes after unsetenv, so that nothing read from the old
        // value stays in use.
        g_callret_lo = g_callret_hi = 0;
        g_psx_func_override_hook = nullptr;
        g_psx_call_bail = 0;
        unsetenv("SD_WATCH_PC");
        psx::sd_watch_reset_for_tests();
    }
    // Runs one instruction, and with a jal its delay slot too, but not the callee. The result is 1
    // when ctx.pc says where to go on and 0 for plain sequential flow; next is dropped because the
    // tests look at recorded or printed state instead.
    int step(uint32_t pc) {
        uint32_t next = pc + 4;
        return exec_one(&ctx, pc, &next);
    }
    CPUState ctx;
};

// A hook that takes every call: v0 = 0x77 and back to the caller.
int take_call(CPUState* c, uint32_t) {
    c->gpr[2] = 0x77;
    return 1;
}
// A hook that takes the call but returns with a different ra.
int break_contract(CPUState* c, uint32_t) {
    c->gpr[31] = 0x80011111u;
    return 1;
}

TEST_F(InterpreterDiagnostics, CallsFromTheWindowAreRecordedWithTheirOutcome) {
    const struct {
        const char* name;
        uint32_t lo, hi;
        PsxFuncOverrideHook hook;
        bool recorded;
        // After an interpreted call pc_after is the callee's address. A hook that keeps ra leaves
        // 0 there, and one that changes ra leaves the changed value.
        uint32_t outcome, pc_after, v0_after;
    } cases[] = {
        {"interpreted callee", kCall, kCall + 4, nullptr, true, PSX_CALL_INTERPRETED, kCallee, 0},
        {"taken by an override hook", kCall, kCall + 4, take_call, true, PSX_CALL_OVERRIDE, 0, 0x77},
        {"override that breaks the contract", kCall, kCall + 4, break_contract, true, PSX_CALL_OVERRIDE, 0x80011111u,
         0},
        {"call site outside the window", kCall + 4, kCall + 16, nullptr, false, 0, 0, 0},
        {"window not armed", kCall, kCall, nullptr, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        g_callret_lo = c.lo;
        g_callret_hi = c.hi;
        g_psx_func_override_hook = c.hook;
        g_psx_call_bail = 0;
        s_frame_count = 42;
        // The sequence number runs on across cases, so it is read first; the next record then
        // lands at seq modulo the ring size.
        const uint64_t seq = g_callret_seq;
        step(kCall);
        // The window is half open and armed only when lo lies below hi. Bounds kCall + 4 to kCall
        // + 16 are armed yet miss the call, whereas kCall to kCall is not armed at all.
        EXPECT_EQ(callret_armed(), c.lo < c.hi ? 1 : 0);
        if (!c.recorded) {
            EXPECT_EQ(g_callret_seq, seq);
            continue;
        }
        ASSERT_EQ(g_callret_seq, seq + 1);
        const PsxCallRetRecord& r = g_callret_ring[seq % PSX_CALLRET_RING_SIZE];
        EXPECT_EQ(r.caller_pc, kCall);
        EXPECT_EQ(r.target, kCallee);
        EXPECT_EQ(r.frame, 42u);
        EXPECT_EQ(r.sp, 0x801FFF00u);
        EXPECT_EQ(r.ra, kCall + 8); // linked before the delay slot
        EXPECT_EQ(r.s0, 0x11u);     // after the delay slot ran
        EXPECT_EQ(r.s3, 0x33u);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.pc_after, c.pc_after);
        EXPECT_EQ(r.v0_after, c.v0_after);
        EXPECT_EQ(r.bail, c.hook == break_contract ? 1u : 0u);
    }
    s_frame_count = 0;
}

TEST_F(InterpreterDiagnostics, TheRingKeepsTheNewest64) {
    g_callret_lo = kCall;
    g_callret_hi = kCall + 4;
    const uint64_t seq = g_callret_seq;
    for (uint32_t i = 0; i < 70; ++i) {
        // s3 carries the loop index, which makes each record tell which call wrote it.
        ctx.gpr[19] = i;
        step(kCall);
    }
    EXPECT_EQ(g_callret_seq, seq + 70);
    // Call 69 is the newest. Calls 64 to 69 reused the slots of calls 0 to 5, so call 6 is the
    // oldest one left.
    EXPECT_EQ(g_callret_ring[(seq + 69) % PSX_CALLRET_RING_SIZE].s3, 69u);
    EXPECT_EQ(g_callret_ring[(seq + 6) % PSX_CALLRET_RING_SIZE].s3, 6u);
    EXPECT_EQ(g_callret_ring[seq % PSX_CALLRET_RING_SIZE].s3, 64u); // the oldest six overwritten
}

TEST_F(InterpreterDiagnostics, WatchedPcPrintsAtMostEightLines) {
    const struct {
        const char* value;
        uint32_t pc;
        const char* tag; // null: nothing printed
        const char* pc_text;
        // result is what the watched instruction itself returned: 1 for the jal, 0 for the addiu
        // in its slot, even though both run in one step of kCall.
        int result, lines;
    } cases[] = {
        {"80020000", kCall, "exec_ctx", "80020000", 1, 8},
        {"0x80020004", kCall, "exec_ctx_slot", "80020004", 0, 8}, // the call's delay slot
        {"80020008", kCall, nullptr, "", 0, 0},
        {"0", kCall, nullptr, "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        SetUp();
        setenv("SD_WATCH_PC", c.value, 1);
        // The variable must be set before this reset, which also gives each case its own count of
        // eight lines. The ten steps that follow go past that limit on purpose.
        psx::sd_watch_reset_for_tests();
        testing::internal::CaptureStderr();
        for (int i = 0; i < 10; ++i) step(c.pc);
        const std::string err = testing::internal::GetCapturedStderr();
        std::istringstream lines(err);
        std::string line;
        int n = 0;
        while (std::getline(lines, line)) {
            ++n;
            const std::string head =
                std::string("[sd-watch] ") + (c.tag ? c.tag : "?") + " pc=" + c.pc_text + " cycle=";
            EXPECT_EQ(line.rfind(head, 0), 0u) << line;
            EXPECT_NE(line.find(" precise=0 istat=00000000 imask=00000000 sr="), std::string::npos) << line;
            const std::string tail = " inexc=0 cooldown=0 result=" + std::to_string(c.result);
            EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
        }
        EXPECT_EQ(n, c.lines);
    }
}

TEST(InsnLog, MarkersUntilTheFreeze) {
    g_insn_log_frozen = 0;
    g_insn_freeze_count = 0;
    s_frame_count = 9;
    const uint64_t seq = g_dirty_ram_insn_log_seq;
    g_dirty_ram_insn_log.sp = 0xFFFFFFFFu; // stale field: the marker clears it
    dirty_ram_log_marker(0x80012340u, 0x80045670u, 57);
    EXPECT_EQ(g_dirty_ram_insn_log_seq, seq + 1);
    EXPECT_EQ(g_dirty_ram_insn_log.seq, seq + 1);
    EXPECT_EQ(g_dirty_ram_insn_log.pc, 0x80012340u);
    EXPECT_EQ(g_dirty_ram_insn_log.target, 0x80045670u);
    EXPECT_EQ(g_dirty_ram_insn_log.frame, 9u);
    EXPECT_EQ(g_dirty_ram_insn_log.transferred, 1u);
    EXPECT_EQ(g_dirty_ram_insn_log.sp, 0u);
    dirty_ram_log_marker(0x80012344u, 0, 55); // code below 56 wraps as a byte
    EXPECT_EQ(g_dirty_ram_insn_log.transferred, 0xFFu);

    // The third dispatch of the freeze address (any segment) freezes the log.
    g_insn_freeze_addr = 0x00012340u;
    // Counting goes to 1 at 0x80012340, is unmoved by 0x80012344, then reaches 2 at 0xA0012340 and
    // 3 at 0x00012340, where the log freezes.
    g_insn_freeze_nth = 3;
    dirty_ram_insn_freeze_note_dispatch(0x80012340u);
    dirty_ram_insn_freeze_note_dispatch(0x80012344u);
    dirty_ram_insn_freeze_note_dispatch(0xA0012340u);
    EXPECT_EQ(g_insn_log_frozen, 0);
    dirty_ram_insn_freeze_note_dispatch(0x00012340u);
    EXPECT_EQ(g_insn_log_frozen, 1);
    const uint64_t frozen_at = g_dirty_ram_insn_log_seq;
    dirty_ram_log_marker(0x80099990u, 0, 60);
    EXPECT_EQ(g_dirty_ram_insn_log_seq, frozen_at);
    EXPECT_EQ(g_dirty_ram_insn_log.pc, 0x80012344u);
    g_insn_log_frozen = 0;
    g_insn_freeze_nth = 0;
    g_insn_freeze_count = 0;
    s_frame_count = 0;
}

// A restored checkpoint stays pending until resume consumes it. If a delay slot was interrupted,
// resume runs the slot and then applies the branch decision saved with it, since restarting the
// slot on its own would lose the branch.
TEST_F(InterpreterDiagnostics, CheckpointResumeFinishesTheInterruptedDelaySlot) {
    const struct {
        const char* name;
        // Word 1 is the interrupted pc, word 2 marks a delay slot, word 3 is the branch target and
        // word 4 tells whether the branch was taken. Nine words make the 36 bytes read below.
        uint32_t words[9];
        // s0 shows whether resume ran the addiu: 0x11 if it did, 0x10 if it only set pc.
        uint32_t pc, s0;
    } cases[] = {
        // the call's delay slot (s0 + 1) was interrupted, its branch taken
        {"delay slot, taken", {1, kCall + 4, 1, kCallee, 1, 0, 0, 0, 0}, kCallee, 0x11},
        {"delay slot, not taken", {1, kCall + 4, 1, kCallee, 0, 0, 0, 0, 0}, kCall + 8, 0x11},
        {"plain instruction: resumes there", {1, kCall + 4, 0, 0, 0, 0, 0, 0, 0}, kCall + 4, 0x10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        uint8_t buf[36];
        std::memcpy(buf, c.words, sizeof buf);
        ASSERT_EQ(dirty_ram_checkpoint_read(buf, sizeof buf), 1);
        ASSERT_EQ(dirty_ram_checkpoint_resume_pending(), 1);
        ASSERT_EQ(dirty_ram_checkpoint_resume(&ctx), 1);
        EXPECT_EQ(ctx.pc, c.pc);
        EXPECT_EQ(ctx.gpr[16], c.s0);
        EXPECT_EQ(dirty_ram_checkpoint_resume_pending(), 0);
        EXPECT_EQ(dirty_ram_checkpoint_pc(0x1234), 0x1234u); // the checkpoint is left
        EXPECT_EQ(dirty_ram_checkpoint_resume(&ctx), 0);     // nothing pending any more
    }
}

} // namespace
