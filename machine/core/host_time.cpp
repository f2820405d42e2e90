/*
 * Reads the monotonic clock and sleeps through one replaceable primitive. The millisecond,
 * microsecond and deadline waits all end in g_sleep_impl, so a replacement sees each request they
 * make. Deadline waits sleep for most of the time and poll the counter for the rest.
 */
#include "machine/core/host_time.h"

#include <cerrno>
#include <ctime>

namespace {

// A signal cuts nanosleep short with EINTR and leaves the unslept time in rem; sleeping again for
// rem keeps the total near the request.
void sleep_nanos_resuming(uint64_t micros) {
    timespec req{static_cast<time_t>(micros / 1000000u), static_cast<long>((micros % 1000000u) * 1000u)};
    timespec rem{};
    while (nanosleep(&req, &rem) != 0) {
        if (errno != EINTR) return;
        req = rem;
    }
}

psx::HostSleepFn g_sleep_impl = sleep_nanos_resuming;

} // namespace

namespace psx {
HostSleepFn host_sleep_set_impl(HostSleepFn fn) {
    HostSleepFn old = g_sleep_impl;
    // Null puts the default back, so the pointer can be called without a check.
    g_sleep_impl = fn ? fn : sleep_nanos_resuming;
    return old;
}
} // namespace psx

extern "C" {

uint64_t psx_host_mono_ms(void) {
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) == 0) return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
    return (uint64_t)time(nullptr) * 1000u;
}

void psx_host_sleep_micros(uint32_t us) {
    if (us == 0) return;
    g_sleep_impl(us);
}

void psx_host_sleep_ms(uint32_t ms) {
    // Caps one request at 1000 seconds.
    if (ms > 1000000u) ms = 1000000u;
    if (ms == 0) return;
    g_sleep_impl((uint64_t)ms * 1000u);
}

uint64_t psx_host_perf_counter(void) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
}

uint64_t psx_host_perf_frequency(void) { return 1000000000u; }

uint32_t psx_host_deadline_sleep_us(uint64_t now, uint64_t deadline, uint64_t frequency, uint64_t max_ticks) {
    if (!(now < deadline) || frequency == 0 || max_ticks == 0) return 0;
    uint64_t ticks = deadline - now;
    if (ticks > max_ticks) ticks = max_ticks;
    if (ticks > frequency) ticks = frequency;
    auto us = (uint64_t)((double)ticks * 1000000.0 / (double)frequency);
    // Stops 200 us early because a sleep can overrun: 1000 us left gives 800, while 300 or less
    // gives 0, meaning do not sleep.
    return us > 300 ? (uint32_t)(us - 200) : 0;
}

uint64_t psx_host_wait_until(uint64_t deadline, uint64_t frequency, uint64_t max_ticks) {
    if (deadline == 0 || frequency == 0 || max_ticks == 0) return 0;
    const uint64_t first = psx_host_perf_counter();
    if (first >= deadline) return 0;
    // Bounds the whole wait, not just one sleep; first is below deadline here, so the subtraction
    // cannot wrap.
    if (deadline - first > max_ticks) deadline = first + max_ticks;
    uint64_t now = first;
    while (now < deadline) {
        uint64_t ticks = deadline - now;
        if (ticks > max_ticks) ticks = max_ticks;
        if (ticks > frequency) ticks = frequency;
        auto us = (uint64_t)((double)ticks * 1000000.0 / (double)frequency);
        // With 300 us or less left the loop spins on the counter, which needs deadline to be in
        // that counter's ticks.
        if (us >= 301) g_sleep_impl(us - 200);
        now = psx_host_perf_counter();
    }
    return now - first;
}

int psx_build_idle_wait_configure(void) { return -1; }

} // extern "C"
