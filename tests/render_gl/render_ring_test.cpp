// The render thread's command ring with callbacks of the test's own: record sizes and
// placement, frame markers and the frames-ahead wait, acquire and release with the park,
// the acquire log and the tick, against hand-worked numbers.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "render_gl/thread/render_ring.h"

namespace {

// 1 MiB is the smallest ring that starts, which keeps the byte counts needed to fill or wrap it
// small.
constexpr uint64_t kRing = 1u << 20;

// What the callbacks saw. The execute callback can be held at a gate so that the render
// thread stops inside a record.
struct Probe {
    std::mutex m;
    std::vector<RenderCommandHeader> executed;
    // Which thread was called and whether it was to take (1) or give up (0) the context, in the
    // order of the calls.
    std::vector<std::pair<std::thread::id, int>> context_calls;
    std::atomic<int> ticks{0};
    std::atomic<bool> gate_open{true};
    // Counts records whose execution has begun, including the one held at the gate.
    std::atomic<int> entered{0};
    // Op 9 works for 20 ms; op 5 waits here as well as at the gate.
    std::atomic<bool> op5_open{true};
    // When set, executing op 7 calls rt_tick_at with this value on the render thread.
    std::atomic<uint64_t> tick_from_execute{0};
    // Payload bytes that differ from the pattern (i + len) of ManyRecords.
    std::atomic<bool> check_payload{false};
    std::atomic<int> torn{0};
    // The executing thread's name and whether it called itself the render thread.
    std::string thread_name;
    // -1 until a record has run, which neither answer of rt_on_render_thread matches.
    int on_render_thread = -1;

    // Runs on the render thread for each record. It checks the payload, waits at the gates and
    // only then records what it saw.
    static void execute(void* user, const RenderCommandHeader* h, const void* payload) {
        auto* p = static_cast<Probe*>(user);
        if (p->check_payload) {
            const auto* bytes = static_cast<const uint8_t*>(payload);
            for (uint32_t i = 0; i < h->len; ++i)
                if (bytes[i] != static_cast<uint8_t>(i + h->len)) p->torn.fetch_add(1);
        }
        // Has to come before the gate: a test that sees the count rise knows that the render
        // thread is stopped inside this record.
        p->entered.fetch_add(1);
        while (!p->gate_open.load()) std::this_thread::yield();
        if (h->op == 9) {
            // Spins for the full 20 ms, which gives the busy-time test a lower bound to check
            // against.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
            while (std::chrono::steady_clock::now() < until) {
            }
        }
        while (h->op == 5 && !p->op5_open.load()) std::this_thread::yield();
        if (h->op == 7) rt_tick_at(p->tick_from_execute.load());
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        // The lock is taken after the waits. Held during them, it would block a test that wants to
        // read the probe while the gate is shut.
        std::lock_guard<std::mutex> lock(p->m);
        // Copies the header, because its place in the ring may be reused once the record is done.
        p->executed.push_back(*h);
        p->thread_name = name;
        p->on_render_thread = rt_on_render_thread();
    }
    static void context(void* user, int current) {
        auto* p = static_cast<Probe*>(user);
        std::lock_guard<std::mutex> lock(p->m);
        p->context_calls.emplace_back(std::this_thread::get_id(), current);
    }
    // Only counts; the time passed in is not looked at.
    static uint64_t tick(void* user, uint64_t) {
        static_cast<Probe*>(user)->ticks.fetch_add(1);
        return 0;
    }
    // The render thread may be appending at the same moment, so even the size is read under the
    // lock.
    size_t context_call_count() {
        std::lock_guard<std::mutex> lock(m);
        return context_calls.size();
    }
};

class RenderRing : public ::testing::Test {
  protected:
    // The gates open before the stop, which drains the ring and joins the thread. A test that
    // ended early with a gate shut would otherwise hang here for good. The stop also keeps the
    // render thread from using probe_ after the fixture is gone.
    void TearDown() override {
        probe_.gate_open = true;
        probe_.op5_open = true;
        rt_stop();
    }
    RenderThreadConfig config(uint64_t size = kRing, int max_ahead = 2) {
        return RenderThreadConfig{size, max_ahead, &Probe::execute, &Probe::context, &probe_, &Probe::tick};
    }
    // A failed assertion leaves only this helper, not the test that called it.
    void start(uint64_t size = kRing, int max_ahead = 2) {
        const RenderThreadConfig c = config(size, max_ahead);
        ASSERT_EQ(rt_start(&c), 1);
    }
    // Reserves and commits one record of len payload bytes; the header it got.
    static RenderCommandHeader* put(uint32_t len, int op = 1) {
        auto* payload = static_cast<uint8_t*>(rt_cmd_begin(op, 0, len));
        if (!payload) return nullptr;
        std::memset(payload, 0xAB, len);
        rt_cmd_commit();
        // The header is the 16 bytes before the payload. The pointer leads into the ring itself,
        // so it shows this record only until the ring wraps over it.
        return reinterpret_cast<RenderCommandHeader*>(payload - 16);
    }
    static RenderThreadStats stats() {
        RenderThreadStats st{};
        rt_get_stats(&st);
        return st;
    }
    Probe probe_;
};

// Each size breaks one rule only: half of 1 MiB is a power of two but too small, and 1.5 MiB is
// large enough but no power of two.
TEST_F(RenderRing, StartRefusesBadConfigurationsAndLeavesNothingRunning) {
    struct Case {
        const char* name;
        uint64_t size;
        bool execute, context, null_config;
    };
    const Case cases[] = {
        {"null config", kRing, true, true, true},
        {"no execute callback", kRing, false, true, false},
        {"no context callback", kRing, true, false, false},
        {"below 1 MiB", kRing / 2, true, true, false},
        {"not a power of two", kRing + kRing / 2, true, true, false},
        {"zero", 0, true, true, false},
    };
    for (const Case& c : cases) {
        RenderThreadConfig cfg = config(c.size);
        if (!c.execute) cfg.execute = nullptr;
        if (!c.context) cfg.context = nullptr;
        EXPECT_EQ(rt_start(c.null_config ? nullptr : &cfg), 0) << c.name;
        EXPECT_EQ(rt_running(), 0) << c.name;
        // The refusal has to come before the context is given up; otherwise the caller would lose
        // it to a thread that does not exist.
        EXPECT_EQ(probe_.context_call_count(), 0u) << c.name << ": the context was touched";
    }
    start();
    const RenderThreadConfig again = config();
    // The second start is refused and the first ring runs on, to be stopped by the teardown.
    EXPECT_EQ(rt_start(&again), 0) << "a running ring";
}

TEST_F(RenderRing, RecordsRunOnAThreadNamedVdzRender) {
    start();
    EXPECT_EQ(rt_running(), 1);
    ASSERT_NE(put(0), nullptr);
    // The drain returns after the written records have been executed, so the probe can be read
    // from here on.
    rt_drain();
    EXPECT_EQ(rt_on_render_thread(), 0) << "the producer is not the render thread";
    std::lock_guard<std::mutex> lock(probe_.m);
    EXPECT_EQ(probe_.thread_name, "vdz-render");
    EXPECT_EQ(probe_.on_render_thread, 1);
}

// Only one record can be open, since its place is reserved at begin and handed over at commit. A
// refused begin leaves the open record untouched, and the following commit still belongs to op 1.
TEST_F(RenderRing, BeginRefusesOpZeroAStoppedRingAndAnOpenRecord) {
    EXPECT_EQ(rt_cmd_begin(1, 0, 4), nullptr) << "stopped";
    start();
    EXPECT_EQ(rt_cmd_begin(0, 0, 4), nullptr) << "op 0";
    ASSERT_NE(rt_cmd_begin(1, 0, 4), nullptr);
    EXPECT_EQ(rt_cmd_begin(2, 0, 4), nullptr) << "a record is open";
    rt_cmd_commit();
    EXPECT_NE(rt_cmd_begin(2, 0, 4), nullptr) << "committed: the next may open";
    rt_cmd_commit();
    rt_drain();
    // Only the two committed records count, not the three refused calls.
    EXPECT_EQ(stats().records, 2u);
}

// A payload of 15 and one of 16 both give 32 bytes, and 17 is the first to need 48. Rounding keeps
// each header on a 16-byte boundary.
TEST_F(RenderRing, RecordSizesFollowTheirPayloads) {
    start();
    struct Case {
        uint32_t len, size;
    };
    // (len + 31) & ~15: the 16-byte header plus the payload rounded up to 16.
    const Case cases[] = {{0, 16}, {1, 32}, {17, 48}, {16, 32}, {15, 32}, {33, 64}};
    uint64_t bytes = 0;
    for (const Case& c : cases) {
        RenderCommandHeader* h = put(c.len);
        ASSERT_NE(h, nullptr) << c.len;
        EXPECT_EQ(h->size, c.size) << "payload " << c.len;
        EXPECT_EQ(h->len, c.len);
        bytes += c.size;
    }
    rt_drain();
    EXPECT_EQ(stats().bytes, bytes);
    std::lock_guard<std::mutex> lock(probe_.m);
    ASSERT_EQ(probe_.executed.size(), std::size(cases));
    for (size_t i = 0; i < probe_.executed.size(); ++i) {
        EXPECT_EQ(probe_.executed[i].size, cases[i].size);
        // Numbers start at 0 and rise by one for each record, whatever its size.
        EXPECT_EQ(probe_.executed[i].seq, i) << "sequence numbers count records";
    }
}

// The limit keeps wrapping possible. A record that does not fit in the rest of the block leaves a
// filler shorter than itself, so with records of at most half, filler and record together stay
// within the ring.
TEST_F(RenderRing, HalfTheRingIsTheLargestRecord) {
    start();
    // 524,272 payload bytes make a record of exactly 524,288 = half of 1 MiB.
    RenderCommandHeader* half = put(kRing / 2 - 16);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->size, kRing / 2);
    EXPECT_EQ(rt_cmd_begin(1, 0, kRing / 2), nullptr) << "16 bytes more than half";
    // The refused record is counted on its own and does not enter the number of records.
    EXPECT_EQ(stats().oversize, 1u);
    EXPECT_EQ(stats().records, 1u);
}

// A payload must be contiguous, so a record is not split at the end of the block. The first record
// takes 524,288 bytes and the second 524,256, which leaves 32 bytes.
TEST_F(RenderRing, ARecordThatWouldCrossTheEndFollowsAFiller) {
    start();
    RenderCommandHeader* first = put(kRing / 2 - 16);
    ASSERT_NE(first, nullptr);
    // The first record starts the ring, so its header marks the start of the block.
    uint8_t* base = reinterpret_cast<uint8_t*>(first);
    // Ends 32 bytes before the end of the block.
    ASSERT_NE(put(kRing / 2 - 32 - 16), nullptr);
    // 48 bytes do not fit in the last 32: a filler takes them, the record starts at 0.
    RenderCommandHeader* wrapped = put(17);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(wrapped), base);
    EXPECT_EQ(wrapped->size, 48u);
    // The filler stays readable after the wrap, as the new record covers only the first 48 bytes
    // of the block.
    const auto* filler = reinterpret_cast<const RenderCommandHeader*>(base + kRing - 32);
    EXPECT_EQ(filler->size, 32u);
    EXPECT_EQ(filler->op, 0);
    EXPECT_EQ(filler->sub, 0);
    EXPECT_EQ(filler->len, 0u);
    EXPECT_EQ(filler->seq, 0u);
    rt_drain();
    EXPECT_EQ(stats().bytes, kRing / 2 + (kRing / 2 - 32) + 48) << "the filler is not counted";
    std::lock_guard<std::mutex> lock(probe_.m);
    EXPECT_EQ(probe_.executed.size(), 3u) << "the filler is not executed";
}

// The marker is a 16-byte entry like a record without payload. The top bit of its first eight
// bytes sets it apart from a filler, whose op and sub are both 0.
TEST_F(RenderRing, AFrameMarkerReadsAsItsLittleEndianWord) {
    start();
    RenderCommandHeader* h = put(0);
    ASSERT_NE(h, nullptr);
    rt_frame_end();
    // The record before it has no payload and is 16 bytes long, so the marker begins right behind
    // it.
    const uint8_t* marker = reinterpret_cast<const uint8_t*>(h) + 16;
    const uint8_t expected[8] = {0x10, 0, 0, 0, 0, 0, 0, 0x80};
    EXPECT_EQ(std::memcmp(marker, expected, 8), 0);
    uint64_t word = 0;
    // Building the word from the highest byte down gives the same number whatever the byte order
    // of the host.
    for (int i = 7; i >= 0; --i) word = word << 8 | marker[i];
    EXPECT_EQ(word, 0x8000000000000010ull);
    rt_drain();
    const RenderThreadStats st = stats();
    EXPECT_EQ(st.frames_produced, 1u);
    EXPECT_EQ(st.frames_consumed, 1u);
    EXPECT_EQ(st.bytes, 16u) << "markers are not counted as bytes";
}

// A limit below 2, negative ones included, becomes 1, since with 0 no frame could ever be
// finished. Larger values are kept. Each round stops the ring, because a running one refuses to
// start.
TEST_F(RenderRing, FramesAheadZeroAndOneBothMeanOne) {
    for (int asked : {0, 1, -5, 2, 8}) {
        start(kRing, asked);
        EXPECT_EQ(stats().max_frames_ahead, asked < 2 ? 1 : asked) << asked;
        rt_stop();
    }
}

// The frame just finished does not count as ahead, hence the "less one": 3 produced and 0 consumed
// give 2. The result does not go below 0, neither before the first frame nor after the drain, when
// 3 - 3 - 1 would be -1.
TEST_F(RenderRing, FramesAheadCountsProducedLessConsumedLessOne) {
    // The limit of 8 lets three frame ends return although no marker is consumed; a low limit
    // would block this thread with the gate shut.
    start(kRing, 8);
    // The render thread stops inside the first record: no marker after it is consumed.
    probe_.gate_open = false;
    ASSERT_NE(put(4), nullptr);
    struct Case {
        int frame_ends;
        int32_t ahead;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}};
    int done = 0;
    for (const Case& c : cases) {
        // done carries on from case to case, so each case adds only the frame ends still missing.
        for (; done < c.frame_ends; ++done) rt_frame_end();
        EXPECT_EQ(rt_frames_ahead(), c.ahead) << c.frame_ends << " frames produced, none consumed";
    }
    probe_.gate_open = true;
    rt_drain();
    EXPECT_EQ(rt_frames_ahead(), 0);
}

// After the second frame end one frame would be ahead, which reaches the limit of 1. The call
// therefore blocks until the render thread has passed the first marker.
TEST_F(RenderRing, WithLimitOneTheSecondFrameEndWaitsForTheFirstMarker) {
    start(kRing, 1);
    probe_.gate_open = false;
    ASSERT_NE(put(4), nullptr);
    rt_frame_end(); // one ahead: allowed
    std::atomic<bool> returned{false};
    std::atomic<uint64_t> consumed_at_return{0};
    // The blocking call needs a thread of its own, since this one has to open the gate. The two do
    // not write to the ring at the same time.
    std::thread producer([&] {
        rt_frame_end();
        RenderThreadStats st{};
        rt_get_stats(&st);
        consumed_at_return = st.frames_consumed;
        returned = true;
    });
    // The producer is counted as waiting before it blocks.
    for (int i = 0; i < 2000000 && stats().backpressure_waits == 0; ++i) std::this_thread::yield();
    // The loop before this gives up after a number of turns, so a frame end that does not wait
    // fails here instead of hanging the test.
    EXPECT_EQ(stats().backpressure_waits, 1u);
    EXPECT_FALSE(returned.load()) << "returned before the render thread passed the first marker";
    EXPECT_EQ(stats().frames_consumed, 0u);
    probe_.gate_open = true;
    producer.join();
    // At least 1 and not exactly 1: the render thread may have passed the second marker before the
    // statistics were read.
    EXPECT_GE(consumed_at_return.load(), 1u);
    EXPECT_EQ(rt_backpressure_events(), 1u);
}

// A render thread that never catches up (the ring always holds more) still reports the
// work of every frame it has passed.
TEST_F(RenderRing, BusyTimeCountsFramesOfAThreadThatNeverCatchesUp) {
    // The ring is kept from running empty: the 20 ms record, a marker and then a record that is
    // held. Its work must be counted at the marker, because the thread has no idle moment at which
    // to count it.
    start(kRing, 8);
    probe_.op5_open = false;
    ASSERT_NE(put(4, 9), nullptr);
    rt_frame_end();
    ASSERT_NE(put(4, 5), nullptr);
    for (int i = 0; i < 20000000 && probe_.entered.load() < 2; ++i) std::this_thread::yield();
    // Two entries mean that the thread is inside the second record and so has passed the marker
    // between them.
    ASSERT_EQ(probe_.entered.load(), 2) << "the render thread never reached the held record";
    EXPECT_GE(stats().busy_ns, 20'000'000u) << "the 20 ms record before the marker went uncounted";
    // Has to come before the drain, which would otherwise wait for the held record without end.
    probe_.op5_open = true;
    rt_drain();
}

// Two records of 524,288 bytes fill the ring exactly. The first is still being executed, so its
// space is not free and even the 16 bytes of an empty record have to wait.
TEST_F(RenderRing, AFullRingWaitsForTheRenderThread) {
    start();
    probe_.gate_open = false;
    ASSERT_NE(put(kRing / 2 - 16), nullptr);
    ASSERT_NE(put(kRing / 2 - 16), nullptr); // the ring is now full
    std::atomic<bool> placed{false};
    std::thread producer([&] {
        placed = put(0) != nullptr;
    });
    for (int i = 0; i < 2000000 && stats().ring_full_waits == 0; ++i) std::this_thread::yield();
    EXPECT_EQ(stats().ring_full_waits, 1u);
    EXPECT_FALSE(placed.load());
    probe_.gate_open = true;
    producer.join();
    EXPECT_TRUE(placed.load());
    rt_drain();
    EXPECT_EQ(stats().records, 3u);
    // The fill level reached the whole ring and no more, so the waiting record was not placed over
    // unread ones.
    EXPECT_EQ(stats().high_water, kRing);
}

// While the caller holds the context the render thread is parked and could not consume a marker,
// so each frame end counts as produced and consumed at once.
TEST_F(RenderRing, WhileHeldFrameEndsCountBothAndWriteNothing) {
    start();
    rt_acquire("test");
    EXPECT_EQ(rt_held(), 1);
    for (int i = 0; i < 3; ++i) rt_frame_end();
    RenderThreadStats st = stats();
    EXPECT_EQ(st.frames_produced, 3u);
    EXPECT_EQ(st.frames_consumed, 3u);
    EXPECT_EQ(st.held, 1);
    rt_release();
    // Gives the render thread the chance to consume whatever the frame ends may have written.
    rt_drain();
    st = stats();
    // Markers written while held would be consumed now and count a second time.
    EXPECT_EQ(st.frames_consumed, 3u);
    EXPECT_EQ(st.records, 0u);
    EXPECT_EQ(st.acquires, 1u);
    EXPECT_EQ(st.releases, 1u);
}

// A GL context can be current in only one thread at a time, so each handover is a pair in fixed
// order: the owner gives it up (0), then the other side takes it (1).
TEST_F(RenderRing, AcquireMovesTheContextAndReleaseGivesItBack) {
    start();
    ASSERT_NE(put(4), nullptr);
    rt_acquire("move");
    const std::thread::id me = std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> lock(probe_.m);
        EXPECT_EQ(probe_.executed.size(), 1u) << "acquire drains first";
        // start: caller releases, render thread takes; acquire: render thread releases,
        // caller takes.
        ASSERT_EQ(probe_.context_calls.size(), 4u);
        EXPECT_EQ(probe_.context_calls[0], std::make_pair(me, 0));
        EXPECT_NE(probe_.context_calls[1].first, me);
        EXPECT_EQ(probe_.context_calls[1].second, 1);
        // The thread that took the context at the start is the one that gives it up here.
        EXPECT_EQ(probe_.context_calls[2], std::make_pair(probe_.context_calls[1].first, 0));
        EXPECT_EQ(probe_.context_calls[3], std::make_pair(me, 1));
    }
    rt_release();
    // The render thread takes the context back before it runs the next record.
    ASSERT_NE(put(4), nullptr);
    rt_drain();
    std::lock_guard<std::mutex> lock(probe_.m);
    ASSERT_EQ(probe_.context_calls.size(), 6u);
    EXPECT_EQ(probe_.context_calls[4], std::make_pair(me, 0));
    EXPECT_EQ(probe_.context_calls[5], std::make_pair(probe_.context_calls[1].first, 1));
}

// The caller already has the context and the parked thread does not, so there is nothing to hand
// over. A further call would take it from the caller or ask for it twice.
TEST_F(RenderRing, StopWhileHeldJoinsWithoutTheContextCallback) {
    start();
    rt_acquire("hold");
    const size_t before = probe_.context_call_count();
    rt_stop();
    EXPECT_EQ(rt_running(), 0);
    EXPECT_EQ(rt_held(), 0);
    std::lock_guard<std::mutex> lock(probe_.m);
    EXPECT_EQ(probe_.context_calls.size(), before);
    EXPECT_EQ(probe_.context_calls.back(), std::make_pair(std::this_thread::get_id(), 1)) << "the caller keeps it";
}

// The order matters: the render thread gives the context up before it ends, and only then does the
// caller take it.
TEST_F(RenderRing, StopHandsTheContextBackToTheCaller) {
    start();
    ASSERT_NE(put(4), nullptr);
    rt_stop();
    std::lock_guard<std::mutex> lock(probe_.m);
    EXPECT_EQ(probe_.executed.size(), 1u) << "stop drains first";
    // The assertion protects the indices n - 2 and n - 1 below.
    ASSERT_GE(probe_.context_calls.size(), 2u);
    const auto n = probe_.context_calls.size();
    EXPECT_NE(probe_.context_calls[n - 2].first, std::this_thread::get_id());
    EXPECT_EQ(probe_.context_calls[n - 2].second, 0);
    EXPECT_EQ(probe_.context_calls[n - 1], std::make_pair(std::this_thread::get_id(), 1));
}

TEST_F(RenderRing, TheAcquireLogKeepsTheNewestNewestFirst) {
    start();
    // The strings are made before the first acquire and live to the end of the test, so the checks
    // hold whether the log keeps the pointers or copies the text.
    std::vector<std::string> reasons;
    for (int i = 0; i < 100; ++i) reasons.push_back("reason " + std::to_string(i));
    for (int i = 0; i < 100; ++i) {
        // The frame end comes before the acquire, so reason i is logged with frame i + 1: the
        // newest is "reason 99" at frame 100.
        rt_frame_end();
        rt_acquire(reasons[i].c_str());
        rt_release();
    }
    RenderAcquireEvent events[64];
    ASSERT_EQ(rt_acquire_events(events, 16), 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_STREQ(events[i].reason, reasons[99 - i].c_str());
        EXPECT_EQ(events[i].frame, static_cast<uint64_t>(100 - i));
    }
    // Asking for 100 writes no more than the 64 that the array can hold. The last of them is 99 -
    // 63 = 36; older ones have been overwritten.
    EXPECT_EQ(rt_acquire_events(events, 100), 64) << "the log holds 64";
    EXPECT_STREQ(events[63].reason, reasons[36].c_str());
    EXPECT_EQ(rt_acquire_events(events, 0), 0);
    EXPECT_EQ(stats().acquires, 100u);
}

// Readers of the log can print the reason without testing for null.
TEST_F(RenderRing, AnAcquireWithoutReasonLogsAQuestionMark) {
    start();
    rt_acquire(nullptr);
    rt_release();
    RenderAcquireEvent e{};
    ASSERT_EQ(rt_acquire_events(&e, 1), 1);
    EXPECT_STREQ(e.reason, "?");
}

// Op 7 calls rt_tick_at on the render thread with the value in tick_from_execute, where 0 means no
// time and must not tick. The first case calls it from this thread instead, with a valid time.
TEST_F(RenderRing, TickAtWorksOnlyOnTheRenderThreadAndOnlyWithATime) {
    struct Case {
        const char* name;
        bool off_thread;
        bool zero;
        int ticks;
    };
    const Case cases[] = {
        {"off the render thread", true, false, 0},
        {"zero on the render thread", false, true, 0},
        {"a time on the render thread", false, false, 1},
    };
    for (const Case& c : cases) {
        // Each case gets a new ring, so a tick asked for in one cannot arrive in the next.
        start();
        probe_.ticks = 0;
        const uint64_t now = rt_now_ns();
        if (c.off_thread) rt_tick_at(now);
        // Set before the record is put, because the render thread may execute it at once.
        probe_.tick_from_execute = c.off_thread ? 0 : (c.zero ? 0 : now);
        // Op 7 asks for the tick; the loop looks at the tick before the next record.
        ASSERT_NE(put(0, c.off_thread ? 1 : 7), nullptr);
        ASSERT_NE(put(0), nullptr);
        rt_drain();
        EXPECT_EQ(probe_.ticks.load(), c.ticks) << c.name;
        rt_stop();
    }
}

// 200 frames of 97 records make 19,400 records of 0 to 299 payload bytes. That is about three
// times the ring, so fillers, wraps and full-ring waits mix with the frame markers.
TEST_F(RenderRing, ManyRecordsAndFramesArriveInOrder) {
    start(kRing, 2);
    probe_.check_payload = true;
    constexpr int kFrames = 200, kPerFrame = 97;
    uint32_t expected_seq = 0;
    std::vector<uint32_t> lens;
    for (int f = 0; f < kFrames; ++f) {
        for (int r = 0; r < kPerFrame; ++r) {
            const uint32_t len = static_cast<uint32_t>((f * 31 + r * 7) % 300);
            // Ops run from 1 to 42 and so include those with a special meaning here. Op 5 finds
            // its gate open and op 7 passes a time of 0, but op 9 comes three times a frame, at r
            // = 8, 50 and 92, so its 600 spins of 20 ms alone take 12 seconds.
            auto* p = static_cast<uint8_t*>(rt_cmd_begin(1 + r % 42, 0, len));
            ASSERT_NE(p, nullptr);
            // The pattern depends on the length, so bytes left over from a record of another
            // length do not match it.
            for (uint32_t i = 0; i < len; ++i) p[i] = static_cast<uint8_t>(i + len);
            rt_cmd_commit();
            lens.push_back(len);
        }
        rt_frame_end();
        // With a limit of 2, a frame end returns only once at most one frame is ahead.
        EXPECT_LE(rt_frames_ahead(), 1);
    }
    rt_drain();
    std::lock_guard<std::mutex> lock(probe_.m);
    ASSERT_EQ(probe_.executed.size(), lens.size());
    for (size_t i = 0; i < lens.size(); ++i) {
        EXPECT_EQ(probe_.executed[i].len, lens[i]);
        // Markers take sequence numbers too: one after every kPerFrame records.
        expected_seq = static_cast<uint32_t>(i + i / kPerFrame);
        ASSERT_EQ(probe_.executed[i].seq, expected_seq) << i;
    }
    // Read after the drain, so the render thread has compared every payload by then.
    EXPECT_EQ(probe_.torn.load(), 0) << "payload bytes seen before they were written";
    EXPECT_EQ(stats().frames_consumed, static_cast<uint64_t>(kFrames));
}

} // namespace
