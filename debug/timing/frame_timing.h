/* Host-frame timing the debug server records: one stamp per host frame (host time, frame
 * number, process page faults and block input) in a lock-free ring of 131,072, and the
 * input-to-present latency ring of 4,096 frames in performance-counter ticks. */
#ifndef VDZ_DEBUG_FRAME_TIMING_H
#define VDZ_DEBUG_FRAME_TIMING_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

enum { HOST_FRAME_STAMP_RING = 131072, LATENCY_RING_FRAMES = 4096 };

/* Remembers the calling thread as the main thread and frame as the spans' current frame. */
PSX_EXPORT void host_frame_stamp(uint64_t frame, uint64_t instructions, int flags);
PSX_EXPORT uint64_t host_frame_stamp_total(void);
/* 1 and the values (each pointer may be null) when stamp seq is still held and not being
 * written, else 0. */
PSX_EXPORT int host_frame_stamp_get(uint64_t seq, int32_t* frame, uint64_t* host_us, int32_t* second,
                                    int32_t* third, uint32_t* page_faults, uint32_t* block_input);

enum { LATENCY_MARK_PACER_DONE = 1, LATENCY_MARK_BEFORE_PRESENT = 2, LATENCY_MARK_AFTER_PRESENT = 3 };
PSX_EXPORT void latency_ring_frame_begin(void);
/* Marks 1 to 3 of the newest frame; other numbers, and any before the first frame, do nothing. */
PSX_EXPORT void latency_ring_mark(int mark);
/* The newest frame's input stamp taken again (0: the counter now). */
PSX_EXPORT void latency_ring_restamp_input(uint64_t input_stamp);
PSX_EXPORT void latency_ring_set_present_mode(int swap_interval);
/* The presenting backend's name ("software", "opengl", "vulkan"), kept to 15 bytes. */
PSX_EXPORT void latency_ring_set_backend(const char* name);
PSX_EXPORT const char* latency_ring_backend(void);
/* Statistics of the last window frames (240 when 0 or less) as one JSON object; the
 * length written. */
PSX_EXPORT int latency_ring_summary_json(char* buffer, size_t size, int window);
/* The last window frames (120 when 0 or less) as a JSON array, in microseconds from the
 * first one's input; the length written. */
PSX_EXPORT int latency_ring_dump_json(char* buffer, size_t size, int window);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::debug {
// The frame of the last stamp, and whether the caller is the thread that made it.
int32_t stamped_frame();
bool on_stamping_thread();

// Tests: the ring's counter in place of the platform's, and everything empty again.
using LatencyCounterFn = uint64_t (*)();
void latency_ring_use_counter(LatencyCounterFn counter, LatencyCounterFn frequency);
void frame_timing_clear();
} // namespace psx::debug
#endif

#endif
