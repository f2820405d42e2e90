/* What the debug server and co-simulation tools read of the GPU: the upload and readback
 * histories with the guest context that started them, the command counters, the drawing
 * area, the widescreen census and its CSV export, and a one-line register dump. Only the
 * census switch changes anything. Getters ignore null out-pointers. */
#ifndef VDZ_GPU_GPU_DIAGNOSTICS_H
#define VDZ_GPU_GPU_DIAGNOSTICS_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Uploads (GP0 A0h): the first 128 since start are kept. Index outside 0..count-1: 0. */
PSX_EXPORT int gpu_get_a0_count(void);
PSX_EXPORT int gpu_get_a0_history(int index, uint16_t* x, uint16_t* y, uint16_t* w, uint16_t* h, uint32_t* first_word,
                                  uint32_t* second_word, uint32_t* words);
/* stack: ten words (40 bytes), the guest's stack at the upload's start. */
PSX_EXPORT int gpu_get_a0_extra(int index, uint32_t* func, uint32_t* sp, uint32_t* ra, uint32_t* s1, uint32_t* stack);
PSX_EXPORT int gpu_get_a0_src(int index, uint32_t* s2, uint32_t* a0, uint32_t* a1, uint32_t* frame);

/* Readbacks (GP0 C0h): a ring of the last 256; i counts from the oldest kept. */
PSX_EXPORT uint64_t gpu_get_c0_total(void);
PSX_EXPORT int gpu_get_c0_count(void);
PSX_EXPORT int gpu_get_c0_history(int i, uint16_t* x, uint16_t* y, uint16_t* w, uint16_t* h, uint32_t* func,
                                  uint32_t* sp, uint32_t* s1, uint32_t* first_word, uint32_t* second_word,
                                  uint32_t* words);
PSX_EXPORT int gpu_get_c0_frame(int i);

/* Command counters. */
PSX_EXPORT int gpu_get_opcode_count(uint8_t command);
PSX_EXPORT uint64_t gpu_get_gp0_count(void);
PSX_EXPORT void gpu_get_gp0_stats(uint64_t* nop, uint64_t* fill, uint64_t* draw, uint64_t* env, uint64_t* transfer);
/* left, top, right, bottom, offset x, offset y. */
PSX_EXPORT void gpu_get_draw_area(int32_t out[6]);

/* Widescreen census of drawing commands. */
PSX_EXPORT void gpu_ws_census_set(int on);
PSX_EXPORT uint64_t gpu_ws_census_seq(void);
/* Writes the kept records of frames first..last (inclusive) as CSV to `path`; returns the
 * rows written, 0 (no file) while nothing was ever recorded, 0xFFFFFFFF when the file
 * cannot be written. */
PSX_EXPORT uint32_t gpu_ws_census_dump(uint32_t first_frame, uint32_t last_frame, const char* path);

/* Every register as " name value" items on one line; cut off (and terminated) when the
 * buffer is short. Returns the length reached by the last item formatted. */
PSX_EXPORT int gpu_cosim_dump(char* buf, int size);

/* The GP0 command ring (stand-ins: gp0_ring_standin.cpp report an empty ring). A frame's
 * records come out of gpu_gp0_ring_dump_frame as these, at most `limit` of them. */
typedef struct GpuGp0RingRecord {
    uint32_t seq;
    uint8_t op, words;
    uint16_t reserved;
    uint32_t src, ot, pc, func, ra;
    uint32_t w[12];
    uint32_t csp;   /* op 0x80 only */
    uint32_t bld[6]; /* op 0x80 only; ends at the first zero */
} GpuGp0RingRecord;
PSX_EXPORT uint64_t gpu_gp0_ring_total(void);
PSX_EXPORT uint32_t gpu_gp0_ring_capacity(void);
PSX_EXPORT uint32_t gpu_gp0_ring_max_words(void);
PSX_EXPORT void gpu_gp0_ring_set_frozen(int frozen);
PSX_EXPORT int gpu_gp0_ring_dump_frame(uint32_t frame, void* out, uint32_t limit);
PSX_EXPORT void gpu_gp0_ring_frame_span(uint32_t* first, uint32_t* last);

PSX_END_DECLS

#endif
