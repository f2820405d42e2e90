// The generated sequence's timing on an injected clock (no GL: a drawer stands for the
// drawing and notes each frame's phase), the unplaced share and its limit's parsing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render_gl/framegen/fg_reproject_math.h"
#include "render_gl/framegen/fg_sequence.h"
#include "render_gl/framegen/frame_generation.h"
#include "render_gl/context/render_gl_switches.h"
#include "render_gl/thread/rt_backend.h"

namespace {

namespace g = psx::gl;

uint64_t s_now = 0;
uint64_t clock_now() { return s_now; }

struct Shown {
    double phase;
    uint64_t at;
};
std::vector<Shown> s_shown;
bool note(double phase, uint64_t now) {
    s_shown.push_back({phase, now});
    return true;
}

constexpr uint64_t kStart = 5'000'000'000ull; // any time well after 0
constexpr uint64_t kMs = 1'000'000ull;

class FgSequence : public ::testing::Test {
  protected:
    void SetUp() override {
        s_now = kStart;
        s_shown.clear();
        g::fg_set_clock(clock_now);
        g::fg_sequence_set_drawer(note);
    }
    void TearDown() override {
        g::fg_sequence_flush();
        g::fg_sequence_set_drawer(nullptr);
        g::fg_set_clock(nullptr);
    }
    // A present payload with no overlays; nothing is presented without a GL context.
    static void start(int n, double period, double refresh) {
        std::vector<uint8_t> payload(sizeof(g::PresentPayloadHeader), 0);
        g::FgSequencePlan plan;
        plan.n = n;
        plan.older = 0;
        plan.newer = 1;
        plan.placed = 0;
        plan.arrival_ns = s_now;
        plan.period_s = period;
        plan.refresh_hz = refresh;
        g::fg_sequence_start(plan, g::kRtPresentVram, payload.data(), static_cast<uint32_t>(payload.size()));
    }
    // Ticks at each due time the sequence asks for until it ends; returns the end time.
    static uint64_t run_out() {
        uint64_t due = g::fg_sequence_active() ? g::fg_tick(nullptr, s_now) : 0;
        while (due) {
            s_now = due;
            due = g::fg_tick(nullptr, s_now);
        }
        return s_now;
    }
};

TEST_F(FgSequence, ThreeFramesForThirtyFpsOn120HzComeEveryRefreshAndTheHeldFrameLast) {
    start(3, 1.0 / 30, 120);
    const uint64_t end = run_out();
    ASSERT_EQ(s_shown.size(), 3u);
    const double at_ms[3] = {0, 8.333, 16.667}, phases[3] = {0.25, 0.5, 0.75};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(static_cast<double>(s_shown[i].at - kStart) / kMs, at_ms[i], 0.001) << i;
        EXPECT_NEAR(s_shown[i].phase, phases[i], 1e-6) << i;
    }
    EXPECT_NEAR(static_cast<double>(end - kStart) / kMs, 25.0, 0.001);
    EXPECT_FALSE(g::fg_sequence_active());
}

TEST_F(FgSequence, WithoutARefreshRateTheStepSplitsThePeriod) {
    start(2, 0.030, 0);
    EXPECT_EQ(g::fg_sequence_step_ns(), 10 * kMs); // 30 ms / (2 + 1)
    run_out();
    ASSERT_EQ(s_shown.size(), 2u);
    EXPECT_EQ(s_shown[1].at - s_shown[0].at, 10 * kMs);
    EXPECT_NEAR(s_shown[0].phase, 1.0 / 3, 1e-6);
    EXPECT_NEAR(s_shown[1].phase, 2.0 / 3, 1e-6);
}

TEST_F(FgSequence, ALittleLateKeepsTheCadenceAndLaterRestartsFromNow) {
    struct Case {
        uint64_t late_us;
        uint64_t next_after_start_us; // where the third frame is due
    };
    // Step 8333 us: the second frame is due at 8333; 3 ms late keeps 16666, 4.2 ms restarts.
    const Case cases[] = {{3000, 16666}, {4200, 8333 + 4200 + 8333}};
    for (const Case& c : cases) {
        SetUp();
        start(3, 1.0 / 30, 120);
        ASSERT_EQ(s_shown.size(), 1u);
        const uint64_t step = g::fg_sequence_step_ns();
        ASSERT_EQ(step, 8333333u);
        s_now = kStart + step + c.late_us * 1000;
        const uint64_t due = g::fg_tick(nullptr, s_now);
        ASSERT_EQ(s_shown.size(), 2u);
        EXPECT_NEAR(static_cast<double>(due - kStart) / 1000, static_cast<double>(c.next_after_start_us), 1.0)
            << c.late_us;
        g::fg_sequence_flush();
    }
}

TEST_F(FgSequence, ThePhaseReachingTheNextRealFrameEndsTheSequence) {
    start(3, 1.0 / 30, 120);
    // Nothing ticked for a whole period: the next frame would land on the real one.
    s_now = kStart + 30 * kMs;
    EXPECT_EQ(g::fg_tick(nullptr, s_now), 0u);
    EXPECT_FALSE(g::fg_sequence_active());
    EXPECT_EQ(s_shown.size(), 1u);
}

FgPrim prim(float x0, float y0, float x1, float y1, float x2, float y2, bool sourced) {
    FgPrim p{};
    p.sx[0] = x0, p.sy[0] = y0, p.sx[1] = x1, p.sy[1] = y1, p.sx[2] = x2, p.sy[2] = y2;
    if (sourced) p.src[0] = p.src[1] = p.src[2] = 7;
    return p;
}

TEST(FgUnplacedShare, CountsLargeUnsourcedTrianglesAfterTheFirstSourcedOne) {
    std::vector<FgPrim> prims = {
        prim(0, 0, 100, 0, 0, 100, false), // before any sourced one: a backdrop, not counted
        prim(10, 10, 20, 10, 10, 20, true),
        prim(0, 0, 100, 0, 0, 100, false), // 100 x 100 right triangle: 5000
        prim(0, 0, 20, 0, 0, 20, false),   // small: left to the warp
        prim(0, 0, 200, 0, 0, 10, false),  // 200 wide: not small although thin, 1000
    };
    int32_t map[5] = {0, 1, 2, 3, 4};
    g::FgFrameRecord rec;
    rec.prims.items = prims.data();
    rec.prims.count = static_cast<uint32_t>(prims.size());
    rec.map = map;
    CamFitResult fit{};
    fit.views = 2;
    const float r0[4] = {0, 0, 320, 240}, r1[4] = {0, 0, 100, 100};
    std::copy(r0, r0 + 4, fit.view[0].rect);
    std::copy(r1, r1 + 4, fit.view[1].rect);
    EXPECT_NEAR(g::fg_unplaced_share(rec, fit), 6000.0 / (320 * 240), 1e-9);
    // The same large triangle drawn over and over covers the view at most once.
    for (int i = 0; i < 30; ++i) prims.push_back(prim(0, 0, 320, 0, 0, 240, false));
    rec.prims.items = prims.data();
    rec.prims.count = static_cast<uint32_t>(prims.size());
    std::vector<int32_t> many(prims.size());
    for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<int32_t>(i);
    rec.map = many.data();
    EXPECT_EQ(g::fg_unplaced_share(rec, fit), 1.0) << "a limit of 1 never skips";
    fit.views = 0;
    EXPECT_EQ(g::fg_unplaced_share(rec, fit), 0.0) << "no view area";
    rec.prims.items = nullptr;
    rec.map = nullptr;
}

TEST(FgUnplacedLimit, ANumberIsTakenAndAnythingElseKeepsTwoPercent) {
    struct Case {
        const char* text;
        double limit;
    };
    const Case cases[] = {{nullptr, 0.02}, {"", 0.02}, {"abc", 0.02}, {"1", 1.0}, {"0.5", 0.5}, {"0", 0.0}};
    for (const Case& c : cases) EXPECT_EQ(g::switches::parse_fg_max_unplaced(c.text), c.limit) << (c.text ? c.text : "null");
}

} // namespace

namespace {

// n primitives of one sourced vertex each, source depth 100 * (i + 1) over recorded depth 10:
// ratios 10, 20, 30, ... in a shuffled order.
std::vector<FgPrim> depth_prims(int n) {
    std::vector<FgPrim> out;
    for (int i = 0; i < n; ++i) {
        FgPrim p{};
        const int j = (i * 7) % n; // a permutation for n not a multiple of 7
        p.src[0] = 1;
        p.vz[0] = 100.0f * static_cast<float>(j + 1);
        p.depth[0] = 10;
        p.vz[1] = 500; // no source: not counted
        p.depth[1] = 10;
        out.push_back(p);
    }
    return out;
}

TEST(RpPzScale, FifteenRatiosGiveOneAndSixteenTheNinthSmallest) {
    struct Case {
        int n;
        float scale;
    };
    const Case cases[] = {{15, 1.0f}, {16, 90.0f}, {17, 90.0f}};
    for (const Case& c : cases) {
        std::vector<FgPrim> prims = depth_prims(c.n);
        psx::gl::FgFrameRecord rec;
        rec.prims.items = prims.data();
        rec.prims.count = static_cast<uint32_t>(prims.size());
        EXPECT_FLOAT_EQ(psx::gl::rp_pz_scale(rec), c.scale) << c.n;
        rec.prims.items = nullptr;
    }
}

} // namespace
