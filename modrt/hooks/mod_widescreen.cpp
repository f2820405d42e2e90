/*
 * Hands widescreen calls from plugins straight to the enhancement, with arguments and results
 * unchanged and no state kept here. Unlike the SPU forwards, these do not test the host output
 * scope themselves.
 */
#include "modrt/hooks/mod_widescreen.h"

#include "modrt/plan/mod_runtime.h"

#include "enhance/backdrop.h"
#include "enhance/role_tags.h"
#include "enhance/widescreen.h"

extern "C" {

int32_t psx_mod_widescreen_x_margin(void) { return psx_ws_x_margin(); }
// Reads the configured reveal, a separate source from the margin above, so the two values need not
// agree.
int32_t psx_mod_widescreen_view_x_margin(void) { return gpu_ws_configured_x_reveal(); }
void psx_mod_set_widescreen_view_anchor(int on, int anchor) { gpu_ws_set_manual_view_anchor(on, anchor); }
void psx_mod_set_gte_sxy_tracking(int on) { gpu_ws_set_gte_sxy_tracking(on); }
int psx_mod_gte_sxy_recent(int x, int y) { return gpu_ws_gte_sxy_recent(x, y); }
// The plain and projected forms go to different tagging functions and are not interchangeable,
// although their arguments are the same.
void psx_mod_anchor_hud_primitive(uint32_t node, int anchor) { gpu_ws_tag_hud_prim(node, anchor); }
void psx_mod_anchor_hud_primitive_projected(uint32_t node, int anchor) { gpu_ws_tag_hud_prim_projected(node, anchor); }
void psx_mod_tag_hud_primitive(uint32_t node, int hud) { gpu_ws_tag_hud_primitive(node, hud); }
void psx_mod_tag_world_primitive(uint32_t node, int world) { gpu_ws_tag_world_primitive(node, world); }
void psx_mod_tag_screen_mask_quad(uint32_t node, int role) { gpu_ws_tag_screen_mask_quad(node, role); }
void psx_mod_tag_radial_screen_mask_quad(uint32_t node, int role, float radius) {
    gpu_ws_tag_radial_screen_mask_quad(node, role, radius);
}
void psx_mod_tag_feedback_rect(uint32_t node, int role) { gpu_ws_tag_feedback_rect(node, role); }
void psx_mod_set_adaptive_backdrop_preload(int on) { gpu_ws_set_adaptive_backdrop_preload(on); }

} // extern "C"
