/* What compiled-code hosting needs of the game enhancements: the widescreen hooks compiled
 * code calls through its host callback table at the sites the generator patched, and
 * whether text translation must see every call. The enhancement implements these and
 * includes this header where it defines them. */
#ifndef VDZ_CODEGEN_SEAMS_ENHANCE_H
#define VDZ_CODEGEN_SEAMS_ENHANCE_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"
#include "machine/seams/seam_entry.h"

PSX_BEGIN_DECLS

PSX_EXPORT int32_t psx_ws_backdrop_x(int32_t value);
PSX_EXPORT int32_t psx_ws_x_margin(void);
PSX_EXPORT void psx_ws_sprite_tag(CPUState* ctx);
PSX_EXPORT int32_t psx_ws_backdrop_value(int32_t value, int32_t kind2, int32_t extent);
PSX_EXPORT int32_t psx_ws_player_x_bound(int32_t value);
PSX_EXPORT int32_t psx_ws_depth_bound(int32_t value);
PSX_EXPORT int32_t psx_ws_plane_nx(int32_t nx);
PSX_EXPORT int32_t psx_ws_xclip_bound(int32_t value);
PSX_EXPORT int32_t psx_ws_cull_keep_result(int32_t unwidened, int32_t forced);
PSX_EXPORT int32_t psx_ws_aspect_cone_result(uint32_t pc, int32_t unwidened, uint32_t object, int32_t x, int32_t z,
                                             int32_t y);
PSX_EXPORT int32_t psx_ws_angle_widen(int32_t angle);
PSX_EXPORT int32_t psx_ws_screen_x_bound(int32_t bound);
PSX_EXPORT int32_t psx_ws_masked_reject(int32_t value, int32_t mask);
PSX_EXPORT int psx_ws_nclip_branch(uint32_t pc, uint32_t word, uint32_t value, int taken);
PSX_EXPORT int32_t psx_ws_cull_scale(int32_t value, int32_t half_extent);
/* Nonzero while text translation captures or applies: a call must then pass the dispatch
 * (and its function-entry record) rather than go direct. */
PSX_EXPORT int text_xlate_hooks_active(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Idle answers with widescreen off: the value, the first of a pair and the unwidened
 * result as the game computed them, a masked value rejected when non-zero, a branch as
 * taken. */
int32_t seam_same_value(int32_t value);
int32_t seam_first_value(int32_t value, int32_t other);
int32_t seam_same_backdrop_value(int32_t value, int32_t kind2, int32_t extent);
int32_t seam_unwidened_cone(uint32_t pc, int32_t unwidened, uint32_t object, int32_t x, int32_t z, int32_t y);
int32_t seam_masked_reject(int32_t value, int32_t mask);
int seam_branch_as_taken(uint32_t pc, uint32_t word, uint32_t value, int taken);

/* Compiled-code hosting's calls into the enhancements (the widened tests it hands compiled
 * code in the host callback table, and whether translation must see every call), through
 * this table rather than the names so the layer links without them;
 * enhance/codegen_seams.cpp fills it at start-up. Until then widescreen is off (every
 * bound and result as the game computed it) and nothing is translated. */
struct CodegenEnhanceSeams {
    decltype(&::psx_ws_backdrop_x) psx_ws_backdrop_x = seam_same_value;
    PSX_SEAM(psx_ws_x_margin);
    PSX_SEAM(psx_ws_sprite_tag);
    decltype(&::psx_ws_backdrop_value) psx_ws_backdrop_value = seam_same_backdrop_value;
    decltype(&::psx_ws_player_x_bound) psx_ws_player_x_bound = seam_same_value;
    decltype(&::psx_ws_depth_bound) psx_ws_depth_bound = seam_same_value;
    decltype(&::psx_ws_plane_nx) psx_ws_plane_nx = seam_same_value;
    decltype(&::psx_ws_xclip_bound) psx_ws_xclip_bound = seam_same_value;
    decltype(&::psx_ws_cull_keep_result) psx_ws_cull_keep_result = seam_first_value;
    decltype(&::psx_ws_aspect_cone_result) psx_ws_aspect_cone_result = seam_unwidened_cone;
    decltype(&::psx_ws_angle_widen) psx_ws_angle_widen = seam_same_value;
    decltype(&::psx_ws_screen_x_bound) psx_ws_screen_x_bound = seam_same_value;
    decltype(&::psx_ws_masked_reject) psx_ws_masked_reject = seam_masked_reject;
    decltype(&::psx_ws_nclip_branch) psx_ws_nclip_branch = seam_branch_as_taken;
    decltype(&::psx_ws_cull_scale) psx_ws_cull_scale = seam_first_value;
    PSX_SEAM(text_xlate_hooks_active);
};
extern CodegenEnhanceSeams codegen_enhance_seams;
} // namespace psx
#endif

#endif
