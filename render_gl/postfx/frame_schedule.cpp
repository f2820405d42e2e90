/*
 * Works out when presents fall inside one source interval and with what blend weight, and measures
 * how many VBlanks pass between new frames. A begin call opens an interval, normally where the
 * last one ended, and next hands out its slots in order; due and consume walk the same
 * next_present without looking at the interval. The caller owns the state and passes the time in,
 * so no clock is read and nothing is locked here.
 */
#include "render_gl/postfx/frame_schedule.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
uint64_t ticks(double t) { return static_cast<uint64_t>(std::llround(t)); }
} // namespace

extern "C" {

void frame_interpolation_schedule_reset(FrameInterpolationSchedule* s) {
    if (s) std::memset(s, 0, sizeof *s);
}

int frame_interpolation_schedule_begin(FrameInterpolationSchedule* s, uint64_t now, uint64_t frequency,
                                       double guest_rate, double present_rate) {
    return frame_interpolation_schedule_begin_phase(s, now, frequency, guest_rate, present_rate, 0.0, 1.0);
}

int frame_interpolation_schedule_begin_phase(FrameInterpolationSchedule* s, uint64_t now, uint64_t frequency,
                                             double g, double p, double a, double b) {
    if (!s) return 0;
    const double f = static_cast<double>(frequency);
    // Both rates must be finite and at most 1000, the present rate no lower than the source rate.
    // The range tests come before the quotients, so neither divides by zero.
    const bool valid = frequency > 0 && std::isfinite(g) && std::isfinite(p) && g >= 1 && g <= 1000 && p <= 1000 &&
                       p >= g && f / g >= 1 && f / p >= 1;
    if (!valid) {
        frame_interpolation_schedule_reset(s);
        return 0;
    }
    const double G = f / g, P = f / p, t = static_cast<double>(now);
    // Restart when there is no source time yet, it lies ahead of this interval, or the
    // presents fell more than four intervals behind; else follow on seamlessly.
    if (s->next_source == 0 || t + G < s->next_source || s->next_source < t - 4 * G) {
        s->interval_start = t;
        s->next_source = t + G;
        s->next_present = t + P;
    } else {
        // Continuing from the old end instead of from now keeps a late call from adding drift.
        // With 1000 ticks a second and rates 50 and 100, a begin at 1000 gives 1000..1020 and
        // slots 1010 and 1020; a begin at 1023 still gives 1020..1040.
        s->interval_start = s->next_source;
        s->next_source = s->interval_start + G;
    }
    s->interval_end = s->next_source;
    s->present_interval = P;
    s->phase_begin = clamp01(a);
    s->phase_end = std::max(clamp01(b), s->phase_begin);
    // Drops whole missed slots but keeps their grid: with P 10, a slot at 1010 seen at 1035
    // becomes 1030.
    if (s->next_present + P <= t) s->next_present += std::floor((t - s->next_present) / P) * P;
    return 1;
}

int frame_interpolation_schedule_next(FrameInterpolationSchedule* s, uint64_t now, uint64_t* time, double* weight) {
    if (!s || !(s->present_interval > 0) || s->next_present > s->interval_end + 0.5) return 0;
    // A late slot moves to now, never past the end, and its weight follows the moved time.
    const double t = std::min(std::max(s->next_present, static_cast<double>(now)), s->interval_end);
    s->next_present += s->present_interval;
    const double span = s->interval_end - s->interval_start;
    const double w = span > 0 ? clamp01((t - s->interval_start) / span) : 1.0;
    if (weight) *weight = s->phase_begin + (s->phase_end - s->phase_begin) * w;
    if (time) *time = ticks(t);
    return 1;
}

uint64_t frame_interpolation_schedule_end(const FrameInterpolationSchedule* s) {
    return s && s->interval_end > 0 ? ticks(s->interval_end) : 0;
}

int frame_interpolation_schedule_due(FrameInterpolationSchedule* s, uint64_t now, uint64_t* time, uint64_t limit) {
    if (!s || !(s->present_interval > 0) || !(s->next_present > 0)) return 0;
    const double n = static_cast<double>(now), l = static_cast<double>(limit);
    const double P = s->present_interval;
    if (s->next_present + P <= n && s->next_present + P <= l) {
        // Jumps to the newest slot that neither now nor limit has yet to reach. That slot stays
        // due until consume is called.
        const double k = std::floor((std::min(n, l) - s->next_present) / P);
        s->next_present += k * P;
    }
    if (s->next_present <= n && s->next_present <= l) {
        if (time) *time = ticks(s->next_present);
        return 1;
    }
    return 0;
}

void frame_interpolation_schedule_consume(FrameInterpolationSchedule* s) {
    if (s) s->next_present += s->present_interval;
}

void frame_flip_tracker_reset(FrameFlipTracker* t) {
    if (t) std::memset(t, 0, sizeof *t);
}

int frame_flip_is_new_frame(int a, int b, int c, int x, int y, int prev_x, int prev_y) {
    return (a || b || c || x != prev_x || y != prev_y) ? 1 : 0;
}

uint32_t frame_flip_tracker_vblank(FrameFlipTracker* t, int new_frame, double* phase, double* next_phase) {
    if (!t) {
        if (phase) *phase = 0.0;
        if (next_phase) *next_phase = 1.0;
        return 0;
    }
    if (t->period == 0) t->period = 1;
    // With a flip every second VBlank, the second flip sets period 2; phases then run 0..0.5 and
    // 0.5..1.
    uint32_t result = t->vblanks_since_flip;
    if (new_frame) {
        // One flip alone measures nothing: the first guest frame keeps period 1.
        if (t->flips_seen >= 1) t->period = std::clamp<uint32_t>(t->vblanks_since_flip, 1, 4);
        // Saturates, since wrapping to 0 would look like no flip seen.
        if (t->flips_seen != UINT32_MAX) ++t->flips_seen;
        t->vblanks_since_flip = 0;
        result = 0;
    }
    const double period = static_cast<double>(t->period);
    if (phase) *phase = clamp01(result / period);
    if (next_phase) *next_phase = clamp01((result + 1) / period);
    if (t->vblanks_since_flip < 65535) ++t->vblanks_since_flip;
    return result;
}
}
