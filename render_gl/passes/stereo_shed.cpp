// Stereo shed policy.
#include "render_gl/passes/stereo_shed.h"

#include <algorithm>

#include "render_gl/context/render_gl_switches.h"

namespace sw = psx::gl::switches;

extern "C" {

// Decides from measured pair costs whether the next stereo pair is skipped. The caller sets a
// budget, asks should_shed before a pair, and reports the cost of a pair that ran through
// note_pair, which feeds the average that the next decision reads. Skipped pairs give no new cost,
// so a streak of skips ends in a probe pair whose cost replaces the average. Times are passed in
// by the caller, in milliseconds.
void stereo_shed_policy_init(StereoShedPolicy* p) {
    *p = StereoShedPolicy{};
    p->enabled = 1;
    p->probe_ms = 250;
    p->max_streak = 8;
    p->hysteresis = 0.9;
}

void stereo_shed_policy_configure_from_env(StereoShedPolicy* p) {
    p->enabled = sw::kStereoShed.get() ? 1 : 0;
    p->probe_ms = sw::kStereoShedProbeMs.get();
    p->max_streak = sw::kStereoShedMaxStreak.get();
    p->hysteresis = sw::kStereoShedHysteresis.get();
}

void stereo_shed_policy_set_budget(StereoShedPolicy* p, double budget_ms) { p->budget_ms = std::max(budget_ms, 0.0); }

// Forgets the measurements but keeps the settings, the budget, total_sheds and the time of the
// last published pair.
void stereo_shed_policy_reset(StereoShedPolicy* p) {
    p->avg_ms = 0;
    p->shedding = 0;
    p->probe_pending = 0;
    p->streak = 0;
    p->streak_start_ms = 0;
    p->pairs_noted = 0;
}

int stereo_shed_policy_should_shed(StereoShedPolicy* p, uint64_t now_ms) {
    if (!p->enabled) return 0;
    if (p->avg_ms > p->budget_ms) {
        if (!p->shedding) {
            p->shedding = 1;
            p->streak = 0;
            p->streak_start_ms = now_ms;
        }
    } else if (p->avg_ms < p->budget_ms * p->hysteresis) {
        // Between the two thresholds the current state stands. With a budget of 10 and hysteresis
        // 0.9, an average of 9.5 neither starts nor ends shedding; below 9 ends it.
        p->shedding = 0;
        p->streak = 0;
        return 0;
    } else if (!p->shedding) {
        return 0;
    }
    // A clock reading before the streak start counts as 0 instead of wrapping to a huge unsigned
    // value.
    const uint64_t elapsed = now_ms > p->streak_start_ms ? now_ms - p->streak_start_ms : 0;
    if (p->streak < p->max_streak && static_cast<double>(elapsed) < p->probe_ms) {
        ++p->streak;
        ++p->total_sheds;
        return 1;
    }
    // This pair runs to measure whether pairs fit again.
    p->probe_pending = 1;
    p->streak = 0;
    p->streak_start_ms = now_ms;
    return 0;
}

void stereo_shed_policy_note_pair(StereoShedPolicy* p, uint64_t now_ms, int published, double ms) {
    // Written as a negation so that NaN also becomes 0; it would otherwise stay in the average.
    if (!(ms >= 0)) ms = 0;
    if (p->probe_pending) {
        p->probe_pending = 0;
        // The old average dates from before the skips, so the probe replaces it outright.
        p->avg_ms = ms;
        if (ms <= p->budget_ms) {
            p->shedding = 0;
            p->streak = 0;
        }
    } else {
        // The first pair sets the average; later ones weigh a tenth, so 10 followed by a 20 ms
        // pair gives 11.
        p->avg_ms = p->pairs_noted ? 0.1 * ms + 0.9 * p->avg_ms : ms;
    }
    ++p->pairs_noted;
    if (published) {
        p->last_pair_ms = now_ms;
        p->has_pair = 1;
    }
}

uint32_t stereo_shed_policy_streak_sheds(const StereoShedPolicy* p) { return p->streak; }

uint32_t stereo_shed_policy_streak_ms(const StereoShedPolicy* p, uint64_t now_ms) {
    if (!p->shedding || now_ms <= p->streak_start_ms) return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(now_ms - p->streak_start_ms, 0xFFFFFFFFu));
}

double stereo_shed_policy_avg_ms(const StereoShedPolicy* p) { return p->avg_ms; }

uint64_t stereo_shed_policy_pair_age_ms(const StereoShedPolicy* p, uint64_t now_ms) {
    if (!p->has_pair || now_ms <= p->last_pair_ms) return 0;
    return now_ms - p->last_pair_ms;
}

} // extern "C"
