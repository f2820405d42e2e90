/* What the GPU needs of the game enhancements (implemented in enhance/): the widescreen
 * configuration and its queries, which GP0 execution applies per primitive, the
 * bookkeeping hooks of linked-list DMA, and text translation of uploaded VRAM. */
#ifndef VDZ_GPU_SEAMS_ENHANCE_H
#define VDZ_GPU_SEAMS_ENHANCE_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Widescreen modes of gpu_ws_configure. */
#define GPU_WS_MODE_OFF 0
#define GPU_WS_MODE_PROJECTION 1
#define GPU_WS_MODE_NATIVE_WIDE 2

/* The latest sampled view: five view values and the frame it was sampled in (-1: none). */
typedef struct WsViewSample {
    int32_t values[5];
    int32_t frame;
} WsViewSample;

/* One item of the UI pre-pass list, as GP0 execution reads it. */
typedef struct WsUiPrepassItem {
    uint32_t key;
    uint32_t word_count;
    uint64_t fingerprint;
    int32_t anchor_x;
    int32_t anchor_y;
    uint8_t shared;
} WsUiPrepassItem;

/* Queries. */
PSX_EXPORT int gpu_ws_present_native_43(void);
/* Precise NCLIP requested and the widescreen X margin positive. */
PSX_EXPORT int gpu_ws_precise_nclip_enabled(void);
PSX_EXPORT int psx_ws_prim_in_backdrop(int ignored);
PSX_EXPORT int psx_ws_prim_is_tagged(void);
PSX_EXPORT int ws_tagged_world_primitive(void);
PSX_EXPORT int32_t ws_nw_configured_offset(void);
PSX_EXPORT int ws_local_viewport_layout(int32_t* base_x, int32_t* viewport_w, int32_t* full_w, int32_t* margin);
PSX_EXPORT int32_t ws_disp_w(void);
PSX_EXPORT int32_t ws_disp_x(void);
PSX_EXPORT int ws_view_enabled(void);
PSX_EXPORT int ws_vertical_split_active(void);
PSX_EXPORT extern WsViewSample ws_view_sample;

/* Actions. */
PSX_EXPORT void ws_nw_sync_target(int ignored);
PSX_EXPORT void text_xlate_vram_upload(int x, int y, int w, int h);

/* Bookkeeping of linked-list GPU DMA (no effect on the walk). */
PSX_EXPORT void gpu_ws_prepass_linked_list(uint32_t start_addr);
PSX_EXPORT void gpu_ws_validate_linked_list_header(uint32_t node_addr, uint32_t header);
PSX_EXPORT void gpu_ws_validate_linked_list_node(uint32_t node_addr, uint32_t words);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::ws {
/* Configuration as the enhancement's setters left it. */
int mode(); /* GPU_WS_MODE_ */
struct Bg2dArena {
    uint32_t base;
    uint32_t size; /* 0: no arena */
};
Bg2dArena bg2d_arena();
uint32_t bg2d_layer_generation();
/* A view anchor is configured, manual or by its four guest addresses. */
bool view_anchor_configured();
bool clear_reveal();
bool netplay_local_viewport();
/* Precise NCLIP is switched on (it keeps PGXP tracking on). */
bool precise_nclip();
/* The projection-mode squash ratio N:D (1:1 outside projection mode). */
void squash_ratio(int32_t* n, int32_t* d);
/* The 29-bit packet address lies in the left-HUD packet range. */
bool in_left_hud_packet_range(uint32_t addr29);
/* The first UI pre-pass item whose packet key is `key`, or null. */
const WsUiPrepassItem* ui_prepass_find(uint32_t key);
} // namespace psx::ws
#endif

#endif
