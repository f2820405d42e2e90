// Hands compiled-code hosting the calls it makes through its seam table, as the program (or
// a test program linking this layer) starts.
#include "codegen/seams/enhance.h"

namespace {
const bool filled = [] {
    psx::CodegenEnhanceSeams& s = psx::codegen_enhance_seams;
    s.psx_ws_backdrop_x = psx_ws_backdrop_x;
    s.psx_ws_x_margin = psx_ws_x_margin;
    s.psx_ws_sprite_tag = psx_ws_sprite_tag;
    s.psx_ws_backdrop_value = psx_ws_backdrop_value;
    s.psx_ws_player_x_bound = psx_ws_player_x_bound;
    s.psx_ws_depth_bound = psx_ws_depth_bound;
    s.psx_ws_plane_nx = psx_ws_plane_nx;
    s.psx_ws_xclip_bound = psx_ws_xclip_bound;
    s.psx_ws_cull_keep_result = psx_ws_cull_keep_result;
    s.psx_ws_aspect_cone_result = psx_ws_aspect_cone_result;
    s.psx_ws_angle_widen = psx_ws_angle_widen;
    s.psx_ws_screen_x_bound = psx_ws_screen_x_bound;
    s.psx_ws_masked_reject = psx_ws_masked_reject;
    s.psx_ws_nclip_branch = psx_ws_nclip_branch;
    s.psx_ws_cull_scale = psx_ws_cull_scale;
    s.text_xlate_hooks_active = text_xlate_hooks_active;
    return true;
}();
} // namespace
