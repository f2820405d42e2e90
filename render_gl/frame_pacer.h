/* The wall-clock frame pacer the presenters share. */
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
/* Waits until the pacer's next deadline at the interval and advances it. A pacer that
 * fell more than four intervals behind starts again from now instead of racing to catch up. */
PSX_EXPORT void frame_pacer_wait(FramePacer* pacer, double interval_ms);
PSX_EXPORT void frame_pacer_reset(FramePacer* pacer);

PSX_END_DECLS

#endif
