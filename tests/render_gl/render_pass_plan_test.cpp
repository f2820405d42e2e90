// Render-pass planning by hand-worked numbers: phases, budget, memory cap, cost model,
// selectors, shed policy, its switches and render poses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "machine/gte/gte_precision.h"
#include "render_gl/context/render_gl_switches.h"
#include "render_gl/passes/render_pairs.h"
#include "render_gl/passes/render_pass_plan.h"
#include "render_gl/passes/stereo_shed.h"

namespace {

// A comparison with NaN is false, so a range check written as "less than zero" lets it through;
// several tests feed it in to pin down that it is refused.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Runs the planner on a copy of the input, so the case table stays as written, and returns just
// the phases it reported. The phases are fractions of the interval in 65536ths.
std::vector<uint32_t> plan(RenderPassPlanInput in, uint32_t* wanted_out = nullptr) {
    uint32_t phases[PSX_RENDER_PASS_MAX_SLOTS] = {};
    // No case expects 99, so a planner that left this value unwritten would fail the comparison.
    uint32_t wanted = 99;
    const uint32_t n = render_pass_plan_phases(&in, phases, &wanted);
    if (wanted_out) *wanted_out = wanted;
    // Two pointers cannot be list elements of type uint32_t, so the braces pick the range
    // constructor and copy n phases; n of 0 gives an empty vector.
    return {phases, phases + n};
}

// A slot becomes a phase by slot / interval x 65536, rounded to nearest: 400 of 600 gives
// 43690.67, hence 43691. A slot before the origin is first moved on: -740 + 3 x 250 = 10, which is
// under 1/64 of 1000 and skipped, so 260 is the first kept and gives 17039. A slot at exactly 1/64
// stays, which is why 1 to 63 of 64 count as 63.
TEST(RenderPassPlan, PhasesFollowTheSlotsOfTheInterval) {
    const struct {
        const char* name;
        // A budget of -1 sets no limit, while 0 allows no pass. With a cost estimate the budget is
        // divided by it: 250 / 100 leaves room for 2. Without an estimate a positive budget allows
        // a single pass, whose cost can then be measured.
        RenderPassPlanInput in; // first slot, period, origin, interval, cost, budget, max
        // When fewer passes fit than slots were kept, the picks are spread over the interval
        // instead of taken from its start. The expected values agree with index (2i + 1) x n /
        // (2k), rounded down, for k picks of n: 1 of 5 gives index 2, so 300 of 600 = 32768, and
        // 16 of 63 starts at index 1, so 2 of 64 = 2048.
        std::vector<uint32_t> phases;
        // Counts the slots kept before budget and pass limit thin them out, so it stays 5 when the
        // budget is 0. It is 0 for refused input and when the limit itself is 0.
        uint32_t wanted;
    } cases[] = {
        {"slot at the interval's end is left out", {250, 250, 0, 1000, 0, -1, 16}, {16384, 32768, 49152}, 3},
        {"a slot before the origin moves on by whole periods", {-740, 250, 0, 1000, 0, -1, 16}, {17039, 33423, 49807}, 3},
        {"a slot within 1/64 of the real frame is skipped", {10, 500, 0, 1000, 0, -1, 16}, {33423}, 1},
        {"5 kept, room for 2: indices 1 and 3", {100, 100, 0, 600, 0, -1, 2}, {21845, 43691}, 5},
        {"budget 0 without an estimate plans nothing", {100, 100, 0, 600, 0, 0, 16}, {}, 5},
        {"a positive budget without an estimate plans 1", {100, 100, 0, 600, 0, 10, 16}, {32768}, 5},
        {"budget for 2 passes at the estimate", {100, 100, 0, 600, 100, 250, 16}, {21845, 43691}, 5},
        {"at most 16 passes of 63 slots", {1, 1, 0, 64, 0, -1, 64},
         {2048, 6144, 10240, 14336, 18432, 22528, 26624, 30720, 34816, 38912, 43008, 47104, 51200, 55296, 59392,
          63488},
         63},
        {"no passes allowed", {100, 100, 0, 600, 0, -1, 0}, {}, 0},
        {"interval not positive", {100, 100, 0, 0, 0, -1, 16}, {}, 0},
        {"period not finite", {100, kNaN, 0, 600, 0, -1, 16}, {}, 0},
        {"origin not finite", {100, 100, kNaN, 600, 0, -1, 16}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t wanted = 0;
        EXPECT_EQ(plan(c.in, &wanted), c.phases);
        EXPECT_EQ(wanted, c.wanted);
    }
}

// The cap counts images including the real frame, so 17 means 16 passes and 1 means none. One
// pixel costs 12 bytes here: 640 x 480 x 12 = 3686400. The two long rows sit on either side of the
// limit: 11184810 x 12 x 2 = 268435440 fits in 268435456, one pixel more gives 268435464 and does
// not.
TEST(RenderPassPlan, MemoryCapAllowsSixteenPassesAt640x480AndNoneAboveTheLimit) {
    EXPECT_EQ(render_pass_memory_cap(640, 480), 17u); // 268435456 / 3686400 = 72, cut to 17
    // An empty size must not divide by zero; it gets the full cap.
    EXPECT_EQ(render_pass_memory_cap(0, 0), 17u);
    EXPECT_EQ(render_pass_memory_cap(11184810, 1), 2u); // one pass still fits
    EXPECT_EQ(render_pass_memory_cap(11184811, 1), 1u); // below 2: no pass
    EXPECT_EQ(render_pass_memory_cap(4096, 4096), 1u);
}

// The passes' own cost is added back to the spare time, since that time is free to be planned
// again: (100 + 50) x 0.8 = 120. A negative spare counts as 0, a fraction above 1 counts as 1, and
// the result never exceeds the interval, so 150 becomes 100 when the interval is 100.
TEST(RenderPassPlan, BudgetIsTheFractionOfSpareAndCostsWithinTheInterval) {
    const struct {
        double spare, costs, interval, fraction, budget;
    } cases[] = {
        {100, 50, 1000, 0.8, 120}, {100, 50, 100, 1, 100}, {100, 50, 1000, 2, 150},
        {-5, 50, 1000, 1, 50},     {100, 50, 1000, 0, 0},  {100, 50, 0, 1, 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(render_pass_budget(c.spare, c.costs, c.interval, c.fraction), c.budget);
}

// The median keeps one outlier among the first samples from setting the estimate: 5, 9 and 7 give
// 7, whatever their order. The second argument says whether the pass allocated, which is 0
// throughout here.
TEST(RenderPassCost, MedianOfThreeThenAnAverage) {
    RenderPassCostModel m{};
    render_pass_cost_add(&m, 0, 5);
    render_pass_cost_add(&m, 0, 9);
    // An estimate of 0 means "not known yet", the same value the planner takes as having no
    // estimate.
    EXPECT_EQ(render_pass_cost_estimate(&m), 0); // still warming up
    render_pass_cost_add(&m, 0, 7);
    EXPECT_EQ(render_pass_cost_estimate(&m), 7);
    render_pass_cost_add(&m, 0, 11);
    EXPECT_EQ(render_pass_cost_estimate(&m), 8); // 0.75 x 7 + 0.25 x 11
    // Negative and NaN times are dropped without moving the average; a NaN that got in would stay
    // in every later average.
    render_pass_cost_add(&m, 0, -1);
    render_pass_cost_add(&m, 0, kNaN);
    EXPECT_EQ(render_pass_cost_estimate(&m), 8);
}

// The run of skips is bounded so that a pass which allocates every time is still measured in the
// end: the ninth sample counts and sets the skip counter back to 0.
TEST(RenderPassCost, PassesThatAllocatedAreSkippedEightTimesInARow) {
    RenderPassCostModel m{};
    for (int i = 0; i < 8; ++i) render_pass_cost_add(&m, 1, 1000);
    EXPECT_EQ(m.sample_count, 0u);
    render_pass_cost_add(&m, 1, 1000);
    EXPECT_EQ(m.sample_count, 1u);
    EXPECT_EQ(m.skipped, 0u);
}

// Plans until the model asks for a rewarm; returns how many plans that took.
int plans_until_rewarm(RenderPassCostModel* m) {
    // The bound lies above the longest interval used here, 960, so a model that never asks ends in
    // -1 and a failed check, not in an endless loop.
    for (int n = 1; n <= 2000; ++n)
        if (render_pass_cost_note_plan(m)) return n;
    return -1;
}

// A rewarm discards the estimate, and three new samples have to settle it again. Their median is
// compared with the estimate from before: at most 0.75 of it counts as cheaper and returns the
// wait to 30 plans, anything dearer doubles the wait.
TEST(RenderPassCost, RewarmIntervalResetsOnACheaperPassAndDoublesOtherwise) {
    RenderPassCostModel m{};
    for (double s : {5.0, 9.0, 7.0}) render_pass_cost_add(&m, 0, s);
    EXPECT_EQ(plans_until_rewarm(&m), 30);
    EXPECT_EQ(render_pass_cost_estimate(&m), 0);
    for (double s : {6.0, 6.0, 6.0}) render_pass_cost_add(&m, 0, s); // 6 > 0.75 x 7
    EXPECT_EQ(m.rewarm_interval, 60u);
    EXPECT_EQ(plans_until_rewarm(&m), 60);
    for (double s : {4.0, 4.0, 4.0}) render_pass_cost_add(&m, 0, s); // 4 <= 0.75 x 6
    EXPECT_EQ(plans_until_rewarm(&m), 30);

    RenderPassCostModel cheaper{};
    for (double s : {5.0, 9.0, 7.0}) render_pass_cost_add(&cheaper, 0, s);
    plans_until_rewarm(&cheaper);
    for (double s : {5.0, 5.0, 5.0}) render_pass_cost_add(&cheaper, 0, s); // 5 <= 5.25
    // The field holds 0 for the starting wait, as in a zeroed model, which also asks after 30
    // plans.
    EXPECT_EQ(cheaper.rewarm_interval, 0u);

    RenderPassCostModel capped{};
    // Interval and reference are set by hand to reach the upper end directly. The new median 2 is
    // above 0.75 x 1, so the wait would double to 1920, but it stays at 960.
    capped.rewarm_interval = 960;
    capped.rewarm_reference = 1;
    for (double s : {2.0, 2.0, 2.0}) render_pass_cost_add(&capped, 0, s);
    EXPECT_EQ(capped.rewarm_interval, 960u);
}

// The weights are those of the cost average: 0.75 x 8 + 0.25 x 12 = 9. An average of 0 means no
// sample yet, so the first one is taken whole instead of being pulled towards 0. Invalid samples
// leave the average as it was.
TEST(RenderPassCost, AverageOfPresentTimes) {
    EXPECT_EQ(render_pass_ema(0, 8), 8);
    EXPECT_EQ(render_pass_ema(8, 12), 9);
    EXPECT_EQ(render_pass_ema(8, -1), 8);
    EXPECT_EQ(render_pass_ema(8, kNaN), 8);
}

// A position x is compared with phase / 65536, so the three images lie at 0, 0.25 and 0.5. The
// result is the pair to blend and the weight t of the upper one: 0.125 is half way from 0 to 0.25.
// Within half a phase unit of an image the selector names that image twice with t = 0, so no blend
// is spent on an invisible difference.
TEST(RenderPassSelect, PositionsPickTheNeighbouringImages) {
    const uint32_t phases[] = {0, 16384, 32768};
    const struct {
        const char* name;
        double x;
        uint32_t lower, upper;
        double t;
    } cases[] = {
        {"at the real frame", 0, 0, 0, 0},
        {"half way between the first two", 0.125, 0, 1, 0.5},
        {"just past a phase snaps to it", 0.25 + 0.5 / 65536, 1, 1, 0},
        {"just before a phase snaps to it", 0.5 - 0.5 / 65536, 2, 2, 0},
        {"past the last", 0.9, 2, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting values that no case expects show whether each output was written.
        uint32_t lo = 9, hi = 9;
        double t = -1;
        render_pass_select(phases, 3, &lo, &hi, &t, c.x);
        EXPECT_EQ(lo, c.lower);
        EXPECT_EQ(hi, c.upper);
        EXPECT_DOUBLE_EQ(t, c.t);
    }
    uint32_t lo = 0, hi = 0;
    double t = 0;
    // The position may run past the interval up to 4.0; 4.01 is refused with 0, which tells the
    // caller to use nothing from this generation.
    EXPECT_EQ(render_pass_gen_select(phases, 3, &lo, &hi, &t, 4.01), 0);
    EXPECT_EQ(render_pass_gen_select(phases, 3, &lo, &hi, &t, 4.0), 1);
    // Mode 1 holds the lower image: the same 0.125 that blends half and half above now gives image
    // 0 twice and t = 0.
    EXPECT_EQ(render_pass_gen_select_mode(phases, 3, 1, &lo, &hi, &t, 0.125), 1);
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(hi, 0u);
    EXPECT_EQ(t, 0);
    // Two equal phases leave a gap of zero width, which must not become a divisor for t.
    const uint32_t flat[] = {0, 16384, 16384};
    render_pass_select(flat, 3, &lo, &hi, &t, 0.25);
    EXPECT_EQ(lo, 2u); // walks up while at or past the next phase
}

// For a write, the first argument is a slot to keep out of, the mask marks the slots in use and a
// lower stamp means older. A free slot wins, here 2; with all in use the oldest of the others
// goes, so keeping slot 0 gives 1 (stamp 3) and keeping slot 1 gives 2 (stamp 4, not 5). For the
// oldest, only slots in the mask count and a tie goes to the lowest index. Without a candidate
// both return -1.
TEST(RenderPassSelect, GenerationSlots) {
    const uint64_t stamps[] = {5, 3, 4};
    EXPECT_EQ(render_pass_generation_write(0, 0b010, stamps, 3), 2);
    EXPECT_EQ(render_pass_generation_write(0, 0b111, stamps, 3), 1);
    EXPECT_EQ(render_pass_generation_write(1, 0b111, stamps, 3), 2);
    EXPECT_EQ(render_pass_generation_write(-1, 0, stamps, 0), -1);
    const uint64_t ages[] = {7, 1, 3};
    EXPECT_EQ(render_pass_generation_oldest(0b101, ages, 3), 2);
    EXPECT_EQ(render_pass_generation_oldest(0, ages, 3), -1);
    const uint64_t ties[] = {2, 2, 2};
    EXPECT_EQ(render_pass_generation_oldest(0b110, ties, 3), 1);
}

// The first argument chooses how the display position is judged: with 0 it must equal 10, 20, with
// 1 it must differ. The rest must agree in either case: d holds 1 in its low half and 2 in its
// high half, matching the fourth and fifth arguments, and turning that 2 into a 3 breaks the
// match.
TEST(RenderPassSelect, FlipMatchWantsTheSameFrameAndTheDisplayAsFlipShownSays) {
    const uint64_t d = 0x0000000200000001ull, e = 5;
    EXPECT_EQ(render_pass_gen_flip_matches(0, 10, 20, 1, 2, 5, 10, 20, d, e), 1);
    EXPECT_EQ(render_pass_gen_flip_matches(0, 10, 20, 1, 2, 5, 10, 21, d, e), 0);
    EXPECT_EQ(render_pass_gen_flip_matches(1, 10, 20, 1, 2, 5, 10, 21, d, e), 1);
    EXPECT_EQ(render_pass_gen_flip_matches(1, 10, 20, 1, 2, 5, 10, 20, d, e), 0);
    EXPECT_EQ(render_pass_gen_flip_matches(0, 10, 20, 1, 3, 5, 10, 20, d, e), 0);
}

// A policy whose first noted pair took 20 ms against a budget of 10, so the next question about
// shedding is answered yes. The pair is noted at time 0.
StereoShedPolicy over_budget() {
    StereoShedPolicy p;
    stereo_shed_policy_init(&p);
    stereo_shed_policy_set_budget(&p, 10);
    stereo_shed_policy_note_pair(&p, 0, 1, 20);
    return p;
}

// The clock stands still at 1000, so the probe time cannot pass and only the limit of 8 sheds in a
// row triggers the probe.
TEST(StereoShed, ShedsEightThenProbesAndAProbeWithinBudgetEndsIt) {
    StereoShedPolicy p = over_budget();
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(stereo_shed_policy_should_shed(&p, 1000), 1) << i;
        EXPECT_EQ(stereo_shed_policy_streak_sheds(&p), static_cast<uint32_t>(i));
    }
    EXPECT_EQ(stereo_shed_policy_should_shed(&p, 1000), 0); // the probe
    EXPECT_EQ(p.probe_pending, 1u);
    // The probe's own time replaces the average. Mixed into the old 20 ms, a 5 ms pair would still
    // leave the average over budget and shedding would go on.
    stereo_shed_policy_note_pair(&p, 1000, 1, 5);
    EXPECT_EQ(p.shedding, 0u);
    EXPECT_EQ(stereo_shed_policy_avg_ms(&p), 5);
    EXPECT_EQ(stereo_shed_policy_should_shed(&p, 1001), 0);
    // The probe drew its pair, so it is not counted as a shed.
    EXPECT_EQ(p.total_sheds, 8u);
    EXPECT_EQ(stereo_shed_policy_pair_age_ms(&p, 1100), 100u);
}

// Two different limits end shedding. A probe has only to be within the budget, so 9.5 of 10 is
// enough. Without a probe the average has to fall to budget x 0.9 = 9, so that a value hovering
// near the budget does not switch shedding on and off.
TEST(StereoShed, ProbesAfterTheProbeTimeAndHoldsInTheHysteresisBand) {
    StereoShedPolicy p = over_budget();
    EXPECT_EQ(stereo_shed_policy_should_shed(&p, 1000), 1);
    EXPECT_EQ(stereo_shed_policy_streak_ms(&p, 1100), 100u);
    EXPECT_EQ(stereo_shed_policy_should_shed(&p, 1250), 0); // 250 ms on: probe
    stereo_shed_policy_note_pair(&p, 1250, 1, 9.5);        // over budget x 0.9 but within budget
    EXPECT_EQ(p.shedding, 0u);
    p.shedding = 1;
    // The streak starts at the time of the next question, so the 250 ms cannot have passed and the
    // hysteresis alone decides.
    p.streak_start_ms = 1300;
    EXPECT_EQ(stereo_shed_policy_should_shed(&p, 1300), 1); // 9.5 in the band keeps shedding
    p.avg_ms = 8;
    EXPECT_EQ(stereo_shed_policy_should_shed(&p, 1301), 0);
    EXPECT_EQ(p.shedding, 0u);
}

TEST(StereoShed, SwitchedOffNeverSheds) {
    setenv("PSX_STEREO_SHED", "0", 1);
    StereoShedPolicy p = over_budget();
    stereo_shed_policy_configure_from_env(&p);
    // Twenty questions go well past the limit of 8, with an average at twice the budget.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(stereo_shed_policy_should_shed(&p, 1000 + i), 0);
    setenv("PSX_STEREO_SHED", "", 1);
    stereo_shed_policy_configure_from_env(&p);
    EXPECT_EQ(p.enabled, 0u);
    // With the variable unset, configuring restores the defaults checked below, and tests that run
    // later in this process do not inherit the setting.
    unsetenv("PSX_STEREO_SHED");
    stereo_shed_policy_configure_from_env(&p);
    EXPECT_EQ(p.enabled, 1u);
    EXPECT_EQ(p.probe_ms, 250);
    EXPECT_EQ(p.max_streak, 8u);
    EXPECT_EQ(p.hysteresis, 0.9);
}

// Two ways of handling a bad value meet here. Probe time, streak and hysteresis are cut to
// 10..5000, 1..240 and 0.5..1, and text that is no number reads as 0 and so lands on the lower
// end. The two budgets fall back instead: 1000 ms becomes 0, and a share outside 5..100 becomes
// 80.
TEST(StereoShed, SwitchValuesAreClamped) {
    namespace sw = psx::gl::switches;
    EXPECT_EQ(sw::parse_shed_probe_ms(nullptr), 250);
    EXPECT_EQ(sw::parse_shed_probe_ms("abc"), 10);
    EXPECT_EQ(sw::parse_shed_probe_ms("3"), 10);
    EXPECT_EQ(sw::parse_shed_probe_ms("6000"), 5000);
    EXPECT_EQ(sw::parse_shed_probe_ms("100"), 100);
    EXPECT_EQ(sw::parse_shed_max_streak(nullptr), 8u);
    // The prefix is honoured, so the streak may be written in hexadecimal.
    EXPECT_EQ(sw::parse_shed_max_streak("0x10"), 16u);
    EXPECT_EQ(sw::parse_shed_max_streak("1000"), 240u);
    EXPECT_EQ(sw::parse_shed_max_streak("0"), 1u);
    EXPECT_EQ(sw::parse_shed_max_streak("2"), 2u);
    EXPECT_EQ(sw::parse_shed_hysteresis(nullptr), 0.9);
    EXPECT_EQ(sw::parse_shed_hysteresis("x"), 0.5);
    EXPECT_EQ(sw::parse_shed_hysteresis("0.2"), 0.5);
    EXPECT_EQ(sw::parse_shed_hysteresis("2"), 1);
    EXPECT_EQ(sw::parse_shed_hysteresis("0.75"), 0.75);
    EXPECT_EQ(sw::parse_shed_budget_ms(nullptr), 0);
    EXPECT_EQ(sw::parse_shed_budget_ms("0"), 0);
    EXPECT_EQ(sw::parse_shed_budget_ms("999.5"), 999.5);
    EXPECT_EQ(sw::parse_shed_budget_ms("1000"), 0);
    EXPECT_EQ(sw::parse_render_pass_budget(nullptr), 80);
    EXPECT_EQ(sw::parse_render_pass_budget("4"), 80);
    EXPECT_EQ(sw::parse_render_pass_budget("5"), 5);
    EXPECT_EQ(sw::parse_render_pass_budget("100"), 100);
    EXPECT_EQ(sw::parse_render_pass_budget("101"), 80);
}

// Several entries sit exactly on their limits, so the first case also proves that the limits
// themselves are allowed. 4096 is 1.0 in the fixed-point format of the GTE's rotation matrix.
GteRenderPose valid_pose() {
    GteRenderPose p{};
    p.enabled = 176; // the size word
    p.matrix[0] = p.matrix[4] = p.matrix[8] = 4096;
    p.view[2] = -65536;
    p.projective = 1;
    p.focal_x = p.focal_y = 1;
    p.double_transform = 1;
    p.double_matrix[0] = p.double_matrix[4] = p.double_matrix[8] = 1.0;
    p.double_translation[0] = 65536;
    return p;
}

TEST(RenderPose, EntriesOutsideTheirRangesAreRefused) {
    // The size word must equal the size of the struct, so a change to its layout stops the build
    // here until 176 is revised in both places.
    static_assert(sizeof(GteRenderPose) == 176);
    const struct {
        const char* name;
        // Each change is a lambda without captures, which converts to a plain function pointer. It
        // breaks or moves one thing in a valid pose, so a refusal can be traced to that entry.
        void (*change)(GteRenderPose&);
        int valid;
    } cases[] = {
        {"the pose as built", [](GteRenderPose&) {}, 1},
        {"rotation entry -4096", [](GteRenderPose& p) { p.matrix[1] = -4096; }, 1},
        {"rotation entry 4097", [](GteRenderPose& p) { p.matrix[3] = 4097; }, 0},
        {"translation 65537", [](GteRenderPose& p) { p.view[0] = 65537; }, 0},
        {"size 175", [](GteRenderPose& p) { p.enabled = 175; }, 0},
        {"projection flag 2", [](GteRenderPose& p) { p.projective = 2; }, 0},
        {"projection value 0", [](GteRenderPose& p) { p.focal_y = 0; }, 0},
        {"projection off ignores its values", [](GteRenderPose& p) { p.projective = 0, p.focal_x = 0; }, 1},
        {"reserved word set", [](GteRenderPose& p) { p.reference_h = 1; }, 0},
        {"floating entry 1.0005", [](GteRenderPose& p) { p.double_matrix[2] = 1.0005; }, 1},
        {"floating entry 1.002", [](GteRenderPose& p) { p.double_matrix[2] = -1.002; }, 0},
        {"floating entry NaN", [](GteRenderPose& p) { p.double_matrix[5] = kNaN; }, 0},
        {"floating translation 65536.5", [](GteRenderPose& p) { p.double_translation[1] = 65536.5; }, 0},
        {"floating off ignores its entries", [](GteRenderPose& p) { p.double_transform = 0, p.double_matrix[0] = 9; }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GteRenderPose p = valid_pose();
        c.change(p);
        // Floating entries get a little slack above 1 for rounding, 1.0005 but not 1.002, while
        // the integer entries get none. A block whose flag is 0 is not looked at, so values in it
        // that would otherwise be refused do no harm.
        EXPECT_EQ(render_pose_valid(&p), c.valid);
    }
    EXPECT_EQ(render_pose_valid(nullptr), 0);
}

// The limit is inclusive: with a period of 10, a pair from 100 is fresh up to 340 and stale at
// 341. A pair stamped later than the present is refused too; an unsigned difference would
// otherwise turn it into a huge age.
TEST(StereoPair, FreshForTwentyFourVBlanks) {
    EXPECT_EQ(render_pass_stereo_pair_fresh(100, 100 + 24 * 10, 10), 1);
    EXPECT_EQ(render_pass_stereo_pair_fresh(100, 100 + 24 * 10 + 1, 10), 0);
    EXPECT_EQ(render_pass_stereo_pair_fresh(101, 100, 10), 0);
}

} // namespace
