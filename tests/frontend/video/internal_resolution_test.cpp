// Resolution and supersample words, the resolver and the session's scale.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "video_double.h"

namespace {

using namespace psx::frontend;

// One word and the code it parses to. Codes from 2 up are line counts, 1 is native, -1 the
// display, -2 automatic, and a preset Nx is -100 - N, so 32x is -132.
struct WordCase {
    const char* word;
    int accepted;
    int32_t code;
};

TEST(ResolutionWords, PresetsLineCountsAndRejections) {
    // The limits are tried from both sides: 8640 passes and 8641 does not, 32x passes and 33x does
    // not. A bare 2 means two lines, not 2x, and a bare 1 is rejected although native has code 1.
    // Case and leading zeros do not matter, but a trailing space does.
    const WordCase cases[] = {
        {"4K", 1, 2160},  {"4k", 1, 2160},  {"2160", 1, 2160}, {"native", 1, 1}, {"display", 1, -1},
        {"AUTO", 1, -2},  {"720p", 1, 720}, {"1X", 1, -101},   {"32x", 1, -132}, {"8640", 1, 8640},
        {"0720", 1, 720}, {"2", 1, 2},      {"1", 0, 0},       {"0", 0, 0},      {"8641", 0, 0},
        {"", 0, 0},       {"720 ", 0, 0},   {"-1", 0, 0},      {"33x", 0, 0},    {"99999999999", 0, 0},
    };
    for (const WordCase& c : cases) {
        // 12345 lies above the largest line count, so no accepted word could produce it and an
        // untouched value is recognisable.
        int32_t code = 12345;
        EXPECT_EQ(psx_ir_parse(c.word, &code), c.accepted) << c.word;
        EXPECT_EQ(code, c.accepted ? c.code : 12345) << c.word; // a rejection writes nothing
    }
    int32_t code = 7;
    EXPECT_EQ(psx_ir_parse(nullptr, &code), 0);
    EXPECT_EQ(code, 7);
}

// The result is the factor times 1000, with 0 for a rejected word. Digits after the third decimal
// are dropped before the range check, so 4.0001 becomes 4000 and passes, while 4.5 is above the
// limit of 4. A single x may follow the number.
TEST(ResolutionWords, SupersampleInThousandths) {
    const std::pair<const char*, uint32_t> cases[] = {
        {"1.0", 1000},   {"4x", 4000},    {"4.0001", 4000}, {"0.5", 0},      {"4.5", 0},   {"1.5", 1500},
        {"2.25x", 2250}, {"2.25X", 2250}, {"1", 1000},      {"3.999", 3999}, {"1.", 1000}, {"x", 0},
        {".5", 0},       {"1.5xx", 0},    {"101", 0},       {"", 0},         {"2 ", 0},    {"1.0009", 1000},
    };
    for (const auto& [word, milli] : cases) EXPECT_EQ(psx_ss_parse_milli(word), milli) << word;
    EXPECT_EQ(psx_ss_parse_milli(nullptr), 0u);
}

// The codes 1 and -101 both mean a scale of 1 but carry different labels. A line count that is no
// preset, such as 1000, has no label and gives null, which callers must handle.
TEST(ResolutionWords, LabelsComeFromThePresetTable) {
    EXPECT_STREQ(psx_ir_label_for(-101), "1x (Native)");
    EXPECT_STREQ(psx_ir_label_for(1), "Native");
    EXPECT_STREQ(psx_ir_label_for(2160), "4K");
    EXPECT_STREQ(psx_ir_label_for(-1), "Match display");
    EXPECT_STREQ(psx_ir_label_for(-2), "Auto");
    EXPECT_EQ(psx_ir_label_for(1000), nullptr);
}

// Inputs and result of one resolver call. The supersample factor is in thousandths, and a cap of 0
// means no cap.
struct ResolveCase {
    const char* what;
    int32_t request;
    int reference, display, max_scale;
    uint32_t supersample;
    int cap;
    int scale;
};

// Scales worked by hand: ceil(target / reference), capped by the backend's maximum.
TEST(ResolveScale, HandWorkedTable) {
    // Supersampling multiplies the lines before rounding up: 720 x 1.5 = 1080, and 1080 / 240 =
    // 4.5 gives 5. The cap applies to the display's lines only, so 2160 becomes 1080 and also
    // gives 5, while a fixed 2160 ignores a cap of 720 and gives 9. Native stays at 1 even with a
    // factor of 4. A factor of 9 counts as 4, so 720 gives 2880 / 240 = 12.
    const ResolveCase cases[] = {
        {"opengl 1080", 1080, 240, 0, 32, 1000, 0, 5},
        {"opengl 720", 720, 240, 0, 32, 1000, 0, 3},
        {"preset 4x", -104, 240, 0, 32, 1000, 0, 4},
        {"vulkan 1080", 1080, 240, 0, 4, 1000, 0, 4},
        {"supersample 1.5 at 720", 720, 240, 0, 32, 1500, 0, 5},
        {"display 2160 capped at 1080", -1, 240, 2160, 32, 1000, 1080, 5},
        {"auto like display", -2, 240, 1080, 32, 1000, 0, 5},
        {"native", 1, 240, 1080, 32, 4000, 0, 1},
        {"240 lines is native", 240, 240, 0, 32, 1000, 0, 1},
        {"241 lines", 241, 240, 0, 32, 1000, 0, 2},
        {"reference 0 counts as 240", 1080, 0, 0, 32, 1000, 0, 5},
        {"preset above the maximum", -132, 240, 0, 4, 1000, 0, 4},
        {"supersample above 4 is 4", 720, 240, 0, 32, 9000, 0, 12},
        {"display supersampled", -1, 240, 1080, 32, 2000, 0, 9},
        {"huge line count", 8640, 240, 0, 32, 4000, 0, 32},
        {"cap ignores fixed requests", 2160, 240, 0, 32, 1000, 720, 9},
        {"cap below 2", -1, 240, 2160, 32, 1000, 1, 1},
        {"display unknown", -1, 240, 0, 32, 1000, 0, 1},
    };
    for (const ResolveCase& c : cases)
        EXPECT_EQ(
            psx_resolve_internal_scale_ss_cap(c.request, c.reference, c.display, c.max_scale, c.supersample, c.cap),
            c.scale)
            << c.what;
}

class SessionResolution : public ::testing::Test {
  protected:
    void SetUp() override { video_test::fresh(); }
};

// Both configured values, code 1080 and scale 3, are passed over when no request is present; the
// session code becomes 1, which is native.
TEST_F(SessionResolution, WithoutARequestTheSessionIsNativeWhateverGameTomlSays) {
    ResolutionConfig config;
    config.code = 1080;
    config.scale = 3;
    resolution_configure(config);
    session_internal_resolution();
    EXPECT_EQ(session_resolution_code(), 1);
    apply_internal_resolution(1080);
    EXPECT_EQ(internal_scale(), 1);
}

// Code 0 names no resolution. With no configured code to fall back on either, the configured scale
// of 3 is used as it stands.
TEST_F(SessionResolution, ARequestWithCodeZeroOverAnEmptyConfigKeepsTheConfiguredScale) {
    ResolutionConfig config;
    config.scale = 3;
    resolution_configure(config);
    video_test::fake().requests.resolution_present = 1;
    session_internal_resolution();
    EXPECT_EQ(session_resolution_code(), 0);
    apply_internal_resolution(1080);
    EXPECT_EQ(internal_scale(), 3);
}

TEST_F(SessionResolution, ARequestForAutoIsLoggedWithItsLabel) {
    video_test::fake().requests.resolution_present = 1;
    video_test::fake().requests.resolution_code = -2;
    testing::internal::CaptureStdout();
    session_internal_resolution();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "vavadadiz: host enhancements: Internal Resolution Auto\n");
    EXPECT_TRUE(session_resolution_automatic());
}

TEST_F(SessionResolution, AnUnlabelledRequestIsLoggedAsAQuestionMark) {
    video_test::fake().requests.resolution_present = 1;
    // 900 is a usable line count but no preset, so the label lookup has nothing to print.
    video_test::fake().requests.resolution_code = 900;
    testing::internal::CaptureStdout();
    session_internal_resolution();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "vavadadiz: host enhancements: Internal Resolution ?\n");
}

TEST_F(SessionResolution, ALiveChangeOnTheSoftwareRendererNeedsARelaunch) {
    ResolutionConfig config;
    config.renderer = 0;
    resolution_configure(config);
    video_test::fake().backend = 0;
    session_internal_resolution();
    testing::internal::CaptureStdout();
    EXPECT_EQ(video_resolution_apply_live(1080, false, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "vavadadiz: internal resolution change needs a relaunch (live change unavailable)\n");
    // Both start at -1, a value the call does not report, so the checks also show that they were
    // written. Null is accepted for outputs that are not wanted.
    int live = -1, relaunch = -1;
    psx_video_resolution_applied(nullptr, nullptr, &live, &relaunch);
    EXPECT_EQ(live, 0);
    EXPECT_EQ(relaunch, 1);
    EXPECT_EQ(internal_scale(), 1);
    EXPECT_TRUE(video_test::fake().live_sets.empty());
}

TEST_F(SessionResolution, ALiveChangeOnOpenGlStoresTheAppliedCode) {
    // With dynamic resolution out of the way, the log holds exactly the one line compared below.
    video_test::fake().ceiling = 0; // no dynamic resolution
    session_internal_resolution();
    testing::internal::CaptureStdout();
    // 720 x 1.5 = 1080 lines, and 1080 / 240 = 4.5 rounds up to 5.
    EXPECT_EQ(video_resolution_apply_live(720, false, 1500), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "vavadadiz: internal scale 5x (live)\n");
    int32_t code = 0;
    uint32_t ss = 0;
    int relaunch = -1;
    psx_video_resolution_applied(&code, &ss, nullptr, &relaunch);
    EXPECT_EQ(code, 720);
    EXPECT_EQ(ss, 1500u);
    EXPECT_EQ(relaunch, 0);
    EXPECT_EQ(internal_scale(), 5);
}

TEST_F(SessionResolution, ARefusedLiveChangeKeepsTheScale) {
    video_test::fake().live_capable = true;
    session_internal_resolution();
    video_test::fake().live_capable = true;
    auto& n = video_neighbours();
    // The renderer claims it can change live but then refuses. The outcome must match that of a
    // renderer that cannot: answer 0, the relaunch message and the old scale, not the 9x that 2160
    // lines would give.
    n.set_scale_live = [](int) { return 0; };
    testing::internal::CaptureStdout();
    EXPECT_EQ(video_resolution_apply_live(2160, false, 0), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("vavadadiz: internal resolution change needs a relaunch (live change unavailable)\n"),
              std::string::npos);
    EXPECT_EQ(internal_scale(), 1);
}

// Both environment words win over the session's request for 1080, and the start scale is recorded
// from the result.
TEST_F(SessionResolution, TheEnvironmentComesBeforeTheSessionCode) {
    video_test::fresh({{"PSX_INTERNAL_RESOLUTION", "720p"}, {"PSX_SUPERSAMPLE", "2x"}});
    video_test::fake().requests.resolution_present = 1;
    video_test::fake().requests.resolution_code = 1080;
    start_internal_resolution();
    EXPECT_EQ(effective_resolution_request(), 720);
    EXPECT_EQ(current_supersample(), 2000u);
    EXPECT_EQ(internal_scale(), 6); // 720 x 2 = 1440 lines
    EXPECT_EQ(start_scale(), 6);
}

TEST_F(SessionResolution, ARejectedEnvironmentWordChangesNothing) {
    // Each word is just past its limit. Resolution falls back to the session's 720, which is 3x,
    // and supersampling to 1000.
    video_test::fresh({{"PSX_INTERNAL_RESOLUTION", "8641"}, {"PSX_SUPERSAMPLE", "4.5"}});
    video_test::fake().requests.resolution_present = 1;
    video_test::fake().requests.resolution_code = 720;
    start_internal_resolution();
    EXPECT_EQ(effective_resolution_request(), 720);
    EXPECT_EQ(current_supersample(), 1000u);
    EXPECT_EQ(internal_scale(), 3);
}

TEST_F(SessionResolution, TheHostApplierDoesNothingInNetplay) {
    video_test::fake().netplay = true;
    video_test::fake().requests.resolution_present = 1;
    video_test::fake().requests.resolution_code = 1080;
    // The answer is 0 and the renderer is not called, even though a valid request is waiting.
    EXPECT_EQ(host_resolution_apply_live(), 0);
    EXPECT_TRUE(video_test::fake().live_sets.empty());
}

TEST_F(SessionResolution, TheHostApplierAppliesTheRequest) {
    video_test::fake().ceiling = 0;
    video_test::fake().requests.resolution_present = 1;
    video_test::fake().requests.resolution_code = 1080;
    testing::internal::CaptureStdout();
    EXPECT_EQ(host_resolution_apply_live(), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(session_resolution_code(), 1080);
    ASSERT_EQ(video_test::fake().live_sets.size(), 1u);
    // 1080 / 240 = 4.5, rounded up to 5, is sent to the renderer once.
    EXPECT_EQ(video_test::fake().live_sets[0], 5);
}

} // namespace
