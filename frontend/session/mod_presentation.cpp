/*
 * Gathers what mods ask of the session's presentation in one shared state, s_mp, and derives the
 * widescreen projection from it. The setters that validate answer 0 and change nothing on a bad
 * value; some also pass a good one straight to the renderer, the pacing or the session values.
 * mod_presentation_session_reset has to run before a session's mods call them, or it would wipe
 * their choices. refresh_widescreen_projection combines aspect, configuration and netplay state
 * into a mode and pushes it only on a change; a pushed_mode of -1 forces the push.
 */
#include "frontend/session/mod_presentation.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "enhance/widescreen.h"
#include "frontend/frame/fast_forward.h"
#include "frontend/session/host_window.h"
#include "frontend/input/mods/mod_controller_presentation.h"
#include "frontend/present/present_cadence.h"
#include "render_gl/seams/host_frontend.h"
#include "frontend/present/present_paths.h"
#include "platform/platform_window.h"
#include "frontend/video/live_video.h"
#include "gpu/display_state.h"
#include "gpu/renderer.h"
#include "machine/gte/gte_precision.h"
#include "machine/memory/bus_context.h"
#include "machine/seams/netplay.h"
#include "modrt/plan/mod_runtime.h"
#include "render_gl/scale/dynres.h"
#include "render_gl/present/gl_presenter.h"
#include "render_vk/vk_presenter.h"
#include "savestate/rewind/rewind.h"
#include "savestate/slots/savestate_services.h"
#include "startup/session_values.h"

namespace psx::frontend {

namespace {

// Value stored as the session's renderer_backend by the features that need the OpenGL presenter:
// frame interpolation and bezel artwork.
constexpr int kOpenGlRenderer = 1;

// What the first session start found, restored by every later one.
struct SessionBaseline {
    // False until the first session reset has captured the fields below.
    bool taken = false;
    double guest_interval_ms = 0;
    double pacer_interval_ms = 0;
    bool fixed_pacing = false;
    int vsync_mode = 1;
    bool auto_skip_fmv = false;
};

// The three parts live for different spans: a session reset rewrites most of values, leaves config
// alone and only reads baseline once it is taken.
struct ModPresentationState {
    ModPresentation values;
    ProjectionConfig config;
    SessionBaseline baseline;
};

ModPresentationState s_mp;
// Kept outside s_mp and atomic, so it can be set and read across threads. A session reset leaves
// it as it is; only mod_presentation_reset clears it.
std::atomic<bool> s_smooth_60{false};

// Aspects no narrower than 4:3 with both terms 1..99.
bool aspect_valid(uint32_t w, uint32_t h) {
    // Cross-multiplied to avoid division: 16:9 gives 48 >= 36 and passes, 4:3 gives 12 >= 12 and
    // passes, 5:4 gives 15 < 16 and fails.
    return w >= 1 && w <= 99 && h >= 1 && h <= 99 && uint64_t{w} * 3 >= uint64_t{h} * 4;
}

// Overwrites the session's vsync mode; the baseline brings the earlier one back at the next
// session reset.
void vsync_forced_off() {
    psx::startup::session_values().vsync_mode = 0;
    mod_runtime_note_vsync_forced_off();
}

// Only stores the aspect; pushing it to the presenters is left to the caller. Clearing
// adaptive_aspect makes the later of a fixed and an adaptive request win.
int accept_fixed_aspect(uint32_t w, uint32_t h) {
    if (!aspect_valid(w, h)) {
        std::fprintf(stderr, "vavadadiz: mod rejected invalid display aspect %u:%u\n", w, h);
        return 0;
    }
    s_mp.values.aspect_w = static_cast<int>(w);
    s_mp.values.aspect_h = static_cast<int>(h);
    s_mp.values.adaptive_aspect = false;
    std::printf("vavadadiz: mod selected fixed display aspect %u:%u\n", w, h);
    return 1;
}

// True when the display area can be halved: switched on, not in 24-bit mode, and at least two
// pixels wide.
bool display_shows_split_half() {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    return !info.disabled && !info.depth24 && info.width > 1 && info.height > 0;
}

} // namespace

const ModPresentation& mod_presentation() { return s_mp.values; }

void set_projection_config(const ProjectionConfig& config) { s_mp.config = config; }

// Stores the pair unchecked. pushed_mode needs no reset here, because the refresh also compares
// the sizes it last pushed.
void set_display_aspect(int width, int height) {
    s_mp.values.aspect_w = width;
    s_mp.values.aspect_h = height;
}

void mod_presentation_session_reset() {
    ModPresentation& v = s_mp.values;
    PresentCadence& c = present_cadence();
    auto& session = psx::startup::session_values();
    SessionBaseline& b = s_mp.baseline;
    // The first call captures instead of restoring, so it has to come before any mod touches
    // pacing, vsync or FMV skipping; otherwise the mod's values would become the baseline.
    if (!b.taken) {
        b = SessionBaseline{true,           c.guest_interval_ms, c.pacer_interval_ms,
                            c.fixed_pacing, session.vsync_mode,  v.auto_skip_fmv};
    } else {
        c.guest_interval_ms = b.guest_interval_ms;
        c.pacer_interval_ms = b.pacer_interval_ms;
        c.fixed_pacing = b.fixed_pacing;
        session.vsync_mode = b.vsync_mode;
        v.auto_skip_fmv = b.auto_skip_fmv;
    }
    // -1 stands for no override here and in the load and disc fields below, because 0 is a value
    // mods may set for the filter, the load multiplier and the divisor.
    v.texture_filter_override = -1;
    v.direct_shortcuts = 0;
    v.adaptive_aspect = false;
    // The default ceiling is 16:9; 0:0 would mean no ceiling.
    v.adaptive_max_w = 16;
    v.adaptive_max_h = 9;
    v.native_pacing = false;
    v.native_frame_ms = 0;
    v.interpolation = false;
    v.interpolation_rate = 0;
    v.interpolation_blend = 0;
    v.interpolation_source = 0;
    v.bezel_artwork.clear();
    v.load_multiplier = -1;
    v.load_release_frames = -1;
    v.disc_divisor = -1;
    v.disc_instant_budget = -1;
    mod_controller_presentation_reset();
}

// Ends the 4:3 deferral and forces a push of the real projection. If game_started() still answers
// 0 at this point, the refresh defers again.
void widescreen_projection_game_entered() {
    s_mp.values.ws_deferred = false;
    s_mp.values.pushed_mode = -1;
    refresh_widescreen_projection();
}

// Drops the baseline too, so the next session reset captures a new one.
void mod_presentation_reset() {
    s_mp = ModPresentationState{};
    s_smooth_60 = false;
    mod_controller_presentation_reset();
}

} // namespace psx::frontend

using psx::frontend::s_mp;

extern "C" {

void psx_smooth_60fps_set(int on) { psx::frontend::s_smooth_60 = on != 0; }
int psx_smooth_60fps_enabled(void) { return psx::frontend::s_smooth_60 ? 1 : 0; }

void psx_video_set_scanlines(int on, float strength) {
    // The renderer gets the strength the host look kept, not the caller's, so the two agree.
    const float kept = psx::frontend::host_look_set_scanlines(on != 0, strength);
    gl_renderer_set_scanlines(on ? 1 : 0, kept);
}

int psx_video_get_scanlines(float* strength) {
    const auto& look = psx::frontend::host_look();
    if (strength) *strength = look.scanline_strength;
    return look.scanlines ? 1 : 0;
}

int psx_mod_set_texture_filter(int filter) {
    if (filter < 0 || filter > 2) return 0;
    s_mp.values.texture_filter_override = filter;
    // Applied at once as well as stored, so a running session changes immediately.
    gr_set_texture_filter(filter);
    return 1;
}

int psx_mod_allow_direct_shortcut(int shortcut) {
    if (shortcut < 0 || shortcut > 3) return 0;
    // Bits add up over calls: allowing 0 and 2 gives 5. Only a reset takes them away.
    s_mp.values.direct_shortcuts |= 1u << shortcut;
    return 1;
}

void psx_mod_set_rewind_blocked(int blocked) { psx_rewind_set_title_blocked(blocked); }
void psx_mod_set_savestate_blocked(int blocked) { savestate_set_title_blocked(blocked); }

int psx_presentation_fast_forward(void) { return psx::frontend::fast_forward_active() ? 1 : 0; }

int psx_mod_set_widescreen_hud_size(int proportional) {
    if (proportional != 0 && proportional != 1) return 0;
    gpu_ws_set_auto_ui_proportional(proportional);
    return 1;
}

int psx_mod_set_fixed_display_aspect(uint32_t width, uint32_t height) {
    return psx::frontend::accept_fixed_aspect(width, height);
}

int psx_mod_set_adaptive_display_aspect(uint32_t max_width, uint32_t max_height) {
    auto& v = s_mp.values;
    // Handled before the range check, which would refuse 0:0. With just one term zero the request
    // falls through and is rejected.
    if (max_width == 0 && max_height == 0) {
        v.adaptive_aspect = true;
        v.adaptive_max_w = 0;
        v.adaptive_max_h = 0;
        std::printf(
            "vavadadiz: mod selected adaptive display aspect (initial %d:%d, fit to window, no upper aspect limit)\n",
            v.aspect_w, v.aspect_h);
        return 1;
    }
    // The ceiling itself has to be 4:3 or wider. The current aspect is kept as the starting point.
    if (!psx::frontend::aspect_valid(max_width, max_height)) {
        std::fprintf(stderr, "vavadadiz: mod rejected invalid adaptive display aspect %u:%u\n", max_width, max_height);
        return 0;
    }
    v.adaptive_aspect = true;
    v.adaptive_max_w = static_cast<int>(max_width);
    v.adaptive_max_h = static_cast<int>(max_height);
    std::printf("vavadadiz: mod selected adaptive display aspect (initial %d:%d, range 4:3 through %u:%u)\n",
                v.aspect_w, v.aspect_h, max_width, max_height);
    return 1;
}

int psx_mod_set_native_vblank_rate(uint32_t fps) {
    if (fps != 0 && (fps < 60 || fps > 1000)) {
        std::fprintf(stderr, "vavadadiz: mod rejected invalid native VBlank rate %u FPS\n", fps);
        return 0;
    }
    auto& v = s_mp.values;
    auto& c = psx::frontend::present_cadence();
    v.native_pacing = true;
    // 60 gives 16.6667 ms and 144 gives 6.9444 ms. Zero would divide by zero, so it is mapped to
    // an interval of 0, which stands for uncapped.
    v.native_frame_ms = fps ? 1000.0 / fps : 0.0;
    c.fixed_pacing = true;
    // Guest and pacer get the same interval; the session baseline restores both later.
    c.guest_interval_ms = v.native_frame_ms;
    c.pacer_interval_ms = v.native_frame_ms;
    if (fps == 0) {
        psx::frontend::vsync_forced_off();
        std::printf("vavadadiz: mod selected uncapped native guest VBlank pacing\n");
        return 1;
    }
    // At exactly 60 the configured vsync stays. A faster rate turns it off, since waiting for the
    // display could hold the guest to its refresh.
    if (fps > 60) psx::frontend::vsync_forced_off();
    std::printf("vavadadiz: mod selected native guest VBlank pacing at %u FPS (%.4f ms/frame)\n", fps,
                v.native_frame_ms);
    return 1;
}

// Rate 0 follows the display's refresh. The guest and pacer intervals are not touched, so only
// presentation changes; the renderer choice and vsync are overridden.
int psx_mod_set_frame_interpolation(uint32_t rate) {
    if (rate != 0 && (rate < 60 || rate > 1000)) {
        std::fprintf(stderr, "vavadadiz: mod rejected invalid interpolated frame rate %u FPS\n", rate);
        return 0;
    }
    auto& session = psx::startup::session_values();
    session.renderer_backend = psx::frontend::kOpenGlRenderer;
    psx::frontend::vsync_forced_off();
    s_mp.values.interpolation = true;
    s_mp.values.interpolation_rate = static_cast<int>(rate);
    if (rate)
        std::printf(
            "vavadadiz: mod selected presentation-only temporal blending at %u presents/s; guest timing remains "
            "stock (no motion vectors)\n",
            rate);
    else
        std::printf(
            "vavadadiz: mod selected display-refresh presentation-only temporal blending; guest timing remains "
            "stock (no motion vectors)\n");
    return 1;
}

int psx_mod_set_frame_interpolation_blend(uint32_t mode) {
    static const char* const kNames[] = {"linear crossfade", "motion-adaptive clarity",
                                         "hold (render passes supply in-between frames)"};
    // This check also guards the index into kNames below.
    if (mode > 2) {
        std::fprintf(stderr, "vavadadiz: mod rejected invalid frame-interpolation blend %u\n", mode);
        return 0;
    }
    s_mp.values.interpolation_blend = static_cast<int>(mode);
    gl_renderer_set_interpolation_blend(static_cast<int>(mode));
    std::printf("vavadadiz: frame-interpolation blend = %s\n", kNames[mode]);
    return 1;
}

int psx_mod_set_frame_interpolation_source(uint32_t source) {
    if (source > 1) {
        std::fprintf(stderr, "vavadadiz: mod rejected invalid frame-interpolation source %u\n", source);
        return 0;
    }
    // Only stored, unlike the blend mode, which also goes to the renderer at once.
    s_mp.values.interpolation_source = static_cast<int>(source);
    std::printf("vavadadiz: frame-interpolation source = %s\n", source ? "guest frame flips" : "every guest VBlank");
    return 1;
}

int psx_mod_set_auto_skip_fmv(int on) {
    if (on != 0 && on != 1) {
        std::fprintf(stderr, "vavadadiz: mod rejected invalid auto-skip-FMV value %d\n", on);
        return 0;
    }
    s_mp.values.auto_skip_fmv = on != 0;
    std::printf("vavadadiz: mod %s automatic FMV skipping\n", on ? "enabled" : "disabled");
    return 1;
}

// Checks only that a path was given; the file is not opened here.
int psx_mod_set_bezel_artwork(const char* path) {
    if (!path || !*path) {
        std::fprintf(stderr, "vavadadiz: mod rejected empty bezel artwork path\n");
        return 0;
    }
    s_mp.values.bezel_artwork = path;
    psx::startup::session_values().renderer_backend = psx::frontend::kOpenGlRenderer;
    std::printf("vavadadiz: mod selected bezel artwork %s\n", path);
    return 1;
}

int psx_mod_set_load_acceleration(uint32_t multiplier, uint32_t release_frames) {
    // Zero is valid for both: fast_loading passes multiplier 0 for uncapped loading.
    if (multiplier > 1024 || release_frames > 60) {
        std::fprintf(stderr, "vavadadiz: mod rejected load acceleration (multiplier %u, release frames %u)\n",
                     multiplier, release_frames);
        return 0;
    }
    s_mp.values.load_multiplier = static_cast<int32_t>(multiplier);
    s_mp.values.load_release_frames = static_cast<int32_t>(release_frames);
    return 1;
}

int psx_mod_set_disc_speed(uint32_t divisor, uint32_t instant_budget) {
    // Two forms are accepted. Divisor 4 is taken with any budget, which is then stored as -1;
    // divisor 0 needs a budget of 1 to 256, so 0 with 32 passes and 0 with 300 is refused.
    const bool by_divisor = divisor >= 1 && divisor <= 1024;
    const bool instant = divisor == 0 && instant_budget >= 1 && instant_budget <= 256;
    if (!by_divisor && !instant) {
        std::fprintf(stderr, "vavadadiz: mod rejected disc speed (divisor %u, instant budget %u)\n", divisor,
                     instant_budget);
        return 0;
    }
    s_mp.values.disc_divisor = static_cast<int32_t>(divisor);
    s_mp.values.disc_instant_budget = by_divisor ? -1 : static_cast<int32_t>(instant_budget);
    return 1;
}

int psx_mod_set_controller_mode_override(uint32_t player, uint32_t mode) {
    // Only player 0 is supported, so the calls below pass a literal 0.
    if (player != 0 || (mode != 1 && mode != 2)) {
        std::fprintf(stderr, "vavadadiz: mod rejected controller-mode override (player %u, mode %u)\n", player, mode);
        return 0;
    }
    psx::frontend::mod_controller_set_mode_override(0, static_cast<int32_t>(mode));
    return 1;
}

int psx_mod_set_controller_presentation_policy(uint32_t player, PsxControllerModeCallback callback, void* user,
                                               uint32_t initial_mode, int analog_capable) {
    if (player != 0 || !callback || (initial_mode != 1 && initial_mode != 2)) {
        std::fprintf(stderr, "vavadadiz: mod rejected controller-presentation policy (player %u, initial mode %u)\n",
                     player, initial_mode);
        return 0;
    }
    psx::frontend::ControllerPresentationPolicy policy;
    policy.resolve_mode = callback;
    // Travels with the callback, so it has to stay valid for as long as the policy can be used.
    policy.user = user;
    policy.initial_mode = static_cast<int32_t>(initial_mode);
    policy.analog_capable = analog_capable != 0;
    psx::frontend::mod_controller_set_policy(0, policy);
    return 1;
}

void psx_ws_set_native_wide(int on) {
    s_mp.values.native_wide = on != 0;
    // Forces the refresh to push even if mode and sizes come out the same.
    s_mp.values.pushed_mode = -1;
    refresh_widescreen_projection();
}

int psx_ws_get_native_wide(void) { return s_mp.values.native_wide ? 1 : 0; }

int psx_debug_display_aspect(uint32_t width, uint32_t height, int adaptive) {
    if (adaptive) return psx_mod_set_adaptive_display_aspect(width, height);
    if (!psx::frontend::accept_fixed_aspect(width, height)) return 0;
    // accept_fixed_aspect only stores, so a running session needs the aspect sent to the OpenGL,
    // Vulkan and software presenters here. The adaptive branch above returns without this step.
    gl_renderer_set_display_aspect(static_cast<int>(width), static_cast<int>(height));
    vk_renderer_set_display_aspect(static_cast<int>(width), static_cast<int>(height));
    psx::frontend::software_present_set_aspect(static_cast<int>(width), static_cast<int>(height));
    s_mp.values.pushed_mode = -1;
    refresh_widescreen_projection();
    return 1;
}

int psx_debug_window_size(int width, int height) {
    psx::platform::Window* window = psx::frontend::host_window();
    // The window is null in headless runs, so the request fails there.
    if (!window || width < 64 || width > 16384 || height < 64 || height > 16384) return 0;
    psx::platform::window_set_size(window, width, height);
    return 1;
}

// Each output pointer may be null. The path points into the stored configuration, so a later
// set_projection_config can invalidate it.
void debug_get_fmv_config(int* auto_skip, uint32_t* total_table, uint32_t* movie_id, int* no_xa_hold,
                          const char** config_path) {
    const auto& c = s_mp.config;
    if (auto_skip) *auto_skip = s_mp.values.auto_skip_fmv ? 1 : 0;
    if (total_table) *total_table = static_cast<uint32_t>(c.fmv_total_table);
    if (movie_id) *movie_id = static_cast<uint32_t>(c.fmv_movie_id);
    if (no_xa_hold) *no_xa_hold = c.fmv_no_xa_hold;
    if (config_path) *config_path = c.config_path.empty() ? "(null)" : c.config_path.c_str();
}

// Runs in four steps: hold at 4:3 until the game has started, apply the field-of-view scale,
// choose a mode, and push it if it differs from the last push. Everything it asks or tells the
// rest of the program goes through the neighbours table.
void refresh_widescreen_projection(void) {
    using psx::frontend::projection_neighbours;
    auto& v = s_mp.values;
    const auto& cfg = s_mp.config;
    const auto& n = projection_neighbours();
    const int W = v.aspect_w, H = v.aspect_h;
    // Compared as 64-bit products, so 4:3 and 8:6 both match and large terms cannot overflow.
    const bool is43 = int64_t{W} * 3 == int64_t{H} * 4;

    // Pushed once, as ws_deferred then stays set until widescreen_projection_game_entered clears
    // it. pushed_mode is reset so that the first real projection is not taken for a repeat.
    if (!v.ws_deferred && !n.game_started()) {
        v.ws_deferred = true;
        v.pushed_mode = -1;
        n.gte_aspect(4, 3);
        n.ws_configure(4, 3, cfg.sprite_anchor_addr, 0, GPU_WS_MODE_OFF);
    }
    const double s = cfg.projection_scale;
    if (s > 0 && s != 1) {
        // Rounded to thousandths: 1.25 becomes 1250/1000. A tiny scale such as 0.0004 would round
        // to 0 and is raised to 1.
        const long m = static_cast<long>(std::floor(s * 1000 + 0.5));
        n.fov_scale(static_cast<int32_t>(m < 1 ? 1 : m), 1000);
    } else {
        n.fov_scale(1, 1);
    }
    // Placed after the scale, so the field of view is set even while the aspect is held at 4:3.
    if (v.ws_deferred) return;

    const bool netplay = n.netplay_active();
    const bool last_split = n.vertical_split();
    const bool split = cfg.vertical_split_viewport && !cfg.projection_renderer && netplay && last_split;
    bool plain;
    // For a split-screen title under netplay or with the projection renderer, native_wide has no
    // say. For others, either 4:3 or native_wide avoids the projection.
    if (cfg.vertical_split_viewport && (cfg.projection_renderer || netplay))
        plain = split || is43;
    else
        plain = is43 || v.native_wide;

    // The GTE stays at 4:3 unless the projection branch widens it; aw and ah start as the display
    // aspect in each mode.
    int mode = 0, aw = W, ah = H, gte_w = 4, gte_h = 3;
    if (plain) {
        mode = is43 ? GPU_WS_MODE_OFF : GPU_WS_MODE_NATIVE_WIDE;
    } else if (n.local_view_only()) {
        mode = GPU_WS_MODE_OFF;
    } else {
        mode = GPU_WS_MODE_PROJECTION;
        gte_w = W;
        gte_h = H;
        // Reached only with the projection renderer, since without it an active netplay split
        // already counted as plain.
        if (cfg.vertical_split_viewport && netplay && last_split && int64_t{W} * 3 > int64_t{H} * 4 && H > 0 &&
            n.display_split_capable()) {
            // Doubles the width for the GPU and reduces the fraction: 16:9 becomes 32:9, 16:10
            // becomes 16:5. The GTE keeps the undoubled aspect.
            const int g = std::gcd(2 * W, H);
            aw = 2 * W / g;
            ah = H / g;
        }
    }
    // Only mode and sizes are compared, so a caller that changes anything else the GPU should see
    // has to set pushed_mode to -1 first.
    if (mode == v.pushed_mode && aw == v.pushed_w && ah == v.pushed_h) return;
    v.pushed_mode = mode;
    v.pushed_w = aw;
    v.pushed_h = ah;
    v.projection_kind = mode;
    n.gte_aspect(gte_w, gte_h);
    n.ws_configure(aw, ah, cfg.sprite_anchor_addr, cfg.hud_squash ? 1 : 0, mode);
}

} // extern "C"

namespace psx::frontend {

namespace {
// These wrappers give the answers the int() form the table expects.
int game_started() { return fntrace_is_game_started(); }
int local_view_only() { return psx::ws::netplay_local_viewport() ? 1 : 0; }
int display_split_capable() { return display_shows_split_half() ? 1 : 0; }

// Filled by position in the order of ProjectionNeighbours; members with equal signatures could be
// swapped without a compile error.
const ProjectionNeighbours kRealProjection{
    gte_set_display_aspect, gte_set_fov_scale,     gpu_ws_configure,
    game_started,           psx_netplay_active,    gpu_last_frame_vertical_split_screen,
    local_view_only,        display_split_capable,
};
// The working copy that the refresh calls through; replaced entries last until
// projection_neighbours_reset.
ProjectionNeighbours s_projection = kRealProjection;
} // namespace

ProjectionNeighbours& projection_neighbours() { return s_projection; }
void projection_neighbours_reset() { s_projection = kRealProjection; }

} // namespace psx::frontend
