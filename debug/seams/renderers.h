/* What the debug tools ask of the hardware renderers (render_gl/ implements the gl_
 * functions, render_vk/ vk_renderer_sync_cpu): the CPU copy of VRAM brought up to date, a
 * read of the renderer's VRAM image, and the render thread drained. Each does nothing
 * when its renderer is not the active one. */
#ifndef VDZ_DEBUG_SEAMS_RENDERERS_H
#define VDZ_DEBUG_SEAMS_RENDERERS_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT void gl_renderer_sync_cpu(void);
PSX_EXPORT void vk_renderer_sync_cpu(void);
/* 1 with width x height words of the renderer's VRAM at x, y; 0 without a pipeline. */
PSX_EXPORT int gl_renderer_fbo_peek_deferred(int x, int y, int width, int height, uint16_t* out);
PSX_EXPORT void gl_renderer_render_thread_sync(const char* reason);

/* The OpenGL renderer's precise-geometry depth buffer switch, its counts (depth-tested
 * triangles, depth clears, seam expansions; any may be null) and depth clears by reason
 * (setting, draw area, fill, depth jump, new frame). */
PSX_EXPORT int gl_renderer_get_pgxp_depth(void);
PSX_EXPORT void gl_renderer_pgxp_render_stats(uint64_t* depth_tested, uint64_t* depth_clears, uint64_t* seam_expansions);
PSX_EXPORT void gl_renderer_pgxp_depth_clear_reasons(uint64_t out[5]);
/* The Vulkan renderer's last max_records presents as a JSON array; the length written
 * ("[]" when it never presented). */
PSX_EXPORT int vk_perf_json(char* buffer, size_t size, int max_records);
/* What the screen commands read and steer of the OpenGL renderer. Texts are JSON members
 * without braces; each returns its length, 0 or less when it wrote nothing. */
PSX_EXPORT int gl_renderer_render_thread_json(char* buffer, size_t size);
PSX_EXPORT int gl_renderer_frame_gen_json(char* buffer, int size);
PSX_EXPORT int gl_renderer_fmv_hd_debug_json(char* buffer, size_t size);
PSX_EXPORT uint64_t gl_renderer_wide_triangle_recovery_count(void);

/* The renderer commands' settings: each setter applies its own fallback, each getter reads
 * what is in force. */
PSX_EXPORT void gl_renderer_set_post_aa(int mode);
PSX_EXPORT int gl_renderer_post_aa(void);
PSX_EXPORT uint64_t gl_renderer_post_aa_passes(void);
PSX_EXPORT double gl_renderer_post_aa_gpu_us(void);
PSX_EXPORT void gl_renderer_set_post_shader(const char* path);
PSX_EXPORT int gl_renderer_post_shader_loaded(void);
PSX_EXPORT int gl_renderer_post_shader_debug(char* buffer, int size);
PSX_EXPORT void gl_renderer_set_fmv_chroma_smoothing(int on);
PSX_EXPORT int gl_renderer_fmv_chroma_smoothing(void);
PSX_EXPORT uint64_t gl_renderer_fmv_chroma_frames(void);
PSX_EXPORT void gl_renderer_set_texture_lod(int level, int anisotropy);
PSX_EXPORT int gl_renderer_texture_lod(void);
PSX_EXPORT int gl_renderer_anisotropy(void);
PSX_EXPORT void gl_renderer_set_accurate_blending(int on);
PSX_EXPORT int gl_renderer_accurate_blending(void);
PSX_EXPORT void gl_renderer_set_dithering(int mode);
PSX_EXPORT int gl_renderer_dithering(void);
PSX_EXPORT void gl_renderer_set_ws_ablate(int mode);
PSX_EXPORT int gl_renderer_get_ws_ablate(void);
PSX_EXPORT void gl_renderer_set_wide_fast(int on);
PSX_EXPORT int gl_renderer_get_wide_fast(void);
PSX_EXPORT void gl_renderer_set_texture_window_batching(int on);
PSX_EXPORT int gl_renderer_texture_window_batching(void);
PSX_EXPORT void gl_renderer_pass_force_refuse(int on);
PSX_EXPORT int psx_mod_render_pass_status(void);
PSX_EXPORT int gl_renderer_stereo_dump_arm(const char* directory, int n);
PSX_EXPORT int gl_renderer_pass_dump_arm(const char* directory, int n);
PSX_EXPORT int gl_renderer_batch_sites(int flat, int* sites, uint64_t* counts, int capacity);
PSX_EXPORT int gl_renderer_perf_aggregate(double* out18);
PSX_EXPORT void gl_renderer_interpolation_diag(int* enabled, int* suspended, int* frames_held, double* host_hz,
                                               double* present_rate, uint64_t* presents);
PSX_EXPORT void gl_renderer_interpolation_source_diag(int* flip_aware, uint32_t* flip_period, uint64_t* captures,
                                                      uint64_t* duplicates);
PSX_EXPORT int psx_frame_trace_enabled(void);
PSX_EXPORT uint32_t psx_frame_trace_capacity(void);
PSX_EXPORT uint64_t psx_frame_trace_committed(void);
PSX_EXPORT uint64_t psx_frame_trace_dropped(void);
PSX_EXPORT uint64_t psx_frame_trace_missing(void);
PSX_EXPORT int psx_frame_trace_to_json(char* buf, int size, uint32_t max);
PSX_EXPORT int psx_frame_trace_to_chrome_json(char* buf, int size, uint32_t max);
PSX_EXPORT int gl_renderer_fbo_peek(int x, int y, int width, int height, uint16_t* out);

/* The renderer's records flattened for the debug commands (render_gl/context/debug_reads.cpp).
 * Bloom: strength, threshold, passes, timed, us_mean, gen_timed, gen_us_mean, reused after
 * storing a strength in 0..2 and a threshold above 0. */
PSX_EXPORT void gl_debug_bloom(float strength, float threshold, double out[8]);
/* Present record index: frame, ms, kind, source x y w h, viewport x y w h, window rgb,
 * gl error, source rgb, sampled. 0 when not held. */
PSX_EXPORT uint64_t gl_renderer_pres_total(void);
PSX_EXPORT int gl_debug_present_record(uint64_t index, int64_t out[20]);
/* The coherence ring: frame, kind, x0, y0, x1, y1 of record index; 0 when not held. */
PSX_EXPORT uint64_t gl_renderer_coh_total(void);
PSX_EXPORT int gl_debug_coh_record(uint64_t index, int32_t out[6]);
/* GPU-dirty flag, pending uploads (count, x0, y0, x1, y1), pack (active, x0, y0, x1, y1). */
PSX_EXPORT void gl_debug_vram_diag(int32_t out[11]);
/* gl_renderer_vram_diff's result: 1 + samples, 0 without a pipeline. */
PSX_EXPORT int gl_renderer_vram_diff(uint64_t* mismatches, int32_t rect[4], int32_t positions[16], uint16_t values[16]);

/* The OpenXR interface (compiled out in this build). */
PSX_EXPORT const char* psx_openxr_stage(void);
PSX_EXPORT int psx_mod_openxr_enable(int on);
PSX_EXPORT void psx_mod_openxr_recenter(void);
PSX_EXPORT uint64_t psx_openxr_hands_sequence(void);

/* Dynamic resolution of the renderer: level, ceiling, last step ms, rectangles of the last
 * step (render_gl/context/debug_reads.cpp); and the step to a scale now (1 when done). */
PSX_EXPORT void gl_debug_dynres_stats(double out[4]);
PSX_EXPORT int gl_renderer_step_internal_scale_now(int level);

/* Stereo pairs (render_gl/context/debug_reads.cpp): the statistics record's counts in the stereo
 * command's order, its three times and two texts (null when absent); and up to max capture
 * records as pair id, guest cycle, width, height and the two eyes' view offsets. */
PSX_EXPORT void gl_debug_stereo_stats(int64_t n[32], double d[3], const char** last_failure,
                                      const char** last_failed_reason);
PSX_EXPORT uint32_t gl_debug_stereo_captures(int64_t (*out)[10], uint32_t max);
PSX_EXPORT int psx_mod_render_stereo_status(void);
PSX_EXPORT int psx_mod_render_local_view_status(void);
PSX_EXPORT void gl_renderer_stereo_diag(uint64_t out[8]);

/* Render passes (render_gl/context/debug_reads.cpp), in the render-pass command's order: the
 * counts from "plans" to "disabled", the renderer's pass figures from "promotions" to
 * "local_attempts", the admission's plans, frame, zero-credit refusals, wanted and planned,
 * then the last failed span's reason, pc, start, stop, ra, after and instructions; the six
 * pass times and the admission's eight times; the last failure; the abort text. */
typedef struct GlDebugPassFailure {
    const char* reason; /* null: no failure recorded */
    uint64_t attempt, plan, guest_cycle;
    uint32_t status, alpha_q16, size;
    int32_t rect[4];
    const char* gl_reason;
    const char* gl_resource;
    int32_t gl_status, gl_scale, gl_vram_scale, gl_width, gl_height;
    int32_t gen_rect[4];
    uint32_t fbo_status, gl_errors;
} GlDebugPassFailure;
PSX_EXPORT void gl_debug_render_pass(uint64_t n[58], double d[14], GlDebugPassFailure* failure,
                                     char abort_detail[192]);

PSX_END_DECLS

#endif
