/*
 * Times host work on a monotonic clock counted from its first reading and publishes the spans into
 * a lock-free ring. A caller passes the start from host_span_begin to host_span_end, which works
 * out the duration and hands it to host_span_record, where spans enter the ring. The frame and the
 * main-thread mark come from the last frame stamp, so they are only as recent as that stamp.
 */
#include "debug/timing/host_spans.h"

#include <atomic>
#include <ctime>

#include "debug/timing/frame_timing.h"
#include "debug/rings/published_ring.h"

namespace psx::debug {
namespace {

// 0 means no thread has read the clock yet.
std::atomic<uint64_t> s_clock_base{0};
PublishedRing<PsxHostSpan, HOST_SPAN_RING> s_spans;

uint64_t monotonic_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

// Indexed by kind number, so the order is fixed: 0 is none, 16 is disc_read.
constexpr const char* kKindNames[] = {
    "none",         "autocapture_tick", "provider_poll",      "publish_commit",     "loader_rescan",
    "dll_register", "lazy_load",        "capture_on_dma",     "capture_before_dma", "ac_request",
    "ac_done_join", "ac_prepare_image", "ac_child",           "overlay_dispatch",   "mod_work",
    "frame_present", "disc_read"};

} // namespace

void host_spans_clear() { s_spans.clear(); }

} // namespace psx::debug

extern "C" {

uint64_t host_clock_us(void) {
    using psx::debug::s_clock_base;
    const uint64_t now = psx::debug::monotonic_us();
    uint64_t base = s_clock_base.load(std::memory_order_acquire);
    // A reading of 0 is stored as 1, because 0 would look like an unset base.
    if (!base) {
        // The first reader of any thread sets it; a thread that lost the race keeps the winner's.
        const uint64_t mine = now ? now : 1;
        base = s_clock_base.compare_exchange_strong(base, mine, std::memory_order_acq_rel) ? mine : base;
    }
    // A thread that read its time just before the winner did can be behind the base; it gets 0
    // instead of a wrapped difference.
    return now > base ? now - base : 0;
}

uint64_t host_span_begin(void) { return host_clock_us(); }

void host_span_end(uint32_t kind, uint64_t start_us, uint32_t value) {
    const uint64_t now = host_clock_us();
    host_span_record(kind, start_us, now > start_us ? now - start_us : 0, value);
}

void host_span_record(uint32_t kind, uint64_t start_us, uint64_t duration_us, uint32_t argument) {
    // 49 microseconds is dropped, 50 is kept.
    if (duration_us < HOST_SPAN_MIN_US) return;
    const int32_t frame = psx::debug::stamped_frame();
    const uint16_t main_thread = psx::debug::on_stamping_thread() ? 1 : 0;
    psx::debug::s_spans.publish([&](PsxHostSpan& s) {
        s.start_us = start_us;
        // Saturates, since a plain cast would turn 2^32 + 5 microseconds into 5.
        s.duration_us = duration_us > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(duration_us);
        s.frame = frame;
        s.argument = static_cast<int32_t>(argument);
        s.kind = static_cast<uint16_t>(kind);
        s.main_thread = main_thread;
    });
}

uint64_t host_span_total(void) { return psx::debug::s_spans.total(); }

int host_span_get(uint64_t seq, PsxHostSpan* out) { return psx::debug::s_spans.read(seq, out) ? 1 : 0; }

const char* host_span_kind_name(uint32_t kind) {
    constexpr uint32_t count = sizeof psx::debug::kKindNames / sizeof psx::debug::kKindNames[0];
    return kind < count ? psx::debug::kKindNames[kind] : "?";
}

} // extern "C"
