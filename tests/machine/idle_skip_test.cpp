// The idle-loop detector driven the way the interrupt check drives it: one note per
// iteration at the loop's poll point, with guest time advancing in between.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "machine/clock/guest_clock.h"
#include "machine/cpu/cpu_state.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/kernel/idle_skip.h"
#include "machine/memory/bus.h"
#include "support/test_bios_backend.h"

namespace {

constexpr uint32_t kLoopPc = 0x80012340;
constexpr uint32_t kOtherPc = 0x80012400;
constexpr uint32_t kCounterAddr = 0x80030000;
constexpr uint32_t kQuantum = 40;

class IdleSkipTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vdz_test::reset_machine(&ctx_);
        psx::idle_skip_reset_for_tests();
        g_idle_skip_enabled = 1;
        g_idle_skip_ext = 0;
        i_mask = 0; // only the VBlank edge ends the wait
        for (uint32_t r = 1; r < 32; ++r) ctx_.gpr[r] = 0x1000u * r;
    }
    void TearDown() override {
        psx::idle_skip_reset_for_tests();
        g_psx_track_last_store = 0;
        unsetenv("PSX_IDLE_SKIP_EXT");
    }

    // One loop iteration of q cycles ending at the poll point, where the interrupt check
    // has brought the devices up to date.
    void iterate(uint32_t q = kQuantum, uint32_t pc = kLoopPc) {
        psx_advance_cycles(q);
        psx_devices_service_to_now();
        psx_idle_note_check(&ctx_, pc);
    }

    // Moves the clock so that the next observable event is `cycles` away after `then`
    // more cycles.
    void place_event(uint32_t cycles, uint32_t then) {
        const uint32_t e = devices_cycles_to_next_idle_event();
        ASSERT_GT(e, cycles + then);
        psx_advance_cycles(e - cycles - then);
        psx_devices_service_to_now();
        ASSERT_EQ(devices_cycles_to_next_idle_event(), cycles + then);
    }

    // The counter-store loop: lw/addiu/sw on a word, the counter register r8 following it.
    void counter_iteration(uint32_t pc = kLoopPc) {
        const uint32_t v = psx_read_word(kCounterAddr) - 1;
        ctx_.gpr[8] = v;
        psx_write_word(kCounterAddr, v);
        iterate(kQuantum, pc);
    }

    void use_bus_tracker(const uint32_t* sites, int n) {
        psx_idle_skip_set_host_writer(psx_host_write_word);
        psx_idle_skip_set_store_tracker(&g_psx_track_last_store, &g_guest_last_store_addr, &g_guest_last_store_val);
        psx_idle_skip_set_store_counter_sites(sites, n);
    }

    CPUState ctx_;
};

TEST_F(IdleSkipTest, PollingLoopSkipsToTheNextEventAfterFourAgreeingComparisons) {
    // Check 1 arms, check 2 snapshots, checks 3-6 compare: the sixth is the fourth agreeing one.
    place_event(10000, 6 * kQuantum);
    for (int i = 0; i < 5; ++i) iterate();
    EXPECT_EQ(g_idle_skip_count, 0u);
    const uint64_t before = psx_get_cycle_count();
    iterate();
    EXPECT_EQ(g_idle_skip_count, 1u);
    EXPECT_EQ(g_idle_skip_cycles, 10000u); // 250 iterations of 40 cycles
    EXPECT_EQ(g_idle_skip_last_quantum, kQuantum);
    EXPECT_EQ(g_idle_skip_last_pc, kLoopPc);
    EXPECT_EQ(psx_get_cycle_count() - before, kQuantum + 10000u);

    // The skip restarts the count: three more agreeing comparisons skip nothing, the fourth does.
    for (int i = 0; i < 3; ++i) iterate();
    EXPECT_EQ(g_idle_skip_count, 1u);
    iterate();
    EXPECT_EQ(g_idle_skip_count, 2u);
}

// The devices count to their event from where they were last serviced, which need not be the
// poll (compiled code charges a pass at once, the interpreter each step): the skip still ends
// on the loop's first pass at or after the event, where the passes themselves would have come.
TEST_F(IdleSkipTest, ASkipEndsOnTheFirstPassAtTheEventWhereverTheDevicesWereServiced) {
    for (uint32_t lag : {0u, 7u, kQuantum - 1}) {
        SCOPED_TRACE(lag);
        psx::idle_skip_reset_for_tests();
        g_idle_skip_enabled = 1;
        place_event(10000, 6 * kQuantum);
        const uint64_t start = psx_get_cycle_count(), event = start + 10000 + 6 * kQuantum;
        for (int i = 0; i < 6; ++i) {
            psx_advance_cycles(kQuantum - lag);
            psx_devices_service_to_now();
            psx_advance_cycles(lag); // the pass's last cycles, not yet serviced
            psx_idle_note_check(&ctx_, kLoopPc);
        }
        ASSERT_EQ(g_idle_skip_count, 1u);
        const uint64_t now = psx_get_cycle_count();
        EXPECT_EQ((now - start) % kQuantum, 0u) << "not on a pass";
        EXPECT_GE(now, event);
        EXPECT_LT(now - kQuantum, event) << "a pass past the event";
    }
}

TEST_F(IdleSkipTest, CountdownRegisterLimitsTheSkip) {
    // r9 counts down by one each iteration and holds 5 at the sixth check.
    for (uint32_t v = 10; v >= 5; --v) {
        ctx_.gpr[9] = v;
        iterate();
    }
    EXPECT_EQ(g_idle_skip_count, 1u);
    EXPECT_EQ(g_idle_skip_cycles, 4u * kQuantum);
    EXPECT_EQ(ctx_.gpr[9], 1u);
}

TEST_F(IdleSkipTest, RegisterChangesThatAreNotACountdownPreventTheSkip) {
    struct Case {
        const char* what;
        void (*change)(CPUState*, int);
    };
    const Case cases[] = {
        {"a register counting up", [](CPUState* c, int i) { c->gpr[9] = 100u + i; }},
        {"two registers counting down", [](CPUState* c, int i) { c->gpr[9] = 100u - i, c->gpr[10] = 100u - i; }},
        {"LO changing", [](CPUState* c, int i) { c->lo = (uint32_t)i; }},
    };
    for (const Case& c : cases) {
        SetUp();
        for (int i = 0; i < 12; ++i) {
            c.change(&ctx_, i);
            iterate();
        }
        EXPECT_EQ(g_idle_skip_count, 0u) << c.what;
    }
}

TEST_F(IdleSkipTest, AnIoAccessBetweenChecksPreventsTheSkip) {
    for (int i = 0; i < 12; ++i) {
        (void)psx_read_word(0x1F801074); // I_MASK
        iterate();
    }
    EXPECT_EQ(g_idle_skip_count, 0u);
}

TEST_F(IdleSkipTest, IterationsLongerThanTheLimitAreNeverSkipped) {
    struct Case {
        uint32_t q;
        uint64_t skips;
    };
    for (const Case c : {Case{32768, 1}, Case{32769, 0}}) {
        SetUp();
        for (int i = 0; i < 6; ++i) iterate(c.q);
        EXPECT_EQ(g_idle_skip_count, c.skips) << c.q;
    }
}

TEST_F(IdleSkipTest, CounterStoreLoopNeedsTheExtensionAndAListedSite) {
    struct Case {
        const char* what;
        const char* ext; // PSX_IDLE_SKIP_EXT
        uint32_t site;
        uint64_t skips;
    };
    const Case cases[] = {
        {"extension on, listed site", "1", kLoopPc, 1},
        {"extension off", "0", kLoopPc, 0},
        {"site not listed", "1", kOtherPc, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        setenv("PSX_IDLE_SKIP_EXT", c.ext, 1);
        g_idle_skip_ext = -1;
        use_bus_tracker(&c.site, 1);
        psx_write_word(kCounterAddr, 21);
        // Six iterations store 20..15; the sixth check may skip at most 14 more, leaving 1.
        for (int i = 0; i < 6; ++i) counter_iteration();
        EXPECT_EQ(g_idle_skip_count, c.skips) << c.what;
        const uint32_t expect = c.skips ? 1u : 15u;
        EXPECT_EQ(psx_read_word(kCounterAddr), expect) << c.what;
        EXPECT_EQ(ctx_.gpr[8], expect) << c.what;
        if (c.skips) {
            EXPECT_EQ(g_idle_skip_cycles, 14u * kQuantum);
        }
    }
}

TEST_F(IdleSkipTest, CounterLoopToleratesAFewChecksFromACalledFunction) {
    g_idle_skip_ext = 1;
    const uint32_t site = kLoopPc;
    use_bus_tracker(&site, 1);
    psx_write_word(kCounterAddr, 41);
    // Each iteration calls something that polls once elsewhere.
    for (int i = 0; i < 6; ++i) {
        psx_idle_note_check(&ctx_, kOtherPc);
        counter_iteration();
    }
    EXPECT_EQ(g_idle_skip_count, 1u);
    EXPECT_EQ(psx_read_word(kCounterAddr), 1u); // 35 left, 34 skipped
}

TEST_F(IdleSkipTest, AuditedOnlyModeIgnoresUnlistedLoops) {
    const uint32_t site = kOtherPc;
    use_bus_tracker(&site, 1);
    psx_idle_skip_set_audited_only(1);
    for (int i = 0; i < 12; ++i) iterate();
    EXPECT_EQ(g_idle_skip_count, 0u);
    EXPECT_EQ(g_psx_track_last_store, 0u);
}

TEST_F(IdleSkipTest, AStateLoadForgetsTheLoop) {
    for (int i = 0; i < 5; ++i) iterate();
    psx_idle_skip_resync_after_restore();
    iterate();
    EXPECT_EQ(g_idle_skip_count, 0u);
}

TEST_F(IdleSkipTest, CounterSiteListKeepsTheFirstSixteen) {
    g_idle_skip_ext = 1;
    uint32_t sites[17];
    for (uint32_t i = 0; i < 17; ++i) sites[i] = kOtherPc + 4 * i;
    sites[16] = kLoopPc; // the 17th is dropped
    use_bus_tracker(sites, 17);
    psx_write_word(kCounterAddr, 21);
    for (int i = 0; i < 6; ++i) counter_iteration();
    EXPECT_EQ(g_idle_skip_count, 0u);

    use_bus_tracker(sites, -1); // a negative count lists nothing
    sites[0] = kLoopPc;
    use_bus_tracker(sites, 16);
    psx_write_word(kCounterAddr, 21);
    for (int i = 0; i < 6; ++i) counter_iteration();
    EXPECT_EQ(g_idle_skip_count, 1u);
}

// The guest waits for eight VBlanks polling a counter its VBlank handler advances.
TEST_F(IdleSkipTest, AGuestWaitingForVblanksSeesTheSameFramesInLessWork) {
    struct Run {
        uint32_t result;
        uint64_t end_cycle, insns;
    };
    auto run = [this](int idle_skip) {
        vdz_test::reset_machine(&ctx_);
        psx::idle_skip_reset_for_tests();
        g_idle_skip_enabled = idle_skip;
        vdz_test::LoadedExe exe;
        EXPECT_EQ(vdz_test::load_psx_exe(std::string(VDZ_GUEST_DIR) + "/vblank_wait.exe", &exe), "");
        const uint64_t insns = g_dirty_ram_insns_run;
        vdz_test::run_guest(&ctx_, exe.entry);
        return Run{psx_read_word(0x801F0004), psx_get_cycle_count(), g_dirty_ram_insns_run - insns};
    };
    const Run off = run(0);
    const Run on = run(1);
    EXPECT_EQ(off.result, 8u);
    EXPECT_EQ(on.result, 8u);
    EXPECT_EQ(g_idle_skip_count, 8u); // once per frame, after four agreeing polls
    EXPECT_LT(on.insns * 100, off.insns);
    // Skipped time is guest time: the eighth VBlank arrives when it would have.
    const int64_t drift = (int64_t)on.end_cycle - (int64_t)off.end_cycle;
    EXPECT_LT(std::llabs(drift), 100) << drift;
}

TEST_F(IdleSkipTest, OffWhenTheSettingIsOff) {
    g_idle_skip_enabled = 0;
    for (int i = 0; i < 12; ++i) iterate();
    EXPECT_EQ(g_idle_skip_count, 0u);
    EXPECT_EQ(psx_idle_skip_is_enabled(), 0);
}

} // namespace
