#include "enhance/widescreen.h"

#include "gpu/correction_switches.h"
#include "gpu/display_state.h"

namespace {
struct WidescreenConfig {
    uint32_t arena_base = 0;
    uint32_t arena_size = 0;
    bool precise_nclip = false;
};
WidescreenConfig s_ws;
} // namespace

namespace psx::ws {
int mode() { return GPU_WS_MODE_OFF; }
Bg2dArena bg2d_arena() { return {s_ws.arena_base, s_ws.arena_size}; }
uint32_t bg2d_layer_generation() { return 0; }
bool view_anchor_configured() { return false; }
bool clear_reveal() { return false; }
bool netplay_local_viewport() { return false; }
bool precise_nclip() { return s_ws.precise_nclip; }
void squash_ratio(int32_t* n, int32_t* d) {
    *n = 1;
    *d = 1;
}
bool in_left_hud_packet_range(uint32_t) { return false; }
const WsUiPrepassItem* ui_prepass_find(uint32_t) { return nullptr; }
} // namespace psx::ws

extern "C" {

WsViewSample ws_view_sample = {{0, 0, 0, 0, 0}, -1};

void gpu_ws_bg2d_set_host_arena(uint32_t address, uint32_t size) {
    s_ws.arena_base = address & 0x1FFFFFFFu;
    s_ws.arena_size = ((address & 31u) != 0 || size < 32) ? 0 : size;
}

void gpu_ws_set_precise_nclip(int on) {
    s_ws.precise_nclip = on != 0;
    gpu_pgxp_rederive_enable();
}

// Widescreen off: every frame is presented at 4:3 and no packet has a role.
int gpu_ws_present_native_43(void) { return 1; }
// Exact NCLIP signs need a widened picture; with widescreen off the X margin is 0.
int gpu_ws_precise_nclip_enabled(void) { return 0; }
int psx_ws_prim_in_backdrop(int) { return 0; }
int psx_ws_prim_is_tagged(void) { return 0; }
int ws_tagged_world_primitive(void) { return 0; }
int32_t ws_nw_configured_offset(void) { return 0; }
int ws_local_viewport_layout(int32_t*, int32_t*, int32_t*, int32_t*) { return 0; }
int32_t ws_disp_w(void) {
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    return info.width ? info.width : 320;
}
int32_t ws_disp_x(void) { return 0; }
int ws_view_enabled(void) { return 0; }
int ws_vertical_split_active(void) { return 0; }

void ws_nw_sync_target(int) {}
void text_xlate_vram_upload(int, int, int, int) {}

void gpu_ws_prepass_linked_list(uint32_t) {}
void gpu_ws_validate_linked_list_header(uint32_t, uint32_t) {}
void gpu_ws_validate_linked_list_node(uint32_t, uint32_t) {}

} // extern "C"

// Start-up's widescreen configuration: accepted without effect until the widescreen
// layer keeps it.
extern "C" {
void gpu_ws_set_local_viewport_width_sites(const uint32_t*, int) {}
void gpu_ws_set_local_viewport_native_wide(int) {}
void gpu_ws_set_auto_ui_squash(int) {}
void gpu_ws_set_auto_ui_in_place(int) {}
void gpu_ws_set_auto_ui_proportional(int) {}
void gpu_ws_set_full_2d(int) {}
void gpu_ws_bg2d_configure(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void gpu_ws_set_gte_game_mode(int) {}
void gpu_ws_set_gameplay_state_gate(uint32_t, const uint32_t*, int) {}
void gpu_ws_set_nw_hud_corners(int) {}
void gpu_ws_set_nw_left_hud_packet_range(uint32_t, uint32_t) {}
void gpu_ws_set_nw_backdrop(int) {}
void gpu_ws_set_nw_flat_backdrop(int) {}
void gpu_ws_set_nw_phase_backdrop(int) {}
void gpu_ws_set_nw_textured_edges(int, int) {}
void gpu_ws_set_signed_x_bound_sites(const uint32_t*, const uint32_t*, int) {}
void gpu_ws_set_clear_reveal(int) {}
void gpu_ws_set_cull_guard_pixels(int) {}
void gpu_ws_set_activation_guard_pixels(int) {}
void gpu_ws_set_explicit_cull_sites(const uint32_t*, int, const uint32_t*, int, const uint32_t*, int) {}
void gpu_ws_set_slti_lower_cull_sites(const uint32_t*, int) {}
void gpu_ws_set_bias_lower_cull_sites(const uint32_t*, int) {}
void gpu_ws_set_negsub_cull_sites(const uint32_t*, int) {}
void gpu_ws_set_vxrange_cull_sites(const uint32_t*, int) {}
void gpu_ws_set_depth_cull_sites(const uint32_t*, int) {}
void gpu_ws_set_plane_nx_sites(const uint32_t*, int) {}
void gpu_ws_set_xclip_load_sites(const uint32_t*, int) {}
void gpu_ws_set_branch_cull_sites(const uint32_t*, int, const uint32_t*, int, const uint32_t*, int) {}
void gpu_ws_set_clip_edge_x_load_sites(const uint32_t*, int, int) {}
void gpu_ws_set_cull_keep_sites(const uint32_t*, const uint32_t*, const uint32_t*, int) {}
void gpu_ws_set_sxy_cull_sites(const uint32_t*, const uint32_t*, const uint32_t*, const uint32_t*, const uint32_t*,
                               const uint32_t*, int) {}
void gpu_ws_set_packed_x_sites(const uint32_t*, const uint32_t*, int) {}
void gpu_ws_set_masked_reject_sites(const uint32_t*, const uint32_t*, const uint32_t*, int) {}
void gpu_ws_set_cull_scale_sites(const uint32_t*, const uint32_t*, const uint32_t*, const int32_t*, int) {}
void gpu_ws_set_angle_sites(const uint32_t*, const uint32_t*, int) {}
void gpu_ws_set_aspect_cone(const uint32_t*, const uint32_t*, const int32_t*, const int32_t*, const int32_t*,
                            const int32_t*, const int32_t*, const uint8_t*, int, uint32_t, const uint32_t*, uint32_t,
                            uint32_t, uint32_t, const uint32_t*, const uint32_t*, const uint32_t*) {}
void gpu_ws_set_auto_hooks(int, int) {}
void gpu_ws_set_cull_screen_x_sites(const uint32_t*, int) {}
void gpu_ws_set_cull_imms(const uint32_t*, int, const uint32_t*, int) {}
void psx_ws_set_backdrop_sites(const uint32_t*, int) {}
void text_xlate_init(const char*, const char*) {}
} // extern "C"
