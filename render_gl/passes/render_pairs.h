/* What mod plugins call to plan render passes and to run stereo and local pairs: the plan
 * with its cost model and budget, two eye transactions from one checkpoint published as a
 * pair, pair shedding, capture pairs, local views, render poses and stage timers.
 * Emulator thread only. */
#ifndef VDZ_RENDER_GL_RENDER_PAIRS_H
#define VDZ_RENDER_GL_RENDER_PAIRS_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"
#include "render_gl/passes/render_transaction.h"

typedef struct StereoStats {
    uint64_t attempts, pairs, refused, failed, shed;
    uint64_t last_pair_id, last_guest_cycle;
    uint64_t eye_cycles[2];
    uint64_t eye_hashes[2];
    int32_t eye_view[2][3];
    int32_t last_eye;
    const char* last_failure;
    uint64_t last_failed_attempt;
    int32_t last_failed_eye;
    const char* last_failed_reason;
    uint64_t retained_pair_id;
    uint32_t shedding;
    uint64_t shed_streak, shed_streak_max;
    uint32_t shed_streak_ms;
    uint64_t stale_frames, budget_resets;
    double budget_ms;
    uint32_t budget_source; /* 0 derived, 1 set by a mod, 2 environment */
    uint64_t checkpoint_saves, checkpoint_reuses, checkpoint_ram_bytes;
    uint64_t last_pair_age_ms;
    double last_pair_ms, avg_pair_ms;
} StereoStats;

/* Times in milliseconds. */
typedef struct RenderPassPlanDiag {
    uint64_t plans, frame;
    double idle_ms, pair_present_ms, pass_cost_ms, present_avg2_ms, spare_ms, interval_ms, cost_ms, budget_ms;
    uint32_t wanted, planned;
    uint64_t starved;
    uint64_t cost_rewarms;
} RenderPassPlanDiag;

/* A plugin's eye callback: draws one eye (0 left, 1 right) through guest code. */
typedef int (*RenderPairDrawFn)(CPUState* ctx, void* user, int32_t eye);

PSX_BEGIN_DECLS

PSX_EXPORT int psx_mod_render_pass_plan(uint32_t frames, uint32_t offset, uint32_t* phases, uint32_t capacity);
PSX_EXPORT int psx_mod_render_pass(CPUState* ctx, const RenderPassRequest* req, RenderPassGuestFn cb, void* user);
PSX_EXPORT int psx_mod_render_pass_status(void);
PSX_EXPORT int psx_mod_set_render_pass_netplay(int on);
PSX_EXPORT int psx_mod_set_render_pass_flip(int shown);
PSX_EXPORT int psx_mod_render_local_view(CPUState* ctx, const RenderPassRequest* req, RenderPassGuestFn cb,
                                         void* user);
PSX_EXPORT int psx_mod_render_local_view_status(void);
PSX_EXPORT int psx_mod_render_stereo(CPUState* ctx, const RenderPassRequest* req, RenderPairDrawFn cb, void* user);
PSX_EXPORT int psx_mod_render_local_pair(CPUState* ctx, const RenderPassRequest* req, RenderPairDrawFn cb,
                                         void* user);
PSX_EXPORT int psx_mod_render_stereo_status(void);
/* The renderer's side of render passes: presents of promoted and blended pass images, late,
 * early and unmatched flips, expired images, the cost in microseconds and the frame images
 * held; the journaled pixels, the pass image textures (bytes through the pointer) and the
 * reused backups. */
typedef struct GlPassDiag {
    uint64_t promotions, pass_presents, blended_presents, expired, late_presents, unmatched_flips, early_presents;
    uint64_t cost_us, frame_images;
} GlPassDiag;
PSX_EXPORT void gl_renderer_pass_diag(GlPassDiag* out);
PSX_EXPORT uint64_t gl_renderer_pass_journaled(void);
PSX_EXPORT uint32_t gl_renderer_pass_image_textures(uint64_t* bytes);
PSX_EXPORT uint64_t gl_renderer_pass_backups_reused(void);
/* The presented stereo pair: valid, pair id, guest cycle, width, height, staged-eye mask,
 * presentation mode, presents. */
PSX_EXPORT void gl_renderer_stereo_diag(uint64_t out[8]);
/* destination: the left eye in the first h rows, the right in the next h, RGBA8. */
PSX_EXPORT int psx_mod_render_capture_rgba_pair(CPUState* ctx, const RenderPassRequest* req, RenderPassGuestFn cb,
                                                void* left_user, void* right_user, uint8_t* destination,
                                                uint64_t length);
PSX_EXPORT int psx_mod_set_stereo_presentation(int mode);
PSX_EXPORT int psx_mod_set_local_pair_presentation(int on);
PSX_EXPORT double psx_mod_stereo_set_budget_ms(double ms);
PSX_EXPORT void psx_mod_stereo_reset_budget(void);
/* pose: the 176-byte render pose record. */
PSX_EXPORT int psx_mod_render_view(const void* pose);
PSX_EXPORT int psx_mod_render_view_offset(int32_t x, int32_t y, int32_t z);
PSX_EXPORT int psx_mod_run_guest_span(CPUState* ctx, uint32_t start, uint32_t end);
PSX_EXPORT void psx_mod_frame_trace_note(const char* text);
PSX_EXPORT void psx_mod_frame_trace_stage_begin(uint32_t stage);
PSX_EXPORT void psx_mod_frame_trace_stage_end(uint32_t stage);

PSX_EXPORT int render_pass_netplay_enabled(void);
PSX_EXPORT StereoStats* render_stereo_get_stats(StereoStats* out);
PSX_EXPORT int render_pass_stereo_pair_fresh(uint64_t published_cycle, uint64_t current_cycle,
                                             uint32_t cycles_per_vblank);
/* Also stores the budget and its source in the statistics. */
PSX_EXPORT double shed_budget_ms(uint32_t frames);
PSX_EXPORT uint64_t trace_ticks_to_us(uint64_t ticks);
/* 1 when the pose may be imposed. */
PSX_EXPORT int render_pose_valid(const void* pose);

/* The plan behind psx_mod_render_pass_plan; wanted gets the slots that fell in the interval. */
PSX_EXPORT uint32_t gl_renderer_pass_plan(uint32_t frames, uint32_t offset, uint32_t* phases, uint32_t capacity,
                                          uint32_t* wanted);
PSX_EXPORT void gl_renderer_pass_plan_diag(RenderPassPlanDiag* out);
/* One pass's cost: allocated says it made GL objects; the size is its capture's. */
PSX_EXPORT void render_pass_note_cost_sample(uint64_t ticks, int allocated, int32_t capture_w, int32_t capture_h);
PSX_EXPORT double render_pass_current_cost_estimate(void);
PSX_EXPORT uint64_t render_pass_plan_counter(void);

PSX_END_DECLS

#endif
