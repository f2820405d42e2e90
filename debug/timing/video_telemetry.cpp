/*
 * Collects what presenters report in atomics and lets readers copy it without a lock. Two counters
 * guard the parts that span several words: compose_seq the composition, change the interval ring.
 * A writer makes its counter odd, stores, then makes it even; a reader keeps its copy only if the
 * counter was even and the same before and after. That parity holds with one writer at a time for
 * each counter. Readers do not empty the ring themselves: they raise reset_pending, which the next
 * successful present carries out.
 */
#include "debug/timing/video_telemetry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

namespace {

constexpr uint32_t kRingSize = 4096;
// Bounded, so a reader gives up rather than wait for a busy writer.
constexpr int kReadAttempts = 3;

// written counts the intervals since the last reset and, modulo the ring size, gives the next
// slot. last_us means something only once last_known is set.
struct Telemetry {
    std::atomic<uint32_t> compose_seq{0};
    std::atomic<uint32_t> compose[8] = {};
    std::atomic<uint64_t> presents{0};
    std::atomic<uint64_t> failed{0};
    std::atomic<uint32_t> seen{0};
    // Intervals between successful presents; `change` is odd while a present writes.
    std::atomic<uint32_t> ring[kRingSize] = {};
    std::atomic<uint64_t> written{0};
    std::atomic<uint64_t> change{0};
    std::atomic<uint32_t> reset_pending{0};
    std::atomic<uint64_t> last_us{0};
    std::atomic<uint32_t> last_known{0};
};

Telemetry s_t;

// The newest intervals within the window, read without a lock; false when a present kept
// writing through every attempt.
bool copy_window(int window_ms, uint32_t* out, uint32_t* count) {
    const uint64_t limit_us = window_ms > 0 ? static_cast<uint64_t>(window_ms) * 1000u : 0;
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        const uint64_t before = s_t.change.load(std::memory_order_acquire);
        if (before & 1u) continue;
        uint32_t n = 0;
        // A requested reset not yet carried out already reads as a valid, empty window.
        if (!s_t.reset_pending.load(std::memory_order_acquire)) {
            const uint64_t written = s_t.written.load(std::memory_order_acquire);
            const uint64_t available = std::min<uint64_t>(written, kRingSize);
            uint64_t sum = 0;
            for (uint64_t i = 0; i < available; ++i) {
                const uint32_t v = s_t.ring[(written - 1 - i) % kRingSize].load(std::memory_order_relaxed);
                // Goes from newest to oldest and stops at the first interval that would pass the
                // limit. With a 20 ms window and intervals of 16,667 us, the second would make
                // 33,334, so one is returned.
                if (limit_us && sum + v > limit_us) break;
                sum += v;
                out[n++] = v;
            }
        }
        // Keeps the relaxed ring reads ahead of the second look at change; without it a torn copy
        // could pass the test.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (s_t.change.load(std::memory_order_relaxed) != before) continue;
        *count = n;
        return true;
    }
    return false;
}

} // namespace

extern "C" {

// The slots keep the argument order, and the snapshot reads them back by position: 2 and 3 as the
// source size, 4 and 5 as the window, 6 and 7 as the viewport.
void psx_video_telemetry_compose(int kind, int scale, int a, int b, int width, int height, int c, int d) {
    const uint32_t values[8] = {static_cast<uint32_t>(kind),  static_cast<uint32_t>(scale),
                                static_cast<uint32_t>(a),     static_cast<uint32_t>(b),
                                static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                static_cast<uint32_t>(c),     static_cast<uint32_t>(d)};
    s_t.compose_seq.fetch_add(1, std::memory_order_acq_rel); // odd: being written
    for (int i = 0; i < 8; ++i) s_t.compose[i].store(values[i], std::memory_order_relaxed);
    s_t.compose_seq.fetch_add(1, std::memory_order_release);
}

void psx_video_telemetry_present_at(int ok, uint64_t time_us) {
    s_t.seen.store(1);
    // A failed present leaves last_us alone, so the next interval runs from the last successful
    // present across the failure.
    if (!ok) {
        s_t.failed.fetch_add(1);
        return;
    }
    s_t.presents.fetch_add(1);
    s_t.change.fetch_add(1, std::memory_order_acq_rel); // odd: being written
    // The exchange takes the request and clears it in one step. This present then only serves as
    // the new starting point; the first interval comes with the one after it.
    if (s_t.reset_pending.exchange(0)) {
        s_t.written.store(0, std::memory_order_release);
    } else if (s_t.last_known.load() && time_us > s_t.last_us.load()) {
        const uint64_t gap = time_us - s_t.last_us.load();
        const uint32_t v = gap > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(gap);
        const uint64_t w = s_t.written.load(std::memory_order_relaxed);
        s_t.ring[w % kRingSize].store(v, std::memory_order_relaxed);
        s_t.written.store(w + 1, std::memory_order_release);
    }
    s_t.last_us.store(time_us);
    s_t.last_known.store(1);
    s_t.change.fetch_add(1, std::memory_order_release);
}

void psx_video_telemetry_present(int ok) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    psx_video_telemetry_present_at(
        ok, static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
}

// The output is zeroed first, so valid stays 0 if no whole composition could be read. The present
// counters are loaded separately and are filled in even then.
void psx_video_telemetry_snapshot(PsxVideoTelemetry* out) {
    if (!out) return;
    *out = PsxVideoTelemetry{};
    out->presents = s_t.presents.load();
    out->failed_presents = s_t.failed.load();
    out->present_seen = s_t.seen.load();
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        // Zero: nothing was ever published; odd: a writer is in the middle.
        const uint32_t before = s_t.compose_seq.load(std::memory_order_acquire);
        if (before == 0 || (before & 1)) continue;
        uint32_t v[8];
        for (int i = 0; i < 8; ++i) v[i] = s_t.compose[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (s_t.compose_seq.load(std::memory_order_relaxed) != before) continue;
        out->valid = 1;
        out->kind = v[0];
        out->scale = v[1];
        out->source_w = v[2];
        out->source_h = v[3];
        out->window_w = v[4];
        out->window_h = v[5];
        out->viewport_w = v[6];
        out->viewport_h = v[7];
        return;
    }
}

void psx_video_telemetry_cadence(int window_ms, int reset, PsxVideoCadence* out) {
    if (!out) return;
    *out = PsxVideoCadence{};
    // 16 KiB kept off the stack, with one copy per thread so that concurrent callers do not sort
    // each other's data.
    static thread_local uint32_t intervals[kRingSize];
    uint32_t n = 0;
    const bool valid = copy_window(window_ms, intervals, &n);
    // Raised after the copy, so this call still reports the intervals it is about to discard, and
    // raised even when the copy failed.
    if (reset) s_t.reset_pending.store(1, std::memory_order_release);
    if (!valid) return;
    out->valid = 1;
    // Valid with no swaps means the copy was consistent but held no interval.
    if (n == 0) return;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) sum += intervals[i];
    std::sort(intervals, intervals + n);
    out->swaps = n;
    out->mean_us = static_cast<uint32_t>(sum / n);
    // Percentiles are picked by index from the sorted intervals: with n = 100, p50 is element 50,
    // p95 element 94, p99 element 98 and the maximum element 99.
    out->p50_us = intervals[n / 2];
    out->p95_us = intervals[(n - 1) * 95 / 100];
    out->p99_us = intervals[(n - 1) * 99 / 100];
    out->max_us = intervals[n - 1];
    // Compares twice the interval with three times the median, so 1.5 needs no fractions: at a
    // median of 16,000 us, 24,000 is no hitch and 24,001 is. The 64-bit factors keep large
    // intervals from overflowing.
    for (uint32_t i = 0; i < n; ++i)
        if (uint64_t{2} * intervals[i] > uint64_t{3} * out->p50_us) ++out->hitches;
    out->span_ms = static_cast<double>(sum) / 1000.0;
    // 60 intervals summing to 1,000,000 us give 60.0.
    out->fps = sum ? static_cast<double>(n) * 1000000.0 / static_cast<double>(sum) : 0.0;
}

int psx_video_telemetry_cadence_json(int window_ms, int reset, char* buffer, size_t size) {
    PsxVideoCadence c{};
    psx_video_telemetry_cadence(window_ms, reset, &c);
    // When the buffer is too small the text is cut, yet the full length is returned, so a result
    // of size or more means truncation.
    return std::snprintf(buffer, size,
                         "\"valid\":%s,\"measurement\":\"host_api_completion\",\"swaps\":%u,\"span_ms\":%.1f,"
                         "\"fps\":%.2f,\"mean_us\":%u,\"p50_us\":%u,\"p95_us\":%u,\"p99_us\":%u,\"max_us\":%u,"
                         "\"hitches\":%u",
                         c.valid ? "true" : "false", c.swaps, c.span_ms, c.fps, c.mean_us, c.p50_us, c.p95_us,
                         c.p99_us, c.max_us, c.hitches);
}
}

namespace psx::debug {

// Each store is atomic but the group is not, so no present, composition or reader should run
// meanwhile. With compose_seq back at 0, a snapshot again finds nothing published.
void video_telemetry_reset() {
    s_t.compose_seq = 0;
    for (auto& v : s_t.compose) v = 0;
    s_t.presents = 0;
    s_t.failed = 0;
    s_t.seen = 0;
    for (auto& v : s_t.ring) v = 0;
    s_t.written = 0;
    s_t.change = 0;
    s_t.reset_pending = 0;
    s_t.last_us = 0;
    s_t.last_known = 0;
}

} // namespace psx::debug
