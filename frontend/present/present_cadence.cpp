/*
 * Decides how fast frames are presented and whether swaps wait for the display. The guest's video
 * standard sets the base interval, and refresh_host_display_cadence moves the pacer to the panel's
 * rate when the two are close. apply_present_cadence then derives a swap interval and hands it to
 * the presenter in use. All of this shares s_cadence, so whoever changes it must apply the cadence
 * again for the presenters to follow.
 */
#include "frontend/present/present_cadence.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "codegen/seams/netplay.h"
#include "debug/timing/frame_timing.h"
#include "devices/spu/spu_shadow.h"
#include "frontend/frame/fast_forward.h"
#include "frontend/frontend_switches.h"
#include "frontend/session/host_window.h"
#include "gpu/video_timing.h"
#include "machine/seams/devices.h"
#include "machine/seams/netplay.h"
#include "render_gl/present/frame_pacer.h"
#include "render_gl/present/gl_presenter.h"
#include "render_vk/vk_presenter.h"
#include "startup/session_values.h"

extern "C" {
// Non-zero rules out synchronized swaps and vsync as the clock alike, whatever mode the session
// asks for.
int g_present_vsync_disabled = 0;
}

namespace psx::frontend {

namespace {

PresentCadence s_cadence;
// -1 means undecided; 0 and 1 are the cached answer. present_cadence_reset leaves it alone, and
// host_driver_vsync_forget clears it.
int s_driver_unreliable = -1; // decided once per process

constexpr double kPanelMatch = 0.02;   // a panel within 2 % of the guest rate keeps its time
constexpr double kSwapHeadroom = 0.98; // swaps may sync on panels this close to the pacer rate
constexpr uint64_t kMeasureEveryMs = 1000;

// Kernels under WSL name themselves in this file. Where it cannot be opened, as on systems without
// /proc, the answer is no.
bool proc_version_names_wsl() {
    FILE* f = std::fopen("/proc/version", "rb");
    if (!f) return false;
    char text[512];
    // One byte is held back for the terminator that strstr needs.
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    for (const char* word : {"Microsoft", "microsoft", "WSL", "wsl"})
        if (std::strstr(text, word)) return true;
    return false;
}

int vsync_mode() { return psx::startup::session_values().vsync_mode; }
bool netplay_pacing() { return psx::startup::session_values().netplay_pacing; }

bool swap_allowed() {
    return !netplay_pacing() && !psx_netplay_active() && !s_cadence.interpolation_on && !g_present_vsync_disabled &&
           host_driver_vsync_unreliable() == 0;
}

double rate_of(double interval_ms) { return interval_ms > 0 ? 1000.0 / interval_ms : 0.0; }

// The tolerance scales with the guest: at 59.94 Hz it is about 1.2 Hz, so a 60 Hz panel matches
// and a 75 Hz one does not. An unknown rate of 0 matches nothing.
bool panel_matches_guest(double host_hz, double guest_interval_ms) {
    if (!(host_hz > 0) || !(guest_interval_ms > 0)) return false;
    const double guest_hz = rate_of(guest_interval_ms);
    return std::fabs(host_hz - guest_hz) <= kPanelMatch * guest_hz;
}

} // namespace

PresentCadence& present_cadence() { return s_cadence; }

void present_cadence_reset() {
    s_cadence = PresentCadence{};
    g_present_vsync_disabled = 0;
}

// The trust switch wins even under WSL. Next come the two WSL environment switches, and the
// kernel's version text is read only when none of them decides.
int host_driver_vsync_unreliable() {
    if (s_driver_unreliable < 0) {
        if (psx::switches::kTrustDriverVsync.get())
            s_driver_unreliable = 0;
        else if (psx::switches::kWslInterop.get() || psx::switches::kWslDistroName.get())
            s_driver_unreliable = 1;
        else
            s_driver_unreliable = proc_version_names_wsl() ? 1 : 0;
    }
    return s_driver_unreliable;
}

void host_driver_vsync_forget() { s_driver_unreliable = -1; }

// Returns the requested mode, 1 or -1, when the panel can keep up with the pacer, and 0 for
// unsynchronized swaps otherwise. With a 60 Hz pacer the limit is 58.8 Hz: panels at 59.94 or 144
// Hz pass, while a 50 Hz panel would slow the guest and gets 0.
int present_effective_swap_interval() {
    const int mode = vsync_mode();
    if (!swap_allowed() || (mode != 1 && mode != -1) || !(s_cadence.host_refresh_hz > 0)) return 0;
    if (s_cadence.pacer_interval_ms > 0 &&
        s_cadence.host_refresh_hz >= kSwapHeadroom * rate_of(s_cadence.pacer_interval_ms))
        return mode;
    return 0;
}

void apply_present_cadence() {
    const int interval = present_effective_swap_interval();
    const auto& session = psx::startup::session_values();
    if (session.gl_presenter) gl_renderer_set_swap_interval(interval);
    if (session.vk_presenter) vk_renderer_set_present_mode(interval);
    latency_ring_set_present_mode(interval);
}

// Each branch relies on those above having failed, so their order decides which reason is printed.
// The tests repeat those of present_effective_swap_interval and must change along with them.
void log_present_cadence() {
    const PresentCadence& c = s_cadence;
    const int mode = vsync_mode();
    if (psx_present_vsync_owns_cadence()) {
        std::printf("vavadadiz: present cadence: driver vsync (%.1f Hz panel; wall-clock cap %.4f ms/frame)\n",
                    c.host_refresh_hz, c.pacer_interval_ms);
    } else if (!(c.pacer_interval_ms > 0)) {
        std::printf("vavadadiz: present cadence: uncapped (no pacer, no vsync)\n");
    } else if (mode == 0 || c.interpolation_on || netplay_pacing()) {
        std::printf("vavadadiz: present cadence: wall-clock pacer (%.4f ms/frame)\n", c.pacer_interval_ms);
    } else if (host_driver_vsync_unreliable()) {
        std::printf("vavadadiz: present cadence: wall-clock pacer (%.4f ms/frame); driver vsync off (%s)\n",
                    c.pacer_interval_ms, "under WSL");
    } else if (swap_allowed() && (mode == 1 || mode == -1) && c.host_refresh_hz > 0 &&
               c.host_refresh_hz >= kSwapHeadroom * rate_of(c.pacer_interval_ms)) {
        std::printf(
            "vavadadiz: present cadence: wall-clock pacer (%.4f ms/frame); synchronized swaps on %.0f Hz panel\n",
            c.pacer_interval_ms, c.host_refresh_hz);
    } else if (c.host_refresh_hz > 0) {
        std::printf("vavadadiz: present cadence: wall-clock pacer (%.4f ms/frame); driver vsync off on %.0f Hz panel\n",
                    c.pacer_interval_ms, c.host_refresh_hz);
    } else {
        std::printf(
            "vavadadiz: present cadence: wall-clock pacer (%.4f ms/frame); driver vsync off (host refresh "
            "unknown)\n",
            c.pacer_interval_ms);
    }
}

void refresh_host_display_cadence(int force_log, int force_measure) {
    platform::Window* window = host_window();
    if (!window) return;
    PresentCadence& c = s_cadence;
    const int display = platform::window_display_id(window);
    const uint64_t now = platform::ticks_ms();
    // Queries the display at most once a second while the window stays on it: after a stamp of
    // 5000, a call at 5400 returns and one at 6000 measures. A clock behind the stamp measures
    // too, since the unsigned subtraction would wrap.
    if (!force_measure && display == c.display_id && now >= c.measure_stamp_ms &&
        now - c.measure_stamp_ms < kMeasureEveryMs)
        return;
    c.measure_stamp_ms = now > 0 ? now : 1;

    double host = 0, highest = 0;
    platform::DisplayMode current;
    if (platform::display_current_mode(display, &current) && current.refresh_hz > 0) {
        host = highest = current.refresh_hz;
        // Only modes of the current resolution count, so a faster mode at a smaller size does not
        // raise the highest rate.
        for (const platform::DisplayMode& m : platform::display_modes(display))
            if (m.width == current.width && m.height == current.height && m.refresh_hz > highest)
                highest = m.refresh_hz;
    }
    if (const double forced = psx::switches::kHostRefreshHz.get(); forced > 0) host = forced;
    if (const double forced = psx::switches::kHostRefreshMaxHz.get(); forced > 0) highest = forced;
    // Keeps the highest rate from falling below the current one, for example when a forced 144 Hz
    // meets a mode list that ends at 60.
    c.host_highest_refresh_hz = highest > host ? highest : host;

    // Small jitter in the reported rate is ignored: 59.97 against 60 Hz changes nothing, while
    // 59.94 does. force_log gets past this check, force_measure alone does not.
    if (!force_log && display == c.display_id && std::fabs(host - c.host_refresh_hz) <= 0.05) return;
    c.display_id = display;
    c.host_refresh_hz = host;
    // Starts again from the guest's interval, so that leaving a matching panel also drops that
    // panel's pacing.
    c.pacer_interval_ms = c.guest_interval_ms;
    if (panel_matches_guest(host, c.guest_interval_ms)) {
        // A guest at 59.94 Hz on a 60 Hz panel is paced at 16.6667 ms instead of about 16.6834, so
        // pacer and panel do not drift apart.
        c.pacer_interval_ms = 1000.0 / host;
        std::printf("vavadadiz: sync-to-host-refresh: pacing to %.1f Hz panel (%.4f ms/frame)\n", host,
                    c.pacer_interval_ms);
    } else if (host > 0) {
        std::printf("vavadadiz: host panel %.1f Hz does not match guest cadence; keeping %.2f Hz pacing\n", host,
                    rate_of(c.guest_interval_ms));
    } else {
        std::printf("vavadadiz: host refresh unknown; keeping %.2f Hz pacing\n", rate_of(c.guest_interval_ms));
    }
    apply_present_cadence();
}

void sync_guest_cadence_to_video_standard() {
    PresentCadence& c = s_cadence;
    const uint32_t generation = psx_video_timing_generation();
    // The seen flag lets the first call through even if the generation equals the stored initial
    // value.
    if (c.timing_generation_seen && generation == c.timing_generation) return;
    c.timing_generation_seen = true;
    c.timing_generation = generation;
    // The generation is already recorded, so fixed pacing ignores this change for good instead of
    // meeting it again on the next call.
    if (c.fixed_pacing) return;
    const bool pal = psx_video_timing_is_pal() != 0;
    const double interval = pal ? kPalFrameMs : kNtscFrameMs;
    if (interval == c.guest_interval_ms) return;
    c.guest_interval_ms = interval;
    // Set here as well because without a window the refresh below does not run.
    c.pacer_interval_ms = interval;
    std::printf("vavadadiz: guest video standard %s: pacing %.2f Hz\n", pal ? "PAL" : "NTSC", rate_of(interval));
    if (host_window()) {
        // Both are forced: the panel may be unchanged, but it has to be compared with the new
        // guest interval at once.
        refresh_host_display_cadence(1, 1);
        log_present_cadence();
    }
    // Comes after the refresh because that may have moved the pacer to the panel's rate, which
    // interpolation takes as its input rate.
    if (c.interpolation_on && psx::startup::session_values().gl_presenter)
        gl_renderer_set_interpolation(1, c.interpolation_mode, c.host_refresh_hz, c.interpolation_rate,
                                      rate_of(c.pacer_interval_ms));
}

// Wall-clock waiting is off while interpolation times the presents itself, and also with a pacer
// interval of 0, which means uncapped.
int present_should_wall_pace() {
    if (gl_renderer_interpolation_owns_cadence()) return 0;
    return s_cadence.pacer_interval_ms > 0 ? 1 : 0;
}

void present_session_reset() {
    frame_pacer_reset(frame_pacer_shared());
    gpu_vblank_clear_deferred_present();
}

} // namespace psx::frontend

// Stricter than allowing synchronized swaps: the panel must also lie within 2 % of the guest's
// rate. For a 60 Hz guest, a 144 Hz panel may still sync its swaps but cannot serve as the clock.
extern "C" int psx_present_vsync_owns_cadence(void) {
    const psx::frontend::PresentCadence& c = psx::frontend::present_cadence();
    const int mode = psx::startup::session_values().vsync_mode;
    if (mode == 0 || mode == 2 || g_present_vsync_disabled || psx::frontend::host_driver_vsync_unreliable() ||
        !(c.pacer_interval_ms > 0) || c.interpolation_on || psx::startup::session_values().netplay_pacing ||
        psx_netplay_active())
        return 0;
    if (!(c.host_refresh_hz > 0) || !(c.guest_interval_ms > 0)) return 0;
    const double guest_hz = 1000.0 / c.guest_interval_ms;
    return std::fabs(c.host_refresh_hz - guest_hz) <= 0.02 * guest_hz ? 1 : 0;
}

// Writes the members without enclosing braces, so the caller supplies them. The result is
// snprintf's: the length the full text needs without its terminator, so a value of size or more
// means it was cut short.
extern "C" int psx_display_timing_json(char* buffer, size_t size) {
    const psx::frontend::PresentCadence& c = psx::frontend::present_cadence();
    const int pal = psx_video_timing_is_pal() ? 1 : 0;
    SpuShadowInfo spu{};
    spu_shadow_get_info(&spu);
    char swaps[2048];
    gl_renderer_swap_timing_json(swaps, sizeof swaps);
    // Ends the text inside the buffer whatever the renderer wrote, because it is printed with %s
    // below.
    swaps[sizeof swaps - 1] = '\0';
    const double guest_hz = pal ? 50.0 : std::nextafter(59.94, 0.0);
    const double pacer_hz = c.pacer_interval_ms > 0 ? 1000.0 / c.pacer_interval_ms : 0.0;
    // With size 0 snprintf writes nothing and only measures, so a null buffer can be used to ask
    // for the length.
    if (!buffer) size = 0;
    return std::snprintf(
        buffer, size,
        "\"pal\":%d,\"guest_hz\":%.6f,\"pacer_hz\":%.6f,\"host_hz\":%.3f,\"vsync_requested\":%d,\"swap_requested\":%d,"
        "\"vsync_owns_clock\":%d,\"fast_forward\":%d,\"spu_hq_enabled\":%d,\"spu_hq_proven\":%d,\"spu_hq_reverts\":%"
        "llu,"
        "\"spu_hq_correlation\":%.6f,\"spu_hq_level_ratio\":%.6f,\"spu_hq_gain\":%.6f,\"fast_forward_target\":%.1f,"
        "\"fast_forward_toggle_mode\":%d,\"swaps\":{%s}",
        pal, guest_hz, pacer_hz, c.host_refresh_hz, psx::startup::session_values().vsync_mode,
        psx::frontend::present_effective_swap_interval(), psx_present_vsync_owns_cadence(),
        psx::frontend::fast_forward_active() ? 1 : 0, (int)spu.enabled, (int)spu.proven, (unsigned long long)spu.reverts, (double)spu.correlation,
        (double)spu.level_ratio, (double)spu.gain, psx::frontend::manual_fast_forward_multiplier(),
        psx::startup::session_values().fast_forward_toggle ? 1 : 0, swaps);
}
