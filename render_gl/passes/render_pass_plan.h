/* Planning of render passes: which blend phases of a source interval get an in-between view,
 * what one pass costs, and which pass images a position between real frames shows. Plain
 * functions over plain records, no GL and no module state. */
#ifndef VDZ_RENDER_GL_RENDER_PASS_PLAN_H
#define VDZ_RENDER_GL_RENDER_PASS_PLAN_H

#include <stdint.h>

#include "machine/exported.h"

/* Most passes one real frame may plan, and most phases a plan looks at. */
#define PSX_RENDER_PASS_MAX_PASSES 16
#define PSX_RENDER_PASS_MAX_SLOTS 64

/* Times in performance-counter ticks. */
typedef struct RenderPassPlanInput {
    double first_slot;
    double period;
    double origin;
    double interval;
    double cost;
    double budget;
    uint32_t max_passes;
} RenderPassPlanInput;

typedef struct RenderPassCostModel {
    double estimate;
    double samples[3];
    uint32_t sample_count;
    uint32_t skipped;
    uint32_t plans_since;
    uint32_t rewarm_interval; /* 0 means 30 */
    double rewarm_reference;
    int32_t sample_w, sample_h;
} RenderPassCostModel;

PSX_BEGIN_DECLS

/* Phases (Q16, ascending) written into out[]; wanted gets how many slots fell in the interval. */
PSX_EXPORT uint32_t render_pass_plan_phases(const RenderPassPlanInput* in, uint32_t* out, uint32_t* wanted);
/* Generation images a capture of w x h may keep (12 bytes a pixel, 256 MiB, at most 17);
 * below 2 no pass fits. No size: 17. */
PSX_EXPORT uint32_t render_pass_memory_cap(int32_t w, int32_t h);
PSX_EXPORT double render_pass_budget(double spare, double costs, double interval, double fraction);

PSX_EXPORT void render_pass_cost_add(RenderPassCostModel* m, int allocated, double ticks);
PSX_EXPORT double render_pass_cost_estimate(const RenderPassCostModel* m);
/* 1 when this plan starts a rewarm: the samples are dropped and the caller plans again. */
PSX_EXPORT int render_pass_cost_note_plan(RenderPassCostModel* m);
PSX_EXPORT double render_pass_ema(double old, double sample);

/* x in frames; t is the weight of upper. */
PSX_EXPORT void render_pass_select(const uint32_t* phases, uint32_t n, uint32_t* lower, uint32_t* upper, double* t,
                                   double x);
/* 0 when x lies past 4 frames. */
PSX_EXPORT int render_pass_gen_select(const uint32_t* phases, uint32_t n, uint32_t* lower, uint32_t* upper, double* t,
                                      double x);
PSX_EXPORT int render_pass_gen_select_mode(const uint32_t* phases, uint32_t n, int hold, uint32_t* lower,
                                           uint32_t* upper, double* t, double x);
PSX_EXPORT int render_pass_generation_write(int current, uint32_t busy_mask, const uint64_t* stamps, int n);
PSX_EXPORT int render_pass_generation_oldest(uint32_t mask, const uint64_t* stamps, int n);
PSX_EXPORT int render_pass_gen_flip_matches(int flip_shown, uint32_t a1, uint32_t a2, uint32_t b1, uint32_t b2,
                                            uint32_t b3, uint32_t c1, uint32_t c2, uint64_t d, uint64_t e);

PSX_END_DECLS

#endif
