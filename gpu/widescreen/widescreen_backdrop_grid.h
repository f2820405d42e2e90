/* The backdrop-extent grid of native-wide mode: per frame, the textured rectangles drawn
 * before the first polygon or line are marked in 8-pixel columns and bands of rows over
 * the widened picture; a picture that fills the 4:3 area but leaves the wide margins
 * uncovered is flagged, and two such frames close together make a pair that the
 * enhancement reads when it decides to present a frame at 4:3. */
#ifndef VDZ_GPU_WIDESCREEN_BACKDROP_GRID_H
#define VDZ_GPU_WIDESCREEN_BACKDROP_GRID_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

#define WS_BDX_COLUMNS 1024

typedef struct WsBackdropExtent {
    uint32_t frame;
    int32_t active; /* grid set up */
    int32_t dirty;  /* still collecting rectangles this frame */
    int32_t width, height;
    int32_t offset;
    int32_t origin_x;
    int32_t columns;
    int32_t band_height;
    int32_t rows;
    int32_t min_x, max_x;
    int32_t rect_count;
    uint32_t column_masks[WS_BDX_COLUMNS]; /* bit r: row band r covered */
    /* Results of the latest evaluation. */
    uint32_t eval_frame;
    int32_t eval_rects, eval_min_x, eval_max_x, eval_offset;
    int32_t full;
    int32_t gap;
    int32_t coverage, left_coverage, right_coverage; /* percent */
    int32_t flagged;
    int32_t pair;
    uint32_t gap_frame, pair_frame;
    uint32_t zero;
    uint64_t evaluations;
    uint64_t gaps;
} WsBackdropExtent;

PSX_EXPORT extern WsBackdropExtent ws_bdx;

/* Marks the rectangle [x0, x1) x [y0, y1) while the frame is collecting. */
PSX_EXPORT void ws_bdx_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
PSX_EXPORT void ws_bdx_evaluate(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::gpu {
// A drawing command in native wide with a configured offset: starts the frame's grid,
// collects its textured rectangles, and evaluates at its first polygon or line.
void ws_backdrop_grid_note(uint8_t command, uint32_t frame);
// GPU reset: the record zeroed.
void ws_backdrop_grid_reset();
} // namespace psx::gpu
#endif

#endif
