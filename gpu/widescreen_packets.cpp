/*
 * Gives the tag, anchor and view queries their empty answer, zeroing the non-null outputs so a
 * caller may read them whatever the result. The feedback spans are worked out from the arguments
 * alone, so no call here needs another to have run first.
 */
#include "gpu/widescreen_packets.h"

extern "C" {

WsAnchorTag ws_screen_mask_tags[4096];
WsAnchorTag ws_reveal_clear_tags[4096];
WsRepeatTag ws_repeat_rect_tags[256];
WsRepeatTag ws_feedback_rect_tags[256];

int ws_hud_anchor_lookup_result_ex(const WsAnchorTag*, uint32_t, uint32_t, uint32_t, int* side, int* flag) {
    if (side) *side = 0;
    if (flag) *flag = 0;
    return 0;
}

const WsTag* ws_screen_tag(void) { return nullptr; }

int ws_tagged_anchor(int32_t* anchor_x) {
    if (anchor_x) *anchor_x = 0;
    return 0;
}

uint32_t ws_repeat_rect_tag_lookup(const WsRepeatTag*, uint32_t, uint32_t, uint32_t) { return 0; }

int ws_feedback_rect_spans(int32_t x, int32_t width, int32_t source_x, int32_t left, int32_t screen_w, int32_t margin,
                           WsFeedbackSpan spans[2]) {
    if (width <= 0 || screen_w <= 0) return 0;
    int n = 0;
    // Both spans keep dst_x - src_x equal to x - source_x. With x 0, width 320, source_x 100, left
    // 0, screen_w 320 and margin 40 they are {-40, 60, 40} and {320, 420, 40}.
    if (x <= left && left < x + width) spans[n++] = {left - margin, source_x + left - x - margin, margin};
    const int32_t e = left + screen_w;
    if (x < e && e <= x + width) spans[n++] = {e, source_x + e - x, margin};
    return n;
}

void ws_view_packet(int32_t view[5]) {
    for (int i = 0; i < 5; ++i) view[i] = 0;
}

int ws_explicit_hud_anchor_ex(int* side, int* flag) {
    if (side) *side = 0;
    if (flag) *flag = 0;
    return 0;
}

const WsUiPrepassItem* ws_auto_ui_item(void) { return nullptr; }

} // extern "C"

namespace psx::gpu {
void ws_tags_reset() {}
void ws_backdrop_grid_note(uint8_t, uint32_t) {}
} // namespace psx::gpu
