/* What the GPU needs of the game enhancements (implemented in enhance/): the widescreen
 * configuration and its queries, which GP0 execution applies per primitive, the
 * bookkeeping hooks of linked-list DMA, and text translation of uploaded VRAM. */
#ifndef VDZ_GPU_SEAMS_ENHANCE_H
#define VDZ_GPU_SEAMS_ENHANCE_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/seam_entry.h"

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
/* Horizontal margin of the cull patches, 0 when none. */
PSX_EXPORT int32_t psx_ws_x_margin(void);
PSX_EXPORT extern WsViewSample ws_view_sample;

/* Horizontal stretch of backdrop primitives in the software renderer's wide image: on
 * (non-zero) and the factor in percent (below 1: the wide width over the inner width). */
PSX_EXPORT extern int g_ws_bd_stretch_on;
PSX_EXPORT extern int g_ws_bd_stretch_pct;

/* Actions. */
PSX_EXPORT void ws_nw_sync_target(int ignored);
/* GPU reset and state load: the 4:3 hold's frame stamps go 1000 frames back. */
PSX_EXPORT void gpu_ws_reset_scene_stamps(void);
/* GPU reset: no background tag has been made since. */
PSX_EXPORT void gpu_ws_forget_background_tags(void);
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
/* The pre-pass no longer matches the packets: it is emptied (rank -1) and `key` noted. */
void ui_prepass_discard_stale(uint32_t key);
/* The UI pre-pass as it stands, for the render-pass checkpoint: its items (at most
 * kUiPrepassMax), its rank and the address it was last found stale at. */
constexpr int kUiPrepassMax = 2048;
struct UiPrepassState {
    WsUiPrepassItem items[kUiPrepassMax];
    int count;
    int rank;
    uint32_t stale_address;
};
void ui_prepass_save(UiPrepassState* out);
void ui_prepass_restore(const UiPrepassState& in);

/* The switches of the widescreen configuration that the per-draw transforms read. */
struct Switches {
    bool tagged_sprite_layout; /* a sprite anchor address was given to gpu_ws_configure */
    bool hud_sprite_squash;    /* fourth value of gpu_ws_configure */
    bool auto_ui_squash;
    bool auto_ui_proportional;
    bool nw_backdrop;
    bool nw_hud_corners;
    bool nw_hud_tag_rects;
};
const Switches& switches();

/* One per-layer view range: packets start <= a < end in that frame take its view. */
struct ViewRange {
    uint32_t start = 0, end = 0;
    int32_t frame = -1; /* -1: never set */
    int32_t view[5] = {};
};
constexpr int kViewRanges = 8;
const ViewRange& view_range(int i);

/* Tag and auto-UI statistics the GPU keeps for the enhancement's diagnostics. */
struct TagCounters {
    uint64_t hud_anchor_hits, hud_anchor_stale, hud_anchor_changed;
    uint32_t hud_anchor_hit_frame;
    uint64_t auto_ui_hits, auto_ui_stale, auto_ui_transforms;
};
TagCounters& tag_counters();
} // namespace psx::ws

namespace psx {
/* Idle answers where zero is not the answer with widescreen off: the display as the GPU
 * shows it, a 1:1 squash, an empty pre-pass (rank -1), no switch, unset view ranges, and
 * counters of their own. */
int32_t seam_display_width(void);
void seam_unsquashed(int32_t* n, int32_t* d);
void seam_no_ui_prepass(ws::UiPrepassState* out);
const ws::Switches& seam_no_switches();
const ws::ViewRange& seam_unset_view_range(int i);
ws::TagCounters& seam_idle_tag_counters();

/* The GPU's calls into the game enhancements, through this table rather than the names so
 * the GPU links without them; enhance/gpu_seams.cpp fills it at start-up. Until then
 * widescreen is off and text translation sees no upload. */
struct GpuEnhanceSeams {
    PSX_SEAM(psx_ws_prim_in_backdrop);
    PSX_SEAM(psx_ws_prim_is_tagged);
    PSX_SEAM(ws_tagged_world_primitive);
    PSX_SEAM(ws_nw_configured_offset);
    PSX_SEAM(ws_local_viewport_layout);
    decltype(&::ws_disp_w) ws_disp_w = seam_display_width;
    PSX_SEAM(ws_disp_x);
    PSX_SEAM(ws_view_enabled);
    PSX_SEAM(ws_vertical_split_active);
    PSX_SEAM(psx_ws_x_margin);
    PSX_SEAM(ws_nw_sync_target);
    PSX_SEAM(gpu_ws_reset_scene_stamps);
    PSX_SEAM(gpu_ws_forget_background_tags);
    PSX_SEAM(text_xlate_vram_upload);
    PSX_SEAM(gpu_ws_prepass_linked_list);
    PSX_SEAM(gpu_ws_validate_linked_list_header);
    PSX_SEAM(gpu_ws_validate_linked_list_node);
    PSX_SEAM_AS(mode, ws::mode);
    PSX_SEAM_AS(bg2d_arena, ws::bg2d_arena);
    PSX_SEAM_AS(bg2d_layer_generation, ws::bg2d_layer_generation);
    PSX_SEAM_AS(view_anchor_configured, ws::view_anchor_configured);
    PSX_SEAM_AS(clear_reveal, ws::clear_reveal);
    PSX_SEAM_AS(netplay_local_viewport, ws::netplay_local_viewport);
    PSX_SEAM_AS(precise_nclip, ws::precise_nclip);
    PSX_SEAM_AS(in_left_hud_packet_range, ws::in_left_hud_packet_range);
    PSX_SEAM_AS(ui_prepass_find, ws::ui_prepass_find);
    PSX_SEAM_AS(ui_prepass_discard_stale, ws::ui_prepass_discard_stale);
    PSX_SEAM_AS(ui_prepass_restore, ws::ui_prepass_restore);
    decltype(&ws::squash_ratio) squash_ratio = seam_unsquashed;
    decltype(&ws::ui_prepass_save) ui_prepass_save = seam_no_ui_prepass;
    decltype(&ws::switches) switches = seam_no_switches;
    decltype(&ws::view_range) view_range = seam_unset_view_range;
    decltype(&ws::tag_counters) tag_counters = seam_idle_tag_counters;
    /* The sampled view and the backdrop stretch, as the enhancement keeps them. */
    const WsViewSample* view_sample;
    const int* bd_stretch_on;
    const int* bd_stretch_pct;
};
extern GpuEnhanceSeams gpu_enhance_seams;
} // namespace psx
#endif

#endif
