/* HD replacement frames for the game's movies. */
#ifndef VDZ_HDASSETS_FMV_HD_H
#define VDZ_HDASSETS_FMV_HD_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The host's movie counters at a CPU-frame present, handed through the renderer unchanged:
 * guest cycle, host frame, epoch (save-state loads), MDEC decode serial and the CD-ROM
 * stream's generation, last delivered sector and start sector. */
typedef struct GpuFmvMovieContext {
    uint64_t cycles;
    uint64_t frame;
    uint64_t savestate_loads;
    uint64_t mdec_decodes;
    int32_t stream_generation;
    int32_t delivered_lba;
    int32_t setloc_lba;
} GpuFmvMovieContext;

/* A replacement frame: RGBA8 rows, top first; serial changes whenever the pixels do. */
typedef struct GpuFmvHdFrame {
    const uint8_t* rgba;
    int width;
    int height;
    uint64_t serial;
} GpuFmvHdFrame;

/* 1 with out filled when an HD frame replaces the displayed movie frame (pixels: 32-bit rows
 * of width, top first; active_width 0 means all). */
PSX_EXPORT int gpu_fmv_hd_lookup(const uint32_t* pixels, int width, int height, int active_width,
                                 const GpuFmvMovieContext* movie, GpuFmvHdFrame* out);
/* Forgets the match state so the next movie frame is matched afresh. */
PSX_EXPORT void gpu_fmv_hd_reset_tracking(void);
/* Counters since start; each pointer may be null. */
PSX_EXPORT void gpu_fmv_hd_stats(uint64_t* hd_frames, uint64_t* queries, uint64_t* misses);
/* The FMV HD members as JSON without braces; the snprintf length. */
PSX_EXPORT int gpu_fmv_hd_debug_json(char* buffer, size_t size);

/* Stops the decode workers and frees decoded frames and movie indexes; the renderer's
 * shutdown calls it. */
PSX_EXPORT void gpu_fmv_hd_shutdown(void);

PSX_END_DECLS

#endif
