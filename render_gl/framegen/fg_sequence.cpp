/*
 * Paces generated frames between real ones and puts them on screen. Starting a sequence presents
 * the new real frame while the capture flag asks for it to be held; fg_tick then draws one
 * generated frame per step and shows the held one last, returning the next due time, or 0 once the
 * sequence is over. A generated frame goes through the ordinary drawing code with its targets
 * exchanged for separate surfaces, so renderer state is saved before and restored after. The
 * shared flags tell the draw paths and the swap which phase is running.
 */
#include "render_gl/framegen/fg_sequence.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "gpu/sw/sw_renderer.h"
#include "hdassets/hd_textures.h"
#include "render_gl/vram/coherence_neighbours.h"
#include "render_gl/framegen/fg_compose.h"
#include "render_gl/framegen/fg_gpu_timing.h"
#include "render_gl/framegen/fg_planning.h"
#include "render_gl/framegen/fg_replay.h"
#include "render_gl/framegen/fg_reproject.h"
#include "render_gl/framegen/fg_surfaces.h"
#include "render_gl/framegen/frame_generation.h"
#include "render_gl/draw/gl_batch.h"
#include "render_gl/draw/gl_draw_hooks.h"
#include "render_gl/draw/gl_draw_state.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/present/gl_swap.h"
#include "render_gl/present/gl_swap_parts.h"
#include "render_gl/context/gl_window.h"
#include "render_gl/draw/mask_stencils.h"
#include "render_gl/vram/present_dirty_tiles.h"
#include "render_gl/context/render_gl_switches.h"
#include "render_gl/thread/render_ring.h"
#include "render_gl/thread/rt_backend.h"
#include "render_gl/thread/rt_costs.h"
#include "render_gl/vram/vram_coherence.h"
#include "render_gl/wide/wide_surfaces.h"

namespace psx::gl {

namespace {

// Times are in nanoseconds and the three record numbers are -1 when unset. next runs from 1 to
// planned + 1, the last value meaning that only the real frame is left. due outlives the end of a
// sequence, so the next one can keep the rhythm.
struct Sequence {
    bool active = false;
    int next = 1, planned = 0;
    uint64_t start = 0, period = 0, step = 0, due = 0;
    int older = -1, newer = -1, placed = -1;
    uint64_t backpressure = 0;
};
Sequence s_seq;
std::vector<uint8_t> s_payload;
bool s_capture = false;
bool s_generated_frame = false;
bool s_generated_drawing = false;
bool s_replaying = false;
FgDrawFn s_drawer = nullptr;

bool draw_generated(double phase, uint64_t now);

// Everything a generated frame's drawing may change in the renderer, put back afterwards.
struct Saved {
    DrawState draw;
    FgDrawState state;
    GLuint wide_target = 0;
    GLuint hr_fbo = 0, hr_tex = 0, hr_rb = 0;
    int wide_slot = -1;
    WideSlot slot;
    bool cpu_stale = false;
    VramRect cpu_stale_rect, pack_rect;
    MainStencilStale stencil_stale;
    bool stencil_valid = false;
    uint64_t dirty[kPresentTileRows];
    uint64_t dirty_marks = 0;
};

// Has to run after pending batches, uploads and packs have been flushed and before the targets are
// exchanged; otherwise the copy would hold the generated surfaces or miss changes the flushes
// still make. slot is filled only when there is a wide one.
void save(Saved* s, int wide_slot) {
    s->draw = s_draw;
    s->state = fg_state_capture();
    s->wide_target = s_wide_cfg.target_fbo;
    s->hr_fbo = s_hr_fbo;
    s->hr_tex = s_hr_tex;
    s->hr_rb = s_hr_rb;
    s->wide_slot = wide_slot;
    if (wide_slot >= 0) s->slot = s_wide[wide_slot];
    s->cpu_stale = s_cpu_stale;
    s->cpu_stale_rect = s_cpu_stale_rect;
    s->pack_rect = s_pack_rect;
    s->stencil_stale = s_main_stencil_stale;
    s->stencil_valid = s_stencil_valid;
    std::memcpy(s->dirty, s_present_dirty, sizeof s->dirty);
    s->dirty_marks = s_present_dirty_marks;
}

void restore(const Saved& s) {
    // Batches still pending belong to the generated surfaces and must go out before the live
    // framebuffers come back.
    flush_batches(kSiteFrameGen);
    s_hr_fbo = s.hr_fbo;
    s_hr_tex = s.hr_tex;
    s_hr_rb = s.hr_rb;
    if (s.wide_slot >= 0) s_wide[s.wide_slot] = s.slot;
    fg_state_apply(s.state, s.wide_target);
    s_draw = s.draw;
    s_cpu_stale = s.cpu_stale;
    s_cpu_stale_rect = s.cpu_stale_rect;
    s_pack_rect = s.pack_rect;
    s_main_stencil_stale = s.stencil_stale;
    s_stencil_valid = s.stencil_valid;
    std::memcpy(s_present_dirty, s.dirty, sizeof s.dirty);
    s_present_dirty_marks = s.dirty_marks;
    // The software rasteriser follows the same setters; it must not keep the replay's.
    const DrawState& d = s_draw;
    sw_set_semi_transparency(d.semi_enabled ? 1 : 0, d.semi_mode);
    sw_set_mask_bits(d.set_mask ? 1 : 0, d.check_mask ? 1 : 0);
    sw_set_draw_area(d.area_x0, d.area_y0, d.area_x1, d.area_y1);
    sw_set_draw_offset(d.offset_x, d.offset_y);
    sw_set_color_modulation(d.mod_r, d.mod_g, d.mod_b, d.raw ? 1 : 0);
    sw_set_texture_window(d.texture_window & 0xFFFFFu);
}

// Clips the display rows to the 512 rows of video memory: y = 300 with height 240 gives 300 to
// 512, so 212 rows. Both outputs are written even when the range is empty, which same_rows relies
// on.
bool rows_of(const FgFrameRecord& r, int* y0, int* y1) {
    *y0 = std::max(r.display[1], 0);
    *y1 = std::min(r.display[1] + r.display[3], 512);
    return *y1 > *y0;
}

// The strips the placement uncovered along each fit view's edges come from the real frame.
void edge_strips(const FgFrameRecord& b, const FgFrameRecord& newer, const CamFitResult& fit, GLuint src, GLuint dst,
                 bool wide, int n) {
    const CamEdgeGaps& gaps = fg_replay_gaps();
    int by0, by1, ny0, ny1;
    if (!rows_of(b, &by0, &by1) || !rows_of(newer, &ny0, &ny1)) return;
    const int width = wide ? s_wide_cfg.width : b.display[2];
    const int margin = wide ? b.wide_margin : 0;
    const int base_x = wide ? 0 : b.display[0];
    for (uint32_t v = 0; v < fit.views && v < FG_CAM_VIEWS; ++v) {
        const float* r = fit.view[v].rect;
        const int x0 = std::clamp(static_cast<int>(std::floor(r[0])) + margin, 0, width);
        const int x1 = std::clamp(static_cast<int>(std::ceil(r[2])) + 1 + margin, 0, width);
        const int y0 = std::clamp(by0 + static_cast<int>(r[1]), by0, by1);
        const int y1 = std::clamp(by0 + static_cast<int>(r[3]) + 1, by0, by1);
        if (x1 <= x0 || y1 <= y0) continue;
        // The two records may show different rows of video memory: with b at row 0 and the newer
        // frame at row 240, strips are read 240 rows further down. Columns need no such shift, as
        // same_rows has checked that they agree.
        const int src_dy = ny0 - by0;
        auto strip = [&](int sx0, int sy0, int sx1, int sy1) {
            if (sx1 <= sx0 || sy1 <= sy0) return;
            fg_blit2(src, dst, (base_x + sx0) * n, (sy0 + src_dy) * n, (base_x + sx0) * n, sy0 * n, (sx1 - sx0) * n,
                     (sy1 - sy0) * n);
        };
        // A gap of 2.3 pixels gives a strip of 4: rounded up to 3, plus one more, and never wider
        // than the view.
        auto size = [](float gap, int room) { return std::min(static_cast<int>(std::ceil(gap)) + 1, room); };
        const float* g = gaps.side[v];
        if (g[0] > 0) strip(x0, y0, x0 + size(g[0], x1 - x0), y1);
        if (g[1] > 0) strip(x0, y0, x1, y0 + size(g[1], y1 - y0));
        if (g[2] > 0) strip(x1 - size(g[2], x1 - x0), y0, x1, y1);
        if (g[3] > 0) strip(x0, y1 - size(g[3], y1 - y0), x1, y1);
    }
}

bool same_rows(const FgFrameRecord& a, const FgFrameRecord& b) {
    // Compares the number of rows, not their position, so two display buffers stacked in video
    // memory still pass.
    int a0, a1, b0, b1;
    rows_of(a, &a0, &a1);
    rows_of(b, &b0, &b1);
    return a1 - a0 == b1 - b0 && a.display[2] == b.display[2] && a.display[0] == b.display[0];
}

// Steps 5 to 11 of drawing one generated frame; true when something was drawn for the swap.
bool draw_into_window(double phase) {
    FgFrameRecord* recs = fg_records();
    if (s_seq.older < 0 || s_seq.newer < 0) return false;
    const FgFrameRecord& older = recs[s_seq.older];
    const FgFrameRecord& newer = recs[s_seq.newer];
    if (!older.valid || !newer.valid || s_hiw_mode) return false;
    int slot = -1;
    if (newer.wide) {
        if (s_wide_cfg.width < 1 || s_wide_cfg.width != newer.wide_width) return false;
        slot = wide_slot_of_x(newer.display[0]);
        if (slot < 0 || !s_wide[slot].tex) return false;
    }
    CamFitResult* fit = nullptr;
    const CamVertex* vertices = nullptr;
    uint32_t room = 0;
    fg_fit_state(&fit, &vertices, &room);
    const bool fitted = fit && fit->verdict;
    if (fg_method_now() == 1 && fitted) {
        const double limit = switches::kFgMaxUnplaced.get();
        if (fg_unplaced_share(newer, *fit) > limit) {
            fg_note_skip_unplaced();
            return false;
        }
    }
    // Work queued for the real frame must reach the live surfaces now; after the exchange below it
    // would land in the generated ones.
    flush_batches(kSiteFrameGen);
    flush_cpu_upload();
    hiw_flush_queue();
    pack_flush();
    if (!fg_surfaces_ensure(newer.wide ? 1 : 0)) return false;
    const FgFrameRecord& b = s_seq.placed == s_seq.older ? older : newer;
    if (!same_rows(b, newer)) return false;
    const FgFrameRecord& other = &b == &older ? newer : older;
    const int n = s_vram_scale;
    FgSurface& gv = fg_gen_vram();
    FgSurface& gw = fg_gen_wide();
    Saved saved;
    save(&saved, slot);
    int by0, by1, ny0, ny1;
    rows_of(b, &by0, &by1);
    rows_of(newer, &ny0, &ny1);
    const GLuint live_vram = s_hr_fbo;
    const GLuint live_wide = slot >= 0 ? s_wide[slot].fbo : 0;
    auto copy_real = [&] {
        fg_blit2(live_vram, gv.fbo, newer.display[0] * n, ny0 * n, b.display[0] * n, by0 * n, newer.display[2] * n,
                 (ny1 - ny0) * n);
        if (slot >= 0)
            fg_blit2(live_wide, gw.fbo, 0, ny0 * n, 0, by0 * n, s_wide_cfg.width * n, (ny1 - ny0) * n);
    };
    // Reprojection fills the image itself, so the copy is left out here and made up for further
    // down if it fails. It needs a fit, the newer frame as the placed one and that frame's
    // captured image.
    const bool rp_path = fg_method_now() == 1 && &b == &newer && fitted && rp_owns_image(s_seq.newer);
    if (!rp_path) copy_real();
    s_hr_fbo = gv.fbo;
    s_hr_tex = gv.tex;
    s_hr_rb = gv.rb;
    if (slot >= 0) {
        s_wide[slot].fbo = gw.fbo;
        s_wide[slot].tex = gw.tex;
        s_wide[slot].rb = gw.rb;
        s_wide[slot].scale = gw.scale;
    }
    // The stencil state so far describes the live surface, not the one just put in its place, so
    // the area about to be drawn is marked as stale.
    s_stencil_valid = false;
    VramRect area;
    rect_add(&area, b.display[0], by0, b.display[0] + b.display[2] - 1, by1 - 1);
    if (area.valid) {
        MainStencilStale& st = s_main_stencil_stale;
        if (!st.set) {
            st = MainStencilStale{true, area.x0, area.y0, area.x1, area.y1};
        } else {
            st.x0 = std::min(st.x0, area.x0);
            st.y0 = std::min(st.y0, area.y0);
            st.x1 = std::max(st.x1, area.x1);
            st.y1 = std::max(st.y1, area.y1);
        }
    }
    if (slot >= 0) wst_add(slot, 0, by0, s_wide_cfg.width, by1);
    s_generated_drawing = true;
    // t runs from the other record (0) to the placed one (1). At phase 0.25 it is 0.25 when the
    // newer frame is placed and 0.75 when the older one is.
    const double t = &b == &older ? 1 - phase : phase;
    bool reprojected = false;
    if (rp_path) {
        flush_batches(kSiteFrameGen);
        reprojected = fg_reproject(b, older, slot >= 0 ? gw.fbo : gv.fbo, slot >= 0 ? 0 : b.display[0], by0,
                                   slot >= 0 ? s_wide_cfg.width : b.display[2], by1 - by0, n, t,
                                   slot >= 0 ? b.wide_margin : 0) != 0;
        if (!reprojected) {
            fg_note_reproject_fallback();
            copy_real();
        }
    }
    gpu_hd_textures_suppress_dumps(1);
    s_replaying = true;
    fg_replay_set_reprojected(reprojected);
    fg_replay(&other, &b, slot >= 0 ? gw.fbo : 0, t);
    fg_replay_set_reprojected(false);
    s_replaying = false;
    gpu_hd_textures_suppress_dumps(0);
    // The strips and the composition work on the framebuffers directly, so the replay's batches
    // have to be in them first.
    flush_batches(kSiteFrameGen);
    if (fitted) edge_strips(b, newer, *fit, slot >= 0 ? live_wide : live_vram, slot >= 0 ? gw.fbo : gv.fbo, slot >= 0, n);
    fg_compose(b, slot >= 0 ? gw.fbo : 0, slot >= 0 ? gw.tex : 0, newer.linear != 0, newer.fit43 != 0, reprojected);
    s_generated_drawing = false;
    // There is no return between save() and this line; one added there would leave the generated
    // surfaces and flags in place.
    restore(saved);
    return true;
}

bool draw_generated(double phase, uint64_t now) {
    if (!s_gl_ready) return false;
    const bool paused = rtc_active();
    // The real frame's batches still pending are its own work: submitted here they fall in
    // its time, not in the generated frame's query that begins below.
    if (paused) {
        flush_batches(kSiteFrameGen);
        rtc_pause();
    }
    // Surfaces and programs are made before the timing starts, so that the cost of building them
    // is not counted as drawing time.
    if (s_seq.newer >= 0 && fg_records()[s_seq.newer].valid) {
        fg_surfaces_ensure(fg_records()[s_seq.newer].wide);
        if (fg_method_now() == 1) rp_resources();
    }
    const bool timed = fg_timing_begin();
    const uint64_t cpu_start = rt_now_ns();
    const uint64_t swap_start = rt_swap_ns_total();
    rth_overlays_install(s_payload.data());
    const bool drawn = draw_into_window(phase);
    if (timed) {
        // Time spent in swaps is not drawing, so it is taken off: 5 ms elapsed with 3 ms swapped
        // counts as 2 ms. The comparison keeps the unsigned difference from wrapping.
        const uint64_t elapsed = rt_now_ns() - cpu_start;
        const uint64_t swapped = rt_swap_ns_total() - swap_start;
        fg_timing_end(elapsed > swapped ? elapsed - swapped : 0);
    }
    if (drawn) {
        s_generated_frame = true;
        gl_swap_with_osd();
        s_generated_frame = false;
        fg_note_generated(now);
    }
    rth_overlays_uninstall();
    if (paused) rtc_resume();
    return drawn;
}

void end_with_real_frame(bool count_flush) {
    // next is still within planned when generated frames remain undrawn; after the last one it is
    // planned + 1 and nothing is counted.
    if (count_flush && s_seq.next <= s_seq.planned) fg_note_end(kFgEndFlushed);
    fg_present_real();
}

} // namespace

void fg_sequence_start(const FgSequencePlan& plan, int op, const uint8_t* payload, uint32_t len) {
    s_payload.assign(payload, payload + len);
    fg_real_frame_pending_clear();
    // The flag is up only while the real frame is presented, which is when
    // fg_hold_real_frame_wanted asks for that frame to be held.
    s_capture = true;
    rth_present_payload(op, payload);
    s_capture = false;
    if (fg_method_now() == 1 && s_gl_ready) rp_capture_newer(plan.newer);
    s_seq.older = plan.older;
    s_seq.newer = plan.newer;
    s_seq.placed = plan.placed;
    s_seq.next = 1;
    s_seq.planned = plan.n;
    s_seq.start = plan.arrival_ns;
    s_seq.period = static_cast<uint64_t>(plan.period_s * 1e9);
    s_seq.step = static_cast<uint64_t>(fg_step_s(static_cast<unsigned>(plan.n), plan.period_s, plan.refresh_hz) * 1e9);
    // A due time left by the previous sequence is kept if it falls within one step of the start,
    // which evens out the pace; a stale or distant one restarts at the arrival. With start 1000
    // and step 8, 1005 stays and 1012 becomes 1000.
    if (s_seq.due < s_seq.start || s_seq.due > s_seq.start + s_seq.step) s_seq.due = s_seq.start;
    s_seq.active = true;
    s_seq.backpressure = plan.backpressure;
    const uint64_t due = fg_tick(nullptr, fg_now_ns());
    if (due && rt_on_render_thread()) rt_tick_at(due);
}

uint64_t fg_tick(void*, uint64_t now) {
    if (!s_seq.active) return 0;
    // A waiting real frame or a new backpressure event ends the sequence early, so generated
    // frames do not hold back real ones; forced mode skips this test.
    if (!fg_forced_on()) {
        const int ahead = rt_frames_ahead();
        const uint64_t bp = rt_backpressure_events();
        if (ahead >= 1 || bp != s_seq.backpressure) {
            const bool same = bp == s_seq.backpressure;
            const uint64_t last = fg_last_generated_ns();
            if (same && ahead > 1 && last && now - last < 500000000ull) fg_note_behind(s_seq.planned, now);
            if (s_seq.next <= s_seq.planned) {
                fg_note_end(same ? kFgEndAhead : kFgEndBackpressure);
                fg_note_end(kFgEndFlushed);
            }
            s_seq.backpressure = bp;
            fg_present_real();
            return 0;
        }
    }
    if (now < s_seq.due) return s_seq.due;
    // After the last generated frame the sequence waits for one more due time, and the real frame
    // takes that slot.
    if (s_seq.next > s_seq.planned) {
        fg_present_real();
        return 0;
    }
    const double phase = fg_clock_phase(now - s_seq.start, s_seq.step, s_seq.period);
    if (phase == 0) {
        fg_note_end(kFgEndFlushed);
        fg_note_end(kFgEndPhase);
        fg_present_real();
        return 0;
    }
    if (s_drawer)
        s_drawer(phase, now);
    else
        draw_generated(phase, now);
    // Counts up even when nothing was drawn, so a skipped frame uses its slot and the sequence
    // still ends.
    ++s_seq.next;
    s_seq.due = fg_next_due(s_seq.due, now, s_seq.step);
    return s_seq.due;
}

void fg_present_real() {
    s_seq.active = false;
    const uint64_t now = fg_now_ns();
    GLuint fbo = 0;
    int w = 0, h = 0;
    if (s_gl_ready && fg_real_frame_pending() && held_frame(&fbo, &w, &h)) {
        fg_real_frame_pending_clear();
        int win_w = 0, win_h = 0;
        gl_window_pixels(&win_w, &win_h);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        gl.Disable(GL_SCISSOR_TEST);
        // The held image is copied at its own size; after a window resize the clear keeps old
        // contents from showing around it.
        if (win_w != w || win_h != h) {
            gl.Viewport(0, 0, win_w, win_h);
            gl.ClearColor(0, 0, 0, 1);
            gl.Clear(GL_COLOR_BUFFER_BIT);
        }
        gl.BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        gl_swap_now();
        fg_note_real();
    } else {
        fg_real_frame_pending_clear();
    }
    s_seq.due = fg_next_due(s_seq.due, now, s_seq.step);
}

void fg_sequence_flush() {
    if (s_seq.active) end_with_real_frame(true);
}

bool fg_sequence_active() { return s_seq.active; }
int fg_sequence_planned() { return s_seq.planned; }

void fg_sequence_handover() {
    // With frame generation on, the reset is requested even when no sequence is running.
    if (!gl_renderer_frame_generation()) return;
    if (s_seq.active) end_with_real_frame(true);
    fg_request_reset();
}

// Shows nothing: a held frame is dropped here, so a caller that wants it on screen has to flush
// first.
void fg_sequence_release() {
    fg_surfaces_free();
    held_frame_release();
    fg_real_frame_pending_clear();
    fg_timing_free();
    s_seq = Sequence{};
}

double fg_unplaced_share(const FgFrameRecord& rec, const CamFitResult& fit) {
    if (!rec.map || rec.prims.count == 0) return 0;
    double largest = 0;
    for (uint32_t v = 0; v < fit.views && v < FG_CAM_VIEWS; ++v) {
        const float* r = fit.view[v].rect;
        largest = std::max(largest, static_cast<double>(r[2] - r[0]) * static_cast<double>(r[3] - r[1]));
    }
    if (!(largest > 0)) return 0;
    // Primitives without sources do not count until the first sourced one has passed, which leaves
    // out backdrops drawn ahead of the scene.
    bool sourced = false;
    double sum = 0;
    for (uint32_t i = 0; i < rec.prims.count; ++i) {
        const FgPrim& p = rec.prims.items[i];
        if (p.src[0] || p.src[1] || p.src[2]) {
            sourced = true;
            continue;
        }
        if (!sourced || (p.depth[0] >= 1 && p.depth[1] >= 1 && p.depth[2] >= 1)) continue;
        const float w = std::max({p.sx[0], p.sx[1], p.sx[2]}) - std::min({p.sx[0], p.sx[1], p.sx[2]});
        const float h = std::max({p.sy[0], p.sy[1], p.sy[2]}) - std::min({p.sy[0], p.sy[1], p.sy[2]});
        // Small bits (sparks, digits) are left to the warp.
        if (w <= 160 && h <= 120 && (w < 24 || h < 24)) continue;
        // The cross product is twice the signed area: (0, 0), (100, 0), (0, 80) gives 8000, so
        // 4000 is added. fabs makes the winding irrelevant.
        const double cross = (p.sx[1] - p.sx[0]) * static_cast<double>(p.sy[2] - p.sy[0]) -
                             (p.sx[2] - p.sx[0]) * static_cast<double>(p.sy[1] - p.sy[0]);
        sum += std::fabs(cross) / 2;
    }
    // Overlapping triangles can add up to more than the view: the share is of the view, so a
    // limit of 1 never skips.
    return std::min(sum / largest, 1.0);
}

// Null brings back draw_generated.
void fg_sequence_set_drawer(FgDrawFn draw) { s_drawer = draw; }
uint64_t fg_sequence_step_ns() { return s_seq.step; }

bool fg_sequence_pair(int* older, int* newer) {
    *older = s_seq.active ? s_seq.older : -1;
    *newer = s_seq.active ? s_seq.newer : -1;
    return s_seq.active;
}
void fg_sequence_end() { fg_sequence_flush(); }

// What the draw paths and the swap ask of a generated frame.
bool fg_generating() { return s_generated_drawing; }
// Narrower than fg_generating(): true only around fg_replay, not during reprojection, edge strips
// or composition.
bool fg_replay_running() { return s_replaying; }
bool fg_hold_real_frame_wanted() { return s_capture; }
bool fg_present_is_generated() { return s_generated_frame; }

} // namespace psx::gl
