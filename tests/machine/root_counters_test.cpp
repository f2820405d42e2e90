/*
 * Drives the three root counters through their registers and checks counts, flags, interrupts and
 * snapshots against hand-worked cycle numbers. Time moves in two ways: timers_advance steps the
 * counters directly, while psx_advance_cycles goes through the device service, whose steps a test
 * hook can log. The state is global, so fresh_machine rebuilds it for the fixture and for table
 * rows that need a start at cycle 0. The source profiles depend on environment variables set
 * before timers_init; their refusals end the process with status 4, so they are checked in death
 * tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/gpu.h"
#include "machine/interrupts/frame_clock.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/interrupts/root_counters.h"
#include "machine/clock/guest_clock.h"
#include "machine/memory/io_dispatch.h"

namespace {

// Counter i has a 16-byte block with count, mode and target at offsets 0, 4 and 8: mode_reg(1) is
// 0x1F801114.
constexpr uint32_t count_reg(int i) { return 0x1F801100u + 16u * i; }
constexpr uint32_t mode_reg(int i) { return 0x1F801104u + 16u * i; }
constexpr uint32_t target_reg(int i) { return 0x1F801108u + 16u * i; }

constexpr const char* kSourceVars[] = {"PSX_TIMER1_MODEL", "PSX_TIMER2_MODEL", "PSX_INPUT_ROUTE_FIELD_MODEL",
                                       "PSX_INPUT_ROUTE_FILE", "PSX_GPU_STATUS_MODEL"};

void clear_source_env() {
    for (const char* v : kSourceVars) unsetenv(v);
}

// Set the environment before calling this, since timers_init chooses the counter model from it.
// The clock returns to zero before the counters are set up, which lets tests treat cycle numbers
// as absolute.
void fresh_machine() {
    psx_irq_set_cause_ptr(nullptr); // earlier suites may leave it on a CPU context that is gone
    psx_cycles_reset_for_boot();
    psx::frame_clock_test_reset();
    interrupts_init();
    interrupts_frame_clock_init();
    timers_init();
}

class RootCountersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clear_source_env();
        // Timer 1 counts lines of 2,146 cycles on NTSC but 2,157 on PAL, so a leftover standard
        // would shift its expected counts.
        psx_video_timing_set_pal(0);
        fresh_machine();
    }
    void TearDown() override {
        clear_source_env();
        fresh_machine();
    }

    // The mode goes last because writing it restarts the count at zero; the counter then begins
    // with its target already in place.
    static void start(int i, uint32_t mode, uint32_t target) {
        timers_write(target_reg(i), target);
        timers_write(mode_reg(i), mode);
    }
    // Uses the debug call because reading the mode register itself clears the reached flags in
    // bits 11 and 12.
    static uint32_t debug_mode(int i) {
        uint32_t mode = 0;
        timers_get_debug(i, nullptr, nullptr, &mode, nullptr);
        return mode;
    }
};

// Mode 0x58 combines reset at target (0x08), IRQ at target (0x10) and repeat (0x40). With target
// 100, 250 cycles meet the target at 100 and 200 and leave 50, whether or not the service splits
// the advance.
TEST_F(RootCountersTest, ResetAtTargetWithRepeatRaisesEveryTimeTheTargetPasses) {
    struct Case {
        const char* how;
        void (*run)(uint32_t);
    } cases[] = {
        {"one advance", [](uint32_t n) { timers_advance(n); }},
        {"through the device service", [](uint32_t n) { psx_advance_cycles(n); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        fresh_machine();
        start(0, 0x0058, 100);
        c.run(250);
        EXPECT_EQ(g_timer_irq_fired[0], 2u);
        EXPECT_EQ(i_stat & (1u << PSX_IRQ_TIMER0), 1u << PSX_IRQ_TIMER0);
        EXPECT_EQ(timers_read(count_reg(0)), 50u);
    }
}

// A polling loop between register accesses: a target written at cycle 100 moves the
// timer's event, and the service of a later access must step onto the new target (the
// counter runs one tick per cycle from the mode write at cycle 0, so target 150 falls on
// cycle 150) however much the service keeps of what it found before. The reads in
// between are of DPCR, a register whose read changes no device.
TEST_F(RootCountersTest, TargetWrittenBetweenAccessesMovesTheServiceOntoTheNewTarget) {
    using Steps = std::vector<uint32_t>;
    struct Read {
        uint64_t cycle;
        Steps steps; // the service's steps up to this read
    };
    // With the target moved from 1000 to 150 at cycle 100, a read at 200 must log 49, 1, 50: up to
    // cycle 149, a single cycle onto the interrupt at 150, then the rest. Moved from 150 to 1000,
    // it logs one step of 100, because the old event is gone.
    struct Case {
        const char* how;
        uint32_t target, new_target;
        std::vector<Read> reads;
        uint64_t fired;
    } cases[] = {
        {"nearer, first read past it", 1000, 150, {{200, {49, 1, 50}}, {260, {60}}}, 1},
        {"nearer, a read before it", 1000, 150, {{120, {20}}, {200, {29, 1, 50}}, {260, {60}}}, 1},
        {"further", 150, 1000, {{200, {100}}, {260, {60}}}, 0},
    };
    constexpr uint32_t kDpcr = 0x1F8010F0u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        fresh_machine();
        i_stat = 0;
        g_timer_irq_fired[0] = 0;
        psx::frame_clock_test_arm_event(0xFFFFFFFFu, nullptr); // no VBlank, steps logged
        mmio_write16(target_reg(0), c.target);
        mmio_write16(mode_reg(0), 0x0010); // IRQ at the target, free running
        psx_advance_cycles(100);
        mmio_write16(target_reg(0), c.new_target);
        size_t seen = psx::frame_clock_test_steps().size();
        for (const Read& r : c.reads) {
            SCOPED_TRACE(r.cycle);
            psx_advance_cycles((uint32_t)(r.cycle - psx_get_cycle_count()));
            (void)mmio_read32(kDpcr);
            const Steps& all = psx::frame_clock_test_steps();
            EXPECT_EQ(Steps(all.begin() + (std::ptrdiff_t)seen, all.end()), r.steps);
            seen = all.size();
            EXPECT_EQ(timers_read(count_reg(0)), r.cycle) << "free running from cycle 0";
        }
        EXPECT_EQ(g_timer_irq_fired[0], c.fired);
        EXPECT_EQ((i_stat >> PSX_IRQ_TIMER0) & 1u, c.fired ? 1u : 0u);
    }
}

// The service steps the counters a few cycles at a time (a register access every 7 cycles
// here), and the counters count those steps only when one would reach a target or a wrap,
// or when they are read. Timer 2 counts eighths with reset and an IRQ at target 125: every
// 1,000 cycles. Timer 0 runs free with no IRQ: it wraps at cycle 65,536.
TEST_F(RootCountersTest, SmallStepsCountAndRaiseOnTheCyclesOfOneLongStep) {
    psx::frame_clock_test_arm_event(0xFFFFFFFFu, nullptr); // no VBlank, steps logged
    g_timer_irq_fired[2] = 0;
    mmio_write16(mode_reg(0), 0x0000);
    mmio_write16(target_reg(2), 125);
    mmio_write16(mode_reg(2), 0x0258);
    const uint64_t t0 = psx_get_cycle_count();
    const size_t seen = psx::frame_clock_test_steps().size();
    // Advances to a cycle counted from t0 in strides of 7 without overshooting, adds a shorter
    // stride if cycles are left, then makes the service catch up so that interrupts and logged
    // steps are current.
    auto run_to = [&](uint64_t cycle) {
        while (psx_get_cycle_count() - t0 + 7 <= cycle) psx_advance_cycles(7);
        if (const uint64_t left = cycle - (psx_get_cycle_count() - t0)) psx_advance_cycles((uint32_t)left);
        psx_devices_mmio_sync();
    };
    run_to(1505);
    EXPECT_EQ(timers_read(count_reg(0)), 1505u);
    // 1,505 / 8 gives 188 whole eighths, and one reset leaves 63. At 3,500 there are 437, and
    // three resets leave 62.
    EXPECT_EQ(timers_read(count_reg(2)), 188u - 125u) << "188 eighths, reset at 125";
    EXPECT_EQ(g_timer_irq_fired[2], 1u);
    run_to(3500);
    EXPECT_EQ(g_timer_irq_fired[2], 3u);
    EXPECT_EQ(timers_read(count_reg(2)), 437u - 375u);
    run_to(70000);
    EXPECT_EQ(timers_read(count_reg(0)), 70000u - 65536u);
    EXPECT_EQ(timers_read(mode_reg(0)) & 0x1000u, 0x1000u) << "wrapped";
    EXPECT_EQ(g_timer_irq_fired[2], 70u);
    EXPECT_EQ((i_stat >> PSX_IRQ_TIMER2) & 1u, 1u);

    // Every interrupt lands in a step that ends on its cycle.
    std::vector<uint64_t> ends;
    uint64_t at = 0;
    const std::vector<uint32_t>& steps = psx::frame_clock_test_steps();
    // Running sums turn step lengths into end cycles, ascending as binary_search requires. Strides
    // of 7 end at 994 and 1,001, so cycle 1,000 is found only if the service ended a step there by
    // itself.
    for (size_t k = seen; k < steps.size(); ++k) ends.push_back(at += steps[k]);
    for (uint64_t irq = 1000; irq <= 70000; irq += 1000) {
        SCOPED_TRACE(irq);
        EXPECT_TRUE(std::binary_search(ends.begin(), ends.end(), irq));
    }
}

// A line's length follows the video standard: the lines before a change (a display-mode
// write, which services the devices first) count at the old length. 3 NTSC lines and 100
// cycles, then 2,057 PAL cycles complete the fourth line (100 + 2,057 = 2,157).
TEST_F(RootCountersTest, LinesBeforeAVideoStandardChangeCountAtTheirOldLength) {
    psx::frame_clock_test_arm_event(0xFFFFFFFFu, nullptr);
    mmio_write16(mode_reg(1), 0x0100);
    for (int k = 0; k < 934; ++k) psx_advance_cycles(7); // 6,538 cycles
    // Setting the standard directly skips the display-mode write that would service the devices,
    // so pending cycles are settled here first. Counted wholly at the PAL length, 6,538 + 2,057 =
    // 8,595 cycles would make 3 lines, as four need 8,628.
    psx_devices_mmio_sync();
    psx_video_timing_set_pal(1);
    // 293 x 7 + 6 = 2,057 cycles; one fewer would leave the count at 3.
    for (int k = 0; k < 293; ++k) psx_advance_cycles(7); // 2,051
    psx_advance_cycles(6);
    EXPECT_EQ(mmio_read16(count_reg(1)), 4u);
    psx_video_timing_set_pal(0);
}

// Mode 0x18 lacks the repeat bit 0x40, so the first event also disarms the interrupt. The ten
// further passes of target 100 in 1,000 cycles must then raise nothing.
TEST_F(RootCountersTest, OneShotModeStopsAfterTheFirstInterrupt) {
    start(2, 0x0018, 100);
    timers_advance(100);
    EXPECT_EQ(g_timer_irq_fired[2], 1u);
    EXPECT_EQ(debug_mode(2) & 0x70u, 0u) << "IRQ and repeat bits cleared";
    i_stat = 0;
    timers_advance(1000);
    EXPECT_EQ(g_timer_irq_fired[2], 1u);
    EXPECT_EQ(i_stat, 0u);
    start(2, 0x0018, 100); // armed again by a mode write
    timers_advance(100);
    EXPECT_EQ(g_timer_irq_fired[2], 2u);
}

// Mode 0xD8 adds toggle (0x80) to repeat, IRQ at target and reset. The mode write leaves bit 10
// set; the first event flips it to 0 and raises, the second flips it back without raising.
// Interrupts therefore come at cycles 50 and 150, not at 100 and 200.
TEST_F(RootCountersTest, ToggleModeRaisesAtEverySecondEventAndFlipsBit10) {
    start(1, 0x00D8, 50);
    const struct {
        bool raised;
        uint32_t bit10;
    } want[] = {{true, 0}, {false, 0x400}, {true, 0}, {false, 0x400}};
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        i_stat = 0;
        timers_advance(50);
        EXPECT_EQ((i_stat >> PSX_IRQ_TIMER1) & 1u, want[k].raised ? 1u : 0u);
        EXPECT_EQ(debug_mode(1) & 0x400u, want[k].bit10);
    }
    EXPECT_EQ(g_timer_irq_fired[1], 4u) << "every event counts, raised or not";
}

// No reset or IRQ bits are set, so the counter just counts ticks. At 5 cycles per tick, 17 cycles
// give 3 ticks and leave 2; 3 more complete the fourth, which a counter that dropped the remainder
// would miss.
TEST_F(RootCountersTest, AlternativeSourcesTickAtTheirRateAndCarryTheRemainder) {
    struct Case {
        int timer;
        uint32_t mode;
        uint32_t cycles_per_tick;
    } cases[] = {{0, 0x0100, 5}, {1, 0x0100, 2146}, {2, 0x0200, 8}, {2, 0x0100, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "timer " << c.timer << " mode " << std::hex << c.mode);
        fresh_machine();
        start(c.timer, c.mode, 0);
        const uint32_t p = c.cycles_per_tick;
        timers_advance(3 * p + p / 2);
        EXPECT_EQ(timers_read(count_reg(c.timer)), 3u);
        timers_advance(p - p / 2); // the half tick left over completes the fourth
        EXPECT_EQ(timers_read(count_reg(c.timer)), 4u);
    }
}

// Bit 11 (0x0800) records that the target was reached, bit 12 (0x1000) that the count wrapped. The
// second read in each pair shows that the first one cleared them.
TEST_F(RootCountersTest, ModeReadReturnsTheReachedFlagsOnceThenClearsThem) {
    start(0, 0x0008, 10);
    timers_advance(0x10000 + 10); // target reached many times; no wrap with reset at target
    EXPECT_EQ(timers_read(mode_reg(0)) & 0x1800u, 0x0800u);
    EXPECT_EQ(timers_read(mode_reg(0)) & 0x1800u, 0u);

    start(0, 0x0000, 0x8000);
    timers_advance(0x10000);
    EXPECT_EQ(timers_read(mode_reg(0)) & 0x1800u, 0x1800u) << "target passed and wrapped";
    EXPECT_EQ(timers_read(mode_reg(0)) & 0x1800u, 0u);
}

TEST_F(RootCountersTest, RegisterMapAndWritesThatRestartTheCounter) {
    start(1, 0x0000, 0x1234);
    timers_advance(40);
    EXPECT_EQ(timers_read(count_reg(1)), 40u);
    EXPECT_EQ(timers_read(target_reg(1)), 0x1234u);
    EXPECT_EQ(timers_read(mode_reg(1)) & 0x7FFu, 0x400u) << "IRQ line reads as released";
    timers_write(count_reg(1), 0x1FFFF);
    EXPECT_EQ(timers_read(count_reg(1)), 0xFFFFu);
    timers_write(mode_reg(1), 0);
    EXPECT_EQ(timers_read(count_reg(1)), 0u) << "a mode write restarts the count";
    EXPECT_EQ(timers_read(0x1F80110Cu + 16), 0u);
    EXPECT_EQ(timers_read(0x1F801130u), 0u) << "outside the counters";
}

// The result is the distance to the nearest interrupt on a line enabled in imask, or 0xFFFFFFFF if
// there is none. Mask bits 4, 5 and 6 belong to timers 0, 1 and 2.
TEST_F(RootCountersTest, CyclesToIrqLooksOnlyAtEnabledLines) {
    struct Case {
        const char* name;
        int timer;
        uint32_t mode;
        uint32_t target;
        uint32_t count;
        uint32_t imask;
        // Measured in cycles, not ticks: 16 ticks to the wrap are 80 cycles on the dot clock. A
        // target behind the count is met after the wrap: 0xFFF0 to 0x10 takes 0x10 + 0x10 = 0x20.
        uint32_t want;
    } cases[] = {
        {"IRQ at 0xFFFF only", 0, 0x0020, 0, 0xFFF0, 1u << 4, 16},
        {"line masked", 0, 0x0020, 0, 0xFFF0, 1u << 5, 0xFFFFFFFFu},
        {"no IRQ bits", 0, 0x0008, 100, 0, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"target nearer than wrap", 0, 0x0030, 0x100, 0xF0, 1u << 4, 0x10},
        {"wrap nearer than target", 0, 0x0030, 0x10, 0xFFF0, 1u << 4, 0x10},
        {"target only ignores a near wrap", 0, 0x0010, 0x10, 0xFFF0, 1u << 4, 0x20},
        {"dot clock", 0, 0x0120, 0, 0xFFF0, 1u << 4, 16 * 5},
        {"horizontal blank", 1, 0x0110, 2, 0, 1u << 5, 2 * 2146},
        {"eighths", 2, 0x0210, 4, 0, 1u << 6, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_machine();
        start(c.timer, c.mode, c.target);
        timers_write(count_reg(c.timer), c.count);
        EXPECT_EQ(timers_cycles_to_irq(c.imask), c.want);
    }
}

// 77 cycles make 9 eighths with 5 cycles over. If that remainder were not restored, the 3 cycles
// that follow would not complete the tenth tick (5 + 3 = 8).
TEST_F(RootCountersTest, SnapshotArraysRestoreTheCounters) {
    start(2, 0x0258, 30);
    timers_advance(77);
    uint16_t counts[3], targets[3];
    uint32_t modes[3], toggles[3], rems[3];
    timers_get_snapshot(counts, modes, targets, toggles, rems);
    EXPECT_EQ(counts[2], 9u);
    EXPECT_EQ(rems[2], 5u);
    fresh_machine();
    timers_set_snapshot(counts, modes, targets, toggles, rems);
    timers_advance(3); // the carried remainder completes a tick
    EXPECT_EQ(timers_read(count_reg(2)), 10u);
}

TEST_F(RootCountersTest, LegacyTickStepsEachCounterByItsSource) {
    start(0, 0x0000, 0);
    start(1, 0x0100, 0);
    start(2, 0x0200, 0);
    timers_tick(100, 0);
    EXPECT_EQ(timers_read(count_reg(0)), 100u);
    EXPECT_EQ(timers_read(count_reg(1)), 263u) << "one tick per line of the frame";
    EXPECT_EQ(timers_read(count_reg(2)), 12u);
    start(0, 0x0100, 0);
    timers_tick(100, 0);
    EXPECT_EQ(timers_read(count_reg(0)), 0u) << "the dot clock is not stepped here";
}

// ---- source profiles ----

TEST(RootCountersDeathTest, BadSourceModelsStopWithStatus4) {
    // A null entry leaves its variable unset. Each row breaks one requirement, such as the version
    // name or the route file. message is a regular expression, hence the escaped brackets.
    struct Case {
        const char* t1;
        const char* t2;
        const char* field;
        const char* route;
        const char* message;
    } cases[] = {
        {"octoshock-2.2.1", nullptr, "octoshock-2.2.2-ntsc-raster", "/dev/null",
         "\\[timer1-source-clock\\] requires named model, file route and NTSC raster clock"},
        {"octoshock-2.2.2", nullptr, "octoshock-2.2.2-ntsc-raster", nullptr,
         "\\[timer1-source-clock\\] requires named model, file route and NTSC raster clock"},
        {"octoshock-2.2.2", nullptr, "octoshock-2.2.2-ntsc-fields", "/dev/null",
         "\\[timer1-source-clock\\] requires named model, file route and NTSC raster clock"},
        {nullptr, "octoshock-2.2.2", nullptr, nullptr,
         "\\[timer2-source-clock\\] requires named model and source timer1 profile"},
        {"octoshock-2.2.2", "mednafen", "octoshock-2.2.2-ntsc-raster", "/dev/null",
         "\\[timer2-source-clock\\] requires named model and source timer1 profile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The block runs in a child process, so its environment changes do not reach other tests.
        // Exiting with 0 after timers_init means the bad combination was accepted, and fails the
        // test.
        EXPECT_EXIT(
            {
                clear_source_env();
                if (c.t1) setenv("PSX_TIMER1_MODEL", c.t1, 1);
                if (c.t2) setenv("PSX_TIMER2_MODEL", c.t2, 1);
                if (c.field) setenv("PSX_INPUT_ROUTE_FIELD_MODEL", c.field, 1);
                if (c.route) setenv("PSX_INPUT_ROUTE_FILE", c.route, 1);
                timers_init();
                std::exit(0);
            },
            testing::ExitedWithCode(4), c.message);
    }
}

// Selects both source models for its tests. The base SetUp must run first because it clears the
// variables set here; the second fresh_machine then makes timers_init see them.
class SourceProfileTest : public RootCountersTest {
  protected:
    void SetUp() override {
        RootCountersTest::SetUp();
        setenv("PSX_INPUT_ROUTE_FIELD_MODEL", "octoshock-2.2.2-ntsc-raster", 1);
        setenv("PSX_INPUT_ROUTE_FILE", "/dev/null", 1);
        setenv("PSX_TIMER1_MODEL", "octoshock-2.2.2", 1);
        setenv("PSX_TIMER2_MODEL", "octoshock-2.2.2", 1);
        testing::internal::CaptureStderr();
        fresh_machine();
        banner_ = testing::internal::GetCapturedStderr();
    }
    std::string banner_;
};

// Same arithmetic as the native counter: target 100 and 250 cycles give 2 interrupts and leave 50.
// The advance goes through the device service, because a direct timers_advance across a deadline
// ends the process in this profile.
TEST_F(SourceProfileTest, Timer2ModelRaisesOnItsOwnDeadlineLikeTheNativeCounter) {
    EXPECT_NE(banner_.find("[timer2-source-clock] experimental source-profile timer2"), std::string::npos);
    EXPECT_EQ(timers_source_active(), 1);
    start(2, 0x0058, 100);
    EXPECT_EQ(timers_cycles_to_irq(0), 100u) << "its deadline counts whatever the mask says";
    psx_advance_cycles(250);
    EXPECT_EQ(g_timer_irq_fired[2], 2u);
    EXPECT_EQ(timers_read(count_reg(2)), 50u);
    uint16_t counts[3], targets[3];
    uint32_t modes[3], toggles[3], rems[3];
    timers_get_snapshot(counts, modes, targets, toggles, rems);
    EXPECT_EQ(counts[2], 50u);
}

TEST_F(SourceProfileTest, Timer1CountsHorizontalBlanksFromTheRasterClock) {
    start(1, 0x0100, 0);
    EXPECT_EQ(timers_source_hblank_counter_read(count_reg(1)), 1);
    // 100 lines of 3,412.5 GPU clocks at 103,896/65,536 GPU clocks per cycle
    const uint64_t cycles = 100ull * 34125 * 65536 / 10 / 103896;
    // Strides of 1,000 run on to 216,000 cycles, less than one line too far, which the range below
    // allows for.
    for (uint64_t done = 0; done < cycles; done += 1000) psx_advance_cycles(1000);
    const uint32_t n = timers_read(count_reg(1));
    EXPECT_GE(n, 99u);
    EXPECT_LE(n, 101u);
}

// The state is changed between write and restore because otherwise a restore that did nothing
// would compare equal too. A record one byte short must be refused.
TEST_F(SourceProfileTest, WireRecordRoundTripsBothModels) {
    start(1, 0x0000, 0x55);
    start(2, 0x0208, 0x99);
    psx_advance_cycles(500);
    uint8_t wire[60];
    ASSERT_EQ(timers_source_wire_bytes(), 60u);
    timers_source_wire_write(wire);
    EXPECT_EQ(timers_source_wire_read(wire, 59), 0);
    EXPECT_EQ(timers_source_perturb("timer2_counter"), 1);
    uint8_t perturbed[60];
    timers_source_wire_write(perturbed);
    EXPECT_NE(std::memcmp(wire, perturbed, 60), 0);
    ASSERT_EQ(timers_source_wire_read(wire, 60), 1);
    uint8_t back[60];
    timers_source_wire_write(back);
    EXPECT_EQ(std::memcmp(wire, back, 60), 0);
}

TEST(RootCountersDeathTest, SourceProfileMisuseStopsWithStatus4) {
    struct Case {
        void (*act)();
        const char* message;
    } cases[] = {
        {[] { timers_write(0x1F801114u, 0x0010); }, "\\[timer1-source-clock\\] IRQ-enabled mode 0x0010 unsupported"},
        {[] { timers_write(0x1F801104u, 0x0020); },
         "\\[timer2-source-clock\\] timer0 IRQ modes unsupported in combined source profile"},
        {[] { timers_advance(2000); }, "\\[timer2-source-clock\\] scheduler crossed timer deadline"},
        {[] {
             timers_source_raster_finish(0);
             timers_source_raster_finish(0x100000000ull);
         },
         "\\[timer1-source-clock\\] invalid ordered clock interval"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // This test has no fixture, so the child selects the profile and initialises the clocks
        // and counters itself. Reaching exit(0) means the misuse was not caught.
        EXPECT_EXIT(
            {
                setenv("PSX_INPUT_ROUTE_FIELD_MODEL", "octoshock-2.2.2-ntsc-raster", 1);
                setenv("PSX_INPUT_ROUTE_FILE", "/dev/null", 1);
                setenv("PSX_TIMER1_MODEL", "octoshock-2.2.2", 1);
                setenv("PSX_TIMER2_MODEL", "octoshock-2.2.2", 1);
                psx_cycles_reset_for_boot();
                interrupts_frame_clock_init();
                timers_init();
                c.act();
                std::exit(0);
            },
            testing::ExitedWithCode(4), c.message);
    }
}

} // namespace
