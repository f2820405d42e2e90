// The host frame's dynamic-resolution step with the stand-in renderer and a clock that the
// test moves by hand.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "frontend/frame/host_frame.h"
#include "frontend/video/dynres_step.h"
#include "startup/session_values.h"
#include "support/temp_dir.h"
#include "video_double.h"

namespace {

using namespace psx::frontend;

constexpr uint64_t kFrameUs = 16683;

std::string status() {
    char buffer[2048];
    psx_dynres_status_json(buffer, sizeof buffer);
    return buffer;
}

std::string member(const std::string& json, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    const size_t at = json.find(key);
    if (at == std::string::npos) return "<missing>";
    const size_t start = at + key.size();
    size_t end = start;
    if (json[start] == '"')
        end = json.find('"', start + 1) + 1;
    else
        while (end < json.size() && json[end] != ',') ++end;
    return json.substr(start, end - start);
}

void frame(uint64_t after_us = kFrameUs) {
    video_test::fake().now_us += after_us;
    dynres_frame_step();
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class DynresStep : public ::testing::Test {
  protected:
    void start(const std::vector<std::pair<std::string, std::string>>& env = {}) {
        video_test::fresh(env);
        resolution_configure(ResolutionConfig{});
        session_internal_resolution();
        testing::internal::CaptureStdout();
        dynres_setup();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(g_dynres);
    }
    void TearDown() override { dynamic_resolution_reset(); }
};

TEST_F(DynresStep, TheFirstStepNeitherTracesNorSamples) {
    vdz_test::TempDir dir;
    const std::string path = (dir.path() / "trace.csv").string();
    start({{"PSX_DYNRES_TRACE", path}});
    ASSERT_EQ(psx_dynres_force(3), 3); // a step waiting to be reported
    frame();
    EXPECT_EQ(member(status(), "windows"), "0");
    EXPECT_EQ(read_file(path), "t_s,level,load,late,vblank_hz,decision\n");

    frame(20000);
    EXPECT_EQ(member(status(), "samples"), "1");
    const std::string text = read_file(path);
    const std::string header = "t_s,level,load,late,vblank_hz,decision\n";
    ASSERT_EQ(text.rfind(header, 0), 0u) << text;
    // The step cost 2 ms on the stand-in's clock; the interval is the 20 ms since the first step.
    const std::string line = text.substr(header.size());
    EXPECT_NE(line.find(",3,,,,step 4->3 2.00 ms interval 20.00 ms\n"), std::string::npos) << line;
    EXPECT_EQ(member(status(), "last_interval_ms"), "20.000");
}

TEST_F(DynresStep, AWindowResizeHoldsOnceForOneSecond) {
    start();
    frame(); // primes
    frame(); // the game was entered: a 5 s hold; the first size is only noted
    EXPECT_EQ(member(status(), "hold"), "\"game entry\"");
    // Frame by frame: one long interval would be a gap, a hold of its own.
    for (int i = 0; i < 330; ++i) frame(); // the entry hold is over
    EXPECT_EQ(member(status(), "hold"), "\"\"");
    EXPECT_EQ(member(status(), "hold_s"), "0.00");

    video_test::fake().window_w = 1024;
    video_test::fake().window_h = 768;
    frame();
    EXPECT_EQ(member(status(), "hold"), "\"window resize\"");
    EXPECT_EQ(member(status(), "hold_s"), "1.00");
    for (int i = 0; i < 30; ++i) frame(); // 30 x 16.683 ms
    EXPECT_EQ(member(status(), "hold_s"), "0.50"); // not held again at the same size
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(member(status(), "hold"), "\"\"");
    EXPECT_EQ(member(status(), "hold_s"), "0.00");
}

TEST_F(DynresStep, TheFirstObservedSizeIsNoResize) {
    start();
    video_test::fake().game_started = false; // "boot": no hold of its own
    frame();
    frame();
    EXPECT_EQ(member(status(), "hold"), "\"boot\"");
    EXPECT_EQ(member(status(), "hold_s"), "0.00");
}

TEST_F(DynresStep, ASaveStateLoadHoldsTwoSecondsOverAnotherReason) {
    start();
    video_test::fake().fast_forward = true;
    frame();
    frame();
    EXPECT_EQ(member(status(), "hold"), "\"fast-forward\"");
    EXPECT_EQ(member(status(), "hold_s"), "1.00");
    dynres_note_savestate_loaded();
    frame();
    EXPECT_EQ(member(status(), "hold"), "\"savestate load\"");
    EXPECT_EQ(member(status(), "hold_s"), "2.00");
    frame();
    EXPECT_EQ(member(status(), "hold"), "\"fast-forward\""); // the pending hold is used once
}

TEST_F(DynresStep, ASaveStateLoadRaisesOnlyAShorterHold) {
    start();
    frame();
    dynres_note_savestate_loaded();
    frame(); // game entry holds 5 s; the load names the reason but keeps the longer hold
    EXPECT_EQ(member(status(), "hold"), "\"savestate load\"");
    EXPECT_EQ(member(status(), "hold_s"), "5.00");
}

TEST_F(DynresStep, BlockedFramesAreSampledAsSkippedAndCloseNoWindow) {
    start();
    video_test::fake().display_blocked = true;
    frame();
    frame();
    frame();
    const std::string s = status();
    EXPECT_EQ(member(s, "samples"), "2");
    EXPECT_EQ(member(s, "windows"), "0");
    EXPECT_EQ(member(s, "held_windows"), "0"); // nothing had been measured to drop
    EXPECT_EQ(member(s, "hold"), "\"FMV or no display\"");
}

TEST_F(DynresStep, TheRenderThreadStartingChangesTheControllerInCharge) {
    start();
    frame();
    video_neighbours().render_thread_active = [] { return 1; };
    frame();
    const std::string s = status();
    EXPECT_EQ(s.rfind("\"mode\":\"render_thread\"", 0), 0u) << s;
    EXPECT_EQ(member(s, "floor"), "3");
    // The entry reason came first; the new controller is held at least 1 s.
    EXPECT_EQ(member(s, "hold"), "\"game entry\"");
    EXPECT_EQ(member(s, "descent_armed"), "1");
}

} // namespace

namespace {

class HostFrameDynres : public DynresStep {
  protected:
    void SetUp() override {
        psx::startup::session_values_reset();
        psx::startup::session_values().headless = true;
        host_frame_reset();
        frame_neighbours().pacer_wait = [](double) {};
    }
    void TearDown() override {
        DynresStep::TearDown();
        psx::startup::session_values_reset();
        host_frame_reset();
    }
};

TEST_F(HostFrameDynres, EveryVblankAfterTheFirstSamplesWithTheOpenGlPresenter) {
    start();
    psx::startup::session_values().gl_presenter = true;
    for (int i = 0; i < 3; ++i) sdl_vblank_present();
    EXPECT_EQ(member(status(), "samples"), "2");
}

TEST_F(HostFrameDynres, WithoutTheOpenGlPresenterNothingIsSampled) {
    start();
    for (int i = 0; i < 3; ++i) sdl_vblank_present();
    EXPECT_EQ(member(status(), "samples"), "0");
}

} // namespace
