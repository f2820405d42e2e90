/*
 * Checks which guest addresses the dirty-RAM dispatcher agrees to interpret, and what it limits,
 * counts and records on the way. A typical dispatch test writes MIPS words into guest RAM, marks
 * them executable where the case needs it, points r31 at the harness return address, dispatches,
 * and then reads registers, PC and counters. Other tests drive the neighbouring tables directly:
 * checkpoint words, the segment-miss ledger, patch sites and the function trace. Much of this
 * state is global to the process, so tests compare counter differences, or reset and restore what
 * they changed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "codegen/loader/overlay_loader.h"
#include "machine/cpu/cpu_state.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/dispatch/dispatch_state.h"
#include "machine/cpu/trace/fntrace.h"
#include "machine/cpu/trace/insn_log.h"
#include "machine/kernel/syscalls.h"
#include "machine/seams/debug.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/cpu/sites/site_hooks.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "support/fatal_trap.h"
#include "support/mips_asm.h"
#include "support/test_bios_backend.h"

using namespace mips;

namespace {

// Gives its tests a reset machine and the same two address bounds. A test may therefore move
// g_text_image_lo without putting it back, since SetUp sets it again before the next test of this
// fixture.
class DirtyDispatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vdz_test::reset_machine(&ctx);
        g_text_image_lo = 0x10000;
        g_overlay_region_floor = 0x98000;
    }
    CPUState ctx;
};

TEST_F(DirtyDispatchTest, RecursionLimitFromTheEnvironment) {
    // A missing and an empty setting both give the default of 256. A number that is too small is
    // raised rather than refused: "10" becomes 32, while "33" is already large enough and stays.
    EXPECT_EQ(dirty_ram_recursion_limit_from_text(nullptr), 256);
    EXPECT_EQ(dirty_ram_recursion_limit_from_text(""), 256);
    EXPECT_EQ(dirty_ram_recursion_limit_from_text("10"), 32);
    EXPECT_EQ(dirty_ram_recursion_limit_from_text("33"), 33);
}

TEST_F(DirtyDispatchTest, CleanCodeIsRefusedOrTakenByWhereItLies) {
    // Inside the compiled text image and clean: the compiled code owns it.
    g_text_image_lo = 0x20000;
    // Physical 0x30000 lies above the text bound of 0x20000 set just before. The write alone does
    // not make the page count as dirty, so a perfectly valid instruction is still refused here.
    psx_write_word(0x80030000, addiu(2, 0, 1));
    EXPECT_EQ(dirty_ram_dispatch(&ctx, 0x80030000, 0), 0);

    // Between 0x10000 and the text image: interpreted, and marked as run code.
    psx_write_word(0x80018000, addiu(2, 0, 7));
    psx_write_word(0x80018004, jr(31));
    psx_write_word(0x80018008, nop());
    // The guest code ends with jr r31, so r31 and the stop address passed to the dispatcher must
    // agree. Control arriving at that address ends the run, and ctx.pc is left holding it.
    ctx.gpr[31] = vdz_test::kGuestReturnAddress;
    EXPECT_EQ(dirty_ram_dispatch(&ctx, 0x80018000, vdz_test::kGuestReturnAddress), 1);
    EXPECT_TRUE(dirty_ram_is_dirty(0x80018000));
    EXPECT_EQ(ctx.gpr[2], 7u);
    EXPECT_EQ(ctx.pc, vdz_test::kGuestReturnAddress);

    // Garbage is not code.
    psx_write_word(0x80019000, 0xFFFFFFFF);
    EXPECT_EQ(dirty_ram_dispatch(&ctx, 0x80019000, 0), 0);
    // The kernel area when clean, and anything past RAM.
    EXPECT_EQ(dirty_ram_dispatch(&ctx, 0x80001000, 0), 0);
    EXPECT_EQ(dirty_ram_dispatch(&ctx, 0xBFC00000, 0), 0);
}

// A replay's hold switches compiled code off; the text image's own bytes then run.
TEST_F(DirtyDispatchTest, TheCompiledTextImageIsInterpretedWhileNativeCodeIsOff) {
    g_text_image_lo = 0x20000;
    psx_write_word(0x80030000, addiu(2, 0, 9));
    psx_write_word(0x80030004, jr(31));
    psx_write_word(0x80030008, nop());
    ctx.gpr[31] = vdz_test::kGuestReturnAddress;
    // The switch is global, so the result is kept in a variable and the switch turned back on
    // before anything is checked. The address and bounds match the refused case of the test above;
    // native execution being off is what turns the answer from 0 into 1.
    overlay_loader_set_native_exec(0);
    const int ran = dirty_ram_dispatch(&ctx, 0x80030000, vdz_test::kGuestReturnAddress);
    overlay_loader_set_native_exec(1);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(ctx.gpr[2], 9u);
    EXPECT_EQ(dirty_ram_dispatch(&ctx, 0x80001000, 0), 0) << "the clean kernel area stays refused";
}

TEST_F(DirtyDispatchTest, DispatchOfTheGameEntryLatchesTheStart) {
    // The range is given as a kseg0 address while the code is written and dispatched through
    // kuseg. The latch must therefore compare addresses with the segment bits removed: 0x80018000
    // and 0x00018000 both stand for physical 0x18000.
    fntrace_set_game_range(0x80018000);
    EXPECT_EQ(fntrace_is_game_started(), 0);
    psx_write_word(0x00018000, jr(31));
    psx_write_word(0x00018004, nop());
    dirty_ram_mark_executable_range(0x80018000, 8);
    ctx.gpr[31] = vdz_test::kGuestReturnAddress;
    dirty_ram_dispatch(&ctx, 0x00018000, vdz_test::kGuestReturnAddress); // same physical address
    EXPECT_EQ(fntrace_is_game_started(), 1);
    fntrace_set_game_range(0);
}

// The entry reached from code that goes on interpreted, with no dispatch of its own: a
// call, a jump and a register jump from a dispatched block into the entry's page.
TEST_F(DirtyDispatchTest, AnInterpretedJumpIntoTheGameEntryLatchesTheStart) {
    constexpr uint32_t kCaller = 0x80018000, kEntry = 0x80018100;
    struct Case {
        const char* what;
        uint32_t first, second;
    };
    // The two direct jumps need one instruction and its delay slot. The register jump first builds
    // the address in r8: lui loads 0x8001 and ori adds 0x8100. Because ori does not sign-extend,
    // the upper half needs no correction although bit 15 of the lower half is set.
    const Case cases[] = {
        {"jal", jal(kEntry), nop()},
        {"j", j(kEntry), nop()},
        {"jalr", lui(8, kEntry >> 16), ori(8, 8, kEntry & 0xFFFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The started latch has to read 0 again for the next way in, so the machine is reset and
        // the range set anew inside the loop.
        vdz_test::reset_machine(&ctx);
        fntrace_set_game_range(kEntry);
        uint32_t at = kCaller;
        psx_write_word(at, c.first);
        psx_write_word(at += 4, c.second);
        if (std::string(c.what) == "jalr") {
            psx_write_word(at += 4, jalr(31, 8));
            psx_write_word(at += 4, nop());
        }
        // The entry leaves for the caller's return address whatever the way in set ra to.
        psx_write_word(kEntry, addiu(2, 0, 42));
        // jal and jalr overwrite r31 with an address inside the caller, so jr r31 would go back
        // there in two of the three cases. Building the address in r9 gives them all the same
        // exit.
        psx_write_word(kEntry + 4, lui(9, vdz_test::kGuestReturnAddress >> 16));
        psx_write_word(kEntry + 8, ori(9, 9, vdz_test::kGuestReturnAddress & 0xFFFF));
        psx_write_word(kEntry + 12, jr(9));
        psx_write_word(kEntry + 16, nop());
        // The 0x200 bytes from the caller take in the entry too, whose last word is at 0x80018110.
        // Entry and caller are thus both marked as executable, and the jump can go on interpreted.
        dirty_ram_mark_executable_range(kCaller, 0x200);
        ctx.gpr[31] = vdz_test::kGuestReturnAddress;
        EXPECT_EQ(fntrace_is_game_started(), 0);
        dirty_ram_dispatch(&ctx, kCaller, vdz_test::kGuestReturnAddress);
        EXPECT_EQ(ctx.gpr[2], 42u) << "the entry ran";
        EXPECT_EQ(fntrace_is_game_started(), 1);
    }
    fntrace_set_game_range(0);
}

TEST_F(DirtyDispatchTest, SpansRefuseBadBounds) {
    struct Case {
        // The first span ends before it starts. The second is in order physically, but its end is
        // in another segment and so numerically below its start. The third starts off a word
        // boundary. All three are refused with the same failure reason.
        uint32_t start, end;
    } cases[] = {{0x80020010, 0x80020000}, {0x80020000, 0x00020010}, {0x80020002, 0x80020010}};
    for (const auto& c : cases) {
        EXPECT_EQ(dirty_ram_run_span(&ctx, c.start, c.end, 1000), 0);
        PsxSpanFailure f;
        dirty_ram_span_last_failure(&f);
        EXPECT_EQ(f.reason, 6u);
    }
    EXPECT_EQ(dirty_ram_run_span(nullptr, 0x80020000, 0x80020010, 1000), 0);
}

TEST_F(DirtyDispatchTest, SpanRunsGuestCodeToItsEnd) {
    psx_write_word(0x80020000, addiu(2, 0, 5));
    psx_write_word(0x80020004, addiu(2, 2, 6));
    psx_write_word(0x80020008, nop());
    ASSERT_EQ(dirty_ram_run_span(&ctx, 0x80020000, 0x80020008, 1000), 1);
    EXPECT_EQ(ctx.gpr[2], 11u);
    // Both start at 1 so that the zero read from hi afterwards must have been stored by the call.
    // It shows that no span stays registered once the run is over.
    uint32_t lo = 1, hi = 1;
    dirty_ram_span_get(&lo, &hi);
    EXPECT_EQ(hi, 0u);
}

TEST_F(DirtyDispatchTest, CheckpointSectionValidation) {
    // The section is nine 32-bit words, 36 bytes, and a buffer one byte short is refused. As the
    // cases here and in the next test show, word 0 is the active flag, word 1 the PC, word 3 the
    // target, word 5 the register of a pending load, word 7 the auxiliary flag and word 8 the
    // pending-load flag. All zeros is a valid inactive section.
    uint8_t buf[36] = {};
    EXPECT_EQ(dirty_ram_checkpoint_validate(buf, 36), 1);
    EXPECT_EQ(dirty_ram_checkpoint_validate(buf, 35), 0);
    uint32_t active_words[9] = {1, 0x80010002, 0, 0, 0, 0, 0, 0, 0}; // misaligned PC
    std::memcpy(buf, active_words, sizeof active_words);
    EXPECT_EQ(dirty_ram_checkpoint_validate(buf, 36), 0);
    // Nothing but the PC changes, from 0x80010002 to 0x80010004, so the change of verdict is due
    // to word alignment alone.
    active_words[1] = 0x80010004;
    std::memcpy(buf, active_words, sizeof active_words);
    EXPECT_EQ(dirty_ram_checkpoint_validate(buf, 36), 1);
    uint32_t stray[9] = {0, 0x80010004, 0, 0, 0, 0, 0, 0, 0}; // inactive but with a PC
    std::memcpy(buf, stray, sizeof stray);
    EXPECT_EQ(dirty_ram_checkpoint_validate(buf, 36), 0);
    uint32_t aux_without_active[9] = {0, 0, 0, 0, 0, 5, 9, 1, 0};
    std::memcpy(buf, aux_without_active, sizeof aux_without_active);
    EXPECT_EQ(dirty_ram_checkpoint_validate(buf, 36), 0);

    // Here the flags, target and pending load are filled in together. Reading the section must
    // leave a resume pending, and writing it out again must give the same 36 bytes, so no field
    // may be dropped or normalised on the way.
    uint32_t good[9] = {1, 0x80010004, 1, 0x80010100, 1, 5, 0x1234, 0, 1};
    std::memcpy(buf, good, sizeof good);
    ASSERT_EQ(dirty_ram_checkpoint_read(buf, 36), 1);
    EXPECT_EQ(dirty_ram_checkpoint_resume_pending(), 1);
    uint8_t out[36];
    dirty_ram_checkpoint_write(out);
    EXPECT_EQ(std::memcmp(out, buf, 36), 0);
}

TEST_F(DirtyDispatchTest, CheckpointWithAMisalignedPcIsRefused) {
    // The near misses differ from a valid section in one respect. Register 32 is the first number
    // past r0 to r31, and the target 0x80010041 is one byte off its aligned neighbour 0x80010040.
    const struct {
        const char* name;
        uint32_t words[9];
        int ok;
    } cases[] = {
        {"active, aligned", {1, 0x80010000, 1, 0x80010040, 1, 0, 0, 0, 0}, 1},
        {"misaligned PC", {1, 0x80010002, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"misaligned target", {1, 0x80010000, 1, 0x80010041, 1, 0, 0, 0, 0}, 0},
        {"inactive with a PC", {0, 0x80010000, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"pending load into r32", {0, 0, 0, 0, 0, 32, 0, 0, 1}, 0},
        {"auxiliary flag without the active flag", {0, 0, 0, 0, 0, 4, 0, 1, 0}, 0},
    };
    for (const auto& c : cases) {
        uint8_t buf[36];
        std::memcpy(buf, c.words, sizeof buf);
        EXPECT_EQ(dirty_ram_checkpoint_validate(buf, sizeof buf), c.ok) << c.name;
    }
}

TEST_F(DirtyDispatchTest, RecursionGuardHaltsOnceBeyondTheLimit) {
    // The limit itself is still allowed: with the default, depth 256 runs and 257 halts. The last
    // row goes through the lower bound, where "3" is raised to 32, so depth 33 is the first to
    // halt.
    const struct {
        const char* limit;
        int32_t depth;
        bool halts;
    } cases[] = {{nullptr, 256, false}, {nullptr, 257, true}, {"40", 40, false}, {"40", 41, true}, {"3", 33, true}};
    psx_write_word(0x80018000, jr(31));
    psx_write_word(0x80018004, nop());
    dirty_ram_mark_executable_range(0x80018000, 8);
    const int32_t depth = g_psx_dispatch_depth;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.limit ? c.limit : "unset") << " at depth " << c.depth);
        if (c.limit)
            setenv("PSX_RECURSION_LIMIT", c.limit, 1);
        else
            unsetenv("PSX_RECURSION_LIMIT");
        // The guard fires a single time and then stays quiet, so it has to be rearmed for the next
        // row. The reset comes after the environment is changed, so that the new limit applies to
        // the dispatches below.
        psx::dirty_ram_dispatch_reset_for_tests();
        g_psx_dispatch_depth = c.depth;
        ctx.gpr[31] = vdz_test::kGuestReturnAddress;
        const std::string first =
            vdz_test::fatal_reason_of([&] { dirty_ram_dispatch(&ctx, 0x80018000, vdz_test::kGuestReturnAddress); });
        // The same dispatch at the same depth must now go through with no fatal reason, whether or
        // not the first one halted.
        const std::string second =
            vdz_test::fatal_reason_of([&] { dirty_ram_dispatch(&ctx, 0x80018000, vdz_test::kGuestReturnAddress); });
        // The depth is global and was forced to a high value. It is put back before the checks, so
        // the following rows and tests do not inherit it.
        g_psx_dispatch_depth = depth;
        EXPECT_EQ(first, c.halts
                             ? "dispatch recursion guard tripped \xE2\x80\x94 runaway self-call (see dispatch_depth + "
                               "dirty_block cycle for the recursing PC)"
                             : "");
        EXPECT_EQ(second, "") << "the guard halts once";
    }
    unsetenv("PSX_RECURSION_LIMIT");
    psx::dirty_ram_dispatch_reset_for_tests();
}

// A new run starts from an empty PC table and empty dispatch bitmaps, however much the last
// one wrote (the reset gives their pages back).
TEST_F(DirtyDispatchTest, AResetEmptiesThePcTableAndTheDispatchBitmaps) {
    psx_write_word(0x80020000, jr(31));
    psx_write_word(0x80020004, nop());
    dirty_ram_mark_executable_range(0x80020000, 8);
    ctx.gpr[31] = vdz_test::kGuestReturnAddress;
    ASSERT_EQ(dirty_ram_dispatch(&ctx, 0x80020000, vdz_test::kGuestReturnAddress), 1);
    // Counts table entries with a nonzero PC and bitmap bytes that are not zero. One dispatched PC
    // gives at least three: its table entry, a byte in the PC bitmap and a byte in one segment
    // plane. The table is reached through a pointer, hence the null check before the first call.
    auto used = [] {
        size_t n = 0;
        for (uint32_t i = 0; i < PSX_DIRTY_PC_TABLE_SIZE; ++i) n += g_dirty_ram_pc_table[i].pc != 0;
        for (uint8_t b : g_dirty_ram_dispatch_pc_bitmap) n += b != 0;
        for (const auto& plane : g_dirty_ram_dispatch_seg_bitmap)
            for (uint8_t b : plane) n += b != 0;
        return n;
    };
    ASSERT_NE(g_dirty_ram_pc_table, nullptr);
    ASSERT_GE(used(), 3u) << "the dispatch left a table entry and a bit in each bitmap";
    psx::dirty_ram_dispatch_reset_for_tests();
    EXPECT_EQ(used(), 0u);
    ASSERT_EQ(dirty_ram_dispatch(&ctx, 0x80020000, vdz_test::kGuestReturnAddress), 1);
    EXPECT_GE(used(), 3u) << "the table takes entries again";
}

TEST_F(DirtyDispatchTest, InstructionGuardYieldsARunawayLoop) {
    // A branch offset counts words from the delay slot: 0x80020004 minus 4 is 0x80020000, the
    // branch itself. As r0 always equals r0, the branch is always taken and the code never reaches
    // a return.
    psx_write_word(0x80020000, beq(0, 0, -1)); // spins on itself
    psx_write_word(0x80020004, nop());
    dirty_ram_mark_executable_range(0x80020000, 8);
    const uint64_t insns = g_dirty_ram_insns_run, yields = g_dirty_ram_guard_yields;
    ctx.gpr[31] = vdz_test::kGuestReturnAddress;
    // A yield still counts as a handled dispatch. The PC is left at the head of the loop, so
    // execution can be taken up again from there.
    ASSERT_EQ(dirty_ram_dispatch(&ctx, 0x80020000, vdz_test::kGuestReturnAddress), 1);
    // A million steps of the block loop, each a branch with its delay slot.
    EXPECT_EQ(g_dirty_ram_insns_run - insns, 2000000u);
    EXPECT_EQ(g_dirty_ram_guard_yields - yields, 1u);
    EXPECT_STREQ(g_dirty_ram_last_unsupported.reason, "instruction guard");
    EXPECT_EQ(g_dirty_ram_last_unsupported.entry_pc, 0x80020000u);
    EXPECT_EQ(g_dirty_ram_last_unsupported.pc, 0x80020000u); // where the loop goes on
    EXPECT_EQ(g_dirty_ram_last_unsupported.word, beq(0, 0, -1));
    EXPECT_EQ(ctx.pc, 0x80020000u);
}

// Functions exist at these addresses only (any segment spelled exactly).
int has_function(uint32_t pc) { return pc == 0x00020000u || pc == 0x80030000u || pc == 0x80040000u; }

TEST_F(DirtyDispatchTest, SegmentMissLedgerRecordsAliasHomes) {
    // A miss is looked up under the other spellings of its physical address, kuseg before kseg0.
    // For 0xA0040000 that means 0x00040000, which has no function, then 0x80040000, which has one
    // and becomes the home. An address that has its own function is no miss, and one without any
    // alias has no home to record.
    const struct {
        const char* name;
        uint32_t pc, home; // home 0: nothing recorded
    } cases[] = {
        {"function under its own address", 0x80030000u, 0},
        {"kseg0 miss, function at the kuseg alias", 0x80020000u, 0x00020000u},
        {"kseg1 miss, kuseg tried first", 0xA0020000u, 0x00020000u},
        {"kuseg miss, home in kseg0", 0x00030000u, 0x80030000u},
        {"kseg1 miss, home in kseg0", 0xA0040000u, 0x80040000u},
        {"no alias has a function", 0x80050000u, 0},
    };
    psx_segment_miss_reset();
    uint64_t total = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(psx_segment_miss_home(c.pc, has_function), c.pc == 0x80030000u ? 0u : c.home);
        psx_segment_miss_note(c.pc, has_function, 0x80011234u, 0x801FFF00u, 7);
        if (!c.home) {
            EXPECT_EQ(psx_segment_miss_total(), total);
            continue;
        }
        // Until the ring wraps, a record's index equals its sequence number, so the running total
        // also serves as the index of the newest one.
        const PsxSegmentMiss r = psx_segment_miss_get((uint32_t)total);
        EXPECT_EQ(r.seq, total);
        EXPECT_EQ(r.pc, c.pc);
        EXPECT_EQ(r.home, c.home);
        EXPECT_EQ(r.ra, 0x80011234u);
        EXPECT_EQ(r.sp, 0x801FFF00u);
        EXPECT_EQ(r.frame, 7u);
        EXPECT_EQ(r.kind, 0u);
        EXPECT_EQ(psx_segment_miss_total(), ++total);
    }
    EXPECT_EQ(psx_segment_miss_unique(), 4u);

    // Repeats count against their unique entry; the summary puts the most frequent first,
    // ties by address.
    psx_segment_miss_note(0xA0040000u, has_function, 0, 0, 8);
    psx_segment_miss_note(0xA0040000u, has_function, 0, 0, 9);
    // The unique entry keeps the kind it was first given, 0, while the ring stores the kind of
    // this record, 1. Both are checked below.
    psx_segment_miss_record_kind(0x00030000u, 0x80030000u, 0, 0, 9, 1);
    uint32_t pcs[8], homes[8], kinds[8];
    uint64_t counts[8];
    ASSERT_EQ(psx_segment_miss_summary(pcs, homes, counts, kinds, 8), 4u);
    EXPECT_EQ(pcs[0], 0xA0040000u);
    EXPECT_EQ(counts[0], 3u);
    EXPECT_EQ(pcs[1], 0x00030000u);
    EXPECT_EQ(counts[1], 2u);
    EXPECT_EQ(kinds[1], 0u); // the kind of its first record
    EXPECT_EQ(pcs[2], 0x80020000u);
    EXPECT_EQ(pcs[3], 0xA0020000u);
    EXPECT_EQ(homes[3], 0x00020000u);
    EXPECT_EQ(psx_segment_miss_get((uint32_t)psx_segment_miss_total() - 1).kind, 1u);
    EXPECT_STREQ(psx_segment_miss_kind_name(1), "bios");
    EXPECT_STREQ(psx_segment_miss_kind_name(0), "game");
    EXPECT_STREQ(psx_segment_miss_kind_name(2), "game");
    // The result is the number of rows written, so it is bounded by the capacity passed in and not
    // by the four entries known.
    EXPECT_EQ(psx_segment_miss_summary(pcs, homes, counts, kinds, 1), 1u);

    // PC 0 goes into the ring only.
    const uint32_t unique = psx_segment_miss_unique();
    psx_segment_miss_record(0, 0x80000000u, 0, 0, 0);
    EXPECT_EQ(psx_segment_miss_unique(), unique);

    psx_segment_miss_reset();
    EXPECT_EQ(psx_segment_miss_total(), 0u);
    EXPECT_EQ(psx_segment_miss_unique(), 0u);
}

TEST_F(DirtyDispatchTest, SegmentMissRingAndUniqueTableHaveFixedSizes) {
    psx_segment_miss_reset();
    // Every PC is different, so each record asks for a unique entry of its own. The frame number
    // equals the sequence number, which shows whose record a slot holds: number 4096 wraps to slot
    // 0, and slot 1 still has number 1.
    for (uint32_t i = 0; i < 4097; ++i) psx_segment_miss_record(0x80100000u + 4 * i, 0x00100000u + 4 * i, 0, 0, i);
    EXPECT_EQ(psx_segment_miss_total(), 4097u);
    EXPECT_EQ(psx_segment_miss_get(0).seq, 4096u); // the oldest record overwritten
    EXPECT_EQ(psx_segment_miss_get(0).frame, 4096u);
    EXPECT_EQ(psx_segment_miss_get(1).seq, 1u);
    EXPECT_EQ(psx_segment_miss_unique(), 1024u); // the unique table is full: later PCs are dropped
    psx_segment_miss_reset();
}

TEST(ModImmediates, SelectorsPatchOnlyMatchingSites) {
    PsxModImmediateSite sites[3] = {};
    // A row holds the address, the expected instruction word, the selector slot, the number of
    // values and the values. Selectors count from 1, so selector 2 on slot 5 picks 200.
    sites[0] = {0x80020000, addiu(2, 0, 1), 5, 2, {100, 200}};
    sites[1] = {0x00020000, addiu(3, 0, 1), 6, 1, {300}}; // same physical address, other word
    sites[2] = {0x80020004, addiu(2, 0, 1), 70, 1, {1}};  // bad slot: dropped
    psx_mod_immediate_set_sites(sites, 3);
    EXPECT_EQ(psx_mod_immediate_site_count(), 2);

    psx_mod_immediate_begin_session(0);
    EXPECT_EQ(psx_mod_set_immediate_selector(5, 2), 0); // only during an activation
    psx_mod_immediate_begin_activation();
    EXPECT_EQ(psx_mod_set_immediate_selector(5, 2), 1);
    psx_mod_immediate_end_activation();
    EXPECT_EQ(g_psx_mod_immediate_live, 1);
    // The address is the kseg1 alias of the site, so matching ignores the segment. The low 16 bits
    // take the chosen value and the upper half, with opcode and registers, stays as it was.
    EXPECT_EQ(psx_mod_immediate_patch(0xA0020000, addiu(2, 0, 1)), (addiu(2, 0, 1) & 0xFFFF0000u) | 200u);
    EXPECT_EQ(psx_mod_immediate_patch(0x80020000, addiu(3, 0, 1)), addiu(3, 0, 1)); // slot 6 unselected

    psx_mod_immediate_begin_activation();
    psx_mod_set_immediate_selector(5, 3); // beyond the two values: unchanged
    EXPECT_EQ(psx_mod_immediate_patch(0x80020000, addiu(2, 0, 1)), addiu(2, 0, 1));

    // In a forbidden session an activation does not help: the selector is refused and the session
    // reads as not valid.
    psx_mod_immediate_begin_session(1); // forbidden session
    psx_mod_immediate_begin_activation();
    EXPECT_EQ(psx_mod_set_immediate_selector(5, 1), 0);
    EXPECT_EQ(psx_mod_immediate_session_valid(), 0);
    psx_mod_immediate_reset();
    psx_mod_immediate_set_sites(nullptr, 0);
}

TEST(DrawDistance, ClampSitesAreFoundByPhysicalAddressAndWord) {
    // The rows are deliberately out of address order, and the lookup must still find the second
    // one. The word 0x1234 belongs to the row 0x10 bytes further on, so asking for it at
    // 0x00030000 gives null: address and word have to match in the same row.
    PsxDrawDistanceClampSite rows[2] = {{0x80030010, 0x1234, 4, 1000}, {0x80030000, 0x5678, 5, 2000}};
    psx_draw_distance_set_clamp_sites(rows, 2);
    EXPECT_EQ(psx_draw_distance_clamp_site_count(), 2);
    const PsxDrawDistanceClampSite* s = psx_draw_distance_clamp_find(0x00030000, 0x5678);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->maximum, 2000);
    EXPECT_EQ(psx_draw_distance_clamp_find(0x00030000, 0x1234), nullptr);
    EXPECT_EQ(psx_mod_set_draw_distance_clamp(1), 1);
    EXPECT_EQ(g_psx_draw_distance_clamp_live, 1);
    psx_draw_distance_set_clamp_sites(nullptr, 0);
    psx_mod_set_draw_distance_clamp(0);
}

} // namespace

namespace {

TEST(FunctionTrace, ArmListFromText) {
    fntrace_arm_clear();
    // Comma, space, semicolon and tab all separate entries. The word that is no number and the
    // repeated address add nothing, which leaves three entries, with decimal 123 last at index 2.
    fntrace_arm_from_text("0x80010000, 0x80020000;bogus 0x80010000\t123");
    EXPECT_EQ(fntrace_arm_count(), 3);
    EXPECT_EQ(fntrace_arm_get(0), 0x80010000u);
    EXPECT_EQ(fntrace_arm_get(2), 123u);
    EXPECT_EQ(fntrace_arm_get(3), 0u);
    fntrace_arm_from_text("0");
    EXPECT_EQ(fntrace_arm_count(), 0);
    fntrace_arm_from_text("-1");
    EXPECT_EQ(fntrace_arm_all(), 1);
    // Entries are applied from left to right, so the 0 undoes the ALL before it.
    fntrace_arm_from_text("ALL 0");
    EXPECT_EQ(fntrace_arm_all(), 0);
    // Forty distinct addresses are more than the list holds. Those beyond its maximum are dropped
    // without disturbing the count.
    for (uint32_t i = 1; i <= 40; ++i) fntrace_arm(i * 4);
    EXPECT_EQ(fntrace_arm_count(), PSX_FNTRACE_ARM_MAX);
    fntrace_arm_clear();
}

TEST(FunctionTrace, ArmedFunctionsAreRecordedWithTheirArguments) {
    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    fntrace_arm_clear();
    fntrace_clear();
    fntrace_arm(0x80030000);
    ctx.gpr[4] = 11;
    ctx.gpr[29] = 0x801FFE00;
    fntrace_record(&ctx, 0x80031000); // not armed
    fntrace_record(&ctx, 0x80030000);
    ASSERT_NE(fntrace_ring(), nullptr);
    EXPECT_EQ(g_fntrace_seq, 1u);
    EXPECT_EQ(fntrace_ring()[0].pc, 0x80030000u);
    EXPECT_EQ(fntrace_ring()[0].a0, 11u);
    EXPECT_GE(g_disp_tail_seq, 2u);
    fntrace_arm_clear();
}

TEST(FunctionTrace, AnEntryBelow0x40FreezesTheLogAndTheTrace) {
    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    // The flag is global and stops recording, so one left set by earlier code would make the first
    // count below fail. It does not clear itself either, which is why the test clears it again
    // before trying the 0x40 boundary.
    g_insn_log_frozen = 0;
    fntrace_arm_clear();
    fntrace_clear();
    fntrace_arm(0x80030000);
    // Physical 0x30 is under the 0x40 bound. It is armed as well, because otherwise its own entry
    // would not reach the trace and the count could not show that it was recorded.
    fntrace_arm(0x80000030);
    fntrace_record(&ctx, 0x80030000);
    EXPECT_EQ(g_fntrace_seq, 1u);
    fntrace_record(&ctx, 0x80000030); // the entry that freezes is still recorded
    EXPECT_EQ(g_insn_log_frozen, 1);
    EXPECT_EQ(g_fntrace_seq, 2u);
    fntrace_record(&ctx, 0x80030000); // frozen before this call: nothing more
    EXPECT_EQ(g_fntrace_seq, 2u);
    const uint64_t markers = g_dirty_ram_insn_log_seq;
    dirty_ram_log_marker(0x80030000, 0, 56);
    EXPECT_EQ(g_dirty_ram_insn_log_seq, markers);
    g_insn_log_frozen = 0;
    fntrace_record(&ctx, 0x00000040); // 0x40 is not below 0x40
    EXPECT_EQ(g_insn_log_frozen, 0);
    fntrace_arm_clear();
}

TEST(FunctionTrace, AChangedFlattenedBailCountIsRecordedAtTheNextEntry) {
    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    psx::syscalls_reset_for_tests();
    g_debug_current_func_addr = 0x80044440u;
    ctx.gpr[29] = 0x801FFD00u;
    ctx.gpr[31] = 0x80055550u;
    uint64_t count = 0;
    uint32_t distinct = 0;
    // This entry brings the recorder up to date with the current bail count, so that a difference
    // left from before cannot add a record after the baseline is read.
    fntrace_record(&ctx, 0x80031000);
    psx_bail_ledger_top(nullptr, nullptr, nullptr, nullptr, &count, &distinct);
    const uint32_t before = distinct;
    // Stands in for a flattened bail. The count itself carries no details, so the next function
    // entry notices the change and fills the record from the registers and the running function of
    // that moment.
    ++g_psx_bail_flattened;
    fntrace_record(&ctx, 0x80031000);
    fntrace_record(&ctx, 0x80031000); // no change since: no second record
    uint32_t expected_ra = 0, actual_ra = 0, expected_sp = 0, actual_sp = 0;
    ASSERT_EQ(psx_bail_ledger_top(&expected_ra, &actual_ra, &expected_sp, &actual_sp, &count, &distinct), 1);
    EXPECT_EQ(distinct, before + 1);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(expected_ra, 0x80044440u); // the function running
    EXPECT_EQ(expected_sp, 0x801FFD00u);
    EXPECT_EQ(actual_ra, 0x80031000u); // the entry
    EXPECT_EQ(actual_sp, 0x80055550u); // ra, in the slot the record keeps
    g_debug_current_func_addr = 0;
    psx::syscalls_reset_for_tests();
}

} // namespace
