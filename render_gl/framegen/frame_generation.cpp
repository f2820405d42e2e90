/*
 * Decides at each present whether generated frames can go before the real one, and keeps the
 * costs, trips and counters behind that decision. fg_present_plan is the centre: a repeated buffer
 * ends early, while a new flip closes the current record, updates the safety state, chooses a
 * frame count from the time budget, fits the camera and hands a plan to the sequence. Late guest
 * frames, reset requests and holds arrive as atomics that a later present picks up, so their
 * senders never touch the records. Measured costs come back through fg_cost_sample and shape the
 * next plan.
 */
#include "render_gl/framegen/frame_generation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "gpu/seams/render_gl.h"
#include "render_gl/framegen/fg_camera_fit.h"
#include "render_gl/framegen/fg_gpu_timing.h"
#include "render_gl/framegen/fg_planning.h"
#include "render_gl/framegen/fg_records.h"
#include "render_gl/framegen/fg_replay.h"
#include "render_gl/framegen/fg_reproject.h"
#include "render_gl/framegen/fg_sequence.h"
#include "render_gl/framegen/fg_surfaces.h"
#include "render_gl/context/gl_entry.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/present/gl_swap_parts.h"
#include "render_gl/context/gl_window.h"
#include "render_gl/context/render_gl_switches.h"
#include "render_gl/thread/render_thread.h"
#include "render_gl/thread/rt_backend.h"
#include "render_gl/thread/rt_costs.h"
#include "render_gl/thread/rt_executor.h"
#include "render_gl/wide/wide_surfaces.h"

namespace psx::gl {

namespace {

constexpr double kShare = 0.85;
constexpr double kDefaultVblankHz = 59.94;
// Lateness and queue pressure count against generation only if a generated frame was shown within
// this many seconds.
constexpr double kRecentS = 0.5;

// Settings.
std::atomic<uint32_t> s_enabled{0};
uint32_t s_forced = 0;
uint32_t s_method = 0;

// Rates, written by the host frame.
std::atomic<double> s_refresh_hz{0};
std::atomic<double> s_vblank_hz{0};
std::atomic<int> s_flip_vblanks{1};

// Holds and the late guest.
std::atomic<uint64_t> s_hold_until{0};
// Handed over by exchange: the setter may run at any time, and s_last_hold changes only when a new
// flip takes the pointer. The text must therefore outlive the call, as string literals do.
std::atomic<const char*> s_pending_hold{nullptr};
const char* s_last_hold = nullptr;
std::atomic<int> s_late{0};
FgPace s_pace{};
std::atomic<int> s_reset_requested{0};

// Safety records, made at first use.
FgBreaker s_breaker{};
// The method the breaker was set up for; -1 forces the first setup.
int s_breaker_method = -1;
FgCostModel s_cost{};
bool s_cost_ready = false;
FgCeiling s_ceiling{};
bool s_ceiling_ready = false;

// Display history.
bool s_have_prev = false;
int s_prev_x = 0, s_prev_y = 0;
// Presents since the last flip, repeats included; start_new_flip turns it into the flip's length
// in vblanks.
int s_since_flip = 0;

// Counters.
std::atomic<uint64_t> s_generated{0}, s_real{0};
// s_np splits s_not_planned by cause: breaker, behind, hold, or no count that fits.
uint64_t s_flips = 0, s_dups = 0, s_flushed = 0, s_not_planned = 0, s_np[4] = {};
int s_last_n = 0, s_slots = 0;
uint64_t s_rejected = 0, s_accepted = 0;
const char* s_reject_why = nullptr;
char s_noplan_why[96] = "";
uint32_t s_trips_late = 0, s_trips_backed_up = 0, s_trips_behind = 0;
uint64_t s_ignored_late = 0, s_ignored_bp = 0, s_skip_unplaced = 0, s_reproject_fallback = 0;
uint64_t s_end_ahead = 0, s_end_bp = 0, s_end_phase = 0;
double s_budget = 0, s_match_ms = 0;
double s_gen_cpu_ms = 0, s_gen_gpu_ms = 0;
std::atomic<double> s_published_estimate{0};
std::atomic<uint64_t> s_last_generated_ns{0}; // 0: never
// The queue's total waiting time at the previous flip; the difference to the current total is the
// wait of one flip.
uint64_t s_prev_blocked_ns = 0;
bool s_have_blocked = false;

// Cost totals, read under a sequence counter.
std::atomic<uint32_t> s_cost_seq{0};
std::atomic<uint64_t> s_cost_samples{0}, s_cost_total_ns{0};
std::atomic<FgCostObserver> s_cost_observer{nullptr};

// The last fit.
CamFitResult s_fit{};
std::vector<CamVertex> s_vertices;
std::vector<float> s_place_x, s_place_y;
bool s_fit_made = false;

uint64_t ring_now() { return rt_now_ns(); }
uint64_t (*s_clock)() = ring_now;

uint64_t now_ns() { return s_clock(); }
double seconds(uint64_t ns) { return static_cast<double>(ns) / 1e9; }

double vblank_hz() {
    const double v = s_vblank_hz.load(std::memory_order_relaxed);
    return v > 1 ? v : kDefaultVblankHz;
}

// A change of method sets the breaker up afresh with that method's limits, which is why callers
// run this before each use instead of once at start.
void breaker_ready() {
    if (s_breaker_method == static_cast<int>(s_method)) return;
    if (s_method == 1)
        fg_breaker_init(&s_breaker, 0.1, 1, 1);
    else
        fg_breaker_init(&s_breaker, 0.5, 8, 2);
    s_breaker_method = static_cast<int>(s_method);
}
// The model is initialised once and keeps its samples across a method change; only the clamp
// follows the method on every call.
void cost_ready() {
    if (!s_cost_ready) fg_cost_init(&s_cost, 2, 16);
    s_cost_ready = true;
    s_cost.clamp = s_method;
}
void ceiling_ready() {
    if (!s_ceiling_ready) fg_ceiling_init(&s_ceiling, 15, 2);
    s_ceiling_ready = true;
}

// The first letter of the reason picks the counter: "guest late" counts as late, anything else as
// backed up. A new reason starting with g would land in the wrong one. The ceiling is tripped with
// the count of the running sequence, or with the last planned count when none runs.
void trip(const char* reason, double now) {
    breaker_ready();
    if (reason[0] == 'g')
        ++s_trips_late;
    else
        ++s_trips_backed_up;
    fg_breaker_trip(&s_breaker, reason, now);
    ceiling_ready();
    fg_ceiling_trip(&s_ceiling, fg_sequence_active() ? fg_sequence_planned() : s_last_n, now);
}

// Full reset for settings changes. It also drops a pending reset request, which would have nothing
// left to do. Without a previous buffer, the next present counts as a new flip.
void reset_records() {
    fg_records_reset();
    s_have_prev = false;
    s_reset_requested.store(0);
}

// Copies the text, because records_refused passes a local buffer.
void no_plan(const char* why) {
    std::snprintf(s_noplan_why, sizeof s_noplan_why, "%s", why);
    s_last_n = 0;
}

double fit_ms_since(uint64_t start) { return static_cast<double>(now_ns() - start) / 1e6; }

// Steps 17 to 20: the camera fit between the two records and its verdict.
int fit_and_decide(FgFrameRecord* recs, int newer, int older, int n) {
    const uint64_t start = now_ns();
    CamFitParams p;
    fg_cam_defaults(&p);
    p.partial_success = p.small_view_freeze = s_method;
    if (s_method == 1) p.min_inlier_share = 0.3f;
    const FgPrimList* ln = &recs[newer].prims;
    const FgPrimList* lo = &recs[older].prims;
    try {
        // Three vertices per primitive of the longer list, so the buffer is large enough whichever
        // way round the two lists are fitted.
        s_vertices.resize(3 * static_cast<size_t>(std::max(ln->count, lo->count)));
    } catch (const std::bad_alloc&) {
        s_last_n = 0;
        return -1;
    }
    int b = newer;
    bool ok = false;
    // Method 0 first tries to place the older record and keeps that fit only if the view with the
    // most sources has a positive z shift. Otherwise the lists are swapped below and the newer
    // record is placed, with results going to the same s_fit and s_vertices.
    if (s_method == 0) {
        ok = fg_cam_fit(ln, lo, &p, &s_fit, s_vertices.data()) != 0;
        if (ok) {
            uint32_t best = 0;
            for (uint32_t v = 1; v < s_fit.views; ++v)
                if (s_fit.view[v].sources > s_fit.view[best].sources) best = v;
            // The camera moved forward from the older frame: keep placing the older one.
            ok = s_fit.view[best].t[2] > 0;
        }
        if (ok) b = older;
    }
    if (!ok) ok = fg_cam_fit(lo, ln, &p, &s_fit, s_vertices.data()) != 0;
    s_fit_made = true;
    const FgFrameRecord& rb = recs[b];
    if (rb.wide) {
        const float width = static_cast<float>(rb.display[2]);
        for (uint32_t v = 0; v < s_fit.views; ++v) {
            float* r = s_fit.view[v].rect;
            // Only a view spanning the full display width is widened into the margins; smaller
            // views keep their edges. With width 320 and margin 53, a view from 0 to 319 becomes
            // -53 to 372.
            if (r[0] <= 0 && r[2] >= width - 1) {
                r[0] -= static_cast<float>(rb.wide_margin);
                r[2] += static_cast<float>(rb.wide_margin);
            }
        }
    }
    s_match_ms = fit_ms_since(start);
    if (ok) {
        try {
            s_place_x.resize(3 * static_cast<size_t>(rb.prims.count));
            s_place_y.resize(3 * static_cast<size_t>(rb.prims.count));
            // A trial placement at the phase of the first generated frame: n = 3 gives 1/4. If it
            // has to clamp, the verdict is withdrawn even though the fit itself succeeded.
            fg_cam_place(&rb.prims, &s_fit, s_vertices.data(), s_place_x.data(), s_place_y.data(), nullptr,
                         1.0 / (n + 1));
            if (s_fit.clamped) {
                s_fit.verdict = 0;
                s_fit.why = "camera passes through geometry";
            }
        } catch (const std::bad_alloc&) {
            // No placement check: the fit's verdict stands.
        }
    }
    // Forced generation goes on in spite of a bad verdict; the reason is then not recorded and the
    // fit counts as accepted.
    if (!s_fit.verdict && !s_forced) {
        ++s_rejected;
        s_reject_why = s_fit.why;
        s_last_n = 0;
        return -1;
    }
    ++s_accepted;
    return b;
}

void collected(double cpu_s, double gpu_s) { fg_cost_sample(cpu_s, gpu_s); }

// Where the present shows from and how; a wide present takes its width from the wide setup.
struct PresentRect {
    int rect[4];
    int linear = 0, fit43 = 0;
};

// The payload must hold a full header; it is copied out, as a byte pointer promises no alignment.
// The two present kinds order their values differently: the plain one has x, y, width, height,
// linear, fit43, the wide one x, y, height, linear. A wide width of 426 with margins of 53 leaves
// 320, and a result below 1 falls back to 320.
PresentRect read_present_rect(const uint8_t* payload, bool wide) {
    PresentPayloadHeader head;
    std::memcpy(&head, payload, sizeof head);
    PresentRect p;
    if (!wide) {
        std::copy(head.values, head.values + 4, p.rect);
        p.linear = head.values[4];
        p.fit43 = head.values[5];
    } else {
        const int w = s_wide_cfg.width - 2 * s_wide_cfg.margin;
        p.rect[0] = head.values[0];
        p.rect[1] = head.values[1];
        p.rect[2] = w < 1 ? 320 : w;
        p.rect[3] = head.values[2];
        p.linear = head.values[3];
    }
    return p;
}

void apply_requested_reset() {
    // The exchange consumes the request, so several requests before one present cause a single
    // reset. Forgetting the previous buffer makes this present a new flip even if it shows the
    // same address.
    if (s_reset_requested.exchange(0)) {
        fg_records_invalidate_closed();
        fg_records_mark_drop();
        s_have_prev = false;
    }
}

// Finds the display table entry for this rect, or adds one, dropping the oldest when full.
void note_display(const int rect[4]) {
    FgDisplayTable& table = fg_displays();
    int entry = -1;
    for (int i = 0; i < table.count && entry < 0; ++i)
        if (std::equal(rect, rect + 4, table.rect[i])) entry = i;
    // Same origin but another size: the entry is updated in place, so one buffer never takes two
    // slots and its index stays the same.
    for (int i = 0; i < table.count && entry < 0; ++i)
        if (table.rect[i][0] == rect[0] && table.rect[i][1] == rect[1]) {
            std::copy(rect, rect + 4, table.rect[i]);
            entry = i;
        }
    if (entry < 0) {
        if (table.count == kFgDisplays) {
            std::memmove(table.rect[0], table.rect[1], sizeof(table.rect[0]) * (kFgDisplays - 1));
            --table.count;
            // Dropping the first entry moves the others down by one, so an index remembered as the
            // current view would now name a different buffer.
            fg_clear_current_view();
        }
        std::copy(rect, rect + 4, table.rect[table.count++]);
    }
}

void start_new_flip(const int rect[4]) {
    ++s_since_flip;
    // A sequence still running belongs to the previous flip and must end before its records are
    // rotated below.
    fg_sequence_flush();
    ++s_flips;
    // Each repeat adds one and so does the flip itself: a buffer presented once and repeated twice
    // gives 3. The value is capped at 4, and after a reset it is 1 because the earlier count means
    // nothing.
    s_flip_vblanks.store(s_have_prev ? std::min(s_since_flip, 4) : 1);
    s_since_flip = 0;
    s_have_prev = true;
    s_prev_x = rect[0];
    s_prev_y = rect[1];
    const FgDisplayTable& table = fg_displays();
    const int view = fg_current_view();
    if (view >= 0 && view < table.count && table.rect[view][0] == rect[0] && table.rect[view][1] == rect[1]) {
        fg_rotate();
        // The next draw restarts the record for whichever buffer it goes to; closing the
        // empty record here again when that draw changes the view would pair a frame with
        // nothing.
        fg_clear_current_view();
    }
}

// Stamps the newer record with this present's look when the record is this buffer's.
bool claim_newer_record(FgFrameRecord* recs, int newer, const PresentRect& p, bool wide) {
    const bool ours = newer < 0 || !recs[newer].valid ||
                      (recs[newer].display[0] == p.rect[0] && recs[newer].display[1] == p.rect[1]);
    if (ours && newer >= 0) {
        recs[newer].wide = wide ? 1 : 0;
        recs[newer].linear = p.linear;
        recs[newer].fit43 = p.fit43;
    }
    return ours;
}

// Both trip the breaker only while frames were generated lately; otherwise the event is just counted.
void watch_for_late_guest(bool recent, double now) {
    // The flag is cleared even when the event is ignored, so an old lateness cannot trip the
    // breaker after generation resumes.
    if (s_late.exchange(0)) {
        if (!recent)
            ++s_ignored_late;
        else
            trip("guest late", now);
    }
}

void watch_for_backed_up_queue(bool recent, double now, int flips) {
    RenderThreadStats st{};
    rt_get_stats(&st);
    const uint64_t waited = st.backpressure_ns + st.ring_full_ns;
    // The first call has nothing to compare with, and a total that went backwards would wrap when
    // subtracted; both count as no wait.
    const double blocked = s_have_blocked && waited >= s_prev_blocked_ns ? seconds(waited - s_prev_blocked_ns) : 0;
    s_prev_blocked_ns = waited;
    s_have_blocked = true;
    // A quarter of the flip's period: for two vblanks at 59.94 Hz, about 8.3 ms. Shorter waits are
    // counted but never trip.
    const double limit = (flips / 4.0) / vblank_hz();
    if (blocked > limit) {
        if (recent)
            trip("queue backed up", now);
        else
            ++s_ignored_bp;
    } else if (blocked > 0) {
        ++s_ignored_bp;
    }
}

// Names why the two records cannot be paired, or returns false when they can.
bool records_refused(const FgFrameRecord* recs, bool ours, int older, int newer) {
    if (!ours) return no_plan("newer list is another buffer"), true;
    if (older < 0 || !recs[older].valid) return no_plan("older list invalid"), true;
    if (newer < 0 || !recs[newer].valid) return no_plan("newer list invalid"), true;
    const FgFrameRecord& ro = recs[older];
    const FgFrameRecord& rn = recs[newer];
    if (ro.display[2] != rn.display[2] || ro.display[3] != rn.display[3]) {
        char why[96];
        std::snprintf(why, sizeof why, "display size changed %dx%d@%d,%d -> %dx%d@%d,%d", ro.display[2], ro.display[3],
                      ro.display[0], ro.display[1], rn.display[2], rn.display[3], rn.display[0], rn.display[1]);
        return no_plan(why), true;
    }
    if (ro.wide_width != rn.wide_width) return no_plan("wide width changed"), true;
    if (ro.scale == 0) return no_plan("no scale"), true;
    s_noplan_why[0] = '\0';
    return false;
}

// How many frames to generate this flip; 0 when none fit or generation is held back.
int choose_frame_count(bool behind, uint64_t arrival, uint64_t held_until, double now, double period,
                       double refresh, double swap, double real, int flips) {
    // Forcing skips the breaker, hold, ceiling and cost checks. One slot is left for the real
    // frame, so 4 slots give 3 generated frames, and at least one is always asked for.
    if (s_forced) return std::max(s_slots - 1, 1);
    // Steps 15 and 16.
    const bool breaker_ok = fg_breaker_open(&s_breaker, now) != 0;
    const bool hold_over = arrival >= held_until;
    int n = 0;
    if (breaker_ok && !behind && hold_over) {
        const double e = fg_cost_estimate(&s_cost, now, s_budget);
        s_published_estimate.store(e);
        const double rate = fg_plan_hz(period, refresh);
        // Each generated frame also needs its own swap. Without an estimate the cost is passed as
        // 0, not as the swap time alone.
        const double cost = e > 0 ? e + swap : 0;
        ceiling_ready();
        const int max = fg_ceiling_get(&s_ceiling, now);
        n = fg_plan(max, period, rate, swap + real * flips, cost, kShare);
    }
    if (n == 0) {
        ++s_not_planned;
        // Causes are tested in this order and only the first is counted, so the four entries add
        // up to s_not_planned.
        ++s_np[!breaker_ok ? 0 : behind ? 1 : !hold_over ? 2 : 3];
    }
    return n;
}

} // namespace

// Returns true when the caller should show the real frame now, and false when a sequence holds it
// and will show it later. The steps depend on their order: the flip must be closed before the
// records are read, and its length known before period and budget are worked out.
bool fg_present_plan(int op, const uint8_t* payload, uint32_t payload_len, bool behind) {
    // Step 1.
    const uint64_t arrival = now_ns();
    const bool wide = op == kRtPresentWide;
    const PresentRect p = read_present_rect(payload, wide);
    const int* rect = p.rect;
    // Step 2.
    apply_requested_reset();
    // Step 3.
    note_display(rect);
    // Step 4: the same buffer again.
    if (s_have_prev && s_prev_x == rect[0] && s_prev_y == rect[1]) {
        ++s_dups;
        ++s_since_flip;
        // During a sequence the held frame stands for this buffer.
        return !fg_sequence_active();
    }
    // Step 5: a new flip.
    start_new_flip(rect);
    // Step 6.
    FgFrameRecord* recs = fg_records();
    const int newer = fg_newer_index(), older = fg_older_index();
    const bool ours = claim_newer_record(recs, newer, p, wide);
    // Step 7.
    const double now = seconds(arrival);
    const uint64_t last_gen = s_last_generated_ns.load();
    // Zero means no frame was ever generated and is tested first, so a small clock value does not
    // look recent.
    const bool recent = last_gen && arrival - last_gen < static_cast<uint64_t>(kRecentS * 1e9);
    watch_for_late_guest(recent, now);
    // Step 8.
    if (const char* pending = s_pending_hold.exchange(nullptr)) s_last_hold = pending;
    const uint64_t held_until = s_hold_until.load();
    const int flips = s_flip_vblanks.load();
    watch_for_backed_up_queue(recent, now, flips);
    // Step 9.
    if (behind && recent) {
        // Falling behind lowers only the ceiling; the breaker is left alone.
        ++s_trips_behind;
        ceiling_ready();
        fg_ceiling_trip(&s_ceiling, fg_sequence_active() ? fg_sequence_planned() : s_last_n, now);
    }
    // Step 10.
    breaker_ready();
    cost_ready();
    const double period = flips / vblank_hz();
    const double refresh = s_refresh_hz.load();
    s_slots = fg_slots(period, refresh);
    const double swap = swap_seconds_average();
    const double real = rtc_real_frame_avg_s();
    // What the period leaves for generating, after the real frame's work and swap and one more
    // swap. With a 33.37 ms period, 0.5 ms swaps, 5 ms real frames and two vblanks: 28.36 - 10.5 -
    // 0.5 = 17.36 ms. The result can be negative on a loaded machine.
    s_budget = kShare * period - (swap + real * flips) - swap;
    // Step 11: finished GPU timings of earlier generated frames, never waited for.
    fg_timing_collect(collected);
    // Step 12.
    if (records_refused(recs, ours, older, newer)) return true;
    // Step 13.
    if (s_gl_ready && !s_hiw_mode) fg_surfaces_ensure(static_cast<int>(recs[newer].wide));
    const int n = choose_frame_count(behind, arrival, held_until, now, period, refresh, swap, real, flips);
    s_last_n = n;
    if (n == 0) return true;
    // Read before the fit, so pressure that builds up while the fit runs shows as a change from
    // this number.
    const uint64_t bp = rt_backpressure_events();
    const int placed = fit_and_decide(recs, newer, older, n);
    if (placed < 0) return true;
    // Step 20: the sequence shows this present's frame after the generated ones.
    FgSequencePlan plan;
    plan.n = n;
    plan.older = older;
    plan.newer = newer;
    plan.placed = placed;
    plan.arrival_ns = arrival;
    plan.period_s = period;
    plan.refresh_hz = refresh;
    plan.backpressure = bp;
    fg_sequence_start(plan, op, payload, payload_len);
    return false;
}

// Only raises a flag; the next new flip judges it, because the breaker is not protected against
// other threads. Until a vblank rate above 1 is known there is no frame length to measure against,
// and nothing is noted.
void fg_note_guest_frame() {
    if (!s_enabled.load()) return;
    const double v = s_vblank_hz.load();
    if (!(v > 1)) return;
    if (fg_pace_note(&s_pace, seconds(now_ns()), 1 / v, 2 / v)) s_late.store(1);
}

void fg_request_reset() {
    if (s_enabled.load()) s_reset_requested.store(1);
}

uint64_t fg_plans_accepted() { return s_accepted; }

void fg_set_cost_observer(FgCostObserver o) { s_cost_observer.store(o); }

// The slower of CPU and GPU time is the sample, since the two may overlap and adding them would
// count time twice.
void fg_cost_sample(double cpu_s, double gpu_s) {
    if (const FgCostObserver o = s_cost_observer.load()) o(cpu_s, gpu_s);
    cost_ready();
    const double sample = std::max(gpu_s, cpu_s);
    fg_cost_add(&s_cost, sample, s_budget);
    s_published_estimate.store(s_cost.estimate);
    // The counter is odd while the two totals change and even again afterwards, which lets a
    // reader detect a half-done update. This works for one writer at a time. A negative sample
    // adds 0, as it could not be converted to unsigned.
    s_cost_seq.fetch_add(1);
    s_cost_samples.fetch_add(1);
    s_cost_total_ns.fetch_add(static_cast<uint64_t>(std::max(sample, 0.0) * 1e9));
    s_cost_seq.fetch_add(1);
    s_gen_cpu_ms = cpu_s * 1e3;
    s_gen_gpu_ms = gpu_s * 1e3;
}

uint64_t fg_hold_until_ns() { return s_hold_until.load(); }
void fg_set_clock(uint64_t (*clock)()) { s_clock = clock ? clock : ring_now; }
uint64_t fg_now_ns() { return now_ns(); }

bool fg_forced_on() { return s_forced != 0; }
int fg_method_now() { return static_cast<int>(s_method); }
void fg_note_generated(uint64_t now) {
    s_generated.fetch_add(1);
    // Time 0 is stored as 1, because 0 stands for never.
    s_last_generated_ns.store(now ? now : 1);
}
void fg_note_real() { s_real.fetch_add(1); }
void fg_note_end(FgEnd why) {
    switch (why) {
        case kFgEndFlushed: ++s_flushed; break;
        case kFgEndAhead: ++s_end_ahead; break;
        case kFgEndBackpressure: ++s_end_bp; break;
        case kFgEndPhase: ++s_end_phase; break;
    }
}
void fg_note_behind(int n, uint64_t now) {
    ++s_trips_behind;
    ceiling_ready();
    fg_ceiling_trip(&s_ceiling, n, seconds(now));
}
uint64_t fg_last_generated_ns() { return s_last_generated_ns.load(); }
void fg_cost_cold_samples(int n) {
    cost_ready();
    fg_cost_cold(&s_cost, n);
}
void fg_note_skip_unplaced() { ++s_skip_unplaced; }
void fg_note_reproject_fallback() { ++s_reproject_fallback; }
uint64_t fg_flips() { return s_flips; }
uint64_t fg_real_frame_counter() { return s_real.load(); }

void fg_fit_state(CamFitResult** result, const CamVertex** vertices, uint32_t* room) {
    *result = s_fit_made ? &s_fit : nullptr;
    *vertices = s_vertices.empty() ? nullptr : s_vertices.data();
    *room = static_cast<uint32_t>(s_vertices.size());
}

} // namespace psx::gl

using namespace psx::gl;

extern "C" {

void gl_renderer_set_frame_generation(int on) {
    gl_entry("frame_generation");
    s_enabled.store(on ? 1 : 0);
    s_forced = switches::kFrameGenForce.get() ? 1 : 0;
    // Deleting GL objects needs a context, so without one only the records are reset. The sequence
    // goes first, before the reprojection state it may draw with.
    if (!on && gl_context_exists()) {
        fg_sequence_release();
        rp_free();
    }
    reset_records();
}

int gl_renderer_frame_generation(void) { return static_cast<int>(s_enabled.load()); }

void gl_renderer_set_frame_generation_method(int method) {
    gl_entry("frame_generation_method");
    const uint32_t m = method == 1 ? 1 : 0;
    // Setting the same method again must not throw away the records, so it returns before the
    // reset.
    if (m == s_method) return;
    if (s_method == 1) rp_free();
    s_method = m;
    reset_records();
}

int gl_renderer_frame_generation_method(void) { return s_method == 1 ? 1 : 0; }

void gl_renderer_frame_gen_configure(double refresh_hz, double vblank_hz) {
    s_refresh_hz.store(refresh_hz);
    // An unusable rate leaves the previous one in force, while the refresh rate is stored as given
    // and can be set to 0 for unknown.
    if (vblank_hz > 1) s_vblank_hz.store(vblank_hz);
}

void gl_renderer_frame_gen_hold(int kind, double secs) {
    if (!s_enabled.load() || (kind == 1 && s_method == 1)) return;
    s_pending_hold.store(kind == 1 ? "dynres over budget" : "dynres stepped down");
    // Method 1 shortens holds to at most 50 ms. A length of zero or less becomes 100 ms under both
    // methods.
    if (s_method == 1) secs = std::min(secs, 0.05);
    const double length = secs <= 0 ? 0.1 : secs;
    const uint64_t end = now_ns() + static_cast<uint64_t>(length * 1e9);
    uint64_t cur = s_hold_until.load();
    // A hold can only be extended: a failed exchange reloads cur, and the loop stops once a later
    // end is already stored.
    while (cur < end && !s_hold_until.compare_exchange_weak(cur, end)) {
    }
}

int gl_renderer_fg_source(const uint32_t* ids, const int32_t* view, const int32_t* h, const int32_t* xs,
                          const int32_t* ys) {
    if (!s_enabled.load() || !rth_record_mode()) return 0;
    // Word layout: 0 to 2 ids, 3 to 8 the x and y pairs, 9 to 17 the view, 18 to 20 h. The reader
    // of the record must use the same order, and the record size must cover all 21 words.
    uint32_t w[kFgSourceBytes / 4];
    for (int k = 0; k < 3; ++k) {
        w[k] = ids[k];
        w[3 + 2 * k] = static_cast<uint32_t>(xs[k]);
        w[4 + 2 * k] = static_cast<uint32_t>(ys[k]);
        w[18 + k] = static_cast<uint32_t>(h[k]);
    }
    for (int i = 0; i < 9; ++i) w[9 + i] = static_cast<uint32_t>(view[i]);
    return rth_rec_ints(kRtFgSource, 0, kFgSourceBytes / 4, w);
}

void gl_renderer_frame_gen_counts(uint64_t* generated, uint64_t* real) {
    if (generated) *generated = s_generated.load();
    if (real) *real = s_real.load();
}

void gl_renderer_frame_gen_costs(uint64_t* generated, uint64_t* samples, uint64_t* total_ns) {
    if (generated) *generated = s_generated.load();
    uint64_t n, total;
    // Retries while an update is under way or if one happened between the reads, so samples and
    // total always belong together. The generated count is read separately and may be slightly
    // older.
    for (;;) {
        const uint32_t before = s_cost_seq.load();
        if (before & 1) continue;
        n = s_cost_samples.load();
        total = s_cost_total_ns.load();
        if (s_cost_seq.load() == before) break;
    }
    if (samples) *samples = n;
    if (total_ns) *total_ns = total;
}

// The share of the period left to real frames once the generated ones are paid for; 1 when
// generation is off or cannot be estimated. With 4 slots, a 33.37 ms period and 4 ms per generated
// frame: (28.36 - 12) / 33.37 = 0.49. The floor of 0.35 keeps a high estimate from starving the
// real frames.
double gl_renderer_frame_gen_real_share(void) {
    if (!s_enabled.load() || !rt_record_mode()) return 1;
    const int flips = s_flip_vblanks.load();
    const double period = flips / vblank_hz();
    const double refresh = s_refresh_hz.load();
    if (flips <= 1 || !(period > 0) || !(refresh > 0)) return 1;
    const int slots = fg_slots(period, refresh);
    const double estimate = s_published_estimate.load();
    const double cost = estimate + swap_seconds_average();
    if (!(estimate > 0) || slots <= 1 || !(cost > 0)) return 1;
    const double s = (kShare * period - cost * (slots - 1)) / period;
    return std::clamp(s, 0.35, 1.0);
}

// Writes the fields without enclosing braces and returns the full length, as snprintf does: a
// result of size or more means the text was cut. A null buffer only measures.
int gl_renderer_frame_gen_json(char* buffer, int size) {
    breaker_ready();
    cost_ready();
    ceiling_ready();
    size_t used = 0;
    int total = 0;
    const size_t cap = buffer && size > 0 ? static_cast<size_t>(size) : 0;
    auto put = [&](const char* format, ...) {
        va_list args;
        va_start(args, format);
        const size_t room = used < cap ? cap - used : 0;
        const int n = std::vsnprintf(room ? buffer + used : nullptr, room, format, args);
        va_end(args);
        if (n < 0) return;
        total += n;
        // Held at the capacity, so once the buffer is full the later calls write nothing and only
        // add to the total.
        used = std::min(cap, used + static_cast<size_t>(n));
    };
    using ull = unsigned long long;
    const uint64_t now = now_ns();
    const double now_s = seconds(now);
    const bool closed = fg_breaker_open(&s_breaker, now_s) != 0;
    const uint64_t hold = s_hold_until.load();
    const CamFitView& v0 = s_fit.view[0];
    const RpStats& rp = rp_stats();
    // Rotation angle from the quaternion's first component. The absolute value is taken because q
    // and -q are the same rotation, and the cap at 1 keeps rounding from giving acos an invalid
    // input. A component of 0.9962 gives about 10 degrees.
    const double angle = s_fit.views ? 2 * std::acos(std::min(std::fabs(v0.q[0]), 1.0)) * 180.0 / M_PI : 0.0;
    const double shift = std::sqrt(v0.t[0] * v0.t[0] + v0.t[1] * v0.t[1] + v0.t[2] * v0.t[2]);
    auto text = [](const char* s) { return s ? s : ""; };
    put("\"enabled\":%d,\"active\":%d,\"forced\":%d,\"generated\":%llu,\"real\":%llu,\"flips\":%llu,\"dups\":%llu,"
        "\"flushed\":%llu,\"not_planned\":%llu,\"last_n\":%d,\"slots\":%d,\"flip_vblanks\":%d,\"refresh_hz\":%.1f,",
        gl_renderer_frame_generation(), s_enabled.load() && s_rt_mode && closed ? 1 : 0, static_cast<int>(s_forced),
        (ull)s_generated.load(), (ull)s_real.load(), (ull)s_flips, (ull)s_dups, (ull)s_flushed, (ull)s_not_planned,
        s_last_n, s_slots, s_flip_vblanks.load(), s_refresh_hz.load());
    put("\"real_ms\":%.3f,\"gen_ms\":%.3f,\"gen_cpu_ms\":%.3f,\"gen_gpu_ms\":%.3f,\"swap_ms\":%.3f,\"match_ms\":%.3f,",
        rtc_real_frame_avg_s() * 1e3, s_published_estimate.load() * 1e3, s_gen_cpu_ms, s_gen_gpu_ms,
        swap_seconds_average() * 1e3, s_match_ms);
    put("\"prims\":%u,\"views\":%u,\"pairs\":%u,\"inliers\":%u,\"src_triangles\":%llu,\"breaker_s\":%.2f,\"trips\":%u,"
        "\"last_trip\":\"%s\",\"held_s\":%.2f,\"last_hold\":\"%s\",\"swaps\":%llu,",
        s_fit.prims, s_fit.views, v0.pairs, v0.inliers, (ull)fg_src_triangles(),
        closed ? 0.0 : s_breaker.open_until - now_s, s_breaker.trips, text(s_breaker.last_reason),
        hold > now ? seconds(hold - now) : 0.0, text(s_last_hold), (ull)swaps_counted());
    put("\"gen_samples\":%u,\"gen_cold\":%u,\"gen_probes\":%u,\"ignored_late\":%llu,\"ignored_bp\":%llu,"
        "\"real_cpu_ms\":%.3f,\"real_gpu_ms\":%.3f,\"ceiling\":%d,\"trips_late\":%u,\"trips_backed_up\":%u,"
        "\"trips_behind\":%u,",
        s_cost.samples, s_cost.cold, s_cost.probes, (ull)s_ignored_late, (ull)s_ignored_bp,
        rtc_real_frame_avg_s() * 1e3, rtc_gpu_avg_s() * 1e3, s_ceiling.current, s_trips_late, s_trips_backed_up,
        s_trips_behind);
    put("\"place_camera\":%u,\"place_object\":%u,\"place_neighbour\":%u,\"place_unchanged\":%u,\"skip_unplaced\":%d,"
        "\"rp_older\":%d,\"pz_scale\":%.4f,\"cam_angle_deg\":%.3f,\"cam_shift\":%.1f,\"clamped\":%u,\"guessed\":%u,"
        "\"verdict_ok\":%u,\"rejected\":%llu,\"reject_why\":\"%s\",\"noplan_why\":\"%s\",",
        s_fit.place_camera, s_fit.place_object, s_fit.place_neighbour, s_fit.place_unchanged, (int)s_skip_unplaced,
        (int)rp.older, (double)rp.pz_scale,
        angle, shift,
        s_fit.clamped, s_fit.guessed, s_fit.verdict, (ull)s_rejected, text(s_reject_why), s_noplan_why);
    put("\"rp_ms\":[%.3f,%.3f,%.3f],\"rp_zn\":%d,\"reprojected\":%d,\"reproject_fallback\":%d,\"reproject\":%d,"
        "\"np\":[%llu,%llu,%llu,%llu],\"end_ahead\":%llu,\"end_bp\":%llu,\"end_phase\":%llu",
        rp.ms[0], rp.ms[1], rp.ms[2], rp.zn, (int)rp.reprojected, (int)s_reproject_fallback, gl_renderer_frame_generation_method(), (ull)s_np[0], (ull)s_np[1], (ull)s_np[2],
        (ull)s_np[3], (ull)s_end_ahead, (ull)s_end_bp, (ull)s_end_phase);
    return total;
}

} // extern "C"
