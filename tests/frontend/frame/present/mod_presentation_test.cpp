// The mod-facing presentation setters: what each accepts, what it stores and logs, and the
// widescreen projection their values drive.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "debug/server/debug_server.h"
#include "frontend/input/mods/mod_controller_presentation.h"
#include "frontend/present/present_cadence.h"
#include "gpu/renderer.h"
#include "modrt/plan/mod_runtime.h"
#include "present_test_support.h"

namespace {

using namespace psx::frontend;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// Calls the mod setters with values inside and outside their ranges and checks what becomes of
// them. An accepted request returns 1 and is stored, in many cases with a line on stdout; a
// refused one returns 0, leaves the stored value alone and in many cases explains itself on
// stderr. The stored values live in process-wide state that the fixture resets before and after a
// test, and a session reset inside a test drops a mod's requests. The projection tests go one step
// further and record what a refresh passes to the GTE and the widescreen layer.
class ModPresentation : public ::testing::Test {
  protected:
    void SetUp() override { present_test::fresh(true); }
    void TearDown() override { present_test::fresh(true); }
};

// A requested aspect, the expected return value and the complete log line, newline included.
struct AspectCase {
    uint32_t w, h;
    int accepted;
    const char* line;
};

TEST_F(ModPresentation, FixedAspectsNoNarrowerThanFourThirdsWithTermsUpTo99) {
    // 5:4 is 1.25 and so narrower than 4:3 at about 1.333. 100:9 is wide enough but has a term
    // above 99, and 0:3 has a zero term. 4:3 itself is the narrowest aspect accepted.
    const AspectCase cases[] = {
        {16, 9, 1, "vavadadiz: mod selected fixed display aspect 16:9\n"},
        {5, 4, 0, "vavadadiz: mod rejected invalid display aspect 5:4\n"},
        {4, 3, 1, "vavadadiz: mod selected fixed display aspect 4:3\n"},
        {100, 9, 0, "vavadadiz: mod rejected invalid display aspect 100:9\n"},
        {0, 3, 0, "vavadadiz: mod rejected invalid display aspect 0:3\n"},
        {21, 9, 1, "vavadadiz: mod selected fixed display aspect 21:9\n"},
    };
    int want_w = 4, want_h = 3;
    for (const auto& c : cases) {
        CaptureStdout();
        CaptureStderr();
        EXPECT_EQ(psx_mod_set_fixed_display_aspect(c.w, c.h), c.accepted) << c.w << ":" << c.h;
        // Both captures are ended in each pass, since the test library allows one active capture
        // per stream.
        const std::string out = GetCapturedStdout(), err = GetCapturedStderr();
        // The line must appear on the stream that fits the outcome, and the other stream must stay
        // empty.
        EXPECT_EQ(c.accepted ? out : err, c.line);
        EXPECT_EQ(c.accepted ? err : out, "");
        if (c.accepted) want_w = static_cast<int>(c.w), want_h = static_cast<int>(c.h);
        // A rejection keeps the aspect accepted before it.
        EXPECT_EQ(mod_presentation().aspect_w, want_w);
        EXPECT_EQ(mod_presentation().aspect_h, want_h);
    }
}

TEST_F(ModPresentation, AdaptiveAspectWithAndWithoutAnUpperLimit) {
    CaptureStdout();
    // A pair of zeros asks for no upper limit, and the limit is then stored as 0.
    EXPECT_EQ(psx_mod_set_adaptive_display_aspect(0, 0), 1);
    EXPECT_EQ(GetCapturedStdout(),
              "vavadadiz: mod selected adaptive display aspect (initial 4:3, fit to window, no upper aspect limit)\n");
    EXPECT_TRUE(mod_presentation().adaptive_aspect);
    EXPECT_EQ(mod_presentation().adaptive_max_w, 0);
    CaptureStdout();
    EXPECT_EQ(psx_mod_set_adaptive_display_aspect(21, 9), 1);
    EXPECT_EQ(GetCapturedStdout(),
              "vavadadiz: mod selected adaptive display aspect (initial 4:3, range 4:3 through 21:9)\n");
    CaptureStderr();
    // The limit may not be narrower than 4:3, where the adaptive range begins. The refusal leaves
    // the earlier 21:9 in force.
    EXPECT_EQ(psx_mod_set_adaptive_display_aspect(5, 4), 0);
    EXPECT_EQ(GetCapturedStderr(), "vavadadiz: mod rejected invalid adaptive display aspect 5:4\n");
    EXPECT_EQ(mod_presentation().adaptive_max_w, 21);
    // A fixed aspect turns adaptive off.
    CaptureStdout();
    EXPECT_EQ(psx_mod_set_fixed_display_aspect(16, 9), 1);
    // Called for its effect of ending the capture; the text was checked in another test.
    GetCapturedStdout();
    EXPECT_FALSE(mod_presentation().adaptive_aspect);
}

TEST_F(ModPresentation, NativeVblankRateKeepsVsyncAt60TurnsItOffAboveAndRejects59) {
    auto& session = psx::startup::session_values();
    session.vsync_mode = 1;
    CaptureStdout();
    EXPECT_EQ(psx_mod_set_native_vblank_rate(60), 1);
    EXPECT_EQ(GetCapturedStdout(), "vavadadiz: mod selected native guest VBlank pacing at 60 FPS (16.6667 ms/frame)\n");
    // 60 is the highest rate shown to leave vsync as it was; the 120 below switches it off.
    EXPECT_EQ(session.vsync_mode, 1);
    EXPECT_TRUE(present_cadence().fixed_pacing);
    // 1000 / 60 is 16.6667 ms. The tolerance allows for the rounding of the division.
    EXPECT_NEAR(present_cadence().pacer_interval_ms, 1000.0 / 60, 1e-9);

    CaptureStdout();
    EXPECT_EQ(psx_mod_set_native_vblank_rate(120), 1);
    EXPECT_EQ(GetCapturedStdout(), "vavadadiz: mod selected native guest VBlank pacing at 120 FPS (8.3333 ms/frame)\n");
    EXPECT_EQ(session.vsync_mode, 0);
    EXPECT_EQ(mod_runtime_vsync_forced_off(), 1);

    CaptureStderr();
    EXPECT_EQ(psx_mod_set_native_vblank_rate(59), 0);
    EXPECT_EQ(GetCapturedStderr(), "vavadadiz: mod rejected invalid native VBlank rate 59 FPS\n");
    // The refused 59 must not disturb the pacing, so the interval is still that of 120, about
    // 8.3333 ms.
    EXPECT_NEAR(present_cadence().pacer_interval_ms, 1000.0 / 120, 1e-9);
    CaptureStderr();
    EXPECT_EQ(psx_mod_set_native_vblank_rate(1001), 0);
    GetCapturedStderr();

    // The 120 above has already turned vsync off. Turning it on again lets the check below show
    // that the uncapped rate turns it off too.
    session.vsync_mode = 1;
    CaptureStdout();
    EXPECT_EQ(psx_mod_set_native_vblank_rate(0), 1);
    EXPECT_EQ(GetCapturedStdout(), "vavadadiz: mod selected uncapped native guest VBlank pacing\n");
    EXPECT_EQ(session.vsync_mode, 0);
    // An interval of 0 means that there is nothing to wait for.
    EXPECT_EQ(present_cadence().pacer_interval_ms, 0.0);
}

TEST_F(ModPresentation, TheFirstSessionsPacingComesBackAtTheNextSession) {
    auto& session = psx::startup::session_values();
    // This has to come before the reset, because the first reset records the current values as the
    // baseline to return to.
    session.vsync_mode = 1;
    mod_presentation_session_reset(); // the first session start takes the baseline
    CaptureStdout();
    // Changes the interval and turns vsync off, which gives the second reset something to undo.
    psx_mod_set_native_vblank_rate(120);
    GetCapturedStdout();
    mod_presentation_session_reset();
    EXPECT_EQ(session.vsync_mode, 1);
    EXPECT_FALSE(present_cadence().fixed_pacing);
    // The stock interval is 1000 / 59.94, about 16.683 ms, and not the 16.667 ms of an even 60.
    EXPECT_NEAR(present_cadence().pacer_interval_ms, 1000.0 / 59.94, 1e-9);
}

TEST_F(ModPresentation, FrameInterpolationAtTheDisplayRefreshSelectsOpenGlAndVsyncOff) {
    auto& session = psx::startup::session_values();
    // Start from another backend, so that the 1 expected below must come from the setter.
    session.renderer_backend = 0;
    CaptureStdout();
    // A rate of 0 asks to follow the display's own refresh instead of a fixed number.
    EXPECT_EQ(psx_mod_set_frame_interpolation(0), 1);
    EXPECT_EQ(GetCapturedStdout(),
              "vavadadiz: mod selected display-refresh presentation-only temporal blending; guest timing remains "
              "stock (no motion vectors)\n");
    EXPECT_EQ(session.renderer_backend, 1);
    EXPECT_EQ(session.vsync_mode, 0);
    EXPECT_TRUE(mod_presentation().interpolation);
    CaptureStderr();
    EXPECT_EQ(psx_mod_set_frame_interpolation(30), 0);
    EXPECT_EQ(GetCapturedStderr(), "vavadadiz: mod rejected invalid interpolated frame rate 30 FPS\n");
}

TEST_F(ModPresentation, InterpolationBlendAndSourceByName) {
    // One capture spans both calls, so the order of the two lines is checked as well.
    CaptureStdout();
    EXPECT_EQ(psx_mod_set_frame_interpolation_blend(2), 1);
    EXPECT_EQ(psx_mod_set_frame_interpolation_source(1), 1);
    EXPECT_EQ(GetCapturedStdout(),
              "vavadadiz: frame-interpolation blend = hold (render passes supply in-between frames)\n"
              "vavadadiz: frame-interpolation source = guest frame flips\n");
    CaptureStderr();
    EXPECT_EQ(psx_mod_set_frame_interpolation_blend(3), 0);
    EXPECT_EQ(psx_mod_set_frame_interpolation_source(2), 0);
    EXPECT_EQ(psx_mod_set_auto_skip_fmv(-1), 0);
    EXPECT_EQ(psx_mod_set_bezel_artwork(""), 0);
    EXPECT_EQ(GetCapturedStderr(),
              "vavadadiz: mod rejected invalid frame-interpolation blend 3\n"
              "vavadadiz: mod rejected invalid frame-interpolation source 2\n"
              "vavadadiz: mod rejected invalid auto-skip-FMV value -1\n"
              "vavadadiz: mod rejected empty bezel artwork path\n");
    // The refused 3 and 2 must leave the values accepted at the top of the test.
    EXPECT_EQ(mod_presentation().interpolation_blend, 2);
    EXPECT_EQ(mod_presentation().interpolation_source, 1);
}

// The two arguments in call order, here a divisor and an instant budget, with the expected return
// value.
struct RequestCase {
    uint32_t a, b;
    int accepted;
};

TEST_F(ModPresentation, DiscSpeedTakesADivisorOrAnInstantBudget) {
    // A divisor above 0 decides alone, up to 1024, and its budget is not judged: 1024 with 77
    // passes. With divisor 0 the budget counts: 256 passes, 300 is too large, and 0 would ask for
    // nothing.
    const RequestCase cases[] = {{2, 0, 1}, {0, 0, 0}, {0, 300, 0}, {0, 256, 1}, {1024, 77, 1}, {1025, 0, 0}};
    for (const auto& c : cases) {
        CaptureStderr();
        EXPECT_EQ(psx_mod_set_disc_speed(c.a, c.b), c.accepted) << c.a << "," << c.b;
        const std::string err = GetCapturedStderr();
        const std::string want = c.accepted ? std::string()
                                            : "vavadadiz: mod rejected disc speed (divisor " + std::to_string(c.a) +
                                                  ", instant budget " + std::to_string(c.b) + ")\n";
        EXPECT_EQ(err, want);
    }
    // The last accepted: divisor 1024, whose budget is not kept.
    EXPECT_EQ(mod_presentation().disc_divisor, 1024);
    // The fourth case had stored a budget of 256, so -1 shows that a later divisor also clears the
    // old budget.
    EXPECT_EQ(mod_presentation().disc_instant_budget, -1);
}

TEST_F(ModPresentation, LoadAccelerationUpTo60ReleaseFrames) {
    // A multiplier of 0 is a request in its own right and is stored as 0. It differs from the -1
    // that the session reset at the end restores.
    EXPECT_EQ(psx_mod_set_load_acceleration(0, 60), 1);
    CaptureStderr();
    EXPECT_EQ(psx_mod_set_load_acceleration(0, 61), 0);
    EXPECT_EQ(GetCapturedStderr(), "vavadadiz: mod rejected load acceleration (multiplier 0, release frames 61)\n");
    CaptureStderr();
    EXPECT_EQ(psx_mod_set_load_acceleration(1025, 0), 0);
    GetCapturedStderr();
    // Neither refusal may store a part of its pair: the first had a valid multiplier and the
    // second a valid number of release frames.
    EXPECT_EQ(mod_presentation().load_multiplier, 0);
    EXPECT_EQ(mod_presentation().load_release_frames, 60);
    mod_presentation_session_reset();
    EXPECT_EQ(mod_presentation().load_multiplier, -1);
}

TEST_F(ModPresentation, ScanlineStrengthOutside0To1KeepsTheStoredOne) {
    psx_video_set_scanlines(1, 0.25f);
    psx_video_set_scanlines(1, 2.0f);
    // A start value outside the valid range shows whether the getter has written anything.
    float strength = -1;
    EXPECT_EQ(psx_video_get_scanlines(&strength), 1);
    EXPECT_FLOAT_EQ(strength, 0.25f);
    // The switch and the strength are judged separately: scanlines go off although the strength
    // passed with it is refused.
    psx_video_set_scanlines(0, -0.5f);
    // The strength is optional for the caller; with a null pointer the on/off state is still
    // returned.
    EXPECT_EQ(psx_video_get_scanlines(nullptr), 0);
}

TEST_F(ModPresentation, SmallRequestsAcceptOnlyTheirRange) {
    for (int n : {-1, 4}) EXPECT_EQ(psx_mod_allow_direct_shortcut(n), 0);
    EXPECT_EQ(psx_mod_allow_direct_shortcut(0), 1);
    EXPECT_EQ(psx_mod_allow_direct_shortcut(3), 1);
    // Each allowed shortcut is one bit, so 0 and 3 give 1 + 8 = 9. The refused -1 and 4 must leave
    // no bit behind.
    EXPECT_EQ(mod_presentation().direct_shortcuts, 0x9u);
    EXPECT_EQ(psx_mod_set_texture_filter(3), 0);
    // -1 means that no mod has overridden the filter, which keeps it apart from filter 0, a valid
    // choice.
    EXPECT_EQ(mod_presentation().texture_filter_override, -1);
    EXPECT_EQ(psx_mod_set_texture_filter(0), 1);
    EXPECT_EQ(gr_texture_filter(), 0); // reaches the renderer backend
    EXPECT_EQ(psx_mod_set_texture_filter(1), 1);
    EXPECT_EQ(gr_texture_filter(), 1);
    EXPECT_EQ(psx_mod_set_texture_filter(2), 1);
    EXPECT_EQ(mod_presentation().texture_filter_override, 2);
    EXPECT_EQ(psx_mod_set_widescreen_hud_size(2), 0);
    EXPECT_EQ(psx_mod_set_widescreen_hud_size(1), 1);
    EXPECT_EQ(psx_debug_window_size(63, 480), 0);
    EXPECT_EQ(psx_debug_window_size(640, 480), 0); // no game window
    // The buffer starts with other text, so the comparison below proves that the call fills it
    // even when it returns 0.
    char text[64] = "x";
    EXPECT_EQ(psx_debug_toggle_key(7, text, sizeof text), 0);
    EXPECT_STREQ(text, "unavailable (debug tools not built)");
    // The requests last for one session, so the shortcut bits and the filter override must both be
    // gone.
    mod_presentation_session_reset();
    EXPECT_EQ(mod_presentation().direct_shortcuts, 0u);
    EXPECT_EQ(mod_presentation().texture_filter_override, -1);
}

uint32_t analog_mode(const void*, void*) { return 1; }

TEST_F(ModPresentation, ControllerRequestsArePortOneOnly) {
    CaptureStderr();
    // Players are counted from 0, so 1 is the second port and is refused even with a valid mode.
    // The next two calls use the right player but pass mode 3 and a missing callback.
    EXPECT_EQ(psx_mod_set_controller_mode_override(1, 1), 0);
    EXPECT_EQ(psx_mod_set_controller_mode_override(0, 3), 0);
    EXPECT_EQ(psx_mod_set_controller_presentation_policy(0, nullptr, nullptr, 1, 1), 0);
    EXPECT_EQ(GetCapturedStderr(),
              "vavadadiz: mod rejected controller-mode override (player 1, mode 1)\n"
              "vavadadiz: mod rejected controller-mode override (player 0, mode 3)\n"
              "vavadadiz: mod rejected controller-presentation policy (player 0, initial mode 1)\n");
    EXPECT_EQ(mod_controller_mode_override(0), -1);
    EXPECT_EQ(psx_mod_set_controller_mode_override(0, 2), 1);
    EXPECT_EQ(mod_controller_mode_override(0), 2);
    // The policy keeps the address and not the value, so the check below compares pointers. The
    // variable must outlive the policy, which the reset near the end removes before it goes out of
    // scope.
    int user = 0;
    EXPECT_EQ(psx_mod_set_controller_presentation_policy(0, analog_mode, &user, 2, 1), 1);
    const ControllerPresentationPolicy* p = mod_controller_policy(0);
    // Stops the test here, because the checks that follow read through the pointer.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->initial_mode, 2);
    EXPECT_TRUE(p->analog_capable);
    EXPECT_EQ(p->user, &user);
    EXPECT_EQ(mod_controller_policy(1), nullptr);
    mod_presentation_session_reset();
    EXPECT_EQ(mod_controller_policy(0), nullptr);
    EXPECT_EQ(mod_controller_mode_override(0), -1);
}

// The projection refresh through doubles of the GTE and the widescreen layer.
struct Pushes {
    std::vector<std::vector<int>> ws; // aspect w, h, sprite tags, hud squash, mode
    // The pairs sent to the GTE, oldest first, so back() is the latest.
    std::vector<std::pair<int, int>> gte;
    // Not a ratio the code under test could want, so an untouched value is easy to tell from a
    // pushed one.
    std::pair<int, int> fov{0, 0};
    // This and the next two fields are inputs: a test sets them, and the doubles below return them
    // when asked.
    int started = 0;
    int netplay = 0;
    int split = 0;
};
Pushes g_p;
void gte_aspect(int32_t w, int32_t h) { g_p.gte.emplace_back(w, h); }
void fov(int32_t n, int32_t d) { g_p.fov = {n, d}; }
void ws_configure(int w, int h, uint32_t anchor, int squash, int mode) {
    // The anchor goes into a vector of int, so an address from 0x80000000 up turns negative.
    // Expected values need the same cast to match.
    g_p.ws.push_back({w, h, static_cast<int>(anchor), squash, mode});
}
int started() { return g_p.started; }
int netplay() { return g_p.netplay; }
int split() { return g_p.split; }
// Fixed answers for the last two neighbours, which no test here varies.
int zero() { return 0; }
int one() { return 1; }

class Projection : public ModPresentation {
  protected:
    void SetUp() override {
        ModPresentation::SetUp();
        g_p = Pushes{};
        // The doubles are matched to the members by position. Several share one signature, so
        // swapping two of them, such as netplay and split, would still compile and answer the
        // wrong question.
        projection_neighbours() =
            ProjectionNeighbours{gte_aspect, fov, ws_configure, started, netplay, split, zero, one};
    }
};

TEST_F(Projection, TheWidescreenWaitsFor4By3UntilTheGameStartsThenProjects) {
    CaptureStdout();
    psx_mod_set_fixed_display_aspect(16, 9);
    GetCapturedStdout();
    refresh_widescreen_projection();
    ASSERT_EQ(g_p.ws.size(), 1u);
    // 16:9 has been selected, yet plain 4:3 in mode 0 is pushed, since the game has not started.
    // The wish is remembered through ws_deferred.
    EXPECT_EQ(g_p.ws[0], (std::vector<int>{4, 3, 0, 0, 0}));
    EXPECT_TRUE(mod_presentation().ws_deferred);
    refresh_widescreen_projection(); // still waiting: nothing more
    psx_ws_set_native_wide(0);
    EXPECT_EQ(g_p.ws.size(), 1u);

    // The started flag alone pushes nothing; the call on the next line is what ends the wait and
    // applies 16:9.
    g_p.started = 1;
    widescreen_projection_game_entered();
    ASSERT_EQ(g_p.ws.size(), 2u);
    EXPECT_EQ(g_p.ws[1], (std::vector<int>{16, 9, 0, 0, 1})); // projection
    EXPECT_EQ(g_p.gte.back(), (std::pair<int, int>{16, 9}));
    refresh_widescreen_projection(); // unchanged: nothing pushed
    EXPECT_EQ(g_p.ws.size(), 2u);

    psx_ws_set_native_wide(1);
    ASSERT_EQ(g_p.ws.size(), 3u);
    EXPECT_EQ(g_p.ws[2], (std::vector<int>{16, 9, 0, 0, 2})); // native wide
    // In native wide mode the GTE goes back to 4:3 while the widescreen layer keeps 16:9. In
    // projection mode both are given the wide aspect.
    EXPECT_EQ(g_p.gte.back(), (std::pair<int, int>{4, 3}));
    // Unlike a plain refresh, which pushes nothing when nothing has changed, the setter pushes
    // each time once the wait is over.
    psx_ws_set_native_wide(1); // the same value still pushes again
    EXPECT_EQ(g_p.ws.size(), 4u);
    EXPECT_EQ(psx_ws_get_native_wide(), 1);
}

TEST_F(Projection, FourByThreeIsPlainAndTheProjectionScaleSetsTheFieldOfView) {
    // The game counts as started, so mode 0 below comes from the 4:3 aspect and not from a
    // deferred start.
    g_p.started = 1;
    ProjectionConfig config;
    config.projection_scale = 1.2345;
    config.sprite_anchor_addr = 0x800F0000u; // handed over as the address, not as a flag
    set_projection_config(config);
    refresh_widescreen_projection();
    ASSERT_EQ(g_p.ws.size(), 1u);
    EXPECT_EQ(g_p.ws[0], (std::vector<int>{4, 3, static_cast<int>(0x800F0000u), 0, 0}));
    EXPECT_EQ(g_p.fov, (std::pair<int, int>{1235, 1000})); // 1234.5 + 0.5, whole part
    config.projection_scale = 1.0;
    set_projection_config(config);
    refresh_widescreen_projection();
    // A scale of exactly 1 is passed as 1/1 and not as 1000/1000.
    EXPECT_EQ(g_p.fov, (std::pair<int, int>{1, 1}));
}

TEST_F(Projection, ANetplayVerticalSplitWidensTheProjectionToTwoHalves) {
    g_p.started = 1;
    // The split view needs the netplay and split answers here, and the case also sets the two
    // config flags below.
    g_p.netplay = 1;
    g_p.split = 1;
    ProjectionConfig config;
    config.vertical_split_viewport = true;
    config.projection_renderer = true;
    set_projection_config(config);
    CaptureStdout();
    psx_mod_set_fixed_display_aspect(16, 9);
    GetCapturedStdout();
    refresh_widescreen_projection();
    ASSERT_EQ(g_p.ws.size(), 1u);
    // Two 16:9 halves side by side are 2 x 16 = 32 wide at the same height of 9, and the mode is
    // still projection.
    EXPECT_EQ(g_p.ws[0], (std::vector<int>{32, 9, 0, 0, 1}));
}

} // namespace
