/* What the widescreen layer decided, for the debug server and the on-screen statistics: a
 * state record, two JSON fragments (the backdrop ring and the UI pre-pass groups), and the
 * debug classification of backdrop packets, which while switched on replaces the normal
 * backdrop decision. Nothing else here changes behaviour. */
#ifndef VDZ_ENHANCE_WS_DIAGNOSTICS_H
#define VDZ_ENHANCE_WS_DIAGNOSTICS_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct WsDebugInfo {
    int32_t configured, active, game_mode, present_native_43;
    int32_t x_margin, activation_margin;
    int32_t ratio_d, ratio_n;
    int32_t mode;
    int32_t nw_extra;
    int32_t view_anchor;
    int32_t view_left, view_right, view_shift, view_padding[2];
    uint64_t cur_frame;
    uint32_t bg2d_generations;
    uint32_t last_tag_frame, last_3d_frame;
    uint32_t gte_verts, last_world3d_frame;
    uint32_t ovh_prims, last_ovh_frame;
    int32_t auto_ui_configured, auto_ui_in_place, auto_ui_dense, auto_ui_ot_rank;
    uint64_t auto_ui_candidates, auto_ui_transforms;
    uint64_t aspect_cone[8];
    uint32_t aspect_cone_queue_high[3];
    uint64_t angle_calls, angle_calls_inactive;
    int32_t angle_max_input, angle_max_widened;
    int32_t bd_veto;
    uint32_t bd_eval_frame;
    int32_t bd_rects, bd_full, bd_short, bd_min_x, bd_max_x, bd_reveal;
    int32_t bd_coverage, bd_left_coverage, bd_right_coverage;
    uint32_t bd_last_short_frame;
    uint64_t bd_evaluations, bd_short_frames;
} WsDebugInfo;

/* Fills the record (nothing for null). */
PSX_EXPORT void gpu_ws_get_debug(WsDebugInfo* out);
/* JSON fragments for the debug server's reply: never written past `size` bytes (always
 * terminated when size > 0); the result is the length the whole text would have. */
PSX_EXPORT int psx_ws_backdrop_ring_json(char* buffer, size_t size);
PSX_EXPORT int psx_ws_ui_groups_json(char* buffer, size_t size);
/* Debug classification of backdrop packets: mode 0 off; 1 address in [lo, hi); 2 CLUT equal;
 * 3 CLUT's low 9 bits at byte 18; 4 tagged; 5 textured untagged; 6 textured; 7 all; 8
 * untextured. */
PSX_EXPORT void gpu_ws_set_debug_classify(int mode, uint32_t lo, uint32_t hi, uint32_t clut);
/* The classification in force (each pointer optional). */
PSX_EXPORT void gpu_ws_get_debug_classify(int* mode, uint32_t* lo, uint32_t* hi, uint32_t* clut);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::ws {
// The debug classification's mode (0: off) and its answer for the packet being drawn.
int debug_classify_mode();
int debug_classify_current_packet();
void diagnostics_reset();
} // namespace psx::ws
#endif

#endif
