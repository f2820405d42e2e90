/*
 * Drives the replay control one vblank at a time against a scripted session and checks when it
 * starts, stops and reports recordings and playbacks. A test calls scripted_session first, which
 * sets the environment switches, resets the state and installs callbacks, then adjusts the script
 * and calls frame(). The callbacks take their answers from the shared script and note in it what
 * they were asked to do. Cases in which the process must exit run as disabled child tests, and
 * their parents judge exit status and output.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "debug/reports/crash_trace.h"
#include "frame_test_support.h"
#include "frontend/frame/frame_pacing.h"
#include "frontend/input/hotkeys/hotkeys.h"
#include "frontend/osd/host_osd.h"
#include "frontend/session/replay_control.h"
#include "frontend/osd/savestate_notices.h"
#include "savestate/replay/replay_session.h"
#include "startup/session_values.h"
#include "support/temp_dir.h"

namespace {

using namespace psx::frontend;
namespace fs = std::filesystem;

// A replay session the tests script frame by frame.
struct Script {
    // 0 is idle, 2 is set by a started recording and 3 by a started playback. The fast replay test
    // also uses 4, during which fast-forward stays on.
    int state = 0;
    int last_result = 0;
    bool rec_visible = false;
    std::vector<bool> rec_shown;
    bool boundary_supplies = false;
    // Buttons are active low, so all ones means nothing is pressed.
    int32_t boundary_pad = 0xFFFF;
    std::vector<int32_t> inputs;
    std::vector<uint32_t> input_sticks;
    std::vector<std::string> played;
    // Playback is refused unless a test sets this after scripted_session; the recording calls
    // succeed by default.
    int play_ok = 0;
    int state_after_play = 3;
    std::vector<uint64_t> record_to_frames;
    int record_ok = 1;
    int toggles = 0;
    std::vector<std::string> boot_folders;
    int boot_ok = 1;
    std::vector<std::string> power_on_paths;
    int power_on_ok = 1;
    std::string root;
    bool tier_held = false;
    int tier_releases = 0;
    bool live_pad = true;
    uint64_t now_us = 0;
    uint64_t cycles = 0;
    int pal = 0;
};
// The callbacks are plain functions with no context argument, so the script they share has to be a
// global.
Script g;

int s_state() { return g.state; }
int s_last_result() { return g.last_result; }
int s_rec_visible(uint32_t) { return g.rec_visible ? 1 : 0; }
void s_set_rec(bool on) { g.rec_shown.push_back(on); }
void s_verdict(const char*) {}
int s_play(const char* path) {
    // The path is noted even when playback is refused, so a test can see the attempt. The state
    // moves only on success.
    g.played.push_back(path);
    if (g.play_ok) g.state = g.state_after_play;
    return g.play_ok;
}
int s_record_to(const char*) {
    // The counter has already moved past the running frame when this is called. One less gives the
    // number PSX_REPLAY_RECORD_AT uses, where the first frame is 0.
    g.record_to_frames.push_back(replay_frame_counter() - 1);
    if (g.record_ok) g.state = 2;
    return g.record_ok;
}
int s_boot_path(const char* folder, const char*, time_t, char* out, size_t size) {
    g.boot_folders.push_back(folder);
    if (!g.boot_ok) return 0;
    // snprintf returns the length without the terminator, so only a result below size means that
    // the whole path fitted.
    return std::snprintf(out, size, "%s/boot.zuridi", folder) < static_cast<int>(size) ? 1 : 0;
}
int s_power_on(const char* path) {
    g.power_on_paths.push_back(path);
    if (g.power_on_ok) g.state = 2;
    return g.power_on_ok;
}
void s_toggle() { ++g.toggles; }
int s_boundary(int32_t pad, uint32_t sticks, int32_t* out_pad, uint32_t* out_sticks) {
    // What the control passes in is noted before the answer is chosen, so recordings and playbacks
    // can both be checked. On 0 the outputs are left untouched.
    g.inputs.push_back(pad);
    g.input_sticks.push_back(sticks);
    if (!g.boundary_supplies) return 0;
    *out_pad = g.boundary_pad;
    *out_sticks = 0x11223344;
    return 1;
}
const char* s_empty() { return ""; }
const char* s_root() { return g.root.c_str(); }
bool s_tier_held() { return g.tier_held; }
void s_tier_release(int holder) {
    // Only a release for holder 0 is counted, while any release ends the hold.
    if (holder == 0) ++g.tier_releases;
    g.tier_held = false;
}
bool s_live_pad(LivePad* out) {
    if (!g.live_pad) return false;
    out->buttons = 0xFFFE;
    // Four different values, so that a swapped byte order would show in the packed word.
    out->sticks[0] = 1, out->sticks[1] = 2, out->sticks[2] = 3, out->sticks[3] = 4;
    return true;
}
uint64_t s_now_ms() { return 1000; }
uint64_t s_now_us() { return g.now_us; }
uint64_t s_cycles() { return g.cycles; }
int s_pal() { return g.pal; }
time_t s_calendar() { return 0; }

// Used both to clear the switches between tests and to collect them in a child. A switch missing
// here would leak from test to test and be skipped by scripted_child.
const char* const kReplayVars[] = {
    "PSX_REPLAY_FILE",          "PSX_REPLAY_RECORD_FILE", "PSX_REPLAY_RECORD_AT",
    "PSX_REPLAY_RECORD_FRAMES", "PSX_REPLAY_EXIT_AT_END", "PSX_REPLAY_VERDICT",
    "PSX_REPLAY_FAST",          "PSX_REPLAY_RECORD_BOOT", "PSX_REPLAY_TEST_INPUT_SEED",
    "PSX_REPLAY_FRAME_TIMES",
};

// A clean frame with the scripted session; the environment's replay switches as given.
void scripted_session(const std::vector<std::pair<const char*, const char*>>& env = {}) {
    frame_test::fresh_session(true);
    savestate_notices_reset();
    hotkeys_reset();
    frame_pacing_reset();
    // Every switch is cleared before the given ones are set, and both come before the control's
    // reset, so neither the reset nor the first frame sees a value from an earlier test.
    for (const char* v : kReplayVars) unsetenv(v);
    for (const auto& [name, value] : env) setenv(name, value, 1);
    replay_control_reset();
    // The script is replaced here, so anything a test writes to it before calling scripted_session
    // is lost.
    g = Script{};
    // A test may still exchange a single callback afterwards, as the one for the long boot
    // recording name does.
    ReplayNeighbours& n = replay_neighbours();
    n.state = s_state;
    n.last_result = s_last_result;
    n.rec_visible = s_rec_visible;
    n.set_rec_indicator = s_set_rec;
    n.set_verdict_path = s_verdict;
    n.play_file = s_play;
    n.record_to = s_record_to;
    n.boot_path = s_boot_path;
    n.record_power_on = s_power_on;
    n.toggle_record = s_toggle;
    n.boundary = s_boundary;
    n.game_title = s_empty;
    n.disc_serial = s_empty;
    n.savestate_root_dir = s_root;
    n.savestate_dir = s_empty;
    n.tier_held_for_replay = s_tier_held;
    n.tier_release = s_tier_release;
    n.resolve_live_pad = s_live_pad;
    n.now_ms = s_now_ms;
    n.now_us = s_now_us;
    n.guest_cycles = s_cycles;
    n.video_is_pal = s_pal;
    n.calendar_now = s_calendar;
}

// One call is one vblank. The result is negative when nothing overrides the pad.
int32_t frame() { return sdl_vblank_present_body().pad_word; }

void print_origin() { std::printf("[origin %s]", psx_crash_trace_exit_origin()); }

// Child runs report the exit origin and whether they ran to the end.
void child_setup() { host_exit_add_thread_stop(print_origin); }
void child_done() {
    std::printf("[ran to the end]");
    // Flushed at once so that the marker reaches the parent however the process ends after it.
    std::fflush(stdout);
}

class ReplayControl : public ::testing::Test {
  protected:
    // Also runs when an ASSERT has cut a test short, so switches, latches and notices do not reach
    // the next test.
    void TearDown() override {
        for (const char* v : kReplayVars) unsetenv(v);
        replay_control_reset();
        hotkeys_reset();
        frame_pacing_reset();
        savestate_notices_reset();
        frame_test::fresh_session(true);
    }
};

struct RecordAtCase {
    const char* value; // null: unset
    std::vector<uint64_t> frames;
};

TEST_F(ReplayControl, RecordingStartsOnTheFrameRecordAtNamesAndANegativeFrameNeverRecords) {
    const RecordAtCase cases[] = {
        {"0", {0}}, {"2", {2}}, {"-1", {}}, {"-5", {}}, {nullptr, {}},
    };
    for (const RecordAtCase& c : cases) {
        std::vector<std::pair<const char*, const char*>> env{{"PSX_REPLAY_RECORD_FILE", "/tmp/never-written.zuridi"}};
        if (c.value) env.emplace_back("PSX_REPLAY_RECORD_AT", c.value);
        scripted_session(env);
        // Four frames, numbered 0 to 3, cover the latest start in the table. An unset switch gives
        // the same result as a negative one.
        for (int i = 0; i < 4; ++i) frame();
        EXPECT_EQ(g.record_to_frames, c.frames) << (c.value ? c.value : "(unset)");
    }
}

struct PatternCase {
    const char* seed;
    uint16_t pads[3]; // frames 0-7, 8-15, 16-23
};

TEST_F(ReplayControl, ARecordingWithATestSeedGetsTheScriptedPadDrawnEvery8thFrame) {
    // x = x * 1664525 + 1013904223 (mod 2^32) from the seed; bit 20 set presses direction
    // bit 4 + (x >> 28 & 3) and face bit 12 + (x >> 24 & 3), active low (worked by hand).
    const PatternCase cases[] = {
        {"1", {0xFFFF, 0xFFFF, 0xDFEF}}, // 0x3C88596C, 0x5E8885DB, 0x8116017E
        {"4", {0xEF7F, 0xEFBF, 0xBFEF}},
    };
    for (const PatternCase& c : cases) {
        scripted_session({{"PSX_REPLAY_RECORD_FILE", "/tmp/never-written.zuridi"},
                          {"PSX_REPLAY_RECORD_AT", "0"},
                          {"PSX_REPLAY_TEST_INPUT_SEED", c.seed}});
        // Recording starts at frame 0, so the three draws fall on frames 0, 8 and 16 and each pad
        // holds for 8 frames.
        for (int i = 0; i < 24; ++i) frame();
        ASSERT_EQ(g.inputs.size(), 24u) << c.seed;
        for (int i = 0; i < 24; ++i) {
            EXPECT_EQ(g.inputs[i], c.pads[i / 8]) << "seed " << c.seed << " frame " << i;
            // The seed drives buttons only. The scripted live sticks must not show through, so the
            // centred value is expected.
            EXPECT_EQ(g.input_sticks[i], kCentredSticks);
        }
    }
}

TEST_F(ReplayControl, WithoutASeedTheRecorderGetsPlayerOnesLivePadAndSticks) {
    scripted_session({{"PSX_REPLAY_RECORD_FILE", "/tmp/never-written.zuridi"}, {"PSX_REPLAY_RECORD_AT", "0"}});
    frame();
    ASSERT_EQ(g.inputs.size(), 1u);
    EXPECT_EQ(g.inputs[0], 0xFFFE);
    // Stick byte 0 goes into the lowest byte: 1, 2, 3, 4 become 0x04030201.
    EXPECT_EQ(g.input_sticks[0], 0x04030201u);
    g.live_pad = false;
    frame();
    // Without a live pad the recorder is told -1, which cannot be confused with a 16-bit button
    // word.
    EXPECT_EQ(g.inputs[1], -1);
}

TEST_F(ReplayControl, ThePadTheReplaySuppliesIsTheFramesPadWord) {
    scripted_session({{"PSX_REPLAY_FILE", "/tmp/some.zuridi"}});
    g.play_ok = 1;
    g.boundary_supplies = true;
    g.boundary_pad = 0xBFFF;
    EXPECT_EQ(frame(), 0xBFFF);
    EXPECT_EQ(g.played, std::vector<std::string>{"/tmp/some.zuridi"});
    // The supplied pad and sticks can also be read back after the frame, not only through the
    // present's result.
    EXPECT_EQ(replay_last_pad(), 0xBFFF);
    EXPECT_EQ(replay_last_sticks(), 0x11223344u);
    g.boundary_supplies = false;
    EXPECT_LT(frame(), 0); // back to the route's (absent) override
}

TEST_F(ReplayControl, RecordFramesTogglesTheRecordingOffAtExactlyThatManyBoundaries) {
    scripted_session({{"PSX_REPLAY_RECORD_FILE", "/tmp/never-written.zuridi"},
                      {"PSX_REPLAY_RECORD_AT", "1"},
                      {"PSX_REPLAY_RECORD_FRAMES", "3"}});
    g.boundary_supplies = true;
    frame(); // frame 0: idle
    // Recording starts on frame 1, so frames 1 and 2 are the first two boundaries, and the toggle
    // is due on frame 3.
    for (int i = 0; i < 2; ++i) frame();
    EXPECT_EQ(g.toggles, 0);
    frame();
    EXPECT_EQ(g.toggles, 1);
    // The scripted toggle leaves the state at recording, so these frames show that the request to
    // stop is not sent again.
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_EQ(g.toggles, 1);
}

TEST_F(ReplayControl, FastReplayForcesFastForwardWhilePlayingAndPutsThePlayersLatchBack) {
    scripted_session({{"PSX_REPLAY_FILE", "/tmp/some.zuridi"}, {"PSX_REPLAY_FAST", "1"}});
    g.play_ok = 1;
    // The latch must be off beforehand, or the last check could not tell a restored latch from one
    // that was cleared.
    ASSERT_FALSE(fast_forward_latched());
    frame();
    EXPECT_TRUE(fast_forward_latched());
    g.state = 4;
    frame();
    EXPECT_TRUE(fast_forward_latched());
    // Back to idle: the forced fast-forward ends and the player's own setting, off, returns.
    g.state = 0;
    frame();
    EXPECT_FALSE(fast_forward_latched());
}

TEST_F(ReplayControl, FastReplayNeedsExactlyOne) {
    // Only the exact text "1" switches this on; other words that sound like consent do not.
    scripted_session({{"PSX_REPLAY_FILE", "/tmp/some.zuridi"}, {"PSX_REPLAY_FAST", "yes"}});
    g.play_ok = 1;
    frame();
    EXPECT_FALSE(fast_forward_latched());
}

TEST_F(ReplayControl, TheRecIndicatorFollowsTheSessionsBlinkEveryFrame) {
    scripted_session();
    g.rec_visible = true;
    frame();
    g.rec_visible = false;
    frame();
    EXPECT_EQ(g.rec_shown, (std::vector<bool>{true, false}));
}

TEST_F(ReplayControl, AnIdleSessionReleasesTheTierHeldForTheReplayOnce) {
    scripted_session();
    g.tier_held = true;
    frame();
    frame();
    // The first release clears the scripted hold, so the second frame finds nothing to release.
    EXPECT_EQ(g.tier_releases, 1);
}

struct BootCase {
    const char* record_boot;
    const char* replay_file; // null: none
    size_t recordings;
};

TEST_F(ReplayControl, ABootRecordingNeedsExactlyOneAndNoReplayFile) {
    vdz_test::TempDir dir;
    const BootCase cases[] = {
        {"1", nullptr, 1},
        {"1", "/tmp/some.zuridi", 0},
        {"yes", nullptr, 0},
        {"11", nullptr, 0},
    };
    for (const BootCase& c : cases) {
        std::vector<std::pair<const char*, const char*>> env{{"PSX_REPLAY_RECORD_BOOT", c.record_boot}};
        if (c.replay_file) env.emplace_back("PSX_REPLAY_FILE", c.replay_file);
        scripted_session(env);
        g.root = dir.path().string();
        frame();
        // A second frame shows that a boot recording is started once and not again on each vblank.
        frame();
        EXPECT_EQ(g.power_on_paths.size(), c.recordings) << c.record_boot << " " << (c.replay_file != nullptr);
    }
}

TEST_F(ReplayControl, TheBootRecordingsFolderKeepsARootLongerThan1024Bytes) {
    vdz_test::TempDir dir;
    fs::path root = dir.path();
    while (root.string().size() <= 1100) root /= std::string(200, 'r');
    fs::create_directories(root);
    scripted_session({{"PSX_REPLAY_RECORD_BOOT", "1"}});
    g.root = root.string();
    frame();
    const std::string folder = root.string() + "/replays";
    ASSERT_EQ(g.boot_folders, std::vector<std::string>{folder});
    EXPECT_TRUE(fs::is_directory(folder));
    ASSERT_EQ(g.power_on_paths.size(), 1u);
    EXPECT_EQ(g.power_on_paths[0], folder + "/boot.zuridi");
    // Wrapped in a string so that the text is compared and not the pointer.
    EXPECT_EQ(std::string(replay_boot_recording_path()), folder + "/boot.zuridi");
}

TEST_F(ReplayControl, TheIdleSessionNamesALongRootsBootRecordingInFull) {
    vdz_test::TempDir dir;
    fs::path root = dir.path();
    while (root.string().size() <= 1100) root /= std::string(200, 'q');
    fs::create_directories(root);
    scripted_session({{"PSX_REPLAY_RECORD_BOOT", "1"}});
    // Puts the session's own name builder in place of the scripted one. The scripted calendar
    // stays at 0, which gives the 19700101T000000Z stamp expected below.
    replay_neighbours().boot_path = replay_session_boot_path;
    g.root = root.string();
    frame();
    ASSERT_EQ(g.power_on_paths.size(), 1u);
    EXPECT_EQ(g.power_on_paths[0], root.string() + "/replays/replay-boot-19700101T000000Z.zuridi");
}

TEST_F(ReplayControl, TheReplayOptionWinsOverTheEnvironment) {
    scripted_session({{"PSX_REPLAY_FILE", "/tmp/from-env.zuridi"}});
    // Set after scripted_session, which starts a fresh session and would drop an earlier value.
    psx::startup::session_values().replay_file = "/tmp/from-option.zuridi";
    frame();
    psx::startup::session_values().replay_file = nullptr;
    EXPECT_EQ(g.played, std::vector<std::string>{"/tmp/from-option.zuridi"});
}

TEST_F(ReplayControl, AReplaysFolderThatCannotBeMadeStopsTheBootRecordingWithAMessage) {
    vdz_test::TempDir dir;
    // A regular file stands where the root should be. No folder can be made below it, whatever
    // permissions the test runs with.
    vdz_test::write_file(dir / "a-file", "x");
    scripted_session({{"PSX_REPLAY_RECORD_BOOT", "1"}});
    g.root = (dir / "a-file").string();
    ::testing::internal::CaptureStderr();
    frame();
    frame();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The failure comes before a file name is asked for, so neither the name callback nor the
    // recorder is reached.
    EXPECT_TRUE(g.boot_folders.empty());
    EXPECT_TRUE(g.power_on_paths.empty());
    EXPECT_NE(err.find("cannot use the replays folder " + (dir / "a-file").string() + "/replays"), std::string::npos)
        << err;
    EXPECT_EQ(replay_boot_recording_path(), std::string());
}

TEST_F(ReplayControl, NoFreeBootNameIsPrintedAndShownAndTheRunGoesOn) {
    vdz_test::TempDir dir;
    scripted_session({{"PSX_REPLAY_RECORD_BOOT", "1"}});
    g.root = dir.path().string();
    g.boot_ok = 0;
    ::testing::internal::CaptureStdout();
    // The folder is usable here and only the name is refused. The second frame shows that the run
    // carries on.
    frame();
    frame();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("replay_osd: Replay not recorded: no free file name in the replays folder\n"),
              std::string::npos);
    EXPECT_EQ(host_osd_last_text(), "Replay not recorded: no free file name in the replays folder");
    EXPECT_EQ(host_osd_last_duration_ms(), 2600u);
    EXPECT_TRUE(g.power_on_paths.empty());
}

// Children: the process ends the way the replay asks.

// The child keeps the environment its parent gave it.
void scripted_child() {
    std::vector<std::pair<const char*, const char*>> env;
    for (const char* v : kReplayVars)
        if (const char* value = std::getenv(v)) env.emplace_back(v, strdup(value));
    scripted_session(env);
    child_setup();
}

TEST(ReplayControlChild, DISABLED_PlaybackEndsWithTheScriptedResult) {
    scripted_child();
    g.play_ok = 1;
    // The parent must pass TEST_REPLAY_RESULT: atoi cannot take the null that an unset variable
    // gives.
    g.last_result = std::atoi(std::getenv("TEST_REPLAY_RESULT"));
    frame(); // playback starts
    frame();
    g.state = 0;
    frame(); // and ends
    // Reached only when the end of playback did not exit the process, as is child_done after it.
    frame();
    child_done();
}

TEST(ReplayControlChild, DISABLED_RecordingFromFrameZeroEnds) {
    scripted_child();
    frame();
    frame();
    // The scripted recorder writes no file, so what the parent left at the path decides how this
    // end is judged.
    g.state = 0;
    frame();
    child_done();
}

TEST(ReplayControlChild, DISABLED_BootRecordingUnderTheGivenRoot) {
    scripted_child();
    g.root = std::getenv("TEST_REPLAY_ROOT");
    frame();
    frame();
    child_done();
}

TEST(ReplayControlChild, DISABLED_FourFramesWithTimes) {
    scripted_child();
    for (int i = 0; i < 4; ++i) {
        // Clock, cycles, state and standard are set before the frame that samples them, each
        // advancing by a known step.
        g.now_us = 1000 + i * 16683ull;
        g.cycles = 5000 + i * 564480ull;
        g.state = i;
        g.pal = i % 2;
        frame();
    }
    child_done();
}

// The idle session of this build: nothing records or plays.
TEST(ReplayControlChild, DISABLED_IdleSessionRuns) {
    frame_test::fresh_session(true);
    savestate_notices_reset();
    // No scripted callbacks are installed here, so the calls reach the session built into the
    // program.
    replay_control_reset();
    child_setup();
    for (int i = 0; i < 3; ++i) frame();
    child_done();
}

struct ChildCase {
    const char* what;
    std::vector<std::string> env;
    int status;
    const char* origin; // null: ran to the end
};

void expect_child(const char* test, const ChildCase& c) {
    const auto child = frame_test::run_child_test(std::string("ReplayControlChild.DISABLED_") + test, c.env);
    EXPECT_EQ(child.exit_status, c.status) << c.what << "\n" << child.out << child.err;
    if (c.origin) {
        EXPECT_NE(child.out.find(std::string("[origin ") + c.origin + "]"), std::string::npos) << c.what << child.out;
        // An exit by the replay and a run to the end exclude each other, so both markers are
        // checked.
        EXPECT_EQ(child.out.find("[ran to the end]"), std::string::npos) << c.what;
    } else {
        EXPECT_NE(child.out.find("[ran to the end]"), std::string::npos) << c.what << child.out;
    }
}

TEST(ReplayControlEnd, APlaybackEndExitsWithItsResultOnlyWhenExitAtEndIsExactlyOne) {
    // Result 1 exits with 0, 2 with 3 and 0 with 4. Without the exact switch the same results
    // leave the status at 0 and the run goes on.
    const ChildCase cases[] = {
        {"in sync", {"PSX_REPLAY_EXIT_AT_END=1", "TEST_REPLAY_RESULT=1"}, 0, "replay_end"},
        {"diverged", {"PSX_REPLAY_EXIT_AT_END=1", "TEST_REPLAY_RESULT=2"}, 3, "replay_end"},
        {"no result", {"PSX_REPLAY_EXIT_AT_END=1", "TEST_REPLAY_RESULT=0"}, 4, "replay_end"},
        {"yes", {"PSX_REPLAY_EXIT_AT_END=yes", "TEST_REPLAY_RESULT=2"}, 0, nullptr},
        {"11", {"PSX_REPLAY_EXIT_AT_END=11", "TEST_REPLAY_RESULT=2"}, 0, nullptr},
        {"empty", {"PSX_REPLAY_EXIT_AT_END=", "TEST_REPLAY_RESULT=2"}, 0, nullptr},
    };
    for (const ChildCase& c : cases) {
        // The table is constant, so the switch common to all cases is added to a copy.
        ChildCase with_file = c;
        with_file.env.push_back("PSX_REPLAY_FILE=/tmp/scripted.zuridi");
        expect_child("PlaybackEndsWithTheScriptedResult", with_file);
    }
}

TEST(ReplayControlEnd, ARecordingEndExits0OnlyWhenTheRecordedFileCanBeRead) {
    vdz_test::TempDir dir;
    // Written up front because the scripted recorder makes nothing: its presence alone separates
    // exit status 0 from 5.
    vdz_test::write_file(dir / "made.zuridi", "recorded");
    const std::string made = (dir / "made.zuridi").string(), missing = (dir / "missing.zuridi").string();
    const ChildCase cases[] = {
        {"file made", {"PSX_REPLAY_RECORD_FILE=" + made}, 0, "replay_end"},
        {"file missing", {"PSX_REPLAY_RECORD_FILE=" + missing}, 5, "replay_end"},
    };
    for (const ChildCase& c : cases) {
        ChildCase full = c;
        full.env.push_back("PSX_REPLAY_EXIT_AT_END=1");
        full.env.push_back("PSX_REPLAY_RECORD_AT=0");
        expect_child("RecordingFromFrameZeroEnds", full);
    }
}

TEST(ReplayControlEnd, ABootRecordingWhoseFolderCannotBeMadeExits5UnderExitAtEnd) {
    vdz_test::TempDir dir;
    vdz_test::write_file(dir / "a-file", "x");
    const std::string root = "TEST_REPLAY_ROOT=" + (dir / "a-file").string();
    expect_child(
        "BootRecordingUnderTheGivenRoot",
        {"exit at end", {root, "PSX_REPLAY_RECORD_BOOT=1", "PSX_REPLAY_EXIT_AT_END=1"}, 5, "replay_not_recorded"});
    // The same failure without the switch is not fatal: the child goes on and ends with status 0.
    expect_child("BootRecordingUnderTheGivenRoot", {"no exit at end", {root, "PSX_REPLAY_RECORD_BOOT=1"}, 0, nullptr});
}

TEST(ReplayControlEnd, TheIdleSessionCannotPlayOrRecordAndSaysSo) {
    vdz_test::TempDir dir;
    const std::string file = (dir / "take.zuridi").string();
    // With exit at end, status 4 means not played and 5 not recorded, each with its own origin.
    // Without it, a refused playback lets the run finish.
    const ChildCase cases[] = {
        {"play, exit at end", {"PSX_REPLAY_FILE=" + file, "PSX_REPLAY_EXIT_AT_END=1"}, 4, "replay_not_played"},
        {"play", {"PSX_REPLAY_FILE=" + file}, 0, nullptr},
        {"record, exit at end",
         {"PSX_REPLAY_RECORD_FILE=" + file, "PSX_REPLAY_RECORD_AT=1", "PSX_REPLAY_EXIT_AT_END=1"},
         5,
         "replay_not_recorded"},
    };
    for (const ChildCase& c : cases) expect_child("IdleSessionRuns", c);
    // Run once more because expect_child keeps the child's output to itself, and the message goes
    // to stderr.
    const auto child =
        frame_test::run_child_test("ReplayControlChild.DISABLED_IdleSessionRuns", {"PSX_REPLAY_FILE=" + file});
    EXPECT_NE(child.err.find("replay: Replay not played"), std::string::npos) << child.err;
}

TEST(ReplayControlEnd, TheFrameTimesFileListsEveryFrameAfterTheFirst) {
    vdz_test::TempDir dir;
    const fs::path csv = dir / "times.csv";
    expect_child("FourFramesWithTimes", {"frame times", {"PSX_REPLAY_FRAME_TIMES=" + csv.string()}, 0, nullptr});
    // Four frames give three rows, since the first only supplies the starting values. Row 0 spans
    // the first two: 17683 - 1000 = 16683 us and 569480 - 5000 = 564480 cycles, with state 1 and
    // pal 1 taken from the later frame.
    EXPECT_EQ(vdz_test::read_file(csv),
              "vblank,us,state,cycles,pal\n"
              "0,16683,1,564480,1\n"
              "1,16683,2,564480,0\n"
              "2,16683,3,564480,1\n");
}

} // namespace
