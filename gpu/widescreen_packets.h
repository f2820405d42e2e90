/* The widescreen view of GP0 packets: tags, anchors and views of the current packet, the
 * UI pre-pass items and the backdrop-extent grid, as GP0 execution asks for them. The tag
 * tables are not built yet: every packet answers "nothing applies". */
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
/* One span of a feedback rectangle. */
typedef struct WsFeedbackSpan {
    int32_t dst_x, src_x, width;
} WsFeedbackSpan;

PSX_EXPORT extern WsAnchorTag ws_screen_mask_tags[4096];
PSX_EXPORT extern WsAnchorTag ws_reveal_clear_tags[4096];
PSX_EXPORT extern WsRepeatTag ws_repeat_rect_tags[256];
PSX_EXPORT extern WsRepeatTag ws_feedback_rect_tags[256];

/* 1 found, 0 absent, -1 stale, -2 content differs; side and flag may be null. */
PSX_EXPORT int ws_hud_anchor_lookup_result_ex(const WsAnchorTag* table, uint32_t key, uint32_t word_count,
                                              uint32_t frame, int* side, int* flag);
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
/* 1 when the current packet has a fresh HUD anchor; side and flag may be null. */
PSX_EXPORT int ws_explicit_hud_anchor_ex(int* side, int* flag);
/* The current packet's UI pre-pass item, or null. */
PSX_EXPORT const WsUiPrepassItem* ws_auto_ui_item(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::gpu {
// GPU reset: the valid flag of every tag-table entry and the backdrop grid cleared.
void ws_tags_reset();
// A drawing command in native wide with a configured offset, for the backdrop-extent grid.
void ws_backdrop_grid_note(uint8_t command, uint32_t frame);
} // namespace psx::gpu
#endif

#endif
