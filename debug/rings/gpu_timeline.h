/* The GPU timeline: the last 32,768 display-related GPU events (VBlank, display start,
 * drawing area, linked-list DMA, presents, captures, fills) with guest cycle and host frame.
 * A capture mark freezes it so the moment of interest is not overwritten. */
#ifndef VDZ_DEBUG_GPU_TIMELINE_H
#define VDZ_DEBUG_GPU_TIMELINE_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/debug.h"

PSX_BEGIN_DECLS

#define PSX_GPU_TIMELINE_RING 32768u

/* kind 1 vblank .. 9 fill (gpu_timeline_kind_name); value1 and value2 are the writer's. */
typedef struct PsxGpuTimelineRecord {
    uint64_t cycle;
    uint32_t frame;
    uint32_t value1;
    uint32_t value2;
    uint32_t kind;
} PsxGpuTimelineRecord;

/* While frozen, notes are dropped and the total stays. */
PSX_EXPORT void gpu_timeline_set_frozen(int frozen);
PSX_EXPORT int gpu_timeline_frozen(void);
PSX_EXPORT uint64_t gpu_timeline_total(void);
/* 1 and the record of sequence seq while held (below the total, at most 32,768 behind). */
PSX_EXPORT int gpu_timeline_get(uint64_t seq, PsxGpuTimelineRecord* out);
PSX_EXPORT const char* gpu_timeline_kind_name(uint32_t kind);

PSX_END_DECLS

#endif
