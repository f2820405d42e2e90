/*
 * Calls the frontend's savestate callbacks by hand and checks what follows: the on-screen message,
 * a short hold on the pads, the load count, a fresh pacing deadline, the picture and sound flushes
 * and the post-load probe. Time comes from a fake millisecond clock, and calls into neighbouring
 * modules go to hooks that count or return values set by the test. The fixture installs the shared
 * hooks and zeroes their counters before each test, so a test adds just the ones it needs. The
 * probe tests also change an environment variable and the switch cached from it, and clear both
 * when they finish.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frame_test_support.h"
#include "frontend/frontend_switches.h"
#include "frontend/osd/host_osd.h"
#include "frontend/input/pads/pad_input.h"
#include "frontend/session/replay_control.h"
#include "frontend/frame/post_load_probe.h"
#include "frontend/osd/savestate_notices.h"
#include "render_gl/present/frame_pacer.h"

namespace {

using namespace psx::frontend;

// Time the input guard reads through fake_now. SetUp puts it at 5000, so the tests write later
// moments as 5000 plus the time since the load.
uint64_t g_now_ms = 0;
uint64_t fake_now() { return g_now_ms; }

int g_present_notes = 0;
int g_audio_flushes = 0;
void count_present_note() { ++g_present_notes; }
void count_audio_flush() { ++g_audio_flushes; }

class SavestateNotices : public ::testing::Test {
  protected:
    void SetUp() override {
        frame_test::fresh_session(true);
        savestate_notices_reset();
        replay_control_reset();
        input_guard_set_clock(fake_now);
        notice_neighbours().present_note_state_loaded = count_present_note;
        notice_neighbours().audio_flush = count_audio_flush;
        g_present_notes = g_audio_flushes = 0;
        g_now_ms = 5000;
    }
    void TearDown() override {
        savestate_notices_reset();
        replay_control_reset();
        frame_test::fresh_session(true);
    }
};

// The slot is the zero-based index passed in, while the text counts from one: index 4 reads "Saved
// slot 5". Index 12 gets the quick wording instead of a number.
struct NoticeCase {
    int is_load;
    unsigned slot;
    int ok;
    const char* shown;
};

TEST_F(SavestateNotices, EachResultShowsItsMessageForTwoSecondsWithSlotsCountedFromOne) {
    const NoticeCase cases[] = {
        {0, 12, 1, "Quick saved"},       {0, 0, 0, "Save failed slot 1"}, {0, 4, 1, "Saved slot 5"},
        {0, 12, 0, "Quick save failed"}, {1, 12, 1, "Quick loaded"},      {1, 12, 0, "Quick load failed"},
        {1, 11, 1, "Loaded slot 12"},    {1, 2, 0, "Load failed slot 3"},
    };
    for (const NoticeCase& c : cases) {
        // A 1 ms message goes in first, so a notification that pushes nothing fails the duration
        // check instead of passing on the previous row's leftovers.
        host_osd_push("", 1);
        psx_frontend_on_savestate_notify(c.is_load, c.slot, c.ok);
        EXPECT_EQ(host_osd_last_text(), c.shown) << c.is_load << " " << c.slot << " " << c.ok;
        EXPECT_EQ(host_osd_last_duration_ms(), 2000u);
    }
}

TEST_F(SavestateNotices, ARefusalShowsItsReasonForThreeSeconds) {
    psx_frontend_on_savestate_refused(1, 3, "Save states are unavailable in this game mode");
    EXPECT_EQ(host_osd_last_text(), "Save states are unavailable in this game mode");
    EXPECT_EQ(host_osd_last_duration_ms(), 3000u);
}

struct GuardProbe {
    uint64_t after_ms;
    bool pads_held;
    bool guard;
};

TEST_F(SavestateNotices, AGoodLoadHoldsThePads90MsAndThenOnlyWhileSomethingIsHeld) {
    psx_frontend_on_savestate_notify(1, 2, 1);
    // Nothing is held here, so the guard ends with the hold.
    const GuardProbe probes[] = {
        {0, true, true},
        {89, true, true},
        {90, false, false},
        {699, false, false},
    };
    // The guard is armed once, before the loop, so the rows must run in rising time order. The
    // hold covers 0 to 89 ms and is over at exactly 90.
    for (const GuardProbe& p : probes) {
        g_now_ms = 5000 + p.after_ms;
        EXPECT_EQ(savestate_pads_held(), p.pads_held) << p.after_ms << " ms";
        EXPECT_EQ(savestate_input_guard_active(), p.guard) << p.after_ms << " ms";
    }
}

TEST_F(SavestateNotices, TheGuardWindowsHoldAcrossTheMillisecondCountersWrap) {
    g_now_ms = 0xFFFFFFF0u; // 16 ms before a 32-bit millisecond count wraps
    // A 90 ms hold from here ends at 0x10000004A, which cut to 32 bits is 74. The guard must still
    // see 66 ms as inside the hold and 116 ms as past it.
    savestate_input_guard_arm();
    g_now_ms = 0x100000000ull + 50; // 66 ms later
    EXPECT_TRUE(savestate_pads_held());
    EXPECT_TRUE(savestate_input_guard_active());
    g_now_ms = 0x100000000ull + 100; // 116 ms later, nothing held
    EXPECT_FALSE(savestate_pads_held());
    EXPECT_FALSE(savestate_input_guard_active());
}

TEST_F(SavestateNotices, AFailedLoadOrASaveArmsNoGuard) {
    psx_frontend_on_savestate_notify(1, 2, 0);
    psx_frontend_on_savestate_notify(0, 2, 1);
    // Both calls have run by now, so either of them arming the guard would fail here.
    EXPECT_FALSE(savestate_pads_held());
    EXPECT_FALSE(savestate_input_guard_active());
}

int32_t g_sampled = -2;
void remember_sample(int32_t pad) { g_sampled = pad; }

TEST_F(SavestateNotices, WhileThePadsAreHeldTheFrameSamplesAReleasedPadThenLiveInputAgain) {
    frame_neighbours().sample_headless_pad = remember_sample;
    psx_frontend_on_savestate_notify(1, kQuickSlot, 1);
    g_now_ms = 5000 + 40;
    sdl_vblank_present_body();
    // Pad bits are active low: 0xFFFF has all 16 set, which means no button is pressed.
    EXPECT_EQ(g_sampled, 0xFFFF);
    g_now_ms = 5000 + 120;
    sdl_vblank_present_body();
    // The first frame left 0xFFFF here, so a negative value must come from the second frame's own
    // sample.
    EXPECT_LT(g_sampled, 0); // live input
}

// Bit 3, Start, is the one clear bit, so it alone reads as pressed.
int32_t force_start_pressed() { return 0xFFF7; }

TEST_F(SavestateNotices, ARoutesForcedPadIsNotHeldBack) {
    frame_neighbours().sample_headless_pad = remember_sample;
    frame_neighbours().route_release_override = force_start_pressed;
    psx_frontend_on_savestate_notify(1, 0, 1);
    // The clock still stands at the moment of the load, well inside the hold, yet the forced value
    // must get through instead of 0xFFFF.
    sdl_vblank_present_body();
    EXPECT_EQ(g_sampled, 0xFFF7);
}

TEST_F(SavestateNotices, AWholeMachineLoadCountsStartsPacingAfreshAndFlushesPictureAndSound) {
    // A non-zero deadline, so that the zero found later proves the load cleared it.
    frame_pacer_shared()->deadline = 123456;
    // The count is checked as a step from its earlier value, so loads made by other tests do not
    // matter.
    const uint64_t before = savestate_load_count();
    psx_frontend_on_savestate_loaded();
    EXPECT_EQ(savestate_load_count(), before + 1);
    EXPECT_EQ(frame_pacer_shared()->deadline, 0u);
    EXPECT_EQ(g_present_notes, 1);
    EXPECT_EQ(g_audio_flushes, 1);
}

int g_depth24 = 0, g_mdec = 0, g_fmv = 0, g_xa = 0;
int depth24() { return g_depth24; }
// Reports decoding just to a caller that asks about 8 frames or more; with a shorter window the
// "MDEC decoding" row would fail.
int mdec_recent(uint32_t frames) { return frames >= 8 ? g_mdec : 0; }
int fmv_pending() { return g_fmv; }
int xa_active() { return g_xa; }

struct SnapCase {
    const char* what;
    int depth24, mdec, fmv, xa;
    int present_notes;
};

TEST_F(SavestateNotices, ASnapshotLoadBlanksThePresentOnlyWhenAMovieMayShowAndAlwaysFlushesSound) {
    notice_neighbours().display_depth24 = depth24;
    notice_neighbours().mdec_recently_active = mdec_recent;
    notice_neighbours().fmv_stream_pending = fmv_pending;
    notice_neighbours().xa_stream_active = xa_active;
    const SnapCase cases[] = {
        {"gameplay", 0, 0, 0, 0, 0},         {"24-bit display", 1, 0, 0, 0, 1}, {"MDEC decoding", 0, 1, 0, 0, 1},
        {"CD movie pending", 0, 0, 1, 0, 1}, {"XA stream", 0, 0, 0, 1, 1},
    };
    for (const SnapCase& c : cases) {
        // All four signals are set in each row, so none carries over from the row before. The
        // counters need zeroing here too, as SetUp runs once for the whole table.
        g_depth24 = c.depth24, g_mdec = c.mdec, g_fmv = c.fmv, g_xa = c.xa;
        g_present_notes = g_audio_flushes = 0;
        const uint64_t before = savestate_load_count();
        psx_frontend_on_rb_snap_loaded();
        EXPECT_EQ(g_present_notes, c.present_notes) << c.what;
        EXPECT_EQ(g_audio_flushes, 1) << c.what;
        EXPECT_EQ(savestate_load_count(), before + 1) << c.what;
    }
}

struct ProbeCase {
    const char* value; // null: unset
    bool armed;
};

TEST_F(SavestateNotices, ThePostLoadProbeArmsOnlyWhenItsSwitchStartsWithOne) {
    const char* const kArmed =
        "savestate: post_load_probe armed (300 vblanks; PSX_POST_LOAD_PROBE=1; live_pc/ci/adv diag on)\n";
    const ProbeCase cases[] = {{"1x", true}, {"1", true}, {"0", false}, {"yes", false}, {"", false}, {nullptr, false}};
    for (const ProbeCase& c : cases) {
        if (c.value)
            setenv("PSX_POST_LOAD_PROBE", c.value, 1);
        else
            unsetenv("PSX_POST_LOAD_PROBE");
        // The switch keeps the value it first read, so it must be reset after the environment
        // changes and before the load. Resetting the probe drops the countdown an earlier row
        // started; otherwise "0" after "1" could still show 300.
        psx::switches::kPostLoadProbeArm.reset();
        post_load_probe_reset();
        ::testing::internal::CaptureStderr();
        psx_frontend_on_savestate_loaded();
        const std::string err = ::testing::internal::GetCapturedStderr();
        const char* shown = c.value ? c.value : "(unset)";
        EXPECT_EQ(post_load_probe_countdown(), c.armed ? 300 : 0) << shown;
        // Compared both ways: the line must appear when the probe arms and be absent when it does
        // not.
        EXPECT_EQ(err.find(kArmed) != std::string::npos, c.armed) << shown << ": " << err;
    }
    unsetenv("PSX_POST_LOAD_PROBE");
    psx::switches::kPostLoadProbeArm.reset();
}

TEST_F(SavestateNotices, TheSwitchIsReadOnceForTheProcess) {
    setenv("PSX_POST_LOAD_PROBE", "1", 1);
    psx::switches::kPostLoadProbeArm.reset();
    ::testing::internal::CaptureStderr();
    psx_frontend_on_savestate_loaded();
    setenv("PSX_POST_LOAD_PROBE", "0", 1);
    // The switch is deliberately not reset here. The probe's first countdown is cleared, so the
    // 300 below must come from the second load, still using the "1" read earlier although the
    // environment now says "0".
    post_load_probe_reset();
    psx_frontend_on_savestate_loaded();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(post_load_probe_countdown(), 300);
    unsetenv("PSX_POST_LOAD_PROBE");
    psx::switches::kPostLoadProbeArm.reset();
}

} // namespace
