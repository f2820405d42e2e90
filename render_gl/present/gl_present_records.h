/* The present ring: one record per present (4,096 kept), the present probe's counters and
 * the dirty-tile question the host asks. */
#ifndef VDZ_RENDER_GL_GL_PRESENT_RECORDS_H
#define VDZ_RENDER_GL_GL_PRESENT_RECORDS_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct GlPresentRecord {
    uint32_t frame;        /* host frame number */
    uint32_t ticks_ms;     /* milliseconds since start */
    uint8_t kind;          /* 0 VRAM, 1 wide, 2 CPU frame, 3 blank, 4 blended, 5 pair */
    uint8_t centre_rgb[3]; /* window pixel at the viewport centre (probe only) */
    uint16_t gl_error;     /* probe only */
    int16_t src_x, src_y, src_w, src_h;
    int16_t view_x, view_y, view_w, view_h;
    uint8_t source_rgb[3]; /* the source's centre on the VRAM surface (probe, kind 0) */
    uint8_t source_sampled;
} GlPresentRecord;

PSX_EXPORT uint64_t gl_renderer_pres_total(void);
/* 0 when index >= total or more than 4,096 behind it. */
PSX_EXPORT int gl_renderer_pres_get(uint64_t index, GlPresentRecord* out);
/* Zeroes the presents, skipped and dirty-mark counters. */
PSX_EXPORT void gl_renderer_present_probe_reset(void);
/* Each pointer optional: the three counters (then zeroed) and the force-present countdown. */
PSX_EXPORT void gl_renderer_present_probe_take(uint64_t* skipped, uint64_t* presented, uint64_t* dirty_marks,
                                               int* countdown);
/* 1 when any 16 x 16 tile of the rectangle changed since it was last presented. */
PSX_EXPORT int gl_renderer_present_rect_dirty(int x, int y, int width, int height);

PSX_END_DECLS

#endif
