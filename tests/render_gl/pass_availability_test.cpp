// Which render transactions the GL side can run, and the debug switch that refuses them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "render_gl/passes/pass_availability.h"
#include "render_gl/passes/render_transaction.h"

namespace {

// Asks pass_availability for an answer from a hand-built GlPassConditions, so no GL context is
// created. Each table row starts from all_ready(), changes a few fields and compares the code
// returned: 0 for available, 1, 2 or 6 for the different refusals. The last two tests use
// ask_every_kind() to count refusals while the environment variable and
// gl_renderer_pass_force_refuse change. That switch is state shared by the whole process, so the
// fixture resets it around each test.
GlPassConditions all_ready() {
    // The braces zero every field not set below, dual_cpu_authority among them. That is why a
    // local view is refused with 2 from this otherwise ready state.
    GlPassConditions c{};
    c.context = c.ready = c.hr_fbo = 1;
    c.blending_enabled = c.flip_aware = c.blending_holds_frame = 1;
    c.guest_rate = 60;
    return c;
}

class PassAvailability : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("PSX_RENDER_PASS_REFUSE");
        // The switch's answer is remembered after it has been read, so clearing the variable alone
        // would leave an earlier test's answer in force.
        psx::gl::pass_refuse_forget();
    }
    void TearDown() override { SetUp(); }
};

TEST_F(PassAvailability, EachKindAnswersFromTheRendererState) {
    const struct {
        const char* name;
        int kind;
        // A lambda without captures converts to this plain function pointer, so a row can change
        // several fields at once.
        void (*change)(GlPassConditions&);
        int code;
    } cases[] = {
        {"pass, all ready", PSX_RT_KIND_PASS, [](GlPassConditions&) {}, 0},
        {"pass without blending", PSX_RT_KIND_PASS, [](GlPassConditions& c) { c.blending_enabled = 0; }, 1},
        {"pass, blending suspended", PSX_RT_KIND_PASS, [](GlPassConditions& c) { c.blending_suspended = 1; }, 1},
        {"pass, blending not flip-aware", PSX_RT_KIND_PASS, [](GlPassConditions& c) { c.flip_aware = 0; }, 1},
        {"pass, no guest rate", PSX_RT_KIND_PASS, [](GlPassConditions& c) { c.guest_rate = 0; }, 1},
        {"pass, dual authority", PSX_RT_KIND_PASS, [](GlPassConditions& c) { c.dual_cpu_authority = 1; }, 2},
        {"pass, dual authority with netplay passes", PSX_RT_KIND_PASS,
         [](GlPassConditions& c) { c.dual_cpu_authority = c.netplay_passes = 1; }, 0},
        {"pass, high-resolution windows", PSX_RT_KIND_PASS, [](GlPassConditions& c) { c.hires_window_mode = 1; }, 2},
        {"pass, no frame held", PSX_RT_KIND_PASS, [](GlPassConditions& c) { c.blending_holds_frame = 0; }, 6},
        {"stereo, all ready", PSX_RT_KIND_STEREO, [](GlPassConditions&) {}, 0},
        {"stereo without a surface", PSX_RT_KIND_STEREO, [](GlPassConditions& c) { c.hr_fbo = 0; }, 1},
        {"stereo on a 24-bit display", PSX_RT_KIND_STEREO, [](GlPassConditions& c) { c.depth24 = 1; }, 1},
        {"stereo on a 24-bit display, render thread", PSX_RT_KIND_STEREO,
         [](GlPassConditions& c) { c.depth24 = c.render_thread = 1; }, 0},
        {"stereo, native-wide", PSX_RT_KIND_STEREO, [](GlPassConditions& c) { c.wide = 1; }, 2},
        {"stereo, dual authority", PSX_RT_KIND_STEREO, [](GlPassConditions& c) { c.dual_cpu_authority = 1; }, 2},
        {"stereo, HD textures", PSX_RT_KIND_STEREO, [](GlPassConditions& c) { c.hd_mode = 1; }, 2},
        {"local view without dual authority", PSX_RT_KIND_LOCAL_VIEW, [](GlPassConditions&) {}, 2},
        {"local view, dual authority", PSX_RT_KIND_LOCAL_VIEW, [](GlPassConditions& c) { c.dual_cpu_authority = 1; },
         0},
        {"local view, 24-bit display even on the render thread", PSX_RT_KIND_LOCAL_VIEW,
         [](GlPassConditions& c) { c.dual_cpu_authority = c.depth24 = c.render_thread = 1; }, 1},
        {"local pair, all ready", PSX_RT_KIND_LOCAL_PAIR, [](GlPassConditions&) {}, 0},
        {"local pair, HD textures", PSX_RT_KIND_LOCAL_PAIR, [](GlPassConditions& c) { c.hd_mode = 1; }, 2},
        {"local pair, 24-bit display on the render thread", PSX_RT_KIND_LOCAL_PAIR,
         [](GlPassConditions& c) { c.depth24 = c.render_thread = 1; }, 1},
        {"local pair, no context", PSX_RT_KIND_LOCAL_PAIR, [](GlPassConditions& c) { c.context = 0; }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row keeps one row's change from reaching the next.
        GlPassConditions conditions = all_ready();
        c.change(conditions);
        EXPECT_EQ(psx::gl::pass_availability(c.kind, conditions), c.code);
    }
}

int ask_every_kind() {
    GlPassConditions c = all_ready();
    // Stated again although all_ready() leaves it 0, because the count of 1 in the last test rests
    // on it.
    c.dual_cpu_authority = 0;
    int refused = 0;
    // The comparison binds tighter than +=, so each kind from 0 to 3 adds 1 if refused and 0
    // otherwise.
    for (int kind = 0; kind < 4; ++kind) refused += psx::gl::pass_availability(kind, c) == PSX_RT_GL_REFUSED;
    return refused;
}

TEST_F(PassAvailability, TheRefuseSwitchRefusesEveryKindAndSaysSoOnce) {
    setenv("PSX_RENDER_PASS_REFUSE", "1", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ask_every_kind(), 4);
    // Eight asks in all must still give a single line, since the whole of stderr is compared
    // below.
    EXPECT_EQ(ask_every_kind(), 4);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "vavadadiz: render passes refused by the backend (PSX_RENDER_PASS_REFUSE, debug)\n");
}

TEST_F(PassAvailability, ZeroChangesNothingAndForcingDecidesFirst) {
    setenv("PSX_RENDER_PASS_REFUSE", "0", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ask_every_kind(), 1) << "only the local view, for lack of dual authority";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // Takes effect without a forget, although the answer for "0" has already been read.
    gl_renderer_pass_force_refuse(1);
    EXPECT_EQ(ask_every_kind(), 4);

    psx::gl::pass_refuse_forget();
    setenv("PSX_RENDER_PASS_REFUSE", "1", 1);
    // Forcing 0 must win over the variable's "1": the count stays at 1 instead of 4, and the line
    // about the variable is not printed.
    gl_renderer_pass_force_refuse(0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ask_every_kind(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
