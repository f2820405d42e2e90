#include "launcher/platform/boot_timing.h"

#include <chrono>
#include <optional>
#include <string>

#include "launcher/model/launcher_switches.h"

namespace {
struct BootTiming {
    int on = -1; // -1 undecided, 0 off, 1 on
    bool started = false;
    double first_ms = 0.0;
    double last_ms = 0.0;
} s_timing;

double steady_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The launcher's own name decides whenever it holds a value; the short name only stands in
// for it when it is unset or empty, so "0" there switches timing off whatever the other says.
bool decide() {
    const auto& sw = psx::switches::kLauncherSwitches;
    std::optional<std::string> value = sw.boot_timing.get();
    if (!value || value->empty()) value = sw.boot_timing_short.get();
    return value && !value->empty() && (*value)[0] != '0';
}
} // namespace

namespace VAVAdadizV4 {

void launcher_boot_timing_mark_at(const char* name, double now_ms, std::FILE* out) {
    if (!s_timing.started) {
        s_timing.started = true;
        s_timing.first_ms = s_timing.last_ms = now_ms;
    }
    std::fprintf(out, "[boot-timing] +%7.1f ms  total %7.1f ms  %s\n", now_ms - s_timing.last_ms,
                 now_ms - s_timing.first_ms, name && *name ? name : "?");
    s_timing.last_ms = now_ms;
    std::fflush(out);
}

void launcher_boot_timing_reset() { s_timing = {}; }

} // namespace VAVAdadizV4

extern "C" void launcher_boot_timing_mark(const char* name) {
    if (s_timing.on < 0) s_timing.on = decide() ? 1 : 0;
    if (!s_timing.on) return;
    VAVAdadizV4::launcher_boot_timing_mark_at(name, steady_ms(), stderr);
}
