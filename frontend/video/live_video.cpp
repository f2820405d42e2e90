/*
 * Holds the window mode, the frame-generation switch and the host look in one static record, and
 * turns a settings request into live changes. An apply builds the current settings, diffs them
 * against the request, switches what can change at once, saves the player's choices and returns
 * bits for what still needs a restart. The first build also freezes the start settings those bits
 * are measured against, so configuration has to come before it. The look takes its own path:
 * configuration overlaid by host-enhancement requests, resolved at session start or pushed to the
 * neighbours live.
 */
#include "frontend/video/live_video.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "config/user_settings.h"
#include "platform/platform_window.h"
#include "frontend/session/mod_presentation.h"
#include "frontend/present/present_cadence.h"
#include "frontend/video/internal_resolution.h"
#include "frontend/video/video_neighbours.h"
#include "frontend/video/video_switches.h"

namespace psx::frontend {

namespace {

constexpr int kOpenGl = 1;

// What the window looked like the last time it left windowed mode.
struct WindowedState {
    // Read after a maximised window has been restored, so they hold its normal geometry and not
    // the maximised one.
    int x = 0, y = 0, width = 0, height = 0;
    bool maximised = false;
    bool bordered = true;
    bool resizable = true;
    bool cursor_visible = true;
};

struct LiveVideoState {
    LiveVideoConfig config;
    int window_mode = kWindowed;
    bool frame_generation = false;
    bool start_taken = false;
    // The record from the first build_current() call. Restart bits compare requests with it,
    // except for resolution and supersample, which come from the applied values.
    PsxHostVideoSettings start{};
    WindowedState windowed;
    HostLook look;
};

LiveVideoState s_live;

// The first call has side effects: it fixes the start record and stores the applied resolution, so
// even a plain read through psx_video_current() can set the baseline.
PsxHostVideoSettings build_current() {
    PsxHostVideoSettings v{};
    v.fullscreen = s_live.window_mode;
    v.frame_generation = s_live.frame_generation ? 1 : 0;
    v.renderer = resolution_config().renderer;
    v.internal_resolution = session_resolution_automatic() ? kResolutionAuto : session_resolution_code();
    // Once the start is taken its scale is reported, so a live resolution change that moves
    // internal_scale() does not alter this field.
    v.scale = s_live.start_taken ? s_live.start.scale : internal_scale();
    v.render_thread = s_live.config.render_thread ? 1 : 0;
    v.present_thread = s_live.config.present_thread ? 1 : 0;
    v.supersample = static_cast<int32_t>(current_supersample());
    refresh_live_capable();
    if (!s_live.start_taken) {
        s_live.start = v;
        s_live.start_taken = true;
        store_applied_resolution(v.internal_resolution, static_cast<uint32_t>(v.supersample));
    }
    return v;
}

// The request's window and renderer choices go into settings.toml. A file that exists but
// cannot be read or parsed is left exactly as it is: writing over it would drop every
// other setting the player has.
void save_choices(const PsxHostVideoSettings& r) {
    const std::filesystem::path& path = s_live.config.settings_path;
    if (path.empty()) return;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // A missing file may come with an error code too; it is let through so that a first save can
    // go ahead.
    if (ec && status.type() != std::filesystem::file_type::not_found) return;
    VAVAdadizV4::UserSettings settings = VAVAdadizV4::load_user_settings(path);
    if (settings.parse_failed) return;
    // The loaded settings are the base and just these fields are replaced. The request's internal
    // resolution, scale and supersample are not written here.
    settings.has_fullscreen = true;
    settings.fullscreen = r.fullscreen;
    settings.has_frame_generation = true;
    settings.frame_generation = r.frame_generation != 0;
    settings.has_renderer = true;
    settings.renderer = r.renderer;
    settings.has_render_thread = true;
    settings.render_thread = r.render_thread != 0;
    settings.has_present_thread = true;
    settings.present_thread = r.present_thread != 0;
    (void)VAVAdadizV4::save_user_settings(path, settings);
}

// Exclusive fullscreen runs at the desktop's size and rate, or at the rate the
// environment names when the display offers it at that size.
bool exclusive_mode(int display, platform::DisplayMode* out) {
    platform::DisplayMode desktop;
    if (!platform::display_desktop_mode(display, &desktop)) return false;
    if (!platform::display_closest_mode(display, desktop, out)) return false;
    const double hz = psx::switches::kExclusiveRefreshHz.get();
    // The closest mode can be far from the wish, so it counts only at the desktop's size and
    // within 0.2 percent of the rate: for 60 Hz that is 0.12, so 59.94 passes and 59 does not.
    // Otherwise the desktop match stays in *out.
    if (hz > 0) {
        platform::DisplayMode wish = desktop;
        wish.refresh_hz = hz;
        platform::DisplayMode alt;
        if (platform::display_closest_mode(display, wish, &alt) && alt.width == desktop.width &&
            alt.height == desktop.height && std::fabs(alt.refresh_hz - hz) <= hz * 0.002)
            *out = alt;
    }
    return true;
}

// Steps 1-3 of the look: the configuration under the host-enhancement requests.
HostLook resolve_look(const PsxHostEnhRequests& req) {
    // Leaves the audio and rewind fields at their defaults; session_host_look() fills those in
    // itself.
    const HostLookConfig& c = s_live.config.look;
    HostLook look;
    look.screen_model = c.screen_model;
    look.scanlines = c.scanlines;
    look.scanline_strength = static_cast<float>(c.scanline_strength_pct) / 100.0f;
    look.antialiasing = c.antialiasing;
    look.texture_filter = c.texture_filter;
    look.fmv_filter = c.fmv_filter;
    if (req.crt_present) {
        // In these requests -1 means no wish, so the configured value stands. Scanlines at 0
        // switch off but keep the configured strength; another value switches them on with the
        // request's percentage, 35 becoming 0.35.
        if (req.crt_screen_model != -1) look.screen_model = req.crt_screen_model;
        if (req.crt_scanlines == 0) {
            look.scanlines = false;
        } else if (req.crt_scanlines != -1) {
            look.scanlines = true;
            look.scanline_strength = static_cast<float>(req.crt_scanline_strength) / 100.0f;
        }
    }
    if (req.image_present) {
        if (req.image_antialiasing != -1) look.antialiasing = req.image_antialiasing != 0;
        if (req.image_texture_filter != -1) look.texture_filter = req.image_texture_filter;
        if (req.image_fmv_filter != -1) look.fmv_filter = req.image_fmv_filter;
    }
    return look;
}

// Puts the applied resolution and supersample into a copy of the start record, so a change already
// made live is not counted as a difference: started at 1 and now running at 4, a request for 4
// compares 4 with 4.
int restart_bits_of(const PsxHostVideoSettings& request, bool live_capable) {
    PsxHostVideoSettings start = s_live.start;
    int32_t code = 0;
    uint32_t supersample = 0;
    applied_resolution(&code, &supersample);
    start.internal_resolution = code;
    start.supersample = static_cast<int32_t>(supersample);
    return psx_host_video_restart_bits_backend(&start, &request, live_capable ? 1 : 0);
}

} // namespace

void live_video_configure(const LiveVideoConfig& config) {
    s_live.config = config;
    s_live.window_mode = config.window_mode;
    s_live.frame_generation = config.frame_generation;
}

int window_mode() { return s_live.window_mode; }

// With a stale mode, a fullscreen request for the new window would match it and return 0 without
// touching the window.
void window_mode_forget() {
    s_live.window_mode = kWindowed;
    s_live.windowed = WindowedState{};
}

float host_look_set_scanlines(bool on, float strength) {
    s_live.look.scanlines = on;
    // A strength outside the range, or NaN, fails this test and the earlier value stays.
    if (strength >= 0.0f && strength <= 1.0f) s_live.look.scanline_strength = strength;
    return s_live.look.scanline_strength;
}

const HostLook& host_look() { return s_live.look; }

// Replaces the whole look, including anything set through host_look_set_scanlines(), and only
// records it; nothing is pushed to the neighbours here.
void session_host_look() {
    PsxHostEnhRequests req{};
    video_neighbours().host_enh_requests(&req);
    HostLook look = resolve_look(req);
    look.spu_float_shadow = s_live.config.look.spu_hq || req.audio_present;
    look.rewind = req.rewind_present != 0;
    look.rewind_depth = req.rewind_present ? req.rewind_depth : 50;
    look.rewind_interval = req.rewind_present ? req.rewind_interval : 15;
    s_live.look = look;
    if (req.crt_present || req.image_present || req.audio_present || req.rewind_present) {
        std::printf("vavadadiz: host enhancements:%s%s%s%s\n", req.crt_present ? " CRT Filter" : "",
                    req.image_present ? " Image Filtering" : "", req.audio_present ? " Enhanced Audio" : "",
                    req.rewind_present ? " Rewind" : "");
        std::fflush(stdout);
    }
}

// Copies field by field instead of assigning the resolved look, which would reset the audio and
// rewind fields to their defaults.
int host_look_apply_live() {
    const VideoNeighbours& n = video_neighbours();
    PsxHostEnhRequests req{};
    n.host_enh_requests(&req);
    const HostLook want = resolve_look(req);
    HostLook& look = s_live.look;
    look.scanlines = want.scanlines;
    if (want.scanline_strength >= 0.0f && want.scanline_strength <= 1.0f)
        look.scanline_strength = want.scanline_strength;
    n.set_scanlines(look.scanlines ? 1 : 0, look.scanline_strength);
    look.screen_model = want.screen_model;
    n.set_screen_kind(look.screen_model);
    look.antialiasing = want.antialiasing;
    look.texture_filter = want.texture_filter;
    // A mod's override of 0 or more wins over the player's filter. The wish is still kept in the
    // look.
    if (mod_presentation().texture_filter_override < 0) n.set_texture_filter(look.texture_filter);
    look.fmv_filter = want.fmv_filter;
    if (n.backend() == kOpenGl) n.set_fmv_filter(look.fmv_filter);
    return 1;
}

void configure_core_gl_context_attributes() { platform::gl_set_context_attributes(3, 3, true, true, 8); }

// Only the incoming width is read; zero, negative or null asks for a default. The height is
// derived from the width, and either pointer may be null.
void clamp_window_aspect(int* width, int* height, int aspect_w, int aspect_h) {
    if (aspect_w <= 0 || aspect_h <= 0) {
        // No aspect to keep: the console's own.
        aspect_w = 4;
        aspect_h = 3;
    }
    int w = width ? *width : 0;
    auto fallback = [&] { w = w <= 0 ? std::max(640, aspect_w * 480 / aspect_h) : std::max(w, 640); };
    platform::Rect usable;
    if (platform::display_usable_bounds(0, &usable) && usable.width > 0) {
        const int W = usable.width, H = usable.height;
        if (H > 0) {
            if (w <= 0) {
                // The default is a whole multiple of 240 lines, at least two: 1080 usable lines
                // give k = 3 and, at 4:3, 960x720; 700 lines give k = 2 and 640x480.
                int k = H / 360;
                if (k < 3) k = 2;
                w = aspect_w * k * 240 / aspect_h;
                w = std::min(std::max(w, 640), W);
            } else {
                w = std::min(std::max(w, 640), W);
            }
            // The height limit comes after the 640 floor and wins over it: at 4:3 with 400 usable
            // lines, 640 would need 480, so the width drops to 533 and the height to 399.
            if (static_cast<int64_t>(aspect_h) * w / aspect_w > H) w = aspect_w * H / aspect_h;
        } else {
            fallback();
        }
    } else {
        fallback();
    }
    if (width) *width = w;
    if (height) *height = aspect_h * w / aspect_w;
}

void live_video_reset() { s_live = LiveVideoState{}; }

extern "C" int psx_window_fullscreen_set(platform::Window* window, int mode) {
    if (!window || mode < 0 || mode > 2) return -1;
    if (mode == s_live.window_mode) return 0;
    // Only leaving windowed mode records the geometry. A switch between the two fullscreen modes
    // must not overwrite it with fullscreen values.
    if (s_live.window_mode == kWindowed) {
        WindowedState& w = s_live.windowed;
        w.maximised = platform::window_maximised(window);
        w.bordered = platform::window_bordered(window);
        w.resizable = platform::window_resizable(window);
        if (w.maximised) {
            platform::window_restore(window);
            platform::window_sync(window);
        }
        platform::window_position(window, &w.x, &w.y);
        platform::window_size(window, &w.width, &w.height);
        w.cursor_visible = platform::cursor_visible();
    }
    const int display = platform::window_display_id(window);
    platform::DisplayMode exclusive;
    // The display is queried before the fullscreen state is touched, so a failed query ends the
    // call with that state unchanged. For desktop fullscreen just the success counts; the bounds
    // are not used.
    if (mode == kDesktopFullscreen) {
        platform::Rect bounds;
        if (!platform::display_bounds(display, &bounds)) return -1;
    } else if (mode == kExclusiveFullscreen) {
        if (!exclusive_mode(display, &exclusive)) return -1;
    }
    // Each switch passes through non-fullscreen, even from one fullscreen mode to the other. The
    // null display mode clears an exclusive mode set earlier.
    if (!platform::window_set_fullscreen(window, platform::Fullscreen::Off)) return -1;
    if (!platform::window_set_display_mode(window, mode == kExclusiveFullscreen ? &exclusive : nullptr)) return -1;
    platform::window_restore(window);
    platform::window_sync(window);

    if (mode == kDesktopFullscreen) {
        if (!platform::window_set_fullscreen(window, platform::Fullscreen::Desktop)) return -1;
        s_live.window_mode = mode;
        platform::cursor_show(false);
        return 0;
    }
    // Exclusive fullscreen also gets the windowed geometry back first and is entered from there;
    // only a return to windowed mode maximises again.
    const WindowedState& w = s_live.windowed;
    platform::window_set_bordered(window, w.bordered);
    platform::window_set_resizable(window, w.resizable);
    platform::window_set_size(window, w.width, w.height);
    platform::window_set_position(window, w.x, w.y);
    if (mode == kExclusiveFullscreen && !platform::window_set_fullscreen(window, platform::Fullscreen::Exclusive))
        return -1;
    if (mode == kWindowed && w.maximised) platform::window_maximise(window);
    // Stored after the calls that can refuse, so a refusal leaves the earlier mode on record.
    s_live.window_mode = mode;
    platform::cursor_show(mode == kWindowed && w.cursor_visible);
    return 0;
}

} // namespace psx::frontend

using namespace psx::frontend;

extern "C" {

void psx_video_current(PsxHostVideoSettings* out) {
    if (out) *out = build_current();
}

int psx_video_apply_live(const PsxHostVideoSettings* request) {
    if (!request) return 0;
    const PsxHostVideoSettings current = build_current();
    const VideoNeighbours& n = video_neighbours();
    const int live = psx_host_video_live_changes(&current, request);

    if ((live & PSX_VIDEO_LIVE_FULLSCREEN) && psx_window_fullscreen_set(n.window(), request->fullscreen) == 0) {
        apply_present_cadence();
        log_present_cadence();
    }
    // During netplay only the window mode changes live; resolution and frame generation are held
    // back and reported through the netplay bit below.
    const bool netplay = n.netplay_active() != 0;
    if (!netplay && (live & PSX_VIDEO_LIVE_RESOLUTION)) {
        const uint32_t ss = static_cast<uint32_t>(request->supersample);
        const int32_t code = request->internal_resolution;
        // Code 0 or an unchanged code keeps the session's own request and passes on just the
        // supersample.
        if (code == 0 || code == current.internal_resolution)
            video_resolution_apply_live(session_resolution_code(), session_resolution_automatic(), ss);
        else
            video_resolution_apply_live(code, code == kResolutionAuto, ss);
    }
    if (!netplay && (live & PSX_VIDEO_LIVE_FRAME_GENERATION) && n.backend() == kOpenGl) {
        s_live.frame_generation = request->frame_generation != 0;
        n.set_frame_generation(request->frame_generation ? 1 : 0);
    }
    // Runs whether or not the live changes went through, so choices that need a restart, or that
    // netplay held back, are kept too.
    save_choices(*request);

    int live_capable = 0;
    // Read after the apply above, so the bits reflect the state it left behind.
    psx_video_resolution_applied(nullptr, nullptr, &live_capable, nullptr);
    int bits = restart_bits_of(*request, live_capable != 0);
    if (netplay && (live & ~PSX_VIDEO_LIVE_FULLSCREEN)) bits |= PSX_VIDEO_RESTART_NETPLAY;
    return bits;
}
}
