// The runtime's reports on a scripted performance counter: the readiness receipt, the
// timed exit (in a child), the diagnostics' switches, benchmark window and cadence line,
// and the FPS telemetry.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "debug/timing/video_telemetry.h"
#include "frame_test_support.h"
#include "frontend/frame/fps_telemetry.h"
#include "frontend/frame/frame_steps.h"
#include "frontend/frame/readiness_receipt.h"
#include "frontend/session/runtime_reports.h"
#include "gpu/video_timing.h"
#include "machine/memory/bus_context.h"
#include "machine/seams/frontend.h"
#include "render_gl/present/frame_pacer.h"
#include "render_gl/xr/openxr_layer.h"
#include "savestate/slots/savestate_status.h"
#include "support/temp_dir.h"

namespace {

using namespace psx::frontend;
namespace fs = std::filesystem;

// The scripted counter: it moves only between frames, by g_step ticks.
uint64_t g_clock = 0;
// One million ticks a second with 1000 ticks a frame makes a frame exactly 1 ms, so frame counts
// in these tests can be read as milliseconds.
uint64_t g_frequency = 1000000;
uint64_t g_step = 1000;
// Reading the counter does not advance it. Two reads within one frame give zero elapsed time,
// which is why pacer and render times are expected to be exactly 0.
uint64_t fake_counter() { return g_clock; }
uint64_t fake_frequency() { return g_frequency; }

// These are removed before and after each fixture test, so neither the calling shell nor an
// earlier test can switch a report on. A test that sets another variable needs it listed here.
const char* const kVariables[] = {"PSX_OPENXR_READY_FILE", "PSX_LOAD_SLOT",         "PSX_FRAME_REPORT_MS",
                                  "PSX_EXIT_AFTER_MS",     "PSX_RUNTIME_PERF_DIAG", "PSX_RUNTIME_PERF_DIAG_MS",
                                  "PSX_BENCH_WINDOW",      "PSX_FPS_TELEMETRY",     "PSX_NETPLAY_TIMING"};

// Call this after runtime_reports_reset, as the callers here do, so that the reset cannot undo the
// fake counter.
void scripted_clock() {
    g_clock = 1; // 0 would read as "not counting"
    g_frequency = 1000000;
    g_step = 1000;
    report_neighbours().perf_counter = fake_counter;
    report_neighbours().perf_frequency = fake_frequency;
}

class Reports : public ::testing::Test {
  protected:
    // The environment is cleared before anything is reset, so a switch read during the setup
    // cannot pick up a stale value.
    void SetUp() override {
        for (const char* v : kVariables) unsetenv(v);
        frame_test::fresh_session(true);
        frame_neighbours().sample_headless_pad = [](int32_t) {};
        runtime_reports_reset();
        scripted_clock();
    }
    void TearDown() override {
        for (const char* v : kVariables) unsetenv(v);
        runtime_reports_reset();
        // The PAL setting is global and would otherwise carry over from the PAL test and change
        // the speed factor of a later one.
        psx_video_timing_set_pal(0);
        frame_test::fresh_session(true);
    }
    // The clock moves before the frame body, so frame n runs at tick 1 + n x 1000 with the default
    // step. The time between frames a and b is therefore exactly b - a steps.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            g_clock += g_step;
            sdl_vblank_present_body();
        }
    }
};

// A file that cannot be opened gives an empty string rather than an error, so callers check that
// the file exists or that the text is not empty.
std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The search resumes one character after a match, so overlapping matches would count separately;
// the texts searched for here cannot overlap themselves.
size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(Reports, AnInvalidStartSlotWritesAFailureReceiptOnTheFirstFrame) {
    // One text is a number that is not accepted as a slot, the other starts with a digit but has a
    // letter after it. Both must be rejected as a request instead of being waited for as a load.
    for (const char* slot : {"12", "3x"}) {
        SCOPED_TRACE(slot);
        // The receipt is written once per run, so the second slot text needs the reports' state
        // cleared, and the scripted clock installed again after that.
        runtime_reports_reset();
        scripted_clock();
        vdz_test::TempDir dir;
        const fs::path receipt = dir / "ready.json";
        setenv("PSX_OPENXR_READY_FILE", receipt.c_str(), 1);
        setenv("PSX_LOAD_SLOT", slot, 1);
        // The session is renewed after the variables are set, and the pad sampler is replaced
        // again after the renewal.
        frame_test::fresh_session(true);
        frame_neighbours().sample_headless_pad = [](int32_t) {};
        frames(1);
        ASSERT_TRUE(fs::exists(receipt));
        const std::string text = read_file(receipt);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        const auto j = nlohmann::json::parse(text);
        EXPECT_EQ(j["schema"], 2);
        EXPECT_EQ(j["ready"], 0);
        EXPECT_EQ(j["error"], "state_load_request_invalid");
        EXPECT_EQ(j["frame"], 1);
        EXPECT_EQ(j["openxr"]["running"], 0);
        EXPECT_TRUE(j["savestate"].is_object());
        size_t entries = 0;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            (void)e;
            ++entries;
        }
        EXPECT_EQ(entries, 1u); // no temporary file left beside it
    }
}

// Slot 12 would make a failure receipt due on the first frame, so the unchanged file shows that
// the check for an existing path comes before any write. The message appears once in three frames
// because the refusal also disarms the receipt.
TEST_F(Reports, AReceiptPathThatExistsIsRefusedAndNeverWritten) {
    vdz_test::TempDir dir;
    const fs::path receipt = dir / "ready.json";
    std::ofstream(receipt) << "keep me";
    setenv("PSX_OPENXR_READY_FILE", receipt.c_str(), 1);
    setenv("PSX_LOAD_SLOT", "12", 1);
    ::testing::internal::CaptureStderr();
    frames(3);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "vavadadiz: refusing existing OpenXR readiness path '" + receipt.string() + "'\n");
    EXPECT_EQ(read_file(receipt), "keep me");
    EXPECT_FALSE(readiness_receipt_armed());
}

// An OpenXR session as a double: running and tracking from frame 1, one frame submitted
// per host frame from frame 2 on.
uint64_t g_submitted = 0;
// The struct is cleared first, so fields not set here read as their defaults. The submitted count
// comes from a global so that a test can advance it between frames.
void live_openxr(OpenXrStats* out) {
    *out = OpenXrStats{};
    out->session_generation = 1;
    out->submitted_session_generation = 1;
    out->running = 1;
    out->tracking = 1;
    out->submitted = g_submitted;
}

TEST_F(Reports, WithoutAStartSlotTheReceiptIsReadyOnceTheSessionSubmitsBeyondItsFirstCount) {
    vdz_test::TempDir dir;
    const fs::path receipt = dir / "ready.json";
    setenv("PSX_OPENXR_READY_FILE", receipt.c_str(), 1);
    report_neighbours().openxr_stats = live_openxr;
    // Starting at 7 instead of 0 shows that a count above zero is not enough: the receipt waits
    // until the count rises above the value first seen.
    g_submitted = 7;
    frames(1); // the session's count at first sight is the reference: nothing new yet
    EXPECT_FALSE(fs::exists(receipt));
    g_submitted = 8;
    frames(1);
    ASSERT_TRUE(fs::exists(receipt));
    const auto j = nlohmann::json::parse(read_file(receipt));
    EXPECT_EQ(j["ready"], 1);
    EXPECT_EQ(j["error"], "");
    EXPECT_EQ(j["frame"], 2);
    EXPECT_EQ(j["openxr"]["submitted"], 8);
}

// The save-state service as a double: what it reports as its last operation.
SavestateStatus g_status{};
void scripted_status(SavestateStatus* out) { *out = g_status; }

// Both cases run through the same four frames and differ only in the load's outcome, which moves
// the receipt from frame 4 to frame 3.
struct StartSlotCase {
    int last_ok;          // the load's outcome
    uint64_t write_frame; // the frame whose receipt is written
    int ready;
    const char* error;
};

// The load's result is first visible on frame 3. A failure is written there, and frame 4 must not
// replace it. A success still has the old count of 7 on frame 3, so it waits for the 8 of frame 4.
TEST_F(Reports, AStartSlotLoadIsWaitedForAndItsOutcomeDecidesTheReceipt) {
    const StartSlotCase cases[] = {
        {1, 4, 1, ""},                  // loaded: ready once a frame is submitted after the load
        {0, 3, 0, "state_load_failed"}, // failed: the failure is due at once
    };
    for (const StartSlotCase& c : cases) {
        SCOPED_TRACE(c.last_ok);
        runtime_reports_reset();
        scripted_clock();
        frame_test::fresh_session(true);
        frame_neighbours().sample_headless_pad = [](int32_t) {};
        vdz_test::TempDir dir;
        const fs::path receipt = dir / "ready.json";
        setenv("PSX_OPENXR_READY_FILE", receipt.c_str(), 1);
        setenv("PSX_LOAD_SLOT", "3", 1);
        report_neighbours().openxr_stats = live_openxr;
        report_neighbours().savestate_status = scripted_status;
        g_status = SavestateStatus{};
        // Set to -1 because the zeroed default could be taken for an operation on slot 0.
        g_status.last_slot = -1;
        g_submitted = 7;

        frames(1); // armed; start-up has not said how its request went
        // A null error says that start-up accepted the request, which leaves the outcome to the
        // save-state status.
        openxr_ready_record_load_request(3, nullptr);
        frames(1); // adopted; the load has not happened yet
        // Frames are already running and the request is accepted, yet nothing may be written while
        // the load is still open.
        EXPECT_FALSE(fs::exists(receipt));
        g_status = SavestateStatus{1, 0, c.last_ok, 1, 3};
        frames(1);
        g_submitted = 8;
        frames(1);
        ASSERT_TRUE(fs::exists(receipt));
        const auto j = nlohmann::json::parse(read_file(receipt));
        EXPECT_EQ(j["ready"], c.ready);
        EXPECT_EQ(j["error"], c.error);
        EXPECT_EQ(j["frame"], c.write_frame);
    }
}

// Slot 4 is a valid request, so frame 1 writes nothing and waits to hear from start-up. The
// refusal then settles the matter on frame 2 without waiting for a load, and its text reaches the
// receipt unchanged.
TEST_F(Reports, StartUpsOwnRefusalIsTheReceiptsError) {
    vdz_test::TempDir dir;
    const fs::path receipt = dir / "ready.json";
    setenv("PSX_OPENXR_READY_FILE", receipt.c_str(), 1);
    setenv("PSX_LOAD_SLOT", "4", 1);
    frames(1);
    openxr_ready_record_load_request(4, "state_load_unavailable_netplay");
    frames(1);
    ASSERT_TRUE(fs::exists(receipt));
    const auto j = nlohmann::json::parse(read_file(receipt));
    EXPECT_EQ(j["ready"], 0);
    EXPECT_EQ(j["error"], "state_load_unavailable_netplay");
    EXPECT_EQ(j["frame"], 2);
}

TEST_F(Reports, AnErrorTextWithQuotesStillGivesValidJson) {
    vdz_test::TempDir dir;
    const fs::path receipt = dir / "ready.json";
    setenv("PSX_OPENXR_READY_FILE", receipt.c_str(), 1);
    setenv("PSX_LOAD_SLOT", "4", 1);
    frames(1);
    // Quotes and a newline must be escaped in JSON. Without that the parse below would throw; with
    // it the same text comes back.
    openxr_ready_record_load_request(4, "bad \"slot\"\n");
    frames(1);
    ASSERT_TRUE(fs::exists(receipt));
    const auto j = nlohmann::json::parse(read_file(receipt));
    EXPECT_EQ(j["error"], "bad \"slot\"\n");
}

// The folder does not exist, so each attempt fails and prints one message. Attempts fall on frames
// 1 and 1001: a retry on every frame would give 1001 messages, and giving up after the first would
// give one.
TEST_F(Reports, AnUnwritableReceiptIsRetriedNoSoonerThanASecondLater) {
    vdz_test::TempDir dir;
    const fs::path receipt = dir / "missing-folder" / "ready.json";
    setenv("PSX_OPENXR_READY_FILE", receipt.c_str(), 1);
    setenv("PSX_LOAD_SLOT", "12", 1);
    ::testing::internal::CaptureStderr();
    frames(1000); // 999 ms after the first attempt
    frames(1);    // 1000 ms: the second attempt
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(err, "vavadadiz: cannot publish OpenXR startup receipt '" + receipt.string() + "': "), 2u)
        << err;
}

struct DiagCase {
    const char* text;
    const char* error; // null: accepted
    unsigned interval;
};

// Text that is not a whole number is reported and the default of 5000 stays. A number outside 250
// to 600000 is moved to the nearer limit without a message, so -7 becomes 250. The value 251 shows
// that numbers inside the range are kept as they are.
TEST_F(Reports, TheDiagnosticsIntervalIsClampedAndBadTextKeepsTheDefault) {
    const DiagCase cases[] = {
        {"5s", "vavadadiz: ignoring invalid PSX_RUNTIME_PERF_DIAG_MS='5s'\n", 5000},
        {"", "vavadadiz: ignoring invalid PSX_RUNTIME_PERF_DIAG_MS=''\n", 5000},
        {"100", nullptr, 250},
        {"250", nullptr, 250},
        {"251", nullptr, 251},
        {"900000", nullptr, 600000},
        {"-7", nullptr, 250},
    };
    for (const DiagCase& c : cases) {
        SCOPED_TRACE(c.text);
        runtime_reports_reset();
        scripted_clock();
        setenv("PSX_RUNTIME_PERF_DIAG", "1", 1);
        setenv("PSX_RUNTIME_PERF_DIAG_MS", c.text, 1);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // A single direct call is enough, because the switches are read and announced on the first
        // reported frame.
        host_frame_reports(1);
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.error ? c.error : "");
        EXPECT_EQ(out, "vavadadiz: runtime perf diagnostics enabled: interval=" + std::to_string(c.interval) + " ms\n");
    }
}

// A bad window is dropped on its own: the diagnostics still start with the default interval, and
// their line carries no bench part.
TEST_F(Reports, ABenchWindowNeedsAStartOfOneOrMoreAndALaterEnd) {
    // The texts cover a start of zero, an end equal to or before the start, a missing separator, a
    // missing side and stray letters on either side.
    for (const char* window : {"0:10", "10:10", "10", "10:", ":10", "a:20", "10:2x", "12:5"}) {
        SCOPED_TRACE(window);
        runtime_reports_reset();
        scripted_clock();
        setenv("PSX_RUNTIME_PERF_DIAG", "1", 1);
        setenv("PSX_BENCH_WINDOW", window, 1);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        host_frame_reports(1);
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, std::string("vavadadiz: ignoring invalid PSX_BENCH_WINDOW='") + window +
                           "' (expected start:end, start >= 1, end > start)\n");
        EXPECT_EQ(out, "vavadadiz: runtime perf diagnostics enabled: interval=5000 ms\n");
    }
}

TEST_F(Reports, ABenchWindowPrintsOneLineAtItsEndCoveringItsFrames) {
    setenv("PSX_RUNTIME_PERF_DIAG", "1", 1);
    // The longest interval keeps the cadence line out of this run of 500 ms.
    setenv("PSX_RUNTIME_PERF_DIAG_MS", "600000", 1);
    setenv("PSX_BENCH_WINDOW", "100:400", 1);
    ::testing::internal::CaptureStdout();
    // The run goes on for 100 frames past the window's end, so a line printed again after frame
    // 400 would be counted.
    frames(500);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(count_of(out, "[BENCH]"), 1u) << out;
    EXPECT_NE(out.find("vavadadiz: runtime perf diagnostics enabled: interval=600000 ms, bench=100:400\n"),
              std::string::npos);
    // 300 frames of 1 ms each, all of it guest work (the counter moves only between frames).
    EXPECT_NE(out.find("[BENCH] window=100:400 frames=300 wall_ms=300.000 guest_work_ms=300.000 pacer_ms=0.000 "),
              std::string::npos)
        << out;
}

TEST_F(Reports, TheCadenceLineComesOncePerIntervalWithRatesPerSecond) {
    setenv("PSX_RUNTIME_PERF_DIAG", "1", 1);
    setenv("PSX_RUNTIME_PERF_DIAG_MS", "250", 1);
    ::testing::internal::CaptureStdout();
    // The run ends before frame 501, where a second interval would be complete, so exactly one
    // line is due.
    frames(300);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Baseline at frame 1; at frame 251 250 ms have passed over 250 frames: 1000 Hz, and
    // guest work filled all of it.
    EXPECT_EQ(count_of(out, "vavadadiz: runtime cadence: "), 1u) << out;
    EXPECT_NE(out.find("vavadadiz: runtime cadence: guest=1000.00 Hz, "), std::string::npos) << out;
    // Work is given in milliseconds per second of run time, so 1000.0 means that guest work took
    // the whole interval.
    EXPECT_NE(out.find("; work guest=1000.0 pacer=0.0 autocapture=0.0 provider_poll=0.0 ms/s, "), std::string::npos)
        << out;
    EXPECT_EQ(count_of(out, "vavadadiz: VR pairs="), 0u); // no OpenXR activity
}

TEST_F(Reports, AnNtscGameAtFullSpeedShowsOnePointZeroZero) {
    setenv("PSX_FPS_TELEMETRY", "1", 1);
    // The ratio gives the rate: 59940 ticks a second / 1000 ticks a frame = 59.94 frames a second,
    // printed as 59.9.
    g_frequency = 59940; // 1000 ticks a frame: exactly 59.94 frames per second
    ::testing::internal::CaptureStderr();
    // At frame 60 only 59 frames or about 0.984 s have passed, less than a second, so the first
    // line waits for frame 61.
    frames(61); // the window opens at frame 1; frame 61 is 60 frames and 1.001 s later
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[FPS] game: 59.9 fps (1.00x) | frames: 60\n");
}

TEST_F(Reports, APalGameAtFiftyFramesIsFullSpeedAndTheToggleSwitchesItOff) {
    setenv("PSX_FPS_TELEMETRY", "1", 1);
    // The factor is relative to the video standard: 50 frames a second is 1.00x for PAL, but would
    // be about 0.83x against the NTSC rate of 59.94.
    psx_video_timing_set_pal(1);
    g_frequency = 50000;
    ::testing::internal::CaptureStderr();
    // At 50000 ticks a second a frame takes 20 ms, so frame 51 is exactly one second after the
    // window opened at frame 1.
    frames(51);
    fps_telemetry_toggle();
    // These 200 frames last four seconds, long enough for further lines if the toggle had not
    // switched the telemetry off.
    frames(200);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[FPS] game: 50.0 fps (1.00x) | frames: 50\n");
    EXPECT_FALSE(fps_telemetry_on());
}

TEST_F(Reports, TheFrameReportPrintsFramesAndRatesPerInterval) {
    setenv("PSX_FRAME_REPORT_MS", "500", 1);
    ::testing::internal::CaptureStdout();
    frames(1001);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(count_of(out, "vavadadiz: frame report every 500 ms\n"), 1u);
    // Start at frame 1; reports at frames 501 and 1001, 500 frames in 500 ms each.
    EXPECT_NE(out.find("vavadadiz: frames=501 elapsed_ms=500 fps=1000.0 avg_fps=1000.0 emu_busy=100.0% "
                       "render_busy=0.0% "),
              std::string::npos)
        << out;
    // Both frames and elapsed_ms count from the start of the run, not from the last report: the
    // second line says 1001 and 1000 although its interval covers 500 frames.
    EXPECT_NE(out.find("vavadadiz: frames=1001 elapsed_ms=1000 fps=1000.0 avg_fps=1000.0 "), std::string::npos) << out;
}

// Beside the rates, the totals a watcher of the run differences: half the frames presented
// here, the game started and no boot turbo, no sound device.
TEST_F(Reports, TheFrameReportTotalsTheFramesThatReachedTheScreen) {
    setenv("PSX_FRAME_REPORT_MS", "500", 1);
    psx::debug::video_telemetry_reset();
    // The pacer is shared by the whole process, so its lost ticks are cleared here; a leftover
    // from an earlier test would show up as pacer_lost_us.
    frame_pacer_shared()->lost_ticks = 0;
    fntrace_restore_game_started(1);
    ::testing::internal::CaptureStdout();
    for (int i = 1; i <= 501; ++i) {
        frames(1);
        // The even frames 2 to 500 give 250 presents. Each is recorded after its frame body has
        // run, so the report made within frame 501 sees exactly those.
        if (i % 2 == 0) psx_video_telemetry_present_at(1, 1000u * i);
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The game-started mark is global, so it is put back before the checks.
    fntrace_restore_game_started(0);
    EXPECT_NE(out.find("vavadadiz: frame totals: vblanks=501 presents=250 elapsed_us=500000 pacer_wait_us=0 "
                       "pacer_lost_us=0 game_started=1 boot_turbo=0 load_acceleration=0 audio_fill_ms=0.0 audio_underruns=0 "
                       "audio_drops=0 audio_pushed=0 audio_pulled=0\n"),
              std::string::npos)
        << out;
}

// Child: the timed exit on the scripted counter.
TEST(ReportsChild, DISABLED_ExitsAfterTheTime) {
    // This is a plain test because the Reports fixture would remove the PSX_EXIT_AFTER_MS that the
    // parent passes in, so the setup is repeated by hand. The DISABLED_ prefix keeps it out of an
    // ordinary run, where the parent test starts it by name.
    frame_test::fresh_session(true);
    frame_neighbours().sample_headless_pad = [](int32_t) {};
    runtime_reports_reset();
    scripted_clock();
    // Ten frames reach 4.5 ms after the first one, well past the limit of 1 ms, so the loop can
    // finish only if the exit does not happen.
    for (int i = 0; i < 10; ++i) {
        g_clock += 500; // half a millisecond a frame
        sdl_vblank_present_body();
    }
    // Printed only when the process outlives the loop; the parent checks that this text is absent.
    std::printf("still running\n");
}

TEST(ReportsTimedExit, ExitsWithZeroOnceTheTimeIsReached) {
    // The exit ends the whole process, so it has to happen in a child, whose status and output can
    // then be examined.
    const auto child = frame_test::run_child_test("ReportsChild.DISABLED_ExitsAfterTheTime", {"PSX_EXIT_AFTER_MS=1"});
    EXPECT_EQ(child.exit_status, 0) << child.err;
    // Frame 1 starts the clock; frame 3 is 1 ms later.
    EXPECT_NE(child.out.find("vavadadiz: will exit after 1 ms (PSX_EXIT_AFTER_MS)\n"
                             "vavadadiz: PSX_EXIT_AFTER_MS reached, exiting\n"),
              std::string::npos)
        << child.out;
    EXPECT_EQ(child.out.find("still running"), std::string::npos);
}

} // namespace
