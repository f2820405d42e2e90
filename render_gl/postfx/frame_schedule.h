/* When temporal blending presents: the interpolation schedule over one guest frame and the
 * flip tracker that measures how many VBlanks a guest frame lasts. Plain functions, no GL. */
#ifndef VDZ_RENDER_GL_FRAME_SCHEDULE_H
#define VDZ_RENDER_GL_FRAME_SCHEDULE_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Performance-counter ticks, phases 0..1; all zero means no schedule. */
typedef struct FrameInterpolationSchedule {
    double next_source;
    double next_present;
    double interval_start;
    double interval_end;
    double present_interval;
    double phase_begin;
    double phase_end;
} FrameInterpolationSchedule;

typedef struct FrameFlipTracker {
    uint32_t vblanks_since_flip;
    uint32_t period; /* VBlanks per guest frame, 1..4 */
    uint32_t flips_seen;
} FrameFlipTracker;

PSX_EXPORT void frame_interpolation_schedule_reset(FrameInterpolationSchedule* s);
PSX_EXPORT int frame_interpolation_schedule_begin(FrameInterpolationSchedule* s, uint64_t now, uint64_t frequency,
                                                  double guest_rate, double present_rate);
/* 1 when a source interval was set up; invalid rates clear the schedule and give 0. */
PSX_EXPORT int frame_interpolation_schedule_begin_phase(FrameInterpolationSchedule* s, uint64_t now,
                                                        uint64_t frequency, double guest_rate, double present_rate,
                                                        double phase_begin, double phase_end);
/* 1 with the next present slot of the interval: its time and blend weight. */
PSX_EXPORT int frame_interpolation_schedule_next(FrameInterpolationSchedule* s, uint64_t now, uint64_t* time,
                                                 double* weight);
PSX_EXPORT uint64_t frame_interpolation_schedule_end(const FrameInterpolationSchedule* s);
PSX_EXPORT int frame_interpolation_schedule_due(FrameInterpolationSchedule* s, uint64_t now, uint64_t* time,
                                                uint64_t limit);
PSX_EXPORT void frame_interpolation_schedule_consume(FrameInterpolationSchedule* s);

PSX_EXPORT void frame_flip_tracker_reset(FrameFlipTracker* t);
PSX_EXPORT int frame_flip_is_new_frame(int a, int b, int c, int x, int y, int prev_x, int prev_y);
/* VBlanks since the last flip; the phase this VBlank starts and ends at. */
PSX_EXPORT uint32_t frame_flip_tracker_vblank(FrameFlipTracker* t, int new_frame, double* phase, double* next_phase);

PSX_END_DECLS

#endif
