/* The OpenGL renderer's dynamic resolution: the two controllers that choose the internal
 * scale (a step controller for the emulator thread and a render-time budget controller for
 * the render thread), the statistics of the steps applied, and the renderer calls that
 * change the scale while the game runs. The controllers are plain state machines: no GL,
 * no clocks, no locks; the host feeds them samples and applies the level they return. */
#ifndef VDZ_RENDER_GL_DYNRES_H
#define VDZ_RENDER_GL_DYNRES_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

#define DYNRES_MAX_LEVEL 32
#define DYNRES_NEVER (-1e9)

typedef struct DynresParams {
    double window_s;         /* budget seconds per window */
    double late_factor;      /* a sample is late when its interval exceeds budget x this */
    double gap_factor;       /* an interval above budget x this is a gap */
    double gap_hold_s;       /* hold after a gap */
    double busy_load;        /* with enough late samples, a busy window */
    int32_t busy_late;       /* late samples that make a busy window */
    double sustained_load;   /* busy when two windows in a row exceed it */
    double target_load;      /* a down step goes to the highest level predicted at or below this */
    double down_spacing_s;   /* minimum seconds between down steps */
    int32_t urgent_late;     /* late samples that waive the down spacing */
    double min_effect;       /* share of the predicted drop a down step must achieve */
    double undo_delay_s;     /* before an ineffective down step is undone */
    double down_block_s;     /* first down-block length */
    double down_block_max_s; /* cap of the doubling down-block */
    double down_block_reset_s;
    double headroom_load;    /* the next level's predicted load must not exceed this */
    double headroom_s;       /* seconds of headroom before stepping up */
    double wait_after_up_s;
    double wait_after_down_s;
    double relapse_s;        /* a down step this soon after stepping up into a level is a relapse */
    double up_block_s;
    double up_block_max_s;
    double up_block_reset_s; /* seconds at a level after which its up-block length restarts */
    double initial_share;
    double share_rate;
    double initial_step_cost_s;
} DynresParams;

typedef struct DynresController {
    DynresParams params;
    int32_t floor, ceiling, level, forced;
    double s; /* scaled share */
    double sum_budget, sum_busy, sum_interval;
    int32_t count, late_count;
    double load, vblank_hz;
    int32_t late, window_closed;
    double prev_load;
    double hold_until;
    double headroom_s;
    int32_t armed;
    double last_step_t, last_down_t;
    uint32_t last_step_up;
    double last_up_into[DYNRES_MAX_LEVEL + 1];
    double up_blocked_until[DYNRES_MAX_LEVEL + 1];
    double up_block_len[DYNRES_MAX_LEVEL + 1];
    double down_blocked_until, down_block_len, last_down_block_t;
    uint32_t review_pending;
    int32_t review_from, review_to, review_windows;
    uint32_t review_down;
    double review_before, review_predicted;
    int32_t undo_level;
    double undo_t;
    double step_cost_s;
    uint64_t downs, ups, undos, relapses, windows, held_windows;
    const char* last_reason;
    double last_reason_t;
} DynresController;

/* One VBlank of the emulator thread. busy excludes pacing waits, swaps, render passes,
 * extra interpolated presents and the last scale step. */
typedef struct DynresSample {
    double budget;
    double interval;
    double busy;
    uint32_t skip; /* the frame is not representative */
} DynresSample;

typedef struct DynrtParams {
    double window_s;
    double margin;          /* a window is over when load >= 1 - margin */
    int32_t over_windows;   /* consecutive over windows before a soft down step */
    double hard_load;       /* load at or above which one window suffices */
    double queue_full;      /* backpressure share meaning the render thread is behind */
    double idle_share;      /* backpressure share below which it keeps up */
    double guest_slowness;  /* mean interval above budget x this suggests a slow guest */
    double cost_share;      /* cost per frame below mean interval x this is guest-bound */
    double headroom_load;
    double headroom_s;
    double step_spacing_s;
    double min_effect;
    double down_block_s;
    double down_block_max_s;
    double down_block_reset_s;
    double strike_expiry_s;
    double relapse_s;
    double up_block_s;
    double up_block_max_s;
    double up_block_reset_s;
    double initial_share;
    double share_rate;
    double gap_factor;
    double gap_hold_s;
    double thin_share;
    double descent_window_s; /* 0 disables the fast descent */
    double descent_load;
} DynrtParams;

typedef struct DynrtController {
    DynrtParams params;
    int32_t floor, ceiling, level, forced;
    double s;
    double sum_budget, sum_interval, sum_cost, sum_bp, sum_oversize;
    int32_t count, frames;
    double load, bp_share, guest_hz, load_no_oversize;
    int32_t window_closed, guest_bound, over, over_streak;
    double hold_until;
    double headroom_s;
    double last_step_t, last_down_t;
    double last_up_into[DYNRES_MAX_LEVEL + 1];
    double up_blocked_until[DYNRES_MAX_LEVEL + 1];
    double up_block_len[DYNRES_MAX_LEVEL + 1];
    double down_blocked_until, down_block_len, last_down_block_t;
    uint32_t review_pending;
    int32_t review_from, review_to, review_windows;
    uint32_t review_down;
    double review_before, review_predicted, review_bp;
    int32_t strike, strike_level;
    double strike_t;
    int32_t descent_armed, descent_used;
    double descent_deadline;
    uint64_t downs, ups, undos, relapses, windows, held_windows, guest_bound_windows, thin_windows, fast_downs;
    const char* last_reason;
    double last_reason_t;
} DynrtController;

/* One VBlank while the render thread runs. */
typedef struct DynrtSample {
    double budget;
    double interval;
    int32_t frames;      /* frames the render thread finished since the previous sample */
    double cost;         /* their render-thread cost, seconds */
    double backpressure; /* seconds the emulator thread waited on the full ring */
    uint32_t skip;
    double oversize;     /* generated frames' cost beyond their allowance, inside cost */
} DynrtSample;

typedef struct DynresStats {
    int32_t level;
    int32_t ceiling;
    int32_t pending;
    uint64_t steps, deferred, refused;
    int32_t last_from, last_to;
    double last_ms, last_prep_ms, last_seed_ms, last_rects_ms, last_wide_ms;
    int32_t areas_saved;
    uint64_t hr_reallocs, wide_reallocs;
} DynresStats;

/* The render thread's frame costs since the start of the process: frames measured (cost
 * mark reached), their cost (the larger of CPU and GPU time), CPU and GPU time, frames timed
 * on the GPU, and frames that could not be measured (context given away, too many GPU
 * segments). */
typedef struct RenderThreadCosts {
    uint64_t frames_measured, cost_ns, cpu_ns, gpu_ns, gpu_frames, invalid_frames;
} RenderThreadCosts;

/* The host ledger's six counters, in this order. */
enum {
    DYNRES_LEDGER_PACED_WAIT = 0, /* ticks waited by the paced present schedule */
    DYNRES_LEDGER_RENDER_PASS,    /* ticks spent in render passes */
    DYNRES_LEDGER_PAIR_PRESENT,   /* ticks of interpolated pair presents, without their swap */
    DYNRES_LEDGER_SWAP,           /* ticks spent in buffer swaps */
    DYNRES_LEDGER_PAIR_COUNT,
    DYNRES_LEDGER_SWAP_COUNT,
    DYNRES_LEDGER_SIZE
};

PSX_EXPORT void dynres_default_params(DynresParams* params);
PSX_EXPORT void dynrt_default_params(DynrtParams* params);
PSX_EXPORT void dynres_init(DynresController* c, const DynresParams* params, int floor, int ceiling, int start);
PSX_EXPORT void dynrt_init(DynrtController* c, const DynrtParams* params, int floor, int ceiling, int start);
/* Returns the level to use from now on. */
PSX_EXPORT int dynres_sample(DynresController* c, const DynresSample* sample, double now);
PSX_EXPORT int dynrt_sample(DynrtController* c, const DynrtSample* sample, double now);
PSX_EXPORT void dynres_hold(DynresController* c, double now, double seconds);
PSX_EXPORT void dynrt_hold(DynrtController* c, double now, double seconds);
/* A level of 0 or less releases the force; returns the level in force. */
PSX_EXPORT int dynres_force(DynresController* c, int level);
PSX_EXPORT int dynrt_force(DynrtController* c, int level);
PSX_EXPORT double dynres_predict(const DynresController* c, int from, int to, double load);
PSX_EXPORT double dynrt_predict(const DynrtController* c, int from, int to, double load);
PSX_EXPORT double dynres_up_blocked_s(const DynresController* c, int level, double now);
PSX_EXPORT double dynrt_up_blocked_s(const DynrtController* c, int level, double now);
PSX_EXPORT void dynres_note_step_cost(DynresController* c, double seconds);
PSX_EXPORT void dynrt_arm_descent(DynrtController* c);
PSX_EXPORT int dynrt_descent_target(const DynrtController* c, int level, double load);

PSX_EXPORT void gl_renderer_set_dynamic_resolution(int on);
/* The ceiling when the renderer is ready and dynamic resolution is on, else 0. */
PSX_EXPORT int gl_renderer_dynamic_resolution_ceiling(void);
/* 0 without a ceiling or before ready; else records or leaves the step pending and returns 1. */
PSX_EXPORT int gl_renderer_request_internal_scale(int level);
/* 1 when the step went into the ring, or was applied and the scale is now the level. */
PSX_EXPORT int gl_renderer_step_internal_scale_now(int level);
PSX_EXPORT int gl_renderer_internal_scale_live_capable(void);
/* The scale in effect after the change, 0 when refused. */
PSX_EXPORT int gl_renderer_set_internal_scale_live(int scale);
PSX_EXPORT void gl_renderer_dynres_stats(DynresStats* out);
/* Copies the DYNRES_LEDGER_SIZE counters. */
PSX_EXPORT void gl_renderer_host_ledger(uint64_t* out);
/* Switches the render thread's cost measurement on or off. */
PSX_EXPORT void gl_renderer_render_thread_measure(int on);
PSX_EXPORT void gl_renderer_render_thread_costs(RenderThreadCosts* out);

PSX_END_DECLS

#endif
