// Stereo pairs, capture pairs, plans and the other plugin calls, played by a plugin whose
// eyes run guest code (the suite runs with PSX_RENDER_PASS_VERIFY=1).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "machine/clock/guest_clock.h"
#include "machine/cpu/cpu_state.h"
#include "machine/memory/bus.h"
#include "machine/seams/render.h"
#include "render_gl/passes/render_pairs.h"
#include "render_gl/passes/render_transaction.h"
#include "render_pass_guest_fixture.h"
#include "support/render_pass_gl_fake.h"
#include "tools/guest/guest_abi.h"

namespace {

// The guest program reads its case number here; SetUp selects case 0 for all the tests.
constexpr uint32_t kCaseAddr = 0x801F1000u;
constexpr uint32_t kRamStores = 0;

vdz_test::FakeRenderPassGl& fake_gl() { return vdz_test::fake_render_pass_gl(); }

// User data shared by both eyes of a stereo pair. It counts the runs of each eye, and a zero in
// keep makes that eye refuse its result. nested_result starts at -1, so a 0 shows that the inner
// call was made and refused.
struct Plugin {
    uint32_t entry = 0;
    int draws[2] = {0, 0};
    int keep[2] = {1, 1};
    int nested_result = -1; // what a second stereo call made from inside an eye answered
    const RenderPassRequest* nested_req = nullptr;
};

// Answers 1 when the guest reached its end, in the form an eye callback returns.
int run_guest(CPUState* ctx, uint32_t entry) {
    vdz_test::run_render_pass_guest(ctx, entry);
    return psx_read_word(GUEST_RESULT_ADDR) == GUEST_DONE_MAGIC;
}

// Plays one eye. The inner stereo call passes this same function, so the recursion ends because
// that call is refused before it runs an eye. The guest runs before keep is looked at, so a
// refused eye has already changed the machine and there is something to take back.
int draw_eye(CPUState* ctx, void* user, int32_t eye) {
    auto* p = static_cast<Plugin*>(user);
    ++p->draws[eye];
    if (p->nested_req) p->nested_result = psx_mod_render_stereo(ctx, p->nested_req, draw_eye, p);
    return run_guest(ctx, p->entry) && p->keep[eye];
}

// The capture pair hands each eye its own user.
struct CaptureEye {
    Plugin* plugin;
    int eye;
};
// The eye argument is ignored; the index comes from the CaptureEye that was handed over as user.
int capture_eye(CPUState* ctx, void* user, int32_t) {
    auto* e = static_cast<CaptureEye*>(user);
    ++e->plugin->draws[e->eye];
    return run_guest(ctx, e->plugin->entry);
}

class RenderPairsTest : public ::testing::Test {
  protected:
    // Each test starts with a fresh machine and session. The budget of 999 ms is set afterwards
    // because the machine start resets the session.
    void SetUp() override {
        vdz_test::start_render_pass_machine(&ctx_, &plugin_.entry);
        psx_write_word(kCaseAddr, kRamStores);
        // A loaded machine must not shed pairs the tests count on: only the shed test sheds.
        psx_mod_stereo_set_budget_ms(999);
    }
    void TearDown() override {
        psx::gl::render_pass_set_gl_side(nullptr);
        // The shed test sets this variable for the whole process, so it is removed here, before
        // the session reset, even if that test fails halfway.
        unsetenv("PSX_STEREO_SHED");
        render_pass_reset_session();
    }
    StereoStats stereo() {
        StereoStats st{};
        render_stereo_get_stats(&st);
        return st;
    }
    RenderPassStats passes() {
        RenderPassStats st{};
        render_pass_get_stats(&st);
        return st;
    }

    CPUState ctx_{};
    Plugin plugin_;
    // One frame over a 320 by 240 area at VRAM's origin; the first field is the size that a bad
    // request below gets wrong.
    RenderPassRequest req_{16, 1, 0, 0, 320, 240};
};

TEST_F(RenderPairsTest, APairIsPublishedAndAFailedOneKeepsIt) {
    const uint64_t counter0 = render_pass_plan_counter();
    // The hash is taken before any eye runs. Finding it again after both the good and the failed
    // pair shows that the eyes' guest writes were undone.
    const uint64_t hash0 = psx::gl::state_hash(&ctx_);
    EXPECT_EQ(psx_mod_render_stereo(&ctx_, &req_, draw_eye, &plugin_), 1);
    EXPECT_EQ(plugin_.draws[0], 1);
    EXPECT_EQ(plugin_.draws[1], 1);
    EXPECT_EQ(fake_gl().publishes, 1);
    EXPECT_EQ(fake_gl().published_id, 1u);
    EXPECT_EQ(psx::gl::state_hash(&ctx_), hash0);
    StereoStats st = stereo();
    EXPECT_EQ(st.pairs, 1u);
    EXPECT_EQ(st.last_pair_id, 1u);
    // Both eyes start from the same machine state and run the same code, so they must cost the
    // same number of guest cycles.
    EXPECT_EQ(st.eye_cycles[0], st.eye_cycles[1]);

    // The left eye still succeeds and the right one refuses, so the attempt fails after half of it
    // is staged. The first pair stays on show: attempt 2 is recorded as failed while pair 1 is
    // retained and counted one frame stale.
    plugin_.keep[1] = 0;
    EXPECT_EQ(psx_mod_render_stereo(&ctx_, &req_, draw_eye, &plugin_), 0);
    EXPECT_EQ(fake_gl().publishes, 1);
    EXPECT_EQ(fake_gl().published_id, 1u);
    EXPECT_EQ(fake_gl().staged, 0u) << "the failed pair's stage is emptied";
    st = stereo();
    EXPECT_EQ(st.attempts, 2u);
    EXPECT_EQ(st.failed, 1u);
    EXPECT_STREQ(st.last_failed_reason, "eye_refused_or_discarded");
    EXPECT_EQ(st.last_failed_eye, 1);
    EXPECT_EQ(st.last_failed_attempt, 2u);
    EXPECT_EQ(st.retained_pair_id, 1u);
    EXPECT_EQ(st.stale_frames, 1u);
    EXPECT_EQ(psx::gl::state_hash(&ctx_), hash0);
    // The plan counter moves once for each of the two attempts, the failed one included.
    EXPECT_EQ(render_pass_plan_counter(), counter0 + 2);
}

TEST_F(RenderPairsTest, BadRequestsAreRefusedWithTheirReason) {
    // VRAM is 1024 by 512, and the two edge cases pass it by a single unit: 1000 + 25 = 1025 and
    // 500 + 13 = 513. The last case has good arguments, so its refusal comes from the GL side's
    // status.
    const struct {
        const char* name;
        RenderPassRequest req;
        int gl_status;
        const char* reason;
    } cases[] = {
        {"frames 9", {16, 9, 0, 0, 64, 64}, 0, "arguments"},
        {"frames 0", {16, 0, 0, 0, 64, 64}, 0, "arguments"},
        {"size 15", {15, 1, 0, 0, 64, 64}, 0, "arguments"},
        {"past VRAM's right edge", {16, 1, 1000, 0, 25, 64}, 0, "arguments"},
        {"past VRAM's bottom", {16, 1, 0, 500, 64, 13}, 0, "arguments"},
        {"the GL side cannot", {16, 1, 0, 0, 64, 64}, PSX_RT_GL_REFUSED, "status"},
    };
    uint64_t refused = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each case, so a status never carries over from the one before.
        fake_gl().status = c.gl_status;
        EXPECT_EQ(psx_mod_render_stereo(&ctx_, &c.req, draw_eye, &plugin_), 0);
        const StereoStats st = stereo();
        // Every case adds one to the refused count; the checks after the loop show that no eye ran
        // and the GL side was not begun.
        EXPECT_EQ(st.refused, ++refused);
        EXPECT_STREQ(st.last_failure, c.reason);
    }
    EXPECT_EQ(plugin_.draws[0], 0);
    EXPECT_EQ(fake_gl().begins, 0);
}

TEST_F(RenderPairsTest, ASecondPairInsideOneIsRefusedUncounted) {
    // Both eyes now try a pair of their own. The outer pair must still be published, and the inner
    // calls leave no trace in the statistics, unlike bad requests, which are counted as refused.
    plugin_.nested_req = &req_;
    EXPECT_EQ(psx_mod_render_stereo(&ctx_, &req_, draw_eye, &plugin_), 1);
    EXPECT_EQ(plugin_.nested_result, 0);
    EXPECT_EQ(stereo().attempts, 1u);
    EXPECT_EQ(stereo().refused, 0u);
}

TEST_F(RenderPairsTest, OverBudgetPairsAreShedUnlessSheddingIsOff) {
    // No pair of guest code fits in a nanosecond: the first sets the average, the rest shed.
    psx_mod_stereo_set_budget_ms(1e-6);
    int published = 0;
    // Each call answers 1 when its pair is published, so the sum counts the pairs: one published
    // and four shed out of five.
    for (int i = 0; i < 5; ++i) published += psx_mod_render_stereo(&ctx_, &req_, draw_eye, &plugin_);
    EXPECT_EQ(published, 1);
    EXPECT_EQ(stereo().shed, 4u);
    EXPECT_EQ(stereo().budget_source, 1u);

    setenv("PSX_STEREO_SHED", "0", 1);
    // The reset also clears the four shed pairs counted so far. The tiny budget is set again after
    // it, so that the variable alone explains why all five pairs are now published.
    render_pass_reset_session();
    psx_mod_stereo_set_budget_ms(1e-6);
    published = 0;
    for (int i = 0; i < 5; ++i) published += psx_mod_render_stereo(&ctx_, &req_, draw_eye, &plugin_);
    EXPECT_EQ(published, 5);
    EXPECT_EQ(stereo().shed, 0u);
}

TEST_F(RenderPairsTest, ABudgetKeyChangeResetsTheShedPolicy) {
    EXPECT_EQ(psx_mod_render_stereo(&ctx_, &req_, draw_eye, &plugin_), 1);
    RenderPassRequest other = req_;
    // The argument is part of what the budget's average is kept for, so going from 1 to 2 starts
    // the average afresh. The explicit reset below then counts as a second one.
    other.argument = 2;
    EXPECT_EQ(psx_mod_render_stereo(&ctx_, &other, draw_eye, &plugin_), 1);
    EXPECT_EQ(stereo().budget_resets, 1u);
    psx_mod_stereo_reset_budget();
    EXPECT_EQ(stereo().budget_resets, 2u);
    // 1000 ms is refused with 0 and changes nothing here; an accepted budget is returned as it was
    // given.
    EXPECT_EQ(psx_mod_stereo_set_budget_ms(1000), 0);
    EXPECT_EQ(psx_mod_stereo_set_budget_ms(12.5), 12.5);
}

TEST_F(RenderPairsTest, ACapturePairReadsBothEyesBackAndAShortDestinationRunsNothing) {
    const RenderPassRequest req{16, 0, 0, 0, 4, 2};
    CaptureEye left{&plugin_, 0}, right{&plugin_, 1};
    // Four by two pixels of four bytes each for two eyes is 64 bytes. A size of 63 has to be
    // refused before any eye runs.
    std::vector<uint8_t> dest(4 * 2 * 8, 0);
    EXPECT_EQ(psx_mod_render_capture_rgba_pair(&ctx_, &req, capture_eye, &left, &right, dest.data(), dest.size() - 1),
              0);
    EXPECT_EQ(plugin_.draws[0] + plugin_.draws[1], 0);
    EXPECT_EQ(fake_gl().begins, 0);

    EXPECT_EQ(psx_mod_render_capture_rgba_pair(&ctx_, &req, capture_eye, &left, &right, dest.data(), dest.size()), 1);
    EXPECT_EQ(plugin_.draws[0], 1);
    EXPECT_EQ(plugin_.draws[1], 1);
    // The left eye's pixels fill the first half and the right eye's the second, so the first and
    // last bytes tell whether the two halves are in order.
    EXPECT_EQ(dest.front(), 'L');
    EXPECT_EQ(dest.back(), 'R');
    EXPECT_EQ(fake_gl().publishes, 0) << "a capture pair is not shown";
    EXPECT_EQ(fake_gl().staged, 0u);
}

TEST_F(RenderPairsTest, PlanRefusalsLeavePlansUnchanged) {
    uint32_t phases[16];
    // Unlike a pair attempt, a refused plan leaves this counter where it was.
    const uint64_t counter0 = render_pass_plan_counter();
    // Each case spoils one thing, save the last, whose arguments and status are fine and which
    // fails because no source frames have been seen.
    const struct {
        const char* name;
        uint32_t frames, offset, capacity;
        int gl_status;
    } cases[] = {
        {"frames 0", 0, 0, 16, 0},   {"frames 9", 9, 0, 16, 0},
        {"offset 9", 1, 9, 16, 0},   {"capacity 0", 1, 0, 0, 0},
        {"no blending", 1, 0, 16, PSX_RT_GL_UNAVAILABLE},
        {"nothing to plan without a source interval", 1, 0, 16, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_gl().status = c.gl_status;
        EXPECT_EQ(psx_mod_render_pass_plan(c.frames, c.offset, phases, c.capacity), 0);
        EXPECT_EQ(passes().plans, 0u);
    }
    EXPECT_EQ(render_pass_plan_counter(), counter0);
}

TEST_F(RenderPairsTest, PluginSwitchesTakeOnlyTheirValues) {
    // For these two switches a value of 2 is refused with 0, and 1 is accepted.
    EXPECT_EQ(psx_mod_set_render_pass_flip(2), 0);
    EXPECT_EQ(psx_mod_set_render_pass_flip(1), 1);
    EXPECT_EQ(psx_mod_set_stereo_presentation(2), 0);
    EXPECT_EQ(psx_mod_set_stereo_presentation(1), 1);
    EXPECT_EQ(fake_gl().presentation, 1);
    // The local pair uses the same presentation setting as stereo, so it replaces the 1 set just
    // before with 2.
    EXPECT_EQ(psx_mod_set_local_pair_presentation(1), 1);
    EXPECT_EQ(fake_gl().presentation, 2);
    EXPECT_EQ(psx_mod_set_render_pass_netplay(1), 1);
    EXPECT_EQ(render_pass_netplay_enabled(), 1);
    // Outside a pass the pose, view and span calls do nothing.
    EXPECT_EQ(g_psx_render_pass_active, 0u);
    EXPECT_EQ(psx_mod_render_view_offset(1, 2, 3), 0);
    EXPECT_EQ(psx_mod_run_guest_span(&ctx_, 0x80010000u, 0x80010010u), 0);
}

TEST_F(RenderPairsTest, ALocalViewOutsideVramIsRefusedAsArguments) {
    const RenderPassRequest req{16, 0, 1000, 0, 25, 8};
    // The null user is never read: 1000 + 25 passes VRAM's width of 1024, so the request is
    // refused before capture_eye could run. It counts both as a local attempt and as an argument
    // refusal.
    EXPECT_EQ(psx_mod_render_local_view(&ctx_, &req, capture_eye, nullptr), 0);
    const RenderPassStats st = passes();
    EXPECT_EQ(st.argument_refused, 1u);
    EXPECT_EQ(st.local_attempts, 1u);
    EXPECT_STREQ(st.last_failure.reason, "arguments");
}

} // namespace
