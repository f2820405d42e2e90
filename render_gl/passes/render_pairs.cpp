// Render-pass plans, stereo and local pairs, capture pairs and the other plugin calls.
#include "render_gl/passes/render_pairs.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "machine/clock/guest_clock.h"
#include "machine/core/host_time.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/gte/gte_precision.h"
#include "machine/memory/bus.h"
#include "machine/seams/codegen.h"
#include "machine/seams/devices.h"
#include "machine/seams/render.h"
#include "render_gl/postfx/frame_blend.h"
#include "render_gl/passes/frame_trace.h"
#include "render_gl/context/render_gl_switches.h"
#include "render_gl/passes/render_pass_gl.h"
#include "render_gl/passes/render_pass_plan.h"
#include "render_gl/passes/stereo_shed.h"

namespace psx::gl {
namespace {

// Turns plugin calls into render transactions and keeps the state around them in one static, s_p.
// For passes, psx_mod_render_pass_plan asks gl_renderer_pass_plan to fit phases into the spare
// host time, using costs fed in by render_pass_note_cost_sample. For pairs, render_pair first lets
// the shed policy skip the attempt, then runs two eye transactions from the same guest state and
// publishes only if both succeed. Capture pairs take a similar path but read the pixels back into
// the caller's memory. s_p.busy keeps pairs from nesting.
constexpr int kStageGuestSim = 0, kStagePairTotal = 1, kStageHudCapture = 18, kStageHudDraw = 19,
              kStageHudReadback = 20;

struct EyeCallback {
    RenderPairDrawFn draw;
    void* user;
    int32_t eye;
};

// The key fields name the frame count and size that the shed policy's history belongs to.
// pass_cost_ticks gathers pass time until the next plan takes it. Bit n of stage_marked says that
// stage_begin[n] holds a running start, so the stages have to fit in 32 bits.
struct Pairs {
    StereoStats stats{};
    RenderPassPlanDiag plan{};
    RenderPassCostModel cost{};
    StereoShedPolicy shed{};
    bool shed_ready = false;
    bool busy = false;
    uint64_t plan_counter = 0;
    uint64_t pass_cost_ticks = 0;
    uint32_t key_frames = 0, key_w = 0, key_h = 0;
    bool key_valid = false;
    double mod_budget_ms = 0;
    uint64_t prev_pair_ms = 0;
    bool prev_pair_valid = false;
    uint64_t stage_begin[PSX_FRAME_TRACE_STAGES] = {};
    uint32_t stage_marked = 0;
};
Pairs s_p;

StereoShedPolicy& shed() {
    if (!s_p.shed_ready) {
        stereo_shed_policy_init(&s_p.shed);
        stereo_shed_policy_configure_from_env(&s_p.shed);
        s_p.shed_ready = true;
    }
    return s_p.shed;
}

double ticks_to_ms(double ticks) {
    const uint64_t f = psx_host_perf_frequency();
    return f ? ticks * 1000.0 / static_cast<double>(f) : 0;
}

// The negated test also sends NaN to 0. The upper limit matters because converting an out-of-range
// double to uint32_t is undefined.
uint32_t us_saturated(double us) {
    return !(us > 0) ? 0 : us >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(us);
}

int stereo_eye_draw(CPUState* ctx, void* user, int32_t) {
    const auto* eye = static_cast<const EyeCallback*>(user);
    return eye->draw(ctx, eye->user, eye->eye);
}

// The rectangle must be non-empty and lie inside the 1024 by 512 VRAM: x 704 with w 320 just fits.
// size is tested first, so that the later fields are known to be there.
bool pair_request_ok(const RenderPassRequest* req) {
    return req->size >= sizeof(RenderPassRequest) && req->w && req->h && req->x + req->w <= 1024 &&
           req->y + req->h <= 512;
}

void fail_pair(const char* reason) {
    s_p.stats.last_failure = reason;
    ++s_p.stats.refused;
}

// One stereo (local 0) or local (local 1) pair: two eye transactions from one checkpoint.
int render_pair(CPUState* ctx, const RenderPassRequest* req, RenderPairDrawFn draw, void* user, int local) {
    // Returns before attempts is counted, so a pair started from inside an eye callback leaves no
    // mark in the statistics.
    if (s_p.busy) return 0;
    StereoStats& st = s_p.stats;
    const uint64_t attempt = ++st.attempts;
    st.last_eye = -1;
    if (!ctx || !req || !draw || !pair_request_ok(req) || req->argument < 1 || req->argument > 8) {
        fail_pair("arguments");
        return 0;
    }
    if (transaction_status(local ? PSX_RT_KIND_LOCAL_PAIR : PSX_RT_KIND_STEREO)) {
        fail_pair("status");
        return 0;
    }
    const uint64_t now = psx_host_mono_ms();
    const bool tracing = psx_frame_trace_enabled() != 0;
    if (tracing) {
        psx_frame_trace_open();
        if (s_p.prev_pair_valid)
            psx_frame_trace_add(kStageGuestSim, us_saturated(static_cast<double>(now - s_p.prev_pair_ms) * 1000.0));
        s_p.prev_pair_ms = now;
        s_p.prev_pair_valid = true;
        psx_frame_trace_attempt(attempt, 0, 0);
    }

    StereoShedPolicy& policy = shed();
    const uint32_t frames = static_cast<uint32_t>(req->argument);
    const double budget = shed_budget_ms(frames);
    // Timings for one frame count or size say nothing about another, so a changed key restarts the
    // policy. Setting the first key is not counted as a reset.
    if (!s_p.key_valid || s_p.key_frames != frames || s_p.key_w != req->w || s_p.key_h != req->h) {
        if (s_p.key_valid) ++st.budget_resets;
        stereo_shed_policy_reset(&policy);
        s_p.key_frames = frames;
        s_p.key_w = req->w;
        s_p.key_h = req->h;
        s_p.key_valid = true;
    }
    stereo_shed_policy_set_budget(&policy, budget);

    // Shedding applies to stereo alone; a local pair goes on to render whatever the policy says. A
    // shed attempt returns before any transaction starts.
    if (!local && stereo_shed_policy_should_shed(&policy, now)) {
        ++st.shed;
        ++st.stale_frames;
        st.shed_streak = stereo_shed_policy_streak_sheds(&policy);
        if (st.shed_streak > st.shed_streak_max) st.shed_streak_max = st.shed_streak;
        st.shed_streak_ms = stereo_shed_policy_streak_ms(&policy, now);
        st.shedding = 1;
        if (tracing) {
            psx_frame_trace_attempt(attempt, static_cast<uint32_t>(st.shed_streak), st.shed_streak_ms);
            psx_frame_trace_flag(PSX_FT_STALE | PSX_FT_SHED);
            psx_frame_trace_commit();
        }
        return 0;
    }
    if (st.shedding)
        std::fprintf(stderr, "vavadadiz: stereo shed streak ended after %llu skipped, %u ms\n",
                     static_cast<unsigned long long>(st.shed_streak), st.shed_streak_ms);
    st.shedding = policy.shedding;
    // Runs before cycle0 is read: cycles still pending could otherwise reach psx_cycle_count
    // during the pair and look like a changed checkpoint.
    if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();

    const RenderPassStats& rs = transaction_stats();
    const uint64_t cycle0 = psx_cycle_count, stores0 = g_guest_store_count;
    // rs refers to live counters, so their values are copied here to tell this pair's faults from
    // older ones.
    const uint64_t mismatch0 = rs.verify_mismatch, faults0 = rs.aborted;
    st.last_failure = nullptr;
    clear_eye_notes();
    const RenderPassGlSide& side = render_pass_gl();
    side.stereo_stage_reset();
    RenderPassRequest eye_req{sizeof(RenderPassRequest), 0, req->x, req->y, req->w, req->h};
    EyeCallback eye_cb{draw, user, 0};
    // From here on each path has to reach the line that clears busy; an early return would block
    // later pairs.
    s_p.busy = true;
    set_plan_number(++s_p.plan_counter);
    set_pair_baseline_valid(false);
    const uint64_t t0 = psx_host_perf_counter();

    const char* failure = nullptr;
    for (int eye = 0; eye < 2 && !failure; ++eye) {
        st.last_eye = eye;
        // Both eyes must start from one guest state. Before the second eye this notices cycles or
        // stores that the first one left behind.
        if (psx_cycle_count != cycle0 || g_guest_store_count != stores0) {
            failure = "checkpoint_changed";
            break;
        }
        eye_cb.eye = eye;
        // The mode is 0 or 1 for the stereo eyes and 2 or 3 for the local ones; the second local
        // eye gives 1 + 2 * 1 = 3.
        if (!render_transaction(ctx, &eye_req, stereo_eye_draw, &eye_cb, eye + 2 * local)) {
            // Takes the most specific reason: the one noted for the eye, then an abort counted
            // since the pair began, then the general one.
            failure = eye_notes().failure   ? eye_notes().failure
                      : rs.aborted > faults0 ? "eye_abort"
                                             : "eye_refused_or_discarded";
        }
    }
    const RenderPassEyeNotes& notes = eye_notes();
    // The start cycles are compared every time, the start hashes only with verification on.
    if (!failure && (rs.verify_mismatch > mismatch0 || notes.start_cycle[0] != notes.start_cycle[1] ||
                     (verify_on() && notes.start_hash[0] != notes.start_hash[1])))
        failure = "eye_checkpoint_mismatch";
    st.last_pair_ms = ticks_to_ms(static_cast<double>(psx_host_perf_counter() - t0));

    int result = 0;
    if (!failure) {
        if (side.stereo_publish(attempt, cycle0, notes.view)) {
            ++st.pairs;
            st.last_pair_id = attempt;
            st.last_guest_cycle = cycle0;
            result = 1;
        } else {
            failure = "pair_publish";
        }
    }
    if (!result) {
        ++st.failed;
        st.last_failure = failure;
        st.last_failed_eye = st.last_eye;
        st.last_failed_reason = failure;
        st.last_failed_attempt = attempt;
        st.retained_pair_id = st.last_pair_id;
        side.stereo_stage_reset();
    }
    stereo_shed_policy_note_pair(&policy, now, result, st.last_pair_ms);
    st.avg_pair_ms = stereo_shed_policy_avg_ms(&policy);
    st.last_pair_age_ms = stereo_shed_policy_pair_age_ms(&policy, now);
    st.shedding = policy.shedding;
    if (!result) ++st.stale_frames;
    if (tracing) {
        psx_frame_trace_add(kStagePairTotal, us_saturated(st.last_pair_ms * 1000.0));
        psx_frame_trace_result(result, result ? attempt : 0, result ? -1 : st.last_eye, failure);
        psx_frame_trace_commit();
    }
    s_p.busy = false;
    return result;
}

bool finite_within(double v, double limit) { return std::isfinite(v) && std::fabs(v) <= limit; }

} // namespace

// busy and plan_counter are kept, so plan numbers go on rising across sessions. Clearing key_valid
// makes the next pair restart the policy without counting a reset.
void render_pairs_reset_session() {
    s_p.stats = StereoStats{};
    s_p.stats.last_eye = s_p.stats.last_failed_eye = -1;
    s_p.plan = RenderPassPlanDiag{};
    s_p.cost = RenderPassCostModel{};
    s_p.pass_cost_ticks = 0;
    s_p.key_valid = false;
    s_p.mod_budget_ms = 0;
    s_p.prev_pair_valid = false;
    s_p.stage_marked = 0;
    stereo_shed_policy_init(&s_p.shed);
    stereo_shed_policy_configure_from_env(&s_p.shed);
    s_p.shed_ready = true;
}

} // namespace psx::gl

using namespace psx::gl;

extern "C" {

uint32_t gl_renderer_pass_plan(uint32_t frames, uint32_t offset, uint32_t* phases, uint32_t capacity,
                               uint32_t* wanted) {
    uint32_t scratch = 0;
    if (!wanted) wanted = &scratch;
    *wanted = 0;
    BlendPlanView view{};
    interp_take_plan_view(&view);
    const double pass_costs = static_cast<double>(s_p.pass_cost_ticks);
    // Cleared before any refusal, so the next plan is charged only for passes made after this one.
    s_p.pass_cost_ticks = 0;
    // The negated comparisons refuse NaN as well as zero, which also keeps the division by
    // guest_rate below valid.
    if (capacity == 0 || !phases || render_pass_gl().status(PSX_RT_KIND_PASS) != 0 || view.intervals == 0 ||
        !(view.present_interval > 0) || !(view.next_source > 0) || !(view.guest_rate > 0))
        return 0;
    const uint32_t cap = render_pass_memory_cap(view.capture_w, view.capture_h);
    // One of the passes that memory allows stays out of the plan (cap - 1 below), so a cap of 1
    // leaves nothing to plan.
    if (cap < 2) return 0;
    // Host ticks per guest frame: a 10 MHz counter at a guest rate of 50 gives 200,000, so frames
    // 2 spans 400,000 ticks and offset 1 moves the origin by 200,000.
    const double P = static_cast<double>(psx_host_perf_frequency()) / view.guest_rate;
    const bool sized = view.capture_w == s_p.cost.sample_w && view.capture_h == s_p.cost.sample_h;
    // Idle time of 30,000 ticks plus 10,000 for presenting pairs, minus twice an average present
    // of 5,000, leaves 30,000. The floor of 0 keeps a busy host from yielding negative time.
    const double spare = std::fmax(static_cast<double>(view.idle_wait_ticks + view.pair_present_ticks) -
                                       2.0 * view.present_avg,
                                   0.0);
    RenderPassPlanInput in{};
    in.first_slot = view.next_present;
    in.period = view.present_interval;
    in.origin = view.next_source + offset * P;
    in.interval = frames * P;
    in.cost = sized ? render_pass_cost_estimate(&s_p.cost) : 0;
    in.budget = render_pass_budget(spare, pass_costs, in.interval, switches::kRenderPassBudget.get() / 100.0);
    in.max_passes = cap - 1 < capacity ? cap - 1 : capacity;
    uint32_t n = render_pass_plan_phases(&in, phases, wanted);
    // When the cost model asks for a rewarm, the phases are planned again with a cost of 0, the
    // same value used when no samples exist for this size.
    if (*wanted > 0 && sized && render_pass_cost_note_plan(&s_p.cost)) {
        ++s_p.plan.cost_rewarms;
        in.cost = 0;
        n = render_pass_plan_phases(&in, phases, wanted);
    }
    RenderPassPlanDiag& d = s_p.plan;
    d.idle_ms = ticks_to_ms(static_cast<double>(view.idle_wait_ticks));
    d.pair_present_ms = ticks_to_ms(static_cast<double>(view.pair_present_ticks));
    d.pass_cost_ms = ticks_to_ms(pass_costs);
    d.present_avg2_ms = ticks_to_ms(2.0 * view.present_avg);
    d.spare_ms = ticks_to_ms(spare);
    d.interval_ms = ticks_to_ms(in.interval);
    d.cost_ms = ticks_to_ms(in.cost);
    d.budget_ms = ticks_to_ms(in.budget);
    d.wanted = *wanted;
    d.planned = n;
    if (*wanted > 0 && n == 0 && !(in.budget > 0)) ++d.starved;
    return n;
}

void gl_renderer_pass_plan_diag(RenderPassPlanDiag* out) {
    if (out) *out = s_p.plan;
}

void render_pass_note_cost_sample(uint64_t ticks, int allocated, int32_t capture_w, int32_t capture_h) {
    RenderPassCostModel& m = s_p.cost;
    // Timings belong to one capture size, so a new size starts the model afresh; until it matches,
    // the planner uses a cost of 0.
    if (capture_w != m.sample_w || capture_h != m.sample_h) {
        m = RenderPassCostModel{};
        m.sample_w = capture_w;
        m.sample_h = capture_h;
    }
    render_pass_cost_add(&m, allocated, static_cast<double>(ticks));
    s_p.pass_cost_ticks += ticks;
}

double render_pass_current_cost_estimate(void) { return render_pass_cost_estimate(&s_p.cost); }

uint64_t render_pass_plan_counter(void) { return s_p.plan_counter; }

int psx_mod_render_pass_plan(uint32_t frames, uint32_t offset, uint32_t* phases, uint32_t capacity) {
    RenderPassStats& rs = transaction_stats();
    // Withdraws the previous plan first, so a refused call leaves no plan in force.
    set_plan(s_p.plan_counter, false, 0);
    if (offset > 8 || frames == 0 || frames > 8 || !phases || capacity == 0 || transaction_status(PSX_RT_KIND_PASS))
        return 0;
    uint32_t wanted = 0;
    const uint32_t n = gl_renderer_pass_plan(frames, offset, phases, capacity, &wanted);
    rs.wanted += wanted;
    if (n == 0) {
        if (wanted > 0) ++rs.refused;
        return 0;
    }
    ++rs.plans;
    rs.planned += n;
    s_p.plan.plans = rs.plans;
    s_p.plan.frame = g_psx_vblank_cycles ? psx_cycle_count / g_psx_vblank_cycles : 0;
    set_plan(++s_p.plan_counter, true, static_cast<int>(frames));
    return static_cast<int>(n);
}

int psx_mod_render_pass(CPUState* ctx, const RenderPassRequest* req, RenderPassGuestFn cb, void* user) {
    return render_transaction(ctx, req, cb, user, PSX_RT_MODE_PASS);
}

int psx_mod_render_pass_status(void) { return transaction_status(PSX_RT_KIND_PASS); }

int psx_mod_set_render_pass_netplay(int on) {
    set_render_pass_netplay(on != 0);
    return 1;
}

int render_pass_netplay_enabled(void) { return render_pass_netplay() ? 1 : 0; }

int psx_mod_set_render_pass_flip(int shown) {
    if (shown != 0 && shown != 1) return 0;
    render_pass_gl().pass_set_flip_shown(shown);
    return 1;
}

int psx_mod_render_local_view(CPUState* ctx, const RenderPassRequest* req, RenderPassGuestFn cb, void* user) {
    // size is tested before the rectangle is read. No transaction runs on this path, so the
    // refusal is counted and described here.
    if (!req || req->size < sizeof(RenderPassRequest) || req->x + req->w > 1024 || req->y + req->h > 512) {
        RenderPassStats& rs = transaction_stats();
        ++rs.local_attempts;
        ++rs.argument_refused;
        RenderPassAttempt refused = current_attempt();
        refused.reason = "arguments";
        refused.status = static_cast<uint32_t>(transaction_status(PSX_RT_KIND_LOCAL_VIEW));
        rs.last_failure = refused;
        return 0;
    }
    RenderPassRequest view = *req;
    view.argument = 0;
    return render_transaction(ctx, &view, cb, user, PSX_RT_MODE_LOCAL_VIEW);
}

int psx_mod_render_local_view_status(void) { return transaction_status(PSX_RT_KIND_LOCAL_VIEW); }

int psx_mod_render_stereo(CPUState* ctx, const RenderPassRequest* req, RenderPairDrawFn cb, void* user) {
    return render_pair(ctx, req, cb, user, 0);
}

int psx_mod_render_local_pair(CPUState* ctx, const RenderPassRequest* req, RenderPairDrawFn cb, void* user) {
    return render_pair(ctx, req, cb, user, 1);
}

int psx_mod_render_stereo_status(void) {
    // busy wins over the transaction status, so a query from inside an eye callback gets
    // PSX_RT_BUSY.
    return s_p.busy ? PSX_RT_BUSY : transaction_status(PSX_RT_KIND_STEREO);
}

// destination takes both eyes as 4-byte RGBA, hence w * h * 8: 320 by 240 needs 614,400 bytes. The
// product is 64-bit, so large sizes do not wrap at 32 bits. Unlike render_pair, this publishes
// nothing and never sheds.
int psx_mod_render_capture_rgba_pair(CPUState* ctx, const RenderPassRequest* req, RenderPassGuestFn cb,
                                     void* left_user, void* right_user, uint8_t* destination, uint64_t length) {
    if (!ctx || !req || !cb || !left_user || !right_user || !destination || s_p.busy ||
        req->size < sizeof(RenderPassRequest) || !req->w || !req->h || req->x + req->w > 1024 ||
        req->y + req->h > 512 || length < uint64_t{req->w} * req->h * 8u ||
        transaction_status(PSX_RT_KIND_STEREO))
        return 0;
    if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
    const uint64_t t0 = psx_host_perf_counter();
    s_p.busy = true;
    set_plan_number(++s_p.plan_counter);
    const RenderPassGlSide& side = render_pass_gl();
    side.stereo_stage_reset();
    RenderPassRequest eye_req = *req;
    eye_req.argument = 0;
    set_capture_pair(true);
    set_pair_baseline_valid(false);
    const uint64_t cycle0 = psx_cycle_count, stores0 = g_guest_store_count;
    const int left = render_transaction(ctx, &eye_req, cb, left_user, PSX_RT_MODE_STEREO_LEFT);
    // Where render_pair gives up when the counts move, this withdraws the baseline and still
    // renders the right eye.
    if (psx_cycle_count != cycle0 || g_guest_store_count != stores0) set_pair_baseline_valid(false);
    const int right = left ? render_transaction(ctx, &eye_req, cb, right_user, PSX_RT_MODE_STEREO_RIGHT) : 0;
    set_capture_pair(false);
    const uint64_t t_eyes = psx_host_perf_counter();
    psx_frame_trace_add(kStageHudDraw, static_cast<uint32_t>(trace_ticks_to_us(t_eyes - t0)));
    int result = 0;
    if (left && right) result = side.stereo_stage_readback_pair(req->w, req->h, destination) ? 1 : 0;
    const uint64_t t_read = psx_host_perf_counter();
    psx_frame_trace_add(kStageHudReadback, static_cast<uint32_t>(trace_ticks_to_us(t_read - t_eyes)));
    side.stereo_stage_reset();
    s_p.busy = false;
    psx_frame_trace_add(kStageHudCapture, static_cast<uint32_t>(trace_ticks_to_us(psx_host_perf_counter() - t0)));
    return result;
}

int psx_mod_set_stereo_presentation(int mode) {
    if (mode != 0 && mode != 1) return 0;
    return render_pass_gl().stereo_set_presentation(mode);
}

int psx_mod_set_local_pair_presentation(int on) { return render_pass_gl().local_pair_set_presentation(on); }

double psx_mod_stereo_set_budget_ms(double ms) {
    // Accepts values strictly between 0 and 1000 and stores 0, meaning no override, for the rest,
    // NaN included. The return value is what was kept.
    s_p.mod_budget_ms = ms > 0 && ms < 1000 ? ms : 0;
    return s_p.mod_budget_ms;
}

void psx_mod_stereo_reset_budget(void) {
    stereo_shed_policy_reset(&shed());
    s_p.key_valid = false;
    s_p.mod_budget_ms = 0;
    ++s_p.stats.budget_resets;
}

// The first positive value wins: the switch, then the mod's budget, then a computed one.
// budget_source records the choice as 2, 1 or 0.
double shed_budget_ms(uint32_t frames) {
    double ms = switches::kStereoShedBudgetMs.get();
    uint32_t source = 2;
    if (!(ms > 0)) {
        ms = s_p.mod_budget_ms;
        source = 1;
    }
    if (!(ms > 0)) {
        // 33868.8 is the number of CPU cycles in a millisecond at 33.8688 MHz. With 564,480 cycles
        // per vblank, two frames last 33.33 ms, and 80 percent of that gives a budget of 26.67 ms.
        ms = frames * static_cast<double>(g_psx_vblank_cycles) / 33868.8 * 0.8;
        source = 0;
    }
    s_p.stats.budget_ms = ms;
    s_p.stats.budget_source = source;
    return ms;
}

StereoStats* render_stereo_get_stats(StereoStats* out) {
    if (!out) return nullptr;
    *out = s_p.stats;
    const RenderPassEyeNotes& notes = eye_notes();
    out->checkpoint_saves = notes.checkpoint_saves;
    out->checkpoint_reuses = notes.checkpoint_reuses;
    out->checkpoint_ram_bytes = notes.checkpoint_ram_bytes;
    for (int e = 0; e < 2; ++e) {
        out->eye_cycles[e] = notes.start_cycle[e];
        out->eye_hashes[e] = notes.start_hash[e];
        std::memcpy(out->eye_view[e], notes.view[e], sizeof out->eye_view[e]);
    }
    return out;
}

int render_pass_stereo_pair_fresh(uint64_t published_cycle, uint64_t current_cycle, uint32_t cycles_per_vblank) {
    // The first test guards the unsigned subtraction, which would wrap for a pair newer than
    // current_cycle. The limit is inclusive: at 564,480 cycles per vblank a pair stays fresh for
    // 13,547,520 cycles.
    return published_cycle <= current_cycle && current_cycle - published_cycle <= uint64_t{24} * cycles_per_vblank;
}

uint64_t trace_ticks_to_us(uint64_t ticks) {
    static uint64_t cached_frequency = 0;
    static double factor = 1;
    const uint64_t f = psx_host_perf_frequency();
    // The factor is recomputed only when the frequency changes. At 10 MHz it is 0.1, so 25,000
    // ticks give 2,500 microseconds; a frequency of 0 leaves ticks unscaled.
    if (f != cached_frequency) {
        cached_frequency = f;
        factor = f ? 1000000.0 / static_cast<double>(f) : 1;
    }
    return static_cast<uint64_t>(static_cast<double>(ticks) * factor);
}

int render_pose_valid(const void* raw) {
    if (!raw) return 0;
    GteRenderPose pose;
    std::memcpy(&pose, raw, sizeof pose);
    if (pose.enabled < static_cast<int32_t>(sizeof(GteRenderPose))) return 0; // the size word
    if ((pose.projective != 0 && pose.projective != 1) || (pose.double_transform != 0 && pose.double_transform != 1))
        return 0;
    if ((pose.reference_h & 0xFFFFu) != 0) return 0;
    // 4096 is 1.0 in the GTE's fixed-point format with 12 fraction bits, so each element must lie
    // between -1.0 and 1.0.
    for (int32_t m : pose.matrix)
        if (m < -4096 || m > 4096) return 0;
    for (int32_t t : pose.view)
        if (t < -65536 || t > 65536) return 0;
    if (pose.projective && (pose.focal_x < 1 || pose.focal_y < 1)) return 0;
    // The double fields are examined only when the flag says they are in use; NaN and infinities
    // are then refused along with large values.
    if (pose.double_transform) {
        for (double m : pose.double_matrix)
            if (!finite_within(m, 1.001)) return 0;
        for (double t : pose.double_translation)
            if (!finite_within(t, 65536.0)) return 0;
    }
    return 1;
}

int psx_mod_render_view(const void* pose) {
    // A pose is accepted only while a render pass is active; checkpoint_restore later puts back
    // the one that was saved.
    if (!g_psx_render_pass_active || !render_pose_valid(pose)) return 0;
    GteRenderPose accepted;
    std::memcpy(&accepted, pose, sizeof accepted);
    gte_render_pose_set(&accepted);
    return 1;
}

int psx_mod_render_view_offset(int32_t x, int32_t y, int32_t z) {
    if (!g_psx_render_pass_active) return 0;
    const GteRenderView view{x, y, z};
    gte_render_view_set(&view);
    return 1;
}

int psx_mod_run_guest_span(CPUState* ctx, uint32_t start, uint32_t end) {
    if (!g_psx_render_pass_active) return 0;
    RenderPassStats& rs = transaction_stats();
    if (dirty_ram_run_span(ctx, start, end, 1000000)) {
        ++rs.spans;
        return 1;
    }
    ++rs.span_failures;
    return 0;
}

void psx_mod_frame_trace_note(const char* text) {
    psx_frame_trace_note(text);
    psx_frame_trace_flag(PSX_FT_SCENE);
}

void psx_mod_frame_trace_stage_begin(uint32_t stage) {
    // Ignored unless an eye is being traced. A second begin for the same stage replaces its start
    // time.
    if (stage >= PSX_FRAME_TRACE_STAGES || traced_eye() < 0) return;
    s_p.stage_marked |= 1u << stage;
    s_p.stage_begin[stage] = psx_host_perf_counter();
}

void psx_mod_frame_trace_stage_end(uint32_t stage) {
    // An end without a begin is dropped, and the mark is then cleared so that a repeated end adds
    // nothing.
    if (stage >= PSX_FRAME_TRACE_STAGES || traced_eye() < 0 || !(s_p.stage_marked & (1u << stage))) return;
    s_p.stage_marked &= ~(1u << stage);
    const uint64_t us = trace_ticks_to_us(psx_host_perf_counter() - s_p.stage_begin[stage]);
    psx_frame_trace_add(stage, us > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(us));
}

} // extern "C"
