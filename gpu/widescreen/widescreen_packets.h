/* The widescreen marks of GP0 packets: the tag tables the enhancement fills, keyed by the
 * packet's guest address and checked against the frame and a fingerprint of the packet's
 * words, and every lookup GP0 execution makes for the command it is drawing. A mark that
 * is stale, missing or made for other words only leaves the packet unchanged. */
#ifndef VDZ_GPU_WIDESCREEN_PACKETS_H
#define VDZ_GPU_WIDESCREEN_PACKETS_H

#include <stdint.h>

#include "gpu/seams/enhance.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Entry of the anchor tables (HUD anchors, screen masks, reveal clears, backgrounds). */
typedef struct WsAnchorTag {
    uint32_t key;
    uint32_t frame;
    int8_t side; /* -1 left, 0 centre, +1 right */
    uint8_t valid;
    uint8_t flag;
    uint8_t zero[5];
    uint32_t word_count;
    uint32_t zero2;
    uint64_t fingerprint;
} WsAnchorTag;
/* Bytes 16-31 of an anchor entry: what the mark was made for. */
typedef struct WsTagContent {
    uint32_t word_count;
    uint32_t zero;
    uint64_t fingerprint;
} WsTagContent;
/* Entry of the radial screen-mask table. */
typedef struct WsRadialTag {
    uint32_t key;
    uint32_t frame;
    uint8_t zero0;
    uint8_t valid;
    uint8_t zero1[6];
    uint32_t word_count;
    uint32_t zero2;
    uint64_t fingerprint;
    float scale;
    uint32_t zero3;
} WsRadialTag;
/* Entry of the sprite and screen tag table. */
typedef struct WsTag {
    uint32_t key;
    uint32_t frame;
    int32_t anchor_x;
    int32_t repeat_period;
    int32_t tile_width;
    int32_t fingerprint_present;
    uint32_t word_count;
    uint32_t zero;
    uint64_t fingerprint;
    int32_t span_start, span_end, target_start, target_end;
} WsTag;
/* Entry of the repeat and feedback rectangle tables. */
typedef struct WsRepeatTag {
    uint32_t key;
    uint32_t frame;
    uint32_t value; /* the repeat period, or non-zero for feedback */
    uint8_t valid;
    uint8_t zero[3];
    uint32_t word_count;
    uint32_t zero2;
    uint64_t fingerprint;
} WsRepeatTag;
/* Entry of the primitive roles the enhancement's pre-pass assigns. */
typedef struct WsPrimitiveRole {
    uint32_t key;
    uint32_t frame;
    int8_t hud_side;
    uint8_t world;
    uint8_t zero[2];
} WsPrimitiveRole;
/* Node of the UI pre-pass ordering: its sort value first. */
typedef struct WsUiPrepassNode {
    uint32_t sort_value;
    uint32_t key;
    uint32_t packet;
    uint32_t word_count;
    int32_t next;
    uint32_t zero;
} WsUiPrepassNode;
/* One span of a feedback rectangle. */
typedef struct WsFeedbackSpan {
    int32_t dst_x, src_x, width;
} WsFeedbackSpan;

#define WS_TAG_ENTRIES 4096
#define WS_RECT_TAG_ENTRIES 256
#define WS_UI_PREPASS_NODES 4096
/* Fingerprint of a command of no words. */
#define WS_EMPTY_FINGERPRINT 0x44BD2BD473CCF799ull

PSX_EXPORT extern WsAnchorTag ws_hud_anchor_tags[WS_TAG_ENTRIES];
PSX_EXPORT extern WsAnchorTag ws_screen_mask_tags[WS_TAG_ENTRIES];
PSX_EXPORT extern WsAnchorTag ws_reveal_clear_tags[WS_TAG_ENTRIES];
PSX_EXPORT extern WsAnchorTag ws_background_tags[WS_TAG_ENTRIES];
PSX_EXPORT extern WsRadialTag ws_radial_screen_mask_tags[WS_TAG_ENTRIES];
PSX_EXPORT extern WsTag ws_tags[WS_TAG_ENTRIES];
PSX_EXPORT extern WsRepeatTag ws_repeat_rect_tags[WS_RECT_TAG_ENTRIES];
PSX_EXPORT extern WsRepeatTag ws_feedback_rect_tags[WS_RECT_TAG_ENTRIES];
PSX_EXPORT extern WsPrimitiveRole ws_primitive_roles[WS_TAG_ENTRIES];
PSX_EXPORT extern WsUiPrepassNode ws_ui_prepass_nodes[WS_UI_PREPASS_NODES];

/* Fingerprint of `count` command words. */
PSX_EXPORT uint64_t ws_words_fingerprint(const uint32_t* words, uint32_t count);
/* Fingerprint of the first `words` words of the current command (gp0_cmd_buf). */
PSX_EXPORT uint64_t ws_packet_fingerprint(uint32_t words);
/* Marks `key` in an anchor table; the block is what the mark was made for. */
PSX_EXPORT void ws_hud_anchor_insert_stored(WsAnchorTag* table, uint32_t key, int side, int flag,
                                            const WsTagContent* block, uint32_t frame);
/* 1 found, 0 absent, -1 stale, -2 content differs; side and flag may be null. */
PSX_EXPORT int ws_hud_anchor_lookup_result_ex(const WsAnchorTag* table, uint32_t key, uint32_t word_count,
                                              uint32_t frame, int* side, int* flag);
/* 1 when the current packet has a fresh HUD anchor; side and flag may be null. */
PSX_EXPORT int ws_explicit_hud_anchor_ex(int* side, int* flag);
/* 1 when an explicit anchor applies in projection mode: its x and whether the element is
 * moved (projected) rather than squashed. */
PSX_EXPORT int ws_projection_hud_anchor_ex(int32_t* anchor_x, int* projected);
/* The x shift of a projected HUD element anchored at x. */
PSX_EXPORT int32_t ws_projected_hud_shift(int32_t anchor_x);
/* The current packet's screen tag, or null. */
PSX_EXPORT const WsTag* ws_screen_tag(void);
/* 1 when the current packet has a sprite anchor. */
PSX_EXPORT int ws_tagged_anchor(int32_t* anchor_x);
/* The entry's value, 0 when none. */
PSX_EXPORT uint32_t ws_repeat_rect_tag_lookup(const WsRepeatTag* table, uint32_t key, uint32_t word_count,
                                              uint32_t frame);
/* The margin spans of a feedback rectangle (0-2). */
PSX_EXPORT int ws_feedback_rect_spans(int32_t x, int32_t width, int32_t source_x, int32_t left, int32_t screen_w,
                                      int32_t margin, WsFeedbackSpan spans[2]);
/* The five view values of the current packet (value 2 the x shift, 3 and 4 the clears). */
PSX_EXPORT void ws_view_packet(int32_t view[5]);
/* The record address of the current packet when it is a background-arena host packet. */
PSX_EXPORT uint32_t ws_bg2d_host_packet(void);
/* Sort comparators of the enhancement: u32 values, and pre-pass node indexes (u16). */
PSX_EXPORT int ws_explicit_cmp_u32(const void* a, const void* b);
PSX_EXPORT int ws_ui_prepass_order_cmp(const void* a, const void* b);
/* The current packet's UI pre-pass item, or null. */
PSX_EXPORT const WsUiPrepassItem* ws_auto_ui_item(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::gpu {
// GPU reset: the valid flag of every tag-table entry and the backdrop grid cleared.
void ws_tags_reset();
// The anchor-table lookups and the sprite-tag passes, without the projection gate: the
// current packet has a role tag.
bool ws_sprite_tag_accepts();
// The HUD side the enhancement's pre-pass gave the current packet, 0 when none.
int ws_primitive_role_side();
} // namespace psx::gpu
#endif

#endif
