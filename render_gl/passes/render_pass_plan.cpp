// Render-pass planning: phases, budget, cost model and selectors.
#include "render_gl/passes/render_pass_plan.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kDefaultRewarm = 30;
constexpr uint32_t kMaxRewarm = 960;
// Once this many allocating passes in a row have been left out, the next one counts even if it
// allocated, so a capture that makes objects on each pass still gets an estimate.
constexpr uint32_t kMaxAllocatedSkips = 8;

bool positive_finite(double v) { return std::isfinite(v) && v > 0; }

// Rounds to the nearest step and keeps the result in 1..65535, so a phase never lands on either
// real frame; 0.5 gives 32768.
uint32_t q16(double f) {
    const double v = std::floor(f * 65536.0 + 0.5);
    return static_cast<uint32_t>(std::clamp(v, 1.0, 65535.0));
}

// One outlier among the three cannot set the result: 2, 9, 3 gives max(2, min(9, 3)) = 3.
double median3(const double s[3]) {
    return std::max(std::min(s[0], s[1]), std::min(std::max(s[0], s[1]), s[2]));
}

} // namespace

extern "C" {

uint32_t render_pass_plan_phases(const RenderPassPlanInput* in, uint32_t* out, uint32_t* wanted) {
    uint32_t scratch = 0;
    if (!wanted) wanted = &scratch;
    *wanted = 0;
    if (!in || !out || in->max_passes == 0 || !positive_finite(in->interval) || !positive_finite(in->period) ||
        !std::isfinite(in->first_slot) || !std::isfinite(in->origin))
        return 0;
    double slot = in->first_slot;
    // Moves on by whole periods to the first slot strictly after the origin: slot 10, period 4,
    // origin 20 adds 3 periods and gives 22. A slot exactly on the origin moves one period.
    if (slot <= in->origin) slot += in->period * (std::floor((in->origin - slot) / in->period) + 1.0);
    const double end = in->origin + in->interval;
    double kept[PSX_RENDER_PASS_MAX_SLOTS];
    uint32_t n = 0;
    for (; slot < end && n < PSX_RENDER_PASS_MAX_SLOTS; slot += in->period) {
        const double f = (slot - in->origin) / in->interval;
        if (f < 1.0 / 64.0) continue; // the real frame shows there anyway
        if (f >= 1.0) break;
        kept[n++] = f;
    }
    *wanted = n;
    if (n == 0) return 0;
    uint32_t g = std::min({n, in->max_passes, static_cast<uint32_t>(PSX_RENDER_PASS_MAX_PASSES)});
    // A negative budget means no limit, while a budget of 0 plans nothing. Budget 5 at cost 2
    // allows 2 passes.
    if (in->budget >= 0) {
        double affordable = 0;
        if (in->cost > 0)
            affordable = std::floor(in->budget / in->cost);
        else if (in->budget > 0)
            affordable = 1; // no estimate yet: one pass measures it
        g = static_cast<uint32_t>(std::min<double>(g, std::max(affordable, 0.0)));
    }
    if (g == 0) return 0;
    if (g == n) {
        for (uint32_t i = 0; i < n; ++i) out[i] = q16(kept[i]);
        return n;
    }
    uint32_t written = 0;
    int64_t previous = -1;
    for (uint32_t k = 0; k < g; ++k) {
        // With fewer passes than slots, takes the slot at the middle of each of g equal shares: n
        // = 5 and g = 2 give 1.25 and 3.75, so indexes 1 and 3. The picks stay ascending, as
        // render_pass_select needs.
        const auto index = std::min<int64_t>(static_cast<int64_t>(std::floor((k + 0.5) * n / g)), n - 1);
        if (index == previous) continue;
        out[written++] = q16(kept[index]);
        previous = index;
    }
    return written;
}

uint32_t render_pass_memory_cap(int32_t w, int32_t h) {
    // The product is made in 64 bits, as w * h * 12 can pass 32 bits. 2560 x 1440 takes 44,236,800
    // bytes an image, so 6 fit.
    const uint64_t bytes = w > 0 && h > 0 ? static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 12u : 0;
    if (bytes == 0) return 17;
    return static_cast<uint32_t>(std::min<uint64_t>((uint64_t{1} << 28) / bytes, 17));
}

// A negative spare or cost counts as 0 and does not eat into the other. Spare 4, costs 2, interval
// 16 and fraction 0.5 give 3; the result never exceeds the interval.
double render_pass_budget(double spare, double costs, double interval, double fraction) {
    if (!(interval > 0) || !(fraction > 0)) return 0;
    return std::min(interval, (std::max(spare, 0.0) + std::max(costs, 0.0)) * std::min(fraction, 1.0));
}

// Works in two stages: the first three accepted samples are only gathered and their median becomes
// the estimate, then each later one moves it by a quarter of the difference (100, then 200, gives
// 125).
void render_pass_cost_add(RenderPassCostModel* m, int allocated, double ticks) {
    if (!m || !std::isfinite(ticks) || ticks < 0) return;
    // A pass that made GL objects measured their creation, not the pass.
    if (allocated && m->skipped < kMaxAllocatedSkips) {
        ++m->skipped;
        return;
    }
    m->skipped = 0;
    m->plans_since = 0;
    if (m->sample_count >= 3) {
        m->estimate = m->estimate > 0 ? 0.75 * m->estimate + 0.25 * ticks : ticks;
        return;
    }
    m->samples[m->sample_count++] = ticks;
    if (m->sample_count < 3) return;
    m->estimate = median3(m->samples);
    // Set only when this warm-up came from a rewarm. If the new median is at least a quarter below
    // the old estimate, the wait returns to the default; otherwise measuring again gained little,
    // and the wait doubles: 60, 120 and so on up to 960 plans.
    if (m->rewarm_reference > 0) {
        if (m->estimate <= 0.75 * m->rewarm_reference)
            m->rewarm_interval = 0;
        else
            m->rewarm_interval = std::min((m->rewarm_interval ? m->rewarm_interval : kDefaultRewarm) * 2, kMaxRewarm);
        m->rewarm_reference = 0;
    }
}

// Reads 0 until three samples are in, also during a rewarm, although the old estimate is still in
// the record. As a cost, 0 makes render_pass_plan_phases allow a single pass.
double render_pass_cost_estimate(const RenderPassCostModel* m) {
    return m && m->sample_count >= 3 ? m->estimate : 0;
}

// render_pass_cost_add clears plans_since on each accepted sample, so a rewarm starts only after a
// whole run of plans without one. The old estimate is kept as the reference for the next median.
int render_pass_cost_note_plan(RenderPassCostModel* m) {
    if (!m || m->sample_count < 3) return 0;
    ++m->plans_since;
    if (m->plans_since < (m->rewarm_interval ? m->rewarm_interval : kDefaultRewarm)) return 0;
    m->rewarm_reference = m->estimate;
    m->sample_count = 0;
    m->plans_since = 0;
    return 1;
}

// An old value of 0 means no history, so the first sample is taken whole; a negative or non-finite
// sample changes nothing.
double render_pass_ema(double old, double sample) {
    if (!std::isfinite(sample) || sample < 0) return old;
    return old > 0 ? 0.75 * old + 0.25 * sample : sample;
}

void render_pass_select(const uint32_t* phases, uint32_t n, uint32_t* lower, uint32_t* upper, double* t, double x) {
    uint32_t lo = 0, hi = 0;
    double w = 0;
    const double X = x * 65536.0;
    // Up to the first phase, or without phases, both indexes stay 0 with weight 0.
    if (phases && n > 0 && X > phases[0]) {
        uint32_t i = 0;
        while (i + 1 < n && X >= phases[i + 1]) ++i;
        if (i + 1 >= n) {
            lo = hi = n - 1;
        } else if (phases[i + 1] <= phases[i]) {
            lo = hi = i;
        } else {
            const double u = (X - phases[i]) / static_cast<double>(phases[i + 1] - phases[i]);
            // Within 1/256 of a neighbour only that image is shown, with no blend. Phases 16384
            // and 49152 at x = 0.5 give u = 0.5, so images 0 and 1 mix evenly.
            if (u <= 1.0 / 256.0) {
                lo = hi = i;
            } else if (u >= 255.0 / 256.0) {
                lo = hi = i + 1;
            } else {
                lo = i;
                hi = i + 1;
                w = u;
            }
        }
    }
    if (lower) *lower = lo;
    if (upper) *upper = hi;
    if (t) *t = w;
}

int render_pass_gen_select(const uint32_t* phases, uint32_t n, uint32_t* lower, uint32_t* upper, double* t, double x) {
    // Written as a negation so that NaN is refused too; the outputs are then left untouched.
    if (!(x <= 4.0)) return 0;
    render_pass_select(phases, n, lower, upper, t, x);
    return 1;
}

int render_pass_gen_select_mode(const uint32_t* phases, uint32_t n, int hold, uint32_t* lower, uint32_t* upper,
                                double* t, double x) {
    if (!render_pass_gen_select(phases, n, lower, upper, t, x)) return 0;
    if (hold) {
        if (upper && lower) *upper = *lower;
        if (t) *t = 0;
    }
    return 1;
}

// Prefers the first image that is neither current nor busy. If there is none, it takes the one
// with the lowest stamp even though it is busy, but never the current one; -1 when no other image
// exists.
int render_pass_generation_write(int current, uint32_t busy_mask, const uint64_t* stamps, int n) {
    if (n <= 0) return -1;
    for (int i = 0; i < std::min(n, 32); ++i)
        if (i != current && !(busy_mask & (1u << i))) return i;
    int best = -1;
    for (int i = 0; i < n; ++i) {
        if (i == current) continue;
        if (best < 0 || (stamps && stamps[i] < stamps[best])) best = i;
    }
    return best;
}

int render_pass_generation_oldest(uint32_t mask, const uint64_t* stamps, int n) {
    int best = -1;
    for (int i = 0; i < std::min(n, 32); ++i) {
        if (!(mask & (1u << i))) continue;
        if (best < 0 || (stamps && stamps[i] < stamps[best])) best = i;
    }
    return best;
}

// d packs b1 in its low half and b2 in its high half, and only the low half of e is compared with
// b3. With flip_shown set the a and c pairs must differ; without it they must be equal.
int render_pass_gen_flip_matches(int flip_shown, uint32_t a1, uint32_t a2, uint32_t b1, uint32_t b2, uint32_t b3,
                                 uint32_t c1, uint32_t c2, uint64_t d, uint64_t e) {
    const bool same_frame = b1 == static_cast<uint32_t>(d) && b2 == static_cast<uint32_t>(d >> 32) &&
                            b3 == static_cast<uint32_t>(e);
    const bool same_display = a1 == c1 && a2 == c2;
    return same_frame && same_display == !flip_shown ? 1 : 0;
}

} // extern "C"
