// The dynamic-resolution controllers against numbers worked by hand from their rules:
// a prediction from level f to t is load x (1 - s + (t/f)^2 x s).
#include <gtest/gtest.h>

#include <string>

#include "render_gl/scale/dynres.h"

namespace {

// Eight samples make a 0.5 s window of the step controller; binary fractions keep the clock
// exact.
constexpr double kBudget = 0.0625;
constexpr double kLate = 0.075; // above 0.0625 x 1.1

struct Window {
    double load = 0;
    int late = 0;
};

// Samples until the controller closes a window (eight when nothing interrupts); returns the
// level after the last.
int step_window(DynresController* c, double* now, Window w) {
    int level = c->level;
    const uint64_t closed = c->windows;
    for (int i = 0; i < 64 && c->windows == closed; ++i) {
        *now += kBudget;
        const double interval = i < w.late ? kLate : kBudget;
        const DynresSample s{kBudget, interval, w.load * kBudget, 0};
        level = dynres_sample(c, &s, *now);
    }
    return level;
}

std::string reason(const DynresController& c) { return c.last_reason ? c.last_reason : ""; }

DynresController step_controller(int floor, int ceiling, int start) {
    DynresController c{};
    dynres_init(&c, nullptr, floor, ceiling, start);
    return c;
}

TEST(DynresController, BusyWindowWithLateFramesStepsToThePredictedLevel) {
    DynresController c = step_controller(1, 4, 4);
    EXPECT_DOUBLE_EQ(c.s, 0.6);
    EXPECT_DOUBLE_EQ(dynres_predict(&c, 4, 3, 1.0), 0.7375); // 1 x (0.4 + 9/16 x 0.6)
    EXPECT_DOUBLE_EQ(dynres_predict(&c, 4, 2, 1.0), 0.55);   // 1 x (0.4 + 4/16 x 0.6)
    double now = 100;
    EXPECT_EQ(step_window(&c, &now, {1.0, 3}), 3);
    EXPECT_EQ(reason(c), "busy with late frames");
    EXPECT_EQ(c.downs, 1u);
    EXPECT_EQ(c.windows, 1u);
}

TEST(DynresController, TwoSustainedWindowsWithoutLateFramesAreBusyToo) {
    DynresController c = step_controller(1, 4, 4);
    double now = 100;
    EXPECT_EQ(step_window(&c, &now, {0.95, 0}), 4);
    EXPECT_EQ(step_window(&c, &now, {0.95, 0}), 3);
    EXPECT_EQ(reason(c), "busy for two windows");
}

// A down step that lowers the load far less than predicted is undone a second later, and
// down steps are blocked for a length that doubles while it keeps happening.
TEST(DynresController, IneffectiveDownStepIsUndoneAndBlocksDownStepsDoubling) {
    DynresController c = step_controller(1, 4, 4);
    double now = 100;
    // The fifth block reaches the cap; the sixth comes more than 300 s after it and restarts.
    const double blocks[] = {30, 60, 120, 240, 480, 30};
    for (double expected_block : blocks) {
        SCOPED_TRACE(expected_block);
        // Busy until the down step happens (the block of the cycle before runs out first).
        int guard = 0;
        while (step_window(&c, &now, {1.0, 3}) == 4) ASSERT_LT(++guard, 2000);
        ASSERT_EQ(c.level, 3);
        EXPECT_DOUBLE_EQ(c.review_predicted, 0.7375);
        step_window(&c, &now, {0.95, 3}); // the step's first window only counts
        EXPECT_EQ(c.level, 3);
        step_window(&c, &now, {0.95, 3}); // 0.05 < 0.3 x 0.2625: not resolution-bound
        const double judged = now;
        EXPECT_EQ(reason(c), "down step did not lower the load (not resolution-bound)");
        EXPECT_NEAR(c.down_blocked_until - judged, expected_block, 1e-9);
        EXPECT_EQ(c.level, 3);
        step_window(&c, &now, {0.95, 3}); // half a second later: still waiting
        EXPECT_EQ(c.level, 3);
        step_window(&c, &now, {0.95, 3}); // one second later
        EXPECT_EQ(c.level, 4);
        EXPECT_EQ(reason(c), "undo");
        EXPECT_EQ(now - judged, 1.0);
    }
    EXPECT_EQ(c.undos, 6u);
    EXPECT_EQ(c.down_block_len, 60.0);
}

TEST(DynresController, DownBlockLengthIsCappedWhileBlocksFollowClosely) {
    DynresParams p{};
    dynres_default_params(&p);
    p.down_block_reset_s = 1000; // blocks up to 480 s apart still count as repeats
    DynresController c{};
    dynres_init(&c, &p, 1, 4, 4);
    double now = 100;
    for (double expected : {30.0, 60.0, 120.0, 240.0, 480.0, 480.0}) {
        int guard = 0;
        while (step_window(&c, &now, {1.0, 3}) == 4) ASSERT_LT(++guard, 2000);
        step_window(&c, &now, {0.95, 3});
        step_window(&c, &now, {0.95, 3});
        EXPECT_EQ(c.down_blocked_until - now, expected);
        step_window(&c, &now, {0.95, 3});
        step_window(&c, &now, {0.95, 3});
        ASSERT_EQ(c.level, 4);
    }
}

// Windows at a load whose step up to level 5 predicts 0.40 or less: headroom builds.
int climb_to(DynresController* c, double* now, int level) {
    int guard = 0;
    while (c->level < level) {
        step_window(c, now, {0.3, 0});
        if (++guard > 1000) return -1;
    }
    return c->level;
}

// After a step up the review sees exactly the predicted load, which keeps s at 0.6.
void settle_after_up(DynresController* c, double* now) {
    const double predicted = c->review_predicted;
    step_window(c, now, {predicted, 0});
    step_window(c, now, {predicted, 0});
}

TEST(DynresController, RelapsingOutOfALevelBlocksItDoublingAndSixtySecondsThereRestart) {
    DynresController c = step_controller(1, 6, 4);
    double now = 100;
    const double blocks[] = {10, 20, 40, 80, 160, 160};
    for (double expected : blocks) {
        SCOPED_TRACE(expected);
        ASSERT_EQ(climb_to(&c, &now, 5), 5);
        EXPECT_EQ(reason(c), "headroom");
        const double up_at = now;
        settle_after_up(&c, &now);
        EXPECT_DOUBLE_EQ(c.s, 0.6);
        EXPECT_EQ(step_window(&c, &now, {1.0, 3}), 4); // back down within 10 s
        ASSERT_LT(now - up_at, 10.0);
        EXPECT_NEAR(dynres_up_blocked_s(&c, 5, now), expected, 1e-9);
        // The step down did what it promised (s stays 0.6); stepping up into 5 then waits for
        // the block.
        const double lowered = c.review_predicted;
        step_window(&c, &now, {lowered, 0});
        step_window(&c, &now, {lowered, 0});
        EXPECT_EQ(c.level, 4);
    }
    EXPECT_EQ(c.relapses, 6u);

    // Sixty seconds at level 5 (neither busy nor with headroom): the length starts again.
    ASSERT_EQ(climb_to(&c, &now, 5), 5);
    settle_after_up(&c, &now);
    const double up_at = now;
    while (now - up_at < 61) step_window(&c, &now, {0.6, 0}); // 0.6 x 1.264 = 0.758 > 0.75
    EXPECT_EQ(c.level, 5);
    EXPECT_DOUBLE_EQ(c.up_block_len[5], 10.0);
    EXPECT_EQ(step_window(&c, &now, {1.0, 3}), 4); // no relapse after that long
    EXPECT_EQ(c.relapses, 6u);
    EXPECT_DOUBLE_EQ(dynres_up_blocked_s(&c, 5, now), 0.0);
}

TEST(DynresController, AGapHoldsForOneSecondAndDoesNotCount) {
    DynresController c = step_controller(1, 4, 4);
    const DynresSample normal{kBudget, kBudget, 0.5 * kBudget, 0};
    dynres_sample(&c, &normal, 100.0);
    ASSERT_EQ(c.count, 1);
    const DynresSample gap{kBudget, 4 * kBudget + 0.001, 0.5 * kBudget, 0};
    EXPECT_EQ(dynres_sample(&c, &gap, 100.25), 4);
    EXPECT_EQ(reason(c), "gap");
    EXPECT_EQ(c.hold_until, 101.25);
    EXPECT_EQ(c.count, 0);
    EXPECT_EQ(c.held_windows, 1u); // the window had a sample
    dynres_sample(&c, &normal, 101.0);
    EXPECT_EQ(c.count, 0); // still held
    dynres_sample(&c, &normal, 101.25);
    EXPECT_EQ(c.count, 1);
    // Exactly four budgets is no gap.
    const DynresSample edge{kBudget, 4 * kBudget, 0.5 * kBudget, 0};
    dynres_sample(&c, &edge, 101.5);
    EXPECT_EQ(c.count, 2);
}

TEST(DynresController, SamplesThatChangeNothing) {
    struct Case {
        const char* what;
        DynresSample sample;
    } cases[] = {
        {"zero budget", {0, kBudget, kBudget, 0}},
        {"negative budget", {-kBudget, kBudget, kBudget, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        DynresController c = step_controller(1, 4, 4);
        EXPECT_EQ(dynres_sample(&c, &k.sample, 100), 4);
        EXPECT_EQ(c.count, 0);
        EXPECT_EQ(dynres_sample(&c, nullptr, 100), 4);
    }
    DynresController c = step_controller(1, 4, 4);
    const DynresSample s{kBudget, kBudget, kBudget, 0};
    dynres_sample(&c, &s, 100);
    const DynresSample skip{kBudget, kBudget, kBudget, 1};
    dynres_sample(&c, &skip, 100.0625);
    EXPECT_EQ(c.count, 0);
    EXPECT_EQ(c.held_windows, 1u);
}

TEST(DynresController, RangeAndForcedLevelsAreClamped) {
    struct Case {
        int floor, ceiling, start;
        int want_floor, want_ceiling, want_level;
    } cases[] = {
        {0, 40, 50, 1, 32, 32},
        {5, 3, 1, 3, 3, 3},
        {2, 8, 1, 2, 8, 2},
    };
    for (const Case& k : cases) {
        DynresController c{};
        dynres_init(&c, nullptr, k.floor, k.ceiling, k.start);
        EXPECT_EQ(c.floor, k.want_floor);
        EXPECT_EQ(c.ceiling, k.want_ceiling);
        EXPECT_EQ(c.level, k.want_level);
        EXPECT_EQ(reason(c), "start");
    }
    DynresController c = step_controller(2, 6, 6);
    EXPECT_EQ(dynres_force(&c, 9), 6);
    EXPECT_EQ(dynres_force(&c, 1), 2);
    EXPECT_EQ(c.forced, 2);
    EXPECT_EQ(reason(c), "forced");
    double now = 100;
    EXPECT_EQ(step_window(&c, &now, {0.1, 0}), 2); // frozen while forced
    EXPECT_EQ(c.windows, 0u);
    EXPECT_EQ(dynres_force(&c, 0), 2);
    EXPECT_EQ(c.forced, 0);
    EXPECT_EQ(reason(c), "force released");

    DynrtController r{};
    dynrt_init(&r, nullptr, 1, 4, 4);
    EXPECT_EQ(dynrt_force(&r, 12), 4);
    EXPECT_EQ(dynrt_force(&r, -1), 4);
    EXPECT_EQ(std::string(r.last_reason), "force released");
}

TEST(DynresController, PredictionStepCostAndUpBlockQueries) {
    DynresController c = step_controller(1, 4, 4);
    EXPECT_DOUBLE_EQ(dynres_predict(&c, 0, 3, 0.9), 0.9);
    EXPECT_DOUBLE_EQ(dynres_predict(&c, 2, 4, 0.5), 0.5 * (0.4 + 4 * 0.6));
    EXPECT_DOUBLE_EQ(c.step_cost_s, 0.004);
    dynres_note_step_cost(&c, 0.014);
    EXPECT_DOUBLE_EQ(c.step_cost_s, 0.007);
    dynres_note_step_cost(&c, 0);
    dynres_note_step_cost(&c, -1);
    EXPECT_DOUBLE_EQ(c.step_cost_s, 0.007);
    EXPECT_DOUBLE_EQ(dynres_up_blocked_s(&c, 33, 0), 0.0);
    DynrtController r{};
    dynrt_init(&r, nullptr, 1, 4, 4);
    EXPECT_DOUBLE_EQ(r.s, 0.8);
    EXPECT_DOUBLE_EQ(dynrt_predict(&r, 4, 2, 1.0), 0.2 + 0.25 * 0.8);
}

// ---- render-time controller: eight samples make its 0.25 s window

constexpr double kRtBudget = 0.03125;

struct RtWindow {
    double load = 0; // render cost per measured frame over the budget
    double bp_share = 0;
    int measured = 8; // samples that carry a finished frame
};

int rt_window(DynrtController* c, double* now, RtWindow w) {
    int level = c->level;
    for (int i = 0; i < 8; ++i) {
        *now += kRtBudget;
        const int frames = i < w.measured ? 1 : 0;
        const DynrtSample s{kRtBudget, kRtBudget, frames, frames ? w.load * kRtBudget : 0.0,
                            w.bp_share * kRtBudget, 0, 0};
        level = dynrt_sample(c, &s, *now);
    }
    return level;
}

DynrtController rt_controller(int floor, int ceiling, int start) {
    DynrtController c{};
    dynrt_init(&c, nullptr, floor, ceiling, start);
    return c;
}

TEST(DynrtController, WindowOutcomes) {
    struct Case {
        const char* what;
        int ceiling, start;
        RtWindow window;
        int level;
        const char* reason;
        uint64_t thin, fast;
    } cases[] = {
        {"2 measured frames in 8 samples: thin", 4, 4, {1.5, 0.2, 2}, 4, "start", 1, 0},
        {"backpressure share 0.06: behind", 4, 4, {0.6, 0.06, 8}, 3, "queue full (render thread behind)", 0, 0},
        // 1.6 x 25/36 = 1.11, 1.6 x 16/36 = 0.71 <= 0.78
        {"armed descent at load 1.6", 6, 6, {1.6, 0, 8}, 4, "fast descent (predicted from area)", 0, 1},
        {"over the interval at the floor", 1, 1, {1.2, 0, 8}, 1, "over budget at the floor", 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        DynrtController c = rt_controller(1, k.ceiling, k.start);
        EXPECT_EQ(c.descent_armed, 1);
        double now = 100;
        EXPECT_EQ(rt_window(&c, &now, k.window), k.level);
        EXPECT_EQ(std::string(c.last_reason), k.reason);
        EXPECT_EQ(c.thin_windows, k.thin);
        EXPECT_EQ(c.fast_downs, k.fast);
        EXPECT_EQ(c.windows, 1u);
    }
}

TEST(DynrtController, SoftOverNeedsTwoWindowsAndASpentDescentDisarms) {
    DynrtController c = rt_controller(1, 4, 4);
    double now = 100;
    EXPECT_EQ(rt_window(&c, &now, {0.9, 0, 8}), 4); // 0.9 >= 0.85: over, soft
    EXPECT_EQ(c.over_streak, 1);
    // Second over window: the armed descent predicts 0.9 x 9/16 = 0.51 for level 3.
    EXPECT_EQ(rt_window(&c, &now, {0.9, 0, 8}), 3);
    EXPECT_EQ(std::string(c.last_reason), "render cost over budget");
    EXPECT_EQ(c.descent_used, 1);
    rt_window(&c, &now, {0.5, 0, 8}); // review grace
    rt_window(&c, &now, {0.5, 0, 8}); // not over: the used descent is disarmed
    EXPECT_EQ(c.descent_armed, 0);
}

TEST(DynrtController, DescentTargetCountsDownToTheFloor) {
    DynrtController c = rt_controller(2, 8, 8);
    EXPECT_EQ(dynrt_descent_target(&c, 6, 1.6), 4);
    EXPECT_EQ(dynrt_descent_target(&c, 6, 10.0), 2); // none above the floor fits
    EXPECT_EQ(dynrt_descent_target(&c, 8, 0.8), 7);  // 0.8 x 49/64 = 0.6125
    DynrtParams p{};
    dynrt_default_params(&p);
    p.descent_window_s = 0;
    dynrt_init(&c, &p, 1, 4, 4);
    EXPECT_EQ(c.descent_armed, 0);
    dynrt_arm_descent(&c);
    EXPECT_EQ(c.descent_armed, 0);
}

TEST(DynrtController, AGapIsIntervalLessBackpressure) {
    DynrtController c = rt_controller(1, 4, 4);
    // 0.2 s interval of which 0.15 s waited on the ring: 0.05 <= 4 budgets (0.125), counted.
    const DynrtSample waited{kRtBudget, 0.2, 1, 0.01, 0.15, 0, 0};
    dynrt_sample(&c, &waited, 100);
    EXPECT_EQ(c.count, 1);
    const DynrtSample gap{kRtBudget, 0.2, 1, 0.01, 0, 0, 0};
    dynrt_sample(&c, &gap, 100.2);
    EXPECT_EQ(std::string(c.last_reason), "gap");
    EXPECT_EQ(c.count, 0);
    EXPECT_NEAR(c.hold_until, 101.2, 1e-9);
}

} // namespace
