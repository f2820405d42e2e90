// The host netplay glue against a fake active session: the barrier's exits, the soft
// exit's endings, the catch-up present on an injected clock, the local-view crop, the
// admission stall setting and the scripted test pad.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "machine/kernel/scheduler.h"
#include "netplay/host_glue.h"
#include "netplay/netplay_frame.h"
#include "netplay/netplay_match.h"
#include "startup/session_values.h"
#include "program_exports.h"

namespace {

using psx::netplay::GlueNeighbours;

// Inputs the glue reads and counters of what it did, in one struct. The defaults describe an
// active session on port 1 with a split view, whose link is not up and whose barrier is not
// admitted, so a test sets just the fields that differ.
struct Fake {
    int active = 1;
    // Fake milliseconds. They move when a test adds to them or when the glue waits for a packet,
    // never by themselves.
    uint64_t now = 1000;
    int port = 1;
    int split = 1;
    // Clock value at which the boot mismatch began; 0 means there is none.
    uint32_t mismatch_since = 0;
    int disconnected = 0;
    int admit = 0;
    int events_pumped = 0;
    int running = 0;
    int waits = 0;
    std::string aspects; // what the host was asked to set, in order
    int shown_w = 4, shown_h = 3;
    // The front end's side.
    int paused = 0;        // the freeze heartbeat's pause, as last set
    int pause_calls = 0;
    int window = 0;
    const char* ending = nullptr; // what the drained window asks for
    int drains = 0;
    int gamepad_updates = 0;
    int needs_sample = 0;
    uint32_t tick = 500;
    std::vector<std::vector<int>> staged; // source, word, released
    double interval = 16.683;
    // gl_declines makes the OpenGL hold report failure without being counted.
    int gl = 0, vk = 0, gl_declines = 0, cpu_auth = 0;
    // sw_frame at 0 stands for a software path that has no frame to show again.
    int suspends = 0, gl_holds = 0, sw_holds = 0, sw_frame = 1;
};
// Global because the lambdas in fake_table capture nothing. A test can change a field between two
// calls and the glue sees it without a new table.
Fake g_fake;

// Starts from the default table and replaces entries one by one, so an entry not assigned here
// keeps its default behaviour.
GlueNeighbours fake_table() {
    GlueNeighbours n = psx::netplay::default_glue_neighbours();
    n.active = [] { return g_fake.active; };
    n.now_ms = [] { return g_fake.now; };
    n.local_port = [] { return g_fake.port; };
    n.last_frame_vertical_split = [] { return g_fake.split; };
    n.boot_mismatch_since_ms = [] { return g_fake.mismatch_since; };
    n.pump_host_events = [] { ++g_fake.events_pumped; };
    n.peer_disconnected = [](uint32_t) { return g_fake.disconnected; };
    n.poll_admit = [] { return g_fake.admit; };
    n.sim_tick = [] { return g_fake.tick; };
    n.is_running = [] { return g_fake.running; };
    n.in_load_barrier = [] { return 0; };
    n.set_fixed_aspect = [](uint32_t w, uint32_t h) {
        g_fake.aspects += "fixed " + std::to_string(w) + ":" + std::to_string(h) + ";";
    };
    n.set_adaptive_aspect = [](uint32_t w, uint32_t h) {
        g_fake.aspects += "adaptive " + std::to_string(w) + ":" + std::to_string(h) + ";";
    };
    n.display_aspect = [](int* w, int* h) {
        *w = g_fake.shown_w;
        *h = g_fake.shown_h;
    };
    // Keeps the last value and a call count: the value shows whether the heartbeat was left
    // paused, the count whether it was touched at all.
    n.heartbeat_paused = [](int p) {
        g_fake.paused = p;
        ++g_fake.pause_calls;
    };
    n.has_window = [] { return g_fake.window; };
    // A null ending means that the window asked for nothing and the barrier may go on.
    n.drain_window_events = [] {
        ++g_fake.drains;
        return g_fake.ending;
    };
    n.update_gamepads = [] { ++g_fake.gamepad_updates; };
    n.needs_local_sample = [] { return g_fake.needs_sample; };
    n.tip_holding = [] { return 0; };
    n.stage_local_pad = [](int source, uint16_t word, int released) {
        g_fake.staged.push_back({source, word, released});
    };
    n.frame_interval_ms = [] { return g_fake.interval; };
    n.gl_in_use = [] { return g_fake.gl; };
    n.vk_in_use = [] { return g_fake.vk; };
    n.gl_suspend_interpolation = [] { ++g_fake.suspends; };
    n.gl_hold_last = [] {
        if (g_fake.gl_declines) return 0;
        ++g_fake.gl_holds;
        return 1;
    };
    n.software_hold_last = [] {
        if (!g_fake.sw_frame) return 0;
        ++g_fake.sw_holds;
        return 1;
    };
    n.gl_cpu_auth_dual = [] { return g_fake.cpu_auth; };
    // Each wait for a packet takes a second of the fake clock.
    n.wait_recv = [](int) {
        ++g_fake.waits;
        g_fake.now += 1000;
    };
    return n;
}

// Origin handed to the process-end callback; empty means that the callback has not run.
std::string g_ended_origin;
// Takes the place of the process end and returns, so the test goes on after a soft exit. A null
// origin becomes empty text, since a std::string cannot be assigned from a null pointer.
void record_end(const char* origin) { g_ended_origin = origin ? origin : ""; }

// Installs the fake table and clears the process-wide state that the glue tests share, then puts
// things back so that no test depends on the one before it.
class HostGlue : public ::testing::Test {
  protected:
    // The fake is reset before its table goes in, so the glue never reads values left by an
    // earlier test through it.
    void SetUp() override {
        g_fake = Fake{};
        g_ended_origin.clear();
        before_ = psx::netplay::set_glue_neighbours(fake_table());
        // Vertical split on, aspect mode off. Cropping needs the split, and LocalViewAspectModes
        // sets its own pairs.
        psx::netplay::set_local_view_modes(1, 0);
        netplay_set_process_end(record_end);
        netplay_set_exit_reason("");
        // The fake clock starts again at 1000 in each test, so a present time kept from an earlier
        // one could lie in the future.
        psx::netplay::present_state_reset();
    }
    // Runs even when an ASSERT left the test early, which is why switches such as the timing one
    // are cleared here as well as in the test bodies.
    void TearDown() override {
        psx::netplay::present_state_reset();
        psx::netplay::set_present_timing(false);
        psx::netplay::set_glue_neighbours(before_);
        psx::netplay::set_local_view_modes(0, 0);
        psx::startup::session_values().keep_lobby = false;
        psx_clear_return_to_lobby();
    }
    // The table that was in place before SetUp, handed back by TearDown.
    GlueNeighbours before_{};
};

TEST_F(HostGlue, InactiveNetplayAnswersAtOnce) {
    g_fake.active = 0;
    // A window is present, so a barrier that skipped the activity check would show up in the drain
    // count.
    g_fake.window = 1;
    netplay_barrier_admit(-1);
    EXPECT_EQ(g_fake.events_pumped, 0) << "no window events are touched";
    EXPECT_EQ(g_fake.drains, 0);
    EXPECT_EQ(g_fake.pause_calls, 0);
    EXPECT_EQ(g_fake.staged.size(), 0u);
    netplay_hold_last_present_tick();
    EXPECT_EQ(g_fake.sw_holds, 1) << "the hold itself is not gated";
    GpuDisplayInfo info{};
    info.width = 320;
    info.height = 240;
    EXPECT_EQ(netplay_game_local_view(&info), 0);
    EXPECT_EQ(netplay_gl_dual_quality(), 0);
    uint32_t px[4] = {1, 2, 3, 4};
    int width = 4;
    EXPECT_EQ(crop_present_to_netplay_local_viewport(px, &width, 1), 0);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(netplay_local_viewport_slot(), -1);
    netplay_note_present();
    uint32_t gaps[4];
    // Starts at 9 so that the check for 0 proves the call wrote the count.
    uint32_t count = 9;
    EXPECT_EQ(psx_netplay_timing_take(nullptr, nullptr, gaps, 4, &count), 0u);
    EXPECT_EQ(count, 0u);
}

TEST_F(HostGlue, PeerLeavingDuringBootMismatchEndsAsMismatch) {
    g_fake.disconnected = 1;
    // The mismatch is 600 ms old at clock 1000, well short of the three-second limit. The ending
    // therefore comes from the peer leaving, and the mismatch just decides which reason is given.
    g_fake.mismatch_since = 400;
    netplay_barrier_admit(-1);
    EXPECT_EQ(g_fake.events_pumped, 1);
    EXPECT_EQ(g_ended_origin, "netplay_boot_mismatch");
    EXPECT_STREQ(netplay_soft_exit_reason(), "netplay_boot_mismatch");
    EXPECT_STREQ(netplay_exit_reason(), "The match ended: the players' consoles started differently (different BIOS "
                                        "image or boot settings).");

    // The same departure without a mismatch gets the plain disconnect reason, and the second soft
    // exit replaces the reason and text of the first.
    g_fake.mismatch_since = 0;
    netplay_barrier_admit(-1);
    EXPECT_EQ(g_ended_origin, "netplay_peer_disconnect");
    EXPECT_STREQ(netplay_exit_reason(), "The match ended: the other player left or stopped responding.");
}

TEST_F(HostGlue, BootMismatchHeldThreeSecondsEndsTheMatch) {
    g_fake.mismatch_since = 1000;
    // 4000 - 1000 = 3000 ms of mismatch, with the peer still connected and nobody admitted.
    g_fake.now = 4000;
    netplay_barrier_admit(-1);
    EXPECT_EQ(g_ended_origin, "netplay_boot_mismatch");
}

TEST_F(HostGlue, AdmittedBarrierReturnsWithoutEnding) {
    g_fake.admit = 1;
    netplay_barrier_admit(0xFFFF);
    EXPECT_EQ(g_ended_origin, "");
}

TEST_F(HostGlue, StalledLinksEndByTheirTimeouts) {
    // Never admitted, the link up: the admission stall limit (20 s by default) ends it.
    g_fake.running = 1;
    // Each wait adds 1000 ms, so the 20,000 ms limit takes exactly 20 waits.
    netplay_barrier_admit(-1);
    EXPECT_EQ(g_ended_origin, "netplay_admit_stall");
    EXPECT_EQ(g_fake.waits, 20);
    EXPECT_STREQ(netplay_exit_reason(), "The match ended: the players' games stopped running in step.");

    // The link never up: 90 s.
    g_fake = Fake{};
    // The new Fake is back at clock 1000 with running at 0, which selects the longer link limit:
    // 90 waits of 1000 ms. The recorded origin is not cleared in between, but the two reasons
    // differ, so a stale one cannot pass.
    netplay_barrier_admit(-1);
    EXPECT_EQ(g_ended_origin, "netplay_link_stall");
    EXPECT_EQ(g_fake.waits, 90);
}

TEST_F(HostGlue, StartFailureFromTheLauncherReturnsToIt) {
    // With keep_lobby set, a soft exit asks for the return to the lobby in place of calling the
    // process-end callback; the reason is still recorded.
    psx::startup::session_values().keep_lobby = true;
    netplay_soft_exit("netplay_start_failed");
    EXPECT_STREQ(netplay_soft_exit_reason(), "netplay_start_failed");
    EXPECT_STREQ(netplay_exit_reason(), "") << "a failed start has no exit text";
    EXPECT_EQ(psx_return_to_lobby_requested(), 1);
    EXPECT_EQ(g_ended_origin, "") << "the process goes on";
}

TEST_F(HostGlue, UnknownReasonEndsWithoutText) {
    // keep_lobby is off here, so the reason goes to the process-end callback as its origin, even
    // though no player text belongs to it.
    netplay_soft_exit("netplay_barrier_escape");
    EXPECT_EQ(g_ended_origin, "netplay_barrier_escape");
    EXPECT_STREQ(netplay_exit_reason(), "");
}

TEST_F(HostGlue, CropKeepsTheLocalHalf) {
    std::vector<uint32_t> image(640 * 2);
    // Each pixel holds its own position as y * 1000 + x, so a wrong column or row shows in the
    // value: 1320 is row 1, column 320.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 640; ++x) image[y * 640 + x] = static_cast<uint32_t>(y * 1000 + x);
    int width = 640;
    g_fake.port = 1;
    EXPECT_EQ(netplay_local_viewport_slot(), 1);
    // The result is packed in the same buffer at the new width, so row 1 starts at index 320, not
    // 640. A crop that moves pixels in place must work from the top row down, because the target
    // of row 1, 320 to 639, is the source of row 0.
    ASSERT_EQ(crop_present_to_netplay_local_viewport(image.data(), &width, 2), 1);
    EXPECT_EQ(width, 320);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(image[y * 320 + 0], static_cast<uint32_t>(y * 1000 + 320));
        EXPECT_EQ(image[y * 320 + 319], static_cast<uint32_t>(y * 1000 + 639));
    }

    // An odd width: port 0 keeps the left 2 of 5, port 1 the right 2.
    uint32_t row[5] = {10, 11, 12, 13, 14};
    // 5 / 2 = 2, so each half is two pixels wide and the middle one, 12, belongs to neither.
    width = 5;
    g_fake.port = 0;
    ASSERT_EQ(crop_present_to_netplay_local_viewport(row, &width, 1), 1);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(row[0], 10u);
    EXPECT_EQ(row[1], 11u);

    // Each row breaks one condition of an otherwise valid call, so a failure points at the check
    // concerned. Width 1 is refused because its half would be empty.
    struct Case {
        const char* what;
        bool null_buffer;
        int width, rows, port, split;
    } unchanged[] = {
        {"null buffer", true, 640, 2, 1, 1}, {"width 1", false, 1, 2, 1, 1}, {"no rows", false, 640, 0, 1, 1},
        {"port 2", false, 640, 2, 2, 1},     {"no split", false, 640, 2, 1, 0},
    };
    for (const Case& c : unchanged) {
        // Room for one row of 640, while several cases claim two. These refusals must come before
        // a pixel is read, and a case meant to succeed would need a larger buffer.
        uint32_t px[640] = {7};
        int w = c.width;
        g_fake.port = c.port;
        g_fake.split = c.split;
        EXPECT_EQ(crop_present_to_netplay_local_viewport(c.null_buffer ? nullptr : px, &w, c.rows), 0) << c.what;
        EXPECT_EQ(w, c.width) << c.what;
        EXPECT_EQ(px[0], 7u) << c.what;
    }
}

TEST_F(HostGlue, LocalViewAspectModes) {
    // Mode 3 makes two requests, and their order is part of the expected text. Mode 4 looks at the
    // shape on show: 4:3 becomes 16:9, while 21:9 stays.
    const struct {
        int split, mode, enable, shown_w;
        const char* asked;
    } cases[] = {
        {1, 1, 1, 4, "fixed 16:9;"},
        {1, 2, 1, 4, "fixed 21:9;"},
        {1, 3, 1, 4, "fixed 16:9;adaptive 21:9;"},
        {1, 4, 1, 4, "fixed 16:9;"},
        {1, 4, 1, 21, "fixed 21:9;"}, // already 21:9: kept
        {1, 0, 1, 4, ""},             // no aspect mode: the local view is off
        {0, 1, 1, 4, ""},             // no vertical split
        {1, 1, 0, 4, ""},             // netplay not enabled
    };
    for (const auto& c : cases) {
        // The fake appends each request, so text from the previous row would otherwise remain in
        // front.
        g_fake.aspects.clear();
        g_fake.shown_w = c.shown_w;
        // Completes the shown shape to 21:9 or 4:3, which matters to mode 4.
        g_fake.shown_h = c.shown_w == 21 ? 9 : 3;
        psx::netplay::set_local_view_modes(c.split, c.mode);
        apply_netplay_local_viewport_aspect(c.enable);
        EXPECT_EQ(g_fake.aspects, c.asked) << c.split << " " << c.mode << " " << c.enable;
    }
}

TEST_F(HostGlue, PresentGapsAreSampledOnlyWithTheTimingSwitch) {
    netplay_note_present();
    g_fake.now += 16;
    netplay_note_present();
    uint32_t gaps[4] = {};
    uint32_t count = 9;
    EXPECT_EQ(psx_netplay_timing_take(nullptr, nullptr, gaps, 4, &count), 0u) << "the switch is off";

    psx::netplay::set_present_timing(true);
    // The first present after switching on just sets the starting point, so three presents give
    // two gaps. Had the earlier presents left a starting point, a third gap of 0 ms would appear
    // here, as the clock has not moved since.
    netplay_note_present();
    g_fake.now += 17;
    netplay_note_present();
    g_fake.now += 33;
    netplay_note_present();
    EXPECT_EQ(psx_netplay_timing_take(nullptr, nullptr, gaps, 4, &count), 2u);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(gaps[0], 17u);
    EXPECT_EQ(gaps[1], 33u);
    EXPECT_EQ(psx_netplay_timing_take(nullptr, nullptr, gaps, 4, &count), 0u) << "a take clears them";
    psx::netplay::set_present_timing(false);
}

TEST_F(HostGlue, CatchupPresentsLiveAtMostEvery150ms) {
    g_fake.now = 50000;
    // 24 is below the threshold and 25 meets it. Both calls happen at the same clock value, so a
    // refusal must not use up the 150 ms slot.
    EXPECT_EQ(netplay_replay_catchup_should_live_present(24), 0);
    EXPECT_EQ(netplay_replay_catchup_should_live_present(25), 1);
    // 149 ms after the live present is too soon. The refused call does not restart the wait
    // either, so one more millisecond is enough.
    g_fake.now += 149;
    EXPECT_EQ(netplay_replay_catchup_should_live_present(100), 0);
    g_fake.now += 1;
    EXPECT_EQ(netplay_replay_catchup_should_live_present(100), 1);
}

TEST_F(HostGlue, BarrierDrainsTheWindowAndEndsOnQuitOrEscape) {
    g_fake.window = 1;
    // With keep_lobby set, both endings become a request to return to the lobby, which can be
    // checked for each case.
    psx::startup::session_values().keep_lobby = true;
    const struct {
        const char* ending;
    } cases[] = {{"sdl_window_close"}, {"netplay_barrier_escape"}};
    for (const auto& c : cases) {
        g_fake.drains = 0;
        g_fake.ending = c.ending;
        // Without this the request left by the first case would satisfy the second.
        psx_clear_return_to_lobby();
        netplay_barrier_admit(-1);
        // The first drain that names an ending finishes the barrier, with no further pass.
        EXPECT_EQ(g_fake.drains, 1) << c.ending;
        EXPECT_STREQ(netplay_soft_exit_reason(), c.ending);
        EXPECT_EQ(psx_return_to_lobby_requested(), 1) << c.ending;
        EXPECT_EQ(g_fake.paused, 0) << "the heartbeat runs again after the barrier";
    }

    // Nothing asked: the gamepads are updated and the barrier waits on (to its stall end).
    psx::startup::session_values().keep_lobby = false;
    psx_clear_return_to_lobby();
    g_fake.ending = nullptr;
    g_fake.drains = 0;
    g_fake.running = 1;
    netplay_barrier_admit(-1);
    // One drain and one gamepad update go with each of the 20 one-second waits; the stall limit is
    // noticed before a twenty-first drain.
    EXPECT_EQ(g_fake.drains, 20);
    EXPECT_EQ(g_fake.gamepad_updates, 20);
    EXPECT_EQ(g_ended_origin, "netplay_admit_stall");
    EXPECT_EQ(g_fake.paused, 0);
}

TEST_F(HostGlue, BarrierStagesTheLocalPadRecord) {
    g_fake.needs_sample = 1;
    // Admission on the first pass keeps it to one record per barrier call, and shows that the pad
    // is staged before the barrier returns.
    g_fake.admit = 1;
    // A forced word of 0 or more beats the live pad, and -1 means no forced word. Without either a
    // forced word or a window the pad counts as released. Below tick 64 a forced word gives way to
    // 0xFFFF, all buttons up, with the released mark set; tick 64 is the first that is free of
    // this.
    const struct {
        int32_t forced;
        int window;
        uint32_t tick;
        std::vector<int> staged;
    } cases[] = {
        {0x1234, 0, 500, {psx::netplay::kPadForced, 0x1234, 0}},
        {0x1234, 1, 63, {psx::netplay::kPadForced, 0xFFFF, 1}}, // the first 64 ticks are released
        {-1, 1, 64, {psx::netplay::kPadLive, 0xFFFF, 0}},
        {-1, 0, 500, {psx::netplay::kPadReleased, 0xFFFF, 0}},
    };
    for (const auto& c : cases) {
        g_fake.staged.clear();
        g_fake.window = c.window;
        g_fake.tick = c.tick;
        netplay_barrier_admit(c.forced);
        ASSERT_EQ(g_fake.staged.size(), 1u) << c.forced << " " << c.tick;
        EXPECT_EQ(g_fake.staged[0], c.staged) << c.forced << " " << c.tick;
    }
    g_fake.needs_sample = 0;
    g_fake.staged.clear();
    // 0 is a real forced word, unlike -1, so the empty list comes from needs_sample alone.
    netplay_barrier_admit(0);
    EXPECT_TRUE(g_fake.staged.empty()) << "no sample asked, none staged";
}

TEST_F(HostGlue, PresentHoldRepresentsAtMostOncePerFrameInterval) {
    // 16.683 ms rounds to 17.
    g_fake.now = 10000;
    netplay_hold_last_present_tick();
    // 16 ms is below the rounded interval of 17, so this call is dropped; the next millisecond
    // makes a hold due.
    g_fake.now += 16;
    netplay_hold_last_present_tick();
    EXPECT_EQ(g_fake.sw_holds, 1);
    g_fake.now += 1;
    netplay_hold_last_present_tick();
    EXPECT_EQ(g_fake.sw_holds, 2);

    // Nothing presented yet, or Vulkan: no hold, and the next call tries again.
    g_fake.now += 100;
    g_fake.sw_frame = 0;
    // The hold fails for want of a frame and must not count as done: the clock stands still from
    // here, and the software hold further down still has to go through.
    netplay_hold_last_present_tick();
    g_fake.sw_frame = 1;
    g_fake.vk = 1;
    netplay_hold_last_present_tick();
    EXPECT_EQ(g_fake.sw_holds, 2);
    g_fake.vk = 0;
    netplay_hold_last_present_tick();
    EXPECT_EQ(g_fake.sw_holds, 3);

    // OpenGL: interpolation is suspended on every call, even when the hold is too soon.
    g_fake.gl = 1;
    g_fake.now += 100;
    // Two calls at one clock value: the first holds, the second is too soon, yet both suspend
    // interpolation. The software count stays at 3 because OpenGL shows its own last frame.
    netplay_hold_last_present_tick();
    netplay_hold_last_present_tick();
    EXPECT_EQ(g_fake.suspends, 2);
    EXPECT_EQ(g_fake.gl_holds, 1);
    EXPECT_EQ(g_fake.sw_holds, 3);

    // The interval is rounded and then kept within 8 to 33 ms, so 1.0 and 0.0 give 8 and 50.0
    // gives 33.
    EXPECT_EQ(psx::netplay::hold_interval_ms(1.0), 8u);
    EXPECT_EQ(psx::netplay::hold_interval_ms(20.0), 20u);
    EXPECT_EQ(psx::netplay::hold_interval_ms(50.0), 33u);
    EXPECT_EQ(psx::netplay::hold_interval_ms(0.0), 8u);
}

TEST_F(HostGlue, HeldAndLivePresentsShareTheGapSamples) {
    psx::netplay::set_present_timing(true);
    g_fake.now = 20000;
    netplay_note_present();
    g_fake.now += 25;
    // A held frame counts as a present: the next gap runs from 20025 to 20035 and is 10 ms, not 35
    // from the last live one.
    netplay_hold_last_present_tick();
    g_fake.now += 10;
    netplay_note_present();
    uint32_t gaps[4] = {};
    uint32_t count = 0;
    EXPECT_EQ(psx_netplay_timing_take(nullptr, nullptr, gaps, 4, &count), 2u);
    EXPECT_EQ(gaps[0], 25u);
    EXPECT_EQ(gaps[1], 10u);
}

TEST_F(HostGlue, DualQualityNeedsDualRasterOnOpenGlWithCpuAuthority) {
    // A reference to the shared flags, so each assignment below takes effect at once in the glue.
    psx::netplay::NetplayPresentFlags& f = psx::netplay::present_flags();
    // The first row meets all four conditions; each later row changes one of them, which is enough
    // to turn the answer to 0.
    const struct {
        bool dual, sw;
        int gl, auth, want;
    } cases[] = {
        {true, false, 1, 1, 1}, {false, false, 1, 1, 0}, {true, true, 1, 1, 0},
        {true, false, 0, 1, 0}, {true, false, 1, 0, 0},
    };
    for (const auto& c : cases) {
        f.dual_raster = c.dual;
        f.sw_forced = c.sw;
        g_fake.gl = c.gl;
        g_fake.cpu_auth = c.auth;
        EXPECT_EQ(netplay_gl_dual_quality(), c.want) << c.dual << c.sw << c.gl << c.auth;
    }
    // Drops what the last row set, so the scale is first checked with default flags; pinning then
    // forces any requested scale, here 3, down to 1.
    f = {};
    EXPECT_EQ(psx::netplay::effective_present_scale(3), 3);
    f.scale_pinned = true;
    EXPECT_EQ(psx::netplay::effective_present_scale(3), 1);
}

TEST_F(HostGlue, LocalViewNeedsAShownDisplay) {
    GpuDisplayInfo info{};
    info.width = 320;
    info.height = 240;
    EXPECT_EQ(netplay_game_local_view(&info), 0) << "the facade reports no local view";
    // A null display is a permitted argument and gets the same answer, no local view.
    EXPECT_EQ(netplay_game_local_view(nullptr), 0);
}

TEST(HostGlueSettings, AdmitStallLimit) {
    // 2000 to 600000 ms are accepted, both ends included. Outside values are not moved to the
    // nearest end: 1999 gives the default of 20000, not 2000. Null, negative, overflowing and
    // partly numeric text such as "5000x" give the default too.
    const struct {
        const char* text;
        uint32_t ms;
    } cases[] = {{"1999", 20000},   {"2000", 2000},   {"600000", 600000}, {"600001", 20000}, {"", 20000},
                 {nullptr, 20000}, {"abc", 20000},  {"-5000", 20000},   {"5000x", 20000},  {"99999999999999999999", 20000}};
    for (const auto& c : cases) EXPECT_EQ(psx::netplay::admit_stall_ms_from(c.text), c.ms) << (c.text ? c.text : "null");
}

TEST(HostGlueSettings, PresentLogicalWidth) {
    EXPECT_EQ(psx::netplay::present_logical_width(1, 4, 0), 640);
    // An aspect with a zero in it falls back to 4:3: 480 * 4 / 3 = 640.
    EXPECT_EQ(psx::netplay::present_logical_width(1, 4, 3), 640);
    // The exact width is 1706.67; the fraction is dropped.
    EXPECT_EQ(psx::netplay::present_logical_width(2, 16, 9), 1706); // 960 * 16 / 9
    // The numbers are those LocalViewAspectModes uses: 3 is the mode with two requests, 0 leaves
    // the local view off.
    EXPECT_EQ(psx::netplay::local_view_aspect_mode_from("adaptive"), 3);
    EXPECT_EQ(psx::netplay::local_view_aspect_mode_from("4:3"), 0);
    EXPECT_EQ(psx::netplay::local_split_mode_from("vertical_split"), 1);
}

TEST(HostGlueSettings, ScriptedTestPad) {
    using psx::netplay::test_input_word;
    // -1 is also what netplay_barrier_admit takes as no forced word, so a pad that is off leaves
    // the choice to the live one.
    EXPECT_EQ(test_input_word(0, 0, false, 200), -1) << "seed 0 is off";
    EXPECT_EQ(test_input_word(0, 100, true, 200), -1);
    EXPECT_EQ(test_input_word(7, 100, true, 99), 0xFFFF);
    // With the third argument true, the word from the start tick on is 0xBFFF: bit 14 low, the
    // button held.
    EXPECT_EQ(test_input_word(7, 100, true, 100), 0xBFFF);
    // A start tick of 0 does not shorten the released opening: the first 64 ticks stay at 0xFFFF
    // in both modes, the same span the barrier keeps released.
    for (uint32_t t = 0; t < 64; ++t) {
        EXPECT_EQ(test_input_word(0x1234, 0, false, t), 0xFFFF) << t;
        EXPECT_EQ(test_input_word(7, 0, true, t), 0xFFFF) << t;
    }
    // Seed 0x1234, worked by hand. Tick 64: 0x1234 ^ (8 * 0x9e3779b1 mod 2^32 = 0xf1bbcd88)
    // = 0xf1bbdfbc, mixed to 0x387deb04: bit 20 set, bits 28-29 = 3 (bit 7), bits 24-25 = 0
    // (bit 12) -> 0xef7f. Tick 72 mixes to 0x5d6a901e: bit 20 clear -> all released.
    // Tick 88 mixes to 0x69d34632: bits 28-29 = 2 (bit 6), bits 24-25 = 1 (bit 13) -> 0xdfbf.
    EXPECT_EQ(test_input_word(0x1234, 0, false, 64), 0xEF7F);
    // 71 / 8 and 64 / 8 are both 8, so the mix input is the same; tick 72 begins the next group.
    // The worked words fit bit 4 plus bits 28-29 and bit 12 plus bits 24-25: for tick 64, 4 + 3 =
    // 7 and 12 + 0 = 12 go low.
    EXPECT_EQ(test_input_word(0x1234, 0, false, 71), 0xEF7F) << "eight ticks share a word";
    EXPECT_EQ(test_input_word(0x1234, 0, false, 72), 0xFFFF);
    EXPECT_EQ(test_input_word(0x1234, 0, false, 88), 0xDFBF);
    EXPECT_EQ(test_input_word(0x1234, 100, false, 88), 0xFFFF) << "before the start tick";
}

} // namespace

namespace {

TEST(HostGlueDisc, PerDiscFingerprintByUpperCaseStem) {
    // The template for all discs. A disc found in the map gets a different fingerprint and keeps
    // the other fields, as the checks on "DISC2" show.
    VAVAdadizV4::NetplayDiscExpect base;
    base.require_full_cue = true;
    base.track_count = 2;
    base.toc_fingerprint = "base";
    psx::netplay::set_disc_expect(base, {});
    EXPECT_EQ(netplay_expect_for_disc("/x/Disc2.cue").toc_fingerprint, "base") << "an empty map keeps the template";

    // The lookup key is the file name without its directory and last extension, in upper case:
    // "/games/disc2.cue" becomes "DISC2" and "disc1.tar.gz" becomes "DISC1.TAR". A disc with no
    // entry gets the template unchanged.
    psx::netplay::set_disc_expect(base, {{"DISC2", "fp2"}, {"DISC1.TAR", "fp1"}});
    const auto two = netplay_expect_for_disc("/games/disc2.cue");
    EXPECT_EQ(two.toc_fingerprint, "fp2");
    EXPECT_TRUE(two.require_full_cue);
    EXPECT_EQ(two.track_count, 2);
    EXPECT_EQ(netplay_expect_for_disc("disc1.tar.gz").toc_fingerprint, "fp1") << "only the last extension goes";
    EXPECT_EQ(netplay_expect_for_disc("/games/disc3.cue").toc_fingerprint, "base");
    // The setting is process-wide and this test has no fixture to undo it, so it is emptied here.
    psx::netplay::set_disc_expect(VAVAdadizV4::NetplayDiscExpect{}, {});
}

// What a transport's code would call is exported by the program itself.
TEST(HostGlueExports, TheProgramExportsTheGlueEntryPoints) {
    // Reads the names from the built program itself, so an entry point that compiles but is not
    // exported still fails. The loop uses EXPECT, so one run reports all missing names.
    const std::set<std::string> exported = netplay_test::exported_functions(VDZ_PROGRAM);
    for (const char* name :
         {"psx_frontend_netplay_force_sw_gpu", "netplay_gl_dual_quality", "netplay_game_local_view",
          "netplay_hold_last_present_tick", "netplay_replay_catchup_should_live_present", "netplay_note_present",
          "crop_present_to_netplay_local_viewport", "netplay_local_viewport_slot", "netplay_barrier_admit",
          "netplay_soft_exit", "netplay_overlay_pin", "apply_netplay_local_viewport_aspect"})
        EXPECT_TRUE(exported.count(name)) << name << " is not exported";
}

} // namespace

namespace {

// The LAN lobby state exists from start-up, empty, and nothing in this build fills it.
TEST(LanLobbyState, TheProcessWideInstanceIsEmpty) {
    const psx::netplay::AeLanLobbyState& s = psx::netplay::lan_lobby_state();
    // Two calls must give the same object, not a fresh empty copy each time.
    EXPECT_EQ(&s, &psx::netplay::lan_lobby_state());
    for (const std::string* text :
         {&s.host_name, &s.host_address, &s.host_port, &s.session_id, &s.lobby_code, &s.game_id, &s.game_title,
          &s.game_region, &s.disc_serial, &s.disc_toc, &s.bios_name, &s.bios_hash, &s.build_id, &s.player_name,
          &s.player_seat, &s.peer_name, &s.peer_address, &s.peer_seat, &s.transport, &s.relay_address,
          &s.status_text, &s.error_text, &s.ping_text, &s.ready_text})
        EXPECT_TRUE(text->empty());
    // The list above names 24 strings. A string added to the struct changes its size and fails
    // here until the list and this number include it.
    EXPECT_EQ(sizeof s, 24 * sizeof(std::string));
}

} // namespace
