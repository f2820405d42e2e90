/* The widescreen part of the mod interface: native plugins read the margins, anchor the
 * view, track the GTE's screen positions and tag their packets through these forwards to
 * the enhancement (enhance/widescreen.h, role_tags.h). */
#ifndef VDZ_MODRT_MOD_WIDESCREEN_H
#define VDZ_MODRT_MOD_WIDESCREEN_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT int32_t psx_mod_widescreen_x_margin(void);
PSX_EXPORT int32_t psx_mod_widescreen_view_x_margin(void);
PSX_EXPORT void psx_mod_set_widescreen_view_anchor(int on, int anchor);
PSX_EXPORT void psx_mod_set_gte_sxy_tracking(int on);
PSX_EXPORT int psx_mod_gte_sxy_recent(int x, int y);
PSX_EXPORT void psx_mod_anchor_hud_primitive(uint32_t node, int anchor);
PSX_EXPORT void psx_mod_anchor_hud_primitive_projected(uint32_t node, int anchor);
PSX_EXPORT void psx_mod_tag_hud_primitive(uint32_t node, int hud);
PSX_EXPORT void psx_mod_tag_world_primitive(uint32_t node, int world);
PSX_EXPORT void psx_mod_tag_screen_mask_quad(uint32_t node, int role);
PSX_EXPORT void psx_mod_tag_radial_screen_mask_quad(uint32_t node, int role, float radius);
PSX_EXPORT void psx_mod_tag_feedback_rect(uint32_t node, int role);

PSX_END_DECLS

#endif
