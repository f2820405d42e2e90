/* Frame generation ("Smooth motion"): its settings, the rates the host gives it, the holds
 * dynamic resolution asks for, its costs and counters, and the recording entry the GPU core
 * calls for every precise triangle's sources. */
#ifndef VDZ_RENDER_GL_FRAME_GENERATION_H
#define VDZ_RENDER_GL_FRAME_GENERATION_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT void gl_renderer_set_frame_generation(int on);
PSX_EXPORT int gl_renderer_frame_generation(void);
/* 1 reprojection, anything else redraw. */
PSX_EXPORT void gl_renderer_set_frame_generation_method(int method);
PSX_EXPORT int gl_renderer_frame_generation_method(void);
/* The display's refresh rate and the guest's VBlank rate (kept only above 1). */
PSX_EXPORT void gl_renderer_frame_gen_configure(double refresh_hz, double vblank_hz);
/* kind 0: dynamic resolution stepped down; 1: a frame over budget. */
PSX_EXPORT void gl_renderer_frame_gen_hold(int kind, double seconds);
PSX_EXPORT void gl_renderer_frame_gen_counts(uint64_t* generated, uint64_t* real);
/* Generated frames, cost samples from GPU timings and their total in ns. */
PSX_EXPORT void gl_renderer_frame_gen_costs(uint64_t* generated, uint64_t* samples, uint64_t* total_ns);
/* The share of a real frame's period left to the real frame, 0.35..1. */
PSX_EXPORT double gl_renderer_frame_gen_real_share(void);
/* The members without braces; returns the snprintf result. */
PSX_EXPORT int gl_renderer_frame_gen_json(char* buffer, int size);

PSX_END_DECLS

#ifdef __cplusplus
#include <cstdint>

namespace psx::gl {

// Render thread: the planning steps of a present (op 31 or 32); false drops the present.
// behind: more than one frame queued and the previous present not skipped as stale.
bool fg_present_plan(int op, const uint8_t* payload, uint32_t payload_len, bool behind);
// Emulator thread, at every guest frame boundary: notes a late guest.
void fg_note_guest_frame();
// The context went to another thread: the records are reset at the next present.
void fg_request_reset();
// Plans accepted whose sequence the generated-sequence part will start.
uint64_t fg_plans_accepted();
// One generated frame's measured cost (seconds) into the cost model and the totals.
void fg_cost_sample(double cpu_s, double gpu_s);
// Sees every such sample as it arrives, on the render thread (benchmarks); null stops it.
using FgCostObserver = void (*)(double cpu_s, double gpu_s);
void fg_set_cost_observer(FgCostObserver observe);
// The hold's end on the module clock (ns), and the clock itself (null: the ring's).
uint64_t fg_hold_until_ns();
void fg_set_clock(uint64_t (*now_ns)());
uint64_t fg_now_ns();

// What the generated sequence reads and counts.
enum FgEnd : int { kFgEndFlushed, kFgEndAhead, kFgEndBackpressure, kFgEndPhase };
bool fg_forced_on();
int fg_method_now();
void fg_note_generated(uint64_t now_ns);
void fg_note_real();
void fg_note_end(FgEnd why);
// The render thread fell behind during a sequence of n: the ceiling drops.
void fg_note_behind(int n, uint64_t now_ns);
uint64_t fg_last_generated_ns();
void fg_cost_cold_samples(int n);
void fg_note_skip_unplaced();
void fg_note_reproject_fallback();
// Flips seen (display position changes), part of the reprojection's classification key.
uint64_t fg_flips();

} // namespace psx::gl
#endif

#endif
