/*
 * Builds the interpreter's table of widescreen callbacks and installs it in one assignment. The
 * table mixes tests, which mostly stay null while their site list is empty or their detection is
 * off, with calculations, which are mostly set whatever the lists hold. Small adapters convert
 * between the unsigned register words of the hooks and the signed parameters of the enhancement
 * functions. The table is a snapshot: a list or switch must be changed first and the refresh
 * called after it, or the interpreter goes on with the earlier choice.
 */
#include "enhance/interpreter_hooks.h"

#include "enhance/backdrop.h"
#include "enhance/bg2d_stream.h"
#include "enhance/cull_evaluations.h"
#include "enhance/cull_sites.h"
#include "enhance/view_cone.h"
#include "enhance/widescreen.h"
#include "machine/cpu/sites/widescreen_sites.h"

namespace psx::ws {

namespace {

// Both results have the type Fn, so this works for any function pointer type and keeps the
// signature checked by the compiler. Null stands for "no hook".
template <typename Fn>
Fn when(bool on, Fn fn) {
    return on ? fn : nullptr;
}

// Only the low half of the register is the coordinate, and it is signed: 0x0001FFF0 gives 0xFFF0,
// which is passed on as -16.
uint32_t backdrop_x_half(uint32_t value) {
    return static_cast<uint32_t>(psx_ws_backdrop_x(static_cast<int16_t>(value & 0xFFFFu)));
}
uint32_t backdrop_value(uint32_t value, int second_kind, int32_t magnitude) {
    return static_cast<uint32_t>(psx_ws_backdrop_value(static_cast<int32_t>(value), second_kind, magnitude));
}
// The last two registers travel as one 64-bit value, s4 in the high half and s0 in the low: s4 = 1
// and s0 = 2 give 0x0000000100000002. Widening s4 before the shift is needed, since shifting a
// 32-bit value by 32 is undefined.
void backdrop_ring_note(uint32_t pc, uint32_t kind, int32_t magnitude, uint32_t old_value, uint32_t new_value,
                        int32_t index, uint32_t scratch_half, uint32_t byte, uint32_t s0, uint32_t s4) {
    psx_ws_backdrop_ring_note(pc, kind, magnitude, static_cast<int32_t>(old_value), static_cast<int32_t>(new_value),
                              index, static_cast<int32_t>(scratch_half), static_cast<int32_t>(byte),
                              (uint64_t{s4} << 32) | s0);
}

} // namespace

void refresh_interpreter_hooks() {
    // Starting from an all-null table means a hook whose condition no longer holds is dropped
    // without any code to clear it.
    PsxWidescreenHooks h = {};
    const bool auto_cull = auto_screen_x();
    h.auto_cull_on = when(auto_cull, &psx_ws_auto_cull_on);
    // These three are set even when the automatic detection is off; only the switch test above
    // depends on it.
    h.func_has_screen_cull = &psx_ws_func_has_screen_cull;
    h.cull_bltz_at = &psx_ws_cull_bltz_at;
    h.is_cull_w_imm = &psx_ws_is_cull_w_imm;

    h.is_cull_bltz_site = when(has_sites(SiteList::Bltz), &psx_ws_is_cull_bltz_site);
    h.is_cull_screen_x_site = when(has_sites(SiteList::ScreenX), &psx_ws_is_cull_screen_x_site);
    h.is_cull_branch_keep_site = when(has_sites(SiteList::BranchKeep), &psx_ws_is_cull_branch_keep_site);
    h.is_cull_bgez_site = when(has_sites(SiteList::Bgez), &psx_ws_is_cull_bgez_site);
    h.is_cull_clip_edge_x_load_site = when(has_sites(SiteList::ClipEdgeLoad), &psx_ws_is_cull_clip_edge_x_load_site);
    h.is_backdrop_site = when(has_sites(SiteList::BackdropX), &psx_ws_is_backdrop_site);
    h.is_cull_bias_site = when(has_sites(SiteList::Bias), &psx_ws_is_cull_bias_site);
    h.is_cull_bias_lower_site = when(has_sites(SiteList::BiasLower), &psx_ws_is_cull_bias_lower_site);
    h.is_cull_slti_site = when(has_sites(SiteList::Slti), &psx_ws_is_cull_slti_site);
    h.is_cull_slti_lower_site = when(has_sites(SiteList::SltiLower), &psx_ws_is_cull_slti_lower_site);
    h.is_cull_range_site = when(has_sites(SiteList::Range), &psx_ws_is_cull_range_site);
    h.is_cull_negsub_site = when(has_sites(SiteList::Negsub), &psx_ws_is_cull_negsub_site);
    h.is_cull_vxrange_site = when(has_sites(SiteList::Vxrange), &psx_ws_is_cull_vxrange_site);
    h.is_cull_depth_site = when(has_sites(SiteList::Depth), &psx_ws_is_cull_depth_site);
    h.is_cull_plane_nx_site = when(has_sites(SiteList::PlaneNx), &psx_ws_is_cull_plane_nx_site);
    h.is_cull_xclip_load_site = when(has_sites(SiteList::XclipLoad), &psx_ws_is_cull_xclip_load_site);
    h.is_local_viewport_width_site =
        when(has_sites(SiteList::LocalViewportWidth), &psx_ws_is_local_viewport_width_site);
    h.is_signed_x_bound_site = when(has_sites(SiteList::SignedXBound), &psx_ws_is_signed_x_bound_site);

    h.masked_reject_site = when(has_sites(SiteList::MaskedReject), &psx_ws_masked_reject_site);
    h.nclip_branch = when(has_sites(SiteList::Nclip), &psx_ws_nclip_branch);
    // Angle and aspect cone sites have queries of their own instead of a SiteList value, so a
    // change to the enum does not reach these two.
    h.angle_site = when(has_angle_sites(), &psx_ws_angle_site);
    h.aspect_cone_site = when(has_aspect_cone_sites(), &psx_ws_aspect_cone_site);
    h.cull_keep_site = when(has_sites(SiteList::Keep), &psx_ws_cull_keep_site);
    h.cull_scale_site = when(has_sites(SiteList::Scale), &psx_ws_cull_scale_site);
    h.cull_packed_x_site = when(has_sites(SiteList::PackedX), &psx_ws_cull_packed_x_site);
    h.sxy_cull_vertex_reg = when(has_sites(SiteList::Sxy), &psx_ws_sxy_cull_vertex_reg);

    h.backdrop_preload = when(auto_backdrop(), &psx_ws_backdrop_preload);
    h.backdrop_value = &backdrop_value;
    h.backdrop_ring_note = &backdrop_ring_note;
    h.backdrop_x = &backdrop_x_half;

    // The calculations need no condition of their own here, so they are set even when every list
    // is empty.
    h.cull_bltz = &psx_ws_cull_bltz;
    h.cull_bltz_hi = &psx_ws_cull_bltz_hi;
    h.cull_bgez = &psx_ws_cull_bgez;
    h.cull_slti = &psx_ws_cull_slti;
    h.cull_slti_lower = &psx_ws_cull_slti_lower;
    h.cull_sltiu = &psx_ws_cull_sltiu;
    h.cull_sltu_band = &psx_ws_cull_sltu_band;
    h.cull_vxrange = &psx_ws_cull_vxrange;
    h.cull_lui_hi = &psx_ws_cull_lui_hi;
    h.cull_sxy_and = &psx_ws_cull_sxy_and;
    h.clip_edge_x = &psx_ws_clip_edge_x;
    h.clip_edge_width = &psx_ws_clip_edge_width;
    h.screen_x_bound = &psx_ws_screen_x_bound;
    h.player_x_bound = &psx_ws_player_x_bound;
    h.depth_bound = &psx_ws_depth_bound;
    h.plane_nx = &psx_ws_plane_nx;
    h.xclip_bound = &psx_ws_xclip_bound;
    h.local_viewport_width = &psx_ws_local_viewport_width;
    h.activation_margin = &psx_ws_activation_margin;
    h.x_margin = &psx_ws_x_margin;
    h.bg2d_site = when(bg2d_has_sites(), &bg2d_site);

    // The global keeps its previous hooks until this point, so none of the queries above runs
    // against a half-filled table.
    g_psx_ws_hooks = h;
    // Must follow the assignment, so that whatever reacts to the change finds the new table.
    ws_site_hooks_changed();
}

} // namespace psx::ws
