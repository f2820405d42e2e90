/* Frame generation's planning arithmetic and safety records: how many in-between frames fit
 * a real frame's period, the breaker that stops generation after trouble, the cost model
 * that learns what a generated frame costs, the ceiling on the count and the guest pace.
 * Plain functions on plain records: no GL, no clocks (times in seconds unless noted). */
#ifndef VDZ_RENDER_GL_FG_PLANNING_H
#define VDZ_RENDER_GL_FG_PLANNING_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct FgBreaker {
    double open_until;
    double backoff;
    double last_open_end;
    double initial;
    double maximum;
    double window;
    uint32_t trips;
    const char* last_reason;
} FgBreaker;

typedef struct FgCostModel {
    double estimate; /* 0: unknown */
    uint32_t samples;
    uint32_t cold;
    uint32_t probes;
    int32_t cold_left;
    uint32_t probing;
    double over_since; /* -1: not over budget */
    double probe_start;
    double probe_interval;
    double initial_interval;
    double max_interval;
    uint32_t clamp;
} FgCostModel;

typedef struct FgCeiling {
    int32_t current;
    int32_t maximum;
    double last_change;
    double interval;
} FgCeiling;

typedef struct FgPace {
    double due;
    uint32_t started;
} FgPace;

/* Refresh slots one real frame spans (0..64). */
PSX_EXPORT int fg_slots(double period, double hz);
PSX_EXPORT double fg_plan_hz(double period, double hz);
/* Generated frames to plan within the share of the period left after `used`. */
PSX_EXPORT int fg_plan(int max, double period, double rate, double used, double cost, double share);
PSX_EXPORT double fg_step_s(unsigned n, double period, double hz);
/* Nanosecond clock arithmetic of the sequence. */
PSX_EXPORT uint64_t fg_next_due(uint64_t due, uint64_t now, uint64_t step);
PSX_EXPORT double fg_clock_phase(uint64_t elapsed, uint64_t step, uint64_t period);

PSX_EXPORT void fg_breaker_init(FgBreaker* b, double initial, double maximum, double window);
PSX_EXPORT void fg_breaker_trip(FgBreaker* b, const char* reason, double now);
/* 1 when generation may run. */
PSX_EXPORT int fg_breaker_open(const FgBreaker* b, double now);

PSX_EXPORT void fg_cost_init(FgCostModel* m, double interval, double maximum);
PSX_EXPORT void fg_cost_cold(FgCostModel* m, int n);
PSX_EXPORT void fg_cost_add(FgCostModel* m, double sample, double budget);
PSX_EXPORT double fg_cost_estimate(FgCostModel* m, double now, double budget);

PSX_EXPORT void fg_ceiling_init(FgCeiling* c, int maximum, double interval);
PSX_EXPORT void fg_ceiling_trip(FgCeiling* c, int n, double now);
PSX_EXPORT int fg_ceiling_get(FgCeiling* c, double now);

/* 1 when the guest frame arrived later than due + tolerance. */
PSX_EXPORT int fg_pace_note(FgPace* p, double now, double period, double tolerance);

PSX_END_DECLS

#endif
