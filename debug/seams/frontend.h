/* What the debug tools ask of the front end (frontend/ implements them): the present path's
 * screenshot request and its counters, the on-screen text layer's image, synthetic host
 * input pushed into the event queue, the host pause stack, the menu host's state and the
 * save-state menu's state and picture, the disc tray, the game menu and load acceleration. */
#ifndef VDZ_DEBUG_SEAMS_FRONTEND_H
#define VDZ_DEBUG_SEAMS_FRONTEND_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/seam_entry.h"

PSX_BEGIN_DECLS

/* 1 when the next presented image will be written to path; 0 headless, under Vulkan or
 * for an empty path. */
PSX_EXPORT int present_shot_request(const char* path);
PSX_EXPORT uint32_t present_shot_seq(void);
PSX_EXPORT int present_shot_ok(void);
/* The text layer's ARGB32 image (row stride = width); 0 when nothing is shown. */
PSX_EXPORT int host_osd_image(const uint32_t** pixels, int* width, int* height);

/* One key (by SDL key name), gamepad button (by SDL button name) or mouse event into the
 * host's event queue, handled at the host frame's next event pass; 1 when queued. The mouse
 * push is a motion to (x, y), then a left click, or with wheel non-zero one wheel event. */
PSX_EXPORT int psx_debug_push_host_key(const char* key_name, int down, uint16_t modifiers);
PSX_EXPORT int psx_debug_push_host_button(const char* button_name, int down);
PSX_EXPORT int psx_debug_push_host_mouse(int wheel, float x, float y);
/* The host pause stack (at most 8): a push answers 1, or 0 when refused. */
PSX_EXPORT int psx_host_pause_push(const char* reason);
PSX_EXPORT void psx_host_pause_pop(void);
PSX_EXPORT int psx_host_pause_depth(void);
/* The top reason removed and "debug" pushed again `frames` host frames on; 0 when refused. */
PSX_EXPORT int psx_host_pause_step(int frames);
/* The in-game menu host's state as bare JSON members; the length written. */
PSX_EXPORT int psx_debug_menu_host_json(char* buffer, size_t size);
/* The save-state menu: open, selected slot, whether an unavailable text is set; and its
 * 640 x 480 ARGB panel while open (else 0). */
PSX_EXPORT void psx_savestate_menu_get_state(int* open, int* selected, int* unavailable);
PSX_EXPORT int psx_savestate_menu_overlay_image(const uint32_t** pixels, int* width, int* height);

/* The disc tray and the host's game menu (frontend/session/disc_tray.h,
 * frontend/menus/game_menu.h). */
PSX_EXPORT int psx_disc_tray_disc_count(void);
PSX_EXPORT int psx_disc_tray_mounted_disc(void);
PSX_EXPORT const char* psx_disc_tray_disc_path(int disc);
PSX_EXPORT int psx_disc_tray_cycle(int disc, int origin);
PSX_EXPORT int psx_runtime_menu_open(void);
PSX_EXPORT void psx_runtime_menu_close(void);
PSX_EXPORT int psx_runtime_menu_is_open(void);
PSX_EXPORT int psx_runtime_menu_input(int input, int repeat);
PSX_EXPORT int psx_runtime_menu_select_disc(int disc);
PSX_EXPORT int psx_runtime_menu_selected_disc(void);
PSX_EXPORT int psx_runtime_menu_insert(void);
/* The tray log's count and the newest event's result (0 without one). */
PSX_EXPORT uint64_t psx_debug_disc_tray_total(int* last_result);
/* "total" and "events" (the newest up to 32, oldest first) as bare JSON members; the
 * length written, the text always ended inside size. */
PSX_EXPORT int psx_debug_disc_tray_log_json(char* buffer, size_t size);
/* "total" and "edges" (the newest count load transitions still held, oldest first) as
 * bare JSON members. */
PSX_EXPORT int psx_debug_load_transitions_json(char* buffer, size_t size, int count);
/* The host's audio stream: 1 while active; fill and target in ms, the rate correction. */
PSX_EXPORT int32_t psx_audio_out_stats(double* fill_ms, double* target_ms, uint64_t* underruns,
                                       uint64_t* overflow_drops, double* correction, int32_t* legacy,
                                       int32_t* host_rate);
/* Load acceleration and its sound sink. */
PSX_EXPORT extern int32_t g_turbo_loads_enabled;
PSX_EXPORT extern uint64_t g_turbo_loads_frames;
PSX_EXPORT extern int32_t g_turbo_audio_sink_enabled;
PSX_EXPORT extern int32_t g_turbo_audio_sink_active;
PSX_EXPORT extern uint64_t g_turbo_audio_sink_frames;

/* The host's FMV skip settings and the active configuration's path ("(null)" when none);
 * null outputs are skipped. */
PSX_EXPORT void debug_get_fmv_config(int* auto_skip, uint32_t* total_table, uint32_t* movie_id, int* no_xa_hold,
                                     const char** config_path);

/* The guest stack profile as one JSON object; the length written. */
PSX_EXPORT int stack_profile_json(char* buffer, size_t size);

/* The presentation the screen commands steer: scanlines, native-wide rendering, the
 * display aspect (1 when accepted) and the window size (1 when resized). */
PSX_EXPORT void psx_video_set_scanlines(int on, float strength);
PSX_EXPORT int psx_video_get_scanlines(float* strength);
PSX_EXPORT void psx_ws_set_native_wide(int on);
PSX_EXPORT int psx_ws_get_native_wide(void);
PSX_EXPORT int psx_debug_display_aspect(uint32_t width, uint32_t height, int adaptive);
PSX_EXPORT int psx_debug_window_size(int width, int height);
/* Present ring record index as 14 words: frame, kind, out width, source width, source
 * height, game mode, native 4:3, wide fallback, frames since tag (signed), native-wide
 * extra, GTE vertices, overhead primitives, backdrop veto, 0. 0 when not held. */
PSX_EXPORT uint64_t present_ring_total(void);
PSX_EXPORT int psx_debug_present_ring_words(uint64_t index, int32_t out[14]);

/* 1 when a mod controller source feeds the player (0 based). */
PSX_EXPORT int psx_debug_mod_controller_source(int player);

/* Video settings (frontend/video/video_debug_reads.cpp). The set applies the current
 * record with the given values live: restart bits, resolution and supersample applied,
 * then the applied resolution, supersample, live flag and pending restart. */
PSX_EXPORT int psx_debug_video_set(int has_resolution, int32_t resolution, int has_supersample, int32_t supersample,
                                   int32_t out[7]);
/* In order: dynamic, level, floor, alloc_scale, backend number, preset, reference_lines,
 * requested_scale, effective_scale, texture_filter, internal_lines, gl, gl_max_dim,
 * gl_max_scale, gl_swap_interval, gl_clamp_reason, gl_alloc_retries, gl_budget_mib,
 * fbo_w, fbo_h, hidpi_window, window_w, window_h, drawable_w, drawable_h, display_x,
 * display_y, display_w, display_h, hr_scale, windowed, hires_window_x, hires_window_w,
 * hires_fbo_w, hires_fbo_h, hires_window_grows, hires_window_tiles, hires_window_mib. */
#define PSX_DEBUG_VIDEO_INFO_WORDS 38
PSX_EXPORT void psx_debug_video_info(int32_t out[PSX_DEBUG_VIDEO_INFO_WORDS]);
PSX_EXPORT int psx_display_timing_json(char* buffer, size_t size);
PSX_EXPORT int psx_dynres_force(int level);
PSX_EXPORT int psx_dynres_status_json(char* buffer, size_t size);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Writes nothing but the ended empty text: the idle answer of a JSON member writer. */
int seam_no_json(char* buffer, size_t size);
int seam_no_json_count(char* buffer, size_t size, int count);

/* The debug commands' calls into the front end, through this table rather than the names
 * so the debug layer links without the front end. frontend/debug_seams.cpp fills it at
 * start-up; until then every entry answers as with no host: nothing queued, no menu, no
 * disc, no picture, empty JSON, the load-acceleration switches off. */
struct DebugFrontendSeams {
    PSX_SEAM(present_shot_request);
    PSX_SEAM(present_shot_seq);
    PSX_SEAM(present_shot_ok);
    PSX_SEAM(host_osd_image);
    PSX_SEAM(psx_debug_push_host_key);
    PSX_SEAM(psx_debug_push_host_button);
    PSX_SEAM(psx_debug_push_host_mouse);
    PSX_SEAM(psx_host_pause_push);
    PSX_SEAM(psx_host_pause_pop);
    PSX_SEAM(psx_host_pause_depth);
    PSX_SEAM(psx_host_pause_step);
    decltype(&::psx_debug_menu_host_json) psx_debug_menu_host_json = seam_no_json;
    PSX_SEAM(psx_savestate_menu_get_state);
    PSX_SEAM(psx_savestate_menu_overlay_image);
    PSX_SEAM(psx_disc_tray_disc_count);
    PSX_SEAM(psx_disc_tray_mounted_disc);
    PSX_SEAM(psx_disc_tray_disc_path);
    PSX_SEAM(psx_disc_tray_cycle);
    PSX_SEAM(psx_runtime_menu_open);
    PSX_SEAM(psx_runtime_menu_close);
    PSX_SEAM(psx_runtime_menu_is_open);
    PSX_SEAM(psx_runtime_menu_input);
    PSX_SEAM(psx_runtime_menu_select_disc);
    PSX_SEAM(psx_runtime_menu_selected_disc);
    PSX_SEAM(psx_runtime_menu_insert);
    PSX_SEAM(psx_debug_disc_tray_total);
    decltype(&::psx_debug_disc_tray_log_json) psx_debug_disc_tray_log_json = seam_no_json;
    PSX_SEAM(psx_audio_out_stats);
    PSX_SEAM(debug_get_fmv_config);
    decltype(&::stack_profile_json) stack_profile_json = seam_no_json;
    PSX_SEAM(psx_video_set_scanlines);
    PSX_SEAM(psx_video_get_scanlines);
    PSX_SEAM(psx_ws_set_native_wide);
    PSX_SEAM(psx_ws_get_native_wide);
    PSX_SEAM(psx_debug_display_aspect);
    PSX_SEAM(psx_debug_window_size);
    PSX_SEAM(present_ring_total);
    PSX_SEAM(psx_debug_present_ring_words);
    PSX_SEAM(psx_debug_mod_controller_source);
    PSX_SEAM(psx_debug_video_set);
    PSX_SEAM(psx_debug_video_info);
    decltype(&::psx_display_timing_json) psx_display_timing_json = seam_no_json;
    PSX_SEAM(psx_dynres_force);
    decltype(&::psx_dynres_status_json) psx_dynres_status_json = seam_no_json;
    decltype(&::psx_debug_load_transitions_json) psx_debug_load_transitions_json = seam_no_json_count;
    /* The load-acceleration switches and counts the commands read and set. */
    int32_t* turbo_loads_enabled;
    uint64_t* turbo_loads_frames;
    int32_t* turbo_audio_sink_enabled;
    int32_t* turbo_audio_sink_active;
    uint64_t* turbo_audio_sink_frames;
};
extern DebugFrontendSeams debug_frontend_seams;
} // namespace psx
#endif

#endif
