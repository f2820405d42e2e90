// Hands the debug commands the front-end calls they make through their seam table, as the
// program (or a test program linking this layer) starts.
#include "debug/seams/frontend.h"

namespace {
const bool filled = [] {
    psx::DebugFrontendSeams& s = psx::debug_frontend_seams;
    s.present_shot_request = present_shot_request;
    s.present_shot_seq = present_shot_seq;
    s.present_shot_ok = present_shot_ok;
    s.host_osd_image = host_osd_image;
    s.psx_debug_push_host_key = psx_debug_push_host_key;
    s.psx_debug_push_host_button = psx_debug_push_host_button;
    s.psx_debug_push_host_mouse = psx_debug_push_host_mouse;
    s.psx_host_pause_push = psx_host_pause_push;
    s.psx_host_pause_pop = psx_host_pause_pop;
    s.psx_host_pause_depth = psx_host_pause_depth;
    s.psx_host_pause_step = psx_host_pause_step;
    s.psx_savestate_menu_get_state = psx_savestate_menu_get_state;
    s.psx_savestate_menu_overlay_image = psx_savestate_menu_overlay_image;
    s.psx_disc_tray_disc_count = psx_disc_tray_disc_count;
    s.psx_disc_tray_mounted_disc = psx_disc_tray_mounted_disc;
    s.psx_disc_tray_disc_path = psx_disc_tray_disc_path;
    s.psx_disc_tray_cycle = psx_disc_tray_cycle;
    s.psx_runtime_menu_open = psx_runtime_menu_open;
    s.psx_runtime_menu_close = psx_runtime_menu_close;
    s.psx_runtime_menu_is_open = psx_runtime_menu_is_open;
    s.psx_runtime_menu_input = psx_runtime_menu_input;
    s.psx_runtime_menu_select_disc = psx_runtime_menu_select_disc;
    s.psx_runtime_menu_selected_disc = psx_runtime_menu_selected_disc;
    s.psx_runtime_menu_insert = psx_runtime_menu_insert;
    s.psx_debug_disc_tray_total = psx_debug_disc_tray_total;
    s.psx_audio_out_stats = psx_audio_out_stats;
    s.debug_get_fmv_config = debug_get_fmv_config;
    s.psx_video_set_scanlines = psx_video_set_scanlines;
    s.psx_video_get_scanlines = psx_video_get_scanlines;
    s.psx_ws_set_native_wide = psx_ws_set_native_wide;
    s.psx_ws_get_native_wide = psx_ws_get_native_wide;
    s.psx_debug_display_aspect = psx_debug_display_aspect;
    s.psx_debug_window_size = psx_debug_window_size;
    s.present_ring_total = present_ring_total;
    s.psx_debug_present_ring_words = psx_debug_present_ring_words;
    s.psx_debug_mod_controller_source = psx_debug_mod_controller_source;
    s.psx_debug_video_set = psx_debug_video_set;
    s.psx_debug_video_info = psx_debug_video_info;
    s.psx_dynres_force = psx_dynres_force;
    s.psx_debug_menu_host_json = psx_debug_menu_host_json;
    s.psx_debug_disc_tray_log_json = psx_debug_disc_tray_log_json;
    s.stack_profile_json = stack_profile_json;
    s.psx_display_timing_json = psx_display_timing_json;
    s.psx_dynres_status_json = psx_dynres_status_json;
    s.psx_debug_load_transitions_json = psx_debug_load_transitions_json;
    s.turbo_loads_enabled = &g_turbo_loads_enabled;
    s.turbo_loads_frames = &g_turbo_loads_frames;
    s.turbo_audio_sink_enabled = &g_turbo_audio_sink_enabled;
    s.turbo_audio_sink_active = &g_turbo_audio_sink_active;
    s.turbo_audio_sink_frames = &g_turbo_audio_sink_frames;
    return true;
}();
} // namespace
