// When temporal blending presents: the interpolation schedule, the flip tracker, the frame
// pacer and its sleep, and which rates switch blending on. Hand-worked tick numbers.
#include <gtest/gtest.h>

#include <string>

#include "machine/core/host_time.h"
#include "render_gl/postfx/frame_blend.h"
#include "render_gl/present/frame_pacer.h"
#include "render_gl/postfx/frame_schedule.h"
#include "render_gl/present/gl_presenter.h"

namespace {

// 6000 ticks a second: a 60 Hz guest frame lasts G = 100 ticks, a 120 Hz present P = 50.
constexpr uint64_t kFreq = 6000;

struct Slot {
    uint64_t time;
    double weight;
};

std::vector<Slot> drain(FrameInterpolationSchedule* s, uint64_t now) {
    std::vector<Slot> out;
    uint64_t t = 0;
    double w = 0;
    while (frame_interpolation_schedule_next(s, now, &t, &w)) {
        out.push_back({t, w});
        now = t;
    }
    return out;
}

TEST(FrameSchedule, OneIntervalCrossFadesAndTheNextFollowsOn) {
    FrameInterpolationSchedule s{};
    ASSERT_EQ(frame_interpolation_schedule_begin(&s, 1000, kFreq, 60, 120), 1);
    EXPECT_EQ(frame_interpolation_schedule_end(&s), 1100u);
    auto slots = drain(&s, 1000);
    // No slot falls on the start at 1000. The first comes one present later with weight (1050 -
    // 1000) / 100, the last on the interval's end.
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0].time, 1050u);
    EXPECT_DOUBLE_EQ(slots[0].weight, 0.5);
    EXPECT_EQ(slots[1].time, 1100u);
    EXPECT_DOUBLE_EQ(slots[1].weight, 1.0);

    // On time: the next interval starts where this one ended.
    ASSERT_EQ(frame_interpolation_schedule_begin(&s, 1100, kFreq, 60, 120), 1);
    EXPECT_DOUBLE_EQ(s.interval_start, 1100);
    EXPECT_EQ(frame_interpolation_schedule_end(&s), 1200u);
    slots = drain(&s, 1100);
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0].time, 1150u);

    // More than four intervals behind: it starts again from now, not with a burst.
    ASSERT_EQ(frame_interpolation_schedule_begin(&s, 1700, kFreq, 60, 120), 1);
    EXPECT_DOUBLE_EQ(s.interval_start, 1700);
    EXPECT_EQ(frame_interpolation_schedule_end(&s), 1800u);
}

TEST(FrameSchedule, PhasesOfAFlipPeriodNarrowTheWeights) {
    FrameInterpolationSchedule s{};
    // The last two arguments are the phases at the interval's start and end. Halfway, at 650, the
    // weight is 0.5 + 0.5 * 0.5 = 0.75.
    ASSERT_EQ(frame_interpolation_schedule_begin_phase(&s, 0 + 600, kFreq, 60, 120, 0.5, 1.0), 1);
    const auto slots = drain(&s, 600);
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_DOUBLE_EQ(slots[0].weight, 0.75);
    EXPECT_DOUBLE_EQ(slots[1].weight, 1.0);
}

TEST(FrameSchedule, InvalidRatesClearTheSchedule) {
    struct Case {
        double guest, present;
        uint64_t freq;
    };
    // In turn: no guest rate, a present rate that is too high, one below the guest's, no clock,
    // and a clock of 100 ticks a second, which leaves less than one tick for each of 120 presents.
    for (const Case c : {Case{0, 60, kFreq}, Case{60, 1001, kFreq}, Case{60, 59, kFreq}, Case{60, 120, 0},
                         Case{60, 120, 100}}) {
        // The fields start out non-zero, so the zeros below show that a refused begin clears an
        // older schedule and does not merely return 0.
        FrameInterpolationSchedule s{1, 2, 3, 4, 5, 0, 1};
        EXPECT_EQ(frame_interpolation_schedule_begin(&s, 10, c.freq, c.guest, c.present), 0)
            << c.guest << " " << c.present << " " << c.freq;
        EXPECT_EQ(s.present_interval, 0.0);
        EXPECT_EQ(s.next_source, 0.0);
        EXPECT_EQ(frame_interpolation_schedule_next(&s, 10, nullptr, nullptr), 0);
    }
}

TEST(FrameSchedule, DueSkipsToTheLatestSlotThatIsDue) {
    FrameInterpolationSchedule s{};
    ASSERT_EQ(frame_interpolation_schedule_begin(&s, 1000, kFreq, 60, 120), 1);
    uint64_t t = 0;
    EXPECT_EQ(frame_interpolation_schedule_due(&s, 1049, &t, 5000), 0);
    // The slots lie 50 ticks apart and go on past the interval's end at 1100. At 1160 the latest
    // one due is 1150; those at 1050 and 1100 are dropped, not made up for.
    EXPECT_EQ(frame_interpolation_schedule_due(&s, 1160, &t, 5000), 1);
    EXPECT_EQ(t, 1150u);
    frame_interpolation_schedule_consume(&s);
    EXPECT_EQ(frame_interpolation_schedule_due(&s, 1160, &t, 5000), 0);
}

// The result counts the vblanks since the last flip, and period is the distance between the last
// two flips. phase is result / period, and next is (result + 1) / period held at 1. One vblank
// into a period of 2 gives 0.5 and 1.0; one into the first period of 1 gives 1.0 and 1.0, not 2.0.
TEST(FlipTracker, AGuestFlippingEveryOtherVblankMeasuresPeriodTwo) {
    FrameFlipTracker t{};
    struct Step {
        int new_frame;
        uint32_t result, period;
        double phase, next;
    };
    // The first guest frame has nothing to measure against: period 1.
    const Step steps[] = {{1, 0, 1, 0.0, 1.0}, {0, 1, 1, 1.0, 1.0}, {1, 0, 2, 0.0, 0.5},
                          {0, 1, 2, 0.5, 1.0}, {1, 0, 2, 0.0, 0.5}, {0, 1, 2, 0.5, 1.0}};
    int i = 0;
    for (const Step& s : steps) {
        double phase = -1, next = -1;
        EXPECT_EQ(frame_flip_tracker_vblank(&t, s.new_frame, &phase, &next), s.result) << i;
        EXPECT_EQ(t.period, s.period) << i;
        EXPECT_DOUBLE_EQ(phase, s.phase) << i;
        EXPECT_DOUBLE_EQ(next, s.next) << i;
        ++i;
    }
    EXPECT_EQ(t.flips_seen, 3u);
    // The last four arguments are two pairs to compare: (5, 6) against (5, 6) is no new frame, (5,
    // 7) against (5, 6) is one. A 1 as the second argument makes a new frame even when the pairs
    // are equal.
    EXPECT_EQ(frame_flip_is_new_frame(0, 0, 0, 5, 6, 5, 6), 0);
    EXPECT_EQ(frame_flip_is_new_frame(0, 0, 0, 5, 7, 5, 6), 1);
    EXPECT_EQ(frame_flip_is_new_frame(0, 1, 0, 5, 6, 5, 6), 1);
}

TEST(FramePacer, MoreThanTwelvePeriodsLateStartsAgainFromNow) {
    const uint64_t f = psx_host_perf_frequency();
    const auto period = static_cast<uint64_t>(10.0 / 1000.0 * static_cast<double>(f));
    FramePacer late{};
    const uint64_t before = psx_host_perf_counter();
    late.deadline = before - 13 * period;
    const uint64_t ref = frame_pacer_wait(&late, 10.0);
    EXPECT_GE(ref, before + period) << "restarted from now, one period on";
    EXPECT_EQ(late.deadline, ref);

    // Eleven periods late keeps the cadence: the next deadline is already past, no wait.
    FramePacer behind{};
    // The clock runs on between this reading and the call. The one period left before the limit of
    // twelve, 10 ms, absorbs that delay.
    behind.deadline = psx_host_perf_counter() - 11 * period;
    const uint64_t old = behind.deadline;
    EXPECT_EQ(frame_pacer_wait(&behind, 10.0), old + period);
    EXPECT_EQ(behind.deadline, old + period);
}

TEST(FramePacer, SleepLeavesTheLastMillisecondToSpin) {
    struct Case {
        uint64_t now, deadline, freq, max;
        uint32_t ms;
    };
    const Case cases[] = {
        {0, 1500, 1000000, 1000000, 0},     // 1.5 ms left
        {0, 2500, 1000000, 1000000, 1},     // 2.5 ms: 2 whole, one kept
        {0, 10000, 1000000, 3000, 2},       // capped at 3 ms
        {5000, 5000, 1000000, 1000000, 0},  // reached
        {6000, 5000, 1000000, 1000000, 0},  // passed
        {0, 10000, 0, 1000000, 0},          // no clock
    };
    // The ticks are unsigned, so a passed deadline has to be caught before subtracting: 5000 -
    // 6000 would wrap to a huge wait. A frequency of 0 has to be caught before it divides.
    for (const Case& c : cases)
        EXPECT_EQ(frame_pacing_sleep_ms(c.now, c.deadline, c.freq, c.max), c.ms) << c.now << " " << c.deadline;
}

struct RateCase {
    double host;
    int present;
    double guest;
    int enabled;
    double present_rate;
    const char* line;
};

class BlendRates : public ::testing::TestWithParam<RateCase> {
  protected:
    // Blending is renderer state that outlasts a test, so it is switched off here. The capture
    // keeps whatever that call prints out of the test output.
    void TearDown() override {
        testing::internal::CaptureStdout();
        gl_renderer_set_interpolation(0, 0, 60, 0, 60);
        testing::internal::GetCapturedStdout();
    }
};

TEST_P(BlendRates, RatesOutsideTheRuleDisableBlending) {
    const RateCase& c = GetParam();
    // gtest allows one stdout capture at a time, so this one ends before the checks and TearDown
    // can open its own.
    testing::internal::CaptureStdout();
    gl_renderer_set_interpolation(1, 0, c.host, c.present, c.guest);
    const std::string out = testing::internal::GetCapturedStdout();
    int enabled = -1;
    double rate = -1;
    gl_renderer_interpolation_diag(&enabled, nullptr, nullptr, nullptr, &rate, nullptr);
    EXPECT_EQ(enabled, c.enabled);
    EXPECT_DOUBLE_EQ(rate, c.present_rate);
    EXPECT_EQ(out, c.line);
}

// With present 0 the rate is the larger of host and guest: 60 against 59.94, but 59.94 against 50.
// A given rate replaces it; 1000 is still accepted and 1001 is not. The printed line rounds to one
// decimal, so 59.94 reads 59.9 while the stored rate keeps its value.
INSTANTIATE_TEST_SUITE_P(
    Rules, BlendRates,
    ::testing::Values(
        RateCase{60, 0, 59.94, 1, 60,
                 "vavadadiz: GL temporal frame blending enabled: 60.0 presents/s from 59.940 guest frames/s on the "
                 "render thread (linear blend; no motion vectors)\n"},
        RateCase{50, 0, 59.94, 1, 59.94,
                 "vavadadiz: GL temporal frame blending enabled: 59.9 presents/s from 59.940 guest frames/s on the "
                 "render thread (linear blend; no motion vectors)\n"},
        RateCase{60, 0, 0, 0, 0, "vavadadiz: GL temporal frame blending disabled (host 60.0 Hz)\n"},
        RateCase{60, 1001, 59.94, 0, 0, "vavadadiz: GL temporal frame blending disabled (host 60.0 Hz)\n"},
        RateCase{144, 1000, 59.94, 1, 1000,
                 "vavadadiz: GL temporal frame blending enabled: 1000.0 presents/s from 59.940 guest frames/s on the "
                 "render thread (linear blend; no motion vectors)\n"}));

} // namespace
