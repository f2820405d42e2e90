// The VSync-query shortcut against the routine it replaces: the same guest routine, laid
// out instruction by instruction, is run by the interpreter and compared with the call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/clock/guest_clock.h"
#include "machine/cpu/cpu_state.h"
#include "machine/memory/dirty_pages.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/kernel/idle_skip.h"
#include "machine/kernel/vsync_query_hle.h"
#include "machine/memory/bus.h"
#include "support/mips_asm.h"
#include "support/test_bios_backend.h"

using namespace mips;

namespace {

// The four data cells share the upper half 0x8009, and their low halves (0x0100 to 0x010C) stay
// below 0x8000, so a plain lui 0x8009 plus a signed offset reaches each one. C and D hold
// addresses, not values: the routine loads the pointer first and then reads through it. The
// letters B to E follow the argument order of psx_vsync_query_hle_configure.
constexpr uint32_t kRoutine = 0x80018000;
constexpr uint32_t kCounter = 0x80090100;  // B: the VBlank count
constexpr uint32_t kGpuPtr = 0x80090104;   // C: holds the GPU status port's address
constexpr uint32_t kTimerPtr = 0x80090108; // D: holds root counter 1's count address
constexpr uint32_t kCache = 0x8009010C;    // E: the cached counter value
constexpr uint32_t kStack = 0x801FFF00;
constexpr uint32_t kCaller = vdz_test::kGuestReturnAddress;

enum : uint32_t { v0 = 2, v1 = 3, a0 = 4, s0 = 16, s1 = 17, sp = 29, ra = 31 };

// Load offsets are sign-extended, so 0x80090104 gives +0x0104. A low half of 0x8000 or more would
// come out negative and need a lui one higher.
int16_t lo16(uint32_t addr) { return (int16_t)(addr & 0xFFFF); }

// The library routine: a0 = -1 reads the count; anything else waits (not modelled).
void write_routine() {
    // The nop at +48 lets the load of v1 land before the subu reads it. The andi at +60 sits in
    // the delay slot of the bltz, so it runs whether or not the branch is taken. Its s1 and the
    // GPU status in s0 are lost again when the tail restores both registers.
    const uint32_t words[] = {
        lui(v0, 0x8009), // +0
        lw(v0, lo16(kGpuPtr), v0),
        lui(v1, 0x8009),
        lw(v1, lo16(kTimerPtr), v1),
        addiu(sp, sp, -32), // +16
        sw(ra, 24, sp),
        sw(s1, 20, sp),
        sw(s0, 16, sp),
        lw(s0, 0, v0), // +32: GPU status
        lw(v0, 0, v1), // +36: root counter 1
        lui(v1, 0x8009),
        lw(v1, lo16(kCache), v1),
        nop(),                        // +48
        r_type(v0, v1, v0, 0, 0x23),  // subu v0, v0, v1
        bltz(a0, 1),                  // +56: the query goes to +64
        i_type(0x0C, v0, s1, 0xFFFF), // andi s1, v0, 0xFFFF
        lui(v0, 0x8009),              // +64
        lw(v0, lo16(kCounter), v0),
        j(kRoutine + 304), // +72
        nop(),
    };
    // One cursor runs through all three parts: the 20 words end at +80, the filler covers +80 to
    // +300, and the tail starts at +304, where the j at +72 lands.
    uint32_t at = kRoutine;
    for (uint32_t w : words) psx_write_word(at, w), at += 4;
    for (; at < kRoutine + 304; at += 4) psx_write_word(at, break_(7)); // the waiting path
    const uint32_t tail[] = {lw(ra, 24, sp), lw(s1, 20, sp), lw(s0, 16, sp), addiu(sp, sp, 32), jr(ra), nop()};
    for (uint32_t w : tail) psx_write_word(at, w), at += 4;
}

// What the caller can observe after the call. The three stack words are included because the
// routine leaves its saved registers in memory below sp, and the shortcut has to leave them there
// too.
struct Outcome {
    uint32_t r2 = 0, r3 = 0, r16 = 0, r17 = 0, r29 = 0, r31 = 0;
    uint32_t stack[3] = {};
    uint64_t cycles = 0;
    bool completed = false;
};

class VsyncQueryTest : public ::testing::Test {
  protected:
    void SetUp() override { fresh(); }
    void TearDown() override {
        // Probes, counters and the text bound are global, so without this they would carry over
        // into the next test.
        psx::vsync_query_hle_set_probes_for_tests(nullptr);
        psx::vsync_query_hle_reset_for_tests();
        g_text_image_lo = saved_text_lo_;
    }

    // Tests call this again between two runs, so that neither run inherits registers, stack words
    // or counters from the other.
    void fresh(uint32_t gpu_port = PSX_VSYNC_GPUSTAT_PORT) {
        vdz_test::reset_machine(&ctx_);
        psx::vsync_query_hle_reset_for_tests();
        // Idle skipping stays off so that it can't add to the cycle counts being compared.
        g_idle_skip_enabled = 0;
        i_mask = 0;
        g_text_image_lo = 0x100000; // the routine lies below the compiled image: interpreted
        write_routine();
        // Distinct values make a mix-up visible: 0x1234 must come back in v0 and 0x0777 in v1,
        // while the s0 and s1 patterns must turn up in the stack frame.
        psx_write_word(kCounter, 0x1234);
        psx_write_word(kGpuPtr, gpu_port);
        psx_write_word(kTimerPtr, PSX_VSYNC_TIMER1_COUNT_PORT);
        psx_write_word(kCache, 0x0777);
        ctx_.gpr[a0] = 0xFFFFFFFFu;
        ctx_.gpr[s0] = 0x51515151;
        ctx_.gpr[s1] = 0x52525252;
        ctx_.gpr[sp] = kStack;
        ctx_.gpr[ra] = kCaller;
        psx_vsync_query_hle_configure(kRoutine, kCounter, kGpuPtr, kTimerPtr, kCache);
    }

    Outcome finish(uint64_t start) {
        Outcome o;
        o.r2 = ctx_.gpr[v0];
        o.r3 = ctx_.gpr[v1];
        o.r16 = ctx_.gpr[s0];
        o.r17 = ctx_.gpr[s1];
        o.r29 = ctx_.gpr[sp];
        o.r31 = ctx_.gpr[ra];
        // The frame starts at kStack - 32 and the saves at offset 16 in it, so this reads
        // 0x801FFEF0, 0x801FFEF4 and 0x801FFEF8: s0, s1 and ra.
        for (int i = 0; i < 3; ++i) o.stack[i] = psx_read_word(kStack - 32 + 16 + 4 * i);
        o.cycles = psx_get_cycle_count() - start;
        return o;
    }

    Outcome interpreted() {
        const uint64_t start = psx_get_cycle_count();
        vdz_test::run_until(&ctx_, kRoutine, kCaller);
        Outcome o = finish(start);
        o.completed = ctx_.pc == kCaller;
        return o;
    }

    Outcome shortcut() {
        const uint64_t start = psx_get_cycle_count();
        const int done = psx_vsync_query_hle_try(&ctx_, kRoutine);
        Outcome o = finish(start);
        // A return of 1 is not enough: the shortcut must also have made the jump back, leaving pc
        // at the return address.
        o.completed = done == 1 && ctx_.pc == kCaller;
        return o;
    }

    uint64_t stat(const char* name) {
        char buf[1024];
        psx_vsync_query_hle_stats_json(buf, sizeof buf);
        // The quotes and the colon are part of the key, so horizon_hits can't match inside
        // extra_horizon_hits. A missing key fails the test, since the 0 returned for it would look
        // like a real count.
        const std::string s(buf), key = std::string("\"") + name + "\":";
        const size_t at = s.find(key);
        EXPECT_NE(at, std::string::npos) << name;
        return at == std::string::npos ? 0 : std::strtoull(s.c_str() + at + key.size(), nullptr, 10);
    }

    CPUState ctx_;
    // Taken when the fixture is built, before SetUp overwrites the global.
    uint32_t saved_text_lo_ = g_text_image_lo;
};

TEST_F(VsyncQueryTest, MatchesTheRoutineRunInstructionByInstruction) {
    const Outcome ref = interpreted();
    ASSERT_TRUE(ref.completed);
    // What the routine leaves, worked out by hand.
    EXPECT_EQ(ref.r2, 0x1234u);
    // The load at +44 is the last write to v1, so the cached value is what remains there.
    EXPECT_EQ(ref.r3, 0x0777u);
    EXPECT_EQ(ref.stack[0], 0x51515151u);
    EXPECT_EQ(ref.stack[1], 0x52525252u);
    EXPECT_EQ(ref.stack[2], kCaller);

    fresh();
    const Outcome hle = shortcut();
    ASSERT_TRUE(hle.completed);
    EXPECT_EQ(hle.r2, ref.r2);
    EXPECT_EQ(hle.r3, ref.r3);
    EXPECT_EQ(hle.r16, ref.r16);
    EXPECT_EQ(hle.r17, ref.r17);
    EXPECT_EQ(hle.r29, ref.r29);
    EXPECT_EQ(hle.r31, ref.r31);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(hle.stack[i], ref.stack[i]) << i;
    // Guest time must not depend on which of the two paths ran.
    EXPECT_EQ(hle.cycles, ref.cycles);
    EXPECT_EQ(stat("handled"), 1u);
}

TEST_F(VsyncQueryTest, FallsBackWithoutTouchingTheMachine) {
    struct Case {
        const char* what;
        uint32_t a0_value;
        uint32_t gpu_port;
        const char* counter;
    };
    const Case cases[] = {
        {"a0 = 0 is a wait, not a query", 0, PSX_VSYNC_GPUSTAT_PORT, "fallback_mode"},
        {"the pointer at C names another port", 0xFFFFFFFFu, 0x1F801810u, "fallback_layout"},
    };
    for (const Case& c : cases) {
        fresh(c.gpu_port);
        ctx_.gpr[a0] = c.a0_value;
        const uint64_t start = psx_get_cycle_count();
        EXPECT_EQ(psx_vsync_query_hle_try(&ctx_, kRoutine), 0) << c.what;
        // After a refusal the guest code still has to run the call itself, so no time may have
        // been charged and sp may not have moved.
        EXPECT_EQ(psx_get_cycle_count(), start) << c.what;
        EXPECT_EQ(ctx_.gpr[sp], kStack) << c.what;
        EXPECT_EQ(stat(c.counter), 1u) << c.what;
        EXPECT_EQ(stat("handled"), 0u) << c.what;
    }
    // Another PC, or nothing configured: not the routine.
    fresh();
    EXPECT_EQ(psx_vsync_query_hle_try(&ctx_, kRoutine + 4), 0);
    // Address 0 turns the shortcut off: the next call's pc equals the configured address and is
    // still refused. Neither attempt counts as a call.
    psx_vsync_query_hle_configure(0, 0, 0, 0, 0);
    EXPECT_EQ(psx_vsync_query_hle_try(&ctx_, 0), 0);
    EXPECT_EQ(stat("calls"), 0u);
}

uint32_t s_next_event = 0;
int s_loading = 1;
// The lambdas capture nothing, so they read the two variables above, which a test sets before its
// call. The first tells whether a load is running, the second how many cycles remain until the
// next event.
const psx::VsyncQueryProbes kProbes{[] { return s_loading; }, [] { return s_next_event; }};

TEST_F(VsyncQueryTest, DuringALoadACallJumpsToTheNextEvent) {
    fresh();
    // Measured with no probes installed, this is the base to which each row adds its skip.
    const uint64_t plain = shortcut().cycles;

    struct Case {
        const char* what;
        int loading, any;
        uint32_t next;
        uint64_t skipped;
    };
    const Case cases[] = {
        {"next event 5,000 cycles away", 1, 1, 5000, 5000},
        {"next event past the limit", 1, 1, 2000000, 0},
        {"next event too close", 1, 1, 64, 0},
        {"no load running", 0, 1, 5000, 0},
        {"caller not listed", 1, 0, 5000, 0},
    };
    // An event past the limit is not cut down to the limit: 2,000,000 cycles skip nothing at all.
    // The last row leaves the any switch at 0 with no site listed, so the caller's address
    // decides.
    for (const Case& c : cases) {
        fresh();
        s_loading = c.loading;
        s_next_event = c.next;
        psx::vsync_query_hle_set_probes_for_tests(&kProbes);
        psx_vsync_query_hle_set_horizon_any(c.any);
        const Outcome o = shortcut();
        // Declining the skip does not decline the call; the query is still answered at its plain
        // cost.
        EXPECT_TRUE(o.completed) << c.what;
        EXPECT_EQ(o.cycles, plain + c.skipped) << c.what;
        EXPECT_EQ(stat("horizon_cycles"), c.skipped) << c.what;
    }
}

TEST_F(VsyncQueryTest, ListedCallersCountInTheirOwnList) {
    s_loading = 1;
    s_next_event = 5000;
    psx::vsync_query_hle_set_probes_for_tests(&kProbes);
    psx_vsync_query_hle_add_extra_event_horizon_site(kCaller);
    EXPECT_TRUE(shortcut().completed);
    EXPECT_EQ(stat("extra_horizon_hits"), 1u);
    EXPECT_EQ(stat("horizon_hits"), 0u);

    // The extra list obeys its own switch.
    fresh();
    psx::vsync_query_hle_set_probes_for_tests(&kProbes);
    psx_vsync_query_hle_add_extra_event_horizon_site(kCaller);
    // The site stays listed, so the 0 below comes from the switch alone.
    psx_vsync_query_hle_set_extra_horizon_enabled(0);
    shortcut();
    EXPECT_EQ(stat("extra_horizon_hits"), 0u);

    fresh();
    psx::vsync_query_hle_set_probes_for_tests(&kProbes);
    psx_vsync_query_hle_add_event_horizon_site(kCaller);
    shortcut();
    uint64_t hits = 0, cycles = 0;
    psx_vsync_query_hle_horizon_totals(&hits, &cycles);
    EXPECT_EQ(hits, 1u);
    EXPECT_EQ(cycles, 5000u);
    // Both out-pointers may be null; the test only needs this call to return.
    psx_vsync_query_hle_horizon_totals(nullptr, nullptr);
}

TEST_F(VsyncQueryTest, SiteListsIgnoreZeroAndRepeatsAndKeepTheFirst48) {
    psx_vsync_query_hle_add_event_horizon_site(0);
    psx_vsync_query_hle_add_event_horizon_site(0x80010000);
    psx_vsync_query_hle_add_event_horizon_site(0x80010000);
    EXPECT_EQ(stat("horizon_sites"), 1u);
    // Sixty different nonzero addresses, 0x80020004 to 0x800200F0, so only the list's capacity can
    // hold the count at 48.
    for (uint32_t i = 1; i <= 60; ++i) psx_vsync_query_hle_add_extra_event_horizon_site(0x80020000 + 4 * i);
    EXPECT_EQ(stat("extra_horizon_sites"), 48u);
}

} // namespace
