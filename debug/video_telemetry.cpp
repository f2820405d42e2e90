/*
 * Keeps present counts, the last present interval and the latest eight-value composition in one
 * shared set of atomics, so reporting and reading take no lock. The composition is copied under a
 * sequence counter, and a snapshot retries until it gets an untorn copy or gives up.
 */
#include "debug/video_telemetry.h"

#include <atomic>
#include <chrono>

namespace {

struct Telemetry {
    std::atomic<uint32_t> compose_seq{0};
    std::atomic<int32_t> compose[8] = {};
    std::atomic<uint64_t> presents{0};
    std::atomic<uint64_t> failed{0};
    std::atomic<uint64_t> last_us{0};
    std::atomic<uint32_t> interval_us{0};
};

Telemetry s_t;

} // namespace

extern "C" {

// Calls must not overlap: two writers' increments would make the counter even in mid-write.
void psx_video_telemetry_compose(int kind, int scale, int a, int b, int width, int height, int c, int d) {
    const int32_t values[8] = {kind, scale, a, b, width, height, c, d};
    s_t.compose_seq.fetch_add(1, std::memory_order_acq_rel); // odd: being written
    for (int i = 0; i < 8; ++i) s_t.compose[i].store(values[i], std::memory_order_relaxed);
    s_t.compose_seq.fetch_add(1, std::memory_order_release);
}

void psx_video_telemetry_present_at(int ok, uint64_t time_us) {
    if (!ok) {
        s_t.failed.fetch_add(1);
        return;
    }
    // A failed present leaves this time alone, so successes at 1000 and 35000 with a failure
    // between give 34000.
    const uint64_t last = s_t.last_us.exchange(time_us);
    // The first success has no predecessor, and a time that runs backwards would wrap the unsigned
    // gap; both keep the old interval.
    if (s_t.presents.fetch_add(1) > 0 && time_us >= last) {
        const uint64_t gap = time_us - last;
        s_t.interval_us.store(gap > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(gap));
    }
}

void psx_video_telemetry_present(int ok) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    psx_video_telemetry_present_at(
        ok, static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
}

void psx_video_telemetry_snapshot(PsxVideoTelemetry* out) {
    if (!out) return;
    *out = PsxVideoTelemetry{};
    out->presents = s_t.presents.load();
    out->failed_presents = s_t.failed.load();
    out->last_interval_us = s_t.interval_us.load();
    // If all eight tries meet a writer, the composition stays zeroed and invalid.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const uint32_t before = s_t.compose_seq.load(std::memory_order_acquire);
        if (before & 1) continue;
        int32_t copy[8];
        for (int i = 0; i < 8; ++i) copy[i] = s_t.compose[i].load(std::memory_order_relaxed);
        // Keeps the copy's loads ahead of the recheck.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (s_t.compose_seq.load(std::memory_order_relaxed) != before) continue;
        for (int i = 0; i < 8; ++i) out->compose[i] = copy[i];
        out->compose_valid = before != 0;
        return;
    }
}
}

namespace psx::debug {

void video_telemetry_reset() {
    // Must not run during a compose, whose closing increment would leave the counter at 1, odd
    // while idle.
    s_t.compose_seq = 0;
    for (auto& v : s_t.compose) v = 0;
    s_t.presents = 0;
    s_t.failed = 0;
    s_t.last_us = 0;
    s_t.interval_us = 0;
}

} // namespace psx::debug
