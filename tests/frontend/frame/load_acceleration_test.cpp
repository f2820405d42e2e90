// Load acceleration, the load-transition ring, the FMV skip and the frame's sound decisions,
// frame by frame through the host frame's step. The drive, the MDEC and the session flags
// are doubles; pad 1 is the real serial port's and the movie tables live in real guest RAM.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "devices/sio/sio.h"
#include "devices/spu/audio_trace.h"
#include "frame_test_support.h"
#include "frontend/audio/audio_output.h"
#include "frontend/audio/audio_test_support.h"
#include "platform/platform_audio.h"
#include "frontend/present/present_cadence.h"
#include "frontend/frame/fast_forward.h"
#include "frontend/frame/fmv_skip.h"
#include "frontend/frame/frame_steps.h"
#include "frontend/frame/frame_pacing.h"
#include "frontend/input/hotkeys/hotkeys.h"
#include "frontend/frame/load_acceleration.h"
#include "frontend/session/mod_presentation.h"
#include "frontend/present/present_records.h"
#include "frontend/frame/turbo_audio_sink.h"
#include "render_gl/present/frame_pacer.h"
#include "machine/core/host_time.h"
#include "machine/memory/bus.h"
#include "machine/seams/frontend.h"

namespace {

using namespace psx::frontend;

// What the doubles answer this frame.
struct World {
    int netplay = 0, resim = 0, route = 0, started = 1, depth24 = 0;
    int loading = 0, savestate_wait = 0, read_now = 0, xa_mode = 0, read_active = 0, xa_stream = 0;
    uint32_t decodes = 0;
    int boot_turbo = 0, audio_sync = 0, interpolation = 0;
    bool fast_forward = false;
    double multiplier = 1.0;
    uint64_t ticks = 1000;
};
World w;

void install_doubles() {
    auto& n = load_acceleration_neighbours();
    n.netplay_active = [] { return w.netplay; };
    n.selfcheck_resim_active = [] { return w.resim; };
    n.input_route_armed = [] { return w.route; };
    n.game_started = [] { return w.started; };
    n.display_depth24 = [] { return w.depth24; };
    n.cd_load_in_progress = [] { return w.loading; };
    n.savestate_cd_wait_active = [] { return w.savestate_wait; };
    n.cd_data_load_read_now = [] { return w.read_now; };
    n.cd_xa_mode_enabled = [] { return w.xa_mode; };
    n.cd_data_read_active = [] { return w.read_active; };
    n.cd_xa_stream_active = [] { return w.xa_stream; };
    n.mdec_decode_count = [] { return w.decodes; };
    n.boot_turbo_active = [] { return w.boot_turbo; };
    n.audio_sync_enabled = [] { return w.audio_sync; };
    n.interpolation_owns_cadence = [] { return w.interpolation; };
    n.fast_forward_wanted = [] { return w.fast_forward; };
    n.fast_forward_multiplier = [] { return w.multiplier; };
    n.ticks_ms = [] { return w.ticks; };
}

class LoadAcceleration : public ::testing::Test {
  protected:
    void SetUp() override {
        frame_test::fresh_session(true);
        audio_output_reset_for_tests();
        audio_trace_init();
        mod_presentation_reset();
        load_acceleration_reset();
        hotkeys_reset();
        frame_pacing_reset();
        psx_ram_reset_size_request();
        psx_ram_apply_size_request();
        w = World{};
        install_doubles();
    }
    void TearDown() override {
        load_acceleration_reset();
        mod_presentation_reset();
        hotkeys_reset();
        frame_pacing_reset();
        audio_test::release_machine();
    }

    // One host frame's step; pad 1 is released first, as the pad sampling leaves it.
    void frame() {
        sio_set_pad_state_slot(0, 0xFFFF);
        ++s_frame_count;
        w.ticks += 16;
        load_acceleration_and_audio_sink();
    }
};

TEST_F(LoadAcceleration, DiscReadsEngageOnTheFortiethFrameAndReleaseAfterTheHold) {
    g_turbo_loads_enabled = 1;
    set_load_acceleration_settings({3.0, 6});
    w.read_now = 1;
    for (int f = 1; f <= 39; ++f) {
        frame();
        ASSERT_FALSE(turbo_frame().load_acceleration) << "frame " << f;
        ASSERT_FALSE(fast_forward_active());
    }
    frame();
    EXPECT_TRUE(turbo_frame().load_acceleration);
    EXPECT_DOUBLE_EQ(turbo_frame().load_speed_factor, 3.0);
    EXPECT_TRUE(fast_forward_active()) << "the frames run unpaced";
    w.read_now = 0;
    for (int f = 1; f <= 6; ++f) {
        frame();
        ASSERT_TRUE(turbo_frame().load_acceleration) << "idle frame " << f;
    }
    frame();
    EXPECT_FALSE(turbo_frame().load_acceleration);
    EXPECT_FALSE(fast_forward_active());
    EXPECT_EQ(load_acceleration_gate().read_history, 0u);
}

// A data load in progress keeps it on between reads, unless the drive is in XA mode.
TEST_F(LoadAcceleration, ALoadInProgressHoldsItOnOutsideXaMode) {
    g_turbo_loads_enabled = 1;
    w.read_now = 1;
    for (int f = 0; f < 40; ++f) frame();
    ASSERT_TRUE(turbo_frame().load_acceleration);
    w.read_now = 0;
    w.loading = 1;
    for (int f = 0; f < 30; ++f) {
        frame();
        ASSERT_TRUE(turbo_frame().load_acceleration) << f;
    }
    w.xa_mode = 1;
    for (int f = 0; f < 6; ++f) frame();
    EXPECT_TRUE(turbo_frame().load_acceleration);
    frame();
    EXPECT_FALSE(turbo_frame().load_acceleration);
}

// Movies (a 24-bit display) and the time before the game starts never engage it.
TEST_F(LoadAcceleration, MoviesAndTheBootNeverEngageIt) {
    g_turbo_loads_enabled = 1;
    w.read_now = 1;
    w.loading = 1;
    for (int started = 0; started < 2; ++started) {
        w.started = started;
        w.depth24 = started; // after the start: a movie
        for (int f = 0; f < 100; ++f) {
            frame();
            ASSERT_FALSE(turbo_frame().load_acceleration) << "started " << started << " frame " << f;
        }
        EXPECT_EQ(turbo_loads_gate_window_reads(&load_acceleration_gate()), 0);
    }
}

TEST_F(LoadAcceleration, TheBootTurboAndASaveStateWaitForceItOn) {
    w.boot_turbo = 1;
    frame();
    EXPECT_TRUE(turbo_frame().load_acceleration) << "boot turbo, even with load acceleration off";
    w.boot_turbo = 0;
    g_turbo_loads_enabled = 1;
    w.read_now = 1;
    for (int f = 0; f < 10; ++f) frame();
    w.savestate_wait = 1;
    for (int f = 0; f < 50; ++f) {
        frame();
        ASSERT_TRUE(turbo_frame().load_acceleration);
    }
    EXPECT_EQ(turbo_loads_gate_window_reads(&load_acceleration_gate()), 10) << "the gate is not stepped";
}

// Netplay, a self-check re-simulation, an armed input route or the setting off: the gate is
// reset and nothing runs fast.
TEST_F(LoadAcceleration, EachBlockerResetsTheGate) {
    int World::*blockers[] = {&World::netplay, &World::resim, &World::route};
    for (int b = 0; b <= 3; ++b) {
        load_acceleration_reset();
        install_doubles();
        w = World{};
        g_turbo_loads_enabled = 1;
        w.read_now = 1;
        for (int f = 0; f < 40; ++f) frame();
        ASSERT_TRUE(turbo_frame().load_acceleration);
        if (b < 3)
            w.*blockers[b] = 1;
        else
            g_turbo_loads_enabled = 0;
        frame();
        EXPECT_FALSE(turbo_frame().load_acceleration) << "blocker " << b;
        EXPECT_EQ(load_acceleration_gate().read_history, 0u);
        EXPECT_EQ(load_acceleration_gate().engaged, 0u);
    }
}

std::vector<LoadTransitionRecord> transitions() {
    std::vector<LoadTransitionRecord> out;
    for (uint64_t i = 0; i < load_transition_total(); ++i) {
        LoadTransitionRecord r{};
        if (load_transition_get(i, &r)) out.push_back(r);
    }
    return out;
}

TEST_F(LoadAcceleration, EveryChangeOfTheLoadingStateIsLoggedOnce) {
    g_turbo_loads_enabled = 1;
    frame(); // frame 1: nothing changed from the zero state
    EXPECT_EQ(load_transition_total(), 0u);
    w.read_active = 1;
    w.read_now = 1;
    w.loading = 1;
    for (int f = 2; f <= 45; ++f) frame(); // frame 2 starts the load, 41 engages
    w.read_active = 0;
    w.read_now = 0;
    w.loading = 0;
    for (int f = 46; f <= 60; ++f) frame(); // 46 ends the reads, 52 releases
    const auto t = transitions();
    ASSERT_EQ(t.size(), 4u);
    struct Want {
        uint32_t frame, ticks;
        uint16_t reads;
        uint8_t read_active, loading, accelerated;
    };
    const Want want[] = {{2, 1032, 1, 1, 1, 0}, {41, 1656, 40, 1, 1, 1}, {46, 1736, 44, 0, 0, 1}, {52, 1832, 0, 0, 0, 0}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(t[i].frame, want[i].frame) << i;
        EXPECT_EQ(t[i].ticks_ms, want[i].ticks) << i;
        EXPECT_EQ(t[i].window_reads, want[i].reads) << i;
        EXPECT_EQ(t[i].cd_data_read_active, want[i].read_active) << i;
        EXPECT_EQ(t[i].loading, want[i].loading) << i;
        EXPECT_EQ(t[i].load_acceleration, want[i].accelerated) << i;
    }
}

// Loading needs the game to have started; a save-state CD wait counts as loading.
TEST_F(LoadAcceleration, LoadingIsACdLoadOrASaveStateWaitAfterTheStart) {
    w.started = 0;
    w.loading = 1;
    frame();
    EXPECT_EQ(load_transition_total(), 0u);
    w.started = 1;
    w.loading = 0;
    w.savestate_wait = 1;
    frame();
    const auto t = transitions();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].loading, 1);
    EXPECT_EQ(t[0].load_acceleration, 0) << "load acceleration is off";
}

// --- FMV skip ---

class FmvSkip : public LoadAcceleration {
  protected:
    void SetUp() override {
        LoadAcceleration::SetUp();
        ASSERT_EQ(psx_mod_set_auto_skip_fmv(1), 1);
    }
  public:
    // Pad 1 after each frame; the movie decodes on the first `movie` frames, then stops.
    std::vector<uint16_t> play(int movie, int after, std::vector<bool>* skip = nullptr) {
        std::vector<uint16_t> pads;
        for (int f = 0; f < movie + after; ++f) {
            if (f < movie) ++w.decodes;
            frame();
            pads.push_back(sio_get_pad_buttons_slot(0));
            if (skip) skip->push_back(turbo_frame().fmv_skip);
        }
        return pads;
    }
};

TEST_F(FmvSkip, AnXaMoviePressesStartOnEveryMovieFrameAndThreeMore) {
    w.xa_stream = 1;
    std::vector<bool> skip;
    const auto pads = play(5, 6, &skip);
    const std::vector<uint16_t> want = {0xFFF7, 0xFFF7, 0xFFF7, 0xFFF7, 0xFFF7, 0xFFF7,
                                        0xFFF7, 0xFFF7, 0xFFFF, 0xFFFF, 0xFFFF};
    EXPECT_EQ(pads, want);
    for (size_t f = 0; f < skip.size(); ++f) EXPECT_EQ(skip[f], f < 8) << "frame " << f;
    EXPECT_FALSE(fast_forward_active());
}

TEST_F(FmvSkip, ASilentMovieIsLeftAloneUnlessNoXaMoviesCount) {
    std::vector<bool> skip;
    const auto pads = play(5, 6, &skip);
    EXPECT_EQ(pads, std::vector<uint16_t>(11, 0xFFFF));
    EXPECT_EQ(skip, std::vector<bool>(11, false));
}

TEST_F(FmvSkip, ASilentMovieWithHoldTenStaysSkippedTenFramesFromItsLastDecode) {
    FmvSkipConfig c;
    c.no_xa = true;
    c.no_xa_hold = 10;
    set_fmv_skip_config(c);
    std::vector<bool> skip;
    const auto pads = play(1, 12, &skip);
    for (size_t f = 0; f < skip.size(); ++f) {
        EXPECT_EQ(skip[f], f < 10) << "frame " << f;
        EXPECT_EQ(pads[f], f < 10 ? 0xFFF7 : 0xFFFF) << "frame " << f;
    }
}

TEST_F(FmvSkip, WithATableTheEndTotalLandsAtTheMoviesSlot) {
    constexpr uint32_t table = 0x80010000, id_at = 0x80020000;
    FmvSkipConfig c;
    c.total_table = table;
    c.movie_id = id_at;
    c.end_total = 0x1234;
    set_fmv_skip_config(c);
    g_psx_ram[id_at & 0x1FFFFF] = 3;
    std::memset(g_psx_ram + (table & 0x1FFFFF), 0xAA, 16);
    w.xa_stream = 1;
    const auto pads = play(1, 0);
    EXPECT_EQ(pads[0], 0xFFFF) << "no START with a table";
    const uint8_t* slot = g_psx_ram + (table & 0x1FFFFF);
    // Slot 3 of 16-bit little-endian totals: bytes 6 and 7.
    EXPECT_EQ(slot[6], 0x34);
    EXPECT_EQ(slot[7], 0x12);
    for (int i : {0, 1, 2, 3, 4, 5, 8, 9}) EXPECT_EQ(slot[i], 0xAA) << "byte " << i;
}

// A netplay double: a movie with XA on every frame and a loading disc on every frame.
TEST_F(FmvSkip, ANetplaySessionNeverAcceleratesOrSkips) {
    w.netplay = 1;
    w.xa_stream = 1;
    g_turbo_loads_enabled = 1;
    w.read_now = 1;
    w.loading = 1;
    std::vector<bool> skip;
    const auto pads = play(100, 20, &skip);
    EXPECT_EQ(pads, std::vector<uint16_t>(120, 0xFFFF));
    EXPECT_EQ(skip, std::vector<bool>(120, false));
    EXPECT_FALSE(turbo_frame().load_acceleration);
    EXPECT_FALSE(fast_forward_active());
}

TEST_F(FmvSkip, TheSelfCheckReSimulationAndTheSwitchOffStopIt) {
    w.xa_stream = 1;
    w.resim = 1;
    EXPECT_EQ(play(3, 0), std::vector<uint16_t>(3, 0xFFFF));
    w.resim = 0;
    ASSERT_EQ(psx_mod_set_auto_skip_fmv(0), 1);
    EXPECT_EQ(play(3, 0), std::vector<uint16_t>(3, 0xFFFF));
}

// Through the whole headless host frame: the pad is sampled before this step, so the
// press is what the game reads until the next frame samples the pad again.
TEST_F(FmvSkip, TheStartPressOutlastsTheFramesOwnPadSampling) {
    w.xa_stream = 1;
    std::vector<uint16_t> pads;
    for (int f = 0; f < 6; ++f) {
        if (f < 2) ++w.decodes;
        sdl_vblank_present_body();
        pads.push_back(sio_get_pad_buttons_slot(0));
    }
    const std::vector<uint16_t> want = {0xFFF7, 0xFFF7, 0xFFF7, 0xFFF7, 0xFFF7, 0xFFFF};
    EXPECT_EQ(pads, want);
}

// --- the frame's sound ---

std::vector<AudioTraceEvent> events_of(uint16_t kind) {
    std::vector<AudioTraceEvent> all(256);
    all.resize(audio_trace_events_get(all.data(), 256));
    std::vector<AudioTraceEvent> out;
    for (const auto& e : all)
        if (e.kind == kind) out.push_back(e);
    return out;
}

// A skip mutes the sound for its frames and 8 more, then fades it back in over 1764 frames.
TEST_F(FmvSkip, TheSoundIsMutedForTheSkipAndEightFramesMore) {
    w.xa_stream = 1;
    std::vector<int32_t> modes;
    for (int f = 0; f < 14; ++f) {
        if (f < 2) ++w.decodes;
        frame();
        modes.push_back(audio_host_mode());
    }
    // Skip on frames 0..4 (two decodes, three more), muted through frame 12, back on 13.
    for (int f = 0; f < 13; ++f) EXPECT_EQ(modes[f], kAudioMuted) << "frame " << f;
    EXPECT_EQ(modes[13], kAudioNormal);
    EXPECT_EQ(events_of(AUDIO_TRACE_MUTE).size(), 1u) << "one fade-out, on the first frame";
    const auto unmute = events_of(AUDIO_TRACE_UNMUTE);
    ASSERT_EQ(unmute.size(), 1u);
    EXPECT_EQ(unmute[0].a, 1764u);
    EXPECT_EQ(unmute[0].b, 0u);
    EXPECT_EQ(unmute[0].frame, static_cast<uint32_t>(s_frame_count));
    EXPECT_EQ(audio_fade_in_frames(), 1764) << "no stream: the pump had nothing to fade";
}

TEST_F(LoadAcceleration, TheSinkDiscardsSoundWhileLoadsRunFastWhenTheTitleAsks) {
    g_turbo_loads_enabled = 1;
    g_turbo_audio_sink_enabled = 1;
    w.read_now = 1;
    for (int f = 0; f < 39; ++f) frame();
    EXPECT_EQ(audio_host_mode(), kAudioNormal);
    frame();
    EXPECT_EQ(audio_host_mode(), kAudioSinking);
    EXPECT_EQ(g_turbo_audio_sink_active, 1);
    frame();
    const auto mute = events_of(AUDIO_TRACE_MUTE);
    ASSERT_EQ(mute.size(), 1u) << "logged on the first sinking frame only";
    EXPECT_EQ(mute[0].a, 0u);
    EXPECT_EQ(mute[0].b, 2u);
    w.read_now = 0;
    for (int f = 0; f < 7; ++f) frame(); // the hold, then the release
    EXPECT_EQ(audio_host_mode(), kAudioNormal);
    EXPECT_EQ(g_turbo_audio_sink_active, 0);
    EXPECT_EQ(audio_fade_in_frames(), 1764) << "sound resumes with a 40 ms fade-in";
    EXPECT_EQ(g_audio_unmute_resync, 1);
    const auto unmute = events_of(AUDIO_TRACE_UNMUTE);
    ASSERT_EQ(unmute.size(), 1u);
    EXPECT_EQ(unmute[0].a, 1764u);
    EXPECT_EQ(unmute[0].b, 2u);
}

struct SinkCase {
    const char* what;
    int audio_sync, boot_turbo, sink_setting;
    bool fast_forward;
    double multiplier;
    bool want;
};

TEST_F(LoadAcceleration, WhatAsksForTheSink) {
    const SinkCase cases[] = {
        {"nothing", 0, 0, 1, false, 1.0, false},
        {"boot turbo without audio pacing, setting off", 0, 1, 0, false, 1.0, false},
        {"boot turbo without audio pacing, setting on", 0, 1, 1, false, 1.0, true},
        {"boot turbo with audio pacing", 1, 1, 0, false, 1.0, true},
        {"fast forward 2x with audio pacing", 1, 0, 0, true, 2.0, true},
        {"fast forward max with audio pacing", 1, 0, 0, true, -1.0, true},
        {"fast forward 1x with audio pacing", 1, 0, 0, true, 1.0, false},
        {"fast forward 2x without audio pacing", 0, 0, 1, true, 2.0, false},
    };
    for (const SinkCase& c : cases) {
        load_acceleration_reset();
        install_doubles();
        w = World{};
        w.audio_sync = c.audio_sync;
        w.boot_turbo = c.boot_turbo;
        w.fast_forward = c.fast_forward;
        w.multiplier = c.multiplier;
        g_turbo_audio_sink_enabled = c.sink_setting;
        frame();
        EXPECT_EQ(audio_host_mode() == kAudioSinking, c.want) << c.what;
    }
}

// The shared frame pacer's deadline against the host clock, with margins of many intervals
// so no real time passes between the set-up and the answer that could change it.
TEST(PacerLatenessOfTheSharedPacer, NoDeadlineAheadPastAndAnIntervalPast) {
    load_acceleration_reset();
    const auto lateness = load_acceleration_neighbours().pacer_lateness;
    FramePacer* pacer = frame_pacer_shared();
    const uint64_t interval = psx_host_perf_frequency() / 60;
    const uint64_t now = psx_host_perf_counter();
    struct Case {
        uint64_t deadline;
        PacerLateness want;
    };
    const Case cases[] = {{0, PacerLateness::NotDue},
                          {now + 3600 * 60 * interval, PacerLateness::NotDue},
                          {now - 100 * interval, PacerLateness::OneIntervalLate}};
    for (const Case& c : cases) {
        pacer->deadline = c.deadline;
        EXPECT_EQ(lateness(1000.0 / 60), c.want) << c.deadline;
    }
    // Past the deadline by less than an interval: an interval of an hour.
    pacer->deadline = now;
    EXPECT_EQ(lateness(3600.0 * 1000), PacerLateness::Due);
    frame_pacer_reset(pacer);
}

// --- the catch-up sink, on a real stream (SDL's dummy device, paused) and buffer ---

PacerLateness g_lateness = PacerLateness::NotDue;

class CatchUp : public LoadAcceleration {
  protected:
    void SetUp() override {
        LoadAcceleration::SetUp();
        audio_test::fresh_machine();
        audio_output_start(AudioStartOptions{}); // pull mode, 180 ms target
        ASSERT_TRUE(audio_resampler_ready());
        // Nothing was pushed yet, so the device's pulls so far counted no underruns.
        psx_sdl_audio_set_paused(audio_stream_id(), 1);
        load_acceleration_neighbours().pacer_lateness = [](double) { return g_lateness; };
        present_cadence().pacer_interval_ms = 1000.0 / 60;
        w.audio_sync = 1;
        g_lateness = PacerLateness::NotDue;
    }

    // 200 ms pushed, then the device pulls 300 ms: primed, played dry, starved.
    void starve_the_device() {
        for (int i = 0; i < 12; ++i) {
            audio_test::advance_frames(735);
            sdl_audio_pump(false);
        }
        std::vector<uint8_t> out(13230 * 4);
        for (size_t at = 0; at < out.size(); at += 16384)
            sdl_drc_callback(nullptr, out.data() + at, static_cast<int32_t>(std::min<size_t>(16384, out.size() - at)));
        uint64_t underruns = 0;
        psx_audio_out_stats(nullptr, nullptr, &underruns, nullptr, nullptr, nullptr, nullptr);
        ASSERT_GT(underruns, 4000u);
    }

    // A frame of guest time and the host frame's step.
    void timed_frame() {
        audio_test::advance_frames(735);
        frame();
    }
};

// After the starved device and a frame that came a full pacer interval late, the sound that
// arrives is kept until the buffer holds its 180 ms target (7938 frames): with at most a
// filter's half width left from before, 10 frames of 735 are short of it and 11 reach it.
// From then on it is discarded until the pacer is on time again.
TEST_F(CatchUp, AfterALateFrameStarvedTheDeviceTheBacklogBeyondTheTargetIsDiscarded) {
    starve_the_device();
    g_lateness = PacerLateness::OneIntervalLate;
    timed_frame();
    EXPECT_TRUE(turbo_audio_catch_up_latched());
    EXPECT_EQ(audio_host_mode(), kAudioNormal) << "the buffer is empty: nothing to discard";
    g_lateness = PacerLateness::Due;
    for (int f = 2; f <= 11; ++f) {
        timed_frame();
        ASSERT_EQ(audio_host_mode(), kAudioNormal) << "frame " << f;
    }
    timed_frame();
    EXPECT_EQ(audio_host_mode(), kAudioSinking);
    EXPECT_EQ(g_turbo_audio_sink_active, 1);
    const uint64_t before = g_turbo_audio_sink_frames;
    timed_frame();
    EXPECT_EQ(audio_host_mode(), kAudioSinking);
    EXPECT_EQ(g_turbo_audio_sink_frames - before, 735u);

    g_lateness = PacerLateness::NotDue;
    timed_frame();
    EXPECT_FALSE(turbo_audio_catch_up_latched());
    EXPECT_EQ(audio_host_mode(), kAudioNormal);
    EXPECT_EQ(g_turbo_audio_sink_active, 0);
    const auto unmute = events_of(AUDIO_TRACE_UNMUTE);
    ASSERT_EQ(unmute.size(), 1u);
    EXPECT_EQ(unmute[0].b, 2u);
}

// Underruns alone, with the pacer never a full interval late, are the device's own doing.
TEST_F(CatchUp, UnderrunsWithoutALateFrameDiscardNothing) {
    starve_the_device();
    g_lateness = PacerLateness::Due;
    for (int f = 0; f < 20; ++f) {
        timed_frame();
        ASSERT_EQ(audio_host_mode(), kAudioNormal) << "frame " << f;
    }
    EXPECT_FALSE(turbo_audio_catch_up_latched());
}

// Without audio-driven pacing the pacer owns the cadence: no catch-up.
TEST_F(CatchUp, NoCatchUpWithoutAudioPacing) {
    starve_the_device();
    w.audio_sync = 0;
    g_lateness = PacerLateness::OneIntervalLate;
    for (int f = 0; f < 20; ++f) {
        timed_frame();
        ASSERT_FALSE(turbo_audio_catch_up_latched()) << "frame " << f;
        ASSERT_EQ(audio_host_mode(), kAudioNormal) << "frame " << f;
    }
}

// In pull mode the skip's fade-out goes into the resampling buffer: 1764 of the 2000 frames
// rendered, the rest left for after the skip.
TEST_F(CatchUp, ASkipPushesItsFadeOutIntoTheBuffer) {
    ASSERT_EQ(psx_mod_set_auto_skip_fmv(1), 1);
    w.xa_stream = 1;
    w.audio_sync = 0;
    const uint64_t pushed = audio_output_buffer().frames_pushed.load();
    ++w.decodes;
    audio_test::advance_frames(2000);
    frame();
    EXPECT_EQ(audio_output_buffer().frames_pushed.load() - pushed, 1764u);
    EXPECT_EQ(spu_output_available(), 236u);
    const auto mute = events_of(AUDIO_TRACE_MUTE);
    ASSERT_EQ(mute.size(), 1u);
    EXPECT_EQ(mute[0].a, 1764u);
}

} // namespace
