// The latency ring on a scripted counter of 1 MHz (one tick a microsecond): which frames
// and marks each statistic takes, the percentiles, and the per-frame dump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug/timing/frame_timing.h"

namespace {

// Drives the latency ring with a fake clock and compares its summary and dump text with times
// known in advance. The fixture installs the clock, frame() plays one frame by setting g_ticks
// before it stamps the input and the marks, and summary() and dump() read the result as strings.
// With one tick to a microsecond, the offsets given to frame() appear unchanged in the output. The
// clock moves just where a test or frame() sets it, so the results do not depend on the host's
// speed.
uint64_t g_ticks = 0;
uint64_t scripted_counter() { return g_ticks; }
uint64_t one_megahertz() { return 1000000; }

class LatencyRing : public ::testing::Test {
  protected:
    // Frame numbers start at 0 again after the clear, which the dumps rely on. The start at 1000
    // instead of 0 shows that printed times are relative and not raw ticks.
    void SetUp() override {
        psx::debug::frame_timing_clear();
        psx::debug::latency_ring_use_counter(scripted_counter, one_megahertz);
        g_ticks = 1000;
    }
    void TearDown() override { psx::debug::frame_timing_clear(); }
    // One frame: input at now, then each mark after its offset (negative: not made); the
    // frame takes period ticks.
    static void frame(uint64_t period, int64_t paced, int64_t swap_begin, int64_t swap_end) {
        // Offsets count from this stamp, not from the mark before, so leaving out one mark does
        // not shift the others.
        const uint64_t input = g_ticks;
        latency_ring_frame_begin();
        const std::pair<int, int64_t> marks[] = {{1, paced}, {2, swap_begin}, {3, swap_end}};
        for (const auto& [mark, offset] : marks)
            if (offset >= 0) {
                g_ticks = input + static_cast<uint64_t>(offset);
                latency_ring_mark(mark);
            }
        // Set from the input, whatever the marks did, so the next frame begins exactly one period
        // later.
        g_ticks = input + period;
    }
    static std::string summary(int window) {
        char text[2048];
        // The returned length has to equal the length up to the terminator, which also shows that
        // the text was not cut.
        const int n = latency_ring_summary_json(text, sizeof text, window);
        EXPECT_EQ(n, static_cast<int>(std::string(text).size()));
        return text;
    }
    // A small size tests the cut-off. The buffer starts zeroed and the result is read up to its
    // first zero byte.
    static std::string dump(int window, size_t size = 16384) {
        std::vector<char> text(size);
        latency_ring_dump_json(text.data(), size, window);
        return text.data();
    }
};

TEST_F(LatencyRing, AnEmptyRingSummarisesToZeros) {
    latency_ring_set_backend("opengl");
    latency_ring_set_present_mode(1);
    // Compares the whole text, so the order of the keys and the single decimal are fixed as well.
    EXPECT_EQ(summary(0),
              "{\"backend\":\"opengl\",\"present_mode\":1,\"frames\":0,"
              "\"frame_period\":{\"mean_us\":0.0,\"min_us\":0.0,\"max_us\":0.0,\"p50_us\":0.0,\"p95_us\":0.0,\"n\":0},"
              "\"input_to_swap\":{\"mean_us\":0.0,\"min_us\":0.0,\"max_us\":0.0,\"p50_us\":0.0,\"p95_us\":0.0,\"n\":0},"
              "\"swap_block\":{\"mean_us\":0.0,\"min_us\":0.0,\"max_us\":0.0,\"p50_us\":0.0,\"p95_us\":0.0,\"n\":0},"
              "\"input_to_paced\":{\"mean_us\":0.0,\"min_us\":0.0,\"max_us\":0.0,\"p50_us\":0.0,\"p95_us\":0.0,\"n\":0}}");
}

TEST_F(LatencyRing, MarksOutsideOneToThreeAndBeforeTheFirstFrameChangeNothing) {
    // No frame exists yet, so there is no slot for a mark or a new input time to go to.
    latency_ring_mark(1);
    latency_ring_restamp_input(5);
    EXPECT_EQ(dump(0), "[]");
    frame(100, -1, -1, -1);
    const std::string before = dump(0);
    // Time moves on first, so a mark wrongly accepted would store a new value and change the dump.
    g_ticks += 50;
    latency_ring_mark(0);
    latency_ring_mark(4);
    latency_ring_mark(-1);
    EXPECT_EQ(dump(0), before);
    EXPECT_EQ(before, "[{\"f\":0,\"input\":0.0,\"paced\":-1.0,\"swap_begin\":-1.0,\"swap_end\":-1.0}]");
}

// A frame without swap_begin counts in frame_period and input_to_paced only.
TEST_F(LatencyRing, AFrameWithoutSwapBeginCountsInPeriodAndPacedOnly) {
    // A period is the distance between two inputs, so these two frames give one: 16000, the first
    // frame's. The 17000 would need a third frame.
    frame(16000, 2000, 3000, 3500);
    frame(17000, 2500, -1, -1);
    const std::string s = summary(0);
    EXPECT_NE(s.find("\"frames\":2,"), std::string::npos) << s;
    EXPECT_NE(s.find("\"frame_period\":{\"mean_us\":16000.0,\"min_us\":16000.0,\"max_us\":16000.0,\"p50_us\":16000.0,"
                     "\"p95_us\":16000.0,\"n\":1}"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("\"input_to_swap\":{\"mean_us\":3000.0,\"min_us\":3000.0,\"max_us\":3000.0,\"p50_us\":3000.0,"
                     "\"p95_us\":3000.0,\"n\":1}"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("\"swap_block\":{\"mean_us\":500.0,\"min_us\":500.0,\"max_us\":500.0,\"p50_us\":500.0,"
                     "\"p95_us\":500.0,\"n\":1}"),
              std::string::npos)
        << s;
    // With two samples both percentiles take index 1, as 2 x 0.5 = 1 and 2 x 0.95 = 1.9 is
    // floored; p50 is therefore the larger value, 2500, and not the mean.
    EXPECT_NE(s.find("\"input_to_paced\":{\"mean_us\":2250.0,\"min_us\":2000.0,\"max_us\":2500.0,\"p50_us\":2500.0,"
                     "\"p95_us\":2500.0,\"n\":2}"),
              std::string::npos)
        << s;
}

// Twenty frames paced 1..20 ms after their input: sorted, p50 is index 10 (11 ms) and p95
// index floor(20 x 0.95) = 19 (20 ms); the mean is 10.5 ms.
TEST_F(LatencyRing, PercentilesTakeTheSampleAtTheFlooredIndex) {
    // Fed from the longest wait to the shortest, so that unsorted samples would give wrong
    // percentiles.
    for (int i = 20; i >= 1; --i) frame(30000, i * 1000, -1, -1);
    const std::string s = summary(0);
    EXPECT_NE(s.find("\"input_to_paced\":{\"mean_us\":10500.0,\"min_us\":1000.0,\"max_us\":20000.0,\"p50_us\":11000.0,"
                     "\"p95_us\":20000.0,\"n\":20}"),
              std::string::npos)
        << s;
}

// Window 0 is 240 frames: of 300, the statistics see frames 60 to 299; each has the frame
// before it still held, so there are 240 periods too.
TEST_F(LatencyRing, WindowZeroMeansTheLast240Frames) {
    for (int i = 0; i < 300; ++i) frame(10000, 100, -1, -1);
    const std::string s = summary(0);
    EXPECT_NE(s.find("\"input_to_paced\":{\"mean_us\":100.0,\"min_us\":100.0,\"max_us\":100.0,\"p50_us\":100.0,"
                     "\"p95_us\":100.0,\"n\":240}"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("\"p95_us\":10000.0,\"n\":240}"), std::string::npos) << s;
    EXPECT_NE(summary(10).find("\"n\":10}"), std::string::npos);
}

TEST_F(LatencyRing, TheDumpStartsAtTheFirstFrameStillHeld) {
    for (int i = 0; i < 4100; ++i) frame(1000, 200, 300, 400);
    // Frames 4 to 4099 are held; a window of 4,100 starts at frame 0, whose slot holds 4096.
    const std::string d = dump(4100, 1 << 20);
    // Times are relative to the first frame printed, so frame 4 has input 0.0 and frame 5, one
    // period later, 1000.0.
    EXPECT_EQ(d.rfind("[{\"f\":4,\"input\":0.0,\"paced\":200.0,\"swap_begin\":300.0,\"swap_end\":400.0},"
                      "{\"f\":5,\"input\":1000.0,",
                      0),
              0u)
        << d.substr(0, 200);
    EXPECT_EQ(d.back(), ']');
    // 4100 - 120 = 3980 is the first frame of the default window.
    EXPECT_EQ(dump(0).rfind("[{\"f\":3980,\"input\":0.0,", 0), 0u) << "120 frames by default";
}

TEST_F(LatencyRing, TheDumpStopsWhileTheClosingBracketStillFits) {
    for (int i = 0; i < 100; ++i) frame(1000, 200, 300, 400);
    // A hundred entries need far more than 512 bytes. The dump ends after a whole entry, so the
    // text is still a closed array.
    const std::string d = dump(100, 512);
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d.back(), ']');
    EXPECT_EQ(d[d.size() - 2], '}');
    EXPECT_LT(d.size(), 512u);
}

TEST_F(LatencyRing, RestampingMovesTheNewestInput) {
    frame(1000, -1, -1, -1);
    frame(1000, -1, -1, -1);
    // The second frame's input was stamped at 2000 and moves to 2250; less the first input at
    // 1000, that prints as 1250.0.
    latency_ring_restamp_input(1000 + 1000 + 250);
    const std::string d = dump(0);
    EXPECT_NE(d.find("{\"f\":1,\"input\":1250.0,"), std::string::npos) << d;
}

} // namespace
