/* Freeze detection: a window of progress samples classified into a wedge kind, the
 * distinct-function count of a window, the dump policy that decides whether a wedge earns
 * a dump, and the fatal freeze dump a failing run writes once. */
#ifndef VDZ_DEBUG_FREEZE_DETECT_H
#define VDZ_DEBUG_FREEZE_DETECT_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

enum {
    PSX_WEDGE_NONE = 0,
    PSX_WEDGE_STALLED = 1,  /* the first counter did not advance */
    PSX_WEDGE_SPINNING = 2, /* over 20,000 of the second counter per unit of the first */
    PSX_WEDGE_CRAWLING = 3, /* fewer than 10 units of the first counter */
    PSX_WEDGE_FATAL = 4,
    PSX_WEDGE_STUCK_LOOP = 5
};

typedef struct PsxProgressSample {
    uint64_t first, second, position;
    uint32_t state_a, state_b;
} PsxProgressSample;

typedef struct PsxDistinctSet {
    uint32_t values[9];
    uint32_t count;
} PsxDistinctSet;

typedef struct PsxDumpPolicy {
    uint32_t dumps_written, dumps_failed, dumps_suppressed;
    uint32_t quiet_ticks, episode_kind, pending_kind;
    uint32_t failures_other, failures_class1;
    uint32_t done_other, done_class1;
    uint32_t episode_active, healthy_ticks;
    uint32_t rearmed_other, rearmed_class1;
} PsxDumpPolicy;

typedef int (*PsxProgressPredicate)(uint32_t span, uint32_t samples, int diversity);
typedef int (*PsxSampleFetch)(uint32_t index, uint32_t* value, int* skip);

PSX_EXPORT int freeze_wedge_classify(const PsxProgressSample* samples, uint32_t count, int diversity,
                                     PsxProgressPredicate progressed);
PSX_EXPORT int freeze_window_fn_diversity(uint32_t first, uint32_t end, uint32_t floor, PsxSampleFetch fetch);
PSX_EXPORT int freeze_distinct_add(PsxDistinctSet* set, uint32_t value);
PSX_EXPORT int freeze_dump_policy_observe(PsxDumpPolicy* policy, int kind, int paused);
PSX_EXPORT void freeze_dump_policy_record_result(PsxDumpPolicy* policy, int success);

/* "psx_freeze_dump_<backend>_<seconds>_<sequence>.json"; 0 when it does not fit. */
PSX_EXPORT int freeze_dump_format_path(char* buffer, size_t size, const char* backend, long long seconds,
                                       uint32_t sequence);
/* The fatal freeze dump, attempted once per process; the reason is not written. */
PSX_EXPORT void freeze_heartbeat_fatal_dump(const char* reason);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::debug {
void freeze_dump_reset(); // tests: the dump may be written again
} // namespace psx::debug
#endif

#endif
