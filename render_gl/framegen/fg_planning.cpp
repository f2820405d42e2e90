/*
 * Decides how many frames to generate between real ones, when each is due and when to hold back.
 * fg_plan turns spare time and the estimated cost into a count, and the step, due and phase
 * functions place those frames in time. The breaker, cost model and ceiling keep their state in
 * structs the caller owns, and take the current time as an argument.
 */
#include "render_gl/framegen/fg_planning.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kNever = -1e30;
// A slot counts when it covers this much of the real frame: clock jitter must not lose one.
constexpr double kSlotCover = 0.985;
} // namespace

extern "C" {

// Smallest count that covers the period. At 1/30 s and 60 Hz the span is 2, so the result is 2; a
// span of 2.02 also gives 2, since 2 / 2.02 is 0.99. The result is capped at 64.
int fg_slots(double period, double hz) {
    if (!(period > 0) || !(hz > 0)) return 0;
    const double span = period * hz;
    for (int i = 1; i <= 63; ++i)
        if (static_cast<double>(i) / span >= kSlotCover) return i;
    return 64;
}

double fg_plan_hz(double period, double hz) {
    if (!(period > 0) || !(hz > 0)) return hz;
    return static_cast<double>(fg_slots(period, hz)) / period;
}

int fg_plan(int max, double period, double rate, double used, double cost, double share) {
    if (!(period > 0) || !(rate > 0) || max < 1) return 0;
    const double h = std::floor(period * rate + 0.5);
    if (h < 2) return 0;
    // One of the h frames is the real one, hence h - 1.
    const unsigned cap = std::min(static_cast<unsigned>(h - 1), static_cast<unsigned>(max));
    const double spare = period * share - std::max(used, 0.0);
    if (!(spare > 0)) return 0;
    // Without a cost yet, one frame probes it when there is room for it.
    if (!(cost > 0)) return spare >= period * share / 3.0 ? 1 : 0;
    // With a period of 33 ms, a share of 0.8 and 10 ms used, 16.4 ms are spare; a cost of 6 ms
    // allows 2 frames.
    const double fit = std::max(std::floor(spare / cost), 0.0);
    return static_cast<int>(std::min(static_cast<double>(cap), fit));
}

double fg_step_s(unsigned n, double period, double hz) {
    if (hz > 0) return 1.0 / hz;
    if (period > 0 && n > 0) return period / (n + 1);
    return std::max(period, 0.0);
}

uint64_t fg_next_due(uint64_t due, uint64_t now, uint64_t step) {
    // On time or a little late: keep the cadence.
    if (due != 0 && due <= now && now - due < step / 2) return due + step;
    // A first call, an early one, or one late by half a step or more restarts the cadence from
    // now.
    return now + step;
}

double fg_clock_phase(uint64_t elapsed, uint64_t step, uint64_t period) {
    if (period == 0) return 0;
    const double x = (static_cast<double>(elapsed) + static_cast<double>(step)) / static_cast<double>(period);
    return x >= kSlotCover ? 0 : x;
}

void fg_breaker_init(FgBreaker* b, double initial, double maximum, double window) {
    *b = FgBreaker{kNever, 0, kNever, initial, maximum, window, 0, nullptr};
}

void fg_breaker_trip(FgBreaker* b, const char* reason, double now) {
    ++b->trips;
    b->last_reason = reason;
    // A trip during a running wait is counted but does not extend it.
    if (b->open_until > now) return;
    // Trips soon after the last wait double it: initial 1 and maximum 8 give 1, 2, 4, 8, 8.
    if (b->backoff > 0 && now - b->last_open_end <= b->window)
        b->backoff = std::min(b->backoff * 2, b->maximum);
    else
        b->backoff = b->initial;
    b->open_until = b->last_open_end = now + b->backoff;
}

// Returns 1 once the wait is over, and from the start after init.
int fg_breaker_open(const FgBreaker* b, double now) { return now >= b->open_until ? 1 : 0; }

void fg_cost_init(FgCostModel* m, double interval, double maximum) {
    *m = FgCostModel{};
    m->over_since = -1;
    m->probe_interval = m->initial_interval = interval;
    m->max_interval = maximum;
}

void fg_cost_cold(FgCostModel* m, int n) { m->cold_left = std::max(m->cold_left, n); }

void fg_cost_add(FgCostModel* m, double sample, double budget) {
    if (!(sample > 0)) return;
    if (m->cold_left > 0) {
        --m->cold_left;
        ++m->cold;
        return;
    }
    ++m->samples;
    if (m->probing) {
        m->estimate = sample;
        m->probing = 0;
        if (budget > 0 && sample > budget)
            m->probe_interval = std::min(m->probe_interval * 2, m->max_interval);
        else
            m->probe_interval = m->initial_interval;
    } else if (m->estimate > 0) {
        // Limits one outlier: estimate 2 and sample 20 count as 8, giving 3.2.
        if (m->clamp) sample = std::min(sample, 4 * m->estimate);
        m->estimate = 0.8 * m->estimate + 0.2 * sample;
    } else {
        m->estimate = sample;
    }
    if (!(budget > 0 && m->estimate > budget)) m->over_since = -1;
}

double fg_cost_estimate(FgCostModel* m, double now, double budget) {
    if (!(m->estimate > 0)) return 0;
    if (m->probing) {
        // Until the probe's sample arrives the old estimate holds; after a full interval without
        // one, the probe is dropped.
        if (now - m->probe_start < m->probe_interval) return m->estimate;
        m->probing = 0;
        m->over_since = now;
    }
    if (budget > 0 && m->estimate > budget) {
        if (m->over_since < 0) {
            m->over_since = now;
            return m->estimate;
        }
        if (now - m->over_since < m->probe_interval) return m->estimate;
        // Let one frame through: its measured cost replaces the estimate.
        m->probing = 1;
        m->over_since = m->probe_start = now;
        ++m->probes;
        // Zero reads as unknown cost in fg_plan, which then allows one frame if there is room.
        return 0;
    }
    m->over_since = -1;
    return m->estimate;
}

void fg_ceiling_init(FgCeiling* c, int maximum, double interval) {
    *c = FgCeiling{maximum, maximum, kNever, interval};
}

void fg_ceiling_trip(FgCeiling* c, int n, double now) {
    if (n < 1) return;
    // Keeps the ceiling from dropping below 1.
    const int t = std::max(n, 2);
    if (c->current >= t) c->current = t - 1;
    c->last_change = now;
}

int fg_ceiling_get(FgCeiling* c, double now) {
    while (c->current < c->maximum && now - c->last_change >= c->interval) {
        ++c->current;
        // Advancing by the interval, not to now, credits each elapsed interval: with 10 and a
        // change at 0, time 25 raises twice.
        c->last_change = c->last_change < -1e29 ? now : c->last_change + c->interval;
    }
    return c->current;
}

int fg_pace_note(FgPace* p, double now, double period, double tolerance) {
    if (!(period > 0)) return 0;
    if (!p->started) {
        p->started = 1;
        p->due = now + period;
        return 0;
    }
    if (now > p->due + tolerance) {
        p->due = now + period;
        return 1;
    }
    // More than a period early means the old schedule no longer fits, so it restarts from now.
    p->due = now < p->due - period ? now + period : p->due + period;
    return 0;
}

} // extern "C"
