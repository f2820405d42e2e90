// The audio trace: taps, the event ring and its counters, and what the SPU feeds it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "devices/spu/audio_trace.h"
#include "spu_fixture.h"

namespace spu_test {
namespace {

// The trace is shared by the whole process, so its events and counters are cleared before each
// test. Tap rates outlive that reset, so a test that changes one has to put it back.
class AudioTraceTest : public ::testing::Test {
  protected:
    void SetUp() override { audio_trace_init(); }
};

// A frame is nonzero if either channel is, and audible only if a channel's magnitude is above 256,
// so 256 and 257 sit on the two sides of the limit.
TEST_F(AudioTraceTest, TapsCountSilentQuietAndAudibleFrames) {
    struct Case {
        const char* what;
        int16_t l, r;
        uint64_t nonzero, audible;
        // Wider than a sample, because the magnitude of -32768 is 32768 and does not fit in 16
        // bits.
        int32_t peak;
    } cases[] = {
        {"full negative left", -32768, 0, 1, 1, 32768},
        {"256 either way", 256, -256, 1, 0, 256},
        {"257", 0, 257, 1, 1, 257},
        {"silence", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        audio_trace_init();
        const int16_t f[2] = {c.l, c.r};
        audio_trace_pcm(AUDIO_TAP_HOST, f, 1);
        AudioTraceStats s;
        audio_trace_get_stats(&s);
        EXPECT_EQ(s.frames[AUDIO_TAP_HOST], 1u);
        EXPECT_EQ(s.nonzero[AUDIO_TAP_HOST], c.nonzero);
        EXPECT_EQ(s.audible[AUDIO_TAP_HOST], c.audible);
        EXPECT_EQ(s.peak[AUDIO_TAP_HOST], c.peak);
        EXPECT_EQ(s.frames[AUDIO_TAP_SPU_OUT], 0u);
    }
}

TEST_F(AudioTraceTest, BadTapCallsAreIgnored) {
    const int16_t f[2] = {5, 5};
    // Taps run from 0 to 3, so 4 is the first index out of range. Reading its total further down
    // must give 0 as well.
    audio_trace_pcm(4, f, 1);
    audio_trace_pcm(0, nullptr, 1);
    audio_trace_pcm(0, f, 0);
    audio_trace_pcm(0, f, -1);
    for (uint32_t t = 0; t < 5; ++t) EXPECT_EQ(audio_trace_tap_total(t), 0u);
}

TEST_F(AudioTraceTest, RatesSurviveInit) {
    EXPECT_EQ(audio_trace_tap_rate(2), 44100u);
    audio_trace_set_tap_rate(2, 48000);
    // A rate of 0 is refused and leaves the 48000 in place.
    audio_trace_set_tap_rate(2, 0);
    audio_trace_set_tap_rate(4, 22050);
    audio_trace_init();
    EXPECT_EQ(audio_trace_tap_rate(2), 48000u);
    // The write to tap 4 was dropped, and asking for an unknown tap gives the default rate.
    EXPECT_EQ(audio_trace_tap_rate(4), 44100u);
    audio_trace_set_tap_rate(2, 44100);
}

TEST_F(AudioTraceTest, TheRingKeepsTheNewestEventsOldestFirst) {
    // One event more than the ring holds, so exactly the first, number 0, is overwritten and the
    // oldest one left is number 1.
    const uint32_t n = AUDIO_TRACE_EVENT_CAPACITY + 1;
    for (uint32_t k = 0; k < n; ++k) audio_trace_event(AUDIO_TRACE_REG, (int32_t)k, k * 2);
    EXPECT_EQ(audio_trace_events_total(), n);
    // Has room for more than the ring keeps, so the returned count is limited by the ring and not
    // by the request.
    std::vector<AudioTraceEvent> ev(n + 10);
    ASSERT_EQ(audio_trace_events_get(ev.data(), n + 10), (uint32_t)AUDIO_TRACE_EVENT_CAPACITY);
    EXPECT_EQ(ev[0].seq, 1u);
    EXPECT_EQ(ev[0].a, 1u);
    EXPECT_EQ(ev[AUDIO_TRACE_EVENT_CAPACITY - 1].seq, n - 1);
    EXPECT_EQ(ev[AUDIO_TRACE_EVENT_CAPACITY - 1].b, (n - 1) * 2);
    // A small request gives the newest events, still oldest first: n - 3, n - 2, n - 1.
    ASSERT_EQ(audio_trace_events_get(ev.data(), 3), 3u);
    EXPECT_EQ(ev[0].seq, n - 3);
    EXPECT_EQ(audio_trace_events_get(nullptr, 3), 0u);
    EXPECT_EQ(audio_trace_events_get(ev.data(), 0), 0u);
}

TEST_F(AudioTraceTest, EventsCarryTheFrameAndTheSpuOutputTotal) {
    const int16_t f[8] = {};
    // Eight samples are four stereo frames, and the event's smp field then holds this tap's total
    // of 4.
    audio_trace_pcm(AUDIO_TAP_SPU_OUT, f, 4);
    audio_trace_note_frame(77);
    audio_trace_event(11, -1, 9); // a kind without a name
    AudioTraceEvent e;
    ASSERT_EQ(audio_trace_events_get(&e, 1), 1u);
    EXPECT_EQ(e.smp, 4u);
    EXPECT_EQ(e.frame, 77u);
    EXPECT_EQ(e.kind, 11);
    // The argument is signed but is stored as 32 unsigned bits, so -1 reads back as 0xFFFFFFFF.
    EXPECT_EQ(e.a, 0xFFFFFFFFu);
    EXPECT_EQ(e.b, 9u);
    EXPECT_STREQ(audio_trace_kind_name(11), "?");
    EXPECT_STREQ(audio_trace_kind_name(AUDIO_TRACE_DMA), "DMA");
    EXPECT_STREQ(audio_trace_kind_name(AUDIO_TRACE_SINK_DROP), "SINK_DROP");
}

TEST_F(AudioTraceTest, PumpCountersFollowTheirKinds) {
    AudioTraceStats s;
    audio_trace_get_stats(&s);
    EXPECT_EQ(s.queue_lowater, 0u) << "unset low-water reads 0";
    // The lowest fill comes in the middle and the highest at the end, so a low-water mark that
    // only kept the first or the latest value would fail.
    for (uint32_t fill : {500u, 120u, 900u}) audio_trace_event(AUDIO_TRACE_RENDER, 0, fill);
    for (uint32_t kind : {AUDIO_TRACE_SKIP, AUDIO_TRACE_UNDERRUN, AUDIO_TRACE_UNDERRUN, AUDIO_TRACE_MUTE,
                          AUDIO_TRACE_UNMUTE, AUDIO_TRACE_SINK_DROP, AUDIO_TRACE_DMA})
        audio_trace_event(kind, 0, 0);
    audio_trace_get_stats(&s);
    EXPECT_EQ(s.pump_calls, 3u);
    EXPECT_EQ(s.queue_hiwater, 900u);
    EXPECT_EQ(s.queue_lowater, 120u);
    EXPECT_EQ(s.pump_skips, 1u);
    EXPECT_EQ(s.underruns, 2u);
    EXPECT_EQ(s.mutes, 1u);
    EXPECT_EQ(s.unmutes, 1u);
    // 3 renders and 7 others. The DMA event has no counter of its own here and shows only in this
    // total.
    EXPECT_EQ(s.events_total, 10u);
    audio_trace_init();
    audio_trace_get_stats(&s);
    EXPECT_EQ(s.pump_calls, 0u);
    // After the reset the mark must be unset again and not keep the 120.
    EXPECT_EQ(s.queue_lowater, 0u);
    EXPECT_EQ(s.events_total, 0u);
    audio_trace_get_stats(nullptr);
}

// Even a valid tap and a plain path give -1.
TEST_F(AudioTraceTest, NoWavIsEverDumped) { EXPECT_EQ(audio_trace_dump_wav(0, "/tmp/x.wav", 0, 10), -1); }

// A reader on another thread sees every record inside a published total.
TEST_F(AudioTraceTest, AReaderSeesWholeRecordsUpToThePublishedTotal) {
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    // The writer stores k and k * 3 in event number k. A record mixed from two events would break
    // one of these relations, and the reader counts it.
    std::thread reader([&] {
        std::vector<AudioTraceEvent> ev(64);
        while (!done.load()) {
            const uint32_t n = audio_trace_events_get(ev.data(), 64);
            for (uint32_t k = 0; k < n; ++k)
                if (ev[k].a != (uint32_t)ev[k].seq || ev[k].b != (uint32_t)ev[k].seq * 3) ++torn;
        }
    });
    for (uint32_t k = 0; k < 200000; ++k) audio_trace_event(AUDIO_TRACE_REG, (int32_t)k, k * 3);
    // Set after the last event, so the reader runs beside the writer throughout; the join comes
    // before its count is read.
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

// The SPU is set up first and the trace cleared after it, so events caused by the set-up do not
// count in the tests.
class SpuAudioTraceTest : public SpuTest {
  protected:
    void SetUp() override {
        SpuTest::SetUp();
        audio_trace_init();
    }
};

TEST_F(SpuAudioTraceTest, RegisterWritesAndRenderedBlocksAreTraced) {
    w(0x1AA, kCtrlOn);
    AudioTraceEvent e;
    ASSERT_EQ(audio_trace_events_get(&e, 1), 1u);
    EXPECT_EQ(e.kind, AUDIO_TRACE_REG);
    // The event holds the full register address, not the offset passed to w.
    EXPECT_EQ(e.a, kBase + 0x1AA);
    EXPECT_EQ(e.b, kCtrlOn);
    frames(100);
    // No voice is keyed on, yet both taps count each of the 100 frames.
    EXPECT_EQ(audio_trace_tap_total(AUDIO_TAP_SPU_OUT), 100u);
    EXPECT_EQ(audio_trace_tap_total(AUDIO_TAP_VOICE_MIX), 100u) << "silent voice mix while enabled";
}

} // namespace
} // namespace spu_test
