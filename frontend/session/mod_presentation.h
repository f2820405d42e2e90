// The presentation requests mods, their plugins and the debug server make: display aspect
// (fixed or adaptive), native VBlank pacing, frame interpolation, FMV skipping, bezel
// artwork, load acceleration, disc speed, controller presentation, direct shortcuts,
// scanlines and texture filter, and the widescreen projection refresh those values drive.
// Every setter checks its arguments, logs its decision and returns 1 when it accepted.
#pragma once

#include <cstdint>
#include <string>

#include "machine/exported.h"

PSX_BEGIN_DECLS
PSX_EXPORT void psx_smooth_60fps_set(int on);
PSX_EXPORT int psx_smooth_60fps_enabled(void);
PSX_EXPORT void psx_video_set_scanlines(int on, float strength);
PSX_EXPORT int psx_video_get_scanlines(float* strength);
PSX_EXPORT int psx_mod_set_texture_filter(int filter);
PSX_EXPORT int psx_mod_allow_direct_shortcut(int shortcut);
PSX_EXPORT void psx_mod_set_rewind_blocked(int blocked);
PSX_EXPORT void psx_mod_set_savestate_blocked(int blocked);
PSX_EXPORT int psx_presentation_fast_forward(void);
PSX_EXPORT int psx_mod_set_widescreen_hud_size(int proportional);
PSX_EXPORT int psx_mod_set_fixed_display_aspect(uint32_t width, uint32_t height);
PSX_EXPORT int psx_mod_set_adaptive_display_aspect(uint32_t max_width, uint32_t max_height);
PSX_EXPORT int psx_mod_set_native_vblank_rate(uint32_t fps);
PSX_EXPORT int psx_mod_set_frame_interpolation(uint32_t presents_per_second);
PSX_EXPORT int psx_mod_set_frame_interpolation_blend(uint32_t mode);
PSX_EXPORT int psx_mod_set_frame_interpolation_source(uint32_t source);
PSX_EXPORT int psx_mod_set_auto_skip_fmv(int on);
PSX_EXPORT int psx_mod_set_bezel_artwork(const char* path);
PSX_EXPORT int psx_mod_set_load_acceleration(uint32_t multiplier, uint32_t release_frames);
PSX_EXPORT int psx_mod_set_disc_speed(uint32_t divisor, uint32_t instant_budget);
PSX_EXPORT int psx_mod_set_controller_mode_override(uint32_t player, uint32_t mode);
typedef uint32_t (*PsxControllerModeCallback)(const void* query, void* user);
PSX_EXPORT int psx_mod_set_controller_presentation_policy(uint32_t player, PsxControllerModeCallback callback,
                                                          void* user, uint32_t initial_mode, int analog_capable);
PSX_EXPORT void psx_ws_set_native_wide(int on);
PSX_EXPORT int psx_ws_get_native_wide(void);
PSX_EXPORT int psx_debug_display_aspect(uint32_t width, uint32_t height, int adaptive);
PSX_EXPORT int psx_debug_window_size(int width, int height);
PSX_EXPORT void debug_get_fmv_config(int* auto_skip, uint32_t* total_table, uint32_t* movie_id, int* no_xa_hold,
                                     const char** config_path);
PSX_EXPORT void refresh_widescreen_projection(void);
PSX_END_DECLS

namespace psx::frontend {

// The session's request values, as the setters left them.
struct ModPresentation {
    int texture_filter_override = -1; // -1 none, else 0..2
    uint32_t direct_shortcuts = 0;    // bit n: direct shortcut n
    int aspect_w = 4, aspect_h = 3;   // display aspect in effect; 4:3 is no widescreen
    bool adaptive_aspect = false;
    int adaptive_max_w = 16, adaptive_max_h = 9; // 0:0 no upper limit
    bool native_pacing = false;
    double native_frame_ms = 0; // 0: uncapped
    bool interpolation = false;
    int interpolation_rate = 0; // 0: the display's refresh
    int interpolation_blend = 0;
    int interpolation_source = 0;
    bool auto_skip_fmv = false;
    std::string bezel_artwork;
    int32_t load_multiplier = -1; // 0 uncapped, -1 no request
    int32_t load_release_frames = -1;
    int32_t disc_divisor = -1;        // -1 no request
    int32_t disc_instant_budget = -1; // -1 unlimited
    bool native_wide = false;
    bool ws_deferred = false; // the picture stays 4:3 until game entry
    int pushed_mode = -1, pushed_w = -1, pushed_h = -1;
    int projection_kind = -1; // last pushed mode
};
const ModPresentation& mod_presentation();

// What game.toml gives the projection refresh, set by start-up.
struct ProjectionConfig {
    bool vertical_split_viewport = false; // [netplay] local_viewport = "vertical_split"
    bool projection_renderer = false;     // [netplay] local_viewport_renderer = "projection"
    uint32_t sprite_anchor_addr = 0; // [widescreen] sprite_anchor_addr; 0: no sprite tags
    bool hud_squash = false;
    double projection_scale = 1.0;
    int fmv_total_table = 0, fmv_movie_id = 0, fmv_no_xa_hold = 4;
    std::string config_path; // the active game configuration; empty for none
};
void set_projection_config(const ProjectionConfig& config);

// Start of a session: the values back to the session defaults (direct shortcuts,
// aspect, load and disc requests, controller values, texture override, bezel).
void mod_presentation_session_reset();
// Game entry: the deferred widescreen is lifted and pushed again.
void widescreen_projection_game_entered();
// The adaptive aspect chose a new display aspect (no log, no validation).
void set_display_aspect(int width, int height);

void mod_presentation_reset(); // tests: process start

// What the projection refresh reads and drives outside the front end; each starts as the
// real one.
struct ProjectionNeighbours {
    void (*gte_aspect)(int32_t w, int32_t h);
    void (*fov_scale)(int32_t num, int32_t den);
    void (*ws_configure)(int aspect_w, int aspect_h, uint32_t sprite_anchor_addr, int hud_squash, int mode);
    int (*game_started)();
    int (*netplay_active)();
    int (*vertical_split)(); // the last frame was a vertical split screen
    int (*local_view_only)();
    int (*display_split_capable)(); // enabled, 15-bit, wider than 1 pixel, lines to show
};
ProjectionNeighbours& projection_neighbours();
void projection_neighbours_reset(); // tests

} // namespace psx::frontend
