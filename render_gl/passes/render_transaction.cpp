// Render transactions: admission, the guarded guest run with its escape, device-read
// refusal, the watchdog, fault accounting and the session reset.
#include "render_gl/passes/render_transaction.h"

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "codegen/seams/netplay.h"
#include "enhance/widescreen.h"
#include "gpu/correction_switches.h"
#include "machine/clock/guest_clock.h"
#include "machine/clock/lockstep.h"
#include "machine/core/host_time.h"
#include "machine/dma/dma.h"
#include "machine/gte/gte_precision.h"
#include "machine/memory/bus.h"
#include "machine/memory/bus_context.h"
#include "machine/memory/mod_arenas.h"
#include "machine/seams/codegen.h"
#include "machine/seams/debug.h"
#include "machine/seams/netplay.h"
#include "netplay/netplay_session.h"
#include "render_gl/passes/frame_trace.h"
#include "render_gl/context/render_gl_switches.h"
#include "render_gl/passes/render_pass_gl.h"
#include "render_gl/seams/host_frontend.h"
#include "savestate/rewind/rewind.h"
#include "savestate/selfcheck/selfcheck.h"

namespace psx::gl {
namespace {

// Budget in guest cycles, not wall time; it applies whenever the watchdog switch reads zero.
constexpr uint64_t kWatchdogDefault = 8000000;
// Compared in note_fault with the sum of watchdog trips, VRAM leaks and refused device reads, so
// mixed fault types add up toward the same limit.
constexpr uint32_t kFaultsToDisable = 8;
constexpr int kLoudFaults = 4;

// The single state block that all functions here share. Planning sets the plan and pair fields
// between transactions, render_transaction moves the rest through one pass, and
// render_pass_reset_session returns most of it to defaults.
struct Module {
    RenderPassStats stats{};
    RenderPassAttempt attempt{};
    RenderPassEyeNotes eyes{};
    bool in_pass = false;
    bool escape_armed = false;
    bool device_read = false;
    bool pair_baseline_valid = false;
    bool backups_valid = false;
    // Plan number, cycle count and store count as they stood after the last restore. begin_gl_side
    // compares them with the current values: if all three match, no guest time or store has gone
    // by since.
    uint64_t end_plan = 0, end_cycle = 0, end_stores = 0;
    bool plan_admitted = false;
    int plan_frames = 0;
    uint64_t plan_number = 0;
    bool capture_pair = false;
    bool local_scope = false;
    bool render_pass_netplay = false;
    int trace_eye = -1;
    // Non-null only around the guest run. The watchdog and device-read reports take registers from
    // it and print nothing when it is null.
    CPUState* message_ctx = nullptr;
    PsxCycleClockSave freeze{};
    int baseline_cache = -1; // -1: read PSX_STEREO_BASELINE at the next use
    uint64_t watchdog_budget = 0;
    const RenderPassGlSide* gl = nullptr;
};

Module s_rt;
std::jmp_buf s_escape;

const RenderPassGlSide& gl() { return s_rt.gl ? *s_rt.gl : render_pass_gl_default(); }

uint64_t now_ns() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// The subtraction is unsigned, so b must not be earlier than a. Marks of 1000000 and 3500000 ns
// give 2.5.
double ms_between(uint64_t a, uint64_t b) { return static_cast<double>(b - a) / 1e6; }

// An average of zero means no sample yet, so the first sample is taken whole. After that each one
// weighs a tenth: average 10 and sample 20 give 11.
void running_average(double& avg, double sample) { avg = avg > 0 ? 0.1 * sample + 0.9 * avg : sample; }

// Saturates before the cast, because converting a double beyond the uint32_t range is undefined.
// 1.5 ms gives 1500.
uint32_t us_of(double ms) {
    const double us = ms * 1000.0;
    return us >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(us);
}

// The two negative modes are tested first, then 2 and 3 map to the local pair and 0 and 1 to
// stereo. Other values also get a kind, but admit_request refuses them by range.
int kind_of(int mode) {
    if (mode == PSX_RT_MODE_PASS) return PSX_RT_KIND_PASS;
    if (mode == PSX_RT_MODE_LOCAL_VIEW) return PSX_RT_KIND_LOCAL_VIEW;
    return mode >= 2 ? PSX_RT_KIND_LOCAL_PAIR : PSX_RT_KIND_STEREO;
}

// Fills in the attempt before copying it, so last_failure is a full snapshot with plan, cycle and
// rectangle. Only the pointer to the reason is kept, so the text has to outlive the record.
void refuse(const char* reason, uint32_t status) {
    s_rt.attempt.reason = reason;
    s_rt.attempt.status = status;
    s_rt.stats.last_failure = s_rt.attempt;
}

// The guest run: nothing here or below it may own anything a longjmp would skip.
int run_guarded(CPUState* ctx, RenderPassGuestFn cb, void* user, int32_t argument, int* escaped) {
    // setjmp returns 0 on the direct call and 1 when escape() jumps back. That second return
    // reports zero through the normal result and tells the caller apart by *escaped.
    if (setjmp(s_escape)) {
        *escaped = 1;
        return 0;
    }
    // Armed only once the jump buffer is filled, and disarmed before this frame returns, since a
    // longjmp into a frame that has returned is undefined.
    s_rt.escape_armed = true;
    const int result = cb(ctx, user, argument);
    s_rt.escape_armed = false;
    return result;
}

[[noreturn]] void escape() {
    s_rt.escape_armed = false;
    std::longjmp(s_escape, 1);
}

// All bounds are inclusive: 0x1F801803 matches, 0x1F801804 does not. The address is compared as
// given, with no masking of mirrors.
bool is_uncheckpointed_device(uint32_t p) {
    return (p >= 0x1F801040u && p <= 0x1F80105Fu) || (p >= 0x1F801800u && p <= 0x1F801803u) ||
           (p >= 0x1F801820u && p <= 0x1F801827u) || (p >= 0x1F801C00u && p <= 0x1F801FFFu);
}

} // namespace

void render_pass_set_gl_side(const RenderPassGlSide* side) { s_rt.gl = side; }
const RenderPassGlSide& render_pass_gl() { return gl(); }
RenderPassStats& transaction_stats() { return s_rt.stats; }
int traced_eye() { return s_rt.trace_eye; }
bool render_pass_netplay() { return s_rt.render_pass_netplay; }

void set_render_pass_netplay(bool on) { s_rt.render_pass_netplay = on; }
// The admission lasts for one successful begin: render_transaction clears it once the GL side has
// opened.
void set_plan(uint64_t plan_number, bool admitted, int frames) {
    s_rt.plan_number = plan_number;
    s_rt.plan_admitted = admitted;
    s_rt.plan_frames = frames;
}
void set_plan_number(uint64_t plan_number) { s_rt.plan_number = plan_number; }
// Resets only what belongs to one pair. The checkpoint counters and the recorded views carry on
// across pairs.
void clear_eye_notes() {
    s_rt.eyes.failure = nullptr;
    for (int e = 0; e < 2; ++e) s_rt.eyes.start_cycle[e] = s_rt.eyes.start_hash[e] = 0;
}
void set_capture_pair(bool on) { s_rt.capture_pair = on; }
void set_pair_baseline_valid(bool valid) { s_rt.pair_baseline_valid = valid; }
bool pair_baseline_valid() { return s_rt.pair_baseline_valid; }
const RenderPassEyeNotes& eye_notes() { return s_rt.eyes; }
const RenderPassAttempt& current_attempt() { return s_rt.attempt; }

bool verify_on() { return switches::kRenderPassVerify.get(); }

// The switch is read once and cached as 0 or 1. verify_restore can force the cache to 0, which
// then holds until the session reset sets it back to -1.
bool baseline_reuse_enabled() {
    if (s_rt.baseline_cache < 0) s_rt.baseline_cache = switches::kStereoBaseline.get() ? 1 : 0;
    return s_rt.baseline_cache == 1;
}

// A zero budget means not read yet, so the switch is consulted and the message printed once, until
// watchdog_forget clears the budget.
uint64_t watchdog_cycles() {
    if (!s_rt.watchdog_budget) {
        const uint32_t lowered = switches::kRenderPassWatchdog.get();
        s_rt.watchdog_budget = lowered ? lowered : kWatchdogDefault;
        if (lowered)
            std::fprintf(stderr,
                         "vavadadiz: render pass watchdog lowered to %llu guest cycles (PSX_RENDER_PASS_WATCHDOG)\n",
                         static_cast<unsigned long long>(s_rt.watchdog_budget));
    }
    return s_rt.watchdog_budget;
}

void watchdog_forget() {
    s_rt.watchdog_budget = 0;
    switches::kRenderPassWatchdog.reset();
}

// Handed to the cycle freeze as its overrun callback. It counts the trip first and then leaves the
// guest by longjmp, so with an escape armed it does not return; otherwise it returns with only the
// flag and counter set.
void watchdog_overrun() {
    ++s_rt.stats.watchdog;
    s_rt.stats.watchdog_flag = 1;
    if (s_rt.stats.watchdog <= kLoudFaults && s_rt.message_ctx)
        std::fprintf(stderr, "vavadadiz: render pass watchdog pc=0x%08X function=0x%08X ra=0x%08X last_store=0x%08X\n",
                     s_rt.message_ctx->pc, g_debug_current_func_addr, s_rt.message_ctx->gpr[31], g_debug_last_store_pc);
    if (s_rt.escape_armed) escape();
}

// Called by settle_outcome at most once per failed pass, after the machine is restored. Every call
// counts as aborted, but only the first four are printed.
void note_fault(const char* text) {
    ++s_rt.stats.aborted;
    if (s_rt.stats.aborted <= kLoudFaults) {
        const bool detail = s_rt.stats.last_abort_detail[0] != 0;
        std::fprintf(stderr, "vavadadiz: render pass rolled back (%s%s%s)\n", text,
                     detail ? "; restored skipped exits: " : "", detail ? s_rt.stats.last_abort_detail : "");
    }
    // Cleared even when nothing was printed, so a later fault can't show the skipped exits of an
    // earlier one.
    s_rt.stats.last_abort_detail[0] = 0;
    // One pass can add more than one fault, because vram_leaks grows by the number of leaks. Two
    // watchdog trips, five leaks and one device read make eight and disable passes.
    const uint64_t faults = s_rt.stats.watchdog + s_rt.stats.vram_leaks + s_rt.stats.device_reads;
    if (faults >= kFaultsToDisable && !s_rt.stats.disabled) {
        s_rt.stats.disabled = 1;
        std::fprintf(stderr, "vavadadiz: render passes disabled for this session after %u faults\n", kFaultsToDisable);
    }
}

// Returns the first obstacle found, so the order of the tests decides which status the caller sees
// when several apply. Zero means the transaction may start.
int transaction_status(int kind) {
    if (s_rt.stats.disabled) return PSX_RT_DISABLED;
    const bool netplay = psx_netplay_active() != 0;
    // A local view needs an active netplay session and a local pair needs none. Passes and stereo
    // eyes run without netplay, or within it once render_pass_netplay is set.
    const bool netplay_ok = kind == PSX_RT_KIND_LOCAL_VIEW   ? netplay
                            : kind == PSX_RT_KIND_LOCAL_PAIR ? !netplay
                                                             : !netplay || s_rt.render_pass_netplay;
    if (!netplay_ok) return PSX_RT_EXCLUDED;
    if (psx_netplay_is_resimulating() || psx_selfcheck_resim_active() || psx_rewind_is_open() || g_ls_mode ||
        g_ls_replay_active)
        return PSX_RT_EXCLUDED;
    if (psx::gl_host_seams.psx_presentation_fast_forward()) return PSX_RT_FAST_FORWARD;
    if (const int gl_status = gl().status(kind)) return gl_status;
    // in_pass turns away a transaction started from inside another one's guest callback; there is
    // only one jump buffer, one freeze record and one attempt.
    if (s_rt.in_pass || g_psx_guest_time_frozen || psx_get_in_exception() || dma_gpu_linked_list_active())
        return PSX_RT_BUSY;
    return PSX_RT_AVAILABLE;
}

// Closes whatever begin_gl_side opened for the same mode, with commit 0 to throw the drawing away.
// Bit 0 of the mode is the eye, so 2 ends eye 0 and 3 ends eye 1. A plain pass has no failure
// result and reports 1.
int transaction_end(int mode, int32_t argument, int commit) {
    if (mode >= 0) return gl().stereo_end(mode & 1, commit);
    if (mode == PSX_RT_MODE_LOCAL_VIEW) return gl().local_view_end(commit);
    gl().pass_end(argument, commit);
    return 1;
}

namespace {

// Scene counters sampled before an eye runs, so its trace shows what that eye alone drew.
struct EyeTraceStart {
    uint32_t prims = 0, tex = 0;
    uint64_t upload = 0;
};

// Wall-clock marks of the four phases of one pass.
struct PassTimes {
    uint64_t start = 0, begin = 0, guest = 0, end = 0, restore = 0;
};

// Runs before admission, so refused requests are numbered and recorded too.
void open_attempt(const RenderPassRequest* req, int mode) {
    RenderPassStats& st = s_rt.stats;
    RenderPassAttempt& at = s_rt.attempt;
    at = RenderPassAttempt{};
    at.attempt = st.pass_attempts + 1;
    at.plan = s_rt.plan_number;
    at.guest_cycle = psx_cycle_count;
    ++st.pass_attempts;
    s_rt.trace_eye = -1;
    if (mode == PSX_RT_MODE_LOCAL_VIEW) ++st.local_attempts;
    // Fields past size are read only if the caller's struct is large enough to hold them. A
    // shorter request leaves just its size in the record, and admit_request then refuses it.
    if (req && req->size >= sizeof(RenderPassRequest)) {
        at.alpha_q16 = static_cast<uint32_t>(req->argument);
        at.size = req->size;
        at.x = req->x;
        at.y = req->y;
        at.w = req->w;
        at.h = req->h;
    } else if (req) {
        at.size = req->size;
    }
}

// Bad arguments are counted apart from a bad status and tested first, so the pointers and sizes
// used later are known to be usable. For a pass the blend phase must lie strictly between its
// ends: 0 and 65536 are both refused.
bool admit_request(CPUState* ctx, const RenderPassRequest* req, RenderPassGuestFn cb, int mode, int kind) {
    const bool args_ok = ctx && cb && req && req->size >= sizeof(RenderPassRequest) && req->w && req->h &&
                         mode >= -2 && mode <= 3 &&
                         (mode != PSX_RT_MODE_PASS || (req->argument >= 1 && req->argument <= 65535));
    if (!args_ok) {
        ++s_rt.stats.argument_refused;
        refuse("arguments", static_cast<uint32_t>(transaction_status(kind)));
        return false;
    }
    if (const int status = transaction_status(kind)) {
        ++s_rt.stats.status_refused;
        refuse("status", static_cast<uint32_t>(status));
        return false;
    }
    return true;
}

// trace_eye stays at -1 unless all conditions hold, and that value later makes record_phase_times
// skip the trace. The sampled totals are start points for differences, not results.
EyeTraceStart start_eye_trace(bool eye, int mode) {
    EyeTraceStart t;
    if (eye && !s_rt.capture_pair && psx_frame_trace_enabled()) {
        gl().scene_counts(&t.prims, &t.tex);
        t.upload = gl().texture_upload_words();
        s_rt.trace_eye = mode & 1;
    }
    return t;
}

// Backups from the previous pass still hold when nothing ran in between.
int begin_gl_side(const RenderPassRequest* req, int mode) {
    // A local view and an admitted pass do not reuse backups. Anything else does so only if the
    // last restore left them valid and plan, cycle and store counts are unchanged.
    const bool reuse_backups = mode != PSX_RT_MODE_LOCAL_VIEW && !(mode == PSX_RT_MODE_PASS && s_rt.plan_admitted) &&
                               s_rt.backups_valid && s_rt.plan_number == s_rt.end_plan &&
                               psx_cycle_count == s_rt.end_cycle && g_guest_store_count == s_rt.end_stores;
    const int x = req->x, y = req->y, w = req->w, h = req->h;
    if (mode == PSX_RT_MODE_PASS)
        return gl().pass_begin(x, y, w, h, s_rt.plan_admitted, s_rt.plan_frames, reuse_backups);
    if (mode == PSX_RT_MODE_LOCAL_VIEW) return gl().local_view_begin(x, y, w, h);
    // The negative modes have returned above, so this takes 0 and 1 and leaves 2 and 3 for the
    // local pair.
    if (mode <= 1) return gl().stereo_begin(x, y, w, h, reuse_backups);
    return gl().local_pair_begin(x, y, w, h, reuse_backups);
}

// Saves the checkpoint and opens projective capture; on refusal everything begun is undone.
bool save_checkpoint(CPUState* ctx, int mode, bool eye, bool baseline) {
    // A failed save leaves only the GL side to close, so no restore is made here. The projective
    // failure below comes after a save and needs both.
    if (!checkpoint_save(ctx, baseline)) {
        gl().begin_diagnostics(&s_rt.attempt.gl);
        ++s_rt.stats.checkpoint_refused;
        transaction_end(mode, 0, 0);
        // The error text may be empty, in which case a generic reason keeps the record from being
        // blank.
        const char* err = checkpoint_error();
        refuse(*err ? err : "checkpoint", 0);
        return false;
    }
    if (eye && !s_rt.capture_pair && !gpu_render_projective_begin()) {
        transaction_end(mode, 0, 0);
        checkpoint_restore(ctx);
        refuse("projective_pgxp", 0);
        return false;
    }
    if (baseline) {
        ++s_rt.eyes.checkpoint_reuses;
    } else {
        ++s_rt.eyes.checkpoint_saves;
        s_rt.eyes.checkpoint_ram_bytes += memory_get_ram_bytes();
    }
    return true;
}

// Stereo modes 0 and 1 never open the scope; a plain pass does so only while netplay is active and
// allowed.
void enter_local_scope(int mode) {
    const bool local = mode == PSX_RT_MODE_LOCAL_VIEW || mode >= 2 ||
                       (mode == PSX_RT_MODE_PASS && s_rt.render_pass_netplay && psx_netplay_active());
    if (local) {
        s_rt.local_scope = true;
        gpu_ws_set_local_view_scope(1);
    }
}

// Acts only if enter_local_scope opened the scope, so it can be called after every guest run
// whatever the mode.
void leave_local_scope() {
    if (s_rt.local_scope) {
        s_rt.local_scope = false;
        gpu_ws_set_local_view_scope(0);
    }
}

// Runs the guest callback; false when its work must be thrown away.
bool run_pass_guest(CPUState* ctx, const RenderPassRequest* req, RenderPassGuestFn cb, void* user, int mode,
                    bool verify) {
    RenderPassStats& st = s_rt.stats;
    bool ok = true;
    int escaped = 0;
    s_rt.message_ctx = ctx;
    const int kept = run_guarded(ctx, cb, user, req->argument, &escaped);
    if (escaped) {
        // The jump skipped the rest of the callback, so pending cycles are flushed here, before
        // the caller reads psx_cycle_count for guest_cycles_last.
        if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
        char detail[192];
        // Describes which nesting counters differ from their state at the freeze. The text is kept
        // for note_fault, which prints it after the restore.
        if (nesting_describe(s_rt.freeze.bb_defer, detail, sizeof detail)) ++st.nesting_repairs;
        std::memcpy(st.last_abort_detail, detail, sizeof detail);
        ok = false;
    } else {
        // A zero from the callback is the plugin declining the view. It counts as discarded and,
        // with no other fault, never moves toward the disable limit.
        if (!kept) {
            ++st.discarded;
            ok = false;
        }
        if (verify && !nesting_balanced()) {
            ++st.verify_mismatch;
            std::fprintf(stderr, "vavadadiz: RENDER PASS VERIFY mismatch (host nesting not balanced after the pass)\n");
            // An unbalanced nesting drops eye views only; a pass or local view is kept and just
            // counted as a mismatch.
            if (mode >= 0) ok = false;
        }
    }
    return ok;
}

// Must run before the checkpoint is restored, while the view the guest set is still there. Only
// the first three 32-bit values of the struct are kept.
void record_eye_view(int mode) {
    GteRenderView view{};
    gte_render_view_get(&view);
    std::memcpy(s_rt.eyes.view[mode & 1], &view, sizeof s_rt.eyes.view[0]);
}

// Puts the machine back as it was before the pass and notes where it ended.
void restore_after_pass(CPUState* ctx, int mode, int result) {
    leave_local_scope();
    gpu_render_projective_end();
    // The restore happens while guest time is still frozen, and in_pass drops only after the
    // freeze has ended, so admission stays shut until the machine is whole again.
    checkpoint_restore(ctx);
    psx_cycle_freeze_end(&s_rt.freeze);
    s_rt.in_pass = false;
    // A committed local view is the one outcome after which the next begin has to take new
    // backups.
    s_rt.backups_valid = !(mode == PSX_RT_MODE_LOCAL_VIEW && result);
    s_rt.end_plan = s_rt.plan_number;
    // Read after the restore, as the next begin compares these marks with the restored counters
    // and not with those the guest run reached.
    s_rt.end_cycle = psx_cycle_count;
    s_rt.end_stores = g_guest_store_count;
}

uint32_t clamp_u32(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }

// Averages are updated for every pass that reached the guest; the rest applies only when
// start_eye_trace picked this eye. Each eye has four consecutive trace stages, in the order begin,
// guest, end, restore.
void record_phase_times(const PassTimes& t, const EyeTraceStart& trace, uint64_t leak_growth, bool baseline) {
    RenderPassStats& st = s_rt.stats;
    const double begin_ms = ms_between(t.start, t.begin), guest_ms = ms_between(t.begin, t.guest),
                 end_ms = ms_between(t.guest, t.end), restore_ms = ms_between(t.end, t.restore);
    running_average(st.avg_begin_ms, begin_ms);
    running_average(st.avg_guest_ms, guest_ms);
    running_average(st.avg_end_ms, end_ms);
    running_average(st.avg_restore_ms, restore_ms);

    if (s_rt.trace_eye < 0) return;
    const uint32_t base = s_rt.trace_eye ? PSX_FT_STAGE_EYE_BEGIN_R : PSX_FT_STAGE_EYE_BEGIN_L;
    psx_frame_trace_add(base + 0, us_of(begin_ms));
    psx_frame_trace_add(base + 1, us_of(guest_ms));
    psx_frame_trace_add(base + 2, us_of(end_ms));
    psx_frame_trace_add(base + 3, us_of(restore_ms));
    uint32_t prims = 0, tex = 0;
    gl().scene_counts(&prims, &tex);
    // Scene counters are running totals, so the values sampled before the eye are subtracted: 120
    // primitives before and 150 after give 30 for this eye.
    psx_frame_trace_draw(static_cast<uint32_t>(s_rt.trace_eye), prims - trace.prims, tex - trace.tex);
    psx_frame_trace_eye_cycles(static_cast<uint32_t>(s_rt.trace_eye), clamp_u32(st.guest_cycles_last));
    psx_frame_trace_gpu(2 * (gl().texture_upload_words() - trace.upload), clamp_u32(leak_growth));
    if (baseline) psx_frame_trace_flag(PSX_FT_BASELINE_REUSED);
    s_rt.trace_eye = -1;
}

// Compares the restored state with the one saved; true on a mismatch. A failed eye is dropped.
bool verify_restore(CPUState* ctx, uint64_t hash0, bool eye, bool baseline, int& result) {
    RenderPassStats& st = s_rt.stats;
    const uint64_t hash1 = state_hash(ctx);
    ++st.verify_checks;
    // The VRAM comparison runs only if the state hashes agree; a hash difference is a mismatch by
    // itself.
    if (hash1 == hash0 && gl().verify_vram()) return false;
    ++st.verify_mismatch;
    if (eye) {
        s_rt.eyes.failure = "restore_verify";
        // Changes the caller's result through the reference, so the eye is reported as not drawn
        // and settle_outcome does not count it as a pass.
        result = 0;
    }
    // Only a pass that ran on a reused baseline puts reuse in doubt. Later eyes then save their
    // own checkpoint until the session reset.
    if (baseline && baseline_reuse_enabled()) {
        s_rt.baseline_cache = 0;
        std::fprintf(stderr, "vavadadiz: pair baseline reuse disabled after a restore-verify mismatch\n");
    }
    if (st.verify_mismatch <= 8)
        std::fprintf(stderr, "vavadadiz: RENDER PASS VERIFY mismatch (state %016llx -> %016llx)\n",
                     static_cast<unsigned long long>(hash0), static_cast<unsigned long long>(hash1));
    return true;
}

// Counts the outcome and names the fault that spoiled a failed pass.
int settle_outcome(int mode, int result, bool leaked, uint64_t t_start) {
    RenderPassStats& st = s_rt.stats;
    st.last_pass_ms = ms_between(t_start, now_ns());
    st.avg_pass_ms = st.avg_pass_ms > 0 ? 0.9 * st.avg_pass_ms + 0.1 * st.last_pass_ms : st.last_pass_ms;
    if (mode == PSX_RT_MODE_PASS) gl().pass_note_cost(now_ns() - t_start);
    // A kept local view has its own counter and returns early, so it does not add to passes.
    if (mode == PSX_RT_MODE_LOCAL_VIEW && result) {
        ++st.local_views;
        psx_netplay_local_view_clear();
        st.watchdog_flag = 0;
        return 1;
    }
    // One fault is named per pass, with a leak ahead of the watchdog and the watchdog ahead of a
    // device read. A view that failed for other reasons, such as a discard, matches no branch.
    if (result) {
        ++st.passes;
    } else if (leaked) {
        note_fault("VRAM write outside the pass rect");
    } else if (st.watchdog_flag) {
        note_fault("guest-cycle watchdog");
    } else if (s_rt.device_read) {
        note_fault("read from an uncheckpointed device");
    }
    // Left set, the flag would blame the watchdog for the next pass that fails without a fault of
    // its own.
    st.watchdog_flag = 0;
    if (mode == PSX_RT_MODE_PASS) gl().pass_service_presents();
    return result;
}

} // namespace

// Admits the request, opens the GL side, saves the checkpoint, freezes guest time, runs the
// callback, closes the GL side and restores the machine. Each early return undoes exactly what was
// begun before it. Once the guest has run there is a single path to the end, so the restore can't
// be missed.
int render_transaction(CPUState* ctx, const RenderPassRequest* req, RenderPassGuestFn cb, void* user, int mode) {
    RenderPassStats& st = s_rt.stats;
    RenderPassAttempt& at = s_rt.attempt;
    open_attempt(req, mode);
    const bool eye = mode >= 0;
    const int kind = kind_of(mode);
    if (!admit_request(ctx, req, cb, mode, kind)) return 0;
    // Flushed before begin_gl_side compares psx_cycle_count and before cycle0 is taken, so cycles
    // from before the pass are not charged to it.
    if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
    PassTimes t;
    t.start = now_ns();
    const EyeTraceStart trace = start_eye_trace(eye, mode);

    if (!begin_gl_side(req, mode)) {
        gl().begin_diagnostics(&at.gl);
        ++st.begin_refused;
        refuse(at.gl.reason ? at.gl.reason : "gl_begin", static_cast<uint32_t>(kind));
        return 0;
    }
    s_rt.plan_admitted = false;
    // Sampled after the begin, so that only growth from here to the end of the guest run counts as
    // a leak.
    const uint64_t leaks0 = gl().leaks();

    // An eye can share the checkpoint of the successful eye before it instead of saving again.
    const bool baseline = eye && s_rt.pair_baseline_valid && baseline_reuse_enabled();
    if (!save_checkpoint(ctx, mode, eye, baseline)) return 0;

    const bool verify = verify_on();
    // Hashed after the save and before the guest runs, which makes it the state the restore must
    // reproduce.
    const uint64_t hash0 = verify ? state_hash(ctx) : 0;
    t.begin = now_ns();
    s_rt.in_pass = true;
    s_rt.device_read = false;
    if (eye) {
        s_rt.eyes.start_cycle[mode & 1] = psx_cycle_count;
        if (verify) s_rt.eyes.start_hash[mode & 1] = hash0;
    }
    const uint64_t cycle0 = psx_cycle_count;
    if (!psx_cycle_freeze_begin(&s_rt.freeze, watchdog_cycles(), watchdog_overrun)) {
        // Admission saw time running; a freeze that still fails must not run the guest unbounded.
        s_rt.in_pass = false;
        transaction_end(mode, 0, 0);
        gpu_render_projective_end();
        checkpoint_restore(ctx);
        refuse("status", PSX_RT_BUSY);
        return 0;
    }
    enter_local_scope(mode);

    bool ok = run_pass_guest(ctx, req, cb, user, mode, verify);
    // Taken before restore_after_pass puts the machine back, while the counter still holds what
    // the guest reached.
    st.guest_cycles_last = psx_cycle_count - cycle0;
    if (eye) record_eye_view(mode);
    t.guest = now_ns();
    s_rt.message_ctx = nullptr;

    const uint64_t leaks1 = gl().leaks();
    if (leaks1 > leaks0) {
        st.vram_leaks += leaks1 - leaks0;
        ok = false;
    }
    // Catches reads refused without an escape, where the callback went on and may have returned
    // non-zero.
    if (s_rt.device_read) ok = false;
    const int ended = transaction_end(mode, ok ? req->argument : 0, ok ? 1 : 0);
    int result = ok && ended ? 1 : 0;
    // Tells a failed capture apart from a guest run that was already bad, which leaves failure
    // untouched.
    if (eye && ok && !ended) s_rt.eyes.failure = "eye_capture";

    t.end = now_ns();
    restore_after_pass(ctx, mode, result);
    t.restore = now_ns();
    record_phase_times(t, trace, leaks1 - leaks0, baseline);

    const bool mismatch = verify && verify_restore(ctx, hash0, eye, baseline, result);
    // Has to follow verify_restore, which can clear result. Any pass, local view, failed eye or
    // mismatch that gets here ends baseline sharing, so the next eye saves afresh.
    s_rt.pair_baseline_valid = eye && result && !mismatch;
    return settle_outcome(mode, result, leaks1 > leaks0, t.start);
}

} // namespace psx::gl

extern "C" {

// g_psx_render_pass_active, set by the machine's freeze while a transaction's guest run is
// open, lives in the machine (machine/seams/seam_tables.cpp).

int render_pass_mmio_read_allowed(uint32_t p, uint32_t width) {
    using psx::gl::s_rt;
    // Returns 1 to let the read proceed, and does so for every address while no pass is open.
    if (!g_psx_render_pass_active || !psx::gl::is_uncheckpointed_device(p)) return 1;
    s_rt.device_read = true;
    ++s_rt.stats.device_reads;
    s_rt.stats.last_device_read = p;
    s_rt.stats.last_device_read_width = width;
    if (s_rt.stats.device_reads <= 4 && s_rt.message_ctx)
        std::fprintf(stderr,
                     "vavadadiz: render pass device read=0x%08X pc=0x%08X function=0x%08X ra=0x%08X last_store=0x%08X\n",
                     p, s_rt.message_ctx->pc, g_debug_current_func_addr, s_rt.message_ctx->gpr[31],
                     g_debug_last_store_pc);
    // Recorded before the escape, because nothing after the jump in this function runs.
    s_rt.attempt.reason = "device_read";
    s_rt.stats.last_failure = s_rt.attempt;
    if (s_rt.escape_armed) psx::gl::escape();
    return 0;
}

// The dropped-write counters live in a global array, not in the module's statistics, so they are
// copied over the struct's own field last.
RenderPassStats* render_pass_get_stats(RenderPassStats* out) {
    if (!out) return nullptr;
    *out = psx::gl::s_rt.stats;
    std::memcpy(out->dropped, g_render_pass_dropped_writes, sizeof out->dropped);
    return out;
}

int render_pass_verification_enabled(void) { return psx::gl::verify_on() ? 1 : 0; }

int psx_mod_local_view_scope(void) { return psx::gl::s_rt.local_scope ? 1 : 0; }

// Fresh statistics also clear the disabled flag, so passes can run again. The plan number,
// watchdog budget and GL side are left alone. The old end marks may stay because backups_valid is
// false.
void render_pass_reset_session(void) {
    using psx::gl::s_rt;
    psx_mod_set_render_projective(0);
    s_rt.render_pass_netplay = false;
    s_rt.stats = RenderPassStats{};
    std::memset(g_render_pass_dropped_writes, 0, sizeof g_render_pass_dropped_writes);
    s_rt.device_read = false;
    s_rt.backups_valid = false;
    s_rt.plan_admitted = false;
    s_rt.plan_frames = 0;
    s_rt.attempt = RenderPassAttempt{};
    s_rt.eyes = psx::gl::RenderPassEyeNotes{};
    s_rt.trace_eye = -1;
    s_rt.capture_pair = false;
    s_rt.pair_baseline_valid = false;
    s_rt.baseline_cache = -1;
    psx_frame_trace_configure_from_env();
    psx_frame_trace_set_clock(psx_host_mono_ms);
    psx_frame_trace_reset();
    psx::gl::gl().stereo_reset();
    psx::gl::render_pairs_reset_session();
    psx::gl::gl().pass_set_flip_shown(0);
}

} // extern "C"
