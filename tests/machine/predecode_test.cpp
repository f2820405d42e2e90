#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "guest_programs.h"
#include "machine/clock/guest_clock.h"
#include "machine/core/post_mortem.h"
#include "machine/cpu/cpu_state.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/trace/fntrace.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/cpu/interpreter/predecode.h"
#include "machine/gte/pgxp.h"
#include "machine/gte/pgxp_queries.h"
#include "machine/kernel/idle_skip.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/kernel/scheduler.h"
#include "machine/memory/bus.h"
#include "machine/memory/icache.h"
#include "machine/memory/dirty_pages.h"
#include "support/fatal_trap.h"
#include "support/mips_asm.h"
#include "support/pgxp_record.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"

using namespace mips;

namespace {

constexpr uint32_t kCode = 0x80020000;
constexpr uint32_t kOther = 0x80022000;

uint32_t hi16(uint32_t v) { return v >> 16; }
const uint32_t kOldWord = addiu(3, 3, 1);

class PredecodeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vdz_test::reset_machine(&ctx);
        g_text_image_lo = 0x10000;
        g_overlay_region_floor = 0x98000;
        psx::predecode_set_enabled(true);
    }
    void TearDown() override {
        psx::predecode_set_enabled(true);
        memory_set_sr_ptr(nullptr);
    }

    void load(uint32_t at, std::initializer_list<uint32_t> words) { load(at, std::vector<uint32_t>(words)); }
    void load(uint32_t at, const std::vector<uint32_t>& words) {
        uint32_t a = at;
        for (uint32_t w : words) {
            psx_write_word(a, w);
            a += 4;
        }
        dirty_ram_mark_executable_range(at, (uint32_t)words.size() * 4);
    }

    // The exception vector jumps to a handler the test places at kOther.
    void vector_stub_to_other() {
        uint32_t at = 0x80000080;
        for (uint32_t w : {lui(26, (uint16_t)hi16(kOther)), addiu(26, 26, (int16_t)(kOther & 0xFFFF)), jr(26), nop()}) {
            psx_write_word(at, w);
            at += 4;
        }
    }

    // Calls the guest function at pc through the dirty-RAM dispatch until it returns.
    void call(uint32_t pc) {
        ctx.gpr[31] = vdz_test::kGuestReturnAddress;
        ASSERT_EQ(dirty_ram_dispatch(&ctx, pc, vdz_test::kGuestReturnAddress), 1);
        ASSERT_EQ(ctx.pc, vdz_test::kGuestReturnAddress);
        ASSERT_EQ(g_interp_abort.flag, 0);
    }

    // A function that rewrites the instruction right after its store (with t2) and the delay
    // slot of its branch (with t3), both of which ran, and were decoded, in an earlier call.
    void load_self_writer() {
        load(kCode, {
                        lui(9, (uint16_t)hi16(kCode)), // t1 = the function itself
                        sw(10, 0x08, 9),               // t2 over the next instruction
                        addiu(3, 3, 1),                // v1 += 1, or what t2 made of it
                        sw(11, 0x18, 9),               // t3 over the branch's delay slot
                        nop(),
                        beq(0, 0, 2),   // to the jr
                        addiu(4, 4, 1), // delay slot: a0 += 1, or what t3 made of it
                        addiu(5, 5, 1), // skipped
                        jr(31),
                        nop(),
                    });
    }

    CPUState ctx;
    // A halt in guest code fails the test that met it, and the binary goes on to the rest;
    // the report a halt writes lands in a directory of the test's own.
    vdz_test::TempDir halt_dir_;
    vdz_test::ScopedCwd halt_cwd_{halt_dir_.path()};
    vdz_test::FatalTrap fatal_trap_;
};

// Loops whose loads leave their credit on a register for a while: the credit is used up by
// the instructions that follow, by a reader of the register or by the next load. Decoded
// runs keep that state in their own steps; both ways end in the same registers and time.
TEST_F(PredecodeTest, LoadCreditsInsideLoopsTakeTheSameCyclesDecodedOrNot) {
    struct Case {
        const char* name;
        std::vector<uint32_t> body;
        uint32_t slot; // the loop branch's delay slot
    };
    const Case cases[] = {
        {"reader in the load delay", {lw(8, 0, 11), addu(9, 9, 8)}, nop()},
        {"reader right after the delay", {lw(8, 0, 11), nop(), addu(9, 9, 8)}, nop()},
        {"credit spent by others first",
         {lw(8, 4, 11), sll(10, 10, 1), sll(10, 10, 1), sll(10, 10, 1), addu(9, 9, 8)},
         nop()},
        {"two loads back to back", {lw(8, 0, 11), lw(10, 4, 11), addu(9, 8, 10), addu(9, 9, 10)}, nop()},
        {"overwritten in its delay", {lw(8, 0, 11), addiu(8, 8, 3), addu(9, 9, 8)}, nop()},
        {"load into r0", {lw(0, 0, 11), addu(9, 9, 0), sll(10, 10, 1)}, nop()},
        {"load in the branch slot", {addu(9, 9, 8), sll(10, 9, 2)}, lw(8, 8, 11)},
        {"reader at the loop head", {addu(9, 9, 8), lw(8, 4, 11)}, nop()},
        {"byte and half loads", {lb(8, 3, 11), lhu(10, 6, 11), lbu(12, 1, 11), lh(13, 2, 11), addu(9, 8, 10)}, nop()},
        {"a base landing as its load reads it", {lw(13, 16, 11), nop(), lw(8, 4, 13), addu(9, 9, 8)}, nop()},
        {"a base still in flight", {lw(13, 16, 11), lw(8, 4, 13), addu(9, 9, 8)}, nop()},
        {"a load overtaken in its delay by a load", {lw(8, 0, 11), lw(8, 4, 11), addu(9, 9, 8)}, nop()},
    };
    for (const Case& c : cases) {
        struct Outcome {
            uint64_t cycles;
            uint32_t gpr[32];
        } outcome[2];
        for (int on = 0; on < 2; ++on) {
            SetUp();
            psx::predecode_set_enabled(on != 0);
            std::vector<uint32_t> code = {lui(11, (uint16_t)hi16(kOther)), addiu(11, 11, (int16_t)(kOther & 0xFFFF)),
                                          addiu(5, 0, 40)};
            code.insert(code.end(), c.body.begin(), c.body.end());
            code.push_back(addiu(5, 5, -1));
            code.push_back(bne(5, 0, (int16_t) - (int)(c.body.size() + 2)));
            code.push_back(c.slot);
            code.push_back(jr(31));
            code.push_back(nop());
            for (size_t i = 0; i < code.size(); ++i) psx_write_word(kCode + 4 * (uint32_t)i, code[i]);
            dirty_ram_mark_executable_range(kCode, (uint32_t)code.size() * 4);
            for (uint32_t i = 0; i < 4; ++i) psx_write_word(kOther + 4 * i, 0x01010101u * (i + 1));
            psx_write_word(kOther + 16, kOther); // a pointer back to the data
            call(kCode);
            call(kCode);
            outcome[on].cycles = psx_get_cycle_count();
            std::memcpy(outcome[on].gpr, ctx.gpr, sizeof outcome[on].gpr);
        }
        EXPECT_EQ(outcome[1].cycles, outcome[0].cycles) << c.name;
        for (int r = 0; r < 32; ++r) EXPECT_EQ(outcome[1].gpr[r], outcome[0].gpr[r]) << c.name << ": register " << r;
        EXPECT_GT(psx::predecode_stats().fast, 0u) << c.name << ": the decoded path did not run";
    }
}

TEST_F(PredecodeTest, GuestStoresIntoTheRunningBlockAndItsDelaySlotRunTheNewWords) {
    load_self_writer();
    // First call: the stores write back the words already there.
    ctx.gpr[10] = addiu(3, 3, 1);
    ctx.gpr[11] = addiu(4, 4, 1);
    call(kCode);
    EXPECT_EQ(ctx.gpr[3], 1u);
    EXPECT_EQ(ctx.gpr[4], 1u);
    EXPECT_EQ(ctx.gpr[5], 0u);
    EXPECT_GT(psx::predecode_stats().fast, 0u) << "the decoded path did not run";

    // Second call: both stores change code that ran before, just ahead of its execution.
    ctx.gpr[10] = addiu(3, 3, 0x100);
    ctx.gpr[11] = addiu(4, 4, 0x100);
    call(kCode);
    EXPECT_EQ(ctx.gpr[3], 0x101u);
    EXPECT_EQ(ctx.gpr[4], 0x101u);
    EXPECT_EQ(ctx.gpr[5], 0u);
}

// The same two calls with the decoded path on and off end in the same state and time.
TEST_F(PredecodeTest, SelfModifyingRunsTakeTheSameCyclesDecodedOrNot) {
    struct Outcome {
        uint64_t cycles;
        uint32_t v1, a0;
    } outcome[2];
    for (int on = 0; on < 2; ++on) {
        SetUp();
        psx::predecode_set_enabled(on != 0);
        load_self_writer();
        ctx.gpr[10] = addiu(3, 3, 1);
        ctx.gpr[11] = addiu(4, 4, 1);
        call(kCode);
        ctx.gpr[10] = addiu(3, 3, 0x100);
        ctx.gpr[11] = addiu(4, 4, 0x100);
        call(kCode);
        outcome[on] = {psx_get_cycle_count(), ctx.gpr[3], ctx.gpr[4]};
    }
    EXPECT_EQ(outcome[1].cycles, outcome[0].cycles);
    EXPECT_EQ(outcome[1].v1, outcome[0].v1);
    EXPECT_EQ(outcome[1].a0, outcome[0].a0);
}

// The clearing DMA channel writes its list links over code that has run: the next call
// runs the links (0x00FFFFFF and 0x00021004 are SPECIAL words that change nothing).
TEST_F(PredecodeTest, DmaOverCodeRunsTheNewWords) {
    load(kCode + 0x1000, {addiu(2, 2, 1), addiu(2, 2, 0x10), addiu(2, 2, 0x100), jr(31), nop()});
    call(kCode + 0x1000);
    EXPECT_EQ(ctx.gpr[2], 0x111u);

    psx_write_word(0x1F8010F0, psx_read_word(0x1F8010F0) | 0x08000000u); // channel 6 on
    psx_write_word(0x1F8010E0, kCode + 0x1008);                          // from the third word down
    psx_write_word(0x1F8010E4, 2);
    psx_write_word(0x1F8010E8, 0x11000002u);
    ASSERT_EQ(psx_read_word(kCode + 0x1004), 0x00FFFFFFu) << "the transfer did not run";
    ASSERT_EQ(psx_read_word(kCode + 0x1008), 0x00021004u);

    ctx.gpr[2] = 0;
    call(kCode + 0x1000);
    EXPECT_EQ(ctx.gpr[2], 1u);
}

// With the cache isolated a store reaches the instruction cache, not RAM: the code that
// runs afterwards is still the word in RAM.
TEST_F(PredecodeTest, IsolatedStoresLeaveTheCodeInRam) {
    memory_set_sr_ptr(&ctx.cop0[PSX_COP0_SR]);
    load(kCode, {addiu(3, 3, 1), jr(31), nop()});
    call(kCode);
    ASSERT_EQ(ctx.gpr[3], 1u);

    load(kOther, {
                     lui(8, 1),                     // t0 = SR.IsC
                     mtc0(8, 12),                   // isolate the cache
                     lui(9, (uint16_t)hi16(kCode)), // t1 = the code above
                     sw(10, 0, 9),                  // into the cache only
                     mtc0(0, 12),                   // back to RAM
                     nop(),
                     jr(31),
                     nop(),
                 });
    ctx.gpr[10] = addiu(3, 3, 0x100);
    call(kOther);
    ASSERT_EQ(psx_read_word(kCode), addiu(3, 3, 1)) << "the store was not isolated";

    call(kCode);
    EXPECT_EQ(ctx.gpr[3], 2u);
}

// The host replaces code that has run: an executable load (with its page note), a state
// load (RAM bytes, then the restore's page resync), a machine reset.
TEST_F(PredecodeTest, HostRewrittenCodeRunsTheNewWords) {
    const uint32_t old_code[] = {addiu(3, 3, 1), jr(31), nop()};
    const uint32_t new_code[] = {addiu(3, 3, 0x40), jr(31), nop()};
    const uint32_t phys = kCode & 0x1FFFFFFFu;
    struct Case {
        const char* name;
        void (*rewrite)(uint32_t phys, const uint32_t* words, uint32_t bytes);
    } cases[] = {
        {"executable load",
         [](uint32_t p, const uint32_t* w, uint32_t n) {
             std::memcpy(g_psx_ram + p, w, n);
             dirty_ram_note_host_block(0x80000000u | p, n);
         }},
        {"state load",
         [](uint32_t p, const uint32_t* w, uint32_t n) {
             std::memcpy(g_psx_ram + p, w, n);
             overlay_watch_invalidate_after_ram_restore();
         }},
        {"plain host copy", [](uint32_t p, const uint32_t* w, uint32_t n) { std::memcpy(g_psx_ram + p, w, n); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::memcpy(g_psx_ram + phys, old_code, sizeof old_code);
        dirty_ram_mark_executable_range(kCode, sizeof old_code);
        call(kCode);
        ASSERT_EQ(ctx.gpr[3], 1u);
        c.rewrite(phys, new_code, sizeof new_code);
        call(kCode);
        EXPECT_EQ(ctx.gpr[3], 0x41u);
    }
}

// A fault in a decoded delay slot resumes at the branch, with BD set, as the full
// interpreter reports it.
TEST_F(PredecodeTest, MisalignedLoadInADelaySlotFaultsAtTheBranch) {
    load(kCode, {beq(0, 0, 2), lw(5, 1, 0), nop(), jr(31), nop()});
    ctx.cop0[PSX_COP0_SR] = 0;
    ctx.gpr[31] = vdz_test::kGuestReturnAddress;
    dirty_ram_dispatch(&ctx, kCode, vdz_test::kGuestReturnAddress);
    EXPECT_EQ(ctx.cop0[PSX_COP0_EPC], kCode);
    EXPECT_EQ(ctx.cop0[PSX_COP0_CAUSE] & 0x8000007Cu, 0x80000000u | (4u << 2));
    EXPECT_EQ(ctx.cop0[8], 1u); // BadVaddr
}

// A store rewrites the first instruction of the block a taken branch goes to, and the
// delay slot of a branch in the last word of a page (its slot is the next page's first
// word); both ran decoded in the first call.
TEST_F(PredecodeTest, StoresOverABranchTargetAndASlotOnTheNextPageRunTheNewWords) {
    constexpr uint32_t kBranch = kCode + 0xFFC; // last word of its page
    struct Outcome {
        uint64_t cycles;
        uint32_t v1, a0, a1;
    } outcome[2];
    for (int on = 0; on < 2; ++on) {
        SCOPED_TRACE(on ? "decoded" : "full interpreter");
        SetUp();
        psx::predecode_set_enabled(on != 0);
        load(kCode, {
                        lui(9, (uint16_t)hi16(kCode)), // t1 = the function itself
                        sw(10, 0x14, 9),               // t2 over the branch target
                        beq(0, 0, 2),                  // taken, to the rewritten word
                        nop(),
                        addiu(5, 5, 1),    // skipped
                        addiu(3, 3, 1),    // target: v1 += 1, or what t2 made of it
                        sw(11, 0x1000, 9), // t3 over the slot of the branch at the page end
                        j(kBranch - 8),
                        nop(),
                    });
        load(kBranch - 8, {nop(), nop(), beq(0, 0, 2), addiu(4, 4, 1), addiu(5, 5, 1), jr(31), nop()});
        ctx.gpr[10] = addiu(3, 3, 1);
        ctx.gpr[11] = addiu(4, 4, 1);
        call(kCode);
        EXPECT_EQ(ctx.gpr[3], 1u);
        EXPECT_EQ(ctx.gpr[4], 1u);
        ctx.gpr[10] = addiu(3, 3, 0x100);
        ctx.gpr[11] = addiu(4, 4, 0x100);
        call(kCode);
        EXPECT_EQ(ctx.gpr[3], 0x101u);
        EXPECT_EQ(ctx.gpr[4], 0x101u);
        EXPECT_EQ(ctx.gpr[5], 0u);
        outcome[on] = {psx_get_cycle_count(), ctx.gpr[3], ctx.gpr[4], ctx.gpr[5]};
    }
    EXPECT_EQ(outcome[1].cycles, outcome[0].cycles);
}

// A loop passes six times through a branch to a target block (on the loop's page or on the
// next one) and back; in its third pass it rewrites the target's first word, by a store or
// by the clearing DMA channel (whose single link, 0x00FFFFFF, changes nothing). Passes from
// then on run the new word; a host copy of the old word between two calls is run again too.
TEST_F(PredecodeTest, ALinkedBranchTargetRewrittenBetweenPassesRunsTheNewWord) {
    struct Case {
        const char* name;
        uint32_t target;
        bool by_dma;
        uint32_t v1; // hand-worked: 2 passes of +1, then 4 of the new word
    };
    const Case cases[] = {
        {"store, target on the same page", kCode + 0x800, false, 2 + 4 * 0x100},
        {"store, target on the next page", kCode + 0x1000, false, 2 + 4 * 0x100},
        {"DMA, target on the same page", kCode + 0x800, true, 2},
        {"DMA, target on the next page", kCode + 0x1000, true, 2},
    };
    for (const Case& c : cases) {
        uint64_t cycles[2];
        for (int on = 0; on < 2; ++on) {
            SCOPED_TRACE(std::string(c.name) + (on ? ", decoded" : ", full interpreter"));
            SetUp();
            psx::predecode_set_enabled(on != 0);
            psx_write_word(0x1F8010F0, psx_read_word(0x1F8010F0) | 0x08000000u); // clearing channel on
            const uint32_t rewrite[3] = {c.by_dma ? sw(9, 0x10E0, 12) : sw(10, 0, 9),
                                         c.by_dma ? sw(13, 0x10E4, 12) : nop(), c.by_dma ? sw(14, 0x10E8, 12) : nop()};
            load(kCode, {
                            addiu(5, 0, 6),  // a1: passes left
                            addiu(5, 5, -1), // loop:
                            bne(5, 6, 4),    // to the jump unless a1 == a2
                            nop(),
                            rewrite[0],
                            rewrite[1],
                            rewrite[2],
                            j(c.target),
                            nop(),
                        });
            const int16_t back = (int16_t)(((int32_t)(kCode + 4) - (int32_t)(c.target + 8)) / 4);
            load(c.target, {addiu(3, 3, 1), bne(5, 0, back), nop(), jr(31), nop()});
            ctx.gpr[6] = 3;                   // a2: the pass that rewrites
            ctx.gpr[9] = c.target;            // t1: the target (and the DMA's address)
            ctx.gpr[10] = addiu(3, 3, 0x100); // t2: the new word
            ctx.gpr[12] = 0x1F800000u;        // t4: I/O base
            ctx.gpr[13] = 1;                  // t5: one word
            ctx.gpr[14] = 0x11000002u;        // t6: start, backwards
            call(kCode);
            EXPECT_EQ(ctx.gpr[3], c.v1);
            EXPECT_EQ(psx_read_word(c.target), c.by_dma ? 0x00FFFFFFu : addiu(3, 3, 0x100));

            std::memcpy(g_psx_ram + (c.target & 0x1FFFFFu), &kOldWord, 4); // host copy, no note
            ctx.gpr[3] = 0;
            ctx.gpr[6] = 99; // no rewrite this time
            call(kCode);
            EXPECT_EQ(ctx.gpr[3], 6u);
            cycles[on] = psx_get_cycle_count();
        }
        EXPECT_EQ(cycles[1], cycles[0]) << c.name;
    }
}

// A loop whose body crosses a page boundary and branches back to the first page: decoded
// runs go on across both pages, with the same cycles, blocks and polls as the full
// interpreter, which takes every branch back to the dispatch.
TEST_F(PredecodeTest, ALoopAcrossAPageBoundaryRunsAsTheFullInterpreterRunsIt) {
    constexpr uint32_t kLoop = kCode + 0xFF0; // four words on this page, the rest on the next
    struct Outcome {
        uint64_t cycles, blocks, polls;
        uint32_t v0, v1;
    } outcome[2];
    for (int on = 0; on < 2; ++on) {
        SCOPED_TRACE(on ? "decoded" : "full interpreter");
        SetUp();
        psx::predecode_set_enabled(on != 0);
        load(kLoop - 8, {addiu(2, 0, 0), addiu(4, 0, 500)});
        load(kLoop, {addiu(2, 2, 3), sll(3, 2, 2), or_(3, 3, 2), addiu(4, 4, -1), addu(2, 2, 3),
                     bne(4, 0, -6), // back to kLoop, on the first page
                     nop(), jr(31), nop()});
        const psx::PredecodeStats before = psx::predecode_stats();
        const uint64_t blocks = g_dirty_ram_blocks_run, polls = g_dirty_pump_count;
        call(kLoop - 8);
        if (on) {
            EXPECT_GT(psx::predecode_stats().linked_across, before.linked_across) << "no run crossed a page";
        }
        outcome[on] = {psx_get_cycle_count(), g_dirty_ram_blocks_run - blocks, g_dirty_pump_count - polls, ctx.gpr[2],
                       ctx.gpr[3]};
    }
    EXPECT_EQ(outcome[1].cycles, outcome[0].cycles);
    EXPECT_EQ(outcome[1].blocks, outcome[0].blocks);
    EXPECT_EQ(outcome[1].polls, outcome[0].polls);
    EXPECT_EQ(outcome[1].v0, outcome[0].v0);
    EXPECT_EQ(outcome[1].v1, outcome[0].v1);
}

// Root counter 2 raises its interrupt while a long straight-line run executes; the guest's
// handler counts the deliveries in RAM and returns with RFE. Decoded or not, the program
// takes the same deliveries at the same cycles.
TEST_F(PredecodeTest, AnInterruptRaisedInsideARunIsTakenAsTheFullInterpreterTakesIt) {
    constexpr uint32_t kCount = 0x80030000;
    constexpr int kRun = 48; // straight-line instructions per loop pass
    struct Outcome {
        uint64_t cycles;
        uint32_t a0, count;
    } outcome[2];
    for (int on = 0; on < 2; ++on) {
        SCOPED_TRACE(on ? "decoded" : "full interpreter");
        SetUp();
        psx::predecode_set_enabled(on != 0);
        // The vector stub jumps to the handler: count, acknowledge line 6, return.
        vector_stub_to_other();
        load(kOther, {lui(27, (uint16_t)hi16(kCount)), lw(26, 0, 27), nop(), addiu(26, 26, 1), sw(26, 0, 27),
                      lui(27, 0x1F80), addiu(26, 0, -65), sw(26, 0x1070, 27), mfc0(26, 14), nop(), jr(26), rfe()});
        std::vector<uint32_t> code = {
            lui(8, 0x1F80),
            sw(0, 0x1070, 8), // nothing pending
            addiu(9, 0, 300),
            sw(9, 0x1128, 8), // timer 2 target
            addiu(9, 0, 0x58),
            sw(9, 0x1124, 8), // reset and interrupt at target, repeat
            addiu(9, 0, 0x40),
            sw(9, 0x1074, 8), // I_MASK: timer 2
            addiu(9, 0, 0x401),
            mtc0(9, 12), // interrupts on
            nop(),
            lui(11, (uint16_t)hi16(kCount)),
        };
        const int16_t loop = (int16_t)code.size();
        for (int i = 0; i < kRun; ++i) code.push_back(addiu(4, 4, 1));
        code.push_back(lw(12, 0, 11));
        code.push_back(nop());
        code.push_back(addiu(13, 12, -4));
        code.push_back(bltz(13, (int16_t)(loop - (int16_t)code.size() - 1)));
        code.push_back(nop());
        for (uint32_t w : {mtc0(0, 12), nop(), sw(0, 0x1074, 8), sw(0, 0x1124, 8), jr(31), nop()}) code.push_back(w);
        load(kCode, code);
        const psx::PredecodeStats before = psx::predecode_stats();
        ctx.gpr[29] = 0x801FFF00u;
        vdz_test::run_guest(&ctx, kCode);
        if (on) {
            EXPECT_GT(psx::predecode_stats().fast, before.fast) << "the decoded path did not run";
            EXPECT_GT(psx::predecode_stats().linked, before.linked) << "the loop's branch ended every run";
        }
        outcome[on] = {psx_get_cycle_count(), ctx.gpr[4], psx_read_word(kCount)};
        EXPECT_EQ(outcome[on].count, 4u);
        EXPECT_EQ(outcome[on].a0 % kRun, 0u) << "the run was cut short";
    }
    EXPECT_EQ(outcome[1].cycles, outcome[0].cycles);
    EXPECT_EQ(outcome[1].a0, outcome[0].a0);
}

struct RunRecord {
    uint64_t cycles = 0;
    uint64_t insns = 0;
    uint64_t blocks = 0, polls = 0; // the dispatch's block and poll counts
    uint32_t gpr[32] = {};
    uint32_t hi = 0, lo = 0;
    std::vector<uint8_t> ram;
    std::vector<uint8_t> exec_words, exec_pages; // the executed-code marks
    vdz_test::PgxpRecord pgxp;                   // with precise geometry on
};

RunRecord run_program(const GuestProgramInfo& prog, bool predecoded, bool pgxp = false) {
    RunRecord rec;
    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    if (pgxp) {
        pgxp_set_enabled(1);
        pgxp_set_cpu_mode(1);
    }
    std::memset(g_dirty_ram_exec_pc_bitmap, 0, sizeof g_dirty_ram_exec_pc_bitmap);
    std::memset(g_dirty_ram_exec_page_bitmap, 0, sizeof g_dirty_ram_exec_page_bitmap);
    psx::predecode_set_enabled(predecoded);
    vdz_test::LoadedExe exe;
    EXPECT_EQ(vdz_test::load_psx_exe(prog.exe_path, &exe), "");
    const uint64_t insns_before = g_dirty_ram_insns_run, blocks_before = g_dirty_ram_blocks_run,
                   polls_before = g_dirty_pump_count;
    vdz_test::run_guest(&ctx, exe.entry);
    psx::predecode_set_enabled(true);
    rec.cycles = psx_get_cycle_count();
    rec.insns = g_dirty_ram_insns_run - insns_before;
    rec.blocks = g_dirty_ram_blocks_run - blocks_before;
    rec.polls = g_dirty_pump_count - polls_before;
    std::memcpy(rec.gpr, ctx.gpr, sizeof rec.gpr);
    rec.hi = ctx.hi;
    rec.lo = ctx.lo;
    rec.ram.assign(g_psx_ram, g_psx_ram + g_psx_ram_size);
    rec.exec_words.assign(std::begin(g_dirty_ram_exec_pc_bitmap), std::end(g_dirty_ram_exec_pc_bitmap));
    rec.exec_pages.assign(std::begin(g_dirty_ram_exec_page_bitmap), std::end(g_dirty_ram_exec_page_bitmap));
    if (pgxp) {
        rec.pgxp = vdz_test::record_pgxp();
        pgxp_set_cpu_mode(0);
        pgxp_set_enabled(0);
    }
    return rec;
}

class PredecodedGuestProgram : public ::testing::TestWithParam<GuestProgramInfo> {};

// Every guest program interpreted with and without the decoded path: the same guest
// cycle count, instruction count, registers, RAM and executed-code marks (the programs
// that store next to their code clear the marks of their page while they run), and the
// same blocks and polls even where decoded runs go on past their loops' branches.
TEST_P(PredecodedGuestProgram, SameCyclesRegistersAndRamAsTheFullInterpreter) {
    const GuestProgramInfo& prog = GetParam();
    const RunRecord full = run_program(prog, false);
    const psx::PredecodeStats before = psx::predecode_stats();
    const RunRecord decoded = run_program(prog, true);
    EXPECT_GT(psx::predecode_stats().fast, before.fast) << "the decoded path did not run";
    EXPECT_GT(psx::predecode_stats().linked, before.linked) << "no run went on past a branch";
    EXPECT_EQ(decoded.cycles, full.cycles);
    EXPECT_EQ(decoded.insns, full.insns);
    EXPECT_EQ(decoded.blocks, full.blocks);
    EXPECT_EQ(decoded.polls, full.polls);
    for (int r = 0; r < 32; ++r) EXPECT_EQ(decoded.gpr[r], full.gpr[r]) << "r" << r;
    EXPECT_EQ(decoded.hi, full.hi);
    EXPECT_EQ(decoded.lo, full.lo);
    EXPECT_TRUE(decoded.ram == full.ram) << "RAM differs";
    EXPECT_TRUE(decoded.exec_words == full.exec_words) << "executed-word marks differ";
    EXPECT_TRUE(decoded.exec_pages == full.exec_pages) << "executed-page marks differ";
}

// With precise geometry and its CPU mode on, the decoded step-by-step path tells PGXP what the
// full interpreter tells it: every shadow and counter the same, and the same run.
TEST_P(PredecodedGuestProgram, PreciseGeometrySeesWhatTheFullInterpreterShowsIt) {
    const GuestProgramInfo& prog = GetParam();
    const RunRecord full = run_program(prog, false, true);
    const psx::PredecodeStats before = psx::predecode_stats();
    const RunRecord decoded = run_program(prog, true, true);
    EXPECT_GT(psx::predecode_stats().fast, before.fast) << "the decoded path did not run";
    EXPECT_GT(psx::predecode_stats().linked, before.linked) << "no run went on past a branch";
    EXPECT_EQ(decoded.cycles, full.cycles);
    EXPECT_EQ(decoded.insns, full.insns);
    for (int r = 0; r < 32; ++r) EXPECT_EQ(decoded.gpr[r], full.gpr[r]) << "r" << r;
    EXPECT_TRUE(decoded.ram == full.ram) << "RAM differs";
    vdz_test::expect_same_pgxp(decoded.pgxp, full.pgxp);
    // The programs leave shadows worth comparing: some are valid halves, not only plain words.
    EXPECT_GT(full.pgxp.valid_halves(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Built, PredecodedGuestProgram,
                         ::testing::ValuesIn(kGuestPrograms, kGuestPrograms + kGuestProgramCount),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// Straight runs that start and end on either side of the 64-word groups the decoded run
// sets its executed-code marks in: decoded or not, exactly the words that ran are marked.
TEST_F(PredecodeTest, ExecutedMarksCoverExactlyTheWordsRunAcrossMarkGroups) {
    struct Case {
        uint32_t first_word, adds; // where on the page the function starts, its ADDIUs before jr
    };
    const Case cases[] = {{0, 62}, {60, 2}, {60, 10}, {63, 1}, {64, 63}, {100, 150}, {1000, 21}};
    for (const Case& c : cases) {
        for (int on = 0; on < 2; ++on) {
            SCOPED_TRACE(std::to_string(c.first_word) + "+" + std::to_string(c.adds) + (on ? " decoded" : " full"));
            SetUp();
            psx::predecode_set_enabled(on != 0);
            const uint32_t at = kCode + c.first_word * 4;
            for (uint32_t i = 0; i < c.adds; ++i) load(at + i * 4, {addiu(2, 2, 1)});
            load(at + c.adds * 4, {jr(31), nop()});
            const uint32_t page = (kCode & 0x1FFFFFFFu) >> 12;
            uint8_t* marks = g_dirty_ram_exec_pc_bitmap + page * 128;
            // Twice: the second call runs a page already run interpreted, from fresh marks.
            const uint64_t fast = psx::predecode_stats().fast;
            for (int pass = 0; pass < 2; ++pass) {
                std::memset(marks, 0, 128);
                ctx.gpr[2] = 0;
                call(at);
                EXPECT_EQ(ctx.gpr[2], c.adds);
            }
            const uint32_t end = c.first_word + c.adds + 2; // with jr and its slot
            for (uint32_t w = 0; w < 1024; ++w) {
                const bool marked = (marks[w >> 3] >> (w & 7)) & 1;
                ASSERT_EQ(marked, w >= c.first_word && w < end) << "word " << w;
            }
            EXPECT_TRUE(g_dirty_ram_exec_page_bitmap[page >> 3] & (1u << (page & 7)));
            if (on) {
                EXPECT_GE(psx::predecode_stats().fast - fast, c.adds) << "the run did not go decoded";
            }
        }
    }
}

// A store in a branch's delay slot unmasks a timer interrupt that is already pending, once,
// on the loop's 200th pass; every other pass masks it again. The interrupt is taken at the
// branch's target right after that pass, decoded or not: a store to I/O is not one a run can
// carry past its next poll unseen, even when it looks like the RAM stores it does carry.
TEST_F(PredecodeTest, AnInterruptUnmaskedByAStoreInADelaySlotIsTakenAtTheNextBranch) {
    constexpr uint32_t kCount = 0x80030000; // deliveries, then a0 at the last one
    struct Outcome {
        uint64_t cycles;
        uint32_t count, a0_at;
    } outcome[2];
    for (int on = 0; on < 2; ++on) {
        SCOPED_TRACE(on ? "decoded" : "full interpreter");
        SetUp();
        psx::predecode_set_enabled(on != 0);
        vector_stub_to_other();
        // Count, note a0, acknowledge line 6, return.
        load(kOther,
             {lui(27, (uint16_t)hi16(kCount)), lw(26, 0, 27), nop(), addiu(26, 26, 1), sw(26, 0, 27), sw(4, 4, 27),
              lui(27, 0x1F80), addiu(26, 0, -65), sw(26, 0x1070, 27), mfc0(26, 14), nop(), jr(26), rfe()});
        const uint32_t sltiu_t2 = i_type(0x0B, 10, 10, 1); // t2 = t2 == 0
        std::vector<uint32_t> code = {
            lui(8, 0x1F80),
            sw(0, 0x1074, 8), // I_MASK: nothing
            sw(0, 0x1070, 8), // nothing pending
            addiu(9, 0, 300),
            sw(9, 0x1128, 8), // timer 2 target
            addiu(9, 0, 0x18),
            sw(9, 0x1124, 8), // reset and interrupt at target, once
            addiu(9, 0, 0x401),
            mtc0(9, 12), // interrupts on, line 2 of the cause
            nop(),
            addiu(4, 0, 0),
        };
        const int16_t loop = (int16_t)code.size();
        for (uint32_t w : {addiu(4, 4, 1), addiu(10, 4, -200), sltiu_t2, sll(9, 10, 6), addiu(11, 4, -400)})
            code.push_back(w);
        code.push_back(bne(11, 0, (int16_t)(loop - (int16_t)code.size() - 1)));
        code.push_back(sw(9, 0x1074, 8)); // slot: I_MASK line 6 on pass 200 only
        for (uint32_t w : {mtc0(0, 12), nop(), sw(0, 0x1124, 8), jr(31), nop()}) code.push_back(w);
        load(kCode, code);
        const psx::PredecodeStats before = psx::predecode_stats();
        ctx.gpr[29] = 0x801FFF00u;
        vdz_test::run_guest(&ctx, kCode);
        if (on) {
            EXPECT_GT(psx::predecode_stats().linked, before.linked) << "the loop's branch ended every run";
        }
        outcome[on] = {psx_get_cycle_count(), psx_read_word(kCount), psx_read_word(kCount + 4)};
        EXPECT_EQ(ctx.gpr[4], 400u);
        EXPECT_EQ(outcome[on].count, 1u);
        EXPECT_EQ(outcome[on].a0_at, 200u) << "taken late";
    }
    EXPECT_EQ(outcome[1].cycles, outcome[0].cycles);
}

// Arithmetic that names r0 as its destination does nothing: the instructions after it, in
// the same run, read r0 as 0.
TEST_F(PredecodeTest, ArithmeticIntoR0LeavesItZeroForTheNextInstructions) {
    for (int on = 0; on < 2; ++on) {
        SCOPED_TRACE(on ? "decoded" : "full interpreter");
        SetUp();
        psx::predecode_set_enabled(on != 0);
        load(kCode, {lui(0, 0x1234), addiu(2, 0, 7), ori(0, 0, 0xFF), or_(3, 0, 4), addu(0, 4, 5), sll(0, 4, 3),
                     addu(6, 0, 5), jr(31), nop()});
        const uint64_t fast = psx::predecode_stats().fast;
        for (int pass = 0; pass < 2; ++pass) {
            ctx.gpr[4] = 0x11, ctx.gpr[5] = 0x22;
            call(kCode);
            EXPECT_EQ(ctx.gpr[0], 0u);
            EXPECT_EQ(ctx.gpr[2], 7u);
            EXPECT_EQ(ctx.gpr[3], 0x11u);
            EXPECT_EQ(ctx.gpr[6], 0x22u);
        }
        if (on) {
            EXPECT_GT(psx::predecode_stats().fast, fast) << "the decoded path did not run";
        }
    }
}

// Every arithmetic kind once, in one straight line, on operands that show sign and shift
// mistakes: the second pass runs it from the decoded page, in bursts when nothing is in
// flight, with the instruction cache off and on. Results are the console's, worked by hand;
// cycles match the full interpreter's.
TEST_F(PredecodeTest, EveryArithmeticKindGivesTheConsolesResultDecodedOrNot) {
    const std::vector<uint32_t> body = {
        nop(),
        nop(),
        nop(),
        sll(12, 8, 4),
        srl(13, 8, 4),
        sra(14, 8, 4),
        sllv(15, 9, 10),
        srlv(16, 11, 10),
        srav(17, 11, 10),
        addu(18, 8, 9),
        subu(19, 9, 8),
        and_(20, 9, 11),
        or_(21, 8, 10),
        xor_(22, 9, 11),
        nor(23, 8, 10),
        slt(24, 8, 9),
        sltu(25, 8, 9),
        mthi(8),
        mtlo(11),
        addiu(2, 9, -0x10),
        slti(3, 11, -15),
        sltiu(4, 9, -1),
        andi(5, 11, 0x8F0F),
        ori(6, 8, 0x8000),
        xori(7, 11, 0xFFFF),
        lui(1, 0x8001),
        addu(0, 8, 9),
        jr(31),
        nop(),
    };
    const std::pair<uint32_t, uint32_t> expected[] = {
        {12, 0x00000010}, {13, 0x08000000}, {14, 0xF8000000}, {15, 0xFFFFFF80}, {16, 0x1FFFFFFE}, {17, 0xFFFFFFFE},
        {18, 0xFFFFFFF1}, {19, 0xFFFFFFEF}, {20, 0x7FFFFFF0}, {21, 0x80000023}, {22, 0x80000000}, {23, 0x7FFFFFDC},
        {24, 1},          {25, 0},          {2, 0x7FFFFFE0},  {3, 1},           {4, 1},           {5, 0x8F00},
        {6, 0x80008001},  {7, 0xFFFF000F},  {1, 0x80010000},  {0, 0},
    };
    for (int cache = 0; cache < 2; ++cache) {
        uint64_t cycles[2] = {};
        for (int on = 0; on < 2; ++on) {
            SCOPED_TRACE(std::string(on ? "decoded" : "full interpreter") + (cache ? ", cache on" : ", cache off"));
            SetUp();
            g_psx_icache_active = cache;
            psx::predecode_set_enabled(on != 0);
            load(kCode, body);
            const uint64_t fast = psx::predecode_stats().fast;
            for (int pass = 0; pass < 2; ++pass) {
                for (const auto& [r, v] : expected) ctx.gpr[r] = 0xDEADBEEFu;
                ctx.gpr[0] = 0;
                ctx.gpr[8] = 0x80000001u, ctx.gpr[9] = 0x7FFFFFF0u, ctx.gpr[10] = 35, ctx.gpr[11] = 0xFFFFFFF0u;
                call(kCode);
                for (const auto& [r, v] : expected) EXPECT_EQ(ctx.gpr[r], v) << "r" << r << ", pass " << pass;
                EXPECT_EQ(ctx.hi, 0x80000001u);
                EXPECT_EQ(ctx.lo, 0xFFFFFFF0u);
            }
            if (on) {
                EXPECT_GE(psx::predecode_stats().fast - fast, body.size()) << "the decoded path did not run";
            }
            cycles[on] = psx_get_cycle_count();
        }
        EXPECT_EQ(cycles[1], cycles[0]) << "cache " << cache;
    }
    g_psx_icache_active = -1; // read from the switch again at the next use
}

// The three ways an instruction runs (the full interpreter's step, the predecoded step, a
// decoded straight-line run) take their results from one definition, instruction_results.h:
// a deliberate change there (ADDU made s + t + 1, say) fails all three cases here at once.
// Each runs the same five instructions from the same registers; the results are the
// console's, worked by hand, one cycle an instruction.
TEST_F(PredecodeTest, TheInterpreterStepThePredecodedStepAndADecodedRunGiveTheSameResults) {
    const std::vector<uint32_t> code = {
        addu(10, 8, 9),   // 0x7FFFFFFF + 3: wraps to 0x80000002, no trap
        subu(11, 9, 8),   // 3 - 0x7FFFFFFF = 0x80000004
        srav(12, 13, 14), // 0x80000000 >> (36 & 31), sign kept: 0xF8000000
        slti(15, 13, -1), // (int)0x80000000 < -1: 1
        multu(8, 9),      // 0x7FFFFFFF * 3 = 0x1'7FFFFFFD
    };
    const std::pair<uint32_t, uint32_t> expected[] = {
        {10, 0x80000002u}, {11, 0x80000004u}, {12, 0xF8000000u}, {15, 1u}};
    enum Path { kStep, kPredecoded, kRun };
    for (Path path : {kStep, kPredecoded, kRun}) {
        SCOPED_TRACE(path == kStep ? "interpreter step" : path == kPredecoded ? "predecoded step" : "decoded run");
        SetUp();
        g_psx_icache_active = 0; // no line fills: one cycle an instruction
        load(kCode, code);
        ctx.gpr[8] = 0x7FFFFFFFu, ctx.gpr[9] = 3, ctx.gpr[13] = 0x80000000u, ctx.gpr[14] = 36;
        for (const auto& [r, v] : expected) ctx.gpr[r] = 0xDEADBEEFu;
        const uint64_t cycles = psx_get_cycle_count();
        const uint64_t fast = psx::predecode_stats().fast;
        psx::InterpModeHold hold;
        uint32_t pc = kCode;
        if (path == kRun) {
            const psx::StraightRun run = psx::predecode_run_straight(&ctx, &pc, vdz_test::kGuestReturnAddress, 5);
            EXPECT_EQ(run.ran, 5u);
            EXPECT_FALSE(run.left);
        } else {
            for (uint32_t w : code) {
                uint32_t next = pc + 4;
                ASSERT_EQ(path == kStep ? exec_one(&ctx, pc, &next) : psx::predecode_exec(&ctx, pc, w, &next), 0);
                pc = next;
            }
        }
        EXPECT_EQ(pc, kCode + 20);
        for (const auto& [r, v] : expected) EXPECT_EQ(ctx.gpr[r], v) << "r" << r;
        EXPECT_EQ(ctx.hi, 1u);
        EXPECT_EQ(ctx.lo, 0x7FFFFFFDu);
        EXPECT_EQ(psx_get_cycle_count() - cycles, 5u);
        EXPECT_EQ(psx::predecode_stats().fast - fast, path == kStep ? 0u : 5u) << "the path did not run decoded";
    }
    g_psx_icache_active = -1; // read from the switch again at the next use
}

namespace {

// A page of its own whose low half is zero, so that the lui each handler and loop sets its base
// with is the whole address.
constexpr uint32_t kData = 0x80030000;

// What a program leaves behind, for a decoded run and the full interpreter to agree on.
struct LoopRecord {
    uint64_t cycles = 0, insns = 0, blocks = 0, polls = 0, longest_gap = 0;
    uint64_t checks = 0; // the interrupt check's whole runs: one poll in a period, and where one is due
    uint32_t gpr[32] = {};
    uint32_t epc = 0, cause = 0, bad_vaddr = 0;
    std::vector<uint8_t> data, marks; // the data page; the executed-code marks of both pages
    uint64_t game_start_cycle = 0, game_start_insns = 0;
};

uint64_t interrupt_checks() {
    uint64_t calls = 0;
    psx_interrupt_check_path_diag(&calls, nullptr, nullptr, nullptr, nullptr, nullptr);
    return calls;
}

uint64_t s_game_start_cycle = 0, s_game_start_insns = 0;
void note_game_start(CPUState*) {
    s_game_start_cycle = psx_cycle_count_now();
    s_game_start_insns = g_dirty_ram_insns_run;
}

} // namespace

// Loops whose branches a decoded run links in place, to the run's own page: back edges with
// an arithmetic slot, with a store in the slot (beside the code, on another page, in half and
// byte widths, to I/O, misaligned once), a misaligned JR once, a call to a loop on the same
// page, a timer interrupt across thousands of passes and the game's entry at a loop head. Each
// program runs decoded and through the full interpreter, which takes every branch back to the
// dispatch: the same time, instructions, blocks, polls and longest stretch between polls,
// registers, exception state, data, executed-code marks, and game start.
TEST_F(PredecodeTest, LoopsLinkedInPlaceRunAsTheFullInterpreterRunsThem) {
    const uint32_t loop_head = kCode + 8;
    // The exception handler: CAUSE, EPC and BadVaddr into the data page, then the two registers
    // the faults below misalign (t6 a store's base, s1 a jump's target) aligned, back to EPC.
    const std::vector<uint32_t> fault_handler = {
        lui(27, (uint16_t)hi16(kData)), mfc0(26, 13), sw(26, 0x40, 27), mfc0(26, 14), sw(26, 0x44, 27), mfc0(26, 8),
        sw(26, 0x48, 27), srl(14, 14, 2), sll(14, 14, 2), srl(17, 17, 2), sll(17, 17, 2), mfc0(26, 14), nop(),
        jr(26), rfe()};
    // Timer 2 at every 300 cycles: count the deliveries and note a1 at the first 16, acknowledge, return.
    const std::vector<uint32_t> timer_handler = {
        lui(27, (uint16_t)hi16(kData)), lw(26, 0x80, 27), nop(), addiu(26, 26, 1), sw(26, 0x80, 27),
        sltiu(24, 26, 17), beq(24, 0, 4), sll(24, 26, 2), addu(24, 24, 27), sw(5, 0x100, 24), nop(),
        lui(27, 0x1F80), addiu(26, 0, -65), sw(26, 0x1070, 27), mfc0(26, 14), nop(), jr(26), rfe()};
    // A loop of passes at loop_head: body, a1 counted down, bne back with slot; then return.
    auto loop = [](uint16_t passes, std::vector<uint32_t> body, uint32_t slot) {
        std::vector<uint32_t> code = {lui(8, (uint16_t)hi16(kData)), addiu(5, 0, (int16_t)passes)};
        code.insert(code.end(), body.begin(), body.end());
        code.push_back(addiu(5, 5, -1));
        code.push_back(bne(5, 0, (int16_t)(1 - (int)code.size())));
        code.push_back(slot);
        code.push_back(jr(31));
        code.push_back(nop());
        return code;
    };
    const std::vector<uint32_t> mix = {addiu(2, 2, 3), sll(3, 2, 2), xor_(3, 3, 2)};
    struct Case {
        const char* name;
        std::vector<uint32_t> code;
        void (*setup)(CPUState& ctx);
        bool timer;
        uint32_t game_entry; // 0: none
    };
    const std::vector<Case> cases = {
        {"arithmetic slot, past 4096 instructions", loop(1500, mix, addu(6, 6, 3)), nullptr, false, 0},
        {"store slot beside the code", loop(300, mix, sw(3, 0x800, 12)), [](CPUState& c) { c.gpr[12] = kCode; },
         false, 0},
        {"half store slot", loop(300, mix, sh(3, 0x802, 12)), [](CPUState& c) { c.gpr[12] = kCode; }, false, 0},
        {"byte store slot on another page", loop(300, mix, sb(3, 3, 8)), nullptr, false, 0},
        {"store slot to I/O", loop(100, mix, sw(0, 0x1070, 13)), [](CPUState& c) { c.gpr[13] = 0x1F800000u; },
         false, 0},
        {"misaligned store slot once", loop(50, mix, sw(3, 0x10, 14)), [](CPUState& c) { c.gpr[14] = kData + 2; },
         false, 0},
        {"misaligned jump once",
         {lui(8, (uint16_t)hi16(kData)), addiu(5, 0, 40), addiu(2, 2, 3), addiu(5, 5, -1), beq(5, 0, 7), nop(),
          xor_(15, 5, 16), sltiu(15, 15, 1), sll(15, 15, 1), addu(17, 18, 15), jr(17), addu(6, 6, 2), jr(31), nop()},
         [](CPUState& c) {
             c.gpr[16] = 7;         // the pass whose jump is misaligned
             c.gpr[18] = kCode + 8; // the loop
         },
         false, 0},
        {"call to a loop on the same page",
         {or_(19, 31, 0), addiu(5, 0, 40), jal(kCode + 0x200), nop(), addiu(5, 5, -1), bne(5, 0, -4), nop(), jr(19),
          nop()},
         nullptr, false, 0},
        {"timer interrupt", loop(3000, mix, addu(6, 6, 3)), nullptr, true, 0},
        // The game's start takes the loaded image as the new baseline: the loop stays
        // interpreted only as loaded code of the overlay region.
        {"game entry at the loop head", loop(300, mix, addu(6, 6, 3)), [](CPUState&) { g_overlay_region_floor = 0; },
         false, loop_head},
        // The entry is the back edge's delay slot, run at every pass, and arrived at only once
        // the loop's many links are done, by the exit branch: all of it in lines already cached.
        {"game entry arrived at last",
         {lui(8, (uint16_t)hi16(kData)), addiu(5, 0, 300), addiu(2, 2, 3), beq(5, 0, 3), sll(3, 2, 2),
          addiu(5, 5, -1), beq(0, 0, -5), addu(6, 6, 3), jr(31), nop()},
         [](CPUState&) { g_overlay_region_floor = 0; }, false, kCode + 7 * 4},
    };
    const std::vector<uint32_t> callee = {addiu(20, 0, 30), addiu(2, 2, 1), addiu(20, 20, -1), bne(20, 0, -3),
                                          sll(3, 2, 1), jr(31), nop()};
    const uint32_t region_floor = g_overlay_region_floor;
    for (const Case& c : cases) {
        LoopRecord rec[2];
        for (int on = 0; on < 2; ++on) {
            SCOPED_TRACE(std::string(c.name) + (on ? ", decoded" : ", full interpreter"));
            SetUp();
            // Resolved as any earlier check leaves it: else the first poll of the process finds
            // the switch unread, runs the whole check, and only the first run counts it.
            psx_idle_skip_is_enabled();
            psx::predecode_set_enabled(on != 0);
            vector_stub_to_other();
            load(kOther, c.timer ? timer_handler : fault_handler);
            load(kCode + 0x200, callee);
            std::vector<uint32_t> code = c.code;
            if (c.timer) {
                const std::vector<uint32_t> on_timer = {lui(13, 0x1F80),    sw(0, 0x1070, 13), addiu(9, 0, 300),
                                                        sw(9, 0x1128, 13),  addiu(9, 0, 0x58), sw(9, 0x1124, 13),
                                                        addiu(9, 0, 0x40),  sw(9, 0x1074, 13), addiu(9, 0, 0x401),
                                                        mtc0(9, 12),        nop()};
                code.insert(code.begin(), on_timer.begin(), on_timer.end());
                code.insert(code.end() - 2, {mtc0(0, 12), nop(), sw(0, 0x1074, 13), sw(0, 0x1124, 13)});
            }
            load(kCode, code);
            if (c.setup) c.setup(ctx);
            ctx.gpr[29] = 0x801FFF00u;
            s_game_start_cycle = s_game_start_insns = 0;
            if (c.game_entry) {
                g_fntrace_game_entry_hook = note_game_start;
                fntrace_set_game_range(c.game_entry);
            }
            g_dirty_pump_max_gap_insns = 0;
            const psx::PredecodeStats before = psx::predecode_stats();
            const uint64_t insns = g_dirty_ram_insns_run, blocks = g_dirty_ram_blocks_run, polls = g_dirty_pump_count;
            const uint64_t checks = interrupt_checks();
            vdz_test::run_guest(&ctx, kCode);
            g_fntrace_game_entry_hook = nullptr;
            fntrace_set_game_range(0);
            g_overlay_region_floor = region_floor;
            if (on) {
                EXPECT_GT(psx::predecode_stats().linked - before.linked, 20u) << "the loops did not link in place";
            }
            LoopRecord& r = rec[on];
            r.cycles = psx_get_cycle_count();
            r.insns = g_dirty_ram_insns_run - insns;
            r.blocks = g_dirty_ram_blocks_run - blocks;
            r.polls = g_dirty_pump_count - polls;
            r.longest_gap = g_dirty_pump_max_gap_insns;
            r.checks = interrupt_checks() - checks;
            std::memcpy(r.gpr, ctx.gpr, sizeof r.gpr);
            r.epc = ctx.cop0[PSX_COP0_EPC];
            r.cause = ctx.cop0[PSX_COP0_CAUSE];
            r.bad_vaddr = ctx.cop0[8];
            const uint8_t* data = g_psx_ram + (kData & 0x1FFFFFu);
            r.data.assign(data, data + 0x1000);
            for (uint32_t page : {(kCode & 0x1FFFFFu) >> 12, (kData & 0x1FFFFFu) >> 12})
                r.marks.insert(r.marks.end(), g_dirty_ram_exec_pc_bitmap + page * 128,
                               g_dirty_ram_exec_pc_bitmap + page * 128 + 128);
            r.game_start_cycle = s_game_start_cycle;
            r.game_start_insns = s_game_start_insns ? s_game_start_insns - insns : 0;
        }
        SCOPED_TRACE(c.name);
        const LoopRecord &full = rec[0], &decoded = rec[1];
        EXPECT_EQ(decoded.cycles, full.cycles);
        EXPECT_EQ(decoded.insns, full.insns);
        EXPECT_EQ(decoded.blocks, full.blocks);
        EXPECT_EQ(decoded.polls, full.polls);
        EXPECT_EQ(decoded.longest_gap, full.longest_gap);
        EXPECT_EQ(decoded.checks, full.checks);
        for (int i = 0; i < 32; ++i) EXPECT_EQ(decoded.gpr[i], full.gpr[i]) << "r" << i;
        EXPECT_EQ(decoded.epc, full.epc);
        EXPECT_EQ(decoded.cause, full.cause);
        EXPECT_EQ(decoded.bad_vaddr, full.bad_vaddr);
        EXPECT_TRUE(decoded.data == full.data) << "the data page differs";
        EXPECT_TRUE(decoded.marks == full.marks) << "executed-code marks differ";
        EXPECT_EQ(decoded.game_start_cycle, full.game_start_cycle);
        EXPECT_EQ(decoded.game_start_insns, full.game_start_insns);
        if (c.game_entry) {
            EXPECT_GT(full.game_start_insns, 0u) << "the game start was not latched";
        }
        if (c.timer) {
            uint32_t delivered;
            std::memcpy(&delivered, full.data.data() + 0x80, 4);
            EXPECT_GT(delivered, 10u) << "the timer did not interrupt the loops";
        }
    }
}

// The dispatch's periodic stop for the host (the debug server's poll at each 4096th
// instruction, when a link lands on it) comes at the same instruction counts decoded or not,
// though decoded runs take most links of a loop on their own page without asking the
// dispatch. Each start puts a different link of the loop on a multiple of 4096.
std::vector<uint64_t> s_debug_polls;
uint64_t s_debug_poll_base = 0;
void note_debug_poll(int) { s_debug_polls.push_back(g_dirty_ram_insns_run - s_debug_poll_base); }

TEST_F(PredecodeTest, TheHostsPeriodicStopComesAtTheSameInstructionsDecodedOrNot) {
    // 1500 passes of six instructions, the bne back to the loop's head on its own page.
    const std::vector<uint32_t> code = {addiu(5, 0, 1500), addiu(2, 2, 3),  sll(3, 2, 2), xor_(3, 3, 2),
                                        addiu(5, 5, -1),   bne(5, 0, -5),   addu(6, 6, 3), jr(31), nop()};
    const auto poll_was = psx::post_mortem_seams.debug_server_poll;
    size_t polls = 0;
    for (uint64_t start = 0; start < 6; ++start) {
        std::vector<uint64_t> at[2];
        for (int on = 0; on < 2; ++on) {
            SCOPED_TRACE("start " + std::to_string(start) + (on ? ", decoded" : ", full interpreter"));
            SetUp();
            psx_idle_skip_is_enabled();
            psx::predecode_set_enabled(on != 0);
            load(kCode, code);
            ctx.gpr[29] = 0x801FFF00u;
            s_debug_poll_base = g_dirty_ram_insns_run = (uint64_t)1 << 20 | start;
            s_debug_polls.clear();
            psx::post_mortem_seams.debug_server_poll = note_debug_poll;
            vdz_test::run_guest(&ctx, kCode);
            psx::post_mortem_seams.debug_server_poll = poll_was;
            EXPECT_EQ(ctx.gpr[5], 0u) << "the loop did not finish";
            at[on] = s_debug_polls;
        }
        EXPECT_EQ(at[1], at[0]) << "start " << start;
        polls += at[0].size();
    }
    EXPECT_GT(polls, 0u) << "no link landed on a multiple of 4096";
}
