#include "frontend/frame/fps_telemetry.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "debug/timing/video_telemetry.h"
#include "frontend/frontend_switches.h"
#include "frontend/osd/host_osd.h"
#include "frontend/session/host_window.h"
#include "platform/platform.h"
#include "frontend/present/present_cadence.h"
#include "frontend/session/runtime_reports.h"
#include "gpu/video_timing.h"
#include "netplay/netplay_frame.h"
#include "startup/session_values.h"

namespace psx::frontend {

namespace {

constexpr double kPalHz = 50.0;
// One step below 59.94, so that a game at exactly 59.94 frames per second shows 1.00x.
constexpr double kNtscHz = 59.93999999999999;
constexpr uint32_t kGapCapacity = 4096;

struct FpsState {
    bool switch_read = false;
    bool on = false;
    bool window_open = false; // a stamp and frame number were taken
    uint64_t stamp = 0;
    uint64_t frame = 0;
    std::string base_title;
};
FpsState s_fps;

bool telemetry_on() {
    if (!s_fps.switch_read) {
        s_fps.switch_read = true;
        s_fps.on = psx::switches::kFpsTelemetry.get();
    }
    return s_fps.on;
}

double seconds_between(uint64_t a, uint64_t b) {
    const uint64_t f = report_neighbours().perf_frequency();
    return f ? static_cast<double>(b - a) / static_cast<double>(f) : 0.0;
}

double display_rate() {
    const PresentCadence& c = present_cadence();
    if (!c.interpolation_on || !psx::startup::session_values().gl_presenter) return 0.0;
    return c.interpolation_rate >= 1 ? c.interpolation_rate : c.host_refresh_hz;
}

void show_on_screen(double game, double speed, double display) {
    const auto& session = psx::startup::session_values();
    if (session.headless) return;
    if (platform::Window* w = host_window()) {
        char title[256];
        if (display > 0)
            std::snprintf(title, sizeof title, "%s  [Game %.0f fps %.2fx | Display %.0f fps]", s_fps.base_title.c_str(),
                          game, speed, display);
        else
            std::snprintf(title, sizeof title, "%s  [Game %.0f fps %.2fx]", s_fps.base_title.c_str(), game, speed);
        // What reached the screen over the last second, beside what the game ran.
        PsxVideoCadence cadence{};
        report_neighbours().present_cadence(1000, 0, &cadence);
        std::string full = title;
        char present[96];
        std::snprintf(present, sizeof present, " [Present %.1f fps, %u hitch, max %u ms]", cadence.fps,
                      cadence.hitches, cadence.max_us / 1000u);
        full += present;
        platform::window_set_title(w, full.c_str());
    }
    char status[96];
    if (display > 0)
        std::snprintf(status, sizeof status, "Game %.0f FPS  %.2fx | Display %.0f FPS", game, speed, display);
    else
        std::snprintf(status, sizeof status, "Game %.0f FPS  %.2fx", game, speed);
    host_osd_set_status(status);
}

void print_line(double game, double speed, uint64_t frames) {
    if (psx::switches::kNetplayTiming.get()) {
        uint64_t guest = 0, admit = 0;
        uint32_t count = 0;
        std::vector<uint32_t> gaps(kGapCapacity);
        const uint64_t n = report_neighbours().netplay_timing_take(&guest, &admit, gaps.data(), kGapCapacity, &count);
        if (n > 0) {
            gaps.resize(std::min(count, kGapCapacity));
            std::sort(gaps.begin(), gaps.end());
            const uint32_t p95 = gaps.empty() ? 0 : gaps[(95 * (gaps.size() - 1)) / 100];
            const uint32_t max = gaps.empty() ? 0 : gaps.back();
            const double f = static_cast<double>(report_neighbours().perf_frequency());
            auto ms_per = [&](uint64_t ticks) { return f > 0 ? ticks * 1000.0 / f / static_cast<double>(n) : 0.0; };
            const double replay =
                static_cast<double>(psx_netplay_rb_take_replay_ticks()) * 100.0 / static_cast<double>(n);
            std::fprintf(stderr,
                         "[FPS] game: %.1f fps (%.2fx) | frames: %llu | guest=%.2f ms/f admit=%.2f ms/f replay=%.0f%% "
                         "present_gap_p95=%u ms max=%u ms (n=%llu)\n",
                         game, speed, static_cast<unsigned long long>(frames), ms_per(guest), ms_per(admit), replay,
                         p95, max, static_cast<unsigned long long>(n));
            std::fflush(stderr);
            return;
        }
    }
    std::fprintf(stderr, "[FPS] game: %.1f fps (%.2fx) | frames: %llu\n", game, speed,
                 static_cast<unsigned long long>(frames));
    std::fflush(stderr);
}

} // namespace

void fps_telemetry_frame(uint64_t frame) {
    if (!telemetry_on() || psx_netplay_in_load_barrier()) return;
    const uint64_t t = report_neighbours().perf_counter();
    if (!s_fps.window_open) {
        s_fps.window_open = true;
        s_fps.stamp = t;
        s_fps.frame = frame;
        if (s_fps.base_title.empty())
            if (platform::Window* w = host_window()) s_fps.base_title = platform::window_title(w);
        return;
    }
    const double secs = seconds_between(s_fps.stamp, t);
    if (secs < 1.0) return;
    const uint64_t frames = frame - s_fps.frame;
    const double game = static_cast<double>(frames) / secs;
    const double speed = game / (psx_video_timing_is_pal() ? kPalHz : kNtscHz);
    show_on_screen(game, speed, display_rate());
    print_line(game, speed, frames);
    s_fps.stamp = t;
    s_fps.frame = frame;
}

void fps_telemetry_toggle() {
    constexpr int kMessageMs = 1500;
    s_fps.on = !telemetry_on();
    s_fps.window_open = false;
    if (s_fps.on) {
        host_osd_push("FPS readout on", kMessageMs);
    } else {
        // The readout wrote over the title; the player gets the plain one back.
        platform::Window* w = host_window();
        if (w && !s_fps.base_title.empty()) platform::window_set_title(w, s_fps.base_title.c_str());
        host_osd_set_status(nullptr);
        host_osd_push("FPS readout off", kMessageMs);
    }
    s_fps.base_title.clear();
}

bool fps_telemetry_on() { return telemetry_on(); }

void fps_telemetry_reset() { s_fps = FpsState{}; }

void fps_telemetry_restart_window() { s_fps.window_open = false; }

} // namespace psx::frontend
