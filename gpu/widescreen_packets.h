/* The widescreen view of GP0 packets: tags, anchors and views of the current packet, the
 * UI pre-pass items and the backdrop-extent grid, as GP0 execution asks for them. The tag
 * tables are not built yet: every packet answers "nothing applies". */
#ifndef VDZ_GPU_WIDESCREEN_PACKETS_H
#define VDZ_GPU_WIDESCREEN_PACKETS_H

#include <stdint.h>

#include "gpu/seams/enhance.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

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
