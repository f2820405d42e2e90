/*
 * Runs the OpenGL renderer on a thread of its own, fed by a ring that the emulator thread fills.
 * The start copies VRAM, binds the renderers to that copy and gives the ring two callbacks, one
 * that replays each record and one that binds or drops the context. When the emulator thread needs
 * the context, gl_rth_acquire takes it and binds the emulator's own VRAM array again. The frame
 * boundary hands both back once the conditions allow it, and the stop ends the thread before it
 * frees the copy.
 */
#include "render_gl/thread/rt_executor.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "gpu/depth24.h"
#include "gpu/renderer.h"
#include "gpu/sw/sw_renderer.h"
#include "hdassets/hd_textures.h"
#include "machine/seams/netplay.h"
#include "platform/platform.h"
#include "platform/platform_gl.h"
#include "render_gl/draw/gl_backend.h"
#include "render_gl/draw/gl_batch.h"
#include "render_gl/draw/gl_draw_hooks.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/context/gl_window.h"
#include "render_gl/framegen/fg_records.h"
#include "render_gl/framegen/fg_sequence.h"
#include "render_gl/framegen/frame_generation.h"
#include "render_gl/draw/hd_texture_cache.h"
#include "render_gl/xr/openxr_layer.h"
#include "render_gl/present/present_neighbours.h"
#include "render_gl/thread/present_thread_gl.h"
#include "render_gl/thread/render_thread.h"
#include "render_gl/thread/rt_backend.h"
#include "render_gl/thread/rt_costs.h"
#include "render_gl/vram/vram_coherence.h"
#include "debug/seams/renderers.h"

namespace psx::gl {

bool s_rt_mode = false;

namespace {

// 1024 x 512 words of two bytes, so 1,048,576 bytes for each VRAM copy.
constexpr size_t kVramBytes = 1024 * 512 * sizeof(uint16_t);
constexpr uint64_t kRingBytes = 32ull << 20;
constexpr int kMaxFramesAhead = 8;

// True while the latest present was skipped; the executor reads it to show the next one whatever
// the backlog.
bool s_stale = false;
uint64_t s_presents = 0, s_presents_stale = 0;
uint64_t s_wide_recoveries = 0;
int s_frames_requested = 0;
// The emulator thread: the ring's only producer, and so the only thread that may take the
// context.
std::thread::id s_producer;

// All holders of the VRAM pointer move together; one left behind would go on reading the other
// copy, or freed memory after a stop.
void bind_vram(uint16_t* vram) {
    s_vram_bound = vram;
    sw_renderer_rebind_vram(vram);
    gpu_hd_textures_bind_vram(vram);
}

// The emulator may have written its array while it held the context, so the render thread's copy
// is refreshed first. The release comes last, because from then on the render thread may read the
// copy.
void hand_back() {
    if (s_vram_main && s_vram_rt) std::memcpy(s_vram_rt, s_vram_main, kVramBytes);
    bind_vram(s_vram_rt);
    rtb_mirrors_refresh();
    rt_release();
}

// Conditions 2 to 9: those the start checks once it knows the pipeline is there.
bool eligible_besides_context() {
    if (s_cpu_auth_dual || s_depth24_active) return false;
    if (s_hd_mode && hd_mode_upload_open()) return false;
    if (gpu_display_is_depth24()) return false;
    if (interp_blending_on()) return false;
    if (pass_open()) return false;
    if (psx_netplay_active()) return false;
    if (psx_openxr_session_active()) return false;
    return gr_backend() == 1;
}

// Call it only after bind_vram has moved to another array. The null left behind is what the copy
// tests in hand_back and the stop look at.
void free_rt_copy() {
    std::free(s_vram_rt);
    s_vram_rt = nullptr;
}

} // namespace

bool rth_eligible() { return s_gl_ready && gl_context_main() && eligible_besides_context(); }

void gl_rth_acquire(const char* reason) {
    // Does nothing without a render thread, on the render thread itself or when the context is
    // already held, so nested entry points can all call it.
    if (!s_rt_mode || rt_is_render_thread() || rt_held_by_caller()) return;
    // Taking the context parks the ring's consumer; only its producer may ask for that, and
    // a caller elsewhere would race it for the VRAM copies.
    if (std::this_thread::get_id() != s_producer) {
        std::fprintf(stderr, "vavadadiz: GL renderer entered off the emulator thread (%s)\n", reason ? reason : "?");
        std::abort();
    }
    rt_acquire(reason);
    fg_request_reset();
    // Only after rt_acquire has parked the consumer is its copy stable enough to read. Outside HD
    // mode the emulator's array keeps its own contents.
    if (s_hd_mode && s_vram_rt && s_vram_main) std::memcpy(s_vram_main, s_vram_rt, kVramBytes);
    bind_vram(s_vram_main);
}

// The entry point's name becomes the reason in the acquire log.
void gl_entry(const char* name) { gl_rth_acquire(name); }

void rth_adopt_producer() { s_producer = std::this_thread::get_id(); }
void rth_count_present() { ++s_presents; }
int rth_frames_ahead_requested() { return s_frames_requested; }

void gl_rth_exec(void*, const RenderCommandHeader* header, const void* payload) {
    // Bit 0 of sub is classified, bit 1 tagged and bits 2 and 3 the phase: 13 (binary 1101) gives
    // classified 1, tagged 0, phase 3.
    const int sub = header->sub;
    t_rt_class.classified = sub & 1;
    t_rt_class.tagged = (sub >> 1) & 1;
    t_rt_class.phase = (sub >> 2) & 3;
    const int op = header->op;
    // Tested before the frame start below, so that a mark with no measurement running does not
    // open a new frame.
    if (op == kRtCostMark) {
        if (rtc_active()) rtc_cost_mark();
        t_rt_class.classified = 0;
        return;
    }
    if (!rtc_active() && rtc_measure_on()) rtc_frame_start();
    const auto* bytes = static_cast<const uint8_t*>(payload);
    const bool generating = gl_renderer_frame_generation() != 0;
    if (op == kRtPresentVram || op == kRtPresentWide) {
        const bool behind = rt_frames_ahead() > 1 && !s_stale;
        // When the plan answers false, the present is neither shown here nor counted as stale, and
        // clearing s_stale lets the next one be skipped.
        if (generating && !fg_present_plan(op, bytes, header->len, behind)) {
            s_stale = false;
            t_rt_class.classified = 0;
            return;
        }
        // A backlog is worked off by showing every other present, never two skips in a row.
        if (behind) {
            ++s_presents_stale;
            s_stale = true;
        } else {
            s_stale = false;
            rth_present_payload(op, bytes);
        }
    } else {
        // Non-present records are noted for frame generation before they are carried out.
        if (generating) fg_record(op, sub, bytes, header->len);
        rth_dispatch(op, bytes, header->len);
    }
    // Cleared on each way out, so that one record's classification does not reach GL work done
    // between records.
    t_rt_class.classified = 0;
}

void gl_rth_ctx(void*, int current) {
    if (current) {
        psx::platform::gl_make_current(gl_context_window(), gl_context_main());
        return;
    }
    // A running sequence shows its held frame before the context goes.
    if (rt_is_render_thread()) fg_sequence_handover();
    // Issued commands go to the driver before the context is unbound, since another thread may
    // bind it next. The handover above has to come earlier still, while it can draw.
    if (gl.Flush) gl.Flush();
    psx::platform::gl_make_current(nullptr, nullptr);
    if (rt_is_render_thread() && rtc_active()) rtc_invalidate();
}

} // namespace psx::gl

using namespace psx::gl;

extern "C" {

// The answer follows s_rt_mode, so whoever changes the mode calls gr_refresh_backend afterwards.
const GpuRendererBackend* gl_backend_get(void) { return s_rt_mode ? &GL_RT_BACKEND : &GL_BACKEND; }

int gl_renderer_render_thread_start(int frames_ahead) {
    // A second start succeeds without applying its frames_ahead.
    if (s_rt_mode) return 1;
    if (!s_gl_ready || !gl_context_main() || !s_vram_bound || !eligible_besides_context()) return 0;
    auto* copy = static_cast<uint16_t*>(std::malloc(kVramBytes));
    if (!copy) return 0;
    rth_adopt_producer();
    psx::platform::set_hint("SDL_MAC_OPENGL_ASYNC_DISPATCH", "1", false);
    // Queued draws and uploads go out while this thread still has the context, and before the copy
    // replaces the array they were queued against.
    flush_batches(kSiteRenderThreadStart);
    flush_cpu_upload();
    std::memcpy(copy, s_vram_bound, kVramBytes);
    s_vram_rt = copy;
    rtb_mirrors_start();
    bind_vram(s_vram_rt);
    s_rt_mode = true;
    // A request of 0 becomes 1 and one of 12 becomes 8.
    s_frames_requested = std::clamp(frames_ahead, 1, kMaxFramesAhead);
    const RenderThreadConfig config{kRingBytes, s_frames_requested, gl_rth_exec, gl_rth_ctx, nullptr, fg_tick};
    pt_gl_start();
    if (rt_start(&config)) {
        gr_refresh_backend();
        return 1;
    }
    // On failure the binding leaves the copy before the copy is freed, and the direct backend
    // stays in use.
    pt_end();
    s_rt_mode = false;
    bind_vram(s_vram_main);
    free_rt_copy();
    return 0;
}

void gl_renderer_render_thread_stop(void) {
    if (!s_rt_mode) return;
    // Read before rt_stop, because afterwards it can no longer tell who had the context.
    const bool held = rt_held_by_caller();
    rt_stop();
    pt_end();
    // While held the acquire already brought the render thread's copy over.
    if (!held && s_hd_mode && s_vram_main && s_vram_rt) std::memcpy(s_vram_main, s_vram_rt, kVramBytes);
    s_rt_mode = false;
    bind_vram(s_vram_main);
    free_rt_copy();
    rth_forget_render_side();
    gr_refresh_backend();
}

int gl_renderer_render_thread_active(void) { return s_rt_mode ? 1 : 0; }

void gl_renderer_render_thread_frame_boundary(void) {
    // At each guest frame's end the context changes sides if it must: a held one goes back when
    // all conditions hold, and one with the render thread is taken when a condition fails.
    if (!s_rt_mode) return;
    fg_note_guest_frame();
    if (rt_held_by_caller()) {
        if (rth_eligible() && s_rt_mode && rt_held_by_caller()) hand_back();
    } else if (!rth_eligible()) {
        gl_rth_acquire("ineligible");
    }
    // Recorded only while the render thread has the context, and before rt_frame_end, so that the
    // mark belongs to the frame it closes.
    if (!rt_held_by_caller() && rtc_measure_on()) rth_rec_ints(kRtCostMark, 0, 1, (const uint32_t[]){0u});
    rt_frame_end();
}

void gl_renderer_render_thread_sync(const char* reason) { gl_rth_acquire(reason ? reason : "sync"); }

void gl_renderer_note_wide_triangle_recovery(int flag) {
    // In record mode the flag travels through the ring instead of touching the counter from this
    // thread.
    if (rth_record_mode()) {
        const uint32_t word = static_cast<uint32_t>(flag);
        rth_rec_ints(kRtWideRecovery, 0, 1, &word);
        return;
    }
    if (flag && s_gl_ready && wide_target_active()) ++s_wide_recoveries;
}

uint64_t gl_renderer_wide_triangle_recovery_count(void) {
    // Taking the context first keeps the render thread from changing the counter during the read.
    gl_rth_acquire("wide_triangle_recovery_count");
    return s_wide_recoveries;
}

int gl_renderer_render_thread_json(char* buffer, size_t size) {
    RenderThreadStats st{};
    rt_get_stats(&st);
    size_t used = 0;
    int total = 0;
    // Works like snprintf over several pieces: total grows by the full length even when the text
    // is cut, so a null buffer measures it. With size 100 and used 90, a piece of 30 characters
    // writes 9 and a terminator, adds 30 to total and leaves used at 100, after which nothing more
    // is written.
    auto put = [&](const char* format, ...) {
        va_list args;
        va_start(args, format);
        const size_t room = buffer && used < size ? size - used : 0;
        const int n = std::vsnprintf(room ? buffer + used : nullptr, room, format, args);
        va_end(args);
        if (n < 0) return;
        total += n;
        used = std::min(size, used + static_cast<size_t>(n));
    };
    using ull = unsigned long long;
    const double ms = 1e6;
    put("\"active\":%d,\"held\":%d,\"max_frames\":%d,\"records\":%llu,\"bytes\":%llu,\"frames_produced\":%llu,"
        "\"frames_consumed\":%llu,\"presents\":%llu,\"presents_stale\":%llu,\"acquires\":%llu,\"releases\":%llu,"
        "\"oversize\":%llu,\"backpressure_waits\":%llu,\"backpressure_ms\":%.3f,\"ring_full_waits\":%llu,"
        "\"ring_full_ms\":%.3f,\"acquire_ms\":%.3f,\"render_busy_ms\":%.3f,\"render_idle_ms\":%.3f,"
        "\"ring_high_water\":%llu,\"recent_acquires\":[",
        s_rt_mode ? 1 : 0, st.held, st.max_frames_ahead, (ull)st.records, (ull)st.bytes, (ull)st.frames_produced,
        (ull)st.frames_consumed, (ull)s_presents, (ull)s_presents_stale, (ull)st.acquires, (ull)st.releases,
        (ull)st.oversize, (ull)st.backpressure_waits, st.backpressure_ns / ms, (ull)st.ring_full_waits,
        st.ring_full_ns / ms, st.acquire_ns / ms, st.busy_ns / ms, st.idle_ns / ms, (ull)st.high_water);
    RenderAcquireEvent events[16];
    const int n = rt_acquire_events(events, 16);
    for (int i = 0; i < n; ++i)
        put("%s{\"frame\":%llu,\"wait_us\":%.1f,\"reason\":\"%s\"}", i ? "," : "", (ull)events[i].frame,
            events[i].wait_ns / 1e3, events[i].reason ? events[i].reason : "");
    put("],");
    const size_t room = buffer && used < size ? size - used : 0;
    const int pt = gl_renderer_present_thread_json(room ? buffer + used : nullptr, room);
    if (pt > 0) total += pt;
    return total;
}

} // extern "C"
