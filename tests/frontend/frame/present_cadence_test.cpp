// Cadence decisions over a measured panel. The panel refresh comes in through
// PSX_HOST_REFRESH_HZ, read once per process, so each case runs in a child; the window
// lives on SDL's dummy video driver.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frame_test_support.h"
#include "platform/platform.h"
#include "gpu/video_timing.h"
#include "machine/core/host_time.h"
#include "render_gl/present/frame_pacer.h"
#include "startup/session_values.h"

namespace {

using namespace psx::frontend;

// Runs only in a child process. The cadence log and the printed line on stdout are what the parent
// compares, and a failed ASSERT returns before either, so the child then shows a bad exit status
// and no result.
void measure_and_log(bool pal) {
    frame_test::fresh_session(false);
    ASSERT_TRUE(psx::platform::video_start()) << psx::platform::last_error();
    psx::platform::Window* window = psx::platform::window_create("cadence", 320, 240, true);
    ASSERT_NE(window, nullptr) << psx::platform::last_error();
    set_host_window(window);
    // The PAL interval must be in place before the refresh call, which weighs the panel against
    // the guest's rate. A 60 Hz panel is then reported as no match; left at NTSC's 59.94 Hz it
    // would be adopted as the pacing rate.
    if (pal) present_cadence().guest_interval_ms = present_cadence().pacer_interval_ms = kPalFrameMs;
    refresh_host_display_cadence(1, 1);
    log_present_cadence();
    // One line carries both answers, so a case can match the pair or, as the PAL one does, only
    // its "owns=0" tail.
    std::printf("swap=%d owns=%d\n", present_effective_swap_interval(), psx_present_vsync_owns_cadence());
    // The host lets go of the window before it is destroyed, so it never holds a dead pointer.
    set_host_window(nullptr);
    psx::platform::window_destroy(window);
    psx::platform::video_stop();
}

// The DISABLED_ prefix keeps these out of an ordinary run. They mean something only when a parent
// starts them by name with the environment of its case.
TEST(CadenceChild, DISABLED_Ntsc) { measure_and_log(false); }
TEST(CadenceChild, DISABLED_Pal) { measure_and_log(true); }

struct CadenceCase {
    const char* what;
    const char* child;
    std::vector<std::string> env;
    std::vector<std::string> lines; // each must appear in the child's output
};

// A panel close to the guest's rate moves the pacing to the panel: 1000 / 60 = 16.6667 ms in place
// of 1000 / 59.94 = 16.6834 ms. At 144 Hz the guest's 16.6834 ms stays, and swaps are still
// synchronized although vsync does not own the clock.
const CadenceCase kCases[] = {
    {"NTSC on 60 Hz: the driver's vsync keeps time",
     "CadenceChild.DISABLED_Ntsc",
     {"PSX_HOST_REFRESH_HZ=60"},
     {"vavadadiz: sync-to-host-refresh: pacing to 60.0 Hz panel (16.6667 ms/frame)\n",
      "vavadadiz: present cadence: driver vsync (60.0 Hz panel; wall-clock cap 16.6667 ms/frame)\n",
      "swap=1 owns=1\n"}},
    {"NTSC on 144 Hz: synchronized swaps, the pacer keeps time",
     "CadenceChild.DISABLED_Ntsc",
     {"PSX_HOST_REFRESH_HZ=144"},
     {"vavadadiz: host panel 144.0 Hz does not match guest cadence; keeping 59.94 Hz pacing\n",
      "vavadadiz: present cadence: wall-clock pacer (16.6834 ms/frame); synchronized swaps on 144 Hz panel\n",
      "swap=1 owns=0\n"}},
    {"PAL on 60 Hz: the pacer keeps 50 Hz",
     "CadenceChild.DISABLED_Pal",
     {"PSX_HOST_REFRESH_HZ=60"},
     {"vavadadiz: host panel 60.0 Hz does not match guest cadence; keeping 50.00 Hz pacing\n", "owns=0\n"}},
    {"under WSL the driver's vsync is not used",
     "CadenceChild.DISABLED_Ntsc",
     {"PSX_HOST_REFRESH_HZ=60", "WSL_DISTRO_NAME=Debian"},
     {"vavadadiz: present cadence: wall-clock pacer (16.6667 ms/frame); driver vsync off (under WSL)\n",
      "swap=0 owns=0\n"}},
    {"WSL, but the driver is trusted",
     "CadenceChild.DISABLED_Ntsc",
     {"PSX_HOST_REFRESH_HZ=60", "WSL_INTEROP=/run/WSL/1_interop", "PSX_TRUST_DRIVER_VSYNC=1"},
     {"swap=1 owns=1\n"}},
};

TEST(PresentCadence, DecisionsOverMeasuredPanels) {
    for (const CadenceCase& c : kCases) {
        const auto child = frame_test::run_child_test(c.child, c.env);
        EXPECT_EQ(child.exit_status, 0) << c.what << "\n" << child.out << child.err;
        // A plain search: the order of the lines is not checked and other output is allowed.
        for (const std::string& line : c.lines)
            EXPECT_NE(child.out.find(line), std::string::npos) << c.what << ": missing " << line << "in\n" << child.out;
    }
}

// The refresh line the child logs for the dummy display's own measure.
std::string measured_line(const std::vector<std::string>& env) {
    const auto child = frame_test::run_child_test("CadenceChild.DISABLED_Ntsc", env);
    // The first prefix in this list that occurs wins, not the first in the output. The result runs
    // up to the newline, without it.
    for (const char* start : {"vavadadiz: host refresh", "vavadadiz: host panel", "vavadadiz: sync-to-host"}) {
        const size_t at = child.out.find(start);
        if (at != std::string::npos) return child.out.substr(at, child.out.find('\n', at) - at);
    }
    // This text does not begin with the log prefix, which is how the caller recognises a child
    // that logged no refresh.
    return "no refresh line in:\n" + child.out + child.err;
}

TEST(PresentCadence, ARefreshOverrideThatIsNotPositiveKeepsTheMeasure) {
    const std::string measured = measured_line({});
    // rfind from position 0 is a starts-with test. Without it, children that all failed the same
    // way could return equal texts and pass.
    ASSERT_EQ(measured.rfind("vavadadiz: ", 0), 0u) << measured;
    for (const char* value : {"0", "-60", "sixty"})
        EXPECT_EQ(measured_line({std::string("PSX_HOST_REFRESH_HZ=") + value}), measured) << value;
}

TEST(PresentCadence, WithoutAWindowNothingIsMeasured) {
    frame_test::fresh_session(false);
    ::testing::internal::CaptureStdout();
    refresh_host_display_cadence(1, 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(present_cadence().host_refresh_hz, 0.0);
}

TEST(PresentCadence, NetplayPacingTakesSwapsAwayAndNamesThePacer) {
    frame_test::fresh_session(false);
    // Panel and pacer agree at 60 Hz, so a rate mismatch is not the reason for the zeros below.
    present_cadence().host_refresh_hz = 60;
    present_cadence().pacer_interval_ms = 1000.0 / 60;
    psx::startup::session_values().netplay_pacing = true;
    EXPECT_EQ(present_effective_swap_interval(), 0);
    EXPECT_EQ(psx_present_vsync_owns_cadence(), 0);
    ::testing::internal::CaptureStdout();
    log_present_cadence();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "vavadadiz: present cadence: wall-clock pacer (16.6667 ms/frame)\n");
    // Session and cadence are process-wide, so a changed session is replaced before the next test.
    frame_test::fresh_session(true);
}

TEST(PresentCadence, VsyncOffOrVariableRefreshNeverOwnsTheCadence) {
    for (int mode : {0, 2}) {
        frame_test::fresh_session(false);
        psx::startup::session_values().vsync_mode = mode;
        // The panel matches the NTSC guest exactly, which leaves the vsync mode as the tested
        // difference.
        present_cadence().host_refresh_hz = 59.94;
        EXPECT_EQ(psx_present_vsync_owns_cadence(), 0) << mode;
        EXPECT_EQ(present_effective_swap_interval(), 0) << mode;
    }
    frame_test::fresh_session(true);
}

TEST(PresentCadence, TheGuestGoingPalMovesThePacerTo20Ms) {
    psx_video_timing_set_pal(0);
    frame_test::fresh_session(true);
    sync_guest_cadence_to_video_standard(); // NTSC, as the pacer already is: nothing to say
    ::testing::internal::CaptureStdout();
    psx_video_timing_set_pal(1);
    sync_guest_cadence_to_video_standard();
    // The second call finds nothing changed. The captured output holds the line once, so only a
    // change is logged.
    sync_guest_cadence_to_video_standard();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "vavadadiz: guest video standard PAL: pacing 50.00 Hz\n");
    EXPECT_EQ(present_cadence().guest_interval_ms, 20.0);
    EXPECT_EQ(present_cadence().pacer_interval_ms, 20.0);
    psx_video_timing_set_pal(0);
    frame_test::fresh_session(true);
}

TEST(PresentCadence, AModsFixedRateIsNotMovedByTheVideoStandard) {
    psx_video_timing_set_pal(0);
    frame_test::fresh_session(true);
    present_cadence().fixed_pacing = true;
    // 1000 / 30 = 33.3333 ms, far from the 20 ms that the switch to PAL would otherwise set.
    present_cadence().guest_interval_ms = present_cadence().pacer_interval_ms = 1000.0 / 30;
    psx_video_timing_set_pal(1);
    sync_guest_cadence_to_video_standard();
    EXPECT_DOUBLE_EQ(present_cadence().pacer_interval_ms, 1000.0 / 30);
    psx_video_timing_set_pal(0);
    frame_test::fresh_session(true);
}

// A pacer far behind starts again from now and counts what it gave up; one a little behind
// catches up and gives up nothing. Read against the clock before and after the call.
TEST(FramePacer, ARestartCountsTheTimeGivenUp) {
    const uint64_t f = psx_host_perf_frequency();
    // Deadlines and losses are in counter ticks: at 1,000,000,000 ticks a second, one interval is
    // 1,000,000.
    const uint64_t interval = f / 1000; // 1 ms
    FramePacer pacer{};
    frame_pacer_wait(&pacer, 1.0);
    EXPECT_EQ(pacer.lost_ticks, 0u) << "the first wait starts the pacer";
    uint64_t before = psx_host_perf_counter();
    // Moving the deadline back fakes a late frame without sleeping.
    pacer.deadline = before - 2 * interval;
    frame_pacer_wait(&pacer, 1.0);
    EXPECT_EQ(pacer.lost_ticks, 0u) << "two intervals late is caught up";
    before = psx_host_perf_counter();
    pacer.deadline = before - 100 * interval;
    frame_pacer_wait(&pacer, 1.0);
    const uint64_t after = psx_host_perf_counter();
    // The loss is the time from the old deadline to the moment of the restart. That moment lies
    // between the two clock reads, so the loss is at least 100 intervals and at most 100 intervals
    // plus the length of the call.
    EXPECT_GE(pacer.lost_ticks, 100 * interval);
    EXPECT_LE(pacer.lost_ticks, after - (before - 100 * interval));
    EXPECT_GE(pacer.deadline, before + interval) << "restarted from now";
    frame_pacer_reset(&pacer);
    EXPECT_GE(pacer.lost_ticks, 100 * interval) << "a reset keeps the total";
}

} // namespace
