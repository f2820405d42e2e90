/* The wall-clock frame pacer the host frame and the presenters share. */
#ifndef VDZ_RENDER_GL_FRAME_PACER_H
#define VDZ_RENDER_GL_FRAME_PACER_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct FramePacer {
    uint64_t deadline; /* performance-counter ticks; 0 = not started */
    /* Ticks given up by restarts from now: the time the paced frames could not keep. */
    uint64_t lost_ticks;
} FramePacer;

/* The pacer the host frame and the presenters share. */
PSX_EXPORT FramePacer* frame_pacer_shared(void);
/* Advances the deadline by one period, waits for it and returns it: the frame's reference
 * time. A pacer more than 12 periods late starts again from now instead of racing through
 * a burst. (The deadline is the frame just paced: the front end's lateness counts from it.) */
PSX_EXPORT uint64_t frame_pacer_wait(FramePacer* pacer, double period_ms);
PSX_EXPORT void frame_pacer_reset(FramePacer* pacer);
/* Whole milliseconds to sleep before a deadline, one left for spinning; 0 when it has
 * passed or less than 2 ms remain. */
PSX_EXPORT uint32_t frame_pacing_sleep_ms(uint64_t now, uint64_t deadline, uint64_t frequency, uint64_t max_ticks);

PSX_END_DECLS

#endif
