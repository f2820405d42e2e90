// The renderer's records in the flat form the debug commands read through their seam
// (debug/seams/renderers.h), which cannot name this folder's structures.
#include <cstdint>
#include <cstring>

#include "debug/seams/renderers.h"
#include "render_gl/scale/dynres.h"
#include "render_gl/present/gl_present_records.h"
#include "render_gl/postfx/postfx.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "render_gl/passes/render_pairs.h"
#include "render_gl/passes/render_transaction.h"
#include "render_gl/passes/stereo_dumps.h"
#include "render_gl/vram/vram_coherence_api.h"

extern "C" {

void gl_debug_bloom(float strength, float threshold, double out[8]) {
    BloomStats st{};
    // The call comes before the null test, so strength and threshold are passed on even when the
    // caller wants no figures.
    gl_renderer_bloom_debug(strength, threshold, &st);
    if (!out) return;
    // Callers read these by position, so the order is part of the interface. Counts become doubles
    // to share one array with the means.
    const double v[8] = {st.strength,
                         st.threshold,
                         static_cast<double>(st.passes),
                         static_cast<double>(st.timed),
                         st.us_mean,
                         static_cast<double>(st.gen_timed),
                         st.gen_us_mean,
                         static_cast<double>(st.reused)};
    for (int i = 0; i < 8; ++i) out[i] = v[i];
}

int gl_debug_present_record(uint64_t index, int64_t out[20]) {
    GlPresentRecord r{};
    // Returns 0 with out untouched when out is null or the lookup finds no record; the null test
    // comes first, so no lookup is made without a place for its result.
    if (!out || !gl_renderer_pres_get(index, &r)) return 0;
    // The last slot is a constant 0 that fills the array up to its 20 entries.
    const int64_t v[20] = {r.frame,         r.ticks_ms,      r.kind,          r.src_x,         r.src_y,
                           r.src_w,         r.src_h,         r.view_x,        r.view_y,        r.view_w,
                           r.view_h,        r.centre_rgb[0], r.centre_rgb[1], r.centre_rgb[2], r.gl_error,
                           r.source_rgb[0], r.source_rgb[1], r.source_rgb[2], r.source_sampled, 0};
    for (int i = 0; i < 20; ++i) out[i] = v[i];
    return 1;
}

int gl_debug_coh_record(uint64_t index, int32_t out[6]) {
    GlCoherenceEvent e{};
    if (!out || !gl_renderer_coh_get(index, &e)) return 0;
    // The frame is cast to fit the 32-bit slots, so only its low 32 bits reach the reader. The
    // corners follow as x0, y0, x1, y1.
    const int32_t v[6] = {static_cast<int32_t>(e.frame), e.kind, e.x0, e.y0, e.x1, e.y1};
    for (int i = 0; i < 6; ++i) out[i] = v[i];
    return 1;
}

void gl_debug_vram_diag(int32_t out[11]) {
    int stale = 0;
    GlUploadSummary up{};
    GlPackSummary pack{};
    gl_renderer_diag(&stale, &up, &pack);
    if (!out) return;
    // Slot 0 is the stale value, 1 to 5 the upload count and its rectangle, 6 to 10 the pending
    // pack and its rectangle.
    const int32_t v[11] = {stale, up.count, up.x0, up.y0, up.x1, up.y1, pack.pending, pack.x0, pack.y0, pack.x1, pack.y1};
    for (int i = 0; i < 11; ++i) out[i] = v[i];
}

void gl_debug_dynres_stats(double out[4]) {
    DynresStats st{};
    gl_renderer_dynres_stats(&st);
    if (!out) return;
    out[0] = st.level;
    out[1] = st.ceiling;
    out[2] = st.last_ms;
    out[3] = st.areas_saved;
}

// Each of the four outputs may be null on its own; the statistics are fetched once, so whatever is
// filled comes from the same snapshot.
void gl_debug_stereo_stats(int64_t n[32], double d[3], const char** last_failure, const char** last_failed_reason) {
    StereoStats st{};
    render_stereo_get_stats(&st);
    // The two eyes' views are flattened into slots 11 to 13 and 14 to 16. Hashes are cast to
    // signed, so one with its top bit set shows as negative; a reader casts it back to unsigned to
    // compare.
    const int64_t v[32] = {static_cast<int64_t>(st.attempts), static_cast<int64_t>(st.pairs),
                           static_cast<int64_t>(st.refused), static_cast<int64_t>(st.failed),
                           static_cast<int64_t>(st.shed), static_cast<int64_t>(st.last_pair_id),
                           static_cast<int64_t>(st.last_guest_cycle), static_cast<int64_t>(st.eye_cycles[0]),
                           static_cast<int64_t>(st.eye_cycles[1]), static_cast<int64_t>(st.eye_hashes[0]),
                           static_cast<int64_t>(st.eye_hashes[1]), st.eye_view[0][0], st.eye_view[0][1],
                           st.eye_view[0][2], st.eye_view[1][0], st.eye_view[1][1], st.eye_view[1][2], st.last_eye,
                           static_cast<int64_t>(st.last_failed_attempt), st.last_failed_eye,
                           static_cast<int64_t>(st.retained_pair_id), st.shedding,
                           static_cast<int64_t>(st.shed_streak), st.shed_streak_ms,
                           static_cast<int64_t>(st.shed_streak_max), static_cast<int64_t>(st.stale_frames),
                           static_cast<int64_t>(st.budget_resets), st.budget_source,
                           static_cast<int64_t>(st.checkpoint_saves), static_cast<int64_t>(st.checkpoint_reuses),
                           static_cast<int64_t>(st.checkpoint_ram_bytes), static_cast<int64_t>(st.last_pair_age_ms)};
    if (n)
        for (int i = 0; i < 32; ++i) n[i] = v[i];
    if (d) {
        d[0] = st.budget_ms;
        d[1] = st.last_pair_ms;
        d[2] = st.avg_pair_ms;
    }
    // The text is handed over as a pointer; nothing is copied here.
    if (last_failure) *last_failure = st.last_failure;
    if (last_failed_reason) *last_failed_reason = st.last_failed_reason;
}

uint32_t gl_debug_stereo_captures(int64_t (*out)[10], uint32_t max) {
    if (!out || max == 0) return 0;
    // The local array sets the ceiling: a caller with room for 250 rows still gets at most 100
    // from one call. The loop and the return value keep to the same bound, so the result counts
    // the rows written.
    StereoCaptureRecord records[100];
    const uint32_t n = gl_renderer_stereo_capture_records(records, max < 100 ? max : 100);
    for (uint32_t i = 0; i < n && i < 100; ++i) {
        const StereoCaptureRecord& r = records[i];
        // The views start at slot 4, three to an eye: component c of eye e is at 4 + 3 * e + c, so
        // views[1][2] is slot 9.
        const int64_t v[10] = {static_cast<int64_t>(r.pair_id), static_cast<int64_t>(r.guest_cycle), r.width,
                               r.height, r.views[0][0], r.views[0][1], r.views[0][2], r.views[1][0], r.views[1][1],
                               r.views[1][2]};
        for (int k = 0; k < 10; ++k) out[i][k] = v[k];
    }
    return n < 100 ? n : 100;
}

// Gathers five sources into flat arrays: the pass statistics, the last span failure, the pass and
// plan diagnostics and the image totals. Every source is read before any output is tested, and
// each output may be null.
void gl_debug_render_pass(uint64_t n[58], double d[14], GlDebugPassFailure* failure, char abort_detail[192]) {
    RenderPassStats st{};
    render_pass_get_stats(&st);
    PsxSpanFailure span{};
    dirty_ram_span_last_failure(&span);
    GlPassDiag pass{};
    gl_renderer_pass_diag(&pass);
    RenderPassPlanDiag plan{};
    gl_renderer_pass_plan_diag(&plan);
    uint64_t image_bytes = 0;
    // This call also fills image_bytes, so it has to run before the table below reads that
    // variable.
    const uint32_t textures = gl_renderer_pass_image_textures(&image_bytes);
    // Positions are fixed for the reader, so a new value in the middle would shift all that
    // follow. Slots 0 to 2 and 46, 49 and 50 have like-named fields but come from different
    // records, st and plan. The six dropped counters are 15 to 20, and the span failure fills 51
    // to 57.
    const uint64_t v[58] = {st.plans, st.planned, st.wanted, st.refused, st.passes, st.aborted, st.discarded,
                            st.watchdog, st.vram_leaks, st.nesting_repairs, st.device_reads, st.last_device_read,
                            st.last_device_read_width, st.verify_checks, st.verify_mismatch, st.dropped[0],
                            st.dropped[1], st.dropped[2], st.dropped[3], st.dropped[4], st.dropped[5],
                            st.guest_cycles_last, st.disabled, pass.promotions, pass.pass_presents,
                            pass.blended_presents, pass.expired, pass.late_presents, pass.unmatched_flips,
                            pass.early_presents, pass.cost_us, plan.cost_rewarms, pass.frame_images,
                            gl_renderer_pass_journaled(), textures, image_bytes, gl_renderer_pass_backups_reused(),
                            st.pass_attempts, st.argument_refused, st.status_refused, st.begin_refused,
                            st.checkpoint_refused, st.spans, st.span_failures, st.local_views, st.local_attempts,
                            plan.plans, plan.frame, plan.starved, plan.wanted, plan.planned, span.reason, span.pc,
                            span.start, span.end, span.ra, span.redirect_pc, span.insns};
    if (n)
        for (int i = 0; i < 58; ++i) n[i] = v[i];
    // Slots 0 to 5 are timings from the pass statistics; 6 to 13 come from the plan.
    const double t[14] = {st.last_pass_ms,   st.avg_pass_ms,       st.avg_begin_ms,   st.avg_guest_ms, st.avg_end_ms,
                          st.avg_restore_ms, plan.idle_ms,         plan.pair_present_ms, plan.pass_cost_ms,
                          plan.present_avg2_ms, plan.spare_ms,     plan.interval_ms,  plan.cost_ms,    plan.budget_ms};
    if (d)
        for (int i = 0; i < 14; ++i) d[i] = t[i];
    if (failure) {
        // Refers into the local st, so the failure belongs to the same snapshot as the counters in
        // n.
        const RenderPassAttempt& a = st.last_failure;
        *failure = GlDebugPassFailure{};
        failure->reason = a.reason;
        failure->attempt = a.attempt;
        failure->plan = a.plan;
        failure->guest_cycle = a.guest_cycle;
        failure->status = a.status;
        failure->alpha_q16 = a.alpha_q16;
        failure->size = a.size;
        // Both rectangles are laid out as x, y, width, height, which lets one loop copy the two.
        const int32_t rect[4] = {a.x, a.y, a.w, a.h};
        const int32_t gen[4] = {a.gl.gen_x, a.gl.gen_y, a.gl.gen_w, a.gl.gen_h};
        for (int i = 0; i < 4; ++i) {
            failure->rect[i] = rect[i];
            failure->gen_rect[i] = gen[i];
        }
        failure->gl_reason = a.gl.reason;
        failure->gl_resource = a.gl.failed_resource;
        failure->gl_status = a.gl.status;
        failure->gl_scale = a.gl.scale;
        failure->gl_vram_scale = a.gl.vram_scale;
        failure->gl_width = a.gl.width;
        failure->gl_height = a.gl.height;
        failure->fbo_status = a.gl.fbo_status;
        failure->gl_errors = a.gl.gl_errors;
    }
    if (abort_detail) {
        // Copies the full 192 bytes whatever the length of the text, so both buffers must be at
        // least that large. The last byte is then forced to zero, so text that filled the buffer
        // still ends, one character shorter.
        std::memcpy(abort_detail, st.last_abort_detail, 192);
        abort_detail[191] = '\0';
    }
}

} // extern "C"
