/* The widened screen-edge tests that replace the game's own at its cull sites, and the
 * automatic detection of such tests where no site is listed. Each reads the margin at the
 * moment of the call: with a margin of 0 each gives the console's comparison (the
 * unsigned x tests still look only at the low half word). Compiled code calls several of
 * them through its host callback table. */
#ifndef VDZ_ENHANCE_CULL_EVALUATIONS_H
#define VDZ_ENHANCE_CULL_EVALUATIONS_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT int32_t psx_ws_screen_x_bound(int32_t bound);
PSX_EXPORT int psx_ws_cull_slti(int32_t value, int32_t imm);
PSX_EXPORT int psx_ws_cull_slti_lower(int32_t value, int32_t imm);
PSX_EXPORT int psx_ws_cull_sltiu(int32_t value, int32_t bound);
PSX_EXPORT int psx_ws_cull_sltu_band(int32_t value, int32_t bound);
PSX_EXPORT int psx_ws_cull_vxrange(int32_t value, int32_t imm);
PSX_EXPORT int psx_ws_cull_bltz(int32_t value);
PSX_EXPORT int psx_ws_cull_bgez(int32_t value);
PSX_EXPORT int psx_ws_cull_bltz_hi(int32_t value);
PSX_EXPORT int32_t psx_ws_cull_lui_hi(int32_t imm);
PSX_EXPORT int32_t psx_ws_clip_edge_x(int32_t value, int32_t width);
PSX_EXPORT int32_t psx_ws_xclip_bound(int32_t value);
PSX_EXPORT int32_t psx_ws_depth_bound(int32_t value);
PSX_EXPORT int32_t psx_ws_plane_nx(int32_t nx);
PSX_EXPORT int32_t psx_ws_player_x_bound(int32_t value);
PSX_EXPORT int32_t psx_ws_masked_reject(int32_t value, int32_t mask);
PSX_EXPORT int32_t psx_ws_cull_keep_result(int32_t unwidened, int32_t forced);
PSX_EXPORT int32_t psx_ws_cull_scale(int32_t value, int32_t half_extent);
PSX_EXPORT int32_t psx_ws_cull_sxy_and(int32_t mask, int32_t packed_xy);
/* A half display width at a local viewport width site, scaled up by the projection ratio. */
PSX_EXPORT int32_t psx_ws_local_viewport_width(int32_t value);

/* Automatic detection. */
PSX_EXPORT void gpu_ws_set_cull_imms(const uint32_t* width_imms, int width_count, const uint32_t* height_imms,
                                     int height_count);
PSX_EXPORT int psx_ws_is_cull_w_imm(int32_t value);
PSX_EXPORT void gpu_ws_set_auto_hooks(int auto_screen_x, int auto_backdrop);
PSX_EXPORT int psx_ws_auto_cull_on(void);
PSX_EXPORT int psx_ws_func_has_screen_cull(const uint32_t* words, uint32_t count);
PSX_EXPORT int psx_ws_cull_bltz_at(const uint32_t* words, uint32_t count, uint32_t index);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::ws {
/* Default immediates, automatic detection off. */
void cull_evaluations_reset();
} // namespace psx::ws
#endif

#endif
