/* The guest cycle profile: every fixed number of guest cycles the device service samples
 * which guest code runs and in which execution phase, into a ring of 524,288 samples the
 * debug server reads or writes out as CSV. */
#ifndef VDZ_DEBUG_GUEST_CYCLE_PROFILE_H
#define VDZ_DEBUG_GUEST_CYCLE_PROFILE_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

enum { GUEST_CYCLE_PROFILE_CAPACITY = 524288 };

typedef struct PsxGuestCycleSample {
    uint64_t cycle;
    uint32_t frame;  /* host frame counter */
    uint32_t block;  /* last guest block entered */
    uint32_t fn;     /* last guest function entered */
    uint32_t ra;     /* return address of the debug server's CPU */
    uint32_t native; /* native entry in progress, 0 when none */
    uint32_t disp;   /* the dispatcher's current guest function */
    uint32_t weight; /* sampling periods this sample stands for */
    uint8_t phase;   /* execution phase */
    uint8_t flags;   /* 1: inside an exception */
} PsxGuestCycleSample;

/* Reads PSX_GCP_PERIOD and hands the hook and the period to the device service (period 0
 * stops sampling); returns the period. */
PSX_EXPORT uint32_t guest_cycle_profile_install(void);
PSX_EXPORT uint32_t guest_cycle_profile_period(void);
PSX_EXPORT uint64_t guest_cycle_profile_total(void);
PSX_EXPORT uint64_t guest_cycle_profile_capacity(void);
PSX_EXPORT uint64_t guest_cycle_profile_oldest(void);
/* 1 and the sample when seq is still held, else 0. */
PSX_EXPORT int guest_cycle_profile_get(uint64_t seq, PsxGuestCycleSample* out);
/* The held samples whose frame lies in [lowest, highest], oldest first, as CSV at path;
 * rows and their weight sum through the pointers given. 0 when the file cannot be opened
 * (nothing is created) or written (nothing is left). */
PSX_EXPORT int guest_cycle_profile_write_csv(const char* path, uint32_t lowest_frame, uint32_t highest_frame,
                                             uint64_t* rows, uint64_t* weight_sum);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::debug {
// The device service's hook: one sample at guest cycle now standing for periods periods.
void guest_cycle_profile_sample(uint64_t now, uint32_t periods);
void guest_cycle_profile_clear(); // tests: empty, hook removed
} // namespace psx::debug
#endif

#endif
