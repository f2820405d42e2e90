// Guest function overrides on small guest programs the interpreter runs: the table's
// adding rules, guard words, cycle charges and calling the original from a handler.
#include <gtest/gtest.h>

#include <cstring>

#include "machine/clock/guest_clock.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/bus.h"
#include "machine/seams/mods.h"
#include "modrt/hooks/func_override.h"
#include "support/mips_asm.h"
#include "support/test_bios_backend.h"

using namespace mips;

namespace {

// Both addresses are in the KSEG0 segment. The same code has the physical addresses 0x00030000 and
// 0x00030100, forms the tests below also use to register or call an override.
constexpr uint32_t kMain = 0x80030000u; // calls F once and returns
constexpr uint32_t kFunc = 0x80030100u; // s0 += 1; when s1 != 0: s1 = 0 and F calls itself once

int s_handled = 0;
// Returning 1 tells the runtime the call was handled, so the guest function is skipped. The 0x77
// left in v0 lets a test tell this result from the function's own run, which never touches v0.
int take(CPUState* c) {
    ++s_handled;
    c->gpr[2] = 0x77;
    return 1;
}
int decline(CPUState*) {
    ++s_handled;
    return 0;
}
// Only the first entry runs the original. F's nested call comes back here with the counter at 2
// and is answered with 1 directly, which ends the recursion.
int run_original_first(CPUState* c) {
    if (++s_handled == 1) func_override_call_original(c);
    return 1;
}

// The override table and s_handled outlive a single test, so the table is emptied on both sides of
// each test and the count is zeroed before it. Entries left behind would shift the indexes and
// counts checked here.
class Overrides : public ::testing::Test {
  protected:
    void SetUp() override {
        VAVAdadizV4::func_override_clear_for_tests();
        s_handled = 0;
        vdz_test::reset_machine(&ctx);
        // JAL overwrites r31, so main keeps its own return address in s3 across the call. F does
        // the same with s2, and the different register keeps the two saves from clobbering each
        // other.
        const uint32_t main_code[] = {or_(19, 31, 0), jal(kFunc), nop(), or_(31, 19, 0), jr(31), nop()};
        // The branch offset counts instructions from the delay slot: BEQ is at index 1, so 2 + 6
        // lands on the JR at index 8 and skips the nested call when s1 is 0.
        const uint32_t func_code[] = {
            addiu(16, 16, 1), beq(17, 0, 6), nop(), or_(18, 31, 0), addiu(17, 0, 0), jal(kFunc), nop(),
            or_(31, 18, 0),   jr(31),        nop(),
        };
        for (size_t i = 0; i < std::size(main_code); ++i) psx_write_word(kMain + 4 * i, main_code[i]);
        for (size_t i = 0; i < std::size(func_code); ++i) psx_write_word(kFunc + 4 * i, func_code[i]);
        // 0x200 bytes from kMain also take in F, which starts 0x100 further on.
        dirty_ram_mark_executable_range(kMain, 0x200);
        ctx.gpr[29] = 0x801FFF00u;
    }
    void TearDown() override { VAVAdadizV4::func_override_clear_for_tests(); }
    void run() { vdz_test::run_guest(&ctx, kMain); }
    // Passes a null name buffer of size 0, which the getter accepts. The check is EXPECT because
    // gtest's ASSERT macros cannot be used in a function that returns a value.
    static uint64_t field(int index, int which) {
        uint32_t address = 0;
        uint64_t hits = 0, misses = 0;
        int words = 0, cycles = 0;
        EXPECT_EQ(func_override_get_ex(index, nullptr, 0, &address, &hits, &misses, &words, &cycles), 1);
        return which == 0 ? hits : misses;
    }
    CPUState ctx;
};

// The status codes, as checked here: 0 added, 1 table full, 2 bad argument, 3 address already
// present.
TEST_F(Overrides, AddingRules) {
    EXPECT_EQ(func_override_add("x", 0x80040000u, nullptr, 0), 2);
    // -2 is refused, while -1 is a legal cycle count that charges nothing, as
    // CyclesChargedOnlyWhenPositive shows.
    EXPECT_EQ(func_override_add("x", 0x80040000u, take, -2), 2);
    EXPECT_EQ(func_override_add("x", 0xA0000000u, take, 0), 2) << "address 0 in every segment";
    EXPECT_EQ(func_override_add_guarded("x", 0x80040000u, take, nullptr, 1, 0), 2);
    const uint32_t words[4] = {};
    // The array holds four words, so a count of five has to be refused before the words are read.
    EXPECT_EQ(func_override_add_guarded("x", 0x80040000u, take, words, 5, 0), 2);
    EXPECT_EQ(func_override_add_package_scoped("x", 0x80040000u, take, nullptr, 0, 0, nullptr, words), 2);
    for (uint32_t i = 0; i < 128; ++i) ASSERT_EQ(func_override_add("f", 0x80100000u + 4 * i, take, 0), 0) << i;
    EXPECT_EQ(func_override_add("f", 0x80200000u, take, 0), 1) << "the 129th";
    VAVAdadizV4::func_override_clear_for_tests();
    EXPECT_EQ(func_override_add("a", 0x80040000u, take, 0), 0);
    EXPECT_EQ(func_override_add("b", 0x00040000u, take, 0), 3) << "KUSEG form of the same function";
    EXPECT_EQ(func_override_count(), 1);
    EXPECT_EQ(func_override_get(-1, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(func_override_get(1, nullptr, 0, nullptr, nullptr), 0);
    // Two bytes are just enough for "a" and its terminator. The '?' fill makes a missing
    // terminator visible.
    char name[2] = {'?', '?'};
    ASSERT_EQ(func_override_get(0, name, 2, nullptr, nullptr), 1);
    EXPECT_STREQ(name, "a");
}

// Being added through the package call decides what is removed, not having guard words: "pkg" has
// none and "pkg2" has one, and both go. The survivors close up, so "guarded" moves from index 2 to
// index 1.
TEST_F(Overrides, ResetKeepsPlainAndGuardedEntries) {
    const uint32_t w = 0x1234u;
    ASSERT_EQ(func_override_add("plain", 0x80040000u, take, 0), 0);
    ASSERT_EQ(func_override_add_package("pkg", 0x80040010u, take, nullptr, 0, 0), 0);
    ASSERT_EQ(func_override_add_guarded("guarded", 0x80040020u, take, &w, 1, 0), 0);
    ASSERT_EQ(func_override_add_package("pkg2", 0x80040030u, take, &w, 1, 0), 0);
    func_override_install();
    EXPECT_EQ(func_override_reset_package_armed(), 2);
    char name[16];
    ASSERT_EQ(func_override_count(), 2);
    func_override_get(1, name, sizeof name, nullptr, nullptr);
    EXPECT_STREQ(name, "guarded");
    // With entries left in the table, the hook pointer has to stay set, or the survivors would
    // never be consulted.
    EXPECT_NE(g_psx_func_override_hook, nullptr);
}

TEST_F(Overrides, HandledCallReplacesTheFunction) {
    ASSERT_EQ(func_override_add("f", kFunc, take, 0), 0);
    func_override_install();
    run();
    EXPECT_EQ(ctx.gpr[16], 0u) << "the function did not run";
    EXPECT_EQ(ctx.gpr[2], 0x77u);
    EXPECT_EQ(field(0, 0), 1u);
}

TEST_F(Overrides, DeclinedCallRunsTheFunction) {
    // Registered by the physical address 0x00030100 but reached by a JAL to 0x80030100, so the
    // lookup has to ignore the segment bits.
    ASSERT_EQ(func_override_add("f", kFunc & 0x1FFFFFFFu, decline, 300), 0);
    func_override_install();
    run();
    EXPECT_EQ(ctx.gpr[16], 1u);
    EXPECT_EQ(field(0, 0), 1u) << "a declined call still counts as a hit";
}

TEST_F(Overrides, SecondGuardWordDiffers) {
    // The first word matches F's first instruction, so a check that stopped after one word would
    // wrongly let the handler run. The mismatch is no error when adding; it shows at the call, as
    // a miss.
    const uint32_t words[2] = {addiu(16, 16, 1), nop()}; // the second is a BEQ in memory
    ASSERT_EQ(func_override_add_guarded("f", kFunc, take, words, 2, 0), 0);
    func_override_install();
    run();
    EXPECT_EQ(ctx.gpr[16], 1u) << "the original ran";
    EXPECT_EQ(s_handled, 0);
    EXPECT_EQ(field(0, 0), 0u);
    EXPECT_EQ(field(0, 1), 1u);
}

TEST_F(Overrides, CyclesChargedOnlyWhenPositive) {
    for (const int32_t cycles : {300, 0, -1}) {
        SCOPED_TRACE(cycles);
        VAVAdadizV4::func_override_clear_for_tests();
        ASSERT_EQ(func_override_add("f", kFunc, take, cycles), 0);
        func_override_install();
        // Cycles are batched before they reach the counter. Flushing before each reading keeps
        // earlier pending cycles out of the difference and brings the new charge into it.
        psx_cyc_batch_flush();
        const uint64_t before = psx_get_cycle_count();
        // Calling the hook directly runs no guest instructions, so the difference is the
        // override's charge alone.
        EXPECT_EQ(g_psx_func_override_hook(&ctx, kFunc & 0x1FFFFFFCu), 1);
        psx_cyc_batch_flush();
        EXPECT_EQ(psx_get_cycle_count() - before, uint64_t(cycles > 0 ? cycles : 0));
    }
}

TEST_F(Overrides, CallOriginalRunsItOnceAndInnerCallsAreOverridden) {
    ASSERT_EQ(func_override_add("f", kFunc, run_original_first, 0), 0);
    func_override_install();
    // With s1 set, F adds 1 to s0, clears s1 and calls itself. That inner call reaches the handler
    // as entry 2, which does not run F again, so s0 ends at 1 and not 2.
    ctx.gpr[17] = 1; // the original calls itself once
    run();
    EXPECT_EQ(ctx.gpr[16], 1u) << "the original ran exactly once";
    EXPECT_EQ(s_handled, 2) << "its call to itself went to the handler";
    EXPECT_EQ(func_override_active(), 0);
}

} // namespace
