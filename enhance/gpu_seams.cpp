// Hands the GPU the enhancement calls it makes through its seam table, as the program (or
// a test program linking this layer) starts.
#include "gpu/seams/enhance.h"

namespace {
// The constant exists only to run this lambda once, while the program's namespace-scope objects
// are initialised. C++ leaves the order between source files open, so an initialiser in another
// file must not count on the table being filled yet.
const bool filled = [] {
    // A reference, so each assignment below goes straight into the shared table; a copy here would
    // leave the table unfilled.
    psx::GpuEnhanceSeams& s = psx::gpu_enhance_seams;
    s.psx_ws_prim_in_backdrop = psx_ws_prim_in_backdrop;
    s.psx_ws_prim_is_tagged = psx_ws_prim_is_tagged;
    s.ws_tagged_world_primitive = ws_tagged_world_primitive;
    s.ws_nw_configured_offset = ws_nw_configured_offset;
    s.ws_local_viewport_layout = ws_local_viewport_layout;
    s.ws_disp_x = ws_disp_x;
    s.ws_view_enabled = ws_view_enabled;
    s.ws_vertical_split_active = ws_vertical_split_active;
    s.psx_ws_x_margin = psx_ws_x_margin;
    s.ws_nw_sync_target = ws_nw_sync_target;
    s.gpu_ws_reset_scene_stamps = gpu_ws_reset_scene_stamps;
    s.gpu_ws_forget_background_tags = gpu_ws_forget_background_tags;
    s.text_xlate_vram_upload = text_xlate_vram_upload;
    s.gpu_ws_prepass_linked_list = gpu_ws_prepass_linked_list;
    s.gpu_ws_validate_linked_list_header = gpu_ws_validate_linked_list_header;
    s.gpu_ws_validate_linked_list_node = gpu_ws_validate_linked_list_node;
    s.ws_disp_w = ws_disp_w;
    // From here on the functions come from psx::ws and need the qualifier; the ones above are
    // found by their plain global names.
    s.mode = psx::ws::mode;
    s.bg2d_arena = psx::ws::bg2d_arena;
    s.bg2d_layer_generation = psx::ws::bg2d_layer_generation;
    s.view_anchor_configured = psx::ws::view_anchor_configured;
    s.clear_reveal = psx::ws::clear_reveal;
    s.netplay_local_viewport = psx::ws::netplay_local_viewport;
    s.precise_nclip = psx::ws::precise_nclip;
    s.in_left_hud_packet_range = psx::ws::in_left_hud_packet_range;
    s.ui_prepass_find = psx::ws::ui_prepass_find;
    s.ui_prepass_discard_stale = psx::ws::ui_prepass_discard_stale;
    s.ui_prepass_restore = psx::ws::ui_prepass_restore;
    s.squash_ratio = psx::ws::squash_ratio;
    s.ui_prepass_save = psx::ws::ui_prepass_save;
    s.switches = psx::ws::switches;
    s.view_range = psx::ws::view_range;
    s.tag_counters = psx::ws::tag_counters;
    s.view_sample = &ws_view_sample;
    // The table takes the addresses, not the values at start-up, so a later change to either
    // setting is seen through the pointer.
    s.bd_stretch_on = &g_ws_bd_stretch_on;
    s.bd_stretch_pct = &g_ws_bd_stretch_pct;
    // The value carries no information; it only gives the lambda something to initialise the bool
    // with.
    return true;
}();
} // namespace
