// The end of every present: overlays, shots, the held real frame, then the swap with its
// timing and the driver-vsync fallback.
#include "render_gl/present/gl_swap.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "debug/timing/video_telemetry.h"
#include "platform/platform.h"
#include "platform/platform_gl.h"
#include "render_gl/draw/gl_draw_hooks.h"
#include "render_gl/context/gl_entry.h"
#include "render_gl/context/gl_objects.h"
#include "render_gl/present/gl_overlays.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/present/gl_swap_parts.h"
#include "render_gl/scale/live_scale.h"
#include "render_gl/scale/dynres.h"
#include "render_gl/context/gl_window.h"
#include "render_gl/present/present_shots.h"
#include "render_gl/thread/present_thread.h"
#include "render_gl/context/render_gl_switches.h"
#include "render_gl/thread/render_thread.h"
#include "render_gl/seams/host_frontend.h"
#include "render_gl/vram/vram_coherence_api.h"
#include "savestate/rewind/rewind.h"

namespace psx::gl {

namespace {

namespace pf = psx::platform;

// A swap counts as blocked from 251 ms on; with a 10 MHz counter that is 2,510,000 ticks.
constexpr uint64_t kBlockedSwapMs = 251;
constexpr int kBlockedSwapsBeforeGivingUp = 3;
// Bucket i counts gaps of i whole milliseconds, except the last, which takes 63 ms and everything
// longer.
constexpr int kGapBuckets = 64;

// Null selects the platform's counter; the frequency below follows the same rule.
std::atomic<SwapClockFn> s_clock_counter{nullptr};
std::atomic<SwapClockFn> s_clock_frequency{nullptr};

uint64_t clock_counter() {
    // Loaded once, so the null test and the call see the same pointer even if another thread
    // changes it.
    const SwapClockFn f = s_clock_counter.load(std::memory_order_acquire);
    return f ? f() : pf::perf_counter();
}
uint64_t clock_frequency() {
    const SwapClockFn f = s_clock_frequency.load(std::memory_order_acquire);
    return f ? f() : pf::perf_frequency();
}

uint64_t s_swaps = 0;
int s_blocked_swaps = 0;
bool s_vsync_fallback_fired = false;

// Swap-to-swap gaps in whole milliseconds; the debug server reads them from its own thread.
std::atomic<int> s_timing_on{-1}; // -1 until the first window swap reads the switch
std::atomic<uint64_t> s_gap_buckets[kGapBuckets];
// Meaningful only while s_have_previous_swap is set, because 0 is a possible counter value.
uint64_t s_previous_swap = 0;
bool s_have_previous_swap = false;

// Render-thread swap time for frame generation.
std::atomic<uint64_t> s_rt_swap_ns_total{0};
// 0 doubles as "no sample yet": gl_swap_now then takes the next duration whole instead of
// averaging it in.
std::atomic<double> s_rt_swap_seconds_avg{0.0};

// The dynamic-resolution ledger, in counter ticks.
uint64_t s_ledger_last = 0, s_ledger_total = 0, s_ledger_count = 0;

// The real frame held back for frame generation.
GLuint s_held_tex = 0, s_held_fbo = 0;
int s_held_w = 0, s_held_h = 0;
std::atomic<bool> s_real_frame_pending{false};

// Decides from one swap's start and end ticks whether driver vsync should go. It acts once: after
// the fallback has fired, only gl_swap_reset arms it again.
void note_blocked_swap(uint64_t t0, uint64_t t1) {
    const uint64_t f = clock_frequency();
    // The order test protects the unsigned subtraction below. With a stored interval of 0 there is
    // no vsync to give up, so slow swaps are not counted.
    if (t1 < t0 || f == 0 || s_vsync_fallback_fired || gl_swap_interval_stored() == 0) return;
    // Both sides are scaled up instead of dividing, so no fraction of a millisecond is lost at the
    // threshold.
    if ((t1 - t0) * 1000 < kBlockedSwapMs * f) return;
    // Counted over the whole run: a driver that blocks now and then gives vsync up too.
    if (++s_blocked_swaps < kBlockedSwapsBeforeGivingUp) return;
    // On refusal the flag stays clear and the count stays at three or more, so the next blocked
    // swap tries again.
    if (!gl_swap_give_up_vsync()) return;
    s_vsync_fallback_fired = true;
    std::fputs("vavadadiz: OpenGL swap blocked repeatedly; disabled driver vsync\n", stderr);
}

// Adds the time since the previous window swap to the histogram. The switch is read on the first
// call and then kept, so changing it later has no effect until gl_swap_reset.
void note_swap_gap(uint64_t now) {
    int on = s_timing_on.load(std::memory_order_acquire);
    if (on < 0) {
        on = switches::kPresentTiming.get() ? 1 : 0;
        s_timing_on.store(on, std::memory_order_release);
    }
    if (!on) return;
    const uint64_t f = clock_frequency();
    // The first swap has no predecessor, and a clock that stepped back gives no usable gap; in
    // both cases only the new time is stored.
    if (s_have_previous_swap && f != 0 && now >= s_previous_swap) {
        const uint64_t ms = (now - s_previous_swap) * 1000 / f;
        // A 16.7 ms gap lands in bucket 16, a 100 ms gap in bucket 63.
        s_gap_buckets[ms < kGapBuckets - 1 ? ms : kGapBuckets - 1].fetch_add(1, std::memory_order_relaxed);
    }
    s_previous_swap = now;
    s_have_previous_swap = true;
}

// Fills the set from the present record on the render thread, and straight from the host and the
// rewind elsewhere. The live sources are not asked on the render thread.
void collect_overlays(OverlaySet* set) {
    if (rt_is_render_thread()) {
        // A failed fetch may leave the set partly filled, so it is emptied as a whole.
        if (!rt_present_overlays(set)) *set = OverlaySet{};
        return;
    }
    auto take = [&](int slot, int (*source)(const uint32_t**, int*, int*)) {
        OverlayImage& image = set->images[slot];
        if (!source(&image.pixels, &image.width, &image.height)) image = OverlayImage{};
    };
    take(kOverlayOsd, psx::gl_host_seams.host_osd_image);
    take(kOverlayVolume, psx::gl_host_seams.host_osd_volume_image);
    take(kOverlayRewind, psx_rewind_overlay_image);
    take(kOverlayMenu, psx::gl_host_seams.psx_host_menu_overlay_image);
    take(kOverlayRec, psx::gl_host_seams.host_osd_rec_image);
    set->slide = psx_rewind_slide();
}

void release_held_frame() {
    delete_fbo(s_held_fbo);
    delete_tex(s_held_tex);
    s_held_w = s_held_h = 0;
}

// Copies the window into the held real frame. False (after saying why) when its
// framebuffer cannot be made: the frame is then swapped as usual.
bool hold_real_frame(int w, int h) {
    if (w < 1 || h < 1) return false;
    // The texture is reused until the window size changes. A release zeroes the stored size, and a
    // failed build never sets it.
    if (!s_held_tex || w != s_held_w || h != s_held_h) {
        release_held_frame();
        s_held_tex = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
        if (!s_held_tex) return false;
        gl.GenFramebuffers(1, &s_held_fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, s_held_fbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_held_tex, 0);
        const GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            std::printf("vavadadiz: GL FBO incomplete (0x%X)\n", status);
            release_held_frame();
            return false;
        }
        s_held_w = w;
        s_held_h = h;
    }
    // The scissor test also clips blits, so leaving it on could copy only part of the window.
    gl.Disable(GL_SCISSOR_TEST);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, s_held_fbo);
    // Source and destination have the same size, so nearest filtering copies pixel for pixel.
    gl.BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // Set only once the copy has been issued, so the flag never announces a picture that was not
    // captured.
    s_real_frame_pending.store(true, std::memory_order_release);
    return true;
}

// The present thread takes the frame: fence it, hand it over, wait for the slot it gives
// back, and move any binding of the old slot to the new current one.
void hand_to_present_thread() {
    pt_target_fbo();
    // The fence follows all drawing of this frame, so waiting on it means waiting for the finished
    // picture.
    GLsync fence = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Without the flush the fence could stay in this context's queue, and a wait from another
    // context might never end.
    gl.Flush();
    uint64_t previous = 0;
    pt_submit(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(fence)), &previous, nullptr);
    if (previous) {
        GLsync release = reinterpret_cast<GLsync>(static_cast<uintptr_t>(previous));
        // This makes the GPU wait, not this thread: later commands run only after the returned
        // slot's fence has signalled. Deleting the sync right afterwards is allowed, since GL
        // keeps it until pending waits are done.
        gl.WaitSync(release, 0, GL_TIMEOUT_IGNORED);
        gl.DeleteSync(release);
    }
    GLint draw = 0, read = 0;
    gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    for (int slot = 0; slot < 4; ++slot) {
        const GLuint fbo = pt_slot_fbo(slot);
        // A slot without a framebuffer reads as 0 and would otherwise match a plain binding of 0.
        if (!fbo) continue;
        if (static_cast<GLuint>(draw) == fbo) gl_bind_fb_redirect(GL_DRAW_FRAMEBUFFER, 0);
        if (static_cast<GLuint>(read) == fbo) gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    }
}

} // namespace

void gl_swap_set_clock(SwapClockFn counter, SwapClockFn frequency) {
    s_clock_counter.store(counter, std::memory_order_release);
    s_clock_frequency.store(frequency, std::memory_order_release);
}

// Nanoseconds of the swap clock, or 0 when the frequency is 0. The product needs 128 bits: at 10
// MHz, ticks times 1,000,000,000 pass the 64-bit range after about 31 minutes.
uint64_t host_now_ns_rthf() {
    const uint64_t f = clock_frequency();
    if (f == 0) return 0;
    return static_cast<uint64_t>(static_cast<unsigned __int128>(clock_counter()) * 1000000000u / f);
}

// The order matters. The OpenXR quad is submitted before any overlay is drawn, the shots are taken
// after the overlays and so include them, and the hold comes last so the held copy has them too.
void gl_swap_with_osd() {
    if (!gl_context_exists() || !s_gl_ready) return;
    int w = 0, h = 0;
    gl_window_pixels(&w, &h);

    int viewport[4] = {0, 0, 0, 0};
    // The open-pass test comes first, so a viewport request is not taken while a pass is open. A
    // viewport that is empty or reaches outside the window is dropped after being taken.
    if (!pass_open() && xr_native_present_take(viewport) && viewport[0] >= 0 && viewport[1] >= 0 && viewport[2] > 0 &&
        viewport[3] > 0 && viewport[0] + viewport[2] <= w && viewport[1] + viewport[3] <= h)
        xr_submit_native_quad(viewport);

    if (s_prog_present && w >= 1 && h >= 1) {
        OverlaySet set;
        collect_overlays(&set);
        draw_overlays(set, w, h);
        psx::gl_host_seams.psx_host_hud_draw(w, h);
        psx::gl_host_seams.psx_host_overlay_draw(w, h);
    }
    // The host's OSD state belongs to the emulator thread.
    if (!rt_is_render_thread()) psx::gl_host_seams.host_osd_present_done(0);

    present_shots_at_swap(w, h, fg_present_is_generated(), fg_real_frame_counter());

    // A held frame returns without a swap and is not counted in s_swaps. If holding fails, the
    // frame is swapped normally and not lost.
    if (fg_hold_real_frame_wanted() && hold_real_frame(w, h)) return;
    gl_swap_now();
}

void gl_swap_now() {
    ++s_swaps;
    const bool ledger = dynres_ledger_on();
    // The clock is read only for a measurement that is wanted; the ledger works in ticks, the
    // render-thread figures in nanoseconds.
    const uint64_t start_ticks = ledger ? clock_counter() : 0;
    const bool render_thread = rt_is_render_thread();
    const uint64_t start_ns = render_thread ? host_now_ns_rthf() : 0;

    if (gl_renderer_present_thread_active())
        hand_to_present_thread();
    else
        gl_window_swap();

    // The measured time covers whichever branch ran, so with the present thread active it is the
    // cost of the hand-over, including any wait inside pt_submit.
    if (render_thread) {
        const uint64_t end_ns = host_now_ns_rthf();
        const uint64_t elapsed = end_ns >= start_ns ? end_ns - start_ns : 0;
        s_rt_swap_ns_total += elapsed;
        const double seconds = static_cast<double>(elapsed) / 1e9;
        const double old = s_rt_swap_seconds_avg.load(std::memory_order_relaxed);
        // Moving average with a tenth of weight for the new value: an average of 10 ms followed by
        // a 20 ms swap gives 11 ms.
        s_rt_swap_seconds_avg.store(old > 0 ? 0.9 * old + 0.1 * seconds : seconds, std::memory_order_release);
    }
    if (ledger) {
        const uint64_t end = clock_counter();
        s_ledger_last = end >= start_ticks ? end - start_ticks : 0;
        s_ledger_total += s_ledger_last;
        ++s_ledger_count;
        dynres_ledger_add(DYNRES_LEDGER_SWAP, s_ledger_last);
        dynres_ledger_add(DYNRES_LEDGER_SWAP_COUNT, 1);
    }
}

// Does nothing without a window: no telemetry and no timing. The single end reading serves both as
// the end of this swap and as the start of the next gap.
void gl_window_swap() {
    pf::Window* window = gl_context_window();
    if (!window) return;
    const uint64_t t0 = clock_counter();
    pf::gl_swap_window(window);
    // SDL2's swap reports nothing back, so every swap counts as delivered.
    psx_video_telemetry_present(1);
    const uint64_t t1 = clock_counter();
    note_blocked_swap(t0, t1);
    note_swap_gap(t1);
}

bool held_frame(GLuint* fbo, int* width, int* height) {
    *fbo = s_held_fbo;
    *width = s_held_w;
    *height = s_held_h;
    return s_held_fbo != 0;
}
void held_frame_release() { release_held_frame(); }
bool fg_real_frame_pending() { return s_real_frame_pending.load(std::memory_order_acquire); }
void fg_real_frame_pending_clear() { s_real_frame_pending.store(false, std::memory_order_release); }
uint64_t rt_swap_ns_total() { return s_rt_swap_ns_total.load(std::memory_order_relaxed); }
double swap_seconds_average() { return s_rt_swap_seconds_avg.load(std::memory_order_acquire); }
uint64_t swaps_counted() { return s_swaps; }

void swap_ledger(uint64_t* last, uint64_t* total, uint64_t* count) {
    if (last) *last = s_ledger_last;
    if (total) *total = s_ledger_total;
    if (count) *count = s_ledger_count;
}

// The pending flag is cleared along with the texture, otherwise frame generation would be told to
// show a picture that no longer exists.
void swap_objects_release() {
    overlay_objects_release();
    release_held_frame();
    s_real_frame_pending.store(false, std::memory_order_release);
}

// Leaves an injected clock and the held frame alone. The timing switch goes back to unread, so the
// next window swap reads it again.
void gl_swap_reset() {
    s_swaps = 0;
    s_blocked_swaps = 0;
    s_vsync_fallback_fired = false;
    gl_swap_give_up_forget();
    s_timing_on.store(-1, std::memory_order_release);
    for (auto& bucket : s_gap_buckets) bucket.store(0, std::memory_order_relaxed);
    s_have_previous_swap = false;
    s_rt_swap_ns_total = 0;
    s_rt_swap_seconds_avg.store(0.0);
    s_ledger_last = s_ledger_total = s_ledger_count = 0;
    present_shots_reset();
}

} // namespace psx::gl

using namespace psx::gl;

extern "C" {

// Works like snprintf: the result is the full length even when the text was cut, so a call with a
// null buffer gives the size needed, without the terminating zero.
int gl_renderer_swap_timing_json(char* buffer, size_t size) {
    if (!buffer) size = 0;
    size_t used = 0;
    int total = 0;
    auto put = [&](const char* format, auto... args) {
        const int n = std::snprintf(buffer ? buffer + used : nullptr, used < size ? size - used : 0, format, args...);
        if (n < 0) return;
        total += n;
        // Stops at size, after which further pieces are only counted. With size 10 the
        // 23-character opening leaves used at 10 and total at 23.
        used = used + static_cast<size_t>(n) < size ? used + static_cast<size_t>(n) : size;
    };
    // Both "off" (0) and "not read yet" (-1) are reported as 0.
    put("\"measured\":%d,\"gap_ms\":[", s_timing_on.load(std::memory_order_acquire) > 0 ? 1 : 0);
    for (int i = 0; i < kGapBuckets; ++i)
        put("%s%llu", i ? "," : "", static_cast<unsigned long long>(s_gap_buckets[i].load(std::memory_order_relaxed)));
    put("]");
    return total;
}

int gl_renderer_read_display_hires(int x, int y, int width, int height, uint32_t* out, int capacity, int* out_width,
                                   int* out_height) {
    gl_entry("read_display_hires");
    // Bytes per output row, computed in 64 bits so the range check sees the true value: width 640
    // at scale 4 gives 10240.
    const int64_t stride = static_cast<int64_t>(width) * s_scale * 4;
    if (width <= 0 || stride > INT32_MAX) return 0;
    return gl_read_display_argb(x, y, width, height, out, static_cast<int>(stride), capacity, out_width, out_height);
}

} // extern "C"
