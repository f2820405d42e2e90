/* The widescreen enhancement's configuration as the rest of the host sets it, and the
 * answers the GPU asks of it per primitive (gpu/seams/enhance.h). The aspect and mode, the
 * margin, the netplay split-screen layout, the background arena, view anchors and ranges,
 * the switches of the per-draw transforms and the wide render target are kept here; the
 * 4:3 hold is native_hold.h's, the role tags role_tags.h's and the view window
 * view_window.h's. */
#ifndef VDZ_ENHANCE_WIDESCREEN_H
#define VDZ_ENHANCE_WIDESCREEN_H

#include <stdint.h>

#include "gpu/display_state.h"
#include "gpu/seams/enhance.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Aspect aw:ah (4:3 where a value is below 1), the guest address of the sprite anchor
 * (0: no sprite tags; non-zero also lays tagged sprites out), the HUD sprite squash switch
 * and the mode (GPU_WS_MODE_); re-syncs the wide target. */
PSX_EXPORT void gpu_ws_configure(int aspect_w, int aspect_h, uint32_t sprite_anchor_addr, int hud_sprite_squash,
                                 int mode);
/* The widescreen background arena: base = address & 0x1FFFFFFF; an address that is not
 * 32-byte aligned or a size below 32 switches the arena off. */
PSX_EXPORT void gpu_ws_bg2d_set_host_arena(uint32_t address, uint32_t size);
/* With an arena, samples the view (layer 0 counts a sample, the generation the GPU's
 * margin clears follow); while the view window applies, starts view range `layer` (0-7) at
 * packet address `address` in this frame. The range ends at gpu_ws_bg2d_end_view_layer. */
PSX_EXPORT void gpu_ws_bg2d_begin_view_layer(int layer, uint32_t address, uint32_t layer_mask);
PSX_EXPORT void gpu_ws_set_auto_ui_proportional(int on);
/* Also empties the UI pre-pass (a new generation) and zeroes its counters. */
PSX_EXPORT void gpu_ws_set_auto_ui_squash(int on);
/* Margin clearing on reveal (read by GP1(03)). */
PSX_EXPORT void gpu_ws_set_clear_reveal(int flag);
/* A fixed view shift, clamped to the configured offset either way. */
PSX_EXPORT void gpu_ws_set_manual_view_anchor(int on, int anchor);
/* The guest words the automatic view anchor samples; switches the manual anchor off. */
PSX_EXPORT void gpu_ws_set_view_anchor(uint32_t camera_x_addr, uint32_t min_addr, uint32_t max_addr,
                                       uint32_t enable_addr);
PSX_EXPORT void gpu_ws_set_netplay_local_viewport(int on, int local_viewport);
PSX_EXPORT void gpu_ws_set_nw_backdrop(int on);
PSX_EXPORT void gpu_ws_set_nw_hud_corners(int on);
PSX_EXPORT void gpu_ws_set_nw_hud_tag_rects(int on);
/* Packets in [lo, hi) (29-bit addresses) are left-HUD packets. */
PSX_EXPORT void gpu_ws_set_nw_left_hud_packet_range(uint32_t lo, uint32_t hi);
/* Precise NCLIP; PGXP tracking follows. */
PSX_EXPORT void gpu_ws_set_precise_nclip(int on);
/* Debug override of the margin (negative: none). */
PSX_EXPORT void gpu_ws_set_margin_override(int value);
/* Widening only inside a local view's render pass. */
PSX_EXPORT void gpu_ws_set_local_view_only(int on);
PSX_EXPORT void gpu_ws_set_local_view_scope(int on);
PSX_EXPORT int gpu_ws_local_view_only(void);
/* The margin normalised to a 320-pixel display. */
PSX_EXPORT int32_t psx_ws_x_margin_320(void);
/* The margin plus the activation guard; 0 without a margin. */
PSX_EXPORT int32_t psx_ws_activation_margin(void);
/* The sprite anchor address gpu_ws_configure was given (0: none). */
PSX_EXPORT uint32_t gpu_ws_sprite_anchor_address(void);

/* What the OpenGL renderer's wide mirroring reads. Whether flat (untextured) primitives
 * count as backdrop in native-wide mode. */
PSX_EXPORT int gpu_ws_nw_flat_backdrop_enabled(void);
/* The split-screen layout's present width and base x; 0 without the layout. */
PSX_EXPORT int gpu_ws_netplay_local_viewport_width(void);
PSX_EXPORT int gpu_ws_netplay_local_viewport_base_x(void);
/* The native-wide extra pixels per side, for the mod interface. */
PSX_EXPORT int32_t gpu_ws_configured_x_reveal(void);
/* Both sides' extra pixels while native wide is not held at 4:3; 0 otherwise. */
PSX_EXPORT int32_t ws_nw_extra(void);
/* The layout width: the split layout's local width, else the display width (320 for 0). */
PSX_EXPORT int32_t gpu_ws_display_width(void);
/* 1 in native-wide mode wider than 4:3 while the phase or flat backdrop is on: the
 * background must then be composited over the whole wide surface. */
PSX_EXPORT int gpu_ws_background_requires_full_composite(void);
/* Copies the frame's backdrop-gate match counters into g_dbg_match_n and
 * g_dbg_match_tagged and zeroes them. */
PSX_EXPORT void psx_ws_dbg_gate_frame_snapshot(void);
PSX_EXPORT extern uint32_t g_dbg_match_n;
PSX_EXPORT extern uint32_t g_dbg_match_tagged;
/* Backdrop stretch settings beyond gpu/seams/enhance.h's two (the debug server changes
 * them): phase classification on, its edge threshold in native pixels, and the textured
 * edge stretch in percent (below 1: the backdrop factor). */
PSX_EXPORT extern int g_ws_bd_phase_mode;
PSX_EXPORT extern int g_ws_bd_phase_thresh;
PSX_EXPORT extern int g_ws_tex_edge_pct;

PSX_END_DECLS

/* Start-up's widescreen site and layer configuration from game.toml. The cull site tables
 * and guards take effect (enhance/cull_sites.h, view_cone.h, backdrop.h), and so do the
 * gameplay-detection values (native_hold.h), and the 2D background streaming's
 * (bg2d_stream.h). */
PSX_BEGIN_DECLS
PSX_EXPORT void gpu_ws_set_local_viewport_width_sites(const uint32_t* sites, int count);
PSX_EXPORT void gpu_ws_set_local_viewport_native_wide(int on);
PSX_EXPORT void gpu_ws_set_auto_ui_in_place(int on);
/* The game is wholly 2D: it counts as in gameplay without 3D evidence. */
PSX_EXPORT void gpu_ws_set_full_2d(int on);
PSX_EXPORT void gpu_ws_bg2d_configure(uint32_t layer_base, uint32_t ring_base, uint32_t map_size_addr,
                                      uint32_t layer_stride_addr, uint32_t ring_cols, uint32_t layer_count,
                                      uint32_t layer_struct_stride, uint32_t packet_cap);
/* The streaming sites: count, start column, start x, stream left, stream right, buffer base,
 * packet cap (0: none; a zero pointer or fewer entries leaves the rest unset). */
PSX_EXPORT void gpu_ws_bg2d_set_sites(const uint32_t* sites, int count);
/* GTE projections within the last 45 frames count as gameplay. */
PSX_EXPORT void gpu_ws_set_gte_game_mode(int on);
/* Gameplay exactly while the guest word at `address` is one of `values` (at most 16 kept;
 * address 0 or no values: no gate). */
PSX_EXPORT void gpu_ws_set_gameplay_state_gate(uint32_t address, const uint32_t* values, int count);
PSX_EXPORT void gpu_ws_set_nw_flat_backdrop(int on);
PSX_EXPORT void gpu_ws_set_nw_phase_backdrop(int on);
PSX_EXPORT void gpu_ws_set_nw_textured_edges(int on, int scale_percent);
PSX_EXPORT void gpu_ws_set_signed_x_bound_sites(const uint32_t* addresses, const uint32_t* expected, int count);
PSX_EXPORT void gpu_ws_set_cull_guard_pixels(int pixels);
PSX_EXPORT void gpu_ws_set_activation_guard_pixels(int pixels);
PSX_EXPORT void gpu_ws_set_explicit_cull_sites(const uint32_t* bias, int bias_count, const uint32_t* slti,
                                               int slti_count, const uint32_t* range, int range_count);
PSX_EXPORT void gpu_ws_set_slti_lower_cull_sites(const uint32_t* sites, int count);
PSX_EXPORT void gpu_ws_set_bias_lower_cull_sites(const uint32_t* sites, int count);
PSX_EXPORT void gpu_ws_set_negsub_cull_sites(const uint32_t* sites, int count);
PSX_EXPORT void gpu_ws_set_vxrange_cull_sites(const uint32_t* sites, int count);
PSX_EXPORT void gpu_ws_set_depth_cull_sites(const uint32_t* sites, int count);
PSX_EXPORT void gpu_ws_set_plane_nx_sites(const uint32_t* sites, int count);
PSX_EXPORT void gpu_ws_set_xclip_load_sites(const uint32_t* sites, int count);
PSX_EXPORT void gpu_ws_set_branch_cull_sites(const uint32_t* bltz, int bltz_count, const uint32_t* bgez, int bgez_count,
                                             const uint32_t* keep, int keep_count);
PSX_EXPORT void gpu_ws_set_clip_edge_x_load_sites(const uint32_t* sites, int count, int clip_edge_width);
PSX_EXPORT void gpu_ws_set_cull_keep_sites(const uint32_t* addresses, const uint32_t* expected, const uint32_t* results,
                                           int count);
PSX_EXPORT void gpu_ws_set_sxy_cull_sites(const uint32_t* vertex_counts, const uint32_t* fold_addresses,
                                          const uint32_t* fold_words, const uint32_t* vertex_regs,
                                          const uint32_t* consumer_addresses, const uint32_t* consumer_words,
                                          int count);
PSX_EXPORT void gpu_ws_set_packed_x_sites(const uint32_t* addresses, const uint32_t* expected, int count);
PSX_EXPORT void gpu_ws_set_masked_reject_sites(const uint32_t* addresses, const uint32_t* expected,
                                               const uint32_t* reject_masks, int count);
PSX_EXPORT void gpu_ws_set_cull_scale_sites(const uint32_t* addresses, const uint32_t* expected,
                                            const uint32_t* operands, const int32_t* half_extents, int count);
PSX_EXPORT void gpu_ws_set_angle_sites(const uint32_t* addresses, const uint32_t* expected, int count);
PSX_EXPORT void gpu_ws_set_aspect_cone(const uint32_t* addresses, const uint32_t* expected,
                                       const int32_t* cosine_thresholds, const int32_t* object_regs,
                                       const int32_t* x_regs, const int32_t* z_regs, const int32_t* y_regs,
                                       const uint8_t* queue_guards, int count, uint32_t forward_addr,
                                       const uint32_t* forward_offsets, uint32_t object_type_offset,
                                       uint32_t hysteresis_pixels, uint32_t queue_reserve,
                                       const uint32_t* queue_count_addrs, const uint32_t* queue_capacities,
                                       const uint32_t* queue_type_masks);
PSX_EXPORT void gpu_ws_set_auto_hooks(int auto_screen_x, int auto_backdrop);
PSX_EXPORT void gpu_ws_set_cull_screen_x_sites(const uint32_t* sites, int count);
PSX_EXPORT void gpu_ws_set_cull_imms(const uint32_t* width_imms, int width_count, const uint32_t* height_imms,
                                     int height_count);
PSX_EXPORT void psx_ws_set_backdrop_sites(const uint32_t* sites, int count);
/* Text translation: the project root and the title's default language. */
PSX_EXPORT void text_xlate_init(const char* project_root, const char* language);
/* The session's language; PSX_LANG, when set, wins. */
PSX_EXPORT void text_xlate_set_language(const char* language);
PSX_EXPORT const char* text_xlate_language(void);
/* Scene predicates of mods and of the title: whether the current frame shows the world,
 * a native scene (held at 4:3), a retained scene (1 begins one, 2 continues it). Null
 * removes one; a new retained predicate forgets the decision kept so far. */
typedef int (*PsxScenePredicate)(void);
PSX_EXPORT void psx_mod_set_world_scene_predicate(PsxScenePredicate predicate);
PSX_EXPORT void gpu_ws_set_native_scene_predicate(PsxScenePredicate predicate);
PSX_EXPORT void psx_mod_set_retained_scene_predicate(PsxScenePredicate predicate);
PSX_END_DECLS

#ifdef __cplusplus
namespace psx::ws {
/* The UI pre-pass as the GP0 transforms see it (enhance/ui_prepass.h fills it). */
int ui_prepass_count();
int ui_prepass_rank();
uint32_t ui_prepass_stale_address();

int32_t aspect_w();
int32_t aspect_h();
int32_t cull_guard_pixels();
/* The split view is rendered native wide. */
bool local_viewport_native_wide();
/* The split layout's local width when active, else the display width (320 when 0). */
int32_t layout_width();

/* The split-screen layout of one half of `display` widened to aspect_w:aspect_h: the half's
 * VRAM x, its width, the width presented (the half plus the extra rounded down to even)
 * and the padding per side. Inactive for a display that is off, 24-bit, of odd width or
 * below 2 pixels or no lines, and when the aspect adds at most one pixel. */
struct SplitLayout {
    bool active = false;
    int32_t base_x = 0, local_w = 0, present_w = 0, padding = 0;
};
SplitLayout split_layout_of(const GpuDisplayInfo& display, int32_t aspect_w, int32_t aspect_h, bool right_half);

/* A manual view anchor is on; the four guest addresses of the automatic one (camera x,
 * level minimum, level maximum, enable byte). */
bool manual_view_anchor();
const uint32_t* view_anchor_addresses();
/* The backdrop gate's frame counters (psx_ws_dbg_gate_frame_snapshot). */
void note_gate_match();
void note_gate_match_tagged();
/* Everything back to the start-up configuration (mode off, no arena, no anchors). */
void reset_for_tests();
} // namespace psx::ws
#endif

#endif
