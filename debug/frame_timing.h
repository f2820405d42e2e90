/* Host-frame timing the debug server records: frame stamps and the input-to-present
 * latency ring. */
#ifndef VDZ_DEBUG_FRAME_TIMING_H
#define VDZ_DEBUG_FRAME_TIMING_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT void host_frame_stamp(uint64_t frame, uint64_t instructions, int flags);

enum { LATENCY_MARK_PACER_DONE = 1, LATENCY_MARK_BEFORE_PRESENT = 2, LATENCY_MARK_AFTER_PRESENT = 3 };
PSX_EXPORT void latency_ring_frame_begin(void);
PSX_EXPORT void latency_ring_mark(int mark);
PSX_EXPORT void latency_ring_restamp_input(uint64_t input_stamp);
PSX_EXPORT void latency_ring_set_present_mode(int swap_interval);
/* The presenting backend's name ("software", "opengl", "vulkan"), kept to 15 bytes. */
PSX_EXPORT void latency_ring_set_backend(const char* name);
PSX_EXPORT const char* latency_ring_backend(void);

PSX_END_DECLS

#endif
