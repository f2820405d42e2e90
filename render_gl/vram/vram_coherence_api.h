/* What the debug server and the host frame may ask of the OpenGL renderer's VRAM copies:
 * the coherence event log, readbacks of the 16-bit image, a comparison of the GPU and CPU
 * copies, the pending work, and the displayed picture read at the internal scale. Every
 * call answers 0 (or writes nothing) without a ready pipeline. */
#ifndef VDZ_RENDER_GL_VRAM_COHERENCE_API_H
#define VDZ_RENDER_GL_VRAM_COHERENCE_API_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* One coherence event: kinds 1 upload, 2 fill, 3 copy source, 4 copy destination,
 * 5 primitive, 6 pack, 7 readback, 8 present, 9 CPU transfer, 10 peek, 11 diff. */
typedef struct GlCoherenceEvent {
    uint32_t frame; /* low 32 bits of the host frame count */
    uint8_t kind;
    int16_t x0, y0, x1, y1; /* inclusive VRAM pixels */
} GlCoherenceEvent;

/* Events logged since start-up; the last 65,536 can be read. */
PSX_EXPORT uint64_t gl_renderer_coh_total(void);
/* 1 with event `index` copied, 0 when it is not logged yet or has been overwritten. */
PSX_EXPORT int gl_renderer_coh_get(uint64_t index, GlCoherenceEvent* out);

/* The 16-bit image over a rectangle inside VRAM, packed first, as width x height words
 * (tightly packed). 1 on success, 0 for a rectangle not inside VRAM or no pipeline. The
 * deferred form queues the peek on the render thread while operations are recorded: the
 * render thread writes out later, so out must stay alive (and unread) until the caller's
 * next gl_renderer_render_thread_sync. When the ring refuses the record it peeks at once. */
PSX_EXPORT int gl_renderer_fbo_peek(int x, int y, int width, int height, uint16_t* out);
PSX_EXPORT int gl_renderer_fbo_peek_deferred(int x, int y, int width, int height, uint16_t* out);

/* Compares the whole 16-bit image with the CPU copy. mismatches: differing words;
 * rect: x0, y0, x1, y1 of them (1024, 512, -1, -1 when none); up to 8 samples (the 1st,
 * 978th, 1955th, ... difference) as x, y in positions and GPU word, CPU word in values.
 * Returns 1 + the number of samples, 0 without a pipeline or memory. */
PSX_EXPORT int gl_renderer_vram_diff(uint64_t* mismatches, int32_t rect[4], int32_t positions[16], uint16_t values[16]);

/* Pending work: the queued uploads (count and bounding rectangle, zeros when none) and the
 * pending pack (flag and rectangle). */
typedef struct GlUploadSummary {
    int32_t count;
    int32_t x0, y0, x1, y1;
} GlUploadSummary;
typedef struct GlPackSummary {
    int32_t pending;
    int32_t x0, y0, x1, y1;
} GlPackSummary;
PSX_EXPORT void gl_renderer_diag(int* cpu_stale, GlUploadSummary* uploads, GlPackSummary* pack);

/* The CPU-upload performance counters (kept with PSX_RUNTIME_PERF_DIAG): flushes,
 * rectangles, pixels, and conversion, upload and copy time in performance-counter ticks. */
typedef struct GlRuntimeDiag {
    uint64_t flushes, rects, pixels, convert_ticks, upload_ticks, copy_ticks;
} GlRuntimeDiag;
PSX_EXPORT void gl_renderer_runtime_diag(GlRuntimeDiag* out);

/* The displayed area at the internal scale S as opaque ARGB, (width*S) x (height*S)
 * pixels, top row first; from the CPU copy (in software) while a 24-bit picture is shown.
 * Returns the pixels written, 0 for a missing buffer, a non-positive size or a stride below
 * width*S*4 bytes. */
PSX_EXPORT int gl_renderer_capture_display_hires(uint32_t* out, int stride_bytes, int x, int y, int width, int height);
/* The display rectangle at the present scale as ARGB rows of width*S pixels, straight from
 * the GPU surface (the debug server's high-resolution screenshot); the same answers as
 * gl_read_display_argb. */
PSX_EXPORT int gl_renderer_read_display_hires(int x, int y, int width, int height, uint32_t* out, int capacity,
                                              int* out_width, int* out_height);
/* The same straight from the GPU surface: 0 unless the rectangle lies inside VRAM, the
 * capacity (in pixels) holds the picture and the stride is a multiple of 4 and at least
 * width*S*4. Stores the picture's size when asked. */
PSX_EXPORT int gl_read_display_argb(int x, int y, int width, int height, uint32_t* out, int stride_bytes, int capacity,
                                    int* out_width, int* out_height);

PSX_END_DECLS

#endif
