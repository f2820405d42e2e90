/* 2D background column streaming: a tiled 2D game streams only the 16-pixel columns a 4:3
 * screen shows into a ring of tile indices; widened (native wide, not held), the extra
 * columns on both sides are streamed too. Generated code calls the psx_ws_bg2d_ functions
 * at the sites game.toml's [widescreen.bg2d] lists, each taking the game's value and
 * returning the widened one; the ktr6 family adds the title's fixed 64-column ring, a
 * per-frame refill, a stage-start margin clear and a check of the ring against the map.
 * Also the background host arena and the per-layer view ranges the GPU reads. The
 * configuration setters are declared in widescreen.h. */
#ifndef VDZ_ENHANCE_BG2D_STREAM_H
#define VDZ_ENHANCE_BG2D_STREAM_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT void gpu_ws_bg2d_set_parent_links(int on);
PSX_EXPORT void gpu_ws_bg2d_end_view_layer(int layer, uint32_t address);
/* The layer's view (left, right, shift, left and right padding) and the layout width while
 * widened (mode 2, not held, layout at most 384 wide); else 0 and nothing written. */
PSX_EXPORT int32_t gpu_ws_bg2d_get_view(int layer, int32_t out[5]);

PSX_EXPORT int32_t psx_ws_bg2d_cols(int32_t cols);
PSX_EXPORT int32_t psx_ws_bg2d_startcol(int32_t col, int32_t mask);
PSX_EXPORT int32_t psx_ws_bg2d_startx(int32_t x);
PSX_EXPORT int32_t psx_ws_bg2d_stream_left(int32_t x);
PSX_EXPORT int32_t psx_ws_bg2d_stream_right(int32_t x);
PSX_EXPORT int psx_ws_bg2d_undercap(int32_t packets, int32_t game_cap);

PSX_EXPORT int32_t psx_ws_ktr6_bg_cols(int32_t cols);
PSX_EXPORT int32_t psx_ws_ktr6_bg_startcol(int32_t col);
PSX_EXPORT int32_t psx_ws_ktr6_bg_startx(int32_t x);
PSX_EXPORT int32_t psx_ws_ktr6_bg_stream_left(int32_t x);
PSX_EXPORT int32_t psx_ws_ktr6_bg_stream_right(int32_t x);
PSX_EXPORT int psx_ws_ktr6_bg_undercap(int32_t packets);
PSX_EXPORT uint32_t psx_ws_ktr6_bg_bufbase(uint32_t value);
PSX_EXPORT void psx_ws_ktr6_bg_stage_init(uint32_t ignored);
PSX_EXPORT void gpu_ws_ktr6_set_freshfix(int on);
PSX_EXPORT int gpu_ws_ktr6_freshfix_get(void);
/* Columns filled by the last per-frame refill. */
PSX_EXPORT int gpu_ws_ktr6_refill_cols(void);
/* Tiles compared between every layer's ring and its map; the mismatches go to *mismatches. */
PSX_EXPORT int gpu_ws_ktr6_validate(int* mismatches);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::ws {
// The streaming sites of game.toml's [widescreen.bg2d], in the order gpu_ws_bg2d_set_sites takes.
enum Bg2dSite { kBg2dCount, kBg2dStartCol, kBg2dStartX, kBg2dStreamLeft, kBg2dStreamRight, kBg2dBufBase, kBg2dCap, kBg2dSites };
bool bg2d_has_sites();
// The result of the instruction at a streaming site, widened by the site's function (the
// interpreter's and compiled code's site hook); a compare site is given its operands.
uint32_t bg2d_site(uint32_t pc, int compare, int32_t a, int32_t b, uint32_t result);
// Diagnostics: view samples taken, stage starts seen.
uint32_t bg2d_view_samples();
uint32_t bg2d_stage_starts();
void bg2d_reset();
} // namespace psx::ws
#endif

#endif
