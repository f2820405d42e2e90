/*
 * Turns a resolution request into a whole-number scale for the renderer, at start and again when
 * the setting changes live. start_internal_resolution takes the session's values, lets the
 * switches override them and resolves a scale; video_resolution_apply_live stores a new request,
 * resolves it, offers the scale to the renderer and then decides afresh on dynamic resolution.
 * Both work on s_res, so resolution_configure has to run before them. The outcome of a live change
 * is kept apart, behind a mutex and two atomic flags, for the exported query.
 */
#include "frontend/video/internal_resolution.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "config/runtime_config.h"
#include "platform/platform_window.h"
#include "frontend/video/dynamic_resolution.h"
#include "frontend/video/video_neighbours.h"
#include "frontend/video/video_switches.h"
#include "startup/session_values.h"

namespace psx::frontend {

namespace {

constexpr int kOpenGl = 1;

// The code and the automatic flag are what the session asks for, scale is what was resolved from
// it, and the applied pair is what the last successful live change reached.
struct ResolutionState {
    ResolutionConfig config;
    int32_t code = kResolutionNative;
    bool automatic = false;
    // Zero means that the switch gave no request.
    int32_t env_code = 0;
    int scale = 1;
    int scale_start = 1;
    // In thousandths: 1000 is no supersampling, 1500 is one and a half times the lines.
    uint32_t supersample = 1000;
    bool display_measured = false;
    std::mutex video_mutex; // guards the applied pair, which the menu snapshot copies
    int32_t applied_code = 0;
    uint32_t applied_supersample = 1000;
    std::atomic<bool> live_capable{false};
    std::atomic<bool> needs_relaunch{false};
};

ResolutionState s_res;

int reference_lines_of(int lines) { return lines <= 0 ? 240 : lines; }

// Rounds up for a positive dividend: 481 over 240 gives 720 / 240 = 3.
int64_t ceil_div(int64_t a, int64_t b) { return (a + b - 1) / b; }

// Scale that puts `target` lines on screen at `reference` lines per scale step.
int scale_for_lines(int64_t target, int reference, int max_scale) {
    // Also covers an unmeasured display, whose 0 lines give 1x.
    if (target <= reference) return 1;
    const int64_t scale = ceil_div(target, reference);
    // 1080 lines at 240 per step need 5; with a maximum of 4 the result is 4. A maximum below 1
    // still gives 1.
    return static_cast<int>(scale > max_scale ? (max_scale < 1 ? 1 : max_scale) : scale);
}

void relaunch_needed(int previous_scale) {
    // The caller may already have stored a scale that the renderer did not take, so the former one
    // is put back. The new request itself stays.
    s_res.scale = previous_scale;
    s_res.needs_relaunch.store(true);
    std::printf("vavadadiz: internal resolution change needs a relaunch (live change unavailable)\n");
    std::fflush(stdout);
}

} // namespace

void resolution_configure(const ResolutionConfig& config) {
    s_res.config = config;
    if (s_res.config.scale < 1) s_res.config.scale = 1;
}

const ResolutionConfig& resolution_config() { return s_res.config; }

int max_internal_scale() { return s_res.config.renderer == kOpenGl ? 32 : 4; }

int display_height_px(const platform::Window* window) {
    const int display = window ? platform::window_display_id(window) : 0;
    platform::DisplayMode mode;
    // Zero stands for an unknown height, and start_internal_resolution records it as not measured.
    if (!platform::display_current_mode(display, &mode)) return 0;
    double density = platform::window_pixel_density(window);
    if (density <= 0) density = 1;
    // Mode height times density gives pixels, rounded to the nearest: 1080 at a density of 1.5 is
    // 1620.
    return static_cast<int>(mode.height * density + 0.5);
}

int match_display_px_h(const platform::Window* window) {
    int lines = display_height_px(window);
    const int cap = s_res.config.display_cap_lines;
    // A cap of zero or less means none; otherwise 2160 lines with a cap of 1440 count as 1440.
    if (cap > 0 && lines > cap) lines = cap;
    return lines;
}

uint32_t display_supersample(const platform::Window* window) {
    const int off = s_res.config.supersample_off_lines;
    // Tests the full display height, without the line cap. From the threshold up, supersampling is
    // off.
    if (off > 0 && display_height_px(window) >= off) return 1000;
    return s_res.supersample;
}

int32_t effective_resolution_request() {
    // The switch goes before a mod's request, and that before the session's code; zero at either
    // of the first two passes the question on.
    if (s_res.env_code != 0) return s_res.env_code;
    const int mod_lines = video_neighbours().mod_resolution_request();
    if (mod_lines != 0) return mod_lines;
    return s_res.code;
}

int32_t session_resolution_code() { return s_res.code; }
bool session_resolution_automatic() { return s_res.automatic; }
int internal_scale() { return s_res.scale; }
int start_scale() { return s_res.scale_start; }
uint32_t current_supersample() { return s_res.supersample; }

bool refresh_live_capable() {
    const VideoNeighbours& n = video_neighbours();
    // The renderer is asked last, and only under OpenGL with authority over the scale.
    const bool capable = n.backend() == kOpenGl && s_res.config.gl_scale_authority && n.scale_live_capable() != 0;
    s_res.live_capable.store(capable);
    return capable;
}

void store_applied_resolution(int32_t code, uint32_t supersample) {
    // Writing both under the lock keeps a reader from pairing the code of one change with the
    // supersample of another.
    std::lock_guard<std::mutex> lock(s_res.video_mutex);
    s_res.applied_code = code;
    s_res.applied_supersample = supersample;
}

void applied_resolution(int32_t* code, uint32_t* supersample) {
    std::lock_guard<std::mutex> lock(s_res.video_mutex);
    if (code) *code = s_res.applied_code;
    if (supersample) *supersample = s_res.applied_supersample;
}

void session_internal_resolution() {
    PsxHostEnhRequests req{};
    video_neighbours().host_enh_requests(&req);
    if (req.resolution_present) {
        // A request present with code 0 falls back to the configured code and automatic flag; any
        // other code replaces both.
        if (req.resolution_code != 0) {
            s_res.code = req.resolution_code;
            s_res.automatic = req.resolution_code == kResolutionAuto;
        } else {
            s_res.code = s_res.config.code;
            s_res.automatic = s_res.config.automatic;
        }
    } else {
        // game.toml's resolution acts only through a host-enhancement request.
        s_res.code = kResolutionNative;
        s_res.automatic = false;
    }
    // Starts again from the configured scale, which stays in force when no request is in effect.
    s_res.scale = s_res.config.scale;
    s_res.supersample = s_res.config.supersample;
    if (req.resolution_present && req.resolution_code != 0) {
        const char* label = psx_ir_label_for(req.resolution_code);
        std::printf("vavadadiz: host enhancements: Internal Resolution %s\n", label ? label : "?");
        std::fflush(stdout);
    }
}

void start_internal_resolution() {
    session_internal_resolution();
    s_res.env_code = psx::switches::kInternalResolution.get();
    if (const uint32_t ss = psx::switches::kSupersample.get()) {
        // Written to the config as well, because session_internal_resolution copies the
        // supersample from there and would otherwise undo the switch. For the same reason the
        // switch is read after that call.
        s_res.config.supersample = ss;
        s_res.supersample = ss;
    }
    const int lines = display_height_px(nullptr);
    s_res.display_measured = lines > 0;
    apply_internal_resolution(lines);
    // Remembers the scale of the start; live changes leave it alone.
    s_res.scale_start = s_res.scale;
}

void apply_internal_resolution(int display_lines) {
    const int32_t request = effective_resolution_request();
    // Without a request the scale stays as the caller left it.
    if (request == 0) return;
    uint32_t ss = s_res.supersample;
    const int off = s_res.config.supersample_off_lines;
    // The threshold is tested on the full display height, since the lines passed in may already be
    // capped, as they are on the live path.
    if (off > 0 && display_height_px(nullptr) >= off) ss = 1000;
    s_res.scale = psx_resolve_internal_scale_ss_cap(request, s_res.config.reference_lines, display_lines,
                                                    max_internal_scale(), ss, s_res.config.display_cap_lines);
}

int video_resolution_apply_live(int32_t code, bool automatic, uint32_t supersample) {
    // Read before the new value overwrites it; the decision on dynamic resolution at the end needs
    // the old one.
    const bool was_automatic = s_res.automatic;
    s_res.code = code;
    s_res.automatic = automatic;
    // A value outside the range, such as the 0 that host_resolution_apply_live passes, keeps the
    // current supersample.
    if (supersample >= 1000 && supersample <= 4000) s_res.supersample = supersample;

    const int previous_scale = s_res.scale;
    int result = 0;
    if (refresh_live_capable()) {
        // apply_internal_resolution does nothing for a zero request, so without this line the
        // scale of an earlier live change would remain.
        if (effective_resolution_request() == 0) s_res.scale = s_res.config.scale;
        apply_internal_resolution(match_display_px_h(video_neighbours().window()));
        const int in_effect = video_neighbours().set_scale_live(s_res.scale);
        if (in_effect != 0) {
            std::printf("vavadadiz: internal scale %dx (live)\n", in_effect);
            std::fflush(stdout);
            // Keeps the scale the renderer reports, which need not be the one asked for.
            s_res.scale = in_effect;
            store_applied_resolution(s_res.automatic ? kResolutionAuto : s_res.code, s_res.supersample);
            s_res.needs_relaunch.store(false);
            // Has to follow the new code, because set-up derives its floor from the request in
            // effect.
            dynres_setup();
            result = 1;
        } else {
            relaunch_needed(previous_scale);
        }
    } else {
        relaunch_needed(previous_scale);
    }

    const int env_wish = psx::switches::kDynres.get();
    // The same rule as in set-up: a switch of zero or more decides, otherwise the automatic flag.
    const bool wish = env_wish >= 0 ? env_wish != 0 : s_res.automatic;
    if (!wish) {
        dynres_switch_off();
    } else if (!(was_automatic && dynres_active())) {
        dynres_setup();
        // Set-up leaves the flag off when floor and ceiling meet. If there is more than one level
        // to speak of, it is marked on all the same.
        if (!dynres_active() && video_neighbours().dynres_ceiling() > 1) dynres_mark_on();
    }
    return result;
}

int host_resolution_apply_live() {
    if (video_neighbours().netplay_active()) return 0;
    // Leaves before the apply, which would otherwise store the new code and raise the relaunch
    // flag.
    if (!refresh_live_capable()) return 0;
    PsxHostEnhRequests req{};
    video_neighbours().host_enh_requests(&req);
    // Maps the request in the same way as session_internal_resolution does; the 0 at the end keeps
    // the current supersample.
    if (!req.resolution_present) return video_resolution_apply_live(kResolutionNative, false, 0);
    if (req.resolution_code != 0)
        return video_resolution_apply_live(req.resolution_code, req.resolution_code == kResolutionAuto, 0);
    return video_resolution_apply_live(s_res.config.code, s_res.config.automatic, 0);
}

void session_applied_video_reset() {
    store_applied_resolution(0, 1000);
    s_res.needs_relaunch.store(false);
}

void internal_resolution_reset() {
    // Fields are reset one by one because the mutex and the atomics make the record impossible to
    // assign as a whole.
    s_res.config = ResolutionConfig{};
    s_res.code = kResolutionNative;
    s_res.automatic = false;
    s_res.env_code = 0;
    s_res.scale = s_res.scale_start = 1;
    s_res.supersample = 1000;
    s_res.display_measured = false;
    store_applied_resolution(0, 1000);
    s_res.live_capable.store(false);
    s_res.needs_relaunch.store(false);
}

} // namespace psx::frontend

using namespace psx::frontend;

extern "C" {

int psx_ir_parse(const char* word, int32_t* out) {
    if (!word || !*word) return 0;
    int32_t code = 0;
    // The output is written only after a successful parse, so on 0 the caller's value is
    // unchanged.
    if (!VAVAdadizV4::resolution_code_from_text(word, true, code)) return 0;
    if (out) *out = code;
    return 1;
}

uint32_t psx_ss_parse_milli(const char* word) {
    // The first character must be a digit, so an empty word, ".5" and "+2" are refused.
    if (!word || *word < '0' || *word > '9') return 0;
    const char* p = word;
    uint32_t whole = 0;
    while (*p >= '0' && *p <= '9') {
        whole = whole * 10 + static_cast<uint32_t>(*p - '0');
        // Stops long before a long run of digits could overflow 32 bits.
        if (whole > 100) return 0;
        ++p;
    }
    uint32_t fraction = 0;
    if (*p == '.') {
        ++p;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            // Digits after the third are read but dropped, not rounded: "1.2599" gives a fraction
            // of 259.
            if (digits < 3) {
                fraction = fraction * 10 + static_cast<uint32_t>(*p - '0');
                ++digits;
            }
            ++p;
        }
        // Pads to thousandths: "1.5" has a fraction of 5, which becomes 500 and makes 1500 in all.
        for (; digits < 3; ++digits) fraction *= 10;
    }
    if (*p == 'x' || *p == 'X') ++p;
    // Nothing may follow the optional x: "2x" passes, "2xx" does not.
    if (*p != '\0') return 0;
    const uint32_t milli = whole * 1000 + fraction;
    // Zero doubles as the failure result, so "0.5", which reads as 500, is refused like a
    // malformed word.
    return milli >= 1000 && milli <= 4000 ? milli : 0;
}

const char* psx_ir_label_for(int32_t code) {
    for (const PsxIrPreset& row : k_psx_ir_presets)
        if (row.code == code) return row.label;
    return nullptr;
}

int psx_resolve_internal_scale_ss_cap(int32_t request, int reference_lines, int display_lines, int max_scale,
                                      uint32_t supersample, int cap_lines) {
    // The cap at the end applies to display and automatic requests only, so the original request
    // is kept beside the working copy.
    const int32_t asked = request;
    const int reference = reference_lines_of(reference_lines);
    int64_t r = request == kResolutionAuto ? kResolutionDisplay : request;
    int64_t d = display_lines;
    if (supersample > 1000) {
        const int64_t s = supersample > 4000 ? 4000 : supersample;
        if (r == kResolutionDisplay && d > 0) {
            // Supersampling raises the target lines, not the scale: 1080 lines at 1500 become
            // 1620. A preset code from -101 down matches neither branch and is not supersampled.
            d = ceil_div(d * s, 1000);
        } else if (r >= 2) {
            const int64_t product = r * s;
            // The product is formed in 64 bits and the result held at 34560 lines.
            r = product > int64_t{34560} * 1000 ? 34560 : ceil_div(product, 1000);
        }
    }
    int scale = 1;
    if (r <= -101) {
        // -104 gives 104 - 100 = 4, limited to the maximum scale.
        const int64_t preset = -r - 100;
        scale = static_cast<int>(preset < max_scale ? preset : max_scale);
    } else if (r == kResolutionDisplay) {
        scale = scale_for_lines(d, reference, max_scale);
    } else if (r >= 2) {
        scale = scale_for_lines(r, reference, max_scale);
    }
    if (scale < 1) scale = 1;
    if ((asked == kResolutionDisplay || asked == kResolutionAuto) && cap_lines > 0) {
        int cap_scale = 1;
        // Supersampling may have lifted the lines above the cap, so the scale is limited too: with
        // 240 per step, 1620 lines give 7, but a cap of 1080 allows 5.
        if (cap_lines >= 2 && cap_lines > reference) cap_scale = static_cast<int>(ceil_div(cap_lines, reference));
        const int limit = cap_scale < max_scale ? cap_scale : max_scale;
        if (scale > limit) scale = limit;
        if (scale < 1) scale = 1;
    }
    return scale;
}

void psx_video_resolution_applied(int32_t* code, uint32_t* supersample, int* live_capable, int* needs_relaunch) {
    applied_resolution(code, supersample);
    if (live_capable) *live_capable = s_res.live_capable.load() ? 1 : 0;
    if (needs_relaunch) *needs_relaunch = s_res.needs_relaunch.load() ? 1 : 0;
}

int psx_video_resolution_info(int32_t* request, int* reference_lines, int* start_scale_out, int* display_measured,
                              int* window_w, int* window_h, int* pixels_w, int* pixels_h) {
    const int32_t effective = effective_resolution_request();
    // Automatic is reported as the display code, since both resolve against the display height.
    if (request) *request = effective == kResolutionAuto ? kResolutionDisplay : effective;
    if (reference_lines) *reference_lines = reference_lines_of(s_res.config.reference_lines);
    if (start_scale_out) *start_scale_out = s_res.scale_start;
    if (display_measured) *display_measured = s_res.display_measured ? 1 : 0;
    psx::platform::Window* window = video_neighbours().window();
    int w = 0, h = 0, pw = 0, ph = 0;
    // Both queries have to succeed for a result of 1. The outputs are written in either case,
    // starting from zero.
    const bool have = psx::platform::window_size(window, &w, &h) && psx::platform::window_size_pixels(window, &pw, &ph);
    if (window_w) *window_w = w;
    if (window_h) *window_h = h;
    if (pixels_w) *pixels_w = pw;
    if (pixels_h) *pixels_h = ph;
    return have ? 1 : 0;
}

void psx_video_config_telemetry(PsxVideoConfigTelemetry* out) {
    if (!out) return;
    const auto& session = psx::startup::session_values();
    // Headless goes before either presenter, and 1 is left for a session with none of the three
    // set.
    out->path = session.headless ? 0 : session.gl_presenter ? 2 : session.vk_presenter ? 3 : 1;
    const int32_t effective = effective_resolution_request();
    out->request = effective == kResolutionAuto ? kResolutionDisplay : effective;
    // No display aspect other than the console's own can be set yet.
    out->aspect_w = 4;
    out->aspect_h = 3;
    out->widescreen = 0;
}
}
