// Render-pass-driven blending set up from a plugin's option, and one frame's passes with the
// cross-fade fall-back; the option values come from a plan lookup the test installs.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "frontend/session/mod_presentation.h"
#include "machine/cpu/cpu_state.h"
#include "modrt/hooks/mod_guest_access.h"
#include "render_gl/passes/render_pass_rate.h"
#include "render_gl/passes/render_transaction.h"
#include "render_pass_guest_fixture.h"
#include "support/render_pass_gl_fake.h"

namespace {

// The options of the pretended plan, keyed "package/feature/option". Being a local static, the map
// is built at its first use.
std::map<std::string, std::string>& plan_options() {
    static std::map<std::string, std::string> options;
    return options;
}

// Leaves value alone when the option is missing; the false result is what tells the caller so.
bool lookup(const std::string& package, const std::string& feature, const std::string& option, std::string& value) {
    const auto it = plan_options().find(package + "/" + feature + "/" + option);
    if (it == plan_options().end()) return false;
    value = it->second;
    return true;
}

class ModOptionValue : public ::testing::Test {
  protected:
    // The map outlives each test, so it is emptied here, or options from an earlier test would
    // answer in the next.
    void SetUp() override { plan_options().clear(); }
    // Taking the lookup out returns to the state "no plan resolved", which the first check of the
    // test below relies on.
    void TearDown() override { VAVAdadizV4::mod_runtime_set_option_lookup(nullptr); }
};

TEST_F(ModOptionValue, AnswersOnlyFromAResolvedPlanAndOnlyWhatFits) {
    char buffer[16];
    // Old text in the buffer shows that a failed query clears it, so a caller who ignores the
    // result does not read a former value.
    std::strcpy(buffer, "stale");
    plan_options()["p/f/o"] = "60";
    // The option is already in the map, but no lookup is installed yet, so it cannot be reached.
    EXPECT_EQ(psx_mod_option_value("p", "f", "o", buffer, sizeof buffer), 0) << "no plan resolved";
    EXPECT_STREQ(buffer, "");

    VAVAdadizV4::mod_runtime_set_option_lookup(lookup);
    // With the terminating zero, 15 characters fill the buffer of 16 exactly. Sixteen do not fit,
    // and the value is refused whole instead of being cut, since a shortened number would be a
    // different one.
    plan_options()["p/f/fifteen"] = std::string(15, '7');
    plan_options()["p/f/sixteen"] = std::string(16, '7');
    plan_options()["p/f/empty"] = "";
    const struct {
        const char* option;
        int result;
        const char* value;
    } cases[] = {{"o", 1, "60"}, {"fifteen", 1, "777777777777777"}, {"sixteen", 0, ""}, {"empty", 0, ""},
                 {"missing", 0, ""}};
    for (const auto& c : cases) {
        std::strcpy(buffer, "stale");
        EXPECT_EQ(psx_mod_option_value("p", "f", c.option, buffer, sizeof buffer), c.result) << c.option;
        EXPECT_STREQ(buffer, c.value) << c.option;
    }
    // A missing name, a size of 0 and a null buffer each give 0; in the last two cases there is no
    // room even for the terminating zero.
    EXPECT_EQ(psx_mod_option_value(nullptr, "f", "o", buffer, sizeof buffer), 0);
    EXPECT_EQ(psx_mod_option_value("p", "f", "o", buffer, 0), 0);
    EXPECT_EQ(psx_mod_option_value("p", "f", "o", nullptr, 16), 0);
}

// Adds a guest machine and the installed lookup to the option fixture. The base has to be set up
// first and taken down last, because it owns the option map and the lookup that the rest uses.
class RenderPassRate : public ModOptionValue {
  protected:
    void SetUp() override {
        ModOptionValue::SetUp();
        VAVAdadizV4::mod_runtime_set_option_lookup(lookup);
        vdz_test::start_render_pass_machine(&ctx_, &entry_);
    }
    void TearDown() override {
        // The GL side and the session outlive a test, so both are reset here, before the lookup
        // goes.
        psx::gl::render_pass_set_gl_side(nullptr);
        render_pass_reset_session();
        ModOptionValue::TearDown();
    }
    CPUState ctx_{};
    uint32_t entry_ = 0;
};

// Anything but digits from start to end counts as no rate, and 0 then stands for the display's own
// rate: "120fps" does not become 120. A leading zero does not mean octal, so "0144" is 144.
// Activation succeeds with either outcome.
TEST_F(RenderPassRate, TheOptionGivesTheRateOnlyAsPlainDigits) {
    const struct {
        const char* value; // null: the plan has no such option
        uint32_t rate;
    } cases[] = {{"120", 120}, {"display", 0}, {"120fps", 0}, {"0144", 144}, {"", 0}, {"-60", 0}, {nullptr, 0}};
    for (const auto& c : cases) {
        plan_options().clear();
        if (c.value) plan_options()["pkg/blend/rate"] = c.value;
        // Clears the settings of the previous case, which could otherwise satisfy the checks
        // below.
        psx::frontend::mod_presentation_reset();
        EXPECT_EQ(psx_mod_activate_render_pass_rate("pkg", "blend", "rate", 1), 1) << (c.value ? c.value : "none");
        const auto& mp = psx::frontend::mod_presentation();
        EXPECT_TRUE(mp.interpolation);
        EXPECT_EQ(mp.interpolation_rate, (int)c.rate) << (c.value ? c.value : "none");
        EXPECT_EQ(mp.interpolation_blend, 2) << "hold";
        EXPECT_EQ(mp.interpolation_source, 1) << "guest frame flips";
    }
    // A rate the setter refuses is the result.
    plan_options()["pkg/blend/rate"] = "30";
    EXPECT_EQ(psx_mod_activate_render_pass_rate("pkg", "blend", "rate", 0), 0);
    EXPECT_EQ(psx_mod_activate_render_pass_rate("pkg", "blend", "rate", 2), 0) << "flip shown must be 0 or 1";
    // Without a package name the option is not consulted, so the 30 still in the plan does no harm
    // and the rate is 0, the display's.
    EXPECT_EQ(psx_mod_activate_render_pass_rate(nullptr, "blend", "rate", 0), 1) << "no names: the display's rate";
}

// Stands in for the guest's drawing: counts each pass in the int behind user and reports success.
int count_calls(CPUState*, void* user, int32_t) {
    ++*static_cast<int*>(user);
    return 1;
}

// Each bad request is a fresh copy of the good one with one field changed, so the refusal is due
// to that field alone. The size field must match the request's 20 bytes, and the pass count, width
// and height must not be 0.
TEST_F(RenderPassRate, BadFrameRequestsDrawNothing) {
    int calls = 0;
    const PsxRenderPassFrameRequest good{20, 1, 0, 0, 0, 320, 240};
    PsxRenderPassFrameRequest bad = good;
    bad.size = 19;
    EXPECT_EQ(psx_mod_render_pass_frame(&ctx_, &bad, count_calls, &calls), 0);
    bad = good;
    bad.pass_count = 0;
    EXPECT_EQ(psx_mod_render_pass_frame(&ctx_, &bad, count_calls, &calls), 0);
    bad = good;
    bad.w = 0;
    EXPECT_EQ(psx_mod_render_pass_frame(&ctx_, &bad, count_calls, &calls), 0);
    bad = good;
    bad.h = 0;
    EXPECT_EQ(psx_mod_render_pass_frame(&ctx_, &bad, count_calls, &calls), 0);
    EXPECT_EQ(psx_mod_render_pass_frame(nullptr, &good, count_calls, &calls), 0);
    EXPECT_EQ(psx_mod_render_pass_frame(&ctx_, nullptr, count_calls, &calls), 0);
    EXPECT_EQ(psx_mod_render_pass_frame(&ctx_, &good, nullptr, &calls), 0);
    EXPECT_EQ(calls, 0);
    // The statistics show that the refusal comes before a pass is even attempted, not merely
    // before the callback runs.
    RenderPassStats st{};
    render_pass_get_stats(&st);
    EXPECT_EQ(st.pass_attempts, 0u);
}

// Activation leaves the blend on hold, 2. When the GL side reports a status other than 0 the
// frame's passes cannot run and the blend becomes 1, the cross-fade. It is chosen anew at each
// frame: a second failure stays at 1, and the first frame that works again returns to 2.
TEST_F(RenderPassRate, PassesThatCannotRunFallBackToTheAdaptiveCrossfade) {
    plan_options()["pkg/blend/rate"] = "120";
    ASSERT_EQ(psx_mod_activate_render_pass_rate("pkg", "blend", "rate", 1), 1);
    const PsxRenderPassFrameRequest request{20, 1, 0, 0, 0, 320, 240};
    int calls = 0;
    const struct {
        int gl_status;
        int blend;
    } steps[] = {{0, 2}, {2, 1}, {2, 1}, {0, 2}, {3, 1}};
    for (const auto& s : steps) {
        // The status is set before the frame is requested, since it decides how that frame's
        // passes end.
        vdz_test::fake_render_pass_gl().status = s.gl_status;
        psx_mod_render_pass_frame(&ctx_, &request, count_calls, &calls);
        EXPECT_EQ(psx::frontend::mod_presentation().interpolation_blend, s.blend) << s.gl_status;
    }
}

} // namespace
