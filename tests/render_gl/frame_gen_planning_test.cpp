// Frame generation's planning arithmetic, breaker, ceiling, cost model and holds against
// numbers worked by hand from their rules; the planner's record checks and its JSON.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render_gl/framegen/fg_planning.h"
#include "render_gl/framegen/fg_records.h"
#include "render_gl/framegen/frame_generation.h"
#include "render_gl/draw/gl_draw_state.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/thread/rt_backend.h"

namespace {

namespace g = psx::gl;

// Covers the pure arithmetic: slots per real frame, frames to plan, the resulting rate, and the
// timing helpers. No GL context or module state is involved.
TEST(FgPlanArithmetic, SlotsAndPlansOfTheWorkedCases) {
    EXPECT_EQ(fg_slots(1.0 / 30, 120), 4); // 30 fps on 120 Hz: 4.004 refreshes per frame
    EXPECT_EQ(fg_slots(1.0 / 60, 60), 1);
    // A zero period or a zero refresh rate yields 0 slots, so callers need no check of their own
    // before dividing by either.
    EXPECT_EQ(fg_slots(0, 120), 0);
    EXPECT_EQ(fg_slots(1.0 / 30, 0), 0);
    struct Case {
        int max;
        double period, rate, used, cost;
        int want;
        const char* why;
    } cases[] = {
        // spare = 0.85/30 - 0.010 = 0.018333; cap = min(4 - 1, 15) = 3
        {15, 1.0 / 30, 120, 0.010, 0.004, 3, "floor(0.01833 / 0.004) = 4, capped at 3"},
        {15, 1.0 / 30, 120, 0.010, 0.009, 2, "floor(0.01833 / 0.009) = 2"},
        {15, 1.0 / 30, 120, 0.010, 0.0, 1, "no cost: one probe, spare above 0.02833 / 3"},
        {15, 1.0 / 30, 120, 0.020, 0.0, 0, "no cost and spare 0.00833 below 0.00944"},
        {2, 1.0 / 30, 120, 0.010, 0.004, 2, "the ceiling caps"},
        {0, 1.0 / 30, 120, 0.010, 0.004, 0, "a ceiling below 1 plans nothing"},
        {15, 1.0 / 60, 60, 0.0, 0.001, 0, "h = 1: nothing between frames"},
        {15, 1.0 / 30, 120, 0.030, 0.004, 0, "no spare"},
        {15, 0, 120, 0.0, 0.004, 0, "no period"},
    };
    // Arguments after the ceiling are seconds per real frame, refresh rate, seconds already used,
    // seconds per generated frame, and the usable share of the period. In the "no spare" row
    // 0.85/30 - 0.030 is about -0.0017, and the plan must come out as 0, not negative.
    for (const Case& c : cases) EXPECT_EQ(fg_plan(c.max, c.period, c.rate, c.used, c.cost, 0.85), c.want) << c.why;
    EXPECT_DOUBLE_EQ(fg_plan_hz(1.0 / 30, 120), 4 * 30.0);
    // Without a known period the refresh rate itself is the answer.
    EXPECT_DOUBLE_EQ(fg_plan_hz(0, 120), 120);
    // Three generated frames cut the period into four steps: 0.04 / 4 = 0.01. The next line adds a
    // 100 Hz display, whose refresh is also 0.01 s, so the step stays the same.
    EXPECT_DOUBLE_EQ(fg_step_s(3, 0.04, 0), 0.01);
    EXPECT_DOUBLE_EQ(fg_step_s(3, 0.04, 100), 0.01);
    // Arguments are the last due time, now and the step. Being 100 late is under half of 400, so
    // the next due time is 1000 + 400, counted from the schedule and not from now.
    EXPECT_EQ(fg_next_due(1000, 1100, 400), 1400u) << "a little late keeps the cadence";
    EXPECT_EQ(fg_next_due(1000, 1300, 400), 1700u) << "half a step late starts again from now";
    // A last due time of 0 means there is none yet: the result is 50 + 400, not 0 + 400.
    EXPECT_EQ(fg_next_due(0, 50, 400), 450u);
    // The phase looks one step ahead: (0 + 25) / 100. In the next case (74 + 25) / 100 = 0.99 is
    // too close to the real frame to be worth showing and is returned as 0.
    EXPECT_DOUBLE_EQ(fg_clock_phase(0, 25, 100), 0.25);
    EXPECT_DOUBLE_EQ(fg_clock_phase(74, 25, 100), 0.0) << "0.99 reaches the next real frame";
    EXPECT_DOUBLE_EQ(fg_clock_phase(10, 10, 0), 0.0);
}

TEST(FgBreakerRules, RedrawBackOffDoublesWithinTheWindow) {
    FgBreaker b;
    fg_breaker_init(&b, 0.5, 8, 2);
    // Mind the sense of the result: 1 means no trip is in force, 0 means the time in open_until
    // has not been reached yet.
    EXPECT_EQ(fg_breaker_open(&b, 0), 1);
    fg_breaker_trip(&b, "guest late", 10.0);
    EXPECT_DOUBLE_EQ(b.open_until, 10.5);
    EXPECT_EQ(fg_breaker_open(&b, 10.4), 0);
    fg_breaker_trip(&b, "queue backed up", 10.2); // while open: only counted
    EXPECT_DOUBLE_EQ(b.open_until, 10.5);
    EXPECT_EQ(b.trips, 2u);
    // The reason is replaced even by a trip that leaves the end time alone.
    EXPECT_STREQ(b.last_reason, "queue backed up");
    fg_breaker_trip(&b, "guest late", 10.6); // 0.1 s after the opening ended
    EXPECT_DOUBLE_EQ(b.open_until - 10.6, 1.0);
    fg_breaker_trip(&b, "guest late", 11.7); // 0.1 s after 11.6
    EXPECT_DOUBLE_EQ(b.open_until - 11.7, 2.0);
    // The opening before this ended at 13.7, so 6.3 s have passed and the length falls from 2.0
    // back to 0.5.
    fg_breaker_trip(&b, "guest late", 20.0); // long after: back to the start
    EXPECT_DOUBLE_EQ(b.open_until - 20.0, 0.5);
}

TEST(FgCeilingRules, FallsBelowTheMissAndClimbsEveryTwoSeconds) {
    FgCeiling c;
    fg_ceiling_init(&c, 15, 2);
    EXPECT_EQ(fg_ceiling_get(&c, 0), 15);
    // A miss with 3 frames planned lowers the ceiling to 2. It then regains one level per 2 s, so
    // it reads 3 from 102 on.
    fg_ceiling_trip(&c, 3, 100);
    EXPECT_EQ(fg_ceiling_get(&c, 101.9), 2);
    EXPECT_EQ(fg_ceiling_get(&c, 102), 3);
    fg_ceiling_trip(&c, 1, 200);
    EXPECT_EQ(fg_ceiling_get(&c, 200), 1) << "n = 1 lowers to 1, never 0";
    fg_ceiling_trip(&c, 0, 300);
    // Read at 201, still within 2 s of the trip at 200, so the expected value is the one that trip
    // left behind.
    EXPECT_EQ(fg_ceiling_get(&c, 201), 1) << "n = 0 changes nothing";
}

// The cost model must not stay stuck on an old expensive estimate: after a wait it reports 0 once
// so that a fresh sample can be taken. The wait starts at 2 s and doubles up to 16 s.
TEST(FgCostModelRules, ProbesWaitLongerWhileStillOverBudget) {
    FgCostModel m;
    fg_cost_init(&m, 2, 16);
    const double budget = 0.005;
    fg_cost_add(&m, 0.008, budget);
    // Adding a sample carries no time, so the over-budget period is counted from the first
    // estimate call that sees it. This call at 0.0 is what puts the probe at 2.0.
    EXPECT_DOUBLE_EQ(fg_cost_estimate(&m, 0.0, budget), 0.008) << "over budget from now";
    EXPECT_DOUBLE_EQ(fg_cost_estimate(&m, 1.9, budget), 0.008);
    // Asking for the estimate is not a plain read: once the wait is over it returns 0 and counts a
    // probe. A cost of 0 is also what makes fg_plan try a single frame.
    EXPECT_DOUBLE_EQ(fg_cost_estimate(&m, 2.0, budget), 0.0) << "2 s over budget: one probe";
    EXPECT_EQ(m.probes, 1u);
    // The probe's frame still costs too much: the next probe waits 4 s from this one's start,
    // then 8, then 16.
    double probe = 2.0;
    // Probes start at 2, 6, 14, 30 and 46 s; the repeated 16 shows the wait has reached its limit.
    for (double wait : {4.0, 8.0, 16.0, 16.0}) {
        EXPECT_GT(fg_cost_estimate(&m, probe + 0.1, budget), 0.0) << "probing: the estimate";
        fg_cost_add(&m, 0.009, budget);
        // Averaging would have given 0.8 x 0.008 + 0.2 x 0.009 = 0.0082 in the first round instead
        // of 0.009.
        EXPECT_DOUBLE_EQ(m.estimate, 0.009) << "the probe's sample replaces the estimate";
        EXPECT_DOUBLE_EQ(m.probe_interval, wait);
        EXPECT_DOUBLE_EQ(fg_cost_estimate(&m, probe + wait - 0.01, budget), 0.009);
        EXPECT_DOUBLE_EQ(fg_cost_estimate(&m, probe + wait, budget), 0.0) << "probe after " << wait << " s";
        probe += wait;
    }
    // This sample answers the probe started at 46 s in the last round of the loop.
    fg_cost_add(&m, 0.001, budget);
    EXPECT_DOUBLE_EQ(m.probe_interval, 2.0) << "a probe under budget resets the wait";
}

TEST(FgCostModelRules, ColdSamplesAreSkippedAndSamplesAverage) {
    FgCostModel m;
    fg_cost_init(&m, 2, 16);
    fg_cost_cold(&m, 2);
    // The larger request wins, so two samples are still to be skipped, not one or three.
    fg_cost_cold(&m, 1); // never lowers
    fg_cost_add(&m, 0.5, 0);
    fg_cost_add(&m, 0.5, 0);
    fg_cost_add(&m, -1, 0);
    // The field counts the samples dropped as cold. The negative sample is ignored without being
    // counted, and none of the three reaches the estimate.
    EXPECT_EQ(m.cold, 2u);
    EXPECT_DOUBLE_EQ(m.estimate, 0);
    fg_cost_add(&m, 0.010, 0);
    fg_cost_add(&m, 0.020, 0);
    // The first accepted sample is taken whole and later ones weigh one fifth: 0.008 + 0.004 =
    // 0.012.
    EXPECT_NEAR(m.estimate, 0.8 * 0.010 + 0.2 * 0.020, 1e-12);
    m.clamp = 1;
    fg_cost_add(&m, 1.0, 0); // limited to 4 x 0.012
    // The outlier counts as 0.048, which gives 0.0192; unlimited it would have pushed the estimate
    // to 0.2096.
    EXPECT_NEAR(m.estimate, 0.8 * 0.012 + 0.2 * 0.048, 1e-12);
}

TEST(FgPaceRules, ALateGuestFrameIsReported) {
    FgPace p{};
    // With a zeroed state there is nothing to be late against; the first call only sets the next
    // due time, 1.02.
    EXPECT_EQ(fg_pace_note(&p, 1.0, 0.02, 0.04), 0);
    EXPECT_EQ(fg_pace_note(&p, 1.02, 0.02, 0.04), 0);
    EXPECT_EQ(fg_pace_note(&p, 1.10, 0.02, 0.04), 1) << "due 1.04 with 0.04 of tolerance: 1.10 is late";
    // Counting restarts at the late frame, 1.10 + 0.02 = 1.12. Had the old schedule run on from
    // 1.04, this frame would have been reported too.
    EXPECT_EQ(fg_pace_note(&p, 1.12, 0.02, 0.04), 0) << "due again a period after the late one";
}

// ---- The module: rates, holds, the record checks and the JSON, on a clock the test drives.

uint64_t s_now = 1'000'000'000'000ull;
// Time moves only in SetUp, so every call within one test sees the same instant and hold ends can
// be compared exactly.
uint64_t test_clock() { return s_now; }

// Drives the module through recorded commands and present payloads, without a render thread. Its
// totals outlive a single test, so tests that count compare against a value read at their start.
class FrameGenModule : public ::testing::Test {
  protected:
    void SetUp() override {
        g::fg_set_clock(test_clock);
        // Each test a minute later: the last one's holds are over.
        s_now += 60'000'000'000ull;
        gl_renderer_set_frame_generation(1);
        gl_renderer_frame_gen_configure(120, 60);
    }
    void TearDown() override {
        gl_renderer_set_frame_generation(0);
        g::fg_set_clock(nullptr);
        g::fg_records_release();
    }
    static std::string json() {
        char buf[8192];
        const int n = gl_renderer_frame_gen_json(buf, sizeof buf);
        EXPECT_GT(n, 0);
        // A length equal to the buffer size or more fails here, so a text that did not fit is not
        // mistaken for a missing member later.
        EXPECT_LT(n, static_cast<int>(sizeof buf));
        return std::string(buf, static_cast<size_t>(n));
    }
    // A number member of the JSON.
    static double member(const std::string& j, const char* key) {
        // The quotes and the colon are part of the search, so "real" does not match "real_ms".
        const std::string k = std::string("\"") + key + "\":";
        const size_t at = j.find(k);
        EXPECT_NE(at, std::string::npos) << key;
        return at == std::string::npos ? -1 : std::atof(j.c_str() + at + k.size());
    }
    // Passes the planner the position and size of the shown buffer followed by two zeros, the same
    // six values the demo tests give gl_renderer_present_vram.
    static void present(int x, int y, int w, int h) {
        g::PresentPayloadHeader head{};
        const int values[6] = {x, y, w, h, 0, 0};
        std::memcpy(head.values, values, sizeof values);
        head.count = 6;
        g::fg_present_plan(g::kRtPresentVram, reinterpret_cast<const uint8_t*>(&head), sizeof head, false);
    }
    // Records one 320 x 240 frame's worth of drawing at the given buffer. The area's far corner is
    // inclusive, hence 319 and 239.
    static void draw_into(int x, int y) {
        const uint32_t area[4] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(x + 319),
                                  static_cast<uint32_t>(y + 239)};
        // Nothing here executes the recorded commands, so the draw state is set by hand to agree
        // with the area recorded below.
        g::s_draw.area_x0 = x;
        g::s_draw.area_y0 = y;
        g::s_draw.area_x1 = x + 319;
        g::s_draw.area_y1 = y + 239;
        g::fg_record(g::kRtDrawArea, 0, reinterpret_cast<const uint8_t*>(area), 16);
        const uint32_t tri[7] = {static_cast<uint32_t>(x + 10), static_cast<uint32_t>(y + 10), static_cast<uint32_t>(x + 50),
                                 static_cast<uint32_t>(y + 10), static_cast<uint32_t>(x + 10), static_cast<uint32_t>(y + 50),
                                 0x7FFF};
        // Exactly one triangle is recorded per call; the double-buffering test relies on this when
        // it expects a primitive count of 1.
        g::fg_record(g::kRtFlatTri, 0, reinterpret_cast<const uint8_t*>(tri), sizeof tri);
    }
};

TEST_F(FrameGenModule, AHoldLastsAtLeastATenthAndIsNeverShortened) {
    gl_renderer_frame_gen_hold(0, 0);
    EXPECT_EQ(g::fg_hold_until_ns(), s_now + 100'000'000ull);
    gl_renderer_frame_gen_hold(0, 0.05);
    EXPECT_EQ(g::fg_hold_until_ns(), s_now + 100'000'000ull) << "a shorter hold does not shorten";
    gl_renderer_frame_gen_hold(1, 0.25);
    EXPECT_EQ(g::fg_hold_until_ns(), s_now + 250'000'000ull);
    // The clock has not moved since the hold was set, so the whole 0.25 s is still left.
    EXPECT_NE(json().find("\"held_s\":0.25,"), std::string::npos);
}

TEST_F(FrameGenModule, TheJsonListsItsMembersInOrder) {
    const std::string j = json();
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix check.
    EXPECT_EQ(j.rfind("\"enabled\":1,", 0), 0u) << j;
    const char* order[] = {"enabled", "active", "forced", "generated", "real", "flips", "dups", "flushed",
                           "not_planned", "last_n", "slots", "flip_vblanks", "refresh_hz", "real_ms", "gen_ms",
                           "gen_cpu_ms", "gen_gpu_ms", "swap_ms", "match_ms", "prims", "views", "pairs", "inliers",
                           "src_triangles", "breaker_s", "trips", "last_trip", "held_s", "last_hold", "swaps",
                           "gen_samples", "gen_cold", "gen_probes", "ignored_late", "ignored_bp", "real_cpu_ms",
                           "real_gpu_ms", "ceiling", "trips_late", "trips_backed_up", "trips_behind", "place_camera",
                           "place_object", "place_neighbour", "place_unchanged", "skip_unplaced", "rp_older",
                           "pz_scale", "cam_angle_deg", "cam_shift", "clamped", "guessed", "verdict_ok", "rejected",
                           "reject_why", "noplan_why", "rp_ms", "rp_zn", "reprojected", "reproject_fallback",
                           "reproject", "np", "end_ahead", "end_bp", "end_phase"};
    size_t at = 0;
    for (const char* key : order) {
        // Each search begins just after the previous hit, so a member that is present but too
        // early fails as well.
        const size_t found = j.find(std::string("\"") + key + "\":", at);
        ASSERT_NE(found, std::string::npos) << key << " missing or out of order in " << j;
        at = found + 1;
    }
    EXPECT_EQ(j.find('{'), std::string::npos) << "no braces";
}

TEST_F(FrameGenModule, RecordsOfDifferentDisplaySizesAreNotPlanned) {
    g::s_scale = 2;
    present(0, 0, 320, 240);
    present(0, 240, 256, 240);
    draw_into(0, 0);
    present(0, 0, 320, 240); // closes the record of the buffer at 0,0
    draw_into(0, 240);
    present(0, 240, 256, 240);
    // The older record's size and position come first, the newer one's after the arrow.
    EXPECT_NE(json().find("\"noplan_why\":\"display size changed 320x240@0,0 -> 256x240@0,240\""), std::string::npos)
        << json();
}

TEST_F(FrameGenModule, DoubleBufferingAlternatesTheRecordsBetweenTheTwoPositions) {
    g::s_scale = 1;
    // Flips are counted across tests, so only the difference is compared below.
    const double flips = member(json(), "flips");
    present(0, 0, 320, 240);
    present(0, 240, 320, 240);
    int seen[2] = {};
    for (int frame = 0; frame < 6; ++frame) {
        const int y = frame % 2 ? 240 : 0;
        draw_into(0, y);
        present(0, y, 320, 240);
        const g::FgFrameRecord* r = g::fg_records();
        ASSERT_GE(g::fg_newer_index(), 0);
        EXPECT_EQ(r[g::fg_newer_index()].display[1], y) << "frame " << frame;
        if (frame > 0) {
            ASSERT_GE(g::fg_older_index(), 0);
            // The two buffers lie at y 0 and 240, so 240 - y is always the other one.
            EXPECT_EQ(r[g::fg_older_index()].display[1], 240 - y) << "frame " << frame;
            ++seen[y ? 1 : 0];
        }
        // A record starts afresh each time its buffer is drawn again; a count above 1 would mean
        // primitives of earlier frames were kept.
        EXPECT_EQ(r[g::fg_newer_index()].prims.count, 1u);
    }
    // The first frame is left out because it has no older partner to check: frames 1, 3 and 5 give
    // three hits at 240, frames 2 and 4 give two at 0.
    EXPECT_EQ(seen[0] + seen[1], 5);
    const std::string j = json();
    EXPECT_NE(j.find("\"noplan_why\":\"\""), std::string::npos) << j;
    // Two opening presents and six in the loop, each at the other position from the one before.
    EXPECT_EQ(member(j, "flips") - flips, 8) << j;
    EXPECT_EQ(member(j, "cam_angle_deg"), 0) << "no fit with a camera";
}

// A projected triangle's corners come as clip x, y and w; the record notes where they land on
// screen (x / w, y / w), which is also what its source gives, so the source is taken. A corner
// on the eye plane has no screen place and keeps its finite clip value.
TEST_F(FrameGenModule, AProjectedTriangleIsNotedWhereItLandsOnScreen) {
    struct Case {
        double corner[3][3]; // clip x, clip y, w
        float sx[3], sy[3];  // hand-worked screen positions
        bool sourced;
    };
    // In the first row 200/2, 30/0.5 and 480/4 give x 100, 60 and 120, matching the source's
    // screen corners below. In the second row the middle corner has w = 0 and stays at 7, 9 while
    // the source says 60, 80, so the source must be refused.
    const Case cases[] = {
        {{{200, 100, 2}, {30, 40, 0.5}, {480, 240, 4}}, {100, 60, 120}, {50, 80, 60}, true},
        {{{200, 100, 2}, {7, 9, 0}, {480, 240, 4}}, {100, 7, 120}, {50, 9, 60}, false},
    };
    g::s_scale = 1;
    present(0, 0, 320, 240);
    present(0, 240, 320, 240);
    for (const Case& c : cases) {
        const uint32_t area[4] = {0, 0, 319, 239};
        g::s_draw.area_x0 = 0;
        g::s_draw.area_y0 = 0;
        g::s_draw.area_x1 = 319;
        g::s_draw.area_y1 = 239;
        g::fg_record(g::kRtDrawArea, 0, reinterpret_cast<const uint8_t*>(area), 16);
        // The frame's clear starts the record, so the source below is kept for the triangle.
        const uint32_t clear[5] = {0, 0, 320, 240, 0};
        g::fg_record(g::kRtFillRect, 0, reinterpret_cast<const uint8_t*>(clear), sizeof clear);
        // The source as the GPU sends it: ids, integer screen corners, view space, H.
        const int32_t ids[3] = {11, 12, 13}, screen[6] = {100, 50, 60, 80, 120, 60};
        const int32_t view[9] = {0, 0, 200, 0, 0, 100, 0, 0, 50}, h[3] = {256, 256, 256};
        // 21 words: 3 ids at 0, 6 screen coordinates at 3, 9 view coordinates at 9 and 3 values of
        // H at 18.
        int32_t source[21];
        std::memcpy(source, ids, sizeof ids);
        std::memcpy(source + 3, screen, sizeof screen);
        std::memcpy(source + 9, view, sizeof view);
        std::memcpy(source + 18, h, sizeof h);
        // The source has to be recorded ahead of the triangle it describes.
        g::fg_record(g::kRtFgSource, 0, reinterpret_cast<const uint8_t*>(source), sizeof source);
        // Three corners of eight doubles take 64 bytes each, 192 in all; the remaining 24 bytes
        // stay zero.
        uint8_t payload[216] = {};
        for (int k = 0; k < 3; ++k) {
            const double v[8] = {c.corner[k][0], c.corner[k][1], c.corner[k][2], 8, 8, 1, 1, 1};
            std::memcpy(payload + 64 * k, v, sizeof v);
        }
        g::fg_record(g::kRtProjected, 0, payload, sizeof payload);
        present(0, 0, 320, 240);
        const g::FgFrameRecord& r = g::fg_records()[g::fg_newer_index()];
        ASSERT_EQ(r.prims.count, 1u);
        const FgPrim& p = r.prims.items[0];
        for (int k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(p.sx[k], c.sx[k]) << "corner " << k;
            EXPECT_FLOAT_EQ(p.sy[k], c.sy[k]) << "corner " << k;
        }
        // The first id, 11, shows that the source was attached; 0 means the triangle has none.
        EXPECT_EQ(p.src[0], c.sourced ? 11u : 0u);
        // The other buffer gets a frame as well, so the next case again starts with a flip to 0,0.
        draw_into(0, 240);
        present(0, 240, 320, 240);
    }
}

TEST_F(FrameGenModule, UnsetRatesNeverDivideByZero) {
    gl_renderer_frame_gen_configure(0, 0.5); // refresh 0; the VBlank rate is kept at 60
    g::s_scale = 1;
    present(0, 0, 320, 240);
    draw_into(0, 0);
    present(0, 240, 320, 240);
    const std::string j = json();
    EXPECT_NE(j.find("\"slots\":0,"), std::string::npos) << j;
    // Catches a division by zero that was printed as a number; it works only as long as no member
    // name contains these letters.
    EXPECT_EQ(j.find("nan"), std::string::npos) << j;
    EXPECT_EQ(j.find("inf"), std::string::npos) << j;
    EXPECT_DOUBLE_EQ(gl_renderer_frame_gen_real_share(), 1.0);
}

TEST_F(FrameGenModule, CostTotalsCountTheSamples) {
    // The nines make an output that was never written stand out, most of all the generated count,
    // which must come back as 0.
    uint64_t generated = 9, samples = 9, total = 9;
    gl_renderer_frame_gen_costs(&generated, &samples, &total);
    const uint64_t base_samples = samples, base_total = total;
    g::fg_cost_sample(0.002, 0.003);
    g::fg_cost_sample(0.004, 0.001);
    gl_renderer_frame_gen_costs(&generated, &samples, &total);
    EXPECT_EQ(generated, 0u);
    EXPECT_EQ(samples - base_samples, 2u);
    // The total is in nanoseconds, and the tolerance of 2 allows for rounding in each of the two
    // conversions.
    EXPECT_NEAR(static_cast<double>(total - base_total), 7e6, 2) << "max(cpu, gpu) of each: 3 ms + 4 ms";
}

} // namespace
