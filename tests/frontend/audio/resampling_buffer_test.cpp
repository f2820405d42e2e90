#include "frontend/audio/resampling_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <atomic>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The output path's start-up values: both rates 44100 Hz, 32 taps, 512 phases, 180/280 ms.
rab_config output_path_config() {
    rab_config c;
    rab_config_defaults(&c);
    c.in_rate = 44100.0;
    c.out_rate = 44100.0;
    return c;
}

struct Buffer {
    rab_state state{};
    explicit Buffer(const rab_config& c) { EXPECT_EQ(rab_init(&state, &c), RAB_OK); }
    ~Buffer() { rab_free(&state); }

    void push_constant(int16_t left, int16_t right, int frames) {
        std::vector<int16_t> data;
        for (int i = 0; i < frames; ++i) {
            data.push_back(left);
            data.push_back(right);
        }
        rab_push(&state, data.data(), frames);
    }
    std::vector<int16_t> pull(int frames) {
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2, int16_t{0x5555});
        rab_pull(&state, out.data(), frames);
        return out;
    }
    rab_stats stats() const {
        rab_stats s;
        rab_get_stats(&state, &s);
        return s;
    }
};

TEST(ResamplingBufferInit, RefusalsReturnTheirCodeAndLeaveTheStateAlone) {
    struct Case {
        const char* what;
        void (*adjust)(rab_config&);
        int32_t code;
    };
    const Case cases[] = {
        {"three channels", [](rab_config& c) { c.channels = 3; }, 2},
        {"odd taps", [](rab_config& c) { c.taps = 31; }, 3},
        {"two taps", [](rab_config& c) { c.taps = 2; }, 3},
        {"eight phases", [](rab_config& c) { c.phases = 8; }, 4},
        {"no output rate", [](rab_config& c) { c.out_rate = 0.0; }, 5},
        {"negative input rate", [](rab_config& c) { c.in_rate = -44100.0; }, 5},
        {"input rate not a number", [](rab_config& c) { c.in_rate = std::numeric_limits<double>::quiet_NaN(); }, 5},
    };
    float sentinel_table = 0.0f, sentinel_ring = 0.0f;
    for (const Case& k : cases) {
        rab_config c = output_path_config();
        k.adjust(c);
        rab_state s{};
        s.table = &sentinel_table;
        s.ring = &sentinel_ring;
        s.capacity = 77;
        s.write_count = 99;
        EXPECT_EQ(rab_init(&s, &c), k.code) << k.what;
        EXPECT_EQ(s.table, &sentinel_table) << k.what;
        EXPECT_EQ(s.ring, &sentinel_ring) << k.what;
        EXPECT_EQ(s.capacity, 77) << k.what;
        EXPECT_EQ(s.write_count, 99u) << k.what;
    }
    rab_config c = output_path_config();
    rab_state s{};
    EXPECT_EQ(rab_init(nullptr, &c), 1);
    EXPECT_EQ(rab_init(&s, nullptr), 1);
}

TEST(ResamplingBufferInit, ARingTooLargeToAllocateReleasesTheTable) {
    rab_config c = output_path_config();
    c.in_rate = 1e15;
    c.out_rate = 1e15;
    rab_state s{};
    EXPECT_EQ(rab_init(&s, &c), 7);
    EXPECT_EQ(s.table, nullptr);
    EXPECT_EQ(s.ring, nullptr);
    rab_free(&s);
    rab_free(&s);
}

TEST(ResamplingBufferInit, StartUpValuesGiveTheRingAndUnitGainRows) {
    Buffer b(output_path_config());
    const rab_state& s = b.state;
    // 44100 x 280 / 1000 = 12348, plus 32 taps and 2.
    EXPECT_EQ(s.capacity, 12382);
    EXPECT_DOUBLE_EQ(s.cutoff, 0.92);
    EXPECT_EQ(s.step, 1.0);
    EXPECT_EQ(s.read_pos, 15.0);
    for (int p = 0; p < 512; ++p) {
        double sum = 0.0;
        for (int k = 0; k < 32; ++k) sum += s.table[p * 32 + k];
        EXPECT_NEAR(sum, 1.0, 32 * 0x1p-24) << "phase " << p;
    }
    // Phase 0 peaks where the tap sits on the output position (t = 0).
    const float* row0 = s.table;
    int peak = 0;
    for (int k = 1; k < 32; ++k) {
        if (row0[k] > row0[peak]) peak = k;
    }
    EXPECT_EQ(peak, 15);
}

TEST(ResamplingBufferInit, DownConversionNarrowsThePassBand) {
    rab_config c = output_path_config();
    c.in_rate = 48000.0;
    Buffer b(c);
    EXPECT_NEAR(b.state.cutoff, 0.845250, 5e-7);
    EXPECT_DOUBLE_EQ(b.state.step, 48000.0 / 44100.0);
}

TEST(ResamplingBufferInit, NegativeSpansStillLeaveRoomForTheTaps) {
    rab_config c = output_path_config();
    c.capacity_ms = -1000.0;
    c.target_ms = -1000.0;
    Buffer b(c);
    EXPECT_EQ(b.state.capacity, 34);
}

// Frames pulled at 44100 Hz with the rate control held off, so only the fades move the output.
rab_config fade_config() {
    rab_config c = output_path_config();
    c.kp = 0.0;
    return c;
}

TEST(ResamplingBufferPull, NothingPlaysOrCountsBeforeTheTargetFill) {
    Buffer b(fade_config());
    b.push_constant(16384, -8192, 4000); // about 90 ms
    const std::vector<int16_t> out = b.pull(735);
    for (int16_t v : out) ASSERT_EQ(v, 0);
    EXPECT_EQ(b.stats().underruns, 0u);
    EXPECT_EQ(b.stats().frames_pulled, 735u);
    EXPECT_EQ(b.state.read_pos, 15.0);
}

TEST(ResamplingBufferPull, FadesInOverThreeMillisecondsThenRunsDryAtFallingGain) {
    Buffer b(fade_config());
    b.push_constant(16384, -8192, 8000); // 181 ms unread
    // With 8000 frames written the filter reaches 8000 - 31 output frames.
    const std::vector<int16_t> played = b.pull(7969);
    struct Expect {
        int frame; // 1-based
        int16_t left, right;
    };
    // 16384 x j / 132.3 and -8192 x j / 132.3, rounded.
    for (const Expect& e : {Expect{1, 124, -62}, Expect{2, 248, -124}, Expect{66, 8173, -4087},
                            Expect{132, 16347, -8173}, Expect{133, 16384, -8192}, Expect{7969, 16384, -8192}}) {
        EXPECT_EQ(played[(e.frame - 1) * 2], e.left) << "frame " << e.frame;
        EXPECT_EQ(played[(e.frame - 1) * 2 + 1], e.right) << "frame " << e.frame;
    }
    EXPECT_EQ(b.stats().underruns, 0u);

    const std::vector<int16_t> dry = b.pull(200);
    // 16384 x (1 - m / 132.3), rounded; silent from the 133rd missing frame.
    for (const Expect& e : {Expect{1, 16260, -8130}, Expect{66, 8211, -4105}, Expect{132, 37, -19}, Expect{133, 0, 0},
                            Expect{200, 0, 0}}) {
        EXPECT_EQ(dry[(e.frame - 1) * 2], e.left) << "missing frame " << e.frame;
        EXPECT_EQ(dry[(e.frame - 1) * 2 + 1], e.right) << "missing frame " << e.frame;
    }
    EXPECT_EQ(b.stats().underruns, 200u);

    // Input comes back: the gain climbs the same way.
    b.push_constant(16384, -8192, 100);
    const std::vector<int16_t> back = b.pull(2);
    EXPECT_EQ(back[0], 124);
    EXPECT_EQ(back[2], 248);
    EXPECT_EQ(b.stats().underruns, 200u);
}

TEST(ResamplingBufferPull, FullScaleInputClampsInsteadOfWrapping) {
    Buffer b(fade_config());
    b.push_constant(32767, -32768, 8000);
    const std::vector<int16_t> out = b.pull(1000);
    EXPECT_EQ(out[999 * 2], 32767);
    EXPECT_EQ(out[999 * 2 + 1], -32768);
}

TEST(ResamplingBufferPull, ResumeAfterSinkBelowTargetWaitsForTheTargetAgain) {
    Buffer b(fade_config());
    b.push_constant(16384, -8192, 8000);
    b.pull(7969 - 4410); // 4426 frames stay unread: about 100 ms
    const double fill = rab_fill_ms(&b.state);
    EXPECT_NEAR(fill, 4426.0 * 1000.0 / 44100.0, 1e-9);

    rab_resume_after_sink(&b.state);
    const std::vector<int16_t> fading = b.pull(441);
    EXPECT_EQ(fading[0], 16260);
    for (int f = 132; f < 441; ++f) ASSERT_EQ(fading[f * 2], 0) << f;
    EXPECT_EQ(b.stats().underruns, 0u);
    EXPECT_NEAR(rab_fill_ms(&b.state), fill, 1e-9); // nothing consumed while waiting

    // Just short of 180 ms: still silent.
    // 180 ms are 7938 frames.
    b.push_constant(16384, -8192, 7938 - 4426 - 1);
    EXPECT_LT(rab_fill_ms(&b.state), 180.0);
    for (int16_t v : b.pull(100)) ASSERT_EQ(v, 0);
    b.push_constant(16384, -8192, 1);
    EXPECT_GE(rab_fill_ms(&b.state), 180.0);
    const std::vector<int16_t> resumed = b.pull(2);
    EXPECT_EQ(resumed[0], 124);
    EXPECT_EQ(b.stats().underruns, 0u);
}

TEST(ResamplingBufferPull, ResumeAfterSinkAboveTargetKeepsPlaying) {
    Buffer b(fade_config());
    b.push_constant(16384, -8192, 8000);
    b.pull(200);
    b.push_constant(16384, -8192, 1000); // about 200 ms unread
    rab_resume_after_sink(&b.state);
    const std::vector<int16_t> out = b.pull(10);
    EXPECT_EQ(out[0], 16384);
    EXPECT_EQ(out[18], 16384);
}

// 1000 Hz streams make one frame one millisecond.
rab_config millisecond_config() {
    rab_config c;
    rab_config_defaults(&c);
    c.in_rate = 1000.0;
    c.out_rate = 1000.0;
    return c;
}

// A full ring keeps every frame its filter still reads. With the rate control off each output
// frame is the phase-0 row over the 32 pushed frames around the read position; the expected
// sum is taken from the frames as pushed, never from the ring. A push that writes over the
// oldest taps while they are still read (at the top of a full ring) plays the newest frames
// in their place.
TEST(ResamplingBufferPush, AFullRingStillPlaysTheFramesItsFilterReads) {
    rab_config c = millisecond_config();
    c.kp = 0.0;
    c.max_correction = 0.0;
    Buffer b(c);
    const int64_t capacity = b.state.capacity;
    const int half = b.state.half;
    std::vector<int16_t> pushed; // left channel as pushed; the right one is its negation
    const auto push = [&](int frames) {
        std::vector<int16_t> data;
        for (int i = 0; i < frames; ++i) {
            const int n = static_cast<int>(pushed.size());
            const int16_t v = static_cast<int16_t>((n * 7919) % 20011 - 10005);
            pushed.push_back(v);
            data.push_back(v);
            data.push_back(static_cast<int16_t>(-v));
        }
        rab_push(&b.state, data.data(), frames);
    };
    push(static_cast<int>(capacity) + 50); // primed, full, and dropping
    int checked = 0, wrong = 0;
    for (int k = 0; k < 400; ++k) {
        // Two frames in for one out keeps the ring at its top.
        push(2);
        const int64_t base = static_cast<int64_t>(std::floor(b.state.read_pos));
        const std::vector<int16_t> out = b.pull(1);
        if (k < 4) continue; // the 3 ms fade-in
        double want = 0.0;
        for (int j = 0; j < c.taps; ++j)
            want += double(b.state.table[j]) * double(pushed[static_cast<size_t>(base - half + 1 + j)]);
        ++checked;
        if (std::abs(out[0] - want) > 1.5 || std::abs(out[1] + want) > 1.5) {
            if (++wrong <= 3)
                ADD_FAILURE() << "output " << k << " at input frame " << base << ": " << out[0] << ", " << out[1]
                              << " where the pushed frames give " << want;
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << checked;
    EXPECT_GT(b.stats().overflow_drops, 400u);
}

TEST(ResamplingBufferPush, OverflowDropsTheOldestFrames) {
    Buffer b(millisecond_config());
    EXPECT_EQ(b.state.capacity, 314); // 280 + 32 + 2
    b.push_constant(1, 2, 400);
    // The read position starts at 15, its oldest tap at frame 0. Frame 314 would land on
    // frame 0: from there on each frame drops one, 86 in all, and the last 299 stay.
    EXPECT_EQ(b.stats().overflow_drops, 86u);
    EXPECT_EQ(b.state.read_pos, 15.0 + 86.0);
    EXPECT_EQ(static_cast<double>(b.state.write_count) - b.state.read_pos, 299.0);
    EXPECT_EQ(b.stats().frames_pushed, 400u);
}

TEST(ResamplingBufferRateControl, DeadbandEdgesAroundTheTarget) {
    struct Case {
        int unread; // frames = ms
        double correction;
    };
    // One 100 ms pull: alpha = 100 / 175, correction = 0.02 x e x alpha, within the slew of 0.00075.
    const double one_ms = 0.02 * (1.0 / 180.0) * (100.0 / 175.0);
    for (const Case& k : {Case{181, one_ms}, Case{180, 0.0}, Case{179, -one_ms}, Case{190, 10 * one_ms}}) {
        Buffer b(millisecond_config());
        b.push_constant(0, 0, k.unread + 15);
        b.pull(100);
        EXPECT_NEAR(b.stats().fill_ms, k.unread, 1e-12);
        EXPECT_NEAR(b.stats().correction, k.correction, 1e-15) << k.unread;
    }
}

TEST(ResamplingBufferRateControl, AFasterProducerSettlesTheCorrectionAtItsExcess) {
    Buffer b(output_path_config());
    const double excess = 0.003;
    std::vector<int16_t> block(2 * 500, 1000);
    double owed = 0.0, previous = 0.0, fill_at_50s = 0.0;
    const int pulls = 9000; // 441-frame pulls: 90 s of output
    for (int i = 0; i < pulls; ++i) {
        owed += 441.0 * (1.0 + excess);
        const int frames = static_cast<int>(owed);
        owed -= frames;
        rab_push(&b.state, block.data(), frames);
        b.pull(441);
        const double correction = b.stats().correction;
        ASSERT_LE(std::fabs(correction), 0.005) << i;
        ASSERT_LE(std::fabs(correction - previous), 0.0000075 * 10.0 + 1e-15) << i;
        previous = correction;
        if (i == 5000) fill_at_50s = b.stats().fill_ms;
    }
    EXPECT_NEAR(previous, excess, 2e-5);
    // Proportional control alone holds the fill above target by excess / kp.
    EXPECT_NEAR(b.stats().fill_ms, 180.0 * (1.0 + excess / 0.02), 1.0);
    EXPECT_NEAR(b.stats().fill_ms, fill_at_50s, 1.0);
    EXPECT_EQ(b.stats().overflow_drops, 0u);
}

// Diagnostics read the statistics without the stream's lock while the callback pulls under it.
TEST(ResamplingBufferStats, ReadWithoutTheLockWhileTheCallbackPulls) {
    Buffer b(output_path_config());
    std::mutex stream_lock;
    std::atomic<bool> done{false};
    std::thread callback([&] {
        std::vector<int16_t> out(2 * 256);
        for (int i = 0; i < 2000; ++i) {
            std::lock_guard<std::mutex> hold(stream_lock);
            rab_pull(&b.state, out.data(), 256);
        }
        done = true;
    });
    std::vector<int16_t> in(2 * 256, 100);
    uint64_t last_pulled = 0;
    while (!done) {
        {
            std::lock_guard<std::mutex> hold(stream_lock);
            rab_push(&b.state, in.data(), 256);
        }
        const rab_stats s = b.stats();
        ASSERT_GE(s.frames_pulled, last_pulled);
        ASSERT_LE(std::fabs(s.correction), 0.005);
        last_pulled = s.frames_pulled;
    }
    callback.join();
    EXPECT_EQ(b.stats().frames_pulled, 2000u * 256u);
}

} // namespace
