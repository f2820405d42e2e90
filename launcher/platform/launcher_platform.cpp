/*
 * Opens the launcher's OpenGL window, works out its logical size and pixel ratio, places it on the
 * desktop and tears it down again. Opening follows a fixed order: subsystems, GL attributes, a
 * window shrunk to the usable desktop, a context, then metrics and final placement, because
 * placement needs the pixel ratio that the metrics step derives. The sizing arithmetic sits in
 * functions that take plain numbers, and the window-bound functions feed them. Launcher switches
 * can replace both the desktop's usable size and the display scale.
 */
#include "launcher/platform/launcher_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/platform/boot_timing.h"
#include "launcher/model/launcher_switches.h"
#include "platform/platform.h"
#include "platform/platform_gamepad.h"
#include "platform/platform_gl.h"
#include "platform/platform_window.h"

namespace pf = psx::platform;
using psx::switches::kLauncherSwitches;

namespace {

uint8_t s_quit_sdl = 1;

void quit_if_owned() {
    if (s_quit_sdl) pf::quit_all();
}

// Text that does not parse counts as no override, and the callers then ask the real display.
bool forced_usable(LauncherSize* out) {
    const auto text = kLauncherSwitches.force_usable_bounds.get();
    return text && launcher_parse_usable_bounds(text->c_str(), out);
}

bool usable_for_creation(LauncherSize* out) {
    if (forced_usable(out)) return true;
    pf::Rect r;
    if (pf::display_count() < 1 || !pf::display_usable_bounds(0, &r)) return false;
    *out = {r.width, r.height};
    return true;
}

// Unlike the size-only query used before creation, this needs the window to exist, since it asks
// for the display the window is on. A forced size becomes a rectangle whose corner is at 0,0.
bool usable_for_window(const pf::Window* window, LauncherBounds* out) {
    LauncherSize forced{};
    if (forced_usable(&forced)) {
        *out = {0, 0, forced.width, forced.height};
        return true;
    }
    const int display = pf::window_display_id(window);
    pf::Rect r;
    if (display < 1 || !pf::display_usable_bounds(display, &r)) return false;
    *out = {r.x, r.y, r.width, r.height};
    return true;
}

// Takes the originally wanted logical size, not the size the window was created at. Size and
// position are set before maximising, and the metrics are read again last because these calls can
// change the window's size. When the placement rules return false the window is left alone.
void place_window(LauncherPlatform* p, int width, int height) {
    LauncherBounds bounds{};
    const bool have = usable_for_window(p->window, &bounds);
    int top = 0, left = 0, bottom = 0, right = 0;
    if (have) pf::window_borders(p->window, &top, &left, &bottom, &right);
    LauncherPlacement place{};
    if (!launcher_window_final_placement(width, height, p->pixel_ratio, have ? &bounds : nullptr, top, left,
                                         bottom, right, &place))
        return;
    pf::window_set_size(p->window, place.width, place.height);
    if (place.centre)
        pf::window_set_position(p->window, pf::kWindowPosCentered, pf::kWindowPosCentered);
    else
        pf::window_set_position(p->window, place.x, place.y);
    if (place.maximise) pf::window_maximise(p->window);
    launcher_platform_refresh_metrics(p);
}

} // namespace

void launcher_platform_set_quit_sdl(int quit) { s_quit_sdl = quit ? 1 : 0; }

bool launcher_parse_usable_bounds(const char* text, LauncherSize* out) {
    int w = 0, h = 0;
    // Scanning ends after the second number, so "1280x720abc" is accepted as 1280 x 720, while
    // "1280 x 720" fails at the blank before the x. The output is written only on success.
    if (!text || !*text || std::sscanf(text, "%dx%d", &w, &h) != 2 || w < 1 || h < 1) return false;
    *out = {w, h};
    return true;
}

LauncherSize launcher_window_creation_size(int width, int height, const LauncherSize* usable) {
    const LauncherSize wanted{width, height};
    if (width < 1 || height < 1 || !usable) return wanted;
    // The 64 units kept free below need a desktop of at least 65 each way, or the available size
    // would drop under 1.
    if (usable->width < 65 || usable->height < 65) return wanted;
    const int avail_w = usable->width - 64;
    const int avail_h = usable->height - 64;
    if (width <= avail_w && height <= avail_h) return wanted;
    // The smaller ratio makes both sides fit. For 1100 x 880 on a 1366 x 768 desktop, 1302 x 704
    // is available, the scale is 0.8 and the window becomes 880 x 704.
    const float scale = std::min(static_cast<float>(avail_w) / static_cast<float>(width),
                                 static_cast<float>(avail_h) / static_cast<float>(height));
    if (!(scale > 0.0f && scale < 1.0f)) return wanted;
    int w = static_cast<int>(scale * static_cast<float>(width));
    int h = static_cast<int>(scale * static_cast<float>(height));
    // A large desktop still gets a window the screens can lay out.
    if (usable->width > 883 && w < 820) w = 820;
    if (usable->height > 663 && h < 600) h = 600;
    // The minimum sizes can break the wanted proportions: on a 1000 x 700 desktop, 1100 x 880
    // scales to a width of about 795, which is raised to 820. They still fit, because a desktop
    // wider than 883 leaves at least 820 and one taller than 663 leaves at least 600.
    w = std::min(w, avail_w);
    h = std::min(h, avail_h);
    return {w < 1 ? width : w, h < 1 ? height : h};
}

// Works in window pixels. For 1100 x 880 at ratio 1.5 on a 1920 x 1080 desktop at 0,0 with a top
// border of 30, the target is 1650 x 1320 and the margin 48. That leaves 1872 x 1002, so the
// height is cut to 1002, maximise is set, and the position is 135,54.
bool launcher_window_final_placement(int width, int height, float pixel_ratio, const LauncherBounds* bounds,
                                     int top, int left, int bottom, int right, LauncherPlacement* out) {
    if (width < 1 || height < 1 || !out) return false;
    const float ratio = pixel_ratio > 0.0f ? pixel_ratio : 1.0f;
    const int target_w = static_cast<int>(ratio * static_cast<float>(width));
    const int target_h = static_cast<int>(ratio * static_cast<float>(height));
    *out = {};
    if (!bounds || bounds->width < 1 || bounds->height < 1) {
        // With no bounds and a ratio of 1 the created size is already right, so nothing needs to
        // move.
        if (ratio == 1.0f) return false;
        *out = {target_w, target_h, true, false, 0, 0};
        return true;
    }
    const int margin = 2 * static_cast<int>(16.0f * ratio);
    const int avail_w = bounds->width - margin - (left + right);
    const int avail_h = bounds->height - margin - (top + bottom);
    const bool too_big = target_w > avail_w || target_h > avail_h;
    // When borders and margin use up the whole desktop, the target size is kept rather than cut to
    // a zero or negative area.
    out->maximise = avail_w >= 1 && avail_h >= 1 && too_big;
    out->width = out->maximise ? std::min(avail_w, target_w) : target_w;
    out->height = out->maximise ? std::min(avail_h, target_h) : target_h;
    // The clamps keep the top left corner inside the borders when the window is larger than the
    // desktop, where centring alone would push it out.
    out->x = bounds->x + left + std::max(0, (bounds->width - (left + right) - out->width) / 2);
    out->y = std::max(bounds->y + top, bounds->y + top + (bounds->height - (top + bottom) - out->height) / 2);
    return true;
}

void launcher_platform_apply_metrics(LauncherPlatform* p, int logical_width, int logical_height, int pixel_width,
                                     int pixel_height, float display_scale, const char* forced_scale) {
    if (!p) return;
    p->logical_width = logical_width;
    p->logical_height = logical_height;
    p->pixel_width = pixel_width;
    p->pixel_height = pixel_height;
    float scale = display_scale > 0.0f ? display_scale : 1.0f;
    if (forced_scale && *forced_scale) {
        // Text without a number reads as 0 and is ignored, as is 1.0 or anything above 4.0; the
        // display's own scale then stands.
        const double forced = std::strtod(forced_scale, nullptr);
        if (forced > 1.0 && forced <= 4.0) scale = static_cast<float>(forced);
    }
    p->display_scale = scale;
    p->pixel_ratio = 1.0f;
    // Window sizes in pixels: the logical size is the pixel size over the scale.
    if (scale > 1.0f && logical_width >= 1 && pixel_width == logical_width) {
        const int new_w = static_cast<int>(static_cast<float>(logical_width) / scale);
        const int new_h = static_cast<int>(static_cast<float>(pixel_height) / scale);
        if (new_w < 1) return;
        // The ratio comes from the truncated width, not from the scale, so that logical width
        // times ratio leads back to the real width: 1000 at scale 1.5 gives 666 and about 1.5015.
        p->pixel_ratio = static_cast<float>(logical_width) / static_cast<float>(new_w);
        p->logical_width = new_w;
        p->logical_height = new_h;
    }
}

void launcher_platform_refresh_metrics(LauncherPlatform* p) {
    if (!p || !p->window) return;
    int lw = 0, lh = 0, pw = 0, ph = 0;
    pf::window_size(p->window, &lw, &lh);
    pf::window_size_pixels(p->window, &pw, &ph);
    const auto forced = kLauncherSwitches.force_scale.get();
    launcher_platform_apply_metrics(p, lw, lh, pw, ph, static_cast<float>(pf::window_display_scale(p->window)),
                                    forced ? forced->c_str() : nullptr);
}

int launcher_platform_open(LauncherPlatform* p, const char* title, int width, int height) {
    if (!p) return 0;
    // Any handles already in the record are lost here, so it must not hold an open window.
    std::memset(p, 0, sizeof *p);
    launcher_boot_timing_mark("oui:platform_open:begin");
    // The hint has to be in place before the gamepad subsystem starts.
    pf::set_hint("SDL_JOYSTICK_HIDAPI_PS5", "1", false);
    // Sensors may be missing (no device layer); the pads still work without them.
    if (!pf::video_start() || !pf::gamepad_start()) {
        std::fprintf(stderr, "[launcher] SDL_Init failed: %s\n", pf::last_error());
        return 0;
    }
    pf::sensor_start();
    const int v = pf::runtime_version();
    std::fprintf(stderr, "[launcher] SDL runtime %d.%d.%d (%s)\n", v / 1000000, (v / 1000) % 1000, v % 1000,
                 pf::runtime_revision());
    pf::gl_set_context_attributes(3, 3, true, true, 0);
    pf::gl_set_depth_bits(0);

    LauncherSize usable{};
    const LauncherSize size =
        launcher_window_creation_size(width, height, usable_for_creation(&usable) ? &usable : nullptr);
    pf::WindowRequest request;
    request.title = title ? title : "Launcher";
    request.width = size.width;
    request.height = size.height;
    request.opengl = true;
    request.resizable = true;
    request.high_pixel_density = true;
    // A hidden window needs both a script and the test switch; without a script the window is
    // shown.
    request.hidden = kLauncherSwitches.script.get().has_value() && kLauncherSwitches.test_hidden.get();
    p->window = pf::window_create(request);
    if (!p->window) {
        std::fprintf(stderr, "[launcher] SDL_CreateWindow failed: %s\n", pf::last_error());
        quit_if_owned();
        return 0;
    }
    p->gl_context = pf::gl_context_create(p->window);
    if (!p->gl_context) {
        std::fprintf(stderr, "[launcher] SDL_GL_CreateContext failed: %s\n", pf::gl_last_error());
        pf::window_destroy(p->window);
        // Clearing the handle keeps a later close from destroying the window a second time.
        p->window = nullptr;
        quit_if_owned();
        return 0;
    }
    pf::gl_make_current(p->window, p->gl_context);
    pf::gl_set_swap_interval(1);
    launcher_platform_refresh_metrics(p);
    place_window(p, width, height);
    launcher_boot_timing_mark("oui:platform_open:window+gl_ready");
    return 1;
}

void launcher_platform_set_icon(LauncherPlatform* p, const char* path) {
    if (!p || !p->window || !path || !*path) return;
    int w = 0, h = 0;
    uint8_t* pixels = launcher_image_load_rgba(path, &w, &h);
    if (!pixels) return;
    pf::window_set_icon_rgba(p->window, pixels, w, h);
    // The pixel buffer belongs to this function and is released once the icon call returns.
    launcher_image_free(pixels);
}

int launcher_platform_present(LauncherPlatform* p) {
    if (!p || !p->window) return 0;
    pf::gl_swap_window(p->window);
    return 1;
}

void launcher_platform_close(LauncherPlatform* p) {
    if (!p) return;
    // The context is released from the thread before it is destroyed, and it goes before its
    // window. Clearing both handles makes a repeated close skip them.
    if (p->gl_context) {
        pf::gl_make_current(nullptr, nullptr);
        pf::gl_context_destroy(p->gl_context);
    }
    if (p->window) pf::window_destroy(p->window);
    p->gl_context = nullptr;
    p->window = nullptr;
    quit_if_owned();
}
