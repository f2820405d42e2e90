#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "debug/reports/crash_trace.h"
#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_debug.h"
#include "frame_test_support.h"
#include "gpu/display_state.h"
#include "machine/memory/bus.h"
#include "machine/seams/frontend.h"
#include "support/test_bios_backend.h"

namespace {

using namespace psx::frontend;

class HostFrame : public ::testing::Test {
  protected:
    void SetUp() override { frame_test::fresh_session(true); }
    void TearDown() override {
        gpu_set_vblank_callback(nullptr);
        frame_test::fresh_session(true);
    }
};

std::vector<uint64_t> g_statuses;

uint64_t record_frame(uint64_t value) {
    sdl_vblank_present();
    g_statuses.push_back(host_frame_last_result().status);
    return value;
}

TEST_F(HostFrame, AGuestWaiting120VblanksRuns120HeadlessFramesNonePresented) {
    CPUState ctx{};
    vdz_test::reset_machine(&ctx);
    g_statuses.clear();
    gpu_set_vblank_callback(record_frame);
    vdz_test::LoadedExe exe;
    ASSERT_EQ(vdz_test::load_psx_exe(std::string(VDZ_GUEST_DIR) + "/vblank_wait_120.exe", &exe), "");
    vdz_test::run_guest(&ctx, exe.entry);

    EXPECT_EQ(psx_read_word(0x801F0004), 120u); // the guest's own count of its VBlank interrupts
    EXPECT_EQ(s_frame_count, 120u);
    ASSERT_EQ(g_statuses.size(), 120u);
    for (size_t i = 0; i < g_statuses.size(); ++i)
        EXPECT_EQ(g_statuses[i], kFrameSkipped) << "frame " << i + 1; // no netplay, skipped
}

int32_t g_sampled = -2;
void remember_sample(int32_t pad) { g_sampled = pad; }
int32_t force_start_pressed() { return 0xFFF7; } // active low: Start down

TEST_F(HostFrame, TheRouteOverrideIsTheFramesPadWordAndReachesTheSerialPort) {
    frame_neighbours().route_release_override = force_start_pressed;
    frame_neighbours().sample_headless_pad = remember_sample;
    g_sampled = -2;
    const FrameResult r = sdl_vblank_present_body();
    EXPECT_EQ(r.pad_word, 0xFFF7);
    EXPECT_EQ(g_sampled, 0xFFF7);
    EXPECT_EQ(r.status, kFrameSkipped);
}

TEST_F(HostFrame, WithoutARouteThePadWordIsNegativeAndLiveInputIsSampled) {
    frame_neighbours().sample_headless_pad = remember_sample;
    g_sampled = -2;
    const FrameResult r = sdl_vblank_present_body();
    EXPECT_LT(r.pad_word, 0);
    EXPECT_EQ(g_sampled, r.pad_word);
}

std::vector<double> g_waits;
void record_wait(double ms) { g_waits.push_back(ms); }

TEST_F(HostFrame, AWindowedFramePresentsAfterOnePacerIntervalOf5994Hz) {
    frame_test::fresh_session(false);
    frame_neighbours().pacer_wait = record_wait;
    g_waits.clear();
    const FrameResult r = sdl_vblank_present_body();
    EXPECT_EQ(r.status & kFrameSkipped, 0u);
    ASSERT_EQ(g_waits.size(), 1u);
    EXPECT_DOUBLE_EQ(g_waits[0], 1000.0 / 59.94);
}

TEST_F(HostFrame, EveryBodyCallCountsAFrame) {
    for (int i = 0; i < 3; ++i) sdl_vblank_present();
    EXPECT_EQ(s_frame_count, 3u);
}

// A loaded state's drive boost lasts 180 live frames: each frame counts one off.
TEST_F(HostFrame, EachFrameCountsOneFrameOffTheDrivesPostLoadBoost) {
    cdrom_init(nullptr);
    cdrom_accelerate_after_savestate();
    ASSERT_EQ(cdrom_savestate_boost_vblanks_remaining(), 180);
    for (int i = 0; i < 5; ++i) sdl_vblank_present();
    EXPECT_EQ(cdrom_savestate_boost_vblanks_remaining(), 175);
    for (int i = 0; i < 200; ++i) sdl_vblank_present();
    EXPECT_EQ(cdrom_savestate_boost_vblanks_remaining(), 0);
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(HostFrame, ARenderThreadTheSoftwareBackendCannotStartIsReportedOnceAndFrameGenerationStaysOff) {
    auto& session = psx::startup::session_values();
    session.render_thread_requested = true;
    session.frame_gen_requested = true;
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 4; ++i) sdl_vblank_present();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(count_of(out,
                       "vavadadiz: render thread requested but not started (needs the OpenGL backend without "
                       "netplay, frame interpolation or a 24-bit display)\n"),
              1u);
    EXPECT_EQ(count_of(out, "vavadadiz: Smooth motion (frame generation) needs the render thread; off\n"), 1u);
    EXPECT_EQ(count_of(out, "render thread on"), 0u);
}

TEST_F(HostFrame, TheStackProfileSamplesEvery128thFrame) {
    for (int i = 0; i < 300; ++i) sdl_vblank_present();
    char json[512];
    stack_profile_json(json, sizeof json);
    EXPECT_STREQ(json,
                 "{\"now\":{\"f\":300,\"kb\":0},\"max_kb\":0,\"stride\":128,\"count\":2,"
                 "\"samples\":[{\"f\":128,\"kb\":0},{\"f\":256,\"kb\":0}]}");
}

// Child side of the route test: the route completes with 7 on its fifth boundary.
int g_boundaries = 0;
int g_samples = 0;
int route_done_on_fifth() { return ++g_boundaries == 5 ? 7 : -1; }
void count_sample(int32_t) { ++g_samples; }
void report_at_exit() {
    std::printf("origin=%s samples=%d frame=%llu\n", psx_crash_trace_exit_origin(), g_samples,
                static_cast<unsigned long long>(s_frame_count));
}

TEST(HostFrameChild, DISABLED_RouteCompletesOnTheFifthFrame) {
    frame_test::fresh_session(true);
    frame_neighbours().route_boundary = route_done_on_fifth;
    frame_neighbours().sample_headless_pad = count_sample;
    host_exit_add_thread_stop(report_at_exit);
    for (int i = 0; i < 10; ++i) sdl_vblank_present();
    std::printf("still running\n");
}

TEST_F(HostFrame, ARouteWhoseMarkersCompleteExitsWithItsResultBeforeThatFrameSamplesInput) {
    const auto child = frame_test::run_child_test("HostFrameChild.DISABLED_RouteCompletesOnTheFifthFrame");
    EXPECT_EQ(child.exit_status, 7) << child.out << child.err;
    EXPECT_NE(child.out.find("origin=input_route_markers_complete samples=4 frame=5\n"), std::string::npos)
        << child.out;
    EXPECT_EQ(child.out.find("still running"), std::string::npos);
}

} // namespace
