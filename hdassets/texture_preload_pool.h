// A short-lived pool that runs body(i) for every i in [0, count) on up to the machine's
// hardware threads, the caller included, and returns how many calls threw. Both texture
// pack layouts preload through it, each with a body of its own.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

namespace psx_texpreload {

// Joins every thread it holds when it goes, so no exit path leaves one running.
class Joiner {
public:
    explicit Joiner(std::vector<std::thread>& threads) : threads_(threads) {}
    Joiner(const Joiner&) = delete;
    Joiner& operator=(const Joiner&) = delete;
    ~Joiner() { join(); }
    void join() {
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }

private:
    std::vector<std::thread>& threads_;
};

// The workers used for count items under a limit: min(hardware threads, limit, count), and
// at least 1 (the caller).
inline size_t worker_count(size_t count, uint32_t max_threads, unsigned hardware_threads) {
    const size_t t = std::min<size_t>(std::max(hardware_threads, 1u), std::max(max_threads, 1u));
    return std::max<size_t>(1, std::min(t, count));
}

// The pool with the hardware thread count and the way threads start given: start(fn) must
// return a std::thread running fn, or throw when it cannot start one (the pool then goes on
// with the threads it has).
template <typename Body, typename Start>
size_t run_with(size_t count, uint32_t max_threads, unsigned hardware_threads, Body&& body, Start&& start) {
    std::atomic<size_t> next{0};
    std::atomic<size_t> errors{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
            try {
                body(i);
            } catch (...) {
                errors.fetch_add(1, std::memory_order_relaxed);
            }
        }
    };
    std::vector<std::thread> threads;
    Joiner joiner(threads);
    const size_t workers = worker_count(count, max_threads, hardware_threads);
    if (workers >= 2) {
        try {
            threads.reserve(workers - 1);
            for (size_t k = 1; k < workers; ++k) threads.push_back(start(work));
        } catch (...) {
            // Fewer threads, same work: the ones running and the caller finish it.
        }
    }
    work();
    joiner.join();
    return errors.load();
}

template <typename Body>
size_t run(size_t count, uint32_t max_threads, Body&& body) {
    return run_with(count, max_threads, std::thread::hardware_concurrency(), std::forward<Body>(body),
                    [](auto& fn) { return std::thread(fn); });
}

} // namespace psx_texpreload
