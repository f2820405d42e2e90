/* The OpenGL renderer's dynamic resolution: the two controllers that choose the internal
 * scale (a step controller on the emulator thread and a budget controller for the render
 * thread), their statistics, and the renderer calls that change the scale. Until the
 * renderer is built the ceiling is 0, so the front end never starts them; the controllers
 * keep their records, clamp forced levels and otherwise hold the level they were given. */
#ifndef VDZ_RENDER_GL_DYNRES_H
#define VDZ_RENDER_GL_DYNRES_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct DynresParams {
    double budget_factor; /* a wall interval above budget x this counts as a missed frame */
    double margin;        /* headroom kept below the budget */
    double window_s;      /* length of one measuring window */
} DynresParams;

typedef struct DynrtParams {
    double reserve; /* share of the frame kept free; the budget is 1 minus this */
    double margin;
    double window_s;
} DynrtParams;

/* One measured interval of the emulator thread. */
typedef struct DynresSample {
    double budget_s;
    double wall_s;
    double busy_s;
    int blocked;
} DynresSample;

/* One measured interval of the render thread. */
typedef struct DynrtSample {
    double budget_s;
    double wall_s;
    double cpu_ms;
    double gpu_ms;
    double frame_gen_ms;
    uint64_t guest_frames;
    int blocked;
} DynrtSample;

typedef struct DynresController {
    DynresParams params;
    int floor, ceiling, level, forced;
    double hold_until_s, down_blocked_until_s;
    double load, vblank_hz, scaled_share, step_cost_s, last_interval_ms;
    int late;
    uint64_t downs, ups, undos, relapses, windows, held_windows, decisions;
    const char* last_reason;
} DynresController;

typedef struct DynrtController {
    DynrtParams params;
    int floor, ceiling, level, forced;
    double hold_until_s, down_blocked_until_s;
    double load, bp_share, guest_hz, cpu_ms, gpu_ms, scaled_share;
    int guest_bound, over, descent_armed;
    uint64_t downs, ups, undos, relapses, windows, held_windows, guest_bound_windows, thin_windows, fast_downs,
        decisions;
    const char* last_reason;
} DynrtController;

typedef struct DynresStats {
    int scale;   /* current internal scale */
    int ceiling; /* highest scale dynamic resolution may use, 0 when unavailable */
    uint64_t steps, deferred;
    int last_from, last_to;
    double last_ms, last_prep_ms, last_seed_ms, last_rects_ms, last_wide_ms;
    uint64_t hr_reallocs, wide_reallocs;
} DynresStats;

/* The render thread's frame costs since the start of the process: frames measured (cost
 * mark reached), their cost (the larger of CPU and GPU time), CPU and GPU time, frames timed
 * on the GPU, and frames that could not be measured (context given away, too many GPU
 * segments). */
typedef struct RenderThreadCosts {
    uint64_t frames_measured, cost_ns, cpu_ns, gpu_ns, gpu_frames, invalid_frames;
} RenderThreadCosts;

PSX_EXPORT void dynres_default_params(DynresParams* params);
PSX_EXPORT void dynrt_default_params(DynrtParams* params);
PSX_EXPORT void dynres_init(DynresController* c, const DynresParams* params, int floor, int ceiling, int start);
PSX_EXPORT void dynrt_init(DynrtController* c, const DynrtParams* params, int floor, int ceiling, int start);
/* A level of 0 or less releases the force; returns the level in force. */
PSX_EXPORT int dynres_force(DynresController* c, int level);
PSX_EXPORT int dynrt_force(DynrtController* c, int level);
PSX_EXPORT void dynres_hold(DynresController* c, double now_s, double hold_s);
PSX_EXPORT void dynrt_hold(DynrtController* c, double now_s, double hold_s);
PSX_EXPORT void dynrt_arm_descent(DynrtController* c);
/* Returns the level to use. */
PSX_EXPORT int dynres_sample(DynresController* c, const DynresSample* sample, double now_s);
PSX_EXPORT int dynrt_sample(DynrtController* c, const DynrtSample* sample, double now_s);
PSX_EXPORT void dynres_note_step_cost(DynresController* c, double seconds);
PSX_EXPORT double dynres_up_blocked_s(const DynresController* c, int level, double now_s);
PSX_EXPORT double dynrt_up_blocked_s(const DynrtController* c, int level, double now_s);

PSX_EXPORT int gl_renderer_dynamic_resolution_ceiling(void);
PSX_EXPORT void gl_renderer_dynres_stats(DynresStats* out);
/* Running counters: interpolation-wait, render-pass, present-overhead and swap ticks, and
 * presents. */
PSX_EXPORT void gl_renderer_host_ledger(uint64_t* interp_wait, uint64_t* render_pass, uint64_t* present_overhead,
                                        uint64_t* swap, uint64_t* presents);
/* Nonzero when it stepped. */
PSX_EXPORT int gl_renderer_step_internal_scale_now(int level);
PSX_EXPORT int gl_renderer_internal_scale_live_capable(void);
/* The scale in effect after the change, 0 when it cannot change live. */
PSX_EXPORT int gl_renderer_set_internal_scale_live(int scale);
/* Switches the render thread's cost measurement on or off. */
PSX_EXPORT void gl_renderer_render_thread_measure(int on);
PSX_EXPORT void gl_renderer_render_thread_costs(RenderThreadCosts* out);
PSX_EXPORT void gl_renderer_frame_gen_hold(int reason, double seconds);
PSX_EXPORT void gl_renderer_frame_gen_costs(uint64_t* generated, uint64_t* generated_ns);

PSX_END_DECLS

#endif
