/* The render thread's command ring: one producer (the emulator thread) reserves, fills and
 * commits records in place; one render thread executes them in order through a callback
 * and owns the GL context, which the producer can take for a while (acquire, release).
 * Frame markers bound how many guest frames the producer runs ahead. The ring knows
 * nothing of OpenGL. There is at most one ring. */
#ifndef VDZ_RENDER_GL_RENDER_RING_H
#define VDZ_RENDER_GL_RENDER_RING_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* At the start of every record, little-endian, 16 bytes. size = (len + 31) & ~15: the
 * header, the payload and up to 15 alignment bytes. op 0 marks a filler (sub 0) or a frame
 * marker (sub negative). */
typedef struct RenderCommandHeader {
    uint32_t size;
    int16_t op;
    int16_t sub;
    uint32_t len;
    uint32_t seq;
} RenderCommandHeader;

typedef void (*RenderExecuteFn)(void* user, const RenderCommandHeader* header, const void* payload);
/* current 1: make the context current on the calling thread; 0: release it there. */
typedef void (*RenderContextFn)(void* user, int current);
/* Returns the next due time in ns, 0 for none. */
typedef uint64_t (*RenderTickFn)(void* user, uint64_t now_ns);

typedef struct RenderThreadConfig {
    uint64_t ring_bytes;      /* a power of two, at least 1,048,576 */
    int32_t max_frames_ahead; /* below 2 means 1 */
    RenderExecuteFn execute;  /* required */
    RenderContextFn context;  /* required */
    void* user;
    RenderTickFn tick; /* optional */
} RenderThreadConfig;

typedef struct RenderThreadStats {
    uint64_t records, bytes; /* operation records and their sizes; fillers and markers not counted */
    uint64_t frames_produced, frames_consumed;
    uint64_t acquires, releases;
    uint64_t oversize;
    uint64_t backpressure_waits, ring_full_waits;
    uint64_t backpressure_ns, ring_full_ns, acquire_ns;
    uint64_t busy_ns, idle_ns; /* render thread: executing records and ticks; sleeping */
    uint64_t high_water;       /* largest head - tail seen at a commit */
    int32_t max_frames_ahead, running, held;
} RenderThreadStats;

typedef struct RenderAcquireEvent {
    uint64_t frame;   /* frames produced at the time */
    uint64_t wait_ns; /* how long the acquire took */
    const char* reason;
} RenderAcquireEvent;

/* 1 started; 0 refused (null or incomplete config, already running, bad size, no memory,
 * no thread), with nothing left allocated. The caller's context goes to the render thread. */
PSX_EXPORT int rt_start(const RenderThreadConfig* config);
/* Drains, stops and joins the render thread; the caller gets the context back. */
PSX_EXPORT void rt_stop(void);
/* The payload address of a reserved record, or null (op 0, stopped, a record already open,
 * or larger than half the ring: counted as oversize). Blocks while the ring is full. */
PSX_EXPORT void* rt_cmd_begin(int32_t op, int32_t sub, uint32_t len);
PSX_EXPORT void rt_cmd_commit(void);
/* A frame marker; blocks while more frames than allowed are ahead. */
PSX_EXPORT void rt_frame_end(void);
/* Blocks until every published record has executed. */
PSX_EXPORT void rt_drain(void);
/* Drains, parks the render thread and makes the context current on the caller. */
PSX_EXPORT void rt_acquire(const char* reason);
PSX_EXPORT void rt_release(void);
/* On the render thread only: the next tick no later than due_ns. */
PSX_EXPORT void rt_tick_at(uint64_t due_ns);
PSX_EXPORT void rt_get_stats(RenderThreadStats* out);
/* The newest acquires, newest first; returns how many were copied. */
PSX_EXPORT int32_t rt_acquire_events(RenderAcquireEvent* out, int32_t max);
PSX_EXPORT int rt_running(void);
PSX_EXPORT int rt_on_render_thread(void);
PSX_EXPORT int rt_held(void);
/* max(0, produced - consumed - 1). */
PSX_EXPORT int32_t rt_frames_ahead(void);
PSX_EXPORT uint64_t rt_now_ns(void);
PSX_EXPORT uint64_t rt_backpressure_events(void);
PSX_EXPORT uint64_t rt_render_idle_ns(void);

PSX_END_DECLS

#endif
