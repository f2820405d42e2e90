/*
 * Pushing converts 16-bit frames to float, stores them in a ring and advances write_count. Pulling
 * first compares the distance from read_pos to write_count with the target fill, which sets step,
 * then filters one output frame at a time at read_pos and moves it on by step. Both positions
 * count input frames on one scale and are plain fields, so push and pull must not overlap; only
 * the statistics are atomic. Without a ring, a push does nothing and a pull writes silence.
 */
#include "frontend/audio/resampling_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {

// Relaxed order is enough because the statistics guard no other data.
constexpr std::memory_order relaxed = std::memory_order_relaxed;

// Conversions run over blocks of this many samples so the loops stay simple enough to vectorise.
constexpr int kBlockSamples = 32;

// Rings beyond this many frames are refused as failed allocations rather than overflowing the size.
constexpr double kMaxRingFrames = 4294967296.0;

// The comparison is false for NaN as well, so a NaN rate is refused.
bool valid_rate(double rate) { return rate > 0.0; }

// The pointers are overwritten, not freed: a state that still owns blocks must pass through
// rab_free before it is initialised again.
void clear_state(rab_state* s, const rab_config& config) {
    s->config = config;
    s->half = config.taps / 2;
    s->cutoff = 0.0;
    s->table = nullptr;
    s->ring = nullptr;
    s->capacity = 0;
    s->write_count = 0;
    s->read_pos = 0.0;
    s->step = 0.0;
    s->filtered_error = 0.0;
    s->correction = 0.0;
    s->integral = 0.0;
    s->gain = 0.0;
    s->primed = 0;
    s->last_frame[0] = 0.0f;
    s->last_frame[1] = 0.0f;
    s->frames_pushed.store(0, relaxed);
    s->frames_pulled.store(0, relaxed);
    s->underruns.store(0, relaxed);
    s->overflow_drops.store(0, relaxed);
    s->fill_ms.store(0.0, relaxed);
    s->stats_correction.store(0.0, relaxed);
}

// Blackman-windowed sinc, one row per fractional position, each row scaled to unit gain at DC.
void fill_table(float* table, int32_t taps, int32_t phases, int32_t half, double cutoff) {
    constexpr double pi = std::numbers::pi;
    for (int32_t p = 0; p < phases; ++p) {
        float* row = table + static_cast<size_t>(p) * taps;
        double sum = 0.0;
        for (int32_t k = 0; k < taps; ++k) {
            // Distance in input frames from the read position to tap k. With 32 taps and 512
            // phases, row 0 has its zero at k = 15; in row 256 taps 15 and 16 lie at -0.5 and
            // +0.5.
            const double t = static_cast<double>(k + 1 - half) - static_cast<double>(p) / phases;
            const double x = t / half;
            const double w = std::fabs(x) < 1.0
                                 ? 0.42 - 0.5 * std::cos(pi * (x + 1.0)) + 0.08 * std::cos(2.0 * pi * (x + 1.0))
                                 : 0.0;
            const double ct = cutoff * t;
            // At zero distance the quotient would be 0/0, so its limit of 1 is used.
            const double s = std::fabs(ct) < 1e-9 ? 1.0 : std::sin(pi * ct) / (pi * ct);
            const double c = cutoff * s * w;
            row[k] = static_cast<float>(c);
            sum += c;
        }
        // The raw sum differs a little from row to row; unscaled, a constant input would change
        // level with the phase.
        if (sum > 1e-12) {
            const float scale = static_cast<float>(1.0 / sum);
            for (int32_t k = 0; k < taps; ++k) row[k] *= scale;
        }
    }
}

// 8640 unread frames at 48000 per second give 180 ms. The span is negative on a new buffer, where
// read_pos starts ahead of write_count, hence the floor at zero.
double fill_ms_of(const rab_state* s) {
    const double span = static_cast<double>(s->write_count) - s->read_pos;
    return std::max(0.0, span) * 1000.0 / s->config.in_rate;
}

void update_rate_control(rab_state* s, int32_t n) {
    const rab_config& c = s->config;
    const double fill = fill_ms_of(s);
    s->fill_ms.store(fill, relaxed);
    // An underrun does not clear primed, so playback continues as soon as the filter has enough
    // input, without waiting for the target again.
    if (!s->primed && fill >= c.target_ms) s->primed = 1;

    // Time is measured by the frames requested: 480 at 48000 per second count as 10 ms.
    const double dt_ms = std::clamp(n * 1000.0 / c.out_rate, 0.1, 100.0);
    const bool in_band = fill > c.target_ms - c.deadband_ms && fill < c.target_ms + c.deadband_ms;
    const double error = in_band ? 0.0 : (fill - c.target_ms) / c.target_ms;
    // Weighting by elapsed time keeps the smoothing nearly independent of the pull size: 10 ms
    // against a 75 ms constant gives about 0.12.
    const double alpha = dt_ms / (c.error_smoothing_ms + dt_ms);
    s->filtered_error += (error - s->filtered_error) * alpha;

    const double limit = c.max_correction;
    // With the defaults, a fill of 198 ms against 180 is an error of 0.1, which once smoothed asks
    // for a correction of 0.002.
    const double candidate = s->integral + c.kp * s->filtered_error;
    // No wind-up in the direction the output is already saturated in.
    const bool integrate = (candidate >= -limit && candidate <= limit) ||
                           (candidate > limit && s->filtered_error < 0.0) ||
                           (candidate < -limit && s->filtered_error > 0.0);
    if (integrate) {
        s->integral = std::clamp(s->integral + c.ki * s->filtered_error * dt_ms / 1000.0, -limit, limit);
    }
    const double wanted = std::clamp(candidate, -limit, limit);
    // A gradual change avoids an audible pitch jump. At 0.75 percent per second a 10 ms pull may
    // move the correction by 0.000075.
    const double max_move = dt_ms / 1000.0 * c.slew_percent_per_s / 100.0;
    s->correction += std::clamp(wanted - s->correction, -max_move, max_move);
    // A ring that is too full gives a positive correction, so more input is consumed per output
    // frame and the fill falls.
    s->step = (c.in_rate / c.out_rate) * (1.0 + s->correction);
    s->stats_correction.store(s->correction, relaxed);
}

// One filtered output frame at read_pos; taps never straddle the ring's end on the fast path.
template <int Channels>
void filter_frame(const rab_state* s, int64_t base, int32_t phase, float* y) {
    const int32_t taps = s->config.taps;
    const float* row = s->table + static_cast<size_t>(phase) * taps;
    // read_pos starts at half - 1, so the oldest tap starts at frame 0 and the remainder is a
    // valid slot.
    const int64_t first = (base - s->half + 1) % s->capacity;
    float acc[Channels] = {};
    if (first + taps <= s->capacity) {
        const float* src = s->ring + first * Channels;
        for (int32_t k = 0; k < taps; ++k) {
            for (int ch = 0; ch < Channels; ++ch) acc[ch] += row[k] * src[k * Channels + ch];
        }
    } else {
        for (int32_t k = 0; k < taps; ++k) {
            int64_t slot = first + k;
            // One subtraction is enough, since rab_init makes the ring at least taps + 2 frames
            // long.
            if (slot >= s->capacity) slot -= s->capacity;
            for (int ch = 0; ch < Channels; ++ch) acc[ch] += row[k] * s->ring[slot * Channels + ch];
        }
    }
    for (int ch = 0; ch < Channels; ++ch) y[ch] = acc[ch];
}

// Round to nearest with ties to even, then clamp (the bounds are integers, so the order does not
// matter). Adding and removing 1.5 * 2^52 rounds in the FPU's default mode without a library
// call, and clamping afterwards keeps the loop free of branches, so it vectorises. The inputs
// are filtered samples well inside the trick's +-2^51 range.
void store_samples(const double* scaled, int16_t* out, int count) {
    constexpr double kRound = 6755399441055744.0;
    for (int i = 0; i < count; ++i) {
        // 2.5 becomes 2 and 3.5 becomes 4. This depends on the compiler keeping both operations,
        // so value-changing floating-point options would break it.
        double v = (scaled[i] + kRound) - kRound;
        // NaN fails this comparison and becomes -32768, which keeps the integer cast defined.
        v = v > -32768.0 ? v : -32768.0;
        v = v < 32767.0 ? v : 32767.0;
        out[i] = static_cast<int16_t>(static_cast<int32_t>(v));
    }
}

// Each output frame either filters new input or repeats last_frame, and gain moves one step
// towards 1 or 0 accordingly. Starts and gaps therefore fade instead of clicking.
template <int Channels>
void pull_frames(rab_state* s, int16_t* out, int32_t n) {
    const rab_config& c = s->config;
    // A full fade lasts 3 ms, or 144 frames at 48000 per second.
    const double fade_step = 1.0 / (0.003 * c.out_rate);
    const int32_t phases = c.phases;
    constexpr int kBlockFrames = kBlockSamples / Channels;
    double scaled[kBlockSamples];
    uint64_t underruns = 0;

    for (int32_t done = 0; done < n;) {
        const int block = std::min<int32_t>(kBlockFrames, n - done);
        for (int f = 0; f < block; ++f) {
            const double base = std::floor(s->read_pos);
            const int64_t ibase = static_cast<int64_t>(base);
            double target = 0.0;
            // The newest tap reads frame ibase + half, which must already be written: with half =
            // 16 and read_pos 100.5, write_count has to be at least 117.
            if (s->primed && ibase + s->half < static_cast<int64_t>(s->write_count)) {
                // A fraction of 0.25 selects row 128 of 512. The minimum keeps the row inside the
                // table if the product rounds up to phases.
                const int32_t phase = std::min(static_cast<int32_t>((s->read_pos - base) * phases), phases - 1);
                filter_frame<Channels>(s, ibase, phase, s->last_frame);
                s->read_pos += s->step;
                target = 1.0;
            } else if (s->primed) {
                // read_pos stays where it is, so no input is skipped during the gap. Waiting for
                // the first fill is not counted.
                ++underruns;
            }
            if (s->gain < target) {
                s->gain = std::min(target, s->gain + fade_step);
            } else if (s->gain > target) {
                s->gain = std::max(target, s->gain - fade_step);
            }
            for (int ch = 0; ch < Channels; ++ch) {
                scaled[f * Channels + ch] = static_cast<double>(s->last_frame[ch]) * s->gain * 32768.0;
            }
        }
        store_samples(scaled, out + static_cast<size_t>(done) * Channels, block * Channels);
        done += block;
    }
    if (underruns) s->underruns.fetch_add(underruns, relaxed);
}

} // namespace

extern "C" {

void rab_config_defaults(rab_config* config) {
    if (!config) return;
    config->channels = 2;
    config->in_rate = 48000.0;
    config->out_rate = 48000.0;
    config->taps = 32;
    config->phases = 512;
    config->target_ms = 180.0;
    // Above target_ms + 40, which is 220 here, so rab_init uses it unchanged.
    config->capacity_ms = 280.0;
    // The correction limit of 0.005 is reached at a relative error of 0.25, or 45 ms away from a
    // 180 ms target.
    config->kp = 0.02;
    // Zero keeps the integral at zero, leaving purely proportional control.
    config->ki = 0.0;
    config->max_correction = 0.005;
    config->error_smoothing_ms = 75.0;
    config->slew_percent_per_s = 0.75;
    config->deadband_ms = 1.0;
    config->reserved_a = 12.0;
    config->reserved_b = 235.0;
}

int32_t rab_init(rab_state* state, const rab_config* config) {
    if (!state || !config) return RAB_ERR_MISSING;
    if (config->channels != 1 && config->channels != 2) return RAB_ERR_CHANNELS;
    if (config->taps < 4 || config->taps % 2 != 0) return RAB_ERR_TAPS;
    if (config->phases < 16) return RAB_ERR_PHASES;
    if (!valid_rate(config->in_rate) || !valid_rate(config->out_rate)) return RAB_ERR_RATE;

    const rab_config cfg = *config; // the caller may pass the state's own copy
    clear_state(state, cfg);
    // When the output rate is lower, the pass band shrinks with it to hold back aliasing: 48000 to
    // 44100 gives about 0.845.
    state->cutoff = cfg.out_rate < cfg.in_rate ? 0.92 * cfg.out_rate / cfg.in_rate : 0.92;

    const size_t coefficients = static_cast<size_t>(cfg.taps) * static_cast<size_t>(cfg.phases);
    state->table = static_cast<float*>(std::calloc(coefficients, sizeof(float)));
    if (!state->table) return RAB_ERR_TABLE_ALLOC;
    fill_table(state->table, cfg.taps, cfg.phases, state->half, state->cutoff);

    // A negative span would leave a ring too short for the filter; the taps always fit.
    const double span_frames = std::trunc(cfg.in_rate * std::max(cfg.capacity_ms, cfg.target_ms + 40.0) / 1000.0);
    // The defaults give 13440 + 32 + 2 = 13474 frames.
    const double frames = std::max(0.0, span_frames) + cfg.taps + 2;
    // An infinite span is refused here too, before the cast to an integer would be undefined.
    if (!(frames <= kMaxRingFrames)) {
        rab_free(state);
        return RAB_ERR_RING_ALLOC;
    }
    state->capacity = static_cast<int64_t>(frames);
    state->ring = static_cast<float*>(std::calloc(static_cast<size_t>(state->capacity) * cfg.channels, sizeof(float)));
    if (!state->ring) {
        rab_free(state);
        return RAB_ERR_RING_ALLOC;
    }
    state->write_count = 0;
    // Puts the filter's oldest tap on frame 0, so nothing before the first pushed frame is read.
    state->read_pos = state->half - 1;
    state->step = cfg.in_rate / cfg.out_rate;
    return RAB_OK;
}

// The pointers must be null or come from rab_init; a record that was never set up would hand
// arbitrary addresses to free.
void rab_free(rab_state* state) {
    if (!state) return;
    std::free(state->table);
    std::free(state->ring);
    state->table = nullptr;
    state->ring = nullptr;
}

void rab_push(rab_state* state, const int16_t* frames, int32_t count) {
    if (!state || !state->ring || !frames || count <= 0) return;
    const int32_t channels = state->config.channels;
    // Frame w lands on frame w - capacity, which must lie before the filter's oldest tap,
    // floor(read_pos) - half + 1: the ring's spare taps + 2 frames are that history.
    const double full = static_cast<double>(state->capacity - state->half + 1);

    // Oldest-first drops: once a frame would overwrite a tap still to be read, every further
    // frame pushes the read position on by one.
    uint64_t drops = 0;
    // The last frame lies farthest ahead, so if it fits, they all do and the loop is skipped.
    const bool any_drop = static_cast<double>(state->write_count + count - 1) - std::floor(state->read_pos) >= full;
    for (int32_t i = 0; any_drop && i < count; ++i) {
        if (static_cast<double>(state->write_count + i) - std::floor(state->read_pos) >= full) {
            // A whole step keeps the fractional phase. With full = 13459 and three frames at
            // distances 13458, 13459 and 13460, the first fits, the second moves the position, and
            // the third, now at 13459, moves it again: two drops.
            state->read_pos += 1.0;
            ++drops;
        }
    }

    constexpr float kScale = 1.0f / 32768.0f;
    const int16_t* src = frames;
    for (int64_t remaining = count; remaining > 0;) {
        const int64_t slot = static_cast<int64_t>(state->write_count % static_cast<uint64_t>(state->capacity));
        // Each run stops at the ring's end and the next starts at slot 0, so a push longer than
        // the ring simply wraps again.
        const int64_t len = std::min(remaining, state->capacity - slot);
        float* dst = state->ring + slot * channels;
        const int64_t samples = len * channels;
        for (int64_t j = 0; j < samples; ++j) dst[j] = static_cast<float>(src[j]) * kScale;
        src += samples;
        state->write_count += static_cast<uint64_t>(len);
        remaining -= len;
    }
    if (drops) state->overflow_drops.fetch_add(drops, relaxed);
    state->frames_pushed.fetch_add(static_cast<uint64_t>(count), relaxed);
}

void rab_pull(rab_state* state, int16_t* out, int32_t count) {
    if (!state || !out || count <= 0) return;
    if (!state->ring) {
        std::fill(out, out + static_cast<size_t>(count) * (state->config.channels == 1 ? 1 : 2), int16_t{0});
        return;
    }
    // Must come before the frames are made, so that this pull already uses the new step and can
    // start playing if the target has just been reached.
    update_rate_control(state, count);
    if (state->config.channels == 2) {
        pull_frames<2>(state, out, count);
    } else {
        pull_frames<1>(state, out, count);
    }
    state->frames_pulled.fetch_add(static_cast<uint64_t>(count), relaxed);
}

// Computed from the non-atomic positions, so it needs the same serialisation as push and pull,
// unlike rab_get_stats.
double rab_fill_ms(const rab_state* state) {
    if (!state || !state->ring) return 0.0;
    return fill_ms_of(state);
}

void rab_resume_after_sink(rab_state* state) {
    if (!state || !state->ring) return;
    // At or above the target primed is kept, so playback goes on without a pause.
    if (fill_ms_of(state) < state->config.target_ms) state->primed = 0;
    state->filtered_error = 0.0;
    // Set directly, bypassing the slew limit, because the old correction answered a fill that no
    // longer applies.
    state->correction = 0.0;
    state->integral = 0.0;
    state->step = state->config.in_rate / state->config.out_rate;
}

void rab_get_stats(const rab_state* state, rab_stats* stats) {
    if (!stats) return;
    // An absent state gives zeros rather than leaving the caller's record unset.
    if (!state) {
        *stats = rab_stats{};
        return;
    }
    stats->frames_pushed = state->frames_pushed.load(relaxed);
    stats->frames_pulled = state->frames_pulled.load(relaxed);
    stats->underruns = state->underruns.load(relaxed);
    stats->overflow_drops = state->overflow_drops.load(relaxed);
    stats->fill_ms = state->fill_ms.load(relaxed);
    stats->correction = state->stats_correction.load(relaxed);
}

} // extern "C"
