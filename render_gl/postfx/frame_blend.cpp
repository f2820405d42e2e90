// Temporal frame blending: every real present captures the guest picture into one of two
// textures, and the source interval is then presented as a cross-fade from the previous
// frame to the newest at the present rate.
#include "render_gl/postfx/frame_blend.h"
#include "render_gl/scale/dynres.h"
#include "render_gl/present/gl_swap_parts.h"
#include "render_gl/scale/live_scale.h"

#include <algorithm>
#include <cstdio>

#include "debug/timing/frame_timing.h"
#include "machine/core/host_time.h"
#include "render_gl/postfx/frame_schedule.h"
#include "render_gl/context/gl_context.h"
#include "render_gl/context/gl_entry.h"
#include "render_gl/context/gl_objects.h"
#include "render_gl/present/gl_picture_settings.h"
#include "render_gl/present/gl_present.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_programs.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/present/gl_swap.h"
#include "render_gl/xr/openxr_layer.h"
#include "render_gl/passes/pass_generations.h"
#include "render_gl/present/present_neighbours.h"
#include "render_gl/context/render_gl_switches.h"

namespace psx::gl {
namespace {

// Captures guest pictures into two alternating textures and presents mixes of them at the host's
// pace. interp_capture fills a slot and advances the pair; interp_present_source_interval then
// occupies one source interval, waiting for each scheduled slot and showing either a render-pass
// generation or the blended pair. Settings, captures, schedule and flip tracker are static state
// shared by these functions, and a change of rate, source, suspension or XR session resets the
// history so that unrelated frames are not mixed. A separate hold image keeps a picture available
// for a VBlank without a flip.
struct Blend {
    // The hold flag here is the blend type that shows no mix; it is unrelated to the hold_ fields
    // below, which describe a kept picture.
    bool enabled = false, change_adaptive = false, hold = false, suspended = false, flip_aware = false;
    bool diag = false;
    double host_hz = 0, present_rate = 0, guest_rate = 0;
    int frames_held = 0;
    // Capture size is that of the slot textures; source size is the scaled guest rectangle. They
    // differ when the capture is reduced to the window picture.
    int capture_w = 0, capture_h = 0, source_w = 0, source_h = 0;
    // Slot indices. Both name the same slot while a single frame is held.
    int current = 0, previous = 0;
    GLuint capture_fbo = 0;
    bool linear = false, fit43 = false;
    // -1 means unknown, which matches neither 0 nor 1 and so forces the next capture to count as a
    // size change.
    int wide = -1;
    int last_x = -1, last_y = -1;
    double flip_phase = 0, next_flip_phase = 1.0;
    // Generation chosen at the latest new frame, waiting for the next source interval to promote
    // it; -1 when there is none.
    int selected = -1;
    uint64_t captures = 0, duplicates = 0, presents = 0, intervals = 0, gens_used = 0, gens_dropped = 0;
    double cost_total = 0, cost_avg = 0;
    // Since render-pass planning last looked.
    uint64_t plan_waits = 0, plan_pair_presents = 0, plan_intervals = 0;
    bool cost_seen = false;
    uint64_t diag_time = 0, diag_captures = 0, diag_presents = 0;
    // The hold image for a VBlank without a flip.
    GLuint hold_tex = 0, hold_fbo = 0;
    int hold_w = 0, hold_h = 0;
    // What the hold shows: 0 none, 1 the current slot, 2 the hold texture.
    int hold_kind = 0;
    bool hold_fit43 = false, hold_linear = false;
};
Blend s_b;
FrameInterpolationSchedule s_sched;
FrameFlipTracker s_flip;

// Both the loaded GL functions and the blend program are needed; without them blending steps
// aside.
bool have_context() { return gl.DrawArrays != nullptr && s_prog_blend != 0; }

GLuint slot_tex(int slot) { return s_frame_tex[slot & 1]; }

// The capture size: the source, or in the high-resolution window mode the picture as the
// window shows it when that has fewer pixels.
void capture_size(int sw, int sh, bool fit43, int* cw, int* ch) {
    *cw = sw;
    *ch = sh;
    int win_w = 0, win_h = 0;
    if (!s_hiw_mode || !present_window_size(&win_w, &win_h)) return;
    const PictureRect r = picture_rect(win_w, win_h, s_picture.aspect_num, s_picture.aspect_den, fit43);
    // Compares pixel counts in 64 bits to avoid int overflow. A 1280x960 source (1,228,800 pixels)
    // shown as a 960x720 picture (691,200) is captured at 960x720; a picture larger than the
    // source leaves the capture at source size.
    if (int64_t{r.w} * r.h < int64_t{sw} * sh && r.w > 0 && r.h > 0) {
        *cw = r.w;
        *ch = r.h;
    }
}

// Existing textures are given new storage with undefined contents, so the caller must also set
// frames_held to 0. Filters are left to interp_present_pair, which sets them before sampling.
void alloc_frames(int w, int h) {
    for (GLuint& t : s_frame_tex) {
        if (!t) gl.GenTextures(1, &t);
        gl.BindTexture(GL_TEXTURE_2D, t);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    gl.BindTexture(GL_TEXTURE_2D, 0);
}

// Copies or scales the source rectangle into a texture of the capture size.
void grab(GLuint fbo, GLuint tex, int sx, int sy, int sw, int sh, int cw, int ch, bool linear) {
    // An enabled scissor test would clip the blit below.
    gl.Disable(GL_SCISSOR_TEST);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    // Equal sizes take a direct texture copy, which needs no draw framebuffer and ignores the
    // filter choice.
    if (cw == sw && ch == sh) {
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, sx, sy, sw, sh);
        gl.BindTexture(GL_TEXTURE_2D, 0);
    } else {
        if (!s_b.capture_fbo) gl.GenFramebuffers(1, &s_b.capture_fbo);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, s_b.capture_fbo);
        gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
        gl.BlitFramebuffer(sx, sy, sx + sw, sy + sh, 0, 0, cw, ch, GL_COLOR_BUFFER_BIT, linear ? GL_LINEAR : GL_NEAREST);
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

void print_state() {
    if (s_b.enabled) {
        const char* mode = s_b.hold ? "hold, in-between frames from render passes"
                                    : s_b.change_adaptive ? "change-adaptive blend" : "linear blend";
        std::printf("vavadadiz: GL temporal frame blending enabled: %.1f presents/s from %.3f guest frames/s on the "
                    "render thread (%s; no motion vectors)\n",
                    s_b.present_rate, s_b.guest_rate, mode);
    } else {
        std::printf("vavadadiz: GL temporal frame blending disabled (host %.1f Hz)\n", s_b.host_hz);
    }
}

} // namespace

// Full restart of the history, including cadence and flip phase. Zeroing the capture size makes
// the next capture reallocate the slots and begin again at slot 0. The selected index is dropped
// together with the generations it refers to.
void interp_reset_state() {
    s_b.frames_held = 0;
    s_b.capture_w = s_b.capture_h = s_b.source_w = s_b.source_h = 0;
    s_b.wide = -1;
    frame_interpolation_schedule_reset(&s_sched);
    frame_flip_tracker_reset(&s_flip);
    s_b.last_x = s_b.last_y = -1;
    s_b.flip_phase = 0;
    s_b.next_flip_phase = 1.0;
    pass_gen_invalidate_all();
    s_b.selected = -1;
    s_b.hold_kind = 0;
}

// Drops the pictures but keeps the schedule, the flip tracker and the generations, unlike
// interp_reset_state.
void interp_drop_captures() {
    s_b.frames_held = 0;
    s_b.hold_kind = 0;
    s_b.capture_w = s_b.capture_h = s_b.source_w = s_b.source_h = 0;
}

// Notes the OpenXR session state (a change restarts blending); true while a session is active.
static int s_xr_session_seen = 0;
static bool xr_session_blocks() {
    const int active = psx_openxr_session_active();
    if (active != s_xr_session_seen) {
        s_xr_session_seen = active;
        interp_reset_state();
    }
    return active != 0;
}

// Leaves the XR session out and changes nothing, whereas gl_renderer_interpolation_owns_cadence
// polls the session and may reset the history.
bool interp_owns_cadence() { return s_b.enabled && !s_b.suspended && have_context(); }

bool interp_blending_on() { return s_b.enabled; }

// Returns 0 when blending does not take the picture, 1 for a repeat of the frame already held, and
// 2 when a new frame was stored. hold_publish_interpolated acts on this value. Position and size
// are in guest pixels and are multiplied by the render scale here.
int interp_capture(GLuint fbo, int x, int y, int width, int height, bool linear, bool fit43, bool wide, int display_x,
                   int display_y, bool redrawn) {
    if (!s_b.enabled) return 0;
    const bool xr = xr_session_blocks();
    if (height <= 0 || width <= 0 || fbo == 0 || xr || s_b.suspended || !have_context()) return 0;
    const int s = std::max(s_scale, 1);
    const int sw = s * width, sh = s * height;
    int cw = 0, ch = 0;
    capture_size(sw, sh, fit43, &cw, &ch);
    const bool size_change = cw != s_b.capture_w || ch != s_b.capture_h || sw != s_b.source_w || sh != s_b.source_h ||
                             static_cast<int>(wide) != s_b.wide || fit43 != s_b.fit43;
    if (s_b.flip_aware) {
        const bool new_frame = frame_flip_is_new_frame(size_change, s_b.frames_held == 0, redrawn, display_x, display_y,
                                                       s_b.last_x, s_b.last_y) != 0;
        // Updated after the comparison above, which needs the position from the previous call.
        s_b.last_x = display_x;
        s_b.last_y = display_y;
        // Repeats are reported too, because the tracker derives the flip phase from every VBlank,
        // not just from those with a new frame.
        frame_flip_tracker_vblank(&s_flip, new_frame, &s_b.flip_phase, &s_b.next_flip_phase);
        if (!new_frame) {
            ++s_b.duplicates;
            return 1;
        }
        s_b.selected = pass_gen_select(cw, ch, wide, display_x, display_y);
    } else {
        // Without flip tracking each capture is a frame of its own, so one interval covers the
        // whole cross-fade from 0 to 1.
        s_b.flip_phase = 0;
        s_b.next_flip_phase = 1.0;
    }
    if (size_change) {
        s_b.frames_held = 0;
        s_b.capture_w = cw;
        s_b.capture_h = ch;
        s_b.source_w = sw;
        s_b.source_h = sh;
        s_b.wide = wide ? 1 : 0;
        s_b.fit43 = fit43;
        s_b.current = s_b.previous = 0;
        alloc_frames(cw, ch);
    }
    // Picks the slot that may be overwritten. Starting empty, the first three captures go to slots
    // 0, 1 and 0: the second takes the free slot, and the third replaces the older frame, so the
    // newest one survives as the previous frame.
    const int k = s_b.frames_held == 0 ? 0 : s_b.frames_held == 1 ? 1 - s_b.current : s_b.previous;
    grab(fbo, slot_tex(k), s * x, s * y, sw, sh, cw, ch, linear);
    // The indices move after the copy; previous must take the old current before current becomes
    // k.
    if (s_b.frames_held > 0) {
        s_b.previous = s_b.current;
        s_b.frames_held = 2;
    } else {
        s_b.previous = k;
        s_b.frames_held = 1;
    }
    s_b.current = k;
    s_b.linear = linear;
    s_b.fit43 = fit43;
    s_b.wide = wide ? 1 : 0;
    ++s_b.captures;
    return 2;
}

void hold_publish_interpolated(int result, GLuint fbo, int x, int y, int width, int height, bool fit43, bool linear) {
    if (result == 2) {
        // A stored frame is already in a slot, so the hold refers to it and no second copy is
        // made.
        s_b.hold_kind = 1;
    } else if (result == 1 && width > 0 && height > 0 && fbo && have_context()) {
        const int s = std::max(s_scale, 1);
        const int sw = s * width, sh = s * height;
        int cw = 0, ch = 0;
        capture_size(sw, sh, fit43, &cw, &ch);
        // A repeat gets its own texture, since writing it to a slot would disturb the pair being
        // blended. The texture is remade when the capture size changes.
        if (!s_b.hold_tex || s_b.hold_w != cw || s_b.hold_h != ch) {
            delete_fbo(s_b.hold_fbo);
            delete_tex(s_b.hold_tex);
            s_b.hold_tex = make_tex(GL_RGBA8, cw, ch, GL_RGBA, GL_UNSIGNED_BYTE);
            s_b.hold_w = cw;
            s_b.hold_h = ch;
        }
        if (!s_b.hold_tex) return;
        grab(fbo, s_b.hold_tex, s * x, s * y, sw, sh, cw, ch, cw != sw && linear);
        s_b.hold_kind = 2;
    }
    s_b.hold_fit43 = fit43;
    s_b.hold_linear = linear;
}

bool interp_hold_source(GLuint* texture, int* w, int* h, bool* fit43, bool* linear) {
    // The slot is looked up at the time of the call, and frames_held guards against a slot that
    // was reallocated or dropped.
    if (s_b.hold_kind == 1 && s_b.frames_held > 0) {
        *texture = slot_tex(s_b.current);
        *w = s_b.capture_w;
        *h = s_b.capture_h;
    } else if (s_b.hold_kind == 2 && s_b.hold_tex) {
        *texture = s_b.hold_tex;
        *w = s_b.hold_w;
        *h = s_b.hold_h;
    } else {
        return false;
    }
    *fit43 = s_b.hold_fit43;
    *linear = s_b.hold_linear;
    return true;
}

bool interp_pair_textures(GLuint* previous, GLuint* current) {
    if (s_b.frames_held == 0) return false;
    // The first capture after a reset pairs the one frame with itself.
    *previous = slot_tex(s_b.frames_held >= 2 ? s_b.previous : s_b.current);
    *current = slot_tex(s_b.current);
    return true;
}

// Draws one mix of the two textures into the window and swaps. Returns false without drawing when
// blending is off, blocked or has no frame yet. The alpha and mode go to the shader unchanged.
bool interp_present_pair(GLuint previous, GLuint current, int mode, float alpha) {
    if (!have_context() || !s_b.enabled) return false;
    if (xr_session_blocks() || s_b.suspended || s_b.frames_held == 0) return false;
    const uint64_t start = psx_host_perf_counter();
    int win_w = 0, win_h = 0;
    present_window_size(&win_w, &win_h);
    const PictureRect r = picture_rect(win_w, win_h, s_picture.aspect_num, s_picture.aspect_den, s_b.fit43);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Disable(GL_SCISSOR_TEST);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_STENCIL_TEST);
    gl.Disable(GL_DEPTH_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The picture does not cover the window, so the area around it is cleared to keep old back
    // buffer contents from showing.
    if (r.w != win_w || r.h != win_h) {
        gl.Viewport(0, 0, win_w, win_h);
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
    }
    present_bezel(win_w, win_h, r.x, r.y, r.w, r.h);
    // Set again after the bezel, so the blend does not depend on the framebuffer and viewport left
    // by that call.
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Viewport(r.x, r.y, r.w, r.h);
    const GLint filter = s_b.linear ? GL_LINEAR : GL_NEAREST;
    const GLuint units[2] = {previous, current};
    for (int u = 0; u < 2; ++u) {
        gl.ActiveTexture(GL_TEXTURE0 + u);
        gl.BindTexture(GL_TEXTURE_2D, units[u]);
        // Set at each present because the filter follows the latest capture, and a new texture's
        // default minifying filter expects mipmaps that these textures lack.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    }
    const BlendUniforms& u = g_blend_uniforms;
    gl.UseProgram(s_prog_blend);
    gl.Uniform1i(u.prev, 0);
    gl.Uniform1i(u.curr, 1);
    gl.Uniform1f(u.alpha, alpha);
    gl.Uniform1i(u.blend_mode, mode);
    // A negative location means the linked program has no such uniform.
    if (u.gamma >= 0) gl.Uniform1f(u.gamma, s_picture.post_gamma);
    gl.Uniform4f(u.uv_rect, 0, 0, 1, 1);
    // The height tests also protect the division for scanline_scale from a zero source height.
    const bool scan = s_b.source_h >= 1 && r.h >= 1 && s_picture.scanlines;
    gl.Uniform1i(u.scanline, scan ? 1 : 0);
    if (scan) {
        gl.Uniform1f(u.scanline_strength, s_picture.scanline_strength);
        gl.Uniform1f(u.scanline_lines, static_cast<float>(s_b.source_h));
        gl.Uniform1f(u.scanline_scale, static_cast<float>(r.h) / static_cast<float>(s_b.source_h));
    }
    // A core profile context refuses to draw without a bound vertex array, even if no attributes
    // are read.
    gl.BindVertexArray(s_vao_empty ? s_vao_empty : s_present_vao);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    gl.BindVertexArray(0);
    gl.UseProgram(0);
    // Unit 1 is released first so that unit 0 is the active one afterwards.
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    pres_record(kPresentBlended, 0, 0, s_b.capture_w, s_b.capture_h, r.x, r.y, r.w, r.h);
    gl_swap_with_osd();
    ++s_b.presents;
    // Taken after the swap, so the cost includes any time the swap blocks. It is in host counter
    // ticks.
    const double cost = static_cast<double>(psx_host_perf_counter() - start);
    s_b.cost_total += cost;
    // Moving average with a quarter weight for the new cost: 8 followed by 12 gives 9. The first
    // cost is taken whole so that the average does not climb from 0.
    s_b.cost_avg = s_b.cost_seen ? 0.75 * s_b.cost_avg + 0.25 * cost : cost;
    s_b.cost_seen = true;
    return true;
}

// Blocks the calling thread for one source interval and presents in its slots. If the schedule
// does not begin an interval, it returns at once and the selected generation stays waiting.
void interp_present_source_interval() {
    const uint64_t f = psx_host_perf_frequency();
    uint64_t now = psx_host_perf_counter();
    if (!frame_interpolation_schedule_begin_phase(&s_sched, now, f, s_b.guest_rate, s_b.present_rate, s_b.flip_phase,
                                                  s_b.next_flip_phase))
        return;
    ++s_b.intervals;
    ++s_b.plan_intervals;
    // Promotion comes after begin_phase, because it needs the start and end times which that call
    // sets for this interval.
    if (s_b.selected >= 0) {
        pass_gen_promote(s_b.selected, static_cast<uint64_t>(s_sched.interval_start),
                         static_cast<uint64_t>(s_sched.interval_end));
        s_b.selected = -1;
        ++s_b.gens_used;
    }
    uint64_t slot = 0;
    double weight = 0;
    // The dynamic-resolution ledger takes the paced waits and the pair presents (their swap
    // is the swap's own entry) out of the frame's busy time.
    auto paced_wait = [f](uint64_t until) {
        const uint64_t t0 = psx_host_perf_counter();
        psx_host_wait_until(until, f, f);
        const uint64_t waited = psx_host_perf_counter() - t0;
        s_b.plan_waits += waited;
        dynres_ledger_add(DYNRES_LEDGER_PACED_WAIT, waited);
    };
    while (frame_interpolation_schedule_next(&s_sched, now, &slot, &weight)) {
        paced_wait(slot);
        latency_ring_mark(LATENCY_MARK_BEFORE_PRESENT);
        // A generation is preferred; the cross-fade of captured frames is the fallback when none
        // can be presented for this slot.
        if (!pass_gen_present(slot)) {
            GLuint prev = 0, curr = 0;
            if (interp_pair_textures(&prev, &curr)) {
                uint64_t swapped_before = 0, swapped_after = 0;
                swap_ledger(nullptr, &swapped_before, nullptr);
                const uint64_t t0 = psx_host_perf_counter();
                // The hold type passes a fixed 1 in place of the schedule's weight, so the
                // fallback does not fade.
                interp_present_pair(prev, curr, s_b.change_adaptive ? 1 : 0,
                                    s_b.hold ? 1.0f : static_cast<float>(weight));
                const uint64_t spent = psx_host_perf_counter() - t0;
                swap_ledger(nullptr, &swapped_after, nullptr);
                const uint64_t swap = swapped_after - swapped_before;
                // The planning total keeps the swap time, while the ledger entry below leaves it
                // out: 10 ms spent with 7 ms in the swap adds 10 here and 3 there. The comparison
                // prevents an unsigned wrap.
                s_b.plan_pair_presents += spent;
                dynres_ledger_add(DYNRES_LEDGER_PAIR_PRESENT, spent > swap ? spent - swap : 0);
                dynres_ledger_add(DYNRES_LEDGER_PAIR_COUNT, 1);
            }
        }
        latency_ring_mark(LATENCY_MARK_AFTER_PRESENT);
        // Read again after the present, so the schedule sees the time it really took.
        now = psx_host_perf_counter();
    }
    // Waits out the rest of the interval, which keeps the caller at the source rate even after the
    // last present slot.
    paced_wait(frame_interpolation_schedule_end(&s_sched));
    now = psx_host_perf_counter();
    // The first interval sets the baseline. With diagnostics on, rates are printed once at least 5
    // seconds have passed, from the counter differences since that baseline.
    if (s_b.diag_time == 0) {
        s_b.diag_time = now;
        s_b.diag_captures = s_b.captures;
        s_b.diag_presents = s_b.presents;
    } else if (s_b.diag && now - s_b.diag_time >= 5 * f) {
        const double secs = static_cast<double>(now - s_b.diag_time) / static_cast<double>(f);
        std::printf("vavadadiz: GL temporal-blend cadence: %.2f captures/s, %.2f presents/s (single context)\n",
                    static_cast<double>(s_b.captures - s_b.diag_captures) / secs,
                    static_cast<double>(s_b.presents - s_b.diag_presents) / secs);
        s_b.diag_time = now;
        s_b.diag_captures = s_b.captures;
        s_b.diag_presents = s_b.presents;
    }
}

void interp_take_plan_view(BlendPlanView* out) {
    out->next_present = s_sched.next_present;
    out->present_interval = s_sched.present_interval;
    out->next_source = s_sched.next_source;
    out->guest_rate = s_b.guest_rate;
    out->present_avg = s_b.cost_avg;
    out->capture_w = s_b.capture_w;
    out->capture_h = s_b.capture_h;
    out->idle_wait_ticks = s_b.plan_waits;
    out->pair_present_ticks = s_b.plan_pair_presents;
    out->intervals = s_b.plan_intervals;
    // Reading clears these totals, so they cover the time since the previous call; a second reader
    // would take away part of the first one's figures.
    s_b.plan_waits = s_b.plan_pair_presents = s_b.plan_intervals = 0;
}

// Fills a snapshot and clears nothing. The wide and display fields hold -1 after a reset, and the
// display position is updated in flip-aware mode alone.
void interp_pass_view(BlendPassView* out) {
    out->enabled = s_b.enabled;
    out->suspended = s_b.suspended;
    out->flip_aware = s_b.flip_aware;
    out->hold = s_b.hold;
    out->linear = s_b.linear;
    out->guest_rate = s_b.guest_rate;
    out->frames_held = s_b.frames_held;
    out->capture_w = s_b.capture_w;
    out->capture_h = s_b.capture_h;
    out->wide = s_b.wide;
    out->display_x = s_b.last_x;
    out->display_y = s_b.last_y;
}

FrameInterpolationSchedule* interp_schedule() { return &s_sched; }

void interp_release_objects() {
    // Without loaded GL functions there is nothing to call, but the names are still zeroed below
    // so that later code creates new objects.
    if (gl.DeleteTextures) {
        delete_fbo(s_b.capture_fbo);
        delete_fbo(s_b.hold_fbo);
        delete_tex(s_b.hold_tex);
    }
    s_b.capture_fbo = s_b.hold_fbo = s_b.hold_tex = 0;
    s_b.hold_w = s_b.hold_h = 0;
    interp_reset_state();
}

} // namespace psx::gl

using namespace psx::gl;

extern "C" {

void gl_renderer_set_interpolation(int on, int type, double host_hz, int rate, double guest_rate) {
    gl_entry("set_interpolation");
    s_b.diag = switches::kInterpDiag.get();
    // A rate of 0 or less follows the host, and the result is raised to at least the guest rate.
    // Host 144, rate 0 and guest 60 give 144; rate 30 with guest 60 gives 60.
    double present = rate > 0 ? rate : host_hz;
    if (present < guest_rate) present = guest_rate;
    // Disabled when the guest rate is below 1 or the present rate above 1000. The stored rates are
    // then 0, so repeated disabling calls compare equal and cause no further reset.
    const bool enable = on != 0 && guest_rate >= 1 && guest_rate <= present && present <= 1000;
    const double stored_present = enable ? present : 0, stored_guest = enable ? guest_rate : 0;
    // The blend type is left out of this test: it can change between presents without losing the
    // captured frames.
    if (enable != s_b.enabled || stored_guest != s_b.guest_rate || stored_present != s_b.present_rate)
        interp_reset_state();
    s_b.host_hz = host_hz;
    s_b.present_rate = stored_present;
    s_b.guest_rate = stored_guest;
    s_b.enabled = enable;
    s_b.change_adaptive = type == 1;
    s_b.hold = type == 2;
    print_state();
}

void gl_renderer_set_interpolation_blend(int type) {
    gl_entry("set_interpolation_blend");
    s_b.change_adaptive = type == 1;
    s_b.hold = type == 2;
}

void gl_renderer_set_interpolation_source(int source) {
    gl_entry("set_interpolation_source");
    const bool flip = source == 1;
    // Compared before the flag is stored; frames gathered under the other source rule are dropped.
    if (flip != s_b.flip_aware) interp_reset_state();
    s_b.flip_aware = flip;
    if (flip && s_b.enabled) std::printf("vavadadiz: GL temporal blending follows guest frame flips (flip-aware source)\n");
}

void gl_renderer_set_interpolation_suspended(int suspended) {
    const bool on = suspended != 0;
    // Both suspending and resuming reset, so a frame from before the pause is not faded into one
    // after it.
    if (on != s_b.suspended) interp_reset_state();
    s_b.suspended = on;
}

int gl_renderer_interpolation_owns_cadence(void) {
    if (!have_context() || !s_b.enabled) return 0;
    return xr_session_blocks() || s_b.suspended ? 0 : 1;
}

void gl_renderer_interpolation_diag(int* enabled, int* suspended, int* frames_held, double* host_hz,
                                    double* present_rate, uint64_t* presents) {
    gl_entry("interpolation_diag");
    if (enabled) *enabled = s_b.enabled ? 1 : 0;
    if (suspended) *suspended = s_b.suspended ? 1 : 0;
    if (frames_held) *frames_held = s_b.frames_held;
    if (host_hz) *host_hz = s_b.host_hz;
    if (present_rate) *present_rate = s_b.present_rate;
    if (presents) *presents = s_b.presents;
}

void gl_renderer_interpolation_source_diag(int* flip_aware, uint32_t* flip_period, uint64_t* captures,
                                           uint64_t* duplicates) {
    gl_entry("interpolation_source_diag");
    if (flip_aware) *flip_aware = s_b.flip_aware ? 1 : 0;
    // A period of 0 is reported as 1, so callers can divide by it.
    if (flip_period) *flip_period = s_flip.period ? s_flip.period : 1;
    if (captures) *captures = s_b.captures;
    if (duplicates) *duplicates = s_b.duplicates;
}

} // extern "C"
