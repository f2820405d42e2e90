/* World-space culling widened with the view: field-of-view angles loaded as immediates
 * (Q12, 4096 a full turn) and the view-cone test of objects against the camera's forward
 * vector, whose horizontal extent grows with the margin on a 320-pixel basis. Objects near
 * the edge keep their visibility for a few pixels more (a per-object memory), and a guard
 * refuses objects the game's fixed-size queues cannot hold. */
#ifndef VDZ_ENHANCE_VIEW_CONE_H
#define VDZ_ENHANCE_VIEW_CONE_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT int32_t psx_ws_widen_angle_q12(int32_t angle, int32_t margin);
/* The angle widened with the current margin; counted in the angle statistics. */
PSX_EXPORT int32_t psx_ws_angle_widen(int32_t angle);
PSX_EXPORT int psx_ws_angle_site(uint32_t pc, uint32_t word, int32_t* out);
typedef struct WsAngleStats {
    uint64_t calls, identity_43;
    int32_t max_vanilla, max_widened;
} WsAngleStats;
PSX_EXPORT void gpu_ws_get_angle_stats(WsAngleStats* out);

PSX_EXPORT int psx_ws_aspect_cone_contains(int32_t x, int32_t z, int32_t y, int32_t fx, int32_t fz, int32_t fy,
                                           int32_t threshold, int32_t margin);
PSX_EXPORT int32_t psx_ws_aspect_cone_result(uint32_t pc, int32_t unwidened, uint32_t object, int32_t x, int32_t z,
                                             int32_t y);
PSX_EXPORT int psx_ws_aspect_cone_site(CPUState* ctx, uint32_t pc, uint32_t word, int32_t unwidened, int32_t* out);
/* Per-site counters: calls, identity_43, vanilla_keep, visible_keep, guard_keep,
 * hysteresis_keep, outside_reject, queue_reject. */
typedef struct WsAspectConeSiteDebug {
    uint32_t pc; /* masked pc | 0x80000000 */
    uint64_t counters[8];
} WsAspectConeSiteDebug;
PSX_EXPORT int gpu_ws_get_aspect_cone_site_debug(uint32_t pc, WsAspectConeSiteDebug* out);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::ws {
void view_cone_reset();
} // namespace psx::ws
#endif

#endif
