// The preload pool: how many threads it starts for a count, a limit and a machine, that every
// index runs exactly once whatever fails to start or throws, and that one thread means the
// caller's alone.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "hdassets/texture_preload_pool.h"

namespace {

struct PoolRun {
    size_t starts = 0;              // threads the pool asked for
    std::set<std::thread::id> ids;  // threads that ran a body
    std::vector<int> calls;         // per index
    size_t errors = 0;
};

// Runs the pool with a starter that refuses from its fail_at-th call on.
PoolRun run_pool(size_t count, uint32_t limit, unsigned hardware, size_t fail_at = SIZE_MAX,
             const std::set<size_t>& throwing = {}) {
    PoolRun r;
    r.calls.assign(count, 0);
    std::mutex m;
    r.errors = psx_texpreload::run_with(
        count, limit, hardware,
        [&](size_t i) {
            {
                std::lock_guard<std::mutex> lock(m);
                ++r.calls[i];
                r.ids.insert(std::this_thread::get_id());
            }
            if (throwing.count(i)) throw std::runtime_error("body");
        },
        [&](auto& fn) {
            if (++r.starts >= fail_at) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            return std::thread(fn);
        });
    return r;
}

} // namespace

TEST(PreloadPool, ThreadsStartedForCountLimitAndMachine) {
    struct Case {
        size_t count;
        uint32_t limit;
        unsigned hardware;
        size_t starts; // the caller is the one more
    } cases[] = {
        {32, 4, 8, 3}, {32, 4, 2, 1}, {32, 1, 8, 0}, {32, 0, 8, 0}, {32, 4, 0, 0},
        {2, 4, 8, 1},  {1, 4, 8, 0},  {0, 4, 8, 0},  {3, 16, 16, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " items, limit " << c.limit << ", " << c.hardware << " hw");
        EXPECT_EQ(psx_texpreload::worker_count(c.count, c.limit, c.hardware), std::max<size_t>(1, c.starts + 1));
        const PoolRun r = run_pool(c.count, c.limit, c.hardware);
        EXPECT_EQ(r.starts, c.starts);
        EXPECT_EQ(r.errors, 0u);
        for (size_t i = 0; i < c.count; ++i) EXPECT_EQ(r.calls[i], 1) << "index " << i;
        EXPECT_LE(r.ids.size(), c.starts + 1);
    }
}

TEST(PreloadPool, OneThreadIsTheCallersOwn) {
    for (const auto& [count, limit] : {std::pair<size_t, uint32_t>{10, 1}, {1, 4}}) {
        const PoolRun r = run_pool(count, limit, 8);
        EXPECT_EQ(r.starts, 0u);
        ASSERT_EQ(r.ids.size(), 1u);
        EXPECT_EQ(*r.ids.begin(), std::this_thread::get_id());
    }
}

TEST(PreloadPool, AThreadThatCannotStartOnlyShrinksThePool) {
    // The second start fails: one extra thread and the caller do all 50.
    const PoolRun r = run_pool(50, 4, 8, 2);
    EXPECT_EQ(r.starts, 2u);
    EXPECT_LE(r.ids.size(), 2u);
    for (size_t i = 0; i < 50; ++i) EXPECT_EQ(r.calls[i], 1) << "index " << i;
    // No thread at all: the caller alone.
    const PoolRun alone = run_pool(20, 4, 8, 1);
    ASSERT_EQ(alone.ids.size(), 1u);
    EXPECT_EQ(*alone.ids.begin(), std::this_thread::get_id());
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(alone.calls[i], 1);
}

TEST(PreloadPool, ThrowingBodiesAreCountedAndTheRestStillRun) {
    const PoolRun r = run_pool(40, 4, 8, SIZE_MAX, {0, 7, 39});
    EXPECT_EQ(r.errors, 3u);
    for (size_t i = 0; i < 40; ++i) EXPECT_EQ(r.calls[i], 1) << "index " << i;
}

TEST(PreloadPool, RunUsesTheMachinesThreads) {
    std::atomic<int> calls{0};
    EXPECT_EQ(psx_texpreload::run(100, 4, [&](size_t) { calls.fetch_add(1); }), 0u);
    EXPECT_EQ(calls.load(), 100);
}
