// Dynamic resolution set-up, forcing and status through the stand-in renderer (ceiling 4,
// 240 reference lines).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.h"
#include "video_double.h"

namespace {

using namespace psx::frontend;

// Runs the start sequence in its required order and returns what dynres_setup prints. The floor
// goes into the configuration first, then the session settles its scale, and only then can the
// range be worked out.
std::string setup_log(int32_t dynres_min) {
    ResolutionConfig config;
    config.dynres_min = dynres_min;
    resolution_configure(config);
    session_internal_resolution();
    // Capture begins after session_internal_resolution, which can print a line of its own that
    // would spoil the exact comparisons.
    testing::internal::CaptureStdout();
    dynres_setup();
    return testing::internal::GetCapturedStdout();
}

std::string status() {
    char buffer[2048];
    const int n = psx_dynres_status_json(buffer, sizeof buffer);
    EXPECT_GT(n, 0);
    // A length at or above the buffer size would mean truncated text, and searches in it could
    // fail for the wrong reason.
    EXPECT_LT(n, static_cast<int>(sizeof buffer));
    return buffer;
}

// Each test begins with an empty environment. A test that needs variables calls fresh again with
// them before setup_log. The reset afterwards keeps g_dynres and an open trace file from reaching
// the next test.
class DynamicResolution : public ::testing::Test {
  protected:
    void SetUp() override { video_test::fresh(); }
    void TearDown() override { dynamic_resolution_reset(); }
};

TEST_F(DynamicResolution, A720FloorUnderCeilingFourRuns) {
    // The floor is 720 / 240 = 3x and the ceiling 4x is 4 x 240 = 960 lines. The level starts at
    // the ceiling.
    EXPECT_EQ(setup_log(720), "vavadadiz: dynamic resolution on: 3x..4x (720..960 lines)\n");
    EXPECT_TRUE(g_dynres);
    int active = 0, level = 0, floor = 0, ceiling = 0;
    psx_dynres_summary(&active, &level, &floor, &ceiling);
    EXPECT_EQ(active, 1);
    EXPECT_EQ(level, 4);
    EXPECT_EQ(floor, 3);
    EXPECT_EQ(ceiling, 4);
}

TEST_F(DynamicResolution, AFloorAtTheCeilingIsInert) {
    int32_t four_x = 0;
    ASSERT_EQ(psx_ir_parse("4x", &four_x), 1);
    EXPECT_EQ(setup_log(four_x), "vavadadiz: dynamic resolution inert (floor = ceiling): 4x..4x (960..960 lines)\n");
    EXPECT_FALSE(g_dynres);
}

TEST_F(DynamicResolution, AFloorAboveTheCeilingIsLimitedToIt) {
    // 2160 lines would be 9x, which is cut to the ceiling of 4x and so leaves no range to move in.
    EXPECT_EQ(setup_log(2160), "vavadadiz: dynamic resolution inert (floor = ceiling): 4x..4x (960..960 lines)\n");
}

TEST_F(DynamicResolution, TheEnvironmentFloorComesBeforeGameToml) {
    video_test::fresh({{"PSX_DYNRES_MIN", "native"}});
    // The word native gives a floor of 1x; the configured 720 would have given 3x.
    EXPECT_EQ(setup_log(720), "vavadadiz: dynamic resolution on: 1x..4x (240..960 lines)\n");
}

TEST_F(DynamicResolution, ABadEnvironmentFloorFallsBackToGameToml) {
    video_test::fresh({{"PSX_DYNRES_MIN", "huge"}});
    EXPECT_EQ(setup_log(480), "vavadadiz: dynamic resolution on: 2x..4x (480..960 lines)\n");
}

TEST_F(DynamicResolution, ForcingTwoStepsTheRendererAtOnce) {
    video_test::fresh({{"PSX_DYNRES_FORCE", "2"}, {"PSX_DYNRES_MIN", "2x"}});
    EXPECT_EQ(setup_log(720), "vavadadiz: dynamic resolution on: 2x..4x (480..960 lines)\n");
    // Setup itself sends the forced level to the renderer, with no frame step in between.
    ASSERT_EQ(video_test::fake().steps.size(), 1u);
    EXPECT_EQ(video_test::fake().steps[0], 2);
}

TEST_F(DynamicResolution, ForcingTurnsAnInertRangeOn) {
    video_test::fresh({{"PSX_DYNRES_FORCE", "2"}});
    // 720 lines ask for 3x, which the ceiling cuts to 2x. Floor and ceiling are then equal, a
    // range that is inert unless a level is forced.
    video_test::fake().ceiling = 2;
    video_test::fake().scale = 2;
    EXPECT_EQ(setup_log(720), "vavadadiz: dynamic resolution on: 2x..2x (480..480 lines)\n");
    EXPECT_TRUE(g_dynres);
    ASSERT_EQ(video_test::fake().steps.size(), 1u);
    EXPECT_EQ(video_test::fake().steps[0], 2);
}

TEST_F(DynamicResolution, ForcingWhileOffChangesNothing) {
    video_test::fake().ceiling = 0;
    setup_log(720);
    EXPECT_EQ(psx_dynres_force(2), -1);
    EXPECT_TRUE(video_test::fake().steps.empty());
}

TEST_F(DynamicResolution, ForcingAppliesTheClampedLevel) {
    setup_log(720);
    EXPECT_EQ(psx_dynres_force(1), 3); // below the floor
    // The level starts at 4, so the clamped 3 is a real change and reaches the renderer.
    EXPECT_EQ(video_test::fake().steps, std::vector<int>{3});
    EXPECT_EQ(psx_dynres_force(3), 3); // already there: no second step
    EXPECT_EQ(video_test::fake().steps, std::vector<int>{3});
}

TEST_F(DynamicResolution, WithoutOpenGlNothingIsLoggedWhenWanted) {
    video_test::fresh({{"PSX_DYNRES", "1"}});
    video_test::fake().backend = 2;
    EXPECT_EQ(setup_log(720), "");
    EXPECT_FALSE(g_dynres);
}

TEST_F(DynamicResolution, AFixedScaleOnOpenGlSaysWhyWhenWanted) {
    // The reason is printed only when the environment asks for dynamic resolution; with 0 the same
    // fixed scale stays silent.
    video_test::fresh({{"PSX_DYNRES", "yes"}});
    video_test::fake().ceiling = 1;
    EXPECT_EQ(setup_log(720),
              "vavadadiz: dynamic resolution off: the internal scale is fixed here (1x, the "
              "high-resolution window, or dual raster)\n");
    video_test::fresh({{"PSX_DYNRES", "0"}});
    video_test::fake().ceiling = 1;
    EXPECT_EQ(setup_log(720), "");
}

TEST_F(DynamicResolution, TheOffStatusHasNoFloorAndNothingBlocked) {
    video_test::fake().ceiling = 0;
    setup_log(720);
    const std::string s = status();
    // rfind from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(s.rfind("\"enabled\":0,\"requested\":0,", 0), 0u) << s;
    EXPECT_NE(s.find("\"floor\":0,"), std::string::npos) << s;
    EXPECT_NE(s.find("\"up_blocked\":{}"), std::string::npos) << s;
    EXPECT_EQ(s.back(), '}');
}

TEST_F(DynamicResolution, TheOnStatusReportsTheFloorAndLines) {
    setup_log(720);
    const std::string s = status();
    EXPECT_NE(s.find("\"enabled\":1,"), std::string::npos) << s;
    EXPECT_NE(s.find("\"ceiling\":4,\"floor\":3,\"level\":4,\"internal_lines\":960,"), std::string::npos) << s;
    EXPECT_NE(s.find("\"last_reason\":\"start\""), std::string::npos) << s;
}

TEST_F(DynamicResolution, TheStatusLengthIsWhatSnprintfReports) {
    setup_log(720);
    char small[16];
    // As with snprintf, the result is the length of the full text, not of the part that fitted.
    // Sixteen bytes hold 15 characters and the terminator.
    const int n = psx_dynres_status_json(small, sizeof small);
    EXPECT_EQ(n, static_cast<int>(status().size()));
    EXPECT_EQ(std::string(small).size(), sizeof small - 1);
}

TEST_F(DynamicResolution, TheTraceFileStartsWithItsHeader) {
    vdz_test::TempDir dir;
    const std::string path = (dir.path() / "dynres.csv").string();
    video_test::fresh({{"PSX_DYNRES_TRACE", path}});
    setup_log(720);
    // The reset has to come before the read, because TearDown runs only after the test body. Setup
    // alone writes no data rows, so the header is the whole file.
    dynamic_resolution_reset(); // closes the file
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "t_s,level,load,late,vblank_hz,decision\n");
}

TEST_F(DynamicResolution, ATracePathThatCannotBeOpenedWritesNothing) {
    vdz_test::TempDir dir;
    // The folder is never created, so opening the file fails. Dynamic resolution must still start.
    const std::string path = (dir.path() / "missing" / "dynres.csv").string();
    video_test::fresh({{"PSX_DYNRES_TRACE", path}});
    EXPECT_EQ(setup_log(720), "vavadadiz: dynamic resolution on: 3x..4x (720..960 lines)\n");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(DynamicResolution, AnAutomaticLiveChangeStartsIt) {
    setup_log(720);
    // Switched off first, so that only the live change can have set g_dynres again.
    dynres_switch_off();
    testing::internal::CaptureStdout();
    EXPECT_EQ(video_resolution_apply_live(-2, true, 0), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("vavadadiz: dynamic resolution on: 3x..4x (720..960 lines)\n"), std::string::npos) << out;
    EXPECT_TRUE(g_dynres);
}

TEST_F(DynamicResolution, AFixedLiveChangeStopsIt) {
    setup_log(720);
    ASSERT_TRUE(g_dynres);
    testing::internal::CaptureStdout();
    EXPECT_EQ(video_resolution_apply_live(720, false, 0), 1);
    // Ends the capture to keep the log out of the test output; the text itself is not checked
    // here.
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(g_dynres);
}

} // namespace
