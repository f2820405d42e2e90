/* Primitive role tags: generated code and plugins mark GPU packets by their guest address
 * shortly before the game submits them (HUD anchors, backgrounds, reveal clears, repeat and
 * feedback rectangles, screen masks, screen and sprite tags, HUD and world roles), and the
 * GP0 path looks the packet it draws up in the tables of gpu/widescreen/widescreen_packets.h.
 * A tag lives for the frame it was made in and the next two. Also the GTE's screen-XY map
 * and the tag statistics. Bad tags are ignored; lookups never fail loudly. */
#ifndef VDZ_ENHANCE_ROLE_TAGS_H
#define VDZ_ENHANCE_ROLE_TAGS_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The GP0 command at word-aligned `address` (its first command word) when it lies wholly
 * in RAM or the mod GPU-DMA arena and is a drawing command: its words (at most 12) and
 * count. 0 when it cannot be read. */
PSX_EXPORT int ws_hud_command_words(uint32_t address, uint32_t* out, uint32_t* out_count);
/* The content hash of `count` command words (the GPU's packet fingerprint). */
PSX_EXPORT uint64_t ws_prepass_packet_guard(const uint32_t* words, uint32_t count);

/* Tags; `a` is the guest address of the packet's node header, the command follows at a + 4. */
PSX_EXPORT void gpu_ws_tag_hud_prim(uint32_t a, int anchor);
PSX_EXPORT void gpu_ws_tag_hud_prim_projected(uint32_t a, int anchor);
PSX_EXPORT void gpu_ws_tag_background_prim(uint32_t a, int role);
PSX_EXPORT void gpu_ws_tag_black_reveal_rect(uint32_t a, int role);
PSX_EXPORT void gpu_ws_tag_repeat_rect(uint32_t a, int count);
PSX_EXPORT void gpu_ws_tag_feedback_rect(uint32_t a, int role);
PSX_EXPORT void gpu_ws_tag_screen_mask_quad(uint32_t a, int role);
PSX_EXPORT void gpu_ws_tag_radial_screen_mask_quad(uint32_t a, int role, float radius);
PSX_EXPORT void gpu_ws_tag_screen_prim(uint32_t a, int role);
PSX_EXPORT void gpu_ws_tag_tiled_strip(uint32_t a, int role, int length, int tile);
PSX_EXPORT void gpu_ws_tag_stretched_prim(uint32_t a, int from, int to, int role, int value);
/* Primitive roles: HUD side (negative: 255) and world flag. */
PSX_EXPORT void gpu_ws_tag_hud_primitive(uint32_t a, int hud);
PSX_EXPORT void gpu_ws_tag_world_primitive(uint32_t a, int world);

/* The GTE's projected screen positions, noted per frame while tracking is on. */
PSX_EXPORT void gpu_ws_note_gte_sxy(int x, int y);
PSX_EXPORT int gpu_ws_gte_sxy_recent(int x, int y);
PSX_EXPORT void gpu_ws_set_gte_sxy_tracking(int on);

/* Six counters each: calls, rejected, hit, stale, guard mismatch, and the frame of the last
 * tag (low half) and of the last hit (high half). */
PSX_EXPORT void gpu_ws_get_tag_stats(uint64_t hud[6], uint64_t background[6]);
/* No role statistics are kept: both blocks zero. */
PSX_EXPORT void gpu_ws_get_role_stats(uint64_t a[6], uint64_t b[6]);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::ws {
// Background tagging is live: a background tag in native wide, not held, 0..2 frames back.
bool background_stretch_live();
// A background tag was made since the last GPU reset.
bool background_tagged();
// The packet source addresses the backdrop test saw this frame (diagnostics).
struct PacketSpan {
    uint32_t frame, lowest, highest;
};
PacketSpan backdrop_packet_span();
void role_tags_reset();
} // namespace psx::ws
#endif

#endif
