/* Periodic capture during play: every so many frames, when enough code ran interpreted,
 * the store is written in the background and the code provider asked to compile it. */
#ifndef VDZ_CODEGEN_CAPTURE_AUTOCAPTURE_H
#define VDZ_CODEGEN_CAPTURE_AUTOCAPTURE_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* One host frame's step. */
PSX_EXPORT void overlay_autocapture_tick(void);
PSX_EXPORT void overlay_autocapture_set_enabled(int enabled);
/* Joins a running autocapture writer and frees its snapshot. */
PSX_EXPORT void overlay_autocapture_shutdown(void);
/* Nonzero while a background compile of captured code runs. */
PSX_EXPORT int autocompile_busy(void);

PSX_EXPORT void overlay_autocapture_get_status(int* enabled, uint32_t* accepted_requests,
                                               uint64_t* last_dispatch_delta);
PSX_EXPORT uint64_t overlay_autocapture_last_insns_delta(void);
PSX_EXPORT void overlay_autocapture_get_futility(uint32_t* backoff, uint32_t* futile_count);
PSX_EXPORT const char* overlay_autocapture_gate_name(void);
PSX_EXPORT uint64_t overlay_autocapture_ms_since_sample(void);
PSX_EXPORT void overlay_autocapture_get_gates(int* game_started, int* write_state, int* snapshot_pending,
                                              uint32_t* snapshot_tries, int* request_pending, uint32_t* request_tries);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* The frame count and monotonic milliseconds the autocapture reads (tests drive both). */
struct AutocaptureClock {
    uint64_t (*frame)();
    uint64_t (*now_ms)();
};
void overlay_autocapture_set_clock(const AutocaptureClock& clock);
/* Waits for the running writer thread (tests drive the tick deterministically). */
void overlay_autocapture_join_writer_for_tests();
} // namespace psx
#endif

#endif
