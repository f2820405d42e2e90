/* The present thread: the thread that owns the GL context draws each finished frame into
 * one of 2 to 4 slots; at the swap it queues the slot for the present thread and goes on
 * with the next free one. The present thread hands each slot to a present callback and
 * keeps what it returns (a fence, for the GL side) for the slot's next user. This half
 * knows nothing of OpenGL. */
#ifndef VDZ_RENDER_GL_PRESENT_THREAD_H
#define VDZ_RENDER_GL_PRESENT_THREAD_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* current 1: make the present context current on the calling thread, nonzero on success;
 * 0: release it. */
typedef int (*PresentContextFn)(void* user, int current);
/* Presents one slot; returns what the slot's next user gets. */
typedef uint64_t (*PresentSlotFn)(void* user, int32_t slot, uint64_t token);
/* Disposes of a result nobody will collect. */
typedef void (*PresentReleaseFn)(void* user, uint64_t result);

typedef struct PresentThreadConfig {
    int32_t slots; /* 2..4 */
    PresentContextFn context;
    PresentSlotFn present;
    PresentReleaseFn release; /* optional */
    void* user;
} PresentThreadConfig;

typedef struct PresentThreadStats {
    uint64_t submits, presents, submit_waits, submit_wait_ns, present_ns, present_ns_max;
    int32_t slots, queued_high;
} PresentThreadStats;

/* 1 once the thread runs with its context; 0 refused (bad config, running) or when the
 * context callback failed on the new thread. */
PSX_EXPORT int pt_start(const PresentThreadConfig* config);
/* Presents what is queued, releases uncollected results, joins. */
PSX_EXPORT void pt_stop(void);
/* Queues the current slot with token and returns the next current slot (waiting while none
 * is free); -1 when not running. *result gets the new slot's stored result, *wait_ns the
 * time waited; both 0 when not running. */
PSX_EXPORT int32_t pt_submit(uint64_t token, uint64_t* result, uint64_t* wait_ns);
/* Waits until nothing is queued or presenting. */
PSX_EXPORT void pt_drain(void);
PSX_EXPORT int pt_running(void);
/* The slot being drawn into; -1 when not running. */
PSX_EXPORT int32_t pt_current(void);
PSX_EXPORT void pt_get_stats(PresentThreadStats* out);

PSX_END_DECLS

#endif
