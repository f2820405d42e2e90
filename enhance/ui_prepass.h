/* The linked-list UI pre-pass: when a GPU linked-list DMA starts, the frame's display list
 * is walked before the GPU runs it; the small screen-aligned primitives on the top rank of
 * the ordering table become UI items, neighbouring items form groups, and each group gets
 * a horizontal anchor (left edge, centre or right edge) and a vertical band, which the GP0
 * transforms read through psx::ws::ui_prepass_find. The walker checks every header and
 * node it executes against what the pre-pass saw; any difference empties the result.
 * The entry points the DMA calls are declared in gpu/seams/enhance.h. */
#ifndef VDZ_ENHANCE_UI_PREPASS_H
#define VDZ_ENHANCE_UI_PREPASS_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The 28-byte view of an item that group assignment reads and fills. */
typedef struct WsUiGroupItem {
    uint32_t family;
    int32_t x, w, y, h;
    int32_t anchor; /* out */
    int32_t group;  /* out: the group's root index */
} WsUiGroupItem;

/* Joins neighbouring items into groups and anchors each group for layout width W: nothing
 * for a null array, no items or W <= 0; dense: every item alone, anchored at W / 2. */
PSX_EXPORT void ws_ui_group_assign(WsUiGroupItem* items, int count, int32_t layout_w, int dense, int in_place);
/* 0, W / 2 or W: where an extent of width w at x sits in thirds of W. */
PSX_EXPORT int32_t ws_ui_anchor_for_bounds(int32_t x, int32_t w, int32_t layout_w);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::ws {

constexpr int kUiPrepassNodes = 8192;
constexpr int kUiPrepassItems = 2048;
constexpr uint16_t kNoRank = 0xFFFF;

// One item as the pre-pass recorded it (x relative to the layout base).
struct UiItemRecord {
    uint32_t family;
    int32_t x, w, y, h;
    int32_t anchor_x;
    int32_t group;
    uint32_t key;
    uint16_t rank;
    int32_t band_y;
    uint8_t command;
    bool full_width_area, centred, not_axis;
    uint64_t word_count, hash;
};

struct UiDroppedItem {
    int32_t x, w, y, h;
    uint16_t rank;
    uint8_t command;
};

// Rejections of candidates and of whole results.
struct UiRejections {
    uint32_t opcode, not_axis, degenerate, too_big, capacity, rank, stale;
};

struct UiPrepassView {
    const UiItemRecord* items;
    int count;
    int node_count;
    uint32_t generation;
    uint16_t top_rank; // kNoRank when none
    bool dense;
    UiRejections rejected;
    uint32_t stale_why[5]; // reasons 1..5
    uint32_t stale_address;
    uint32_t backing_panels, enclosed_parts;
    const UiDroppedItem* dropped;
    int dropped_count;
};
UiPrepassView ui_prepass_view();

// Empties the result and advances the generation (auto-UI squash switched).
void ui_prepass_reset();

} // namespace psx::ws
#endif

#endif
