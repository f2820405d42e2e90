/*
 * Prints start-up marks to a stream, each with the time since the previous mark and since the
 * first, both of which s_timing keeps between calls.
 */
#include "launcher/boot_timing.h"

#include <chrono>

#include "launcher/launcher_switches.h"

namespace {
struct BootTiming {
    bool started = false;
    double first_ms = 0.0;
    double last_ms = 0.0;
} s_timing;

double steady_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

namespace VAVAdadizV4 {

void launcher_boot_timing_mark_at(const char* name, double now_ms, std::FILE* out) {
    // The first mark is its own reference: marks at 100, 130 and 150 ms print +0 total 0, +30
    // total 30 and +20 total 50.
    if (!s_timing.started) {
        s_timing = {true, now_ms, now_ms};
    }
    std::fprintf(out, "[boot-timing] +%7.1f ms  total %7.1f ms  %s\n", now_ms - s_timing.last_ms,
                 now_ms - s_timing.first_ms, name ? name : "");
    s_timing.last_ms = now_ms;
}

// Clears started, so the next mark becomes the first again.
void launcher_boot_timing_reset() { s_timing = {}; }

} // namespace VAVAdadizV4

extern "C" void launcher_boot_timing_mark(const char* name) {
    const auto& sw = psx::switches::kLauncherSwitches;
    if (!sw.boot_timing.get() && !sw.boot_timing_short.get()) return;
    VAVAdadizV4::launcher_boot_timing_mark_at(name, steady_ms(), stderr);
}
