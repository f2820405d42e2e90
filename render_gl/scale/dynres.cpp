// The two dynamic-resolution controllers. Plain state machines over their records: the
// host feeds one sample per VBlank and applies the level they return.
#include "render_gl/scale/dynres.h"

#include <algorithm>
#include <cstring>

namespace {

// Slack for comparing summed seconds: rounding can leave a sum just short of its limit, which
// would cost one more sample or window.
constexpr double kEps = 1e-9;

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Share s of the load follows the pixel count, the square of the level; the rest stays fixed. With
// s 0.6, going from 4 to 2 at load 1.0 gives 0.4 + 0.25 * 0.6 = 0.55. A level below 1 returns the
// load unchanged.
double predict(double s, int from, int to, double load) {
    if (from < 1 || to < 1) return load;
    const double r = static_cast<double>(to) / static_cast<double>(from);
    return load * (1.0 - s + r * r * s);
}

template <typename C>
void set_reason(C* c, const char* reason, double now) {
    c->last_reason = reason;
    c->last_reason_t = now;
}

// Needs c->params filled in already. The ceiling is clamped first because the floor depends on it
// and the level on both, which keeps 1 <= floor <= level <= ceiling <= DYNRES_MAX_LEVEL and the
// per-level arrays in bounds.
template <typename C>
void common_init(C* c, int floor, int ceiling, int start) {
    c->ceiling = clamp_int(ceiling, 1, DYNRES_MAX_LEVEL);
    c->floor = clamp_int(floor, 1, c->ceiling);
    c->level = clamp_int(start, c->floor, c->ceiling);
    c->s = c->params.initial_share;
    for (int i = 0; i <= DYNRES_MAX_LEVEL; ++i) {
        c->last_up_into[i] = DYNRES_NEVER;
        c->up_blocked_until[i] = 0;
        c->up_block_len[i] = c->params.up_block_s;
    }
    c->down_block_len = c->params.down_block_s;
    // A time far in the past lets the first spacing checks pass and leaves no hold or block in
    // force.
    c->last_step_t = c->last_down_t = c->last_down_block_t = DYNRES_NEVER;
    c->hold_until = c->down_blocked_until = DYNRES_NEVER;
    c->last_reason = "start";
    c->last_reason_t = DYNRES_NEVER;
}

// A relapse: the level was stepped up into only moments ago and has to be left again.
template <typename C>
void relapse_rule(C* c, int level, double now) {
    // Each relapse doubles the next block for that level up to the cap: with the defaults 10, 20,
    // 40, 80, then 160 seconds.
    if (now - c->last_up_into[level] < c->params.relapse_s) {
        c->up_blocked_until[level] = now + c->up_block_len[level];
        c->up_block_len[level] = std::min(2.0 * c->up_block_len[level], c->params.up_block_max_s);
        ++c->relapses;
    }
    // Cleared on every departure, so a later one is not measured against an old arrival.
    c->last_up_into[level] = DYNRES_NEVER;
}

// Restarts the current level's block length only; a level left in a relapse keeps its doubled
// length until the controller is back on it. A cleared arrival stamp counts as long past.
template <typename C>
void up_block_reset(C* c, double now) {
    if (now - c->last_up_into[c->level] >= c->params.up_block_reset_s) {
        c->up_block_len[c->level] = c->params.up_block_s;
        c->last_up_into[c->level] = DYNRES_NEVER;
    }
}

// The current length is used before it is doubled, so the step controller's defaults block for 30,
// then 60 seconds, up to 480. The reset time runs from the start of the previous block.
template <typename C>
void apply_down_block(C* c, double now) {
    if (now - c->last_down_block_t > c->params.down_block_reset_s) c->down_block_len = c->params.down_block_s;
    c->down_blocked_until = now + c->down_block_len;
    c->down_block_len = std::min(2.0 * c->down_block_len, c->params.down_block_max_s);
    c->last_down_block_t = now;
}

// The share of the load that followed the pixel count across the step just reviewed.
template <typename C>
void learn_share(C* c, double load) {
    // The inverse of predict: from 4 to 2, a load falling from 1.0 to 0.55 gives -0.45 / -0.75 =
    // 0.6. Equal levels would divide by zero and a tiny load would magnify noise, so both are
    // skipped; s moves only part of the way to the clamped result.
    if (c->review_before <= 0.05 || c->review_from == c->review_to) return;
    const double r = static_cast<double>(c->review_to) / static_cast<double>(c->review_from);
    const double observed = std::clamp(((load / c->review_before) - 1.0) / (r * r - 1.0), 0.1, 0.95);
    c->s += (observed - c->s) * c->params.share_rate;
}

template <typename C>
bool ineffective_down(const C* c, double load) {
    if (!c->review_down) return false;
    const double predicted_drop = c->review_before - c->review_predicted;
    if (predicted_drop <= 0) return false;
    return c->review_before - load < c->params.min_effect * predicted_drop;
}

// While forced is nonzero the sample functions return early. Releasing keeps the present level and
// lets the controller go on from there. No clock is passed in, so last_reason_t keeps its earlier
// value.
template <typename C>
int force(C* c, int level) {
    if (level > 0) {
        c->level = c->forced = clamp_int(level, c->floor, c->ceiling);
        c->last_reason = "forced";
    } else {
        c->forced = 0;
        c->last_reason = "force released";
    }
    return c->level;
}

template <typename C>
double up_blocked(const C* c, int level, double now) {
    if (level < 0 || level > DYNRES_MAX_LEVEL) return 0;
    return std::max(c->up_blocked_until[level] - now, 0.0);
}

// ---- step controller

void window_reset(DynresController* c) {
    // Drops the open window, the headroom and any pending review, so measurements from before an
    // interruption never mix with later ones. A scheduled undo survives; prev_load -1 makes the
    // sustained-load test wait for two fresh windows.
    if (c->count > 0) ++c->held_windows;
    c->sum_budget = c->sum_busy = c->sum_interval = 0;
    c->count = c->late_count = 0;
    c->headroom_s = 0;
    c->armed = 0;
    c->review_pending = 0;
    c->prev_load = -1;
}

// Must run before c->level changes, since it takes the level being left from there.
void open_review(DynresController* c, int to, bool down, double load) {
    c->review_pending = 1;
    c->review_from = c->level;
    c->review_to = to;
    c->review_windows = 0;
    c->review_down = down ? 1 : 0;
    c->review_before = load;
    c->review_predicted = predict(c->s, c->level, to, load);
}

// Takes the highest lower level predicted to meet target_load, or the floor when none does. With s
// 0.6 and target 0.8 at level 4, load 1.0 goes to 3 (0.74), while load 1.4 skips 3 (1.03) and goes
// to 2 (0.77).
void step_down(DynresController* c, const char* reason, double now, double load) {
    int target = c->floor;
    for (int t = c->level - 1; t >= c->floor; --t)
        if (predict(c->s, c->level, t, load) <= c->params.target_load) {
            target = t;
            break;
        }
    // Has to see the level being left, so it comes before the assignment below.
    relapse_rule(c, c->level, now);
    open_review(c, target, true, load);
    c->level = target;
    c->last_step_t = c->last_down_t = now;
    c->last_step_up = 0;
    c->headroom_s = 0;
    c->armed = 0;
    c->prev_load = -1;
    ++c->downs;
    set_reason(c, reason, now);
}

// Up steps are reviewed too, but only to learn the share; ineffective_down ignores them. The
// arrival stamp is what relapse_rule later checks.
void step_up(DynresController* c, int to, double now, double load) {
    open_review(c, to, false, load);
    c->level = to;
    c->last_up_into[to] = now;
    c->last_step_t = now;
    c->last_step_up = 1;
    c->headroom_s = 0;
    c->armed = 0;
    c->prev_load = -1;
    ++c->ups;
    set_reason(c, "headroom", now);
}

// Settles earlier steps before deciding on a new one: review, undo, busy test, then headroom. A
// down step happens here, while an up step is only armed for dynres_sample to take.
int close_window(DynresController* c, double now) {
    const DynresParams& p = c->params;
    const double window_budget = c->sum_budget;
    // The budget sum is above zero because dynres_sample rejects samples without a positive
    // budget.
    const double load = c->sum_busy / c->sum_budget;
    c->load = load;
    c->vblank_hz = c->sum_interval > 0 ? c->count / c->sum_interval : 0;
    c->late = c->late_count;
    c->window_closed = 1;
    ++c->windows;
    c->sum_budget = c->sum_busy = c->sum_interval = 0;
    c->count = c->late_count = 0;

    // The verdict uses the second window closed after the step. An up step is taken in the middle
    // of a window, so the first one can hold samples from both levels.
    if (c->review_pending && ++c->review_windows >= 2) {
        c->review_pending = 0;
        if (ineffective_down(c, load)) {
            // Further down steps are blocked at once, but the old level returns only after
            // undo_delay_s. The share is not learned from such a step.
            apply_down_block(c, now);
            c->undo_level = c->review_from;
            c->undo_t = now + p.undo_delay_s;
            set_reason(c, "down step did not lower the load (not resolution-bound)", now);
        } else {
            learn_share(c, load);
        }
    }

    // The clamp keeps the restored level in range. last_up_into is not stamped, so leaving this
    // level soon afterwards is no relapse.
    if (c->undo_level != 0 && now >= c->undo_t) {
        const int back = clamp_int(c->undo_level, c->floor, c->ceiling);
        c->undo_level = 0;
        if (back != c->level) {
            c->level = back;
            ++c->undos;
            c->last_step_t = now;
            c->last_step_up = 1;
            c->prev_load = -1;
            c->headroom_s = 0;
            c->armed = 0;
            set_reason(c, "undo", now);
            return c->level;
        }
    }

    up_block_reset(c, now);
    const double prev = c->prev_load;
    c->prev_load = load;
    // No new step while one is being judged or undone, as the review compares loads across a
    // single step. The load is stored first so that the next window has its predecessor.
    if (c->review_pending || c->undo_level != 0) return c->level;

    // Two routes to busy: a high load with enough late samples, or two windows in a row above
    // sustained_load. With the defaults, 0.95 then 0.94 is busy without any late sample.
    const bool busy = (load >= p.busy_load && c->late >= p.busy_late) ||
                      (load > p.sustained_load && prev > p.sustained_load);
    if (busy) {
        c->headroom_s = 0;
        c->armed = 0;
        // Many late samples waive the spacing between down steps, but never the down block or the
        // floor.
        if (c->level > c->floor && now >= c->down_blocked_until &&
            (now - c->last_down_t >= p.down_spacing_s || c->late >= p.urgent_late))
            step_down(c, c->late >= p.busy_late ? "busy with late frames" : "busy for two windows", now, load);
        return c->level;
    }

    // A single late sample discards the headroom gathered so far. Returning at the ceiling also
    // keeps the level + 1 index below within the arrays.
    if (c->level >= c->ceiling || c->late > 0) {
        c->headroom_s = 0;
        c->armed = 0;
        return c->level;
    }
    // Headroom is judged at the next level's predicted load: s 0.6 at level 2 with load 0.4
    // predicts 0.70 at level 3, within the default 0.75. It must hold without a break, so 3
    // seconds take six half-second windows.
    const double next = c->level >= 1 ? predict(c->s, c->level, c->level + 1, load) : load;
    if (next <= p.headroom_load)
        c->headroom_s += window_budget;
    else
        c->headroom_s = 0;
    const double wait = c->last_step_up ? p.wait_after_up_s : p.wait_after_down_s;
    if (c->headroom_s >= p.headroom_s - kEps && now - c->last_step_t >= wait &&
        now >= c->up_blocked_until[c->level + 1])
        c->armed = 1;
    return c->level;
}

// ---- render-time controller

void window_reset(DynrtController* c) {
    // Only the window, streak, headroom and review are dropped; a strike, a down block and an
    // armed descent carry over.
    if (c->count > 0) ++c->held_windows;
    c->sum_budget = c->sum_interval = c->sum_cost = c->sum_bp = c->sum_oversize = 0;
    c->count = c->frames = 0;
    c->headroom_s = 0;
    c->review_pending = 0;
    c->over_streak = 0;
}

// Serves both directions. The review fields and relapse_rule need the old level, so c->level is
// assigned after them; bp is kept so the review can tell whether a full queue drained.
void rt_step(DynrtController* c, int to, bool down, const char* reason, double now, double load, double bp) {
    c->review_pending = 1;
    c->review_from = c->level;
    c->review_to = to;
    c->review_windows = 0;
    c->review_down = down ? 1 : 0;
    c->review_before = load;
    c->review_bp = bp;
    c->review_predicted = predict(c->s, c->level, to, load);
    if (down) {
        relapse_rule(c, c->level, now);
        c->last_down_t = now;
        ++c->downs;
    } else {
        c->last_up_into[to] = now;
        ++c->ups;
    }
    c->level = to;
    c->last_step_t = now;
    c->over_streak = 0;
    c->headroom_s = 0;
    set_reason(c, reason, now);
}

// Judges render cost per finished frame. Unlike the step controller it steps up directly, and it
// undoes only after a second ineffective down step.
int rt_close_window(DynrtController* c, double now) {
    const DynrtParams& p = c->params;
    ++c->windows;
    const double budget = c->sum_budget, interval = c->sum_interval, cost = c->sum_cost;
    const double bp = c->sum_bp, oversize = c->sum_oversize;
    const int count = c->count, frames = c->frames;
    c->sum_budget = c->sum_interval = c->sum_cost = c->sum_bp = c->sum_oversize = 0;
    c->count = c->frames = 0;

    // Too few finished frames give no usable cost: with thin_share 0.5, 7 frames in 15 samples are
    // thin and 8 are not. A pending review is dropped unjudged, and the zero test also protects
    // the divisions by frames.
    if (frames <= 0 || frames < p.thin_share * count) {
        ++c->thin_windows;
        c->over_streak = 0;
        c->headroom_s = 0;
        c->review_pending = 0;
        return c->level;
    }

    const double mean_budget = budget / count;
    // Mean cost of a frame over the mean budget of one VBlank: 0.24 s for 15 frames is 16 ms, or
    // 0.96 of a 16.7 ms budget.
    const double load = (cost / frames) / mean_budget;
    c->load = load;
    c->load_no_oversize = ((cost - oversize) / frames) / mean_budget;
    c->bp_share = interval > 0 ? bp / interval : 0;
    c->guest_hz = interval > 0 ? count / interval : 0;
    c->window_closed = 1;
    const double bp_share = c->bp_share;

    // The deadline starts at the first measured window after arming, so thin windows at the start
    // do not use up the descent time. Zero means not started.
    if (c->descent_armed) {
        if (c->descent_deadline == 0)
            c->descent_deadline = now + p.descent_window_s;
        else if (now > c->descent_deadline)
            c->descent_armed = 0;
    }

    const double mean_interval = interval / count;
    // VBlanks come late although the queue is idle and rendering fits the interval. With a 16.7 ms
    // budget, a 20 ms interval and 17 ms per frame, the load is 1.02, yet the window does not
    // count as over.
    c->guest_bound = bp_share < p.idle_share && mean_interval > mean_budget * p.guest_slowness &&
                     cost / frames < mean_interval * p.cost_share;
    if (c->guest_bound) ++c->guest_bound_windows;

    if (c->strike && now - c->strike_t > p.strike_expiry_s) c->strike = 0;
    if (c->review_pending && ++c->review_windows >= 2) {
        c->review_pending = 0;
        // A step that turned a full queue into an idle one has worked, even if the cost per frame
        // fell less than predicted.
        const bool caught_up = bp_share < p.idle_share && c->review_bp >= p.queue_full;
        if (ineffective_down(c, load) && !caught_up) {
            c->descent_armed = 0;
            if (!c->strike) {
                c->strike = 1;
                c->strike_level = c->review_from;
                c->strike_t = now;
                set_reason(c, "down step removed less than predicted (one strike)", now);
            } else {
                apply_down_block(c, now);
                c->strike = 0;
                // Goes back to the higher starting point of the two failed steps: after 6 to 5 and
                // 5 to 4, the level returns to 6.
                const int back = clamp_int(std::max(c->strike_level, c->review_from), c->floor, c->ceiling);
                if (back != c->level) {
                    c->level = back;
                    ++c->undos;
                    c->last_step_t = now;
                }
                c->over_streak = 0;
                c->headroom_s = 0;
                set_reason(c, "two down steps did not lower the cost: undone, down steps blocked", now);
                return c->level;
            }
        } else {
            // Only a down step that worked clears the strike; the review of an up step says
            // nothing about it.
            if (c->review_down) c->strike = 0;
            learn_share(c, load);
        }
    }

    up_block_reset(c, now);
    if (c->review_pending) return c->level;

    c->over = !c->guest_bound && (bp_share >= p.queue_full || load >= 1.0 - p.margin);
    if (c->over) {
        c->headroom_s = 0;
        ++c->over_streak;
        // A hard window may step down at once; a soft one needs over_windows in a row. Neither
        // gets past the floor or a down block, though the streak keeps counting during the block.
        const bool hard = bp_share >= p.queue_full || load >= p.hard_load;
        if (c->level <= c->floor) {
            set_reason(c, "over budget at the floor", now);
            return c->level;
        }
        if (now < c->down_blocked_until) return c->level;
        if (!hard && c->over_streak < p.over_windows) return c->level;
        const char* reason = bp_share >= p.queue_full ? "queue full (render thread behind)"
                             : hard                   ? "render cost over the interval"
                                                      : "render cost over budget";
        int target = c->level - 1;
        // The fast target replaces the single step only when it is lower, so an armed descent
        // never moves less than one level.
        if (c->descent_armed) {
            c->descent_used = 1;
            if (load >= p.hard_load || c->over_streak >= p.over_windows) {
                const int fast = dynrt_descent_target(c, c->level, load);
                if (fast < target) {
                    target = fast;
                    ++c->fast_downs;
                    reason = "fast descent (predicted from area)";
                }
            }
        }
        rt_step(c, target, true, reason, now, load, bp_share);
        return c->level;
    }

    c->over_streak = 0;
    // The first window that is not over ends a descent that has been used; later overloads go down
    // one level at a time.
    if (c->descent_used) c->descent_armed = 0;
    if (c->guest_bound) set_reason(c, "guest-bound (no step)", now);
    if (c->level >= c->ceiling) {
        c->headroom_s = 0;
        return c->level;
    }
    const double next = c->level >= 1 ? predict(c->s, c->level, c->level + 1, load) : load;
    if (bp_share < p.idle_share && next <= p.headroom_load)
        c->headroom_s += budget;
    else
        c->headroom_s = 0;
    // Enough headroom alone is not sufficient: the spacing since the last step in either direction
    // and the next level's own block must have run out too.
    if (c->headroom_s >= p.headroom_s - kEps && now - c->last_step_t >= p.step_spacing_s &&
        now >= c->up_blocked_until[c->level + 1]) {
        c->descent_armed = 0;
        rt_step(c, c->level + 1, false, "headroom", now, load, bp_share);
    }
    return c->level;
}

} // namespace

extern "C" {

// The values are positional and follow the field order of DynresParams, so a field added or moved
// there must be matched here.
void dynres_default_params(DynresParams* p) {
    if (!p) return;
    *p = DynresParams{0.5,  1.1,  4.0,   1.0,   0.9,  2,    0.92, 0.8,  2.0,  6,    0.3,  1.0,  30.0,
                      480.0, 300.0, 0.75, 3.0,  3.0,  5.0,  10.0, 10.0, 160.0, 60.0, 0.6,  0.3,  0.004};
}

void dynrt_default_params(DynrtParams* p) {
    if (!p) return;
    *p = DynrtParams{0.25, 0.15, 2,    1.0,  0.05, 0.01, 1.03, 0.9,  0.7, 3.0, 2.0, 0.3, 20.0, 320.0,
                     300.0, 2.0, 10.0, 10.0, 160.0, 60.0, 0.8, 0.3, 4.0, 1.0, 0.5, 6.0, 0.78};
}

// The parameters go in after the memset and before common_init, which reads the initial share and
// block lengths from them. Null params select the defaults.
void dynres_init(DynresController* c, const DynresParams* params, int floor, int ceiling, int start) {
    if (!c) return;
    std::memset(c, 0, sizeof *c);
    if (params)
        c->params = *params;
    else
        dynres_default_params(&c->params);
    common_init(c, floor, ceiling, start);
    c->prev_load = -1;
    c->step_cost_s = c->params.initial_step_cost_s;
}

void dynrt_init(DynrtController* c, const DynrtParams* params, int floor, int ceiling, int start) {
    if (!c) return;
    std::memset(c, 0, sizeof *c);
    if (params)
        c->params = *params;
    else
        dynrt_default_params(&c->params);
    common_init(c, floor, ceiling, start);
    // Comes last because it checks descent_window_s in the parameters.
    dynrt_arm_descent(c);
}

int dynres_sample(DynresController* c, const DynresSample* sample, double now) {
    if (!c) return 1;
    // Written as a negated comparison so that a NaN budget is rejected along with zero and
    // negative ones.
    if (c->forced || !sample || !(sample->budget > 0)) return c->level;
    const DynresParams& p = c->params;
    if (sample->skip || now < c->hold_until) {
        if (sample->skip || c->count > 0) window_reset(c);
        return c->level;
    }
    // A long stall says nothing about the scale, so it starts a hold instead of entering the
    // window. With the default factor 4, that is above 67 ms for a 16.7 ms budget.
    if (sample->interval > sample->budget * p.gap_factor) {
        dynres_hold(c, now, p.gap_hold_s);
        set_reason(c, "gap", now);
        return c->level;
    }
    const double busy = std::max(sample->busy, 0.0);
    // An armed up step waits for a VBlank with room for the cost of the change: at 4 ms cost and a
    // 16.7 ms budget, busy may be at most 12.7 ms. This sample is then left out of the window.
    if (c->armed && c->step_cost_s <= sample->budget - busy && c->level < c->ceiling) {
        step_up(c, c->level + 1, now, c->load);
        return c->level;
    }
    c->sum_budget += sample->budget;
    c->sum_busy += busy;
    c->sum_interval += sample->interval;
    ++c->count;
    if (sample->interval > sample->budget * p.late_factor) ++c->late_count;
    if (c->sum_budget >= p.window_s - kEps) return close_window(c, now);
    return c->level;
}

int dynrt_sample(DynrtController* c, const DynrtSample* sample, double now) {
    if (!c) return 1;
    if (c->forced || !sample || !(sample->budget > 0)) return c->level;
    const DynrtParams& p = c->params;
    if (sample->skip || now < c->hold_until) {
        if (sample->skip || c->count > 0) window_reset(c);
        return c->level;
    }
    // Time spent waiting on the full ring is evidence of overload, not a gap, so it is taken off
    // first: 80 ms with 30 ms of waiting counts as 50.
    if (sample->interval - std::max(sample->backpressure, 0.0) > sample->budget * p.gap_factor) {
        dynrt_hold(c, now, p.gap_hold_s);
        set_reason(c, "gap", now);
        return c->level;
    }
    c->sum_budget += sample->budget;
    c->sum_interval += sample->interval;
    ++c->count;
    // A sample without finished frames still adds its budget and interval, which is how thin
    // windows show up. Oversize is limited to 0..cost so it cannot exceed the cost it is
    // subtracted from.
    if (sample->frames >= 1 && sample->cost >= 0) {
        c->frames += sample->frames;
        c->sum_cost += sample->cost;
        c->sum_oversize += std::min(sample->cost, std::max(sample->oversize, 0.0));
    }
    if (sample->backpressure > 0) c->sum_bp += sample->backpressure;
    if (c->sum_budget >= p.window_s - kEps) return rt_close_window(c, now);
    return c->level;
}

// Never shortens a hold already running. Zero or negative seconds add no time but still discard
// the open window.
void dynres_hold(DynresController* c, double now, double seconds) {
    if (!c) return;
    c->hold_until = std::max(c->hold_until, now + std::max(seconds, 0.0));
    window_reset(c);
}

void dynrt_hold(DynrtController* c, double now, double seconds) {
    if (!c) return;
    c->hold_until = std::max(c->hold_until, now + std::max(seconds, 0.0));
    window_reset(c);
}

int dynres_force(DynresController* c, int level) {
    if (!c) return 0;
    // Otherwise an undo scheduled before the force could change the level after its release.
    if (level > 0) c->undo_level = 0;
    const int result = force(c, level);
    window_reset(c);
    return result;
}

int dynrt_force(DynrtController* c, int level) {
    if (!c) return 0;
    const int result = force(c, level);
    window_reset(c);
    return result;
}

double dynres_predict(const DynresController* c, int from, int to, double load) {
    return c ? predict(c->s, from, to, load) : load;
}

double dynrt_predict(const DynrtController* c, int from, int to, double load) {
    return c ? predict(c->s, from, to, load) : load;
}

double dynres_up_blocked_s(const DynresController* c, int level, double now) {
    return c ? up_blocked(c, level, now) : 0;
}

double dynrt_up_blocked_s(const DynrtController* c, int level, double now) {
    return c ? up_blocked(c, level, now) : 0;
}

void dynres_note_step_cost(DynresController* c, double seconds) {
    if (!c || !(seconds > 0)) return;
    c->step_cost_s += (seconds - c->step_cost_s) * 0.3;
}

// Can be called again to allow another descent; a descent window of zero or less leaves the state
// untouched.
void dynrt_arm_descent(DynrtController* c) {
    if (!c || !(c->params.descent_window_s > 0)) return;
    c->descent_armed = 1;
    c->descent_used = 0;
    c->descent_deadline = 0;
}

// Scales the load by area alone, without the learned share. At level 8 with load 1.5 and
// descent_load 0.78, level 6 gives 0.84 and level 5 gives 0.59, so 5 is chosen. The floor is
// returned untested when no level above it fits.
int dynrt_descent_target(const DynrtController* c, int level, double load) {
    if (!c) return level;
    for (int i = level - 1; i > c->floor; --i)
        if (load * i * i / (static_cast<double>(level) * level) <= c->params.descent_load) return i;
    return std::min(c->floor, level);
}

} // extern "C"
