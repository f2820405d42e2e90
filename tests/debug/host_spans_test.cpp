// Host timing spans and frame stamps: the 50 microsecond floor, the ring's window, the kind
// names, and records that stay whole while several threads write and one reads.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "debug/timing/frame_timing.h"
#include "debug/timing/host_spans.h"

namespace {

// Spans and frame stamps go into two separate rings, each read back by its own sequence numbers. A
// stamp also sets the frame that later spans carry and marks its thread as the main one, so a test
// that checks those fields must stamp before it records. Both rings are shared by the whole
// process and are cleared before and after each test, which is why expected numbers start at 0.
// The last test has several threads write at once while the test's own thread reads.
class HostSpans : public ::testing::Test {
  protected:
    void SetUp() override {
        psx::debug::host_spans_clear();
        psx::debug::frame_timing_clear();
    }
    void TearDown() override { SetUp(); }
};

TEST_F(HostSpans, ASpanUnder50MicrosecondsIsNotKeptAndTakesNoSequenceNumber) {
    // The arguments are kind, start, duration and argument. The dropped span leaves the total at
    // 0, so the next one is number 0.
    host_span_record(16, 1000, 49, 7);
    EXPECT_EQ(host_span_total(), 0u);
    host_span_record(16, 1000, 50, 7);
    ASSERT_EQ(host_span_total(), 1u);
    PsxHostSpan s{};
    ASSERT_EQ(host_span_get(0, &s), 1);
    EXPECT_EQ(s.start_us, 1000u);
    EXPECT_EQ(s.duration_us, 50u);
    EXPECT_EQ(s.kind, 16u);
    EXPECT_EQ(s.argument, 7);
    // A span that ends before it starts lasts 0 and is not kept either.
    host_span_end(3, host_clock_us() + 1000000000ull, 1);
    EXPECT_EQ(host_span_total(), 1u);
}

TEST_F(HostSpans, ADurationPastThirtyTwoBitsIsStoredAsTheLargestWord) {
    // Cutting this to 32 bits would give 0, so the value has to be capped before it is stored.
    host_span_record(4, 0, 0x100000000ull, 0);
    PsxHostSpan s{};
    ASSERT_EQ(host_span_get(0, &s), 1);
    EXPECT_EQ(s.duration_us, 0xFFFFFFFFu);
}

TEST_F(HostSpans, TheRingHoldsTheNewest65536) {
    // The argument equals the sequence number. After 65,537 spans number 0 is gone and the window
    // runs from 1 to 65536.
    for (uint32_t i = 0; i < 65537; ++i) host_span_record(1, i, 50, i);
    PsxHostSpan s{};
    s.argument = -5;
    EXPECT_EQ(host_span_get(0, &s), 0);
    EXPECT_EQ(s.argument, -5) << "a span not held leaves the record alone";
    ASSERT_EQ(host_span_get(1, &s), 1);
    EXPECT_EQ(s.argument, 1);
    EXPECT_EQ(s.start_us, 1u);
    ASSERT_EQ(host_span_get(65536, &s), 1);
    EXPECT_EQ(s.argument, 65536);
    EXPECT_EQ(host_span_get(65537, &s), 0) << "not handed out yet";
    EXPECT_EQ(host_span_get(1, nullptr), 0);
}

TEST_F(HostSpans, KindNames) {
    // Kind 0 has a name of its own, while 17, the first past the table, answers "?".
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "none"},          {1, "autocapture_tick"}, {2, "provider_poll"},  {5, "dll_register"},
        {9, "ac_request"},    {13, "overlay_dispatch"}, {15, "frame_present"}, {16, "disc_read"},
        {17, "?"},            {0xFFFFFFFFu, "?"},
    };
    for (const auto& [kind, name] : cases) EXPECT_STREQ(host_span_kind_name(kind), name) << kind;
}

// A span knows the frame of the last stamp and whether the stamping thread recorded it.
TEST_F(HostSpans, SpansCarryTheStampedFrameAndTheMainThreadFlag) {
    host_frame_stamp(41, 123456, 0);
    host_span_record(15, 0, 60, 0);
    // Joining at once fixes the order: the other thread's span is complete and is number 1 before
    // the reads below.
    std::thread([] { host_span_record(16, 0, 60, 0); }).join();
    PsxHostSpan here{}, there{};
    ASSERT_EQ(host_span_get(0, &here), 1);
    ASSERT_EQ(host_span_get(1, &there), 1);
    EXPECT_EQ(here.frame, 41);
    EXPECT_EQ(here.main_thread, 1u);
    EXPECT_EQ(there.frame, 41);
    EXPECT_EQ(there.main_thread, 0u);
}

TEST_F(HostSpans, FrameStampsKeepTheirValuesAndTheWindowOf131072) {
    const uint64_t before = host_clock_us();
    host_frame_stamp(1, 5000, 0);
    ASSERT_EQ(host_frame_stamp_total(), 1u);
    int32_t frame = 0, second = 0, third = -1;
    uint64_t at = 0;
    uint32_t faults = 0, blocks = 0;
    ASSERT_EQ(host_frame_stamp_get(0, &frame, &at, &second, &third, &faults, &blocks), 1);
    EXPECT_EQ(frame, 1);
    EXPECT_EQ(second, 5000);
    EXPECT_EQ(third, 0);
    EXPECT_GE(at, before);
    EXPECT_GT(faults, 0u) << "a process that has run this far has faulted its pages in";
    // Any of the outputs may be null, and the call still reports that the stamp is held.
    EXPECT_EQ(host_frame_stamp_get(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    // A full ring of further stamps pushes out number 0; number 1 is the first of this loop, with
    // frame 2.
    for (int i = 0; i < 131072; ++i) host_frame_stamp(2 + i, 0, 0);
    EXPECT_EQ(host_frame_stamp_get(0, &frame, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(host_frame_stamp_get(1, &frame, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(frame, 2);
}

TEST_F(HostSpans, TheHostClockNeverRunsBackwardAcrossThreads) {
    const uint64_t a = host_clock_us();
    uint64_t b = 0;
    // The join places the other thread's reading between the two taken here, so the three values
    // have a fixed order.
    std::thread([&] { b = host_clock_us(); }).join();
    EXPECT_GE(b, a);
    EXPECT_GE(host_clock_us(), b);
}

// Four writers of 100,000 spans each while a fifth reads: a span read back always has the
// kind and argument one writer gave it together (kind = writer + 1, argument = writer x
// 1,000,000 + its count).
TEST_F(HostSpans, ConcurrentWritersNeverMixTheirRecords) {
    constexpr int kWriters = 4, kEach = 100000;
    std::atomic<int> running{kWriters};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([w, &running] {
            // Start, duration and argument all derive from i, and kind and argument from w, so a
            // reader can tell whether the fields belong together. Durations run from 50 to 56, so
            // none falls under the floor and the final total is exact.
            for (int i = 0; i < kEach; ++i) host_span_record(w + 1, i, 50 + i % 7, w * 1000000 + i);
            running.fetch_sub(1);
        });
    uint64_t read = 0, mixed = 0;
    auto check_newest = [&] {
        const uint64_t total = host_span_total();
        for (uint64_t k = 0; k < 64 && k < total; ++k) {
            PsxHostSpan s{};
            // The writers may have overtaken this number since the total was read. A span that
            // isn't handed back is skipped, not counted as mixed.
            if (!host_span_get(total - 1 - k, &s)) continue;
            ++read;
            // For writer 2 at i = 5 the argument is 2000005, the kind 3 and the duration 55:
            // 2000005 / 1000000 is 2, and 50 + 5 % 7 is 55.
            if (s.argument / 1000000 != s.kind - 1 || s.duration_us != 50u + static_cast<uint32_t>(s.start_us % 7))
                ++mixed;
        }
    };
    while (running.load() > 0) check_newest();
    for (auto& t : writers) t.join();
    // A last look with the writers finished, so that some spans are read even if they were done
    // before the loop above began.
    check_newest();
    EXPECT_EQ(mixed, 0u);
    EXPECT_GT(read, 0u);
    EXPECT_EQ(host_span_total(), uint64_t{kWriters} * kEach);
}

} // namespace
