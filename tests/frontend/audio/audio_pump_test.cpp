// The audio pump over the real SPU output ring, into a paused stream on SDL's dummy driver:
// what it drops, what reaches the resampling buffer or the legacy queue, and what it logs.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "audio_test_support.h"
#include "frontend/audio/audio_switches.h"
#include "frontend/audio/host_volume.h"
#include "platform/platform_audio.h"
#include "gpu/display_state.h"
#include "machine/memory/bus.h"
#include "support/test_bios_backend.h"

namespace {

using namespace psx::frontend;
using audio_test::advance_frames;
using audio_test::frame_source;

// Compared as a pair, so a test that swaps or shifts the channels fails even when each value
// occurs somewhere.
struct Frame {
    int16_t left, right;
    bool operator==(const Frame&) const = default;
};

// Frame k carries k in the left channel and -k - 1 in the right (both wrap past 16 bits).
void numbered(uint64_t k, int16_t* l, int16_t* r) {
    *l = static_cast<int16_t>(k);
    *r = static_cast<int16_t>(-static_cast<int64_t>(k) - 1);
}

// Every test gets its own SPU at cycle 0 and an audio path that has not started. Test bodies then
// follow one order: start_paused, choose a frame source, move the guest clock, pump, and look at
// what arrived.
class AudioPump : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("VAVADADIZ_AUDIO_LEGACY");
        audio_test::fresh_machine();
    }
    // Also runs after an ASSERT has ended the test body early, so neither variable leaks into the
    // next test of the process.
    void TearDown() override {
        audio_test::release_machine();
        unsetenv("VAVADADIZ_AUDIO_LEGACY");
        unsetenv("SDL_AUDIODRIVER");
    }

    // Start-up's audio part, then the device held paused so nothing is pulled.
    void start_paused(bool legacy) {
        // Set ahead of the start because the switch keeps its first reading; changing the variable
        // afterwards would have no effect.
        if (legacy) setenv("VAVADADIZ_AUDIO_LEGACY", "1", 1);
        audio_output_start(AudioStartOptions{});
        ASSERT_NE(audio_stream_id(), 0u) << "the dummy driver opens";
        ASSERT_EQ(audio_legacy_mode(), legacy);
        ASSERT_EQ(audio_resampler_ready(), !legacy);
        // With the device running, its thread would take data from the buffer or the queue between
        // a pump and the checks, and exact sizes could not be expected.
        psx_sdl_audio_set_paused(audio_stream_id(), 1);
        // Baseline for delivered(): frames written up to here belong to the start and are left
        // out.
        first_ = audio_output_buffer().write_count;
    }

    // Frames pushed into the resampling buffer since start_paused, read back from its ring
    // (int16 / 32768 is exact in float32).
    std::vector<Frame> delivered() const {
        const rab_state& rab = audio_output_buffer();
        std::vector<Frame> out;
        // write_count keeps running past the ring's end and only the modulus folds it back. A
        // frame is therefore readable until a further `capacity` frames have been written; the
        // tests here push far fewer than that between the start and the reading.
        for (uint64_t i = first_; i < rab.write_count; ++i) {
            const uint64_t slot = i % static_cast<uint64_t>(rab.capacity);
            out.push_back({static_cast<int16_t>(std::lround(rab.ring[slot * 2] * 32768.0f)),
                           static_cast<int16_t>(std::lround(rab.ring[slot * 2 + 1] * 32768.0f))});
        }
        return out;
    }

    uint64_t first_ = 0;
};

// Counts among the events the trace still holds; trace_events() returns at most
// AUDIO_TRACE_EVENT_CAPACITY of them.
size_t count_kind(uint16_t kind) {
    size_t n = 0;
    for (const AudioTraceEvent& e : audio_test::trace_events()) n += e.kind == kind;
    return n;
}

// The result points into the caller's `events`, so it lives only as long as that vector and is
// invalid once the vector is refilled by another call. Null when no event of the kind is held.
const AudioTraceEvent* last_of(uint16_t kind, std::vector<AudioTraceEvent>& events) {
    events = audio_test::trace_events();
    for (auto it = events.rbegin(); it != events.rend(); ++it)
        if (it->kind == kind) return &*it;
    return nullptr;
}

TEST_F(AudioPump, FiveThousandWaitingDropsTheOldest2952AndDelivers2048) {
    start_paused(false);
    frame_source() = numbered;
    // This only moves the clock. No spu_catch_up follows, so the pump itself has to bring the SPU
    // up to date before it counts what is waiting.
    advance_frames(5000);
    sdl_audio_pump(false);

    EXPECT_EQ(spu_output_available(), 0u);
    const std::vector<Frame> got = delivered();
    ASSERT_EQ(got.size(), 2048u);
    // 5000 - 2048 = 2952 frames go from the front, so the first one kept is number 2952, whose
    // right channel is -2952 - 1 = -2953.
    EXPECT_EQ(got.front(), (Frame{2952, -2953}));
    EXPECT_EQ(got.back(), (Frame{4999, -5000}));
    std::vector<AudioTraceEvent> events;
    const AudioTraceEvent* render = last_of(AUDIO_TRACE_RENDER, events);
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->a, 2048u);
    // The 2952 dropped frames are not counted as sunk; that counter moves only when the pump is
    // told to sink.
    EXPECT_EQ(g_turbo_audio_sink_frames, 0u);
}

TEST_F(AudioPump, SinkingDiscardsTheExcessAndThePoppedFramesAndCountsBoth) {
    start_paused(false);
    frame_source() = numbered;
    advance_frames(5000);
    sdl_audio_pump(true);
    EXPECT_EQ(spu_output_available(), 0u);
    EXPECT_TRUE(delivered().empty());
    // 2952 dropped as excess plus 2048 popped and thrown away.
    EXPECT_EQ(g_turbo_audio_sink_frames, 5000u);
    std::vector<AudioTraceEvent> events;
    const AudioTraceEvent* drop = last_of(AUDIO_TRACE_SINK_DROP, events);
    ASSERT_NE(drop, nullptr);
    // The event carries only the popped frames, unlike the counter above, which also includes the
    // excess.
    EXPECT_EQ(drop->a, 2048u);
}

// Fade gain (1764 - f + j) / 1764 on frame j, truncated toward zero, over a constant
// (1000, -1001): worked by hand.
TEST_F(AudioPump, AFadeOf1764SpansPumpsFromSilenceToFullLevel) {
    start_paused(false);
    frame_source() = [](uint64_t, int16_t* l, int16_t* r) {
        *l = 1000;
        *r = -1001;
    };
    // Armed after the start and before the first pump, so output frame 0 gets gain 0.
    audio_set_fade_in_frames(kAudioFadeInFrames);

    // `frame` counts from the start of its own pump, not from the start of the fade.
    struct Expect {
        size_t frame;
        Frame value;
    };
    // `fade_left` is what remains once the pump is done: 1764 - 735 = 1029, then 1029 - 735 = 294,
    // then 0, as the third pump uses up the last 294 and leaves its other 441 frames at full
    // level.
    struct Pump {
        uint32_t frames;
        int32_t fade_left;
        std::vector<Expect> expect;
    };
    const Pump pumps[] = {
        // j / 1764: 0, 0.567, 1.13, 500 and -500.5, 416.1 and -416.5.
        {735, 1029, {{0, {0, 0}}, {1, {0, 0}}, {2, {1, -1}}}},
        // (735 + j) / 1764: 416.7 and -417.1 at j = 0, 832.8 and -833.6 at j = 734.
        {735, 294, {{0, {416, -417}}, {734, {832, -833}}}},
        // (1470 + j) / 1764: 833.3 at j = 0, 999.4 and -1000.4 at j = 293, then untouched.
        {735, 0, {{0, {833, -834}}, {293, {999, -1000}}, {294, {1000, -1001}}, {734, {1000, -1001}}}},
    };
    // delivered() returns everything since the start, so each pump's frames begin where the
    // previous total ended.
    size_t before = 0;
    for (size_t p = 0; p < std::size(pumps); ++p) {
        advance_frames(pumps[p].frames);
        sdl_audio_pump(false);
        const std::vector<Frame> got = delivered();
        ASSERT_EQ(got.size(), before + pumps[p].frames) << "pump " << p;
        EXPECT_EQ(audio_fade_in_frames(), pumps[p].fade_left) << "pump " << p;
        for (const Expect& e : pumps[p].expect) {
            if (e.frame >= pumps[p].frames) continue;
            EXPECT_EQ(got[before + e.frame], e.value) << "pump " << p << " frame " << e.frame;
        }
        before = got.size();
    }
    const std::vector<Frame> all = delivered();
    // 882 / 1764 is exactly one half, giving 500 and -500.5, which truncates to -500. It is frame
    // 147 of the second pump, so the fade position was carried over from the first.
    EXPECT_EQ(all[882], (Frame{500, -500})) << "half way through the fade";
    EXPECT_EQ(all[734], (Frame{416, -416}));
}

TEST_F(AudioPump, HostVolumeScalesEverySampleTowardZero) {
    struct Case {
        int32_t volume;
        Frame even, odd;
    };
    // Frames alternate (-3, 32767) and (7, -32768).
    const Case cases[] = {
        {50, {-1, 16383}, {3, -16384}}, {1, {0, 327}, {0, -327}},        {0, {0, 0}, {0, 0}},
        {99, {-2, 32439}, {6, -32440}}, {100, {-3, 32767}, {7, -32768}},
    };
    for (const Case& c : cases) {
        // Each case needs a path that has not started and a frame count back at 0, so that k = 0
        // is the even frame again. This also clears the frame source, which is why it is set anew
        // below.
        audio_test::fresh_machine();
        start_paused(false);
        // The call takes a change, not a level, and so counts on the volume standing at 100 after
        // the reset; the next line confirms the outcome.
        host_volume_adjust(c.volume - 100);
        ASSERT_EQ(host_volume_get(), c.volume);
        frame_source() = [](uint64_t k, int16_t* l, int16_t* r) {
            *l = k % 2 ? 7 : -3;
            *r = k % 2 ? -32768 : 32767;
        };
        advance_frames(4);
        sdl_audio_pump(false);
        const std::vector<Frame> got = delivered();
        ASSERT_EQ(got.size(), 4u) << c.volume;
        EXPECT_EQ(got[0], c.even) << c.volume;
        EXPECT_EQ(got[1], c.odd) << c.volume;
        EXPECT_EQ(got[2], c.even) << c.volume;
    }
}

TEST_F(AudioPump, AFlushEmptiesTheRingAndDeliversNothing) {
    start_paused(false);
    frame_source() = numbered;
    advance_frames(1000);
    // Renders the frames now, so the flush is shown to empty a ring that really holds them.
    spu_catch_up();
    ASSERT_EQ(spu_output_available(), 1000u);
    audio_request_flush();
    sdl_audio_pump(false);
    EXPECT_EQ(spu_output_available(), 0u);
    EXPECT_TRUE(delivered().empty());
    // In pull mode a flush leaves this flag set for the following pump, which then takes a new
    // underrun baseline.
    EXPECT_EQ(g_audio_unmute_resync, 1);
    // The request is consumed: the next pump delivers again.
    advance_frames(10);
    sdl_audio_pump(false);
    EXPECT_EQ(delivered().size(), 10u);
}

TEST_F(AudioPump, ALegacyFlushAlsoEmptiesTheStreamQueue) {
    start_paused(true);
    // 4000 bytes queued directly, standing for sound from earlier pumps that the paused device has
    // not played.
    const std::vector<uint8_t> bytes(4000, 0x11);
    ASSERT_EQ(psx_sdl_audio_queue(audio_stream_id(), bytes.data(), 4000), 0);
    advance_frames(500);
    audio_request_flush();
    sdl_audio_pump(false);
    EXPECT_EQ(spu_output_available(), 0u);
    EXPECT_EQ(psx_sdl_audio_queued_size(), 0u);
    // The flag concerns the pull buffer's underrun count, so a legacy flush leaves it alone.
    EXPECT_EQ(g_audio_unmute_resync, 0);
}

TEST_F(AudioPump, TheLegacyQueueSkipsAPumpBeyond200Milliseconds) {
    struct Case {
        uint32_t queued;
        bool skip;
    };
    // 200 ms are 44100 x 4 / 5 = 35280 bytes. Exactly that much still lets the pump through; one
    // byte more makes it skip.
    for (const Case c : {Case{35281, true}, Case{40000, true}, Case{35280, false}, Case{0, false}}) {
        audio_test::fresh_machine();
        start_paused(true);
        const std::vector<uint8_t> bytes(c.queued, 0);
        if (c.queued) {
            ASSERT_EQ(psx_sdl_audio_queue(audio_stream_id(), bytes.data(), c.queued), 0);
        }
        advance_frames(735);
        sdl_audio_pump(false);
        EXPECT_EQ(spu_output_available(), 0u) << c.queued << ": drained either way";
        EXPECT_EQ(count_kind(AUDIO_TRACE_SKIP), c.skip ? 1u : 0u) << c.queued;
        // A pump that goes through adds 735 frames of 4 bytes: 35280 + 2940 = 38220. A skipped one
        // leaves the queue as it was, and its frames are lost.
        EXPECT_EQ(psx_sdl_audio_queued_size(), c.queued + (c.skip ? 0 : 735 * 4)) << c.queued;
        std::vector<AudioTraceEvent> events;
        if (c.skip) {
            const AudioTraceEvent* skip = last_of(AUDIO_TRACE_SKIP, events);
            ASSERT_NE(skip, nullptr);
            EXPECT_EQ(skip->a, c.queued);
        } else {
            const AudioTraceEvent* render = last_of(AUDIO_TRACE_RENDER, events);
            ASSERT_NE(render, nullptr);
            EXPECT_EQ(render->b, c.queued) << "the level is the queue before the pump";
        }
    }
}

TEST_F(AudioPump, AnEmptyLegacyQueueAfterTheStartCountsAnUnderrun) {
    start_paused(true);
    sdl_audio_pump(false); // nothing queued yet, nothing started: no underrun
    EXPECT_EQ(count_kind(AUDIO_TRACE_UNDERRUN), 0u);
    advance_frames(100);
    sdl_audio_pump(false);
    ASSERT_EQ(psx_sdl_audio_queued_size(), 400u);
    // Empties the queue as playback would, since the paused device cannot. Having queued 100
    // frames before, the next pump finds nothing left and counts it.
    psx_sdl_audio_clear();
    sdl_audio_pump(false);
    EXPECT_EQ(count_kind(AUDIO_TRACE_UNDERRUN), 1u);
    uint64_t underruns = 0;
    int32_t legacy = -1;
    // Null is accepted for each figure the caller does not want.
    EXPECT_EQ(psx_audio_out_stats(nullptr, nullptr, &underruns, nullptr, nullptr, &legacy, nullptr), 1);
    EXPECT_EQ(underruns, 1u);
    EXPECT_EQ(legacy, 1);
}

TEST_F(AudioPump, LegacyStatsReportTheQueueInMilliseconds) {
    start_paused(true);
    const std::vector<uint8_t> bytes(17640, 0);
    // 17640 bytes are 4410 frames, a tenth of a second at 44100 Hz.
    ASSERT_EQ(psx_sdl_audio_queue(audio_stream_id(), bytes.data(), 17640), 0);
    // The starting values differ from the expected results, so a figure the call leaves unwritten
    // shows up as a failure.
    double fill = -1, target = -1, correction = -1;
    uint64_t drops = 9;
    int32_t rate = 0;
    EXPECT_EQ(psx_audio_out_stats(&fill, &target, nullptr, &drops, &correction, nullptr, &rate), 1);
    EXPECT_DOUBLE_EQ(fill, 100.0);
    EXPECT_EQ(target, 0.0);
    EXPECT_EQ(drops, 0u);
    EXPECT_EQ(correction, 0.0);
    EXPECT_EQ(rate, 44100);
}

TEST_F(AudioPump, PullModeLogsNewUnderrunsOnceAndResyncsAfterAFlush) {
    start_paused(false);
    frame_source() = [](uint64_t, int16_t* l, int16_t* r) { *l = *r = 100; };
    // The buffer plays nothing and counts no underruns until it has reached its 180 ms target,
    // 7938 frames, so it has to be filled past that first.
    for (int i = 0; i < 12; ++i) { // 8820 frames, 200 ms
        advance_frames(735);
        sdl_audio_pump(false);
    }
    // Play the buffer dry through the stream's producer, as the device would.
    std::vector<uint8_t> out(4096);
    while (audio_output_buffer().underruns.load() < 50) sdl_drc_callback(nullptr, out.data(), 4096);
    const uint64_t dry = audio_output_buffer().underruns.load();

    sdl_audio_pump(false);
    std::vector<AudioTraceEvent> events;
    const AudioTraceEvent* under = last_of(AUDIO_TRACE_UNDERRUN, events);
    ASSERT_NE(under, nullptr);
    // The event reports the running total, not the increase since the last one.
    EXPECT_EQ(under->a, dry);
    EXPECT_EQ(under->b, 1u);
    sdl_audio_pump(false);
    EXPECT_EQ(count_kind(AUDIO_TRACE_UNDERRUN), 1u) << "nothing new";

    // The pump measures before it flushes: this one still reports the new underruns.
    sdl_drc_callback(nullptr, out.data(), 4096);
    audio_request_flush();
    sdl_audio_pump(false);
    EXPECT_EQ(count_kind(AUDIO_TRACE_UNDERRUN), 2u);
    EXPECT_EQ(g_audio_unmute_resync, 1);
    // What runs dry after the flush is the new baseline, not news.
    sdl_drc_callback(nullptr, out.data(), 4096);
    // Both pumps must stay silent about the frames missed just above: the pending resync turns the
    // current total into the baseline, and the flag is down again at the end.
    sdl_audio_pump(false);
    sdl_audio_pump(false);
    EXPECT_EQ(count_kind(AUDIO_TRACE_UNDERRUN), 2u);
    EXPECT_EQ(g_audio_unmute_resync, 0);
}

TEST_F(AudioPump, TheCallbackZeroesWhatItDoesNotWrite) {
    // Not ready (no start): silence throughout.
    std::vector<uint8_t> out(4099, 0xAA);
    // 4099 bytes are 1024 whole frames and 3 bytes over, a remainder no frame can fill.
    sdl_drc_callback(nullptr, out.data(), 4099);
    for (uint8_t b : out) ASSERT_EQ(b, 0);

    start_paused(false);
    frame_source() = [](uint64_t, int16_t* l, int16_t* r) {
        *l = -21846; // 0xAAAA
        *r = -21846;
    };
    // 8820 frames pass the 180 ms target; below it the callback would give silence and prove
    // nothing about the data.
    for (int i = 0; i < 12; ++i) {
        advance_frames(735);
        sdl_audio_pump(false);
    }
    std::fill(out.begin(), out.end(), 0xAA);
    sdl_drc_callback(nullptr, out.data(), 4099);
    EXPECT_EQ(out[4096], 0);
    EXPECT_EQ(out[4097], 0);
    EXPECT_EQ(out[4098], 0);
    // The frames themselves came from the buffer: the fade starts at 1 / 132.3.
    const int16_t first = static_cast<int16_t>(out[0] | out[1] << 8);
    // The fade-in lasts 3 ms, 132.3 frames at 44100 Hz, so the first sample is about -165.
    EXPECT_NEAR(first, -21846 / 132.3, 2.0);
}

TEST_F(AudioPump, MutedTheHookDoesNothingAndTheGateIsClosed) {
    start_paused(false);
    frame_source() = numbered;
    advance_frames(300);
    // Renders the 300 frames while the gate is still open; rendered after muting, they would not
    // be queued.
    spu_catch_up();
    EXPECT_EQ(spu_output_suppressed(), 0);
    audio_set_host_mode(kAudioMuted);
    EXPECT_NE(spu_output_suppressed(), 0);
    sdl_audio_pump_midframe();
    EXPECT_EQ(spu_output_available(), 300u);
    // The SPU renders but queues nothing while the gate is closed.
    advance_frames(100);
    spu_catch_up();
    EXPECT_EQ(spu_output_available(), 300u);

    audio_set_host_mode(kAudioSinking);
    sdl_audio_pump_midframe();
    EXPECT_EQ(spu_output_available(), 0u);
    // 300 and not 400: the 100 frames rendered while muted never entered the ring, so there is
    // nothing of them to sink.
    EXPECT_EQ(g_turbo_audio_sink_frames, 300u);
    audio_set_host_mode(kAudioNormal);
    advance_frames(20);
    sdl_audio_pump_midframe();
    // Neither the muted nor the sunk frames turn up later; only the 20 made in normal mode arrive.
    EXPECT_EQ(delivered().size(), 20u);
}

// Start-up installs the mid-frame hook: a guest waiting 120 VBlanks gets its sound pumped
// at every VBlank edge with no host frame registered.
TEST_F(AudioPump, TheMachinePumpsAtEveryVblankEdgeOnceStarted) {
    for (const bool started : {false, true}) {
        CPUState ctx{};
        vdz_test::reset_machine(&ctx);
        gpu_set_vblank_callback(nullptr);
        audio_output_reset_for_tests();
        // The second option makes the start headless, so the hook is shown to work with no stream
        // open.
        if (started) audio_output_start(AudioStartOptions{180, true});
        audio_trace_init();
        vdz_test::LoadedExe exe;
        ASSERT_EQ(vdz_test::load_psx_exe(std::string(VDZ_GUEST_DIR) + "/vblank_wait_120.exe", &exe), "");
        vdz_test::run_guest(&ctx, exe.entry);
        ASSERT_EQ(psx_read_word(0x801F0004), 120u);
        AudioTraceStats stats;
        audio_trace_get_stats(&stats);
        if (started) {
            EXPECT_GE(stats.pump_calls, 119u);
            // At 60 Hz about 735 frames are made between two edges, so a drained ring holds no
            // more than roughly one interval's worth.
            EXPECT_LE(spu_output_available(), 800u) << "drained at each edge";
        } else {
            EXPECT_EQ(stats.pump_calls, 0u);
        }
    }
}

TEST_F(AudioPump, WithoutAStreamThePumpStillDrainsAndTheStatsAreInactive) {
    struct Case {
        const char* what;
        const char* driver; // null: headless
    };
    // The headless case runs first, while SetUp's dummy driver is still named, so the stream is
    // missing because of the option and not for want of a driver.
    for (const Case c : {Case{"headless", nullptr}, Case{"no such driver", "no-such-driver"}}) {
        audio_test::fresh_machine();
        if (c.driver) setenv("SDL_AUDIODRIVER", c.driver, 1);
        audio_output_start(AudioStartOptions{180, c.driver == nullptr});
        EXPECT_EQ(audio_stream_id(), 0u) << c.what;
        EXPECT_FALSE(audio_resampler_ready()) << c.what;
        frame_source() = numbered;
        // More than the 2048 frames a pump takes, so both the excess and the popped part have to
        // go.
        advance_frames(3000);
        sdl_audio_pump(false);
        EXPECT_EQ(spu_output_available(), 0u) << c.what;

        double fill = -1, target = -1;
        int32_t legacy = -1, rate = 0;
        uint64_t underruns = 9;
        // 0 reports an inactive output, yet the figures are still written: zeros, and the nominal
        // rate.
        EXPECT_EQ(psx_audio_out_stats(&fill, &target, &underruns, nullptr, nullptr, &legacy, &rate), 0) << c.what;
        EXPECT_EQ(fill, 0.0) << c.what;
        EXPECT_EQ(target, 0.0) << c.what;
        EXPECT_EQ(underruns, 0u) << c.what;
        EXPECT_EQ(legacy, 0) << c.what;
        EXPECT_EQ(rate, 44100) << c.what;
    }
}

// A buffer length no ring can hold: the stream opens, the buffer does not, and the path
// keeps draining the SPU while the callback plays silence.
TEST_F(AudioPump, AFailedBufferInitDropsThePumpsAndTheCallbackPlaysSilence) {
    audio_output_start(AudioStartOptions{2147483647, false});
    ASSERT_NE(audio_stream_id(), 0u);
    EXPECT_FALSE(audio_resampler_ready());
    EXPECT_EQ(audio_output_buffer().ring, nullptr);
    psx_sdl_audio_set_paused(audio_stream_id(), 1);
    frame_source() = numbered;
    advance_frames(1000);
    sdl_audio_pump(false);
    EXPECT_EQ(spu_output_available(), 0u);
    // The pump does not fall back to the legacy queue when the buffer is missing; its frames are
    // discarded.
    EXPECT_EQ(psx_sdl_audio_queued_size(), 0u);
    std::vector<uint8_t> out(64, 0xAA);
    sdl_drc_callback(nullptr, out.data(), 64);
    for (uint8_t b : out) ASSERT_EQ(b, 0);
    // A stream without the buffer reports the (empty) queue.
    double fill = -1, target = -1;
    EXPECT_EQ(psx_audio_out_stats(&fill, &target, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(fill, 0.0);
    EXPECT_EQ(target, 0.0);
}

TEST_F(AudioPump, PullStatsReportTheBuffer) {
    start_paused(false);
    frame_source() = numbered;
    double fill = -1, target = -1, correction = -1;
    uint64_t underruns = 9, drops = 9;
    int32_t legacy = -1, rate = 0;
    EXPECT_EQ(psx_audio_out_stats(&fill, &target, &underruns, &drops, &correction, &legacy, &rate), 1);
    // The default start options give a 180 ms target, and it is reported before any frame has been
    // pushed.
    EXPECT_EQ(target, 180.0);
    EXPECT_EQ(underruns, 0u);
    EXPECT_EQ(drops, 0u);
    EXPECT_EQ(legacy, 0);
    EXPECT_EQ(rate, 44100);
}

TEST_F(AudioPump, StopClosesTheStreamAndReleasesTheBuffer) {
    start_paused(false);
    audio_output_stop();
    EXPECT_EQ(audio_stream_id(), 0u);
    EXPECT_FALSE(audio_resampler_ready());
    EXPECT_EQ(audio_output_buffer().ring, nullptr);
    EXPECT_EQ(audio_output_buffer().table, nullptr);
    // With the stream gone, queueing is refused whatever id is passed.
    EXPECT_EQ(psx_sdl_audio_queue(1, "abcd", 4), -1);
    audio_output_stop(); // twice is harmless
}

TEST(AudioLegacySwitch, ChosenByTheFirstCharacterAndKeptForTheProcess) {
    struct Case {
        const char* value; // null: unset
        bool legacy;
    };
    // Unset, empty and anything that begins with '0' mean off, "0x" included; any other first
    // character means on, with no check for a particular word.
    const Case cases[] = {{nullptr, false}, {"", false},   {"0", false}, {"0x", false},
                          {"1", true},      {"yes", true}, {"x", true}};
    for (const Case& c : cases) {
        if (c.value)
            setenv("VAVADADIZ_AUDIO_LEGACY", c.value, 1);
        else
            unsetenv("VAVADADIZ_AUDIO_LEGACY");
        // Forgets the kept reading so that the next call looks at the environment again; without
        // it each case would see the first case's answer.
        psx::switches::kAudioLegacy.reset();
        EXPECT_EQ(audio_legacy_mode(), c.legacy) << (c.value ? c.value : "unset");
        // A later change is not seen.
        setenv("VAVADADIZ_AUDIO_LEGACY", c.legacy ? "0" : "1", 1);
        EXPECT_EQ(audio_legacy_mode(), c.legacy) << (c.value ? c.value : "unset");
    }
    unsetenv("VAVADADIZ_AUDIO_LEGACY");
    // The tests share one process, so the last case's choice must not stay behind.
    psx::switches::kAudioLegacy.reset();
}

} // namespace
