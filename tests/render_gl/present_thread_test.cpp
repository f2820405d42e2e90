// The present thread's generic half with callbacks of the test's own: refused starts, the
// slot cycle, a stalled present holding the submitter back, results handed to the slot's
// next user or released, and the stop that presents what was queued.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "render_gl/thread/present_thread.h"

namespace {

// Each present returns token + 1000; the present can be held at a gate.
struct Probe {
    // Guards the two vectors, present_thread and thread_name, which the callbacks write while the
    // test may be reading. The atomics are used without it.
    std::mutex m;
    std::vector<std::pair<int32_t, uint64_t>> presented; // slot, token
    std::vector<uint64_t> released;
    // While false, a present spins inside its callback and so keeps its slot busy.
    std::atomic<bool> gate_open{true};
    // Counts presents entered, not finished: it rises before the gate, so a test can tell that one
    // is being held there.
    std::atomic<int> presenting{0};
    std::atomic<bool> context_fails{false};
    std::atomic<int> context_calls{0};
    std::thread::id present_thread;
    std::string thread_name;

    // A call with current nonzero comes from the thread taking the context, so that call records
    // the thread's identity and name. Only it can be made to fail; a call with current 0 returns 1
    // regardless of context_fails.
    static int context(void* user, int current) {
        auto* p = static_cast<Probe*>(user);
        p->context_calls.fetch_add(1);
        if (current) {
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            std::lock_guard<std::mutex> lock(p->m);
            p->present_thread = std::this_thread::get_id();
            p->thread_name = name;
        }
        return current && p->context_fails ? 0 : 1;
    }
    static uint64_t present(void* user, int32_t slot, uint64_t token) {
        auto* p = static_cast<Probe*>(user);
        p->presenting.fetch_add(1);
        while (!p->gate_open.load()) std::this_thread::yield();
        // Locked only after the gate, since spinning with the mutex held would block a test that
        // wants to look at the lists.
        std::lock_guard<std::mutex> lock(p->m);
        p->presented.emplace_back(slot, token);
        // Never 0 for the small tokens used here, so a result can be told from the 0 that means
        // none was stored.
        return token + 1000;
    }
    static void release(void* user, uint64_t result) {
        auto* p = static_cast<Probe*>(user);
        std::lock_guard<std::mutex> lock(p->m);
        p->released.push_back(result);
    }
};

class PresentThread : public ::testing::Test {
  protected:
    void TearDown() override {
        // The gate opens first because pt_stop waits for what is queued; a test that failed with
        // the gate shut would otherwise hang here. Stopping again after a test's own pt_stop does
        // no harm.
        probe_.gate_open = true;
        pt_stop();
    }
    PresentThreadConfig config(int slots) {
        return PresentThreadConfig{slots, &Probe::context, &Probe::present, &Probe::release, &probe_};
    }
    void start(int slots) {
        const PresentThreadConfig c = config(slots);
        ASSERT_EQ(pt_start(&c), 1);
    }
    static PresentThreadStats stats() {
        PresentThreadStats st{};
        pt_get_stats(&st);
        return st;
    }
    // Bounded: the present callback has been entered n times.
    void wait_presenting(int n) {
        // The limit on the loop turns a present that never starts into a failed assertion instead
        // of a hang.
        for (int i = 0; i < 2000000 && probe_.presenting.load() < n; ++i) std::this_thread::yield();
        ASSERT_GE(probe_.presenting.load(), n);
    }
    Probe probe_;
};

TEST_F(PresentThread, NotRunningSubmitGivesMinusOneAndZeroes) {
    // Both start at 77 so that the zeroes below must have been written by pt_submit.
    uint64_t result = 77, waited = 77;
    EXPECT_EQ(pt_submit(5, &result, &waited), -1);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(waited, 0u);
    EXPECT_EQ(pt_current(), -1);
    EXPECT_EQ(pt_running(), 0);
    pt_drain(); // returns at once
}

TEST_F(PresentThread, StartRefusesBadConfigurations) {
    struct Case {
        const char* name;
        int slots;
        bool context, present, null_config;
    };
    const Case cases[] = {
        {"null config", 3, true, true, true}, {"one slot", 1, true, true, false},
        {"five slots", 5, true, true, false}, {"zero slots", 0, true, true, false},
        {"no context", 3, false, true, false}, {"no present", 3, true, false, false},
    };
    for (const Case& c : cases) {
        PresentThreadConfig cfg = config(c.slots);
        if (!c.context) cfg.context = nullptr;
        if (!c.present) cfg.present = nullptr;
        EXPECT_EQ(pt_start(c.null_config ? nullptr : &cfg), 0) << c.name;
        EXPECT_EQ(pt_running(), 0) << c.name;
    }
    // The context callback is how a new thread begins, so no call means the refusal came earlier.
    EXPECT_EQ(probe_.context_calls.load(), 0) << "no thread was started";
    for (int slots : {2, 3, 4}) {
        start(slots);
        EXPECT_EQ(stats().slots, slots);
        const PresentThreadConfig again = config(slots);
        EXPECT_EQ(pt_start(&again), 0) << "already running";
        pt_stop();
    }
}

// The answer is only known on the new thread, so pt_start has to wait for it before it can return
// 0, and nothing may be left running.
TEST_F(PresentThread, AContextThatFailsOnTheNewThreadRefusesTheStart) {
    probe_.context_fails = true;
    const PresentThreadConfig c = config(3);
    EXPECT_EQ(pt_start(&c), 0);
    EXPECT_EQ(pt_running(), 0);
    EXPECT_EQ(pt_current(), -1);
    std::lock_guard<std::mutex> lock(probe_.m);
    EXPECT_NE(probe_.present_thread, std::this_thread::get_id()) << "asked on the new thread";
}

TEST_F(PresentThread, SlotsCycleAndResultsGoToTheSlotsNextUser) {
    start(3);
    EXPECT_EQ(pt_current(), 0);
    struct Step {
        uint64_t token;
        int32_t next;
        uint64_t result; // the stored result of the slot that became current
    };
    // Each submit waits for the present before the next, so slots free up in order.
    const Step steps[] = {{1, 1, 0}, {2, 2, 0}, {3, 0, 1001}, {4, 1, 1002}, {5, 2, 1003}};
    // Token 3 is submitted from slot 2 and makes slot 0 current again, which hands over 1001, the
    // result of token 1. The first two steps give 0 because slots 1 and 2 had not presented
    // anything yet.
    for (const Step& s : steps) {
        uint64_t result = 9, waited = 9;
        EXPECT_EQ(pt_submit(s.token, &result, &waited), s.next) << s.token;
        EXPECT_EQ(result, s.result) << s.token;
        EXPECT_EQ(pt_current(), s.next);
        pt_drain();
    }
    // Stopped before the lock is taken: the release callback locks the same mutex, so stopping
    // with it held would deadlock.
    pt_stop();
    std::lock_guard<std::mutex> lock(probe_.m);
    ASSERT_EQ(probe_.presented.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(probe_.presented[i], std::make_pair(static_cast<int32_t>(i % 3), i + 1));
    // Slots 0 and 1 hold the results of tokens 4 and 5 nobody collected.
    std::vector<uint64_t> released = probe_.released;
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, (std::vector<uint64_t>{1004, 1005}));
    EXPECT_NE(probe_.present_thread, std::this_thread::get_id());
    EXPECT_EQ(probe_.thread_name, "vdz-present");
}

// The second submit makes slot 0 current again while it still holds 1001. With no pointer to
// receive it, the result goes to the release callback and is not lost.
TEST_F(PresentThread, WithoutAResultOutputTheResultIsReleased) {
    start(2);
    EXPECT_EQ(pt_submit(1, nullptr, nullptr), 1);
    pt_drain();
    EXPECT_EQ(pt_submit(2, nullptr, nullptr), 0);
    std::lock_guard<std::mutex> lock(probe_.m);
    EXPECT_EQ(probe_.released, (std::vector<uint64_t>{1001}));
}

TEST_F(PresentThread, TwoSlotsAndAStalledPresentMakeTheSecondSubmitWait) {
    start(2);
    probe_.gate_open = false;
    uint64_t waited_first = 9;
    EXPECT_EQ(pt_submit(1, nullptr, &waited_first), 1) << "slot 1 is free";
    EXPECT_EQ(waited_first, 0u);
    wait_presenting(1);
    // Starts at -2, which is neither a slot nor the -1 for not running, so finding it unchanged
    // shows that pt_submit has not returned.
    std::atomic<int32_t> next{-2};
    std::atomic<uint64_t> waited{0}, result{0};
    // On its own thread because the submit blocks until the gate opens, and opening it is up to
    // this one.
    std::thread submitter([&] {
        uint64_t r = 0, w = 0;
        next = pt_submit(2, &r, &w);
        result = r;
        waited = w;
    });
    // The wait is counted when it begins, so it can be seen while the submitter is still blocked.
    for (int i = 0; i < 2000000 && stats().submit_waits == 0; ++i) std::this_thread::yield();
    EXPECT_EQ(stats().submit_waits, 1u);
    EXPECT_EQ(next.load(), -2) << "slot 0 presenting and slot 1 queued: nothing is free";
    probe_.gate_open = true;
    submitter.join();
    EXPECT_EQ(next.load(), 0);
    EXPECT_EQ(result.load(), 1001u) << "slot 0's present result";
    EXPECT_GT(waited.load(), 0u);
    const PresentThreadStats st = stats();
    EXPECT_EQ(st.submit_waits, 1u);
    EXPECT_EQ(st.submits, 2u);
    EXPECT_EQ(st.submit_wait_ns, waited.load());
}

TEST_F(PresentThread, StopPresentsEverythingQueuedAndReleasesLeftovers) {
    start(3);
    probe_.gate_open = false;
    EXPECT_EQ(pt_submit(1, nullptr, nullptr), 1);
    wait_presenting(1);
    EXPECT_EQ(pt_submit(2, nullptr, nullptr), 2);
    // Token 1 left the queue when its present began, which wait_presenting made sure of, so token
    // 2 is queued alone.
    EXPECT_EQ(stats().queued_high, 1);
    // pt_stop blocks on the held present, so it needs another thread. Whether the gate opens
    // before or after the stop begins, both tokens must be presented.
    std::thread stopper([] { pt_stop(); });
    probe_.gate_open = true;
    stopper.join();
    EXPECT_EQ(pt_running(), 0);
    EXPECT_EQ(pt_current(), -1);
    // The statistics can still be read after the stop.
    const PresentThreadStats st = stats();
    EXPECT_EQ(st.presents, 2u);
    EXPECT_GT(st.present_ns_max, 0u);
    EXPECT_GE(st.present_ns, st.present_ns_max);
    std::lock_guard<std::mutex> lock(probe_.m);
    EXPECT_EQ(probe_.presented, (std::vector<std::pair<int32_t, uint64_t>>{{0, 1}, {1, 2}}));
    std::vector<uint64_t> released = probe_.released;
    // Sorted because the order of release is not part of the check.
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, (std::vector<uint64_t>{1001, 1002}));
}

TEST_F(PresentThread, QueuedHighCountsTheLongestQueue) {
    start(4);
    probe_.gate_open = false;
    EXPECT_EQ(pt_submit(1, nullptr, nullptr), 1);
    wait_presenting(1);
    EXPECT_EQ(pt_submit(2, nullptr, nullptr), 2);
    EXPECT_EQ(pt_submit(3, nullptr, nullptr), 3);
    // One slot is presenting and two are queued; the fourth is current, so no submit had to wait.
    EXPECT_EQ(stats().queued_high, 2);
    probe_.gate_open = true;
    pt_drain();
    const PresentThreadStats st = stats();
    EXPECT_EQ(st.presents, 3u);
    EXPECT_EQ(st.submit_waits, 0u);
}

} // namespace
