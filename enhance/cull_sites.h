/* The widescreen cull sites: the guest instructions, listed by the title's configuration,
 * whose screen-edge tests are replaced by widened ones. Every address is kept and tested
 * physical (29 bits), so the KUSEG, KSEG0 and KSEG1 forms of one site are one site. The
 * setters are declared with the rest of start-up's widescreen configuration
 * (enhance/widescreen.h); the interpreter reaches the tests through its site hooks. */
#ifndef VDZ_ENHANCE_CULL_SITES_H
#define VDZ_ENHANCE_CULL_SITES_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Membership of the sorted site lists (binary search) and the short lists. */
PSX_EXPORT int psx_ws_is_cull_screen_x_site(uint32_t pc);
PSX_EXPORT int psx_ws_is_cull_bias_site(uint32_t pc);
PSX_EXPORT int psx_ws_is_cull_bias_lower_site(uint32_t pc);
PSX_EXPORT int psx_ws_is_cull_slti_site(uint32_t pc);
PSX_EXPORT int psx_ws_is_cull_slti_lower_site(uint32_t pc);
PSX_EXPORT int psx_ws_is_cull_range_site(uint32_t pc);
PSX_EXPORT int psx_ws_is_cull_negsub_site(uint32_t pc);
PSX_EXPORT int psx_ws_is_cull_vxrange_site(uint32_t pc);
PSX_EXPORT int psx_ws_is_cull_depth_site(uint32_t pc);
PSX_EXPORT int psx_ws_is_cull_plane_nx_site(uint32_t pc);
PSX_EXPORT int psx_ws_is_cull_xclip_load_site(uint32_t pc);
PSX_EXPORT int psx_ws_is_cull_bltz_site(uint32_t pc);
PSX_EXPORT int psx_ws_is_cull_bgez_site(uint32_t pc);
PSX_EXPORT int psx_ws_is_cull_branch_keep_site(uint32_t pc);
PSX_EXPORT int psx_ws_is_cull_clip_edge_x_load_site(uint32_t pc);
PSX_EXPORT int psx_ws_is_local_viewport_width_site(uint32_t pc);
PSX_EXPORT int psx_ws_is_backdrop_site(uint32_t pc);
PSX_EXPORT int psx_ws_is_signed_x_bound_site(uint32_t pc, uint32_t word);
/* The clip edge width of the clip-edge load sites (320 unless configured). */
PSX_EXPORT int32_t psx_ws_clip_edge_width(void);

/* Record sites, matched by PC and instruction word; 1 when one matched, its result in out. */
PSX_EXPORT int psx_ws_masked_reject_site(uint32_t pc, uint32_t word, uint32_t value, int taken);
PSX_EXPORT int psx_ws_nclip_branch(uint32_t pc, uint32_t word, uint32_t value, int taken);
PSX_EXPORT int psx_ws_cull_packed_x_site(uint32_t pc, uint32_t word, uint32_t rs, uint32_t rt, int32_t* out);
PSX_EXPORT int psx_ws_cull_keep_site(uint32_t pc, uint32_t word, int32_t unwidened, int32_t* out);
PSX_EXPORT int psx_ws_cull_scale_site(uint32_t pc, uint32_t word, uint32_t rs, uint32_t rt, int32_t* out);
/* The vertex register of the SXY group whose fold is at pc, 0 when none fits. */
PSX_EXPORT uint32_t psx_ws_sxy_cull_vertex_reg(uint32_t pc, uint32_t word, uint32_t (*read_word)(uint32_t addr));
/* Number of SXY groups configured. */
PSX_EXPORT extern uint32_t g_psx_ws_sxy_cull_n;

/* Native-wide NCLIP sites from native plugins. */
PSX_EXPORT void psx_mod_set_native_wide_nclip_zero_sites(const uint32_t* pcs, const uint32_t* words, int count);
PSX_EXPORT void psx_mod_set_native_wide_nclip_sites(const uint32_t* pcs, const uint32_t* words, int count);
PSX_EXPORT void psx_mod_set_native_wide_nclip_previous_site(uint32_t pc, uint32_t word);
/* Branch decisions the NCLIP sites changed. */
PSX_EXPORT uint64_t gpu_ws_native_wide_nclip_rescues(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::ws {
/* Every cull site table empty again (start-up state). */
void cull_sites_reset();
} // namespace psx::ws
#endif

#endif
