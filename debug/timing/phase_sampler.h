/* The phase sampler: a thread that looks every millisecond at what the emulator thread is
 * running (interpreter, native capture code, compiled game code, GPU work) and keeps
 * per-second counts over the last 64 seconds and two tables of the hottest functions.
 * It reads the emulator's state without synchronisation: a sampled, racy view. Beside it,
 * the host sampler interface of a build without a host sampler. */
#ifndef VDZ_DEBUG_PHASE_SAMPLER_H
#define VDZ_DEBUG_PHASE_SAMPLER_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

enum { PHASE_BUCKETS = 64, PHASE_HOT_SLOTS = 4096, PHASE_HOT_PROBES = 16 };

typedef struct PsxPhaseBucket {
    uint64_t second; /* monotonic seconds */
    uint32_t samples, interpreter, native, compiled, gpu, exception;
} PsxPhaseBucket;

typedef struct PsxPhaseTotals {
    uint64_t samples, interpreter, native, compiled;
} PsxPhaseTotals;

enum { PHASE_HOT_NATIVE = 0, PHASE_HOT_COMPILED = 1 };

/* Counts one hit of address in an open-addressed table of PHASE_HOT_SLOTS: home slot
 * (address / 4) x 2,481, 16 probes, then the overflow count. Address 0 is ignored. */
PSX_EXPORT void phot_add_to(uint32_t* addresses, uint64_t* counts, uint64_t* overflow, uint32_t address);

/* The thread body (never returns) and its start, once per process. */
PSX_EXPORT void* phase_sampler_main(void* unused);
PSX_EXPORT void phase_sampler_start(void);
/* One sample taken at monotonic millisecond now_ms (the thread's step). */
PSX_EXPORT void phase_sampler_sample(uint64_t now_ms);
PSX_EXPORT void phase_sampler_bucket(uint32_t index, PsxPhaseBucket* out);
PSX_EXPORT void phase_sampler_totals(PsxPhaseTotals* out);
/* Slot of a hot table: 1 with its address and count when held, else 0. */
PSX_EXPORT int phase_sampler_hot(int table, uint32_t slot, uint32_t* address, uint64_t* count);
PSX_EXPORT uint64_t phase_sampler_hot_overflow(int table);

/* The host sampler: unsupported in this build, so it never holds a sample. A sample is the
 * sampled host address with the frame and render pass it was taken in. */
typedef struct PsxHostSample {
    uint64_t address;
    int32_t frame;
    int32_t pass;
} PsxHostSample;
PSX_EXPORT void host_sampler_start(void);
PSX_EXPORT int host_sampler_supported(void);
PSX_EXPORT uint64_t host_sampler_seq(void);
PSX_EXPORT uint64_t host_sampler_image_base(void);
PSX_EXPORT int host_sampler_get(uint64_t seq, void* out);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::debug {
void phase_sampler_clear(); // tests
} // namespace psx::debug
#endif

#endif
