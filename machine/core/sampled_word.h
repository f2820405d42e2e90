// A word one thread writes and another only samples (the phase sampler, the profilers):
// relaxed atomic loads and stores, which compile to the plain moves a bare global would,
// but are no data race. Reads and writes look like those of the bare type.
#pragma once

#include <atomic>

namespace psx {

template <class T> class SampledWord {
public:
    constexpr SampledWord(T value = T{}) noexcept : value_(value) {}
    SampledWord(const SampledWord&) = delete;
    SampledWord& operator=(const SampledWord&) = delete;

    operator T() const noexcept { return value_.load(std::memory_order_relaxed); }
    SampledWord& operator=(T value) noexcept {
        value_.store(value, std::memory_order_relaxed);
        return *this;
    }

private:
    std::atomic<T> value_;
    static_assert(std::atomic<T>::is_always_lock_free);
};

} // namespace psx
