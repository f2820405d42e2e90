// The high-quality shadow mix and its verifier. The mix records each voice's part of
// every frame (the taps); after the block this file rebuilds the voices with cubic
// interpolation in floating point, compares the envelopes of both mixes over windows of
// 1024 points (one per 64 frames) and hands out its own block only while proven.
#include "devices/spu/spu_shadow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "devices/spu/spu_cd_input.h"
#include "devices/spu/spu_internal.h"
#include "devices/spu/spu_switches.h"

namespace psx::spu {
namespace {

// Drives a second mix of the voices through a trial before it may be heard. shadow_prepare_taps
// readies the tap buffer, and once the block is recorded spu_shadow_process turns the taps into
// s_shadow.out and feeds both mixes to shadow_verifier_judge frame by frame. A full window goes to
// judge_window, which adjusts gain, strikes and proof in the shared verifier; the gain then shapes
// the next block. The caller's frames are overwritten last, and only if the verifier stands proven
// after the block. CD input bypasses all this and restarts the trial.
constexpr float kFollow = 0.0075f;
constexpr uint32_t kFramesPerPoint = 64;
constexpr uint32_t kLagSkip = 56; // the largest lag, in points
// About 66 in 16-bit PCM units (0.002 times 32768); below this average the window is too quiet to
// judge.
constexpr float kSilentMean = 0.002f;
// After this many samples without a steady set, calibration is given up and windows are judged at
// the gain in force.
constexpr uint32_t kMaxCalibrationSamples = 6;
constexpr uint32_t kMaxRequired = 16;

struct Shadow {
    int8_t enabled = -1; // -1: not yet decided
    bool flag = false;   // the player's setting
    SpuShadowTapBuffer tap{};
    int tap_voices = SPU_SHADOW_VOICES;    // voice taps the last block could have filled
    int taps_dirty_to = SPU_SHADOW_VOICES; // voices at and past this are clear in every frame
    float out[2][SPU_SHADOW_TAP_FRAMES]{};
    // Set while successive blocks carry CD input, so the verifier restart and its log line happen
    // once per stretch.
    uint8_t cd_latch = 0;
    // Pushed minus queued CD frames at the last block; a change shows that CD audio was used in
    // between.
    uint64_t cd_consumption = 0;
    ShadowVerifier verifier{};
    SpuShadowInfo info{};
};
Shadow s_shadow;

double mean_of(const float (*h)[2], uint32_t first, uint32_t count, int side) {
    double sum = 0;
    for (uint32_t k = 0; k < count; ++k) sum += h[first + k][side];
    return sum / count;
}

// Pearson correlation of a[ai..] and b[bi..] over count points of one side; false when
// either side is flat.
bool pearson(const float (*a)[2], uint32_t ai, const float (*b)[2], uint32_t bi, uint32_t count, int side, double* r) {
    const double ma = mean_of(a, ai, count, side), mb = mean_of(b, bi, count, side);
    double va = 0, vb = 0, cov = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const double da = a[ai + k][side] - ma, db = b[bi + k][side] - mb;
        va += da * da;
        vb += db * db;
        cov += da * db;
    }
    // Nearly constant data has no shape to correlate, and the test also keeps the division below
    // away from zero.
    if (va / count <= 1e-12 || vb / count <= 1e-12) return false;
    *r = cov / std::sqrt(va * vb);
    return true;
}

// The best lagged correlation of the window's envelopes, shadow leading by 0..56 points.
double window_correlation(const ShadowVerifier& v) {
    constexpr uint32_t n = SPU_SHADOW_HISTORY;
    const double m = (mean_of(v.canon, 0, n, 0) + mean_of(v.canon, 0, n, 1)) / 2;
    double var = 0;
    for (uint32_t k = 0; k < n; ++k)
        for (int side = 0; side < 2; ++side) var += (v.canon[k][side] - m) * (v.canon[k][side] - m);
    // A steady canonical envelope offers nothing to correlate, so it counts as a full match and
    // the level ratio alone decides.
    if (var / (2 * n) <= 1e-10) return 1.0;
    bool any = false;
    double best = 0;
    for (uint32_t lag = 0; lag <= kLagSkip; lag += 2) {
        double sum = 0;
        int sides = 0;
        for (int side = 0; side < 2; ++side) {
            double r;
            // The canonical side starts at point 56, so the shadow index, up to 56 lower, stays at
            // or above 0; each lag compares 968 points.
            if (pearson(v.canon, kLagSkip, v.shadow, kLagSkip - lag, n - kLagSkip, side, &r)) {
                sum += r;
                ++sides;
            }
        }
        if (!sides) continue;
        const double avg = sum / sides;
        // The first measurable lag is taken whatever its sign, as every correlation may be
        // negative.
        if (!any || avg > best) best = avg;
        any = true;
    }
    // No measurable lag, as when the shadow is flat while the canonical mix moves, gives 0 and so
    // fails the window.
    return any ? best : 0.0;
}

// Handles a full window in three steps: silence is ignored, a steady level error is calibrated
// away, and the rest counts for or against the proof.
int judge_window(ShadowVerifier& v) {
    constexpr uint32_t n = SPU_SHADOW_HISTORY;
    const double canon_mean = (mean_of(v.canon, 0, n, 0) + mean_of(v.canon, 0, n, 1)) / 2;
    const double shadow_mean = (mean_of(v.shadow, 0, n, 0) + mean_of(v.shadow, 0, n, 1)) / 2;
    // Leaves strikes, good_run and the last figures untouched, and keeps a zero mean out of the
    // division below.
    if (canon_mean < kSilentMean) return SHADOW_NO_VERDICT;
    const double ratio = shadow_mean / canon_mean;
    const double corr = window_correlation(v);
    v.correlation = (float)corr;
    v.level_ratio = (float)ratio;

    // Takes windows whose shape matches but whose level is more than 15 percent off. A ratio
    // already near 1 skips calibration and is judged directly.
    if (!v.calibrated && v.calibration_count < kMaxCalibrationSamples && corr >= 0.7 && ratio >= 0.2 && ratio <= 5.0 &&
        (ratio < 0.85 || ratio > 1.15)) {
        // Keeps the newest three samples; the fourth replaces the first.
        v.calibration[v.calibration_count % 3] = (float)ratio;
        ++v.calibration_count;
        if (v.calibration_count >= 3) {
            const float mean = (v.calibration[0] + v.calibration[1] + v.calibration[2]) / 3;
            const bool steady = std::all_of(std::begin(v.calibration), std::end(v.calibration),
                                            [&](float c) { return std::fabs(c - mean) <= 0.1f * mean; });
            if (steady) {
                // The shadow level scales with gain, so dividing by the mean ratio brings it to
                // the canonical level. Ratios 0.50, 0.52 and 0.48 average 0.50, each is within
                // 0.05 of that, and a gain of 1 becomes 2.
                v.gain = std::clamp(v.gain / mean, 0.25f, 4.0f);
                v.calibrated = 1;
                v.strikes = 0;
            }
        }
        // A calibration window counts neither for nor against the proof.
        return SHADOW_NO_VERDICT;
    }

    const bool good = corr >= 0.5 && ratio >= 0.55 && ratio <= 1.6;
    if (v.proven) {
        if (good) {
            // Good windows cancel strikes one at a time, so bad, bad, good, bad, bad counts 1, 2,
            // 1, 2, 3 and loses the proof.
            if (v.strikes) --v.strikes;
        } else if (++v.strikes >= 3) {
            std::snprintf(v.message, sizeof v.message,
                          "shadow/canon correlation %.2f, level ratio %.2f (driver variant or unsupported feature)",
                          corr, ratio);
            v.proven = 0;
            v.strikes = 0;
            // Every lost proof doubles the good windows needed to regain it, up to 16.
            v.required = std::min(v.required * 2, kMaxRequired);
            v.good_run = 0;
            ++v.reverts;
        }
    } else if (!good) {
        // The run must be unbroken: one bad window starts it again.
        v.good_run = 0;
    } else if (++v.good_run >= v.required) {
        v.proven = 1;
        v.strikes = 0;
    }
    return good ? SHADOW_GOOD_WINDOW : SHADOW_BAD_WINDOW;
}

// Catmull-Rom between x1 and x2.
inline float cubic(const int16_t x[4], float t) {
    const float x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3];
    // At t = 0 this gives x1 and at t = 1 exactly x2, so neighbouring segments meet without a
    // step.
    return x1 + t * (0.5f * (x2 - x0) + t * ((x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3) +
                                             t * (-0.5f * x0 + 1.5f * x1 - 1.5f * x2 + 0.5f * x3)));
}

void mix_shadow(uint32_t m, float gain) {
    for (uint32_t f = 0; f < m; ++f) {
        const SpuShadowFrame& fr = s_shadow.tap.frame[f];
        float l = 0, r = 0;
        if (fr.enabled) {
            // The constant scales (envelope / 32768, volume / 16384) are applied once per
            // frame; even and odd voices sum apart so the additions need not wait on each other.
            float sum[2][2] = {};
            for (int k = 0; k < s_shadow.tap_voices; ++k) {
                const SpuShadowVoiceTap& t = fr.voice[k];
                if (!t.valid) continue;
                const float v = (float)t.env * cubic(t.x, t.t);
                sum[k & 1][0] += v * (float)t.vol_l;
                sum[k & 1][1] += v * (float)t.vol_r;
            }
            // Undoes the scales of envelope, voice volume and main volume together. A sample of
            // 10000 with envelope 16384 and both volumes at 8192 is halved three times, to 1250.
            constexpr float kVoiceScale = 1.0f / (32768.0f * 16384.0f * 16384.0f);
            l = (sum[0][0] + sum[1][0]) * (float)fr.main_l * kVoiceScale;
            r = (sum[0][1] + sum[1][1]) * (float)fr.main_r * kVoiceScale;
        }
        // Brings PCM units to about -1..1. Loud sums can go beyond that and are limited later, in
        // shadow_to_pcm.
        s_shadow.out[0][f] = gain * l / 32768.0f;
        s_shadow.out[1][f] = gain * r / 32768.0f;
    }
}

void start_canonical_for_cd() {
    // Drops proof, gain and calibration, so the shadow has to earn its place again after the CD
    // input ends.
    shadow_verifier_init(&s_shadow.verifier);
    SpuShadowInfo& info = s_shadow.info;
    std::snprintf(info.reason, sizeof info.reason, "%s", "CD/XA input uses the complete canonical mix");
    info.gain = 1.0f;
    info.proven = 0;
    info.correlation = info.level_ratio = 0;
    std::fputs("[spu_shadow] CD/XA input: canonical mix immediately\n", stderr);
}

} // namespace

void shadow_prepare_taps(int voices) {
    voices = std::clamp(voices, 0, (int)SPU_SHADOW_VOICES);
    SpuShadowTapBuffer& tb = s_shadow.tap;
    // With no voices to be recorded, whole frames are cleared, main volumes and enabled flag
    // included, so the shadow mix of them is silent.
    if (voices == 0) {
        std::memset(tb.frame, 0, sizeof tb.frame);
    } else if (s_shadow.taps_dirty_to > voices) {
        // Clears just the voices the earlier block could have left filled: going from 48 to 24
        // clears 24 to 47, and another block of 24 clears nothing.
        const size_t bytes = (size_t)(s_shadow.taps_dirty_to - voices) * sizeof(SpuShadowVoiceTap);
        for (SpuShadowFrame& f : tb.frame) std::memset(&f.voice[voices], 0, bytes);
    }
    s_shadow.taps_dirty_to = voices;
    s_shadow.tap_voices = voices;
}

int16_t shadow_to_pcm(float value) {
    // Limiting must come before the cast, since converting a float outside the int16_t range is
    // undefined; 1.0 becomes 32767.
    const float s = std::clamp(value * 32768.0f, -32768.0f, 32767.0f);
    return (int16_t)s; // truncation toward zero
}

} // namespace psx::spu

namespace spu = psx::spu;
using spu::s_shadow;

extern "C" {

void spu_shadow_set_enabled(int enabled) {
    s_shadow.flag = enabled != 0;
    // Discards the cached decision, so the next spu_shadow_enabled call weighs the switch and the
    // new setting again.
    s_shadow.enabled = -1;
}

int spu_shadow_enabled(void) {
    if (s_shadow.enabled < 0) {
        const int env = psx::switches::kAudioShadow.get();
        // A switch value of 0 or more wins; a negative one leaves the choice to the player's
        // setting.
        s_shadow.enabled = (int8_t)(env >= 0 ? env : s_shadow.flag ? 1 : 0);
    }
    return s_shadow.enabled;
}

void spu_shadow_reset(void) {
    s_shadow.cd_latch = 0;
    s_shadow.cd_consumption = 0;
    shadow_verifier_init(&s_shadow.verifier);
    s_shadow.info = {};
    s_shadow.info.enabled = (uint32_t)spu_shadow_enabled();
    s_shadow.info.gain = 1.0f;
    s_shadow.tap.count = 0;
    // Treats every voice tap as possibly filled, so the next shadow_prepare_taps clears all those
    // past its own voices.
    s_shadow.taps_dirty_to = SPU_SHADOW_VOICES;
}

void spu_shadow_process(int16_t* frames, int32_t count) {
    if (!spu_shadow_enabled() || !frames || count <= 0) return;
    const spu::CdAudioStats cd = spu::cd_audio_stats();
    const uint64_t consumption = cd.pushed - cd.frames;
    const uint16_t ctrl = spu::g_spu.regs[spu::kCtrl];
    // Control bit 0 lets CD audio into the mix. Checking consumption as well as the queue catches
    // CD frames that were pushed and used up between two calls.
    if ((ctrl & 1) && (cd.frames > 0 || consumption != s_shadow.cd_consumption)) {
        s_shadow.cd_consumption = consumption;
        if (!s_shadow.cd_latch) spu::start_canonical_for_cd();
        s_shadow.cd_latch = 1;
        return;
    }
    s_shadow.cd_latch = 0;
    s_shadow.cd_consumption = consumption;

    ShadowVerifier& v = s_shadow.verifier;
    // Frames beyond the recorded taps are neither judged nor replaced.
    const uint32_t m = std::min((uint32_t)count, s_shadow.tap.count);
    spu::mix_shadow(m, v.gain);
    const bool was_proven = v.proven;
    // Judging must finish before the loop at the end overwrites frames, or the shadow would be
    // compared with itself.
    for (uint32_t f = 0; f < m; ++f)
        shadow_verifier_judge((float)frames[2 * f] / 32768.0f, (float)frames[2 * f + 1] / 32768.0f, s_shadow.out[0][f],
                              s_shadow.out[1][f], &v);

    SpuShadowInfo& info = s_shadow.info;
    info.enabled = 1;
    info.proven = v.proven;
    info.reverts = v.reverts;
    info.correlation = v.correlation;
    info.level_ratio = v.level_ratio;
    info.gain = v.gain;
    if (was_proven && !v.proven && v.message[0]) {
        std::snprintf(info.reason, sizeof info.reason, "%s", v.message);
        std::fprintf(stderr, "[spu_shadow] DEGRADED: reverting to canon SPU mix \xE2\x80\x94 %s\n", v.message);
        // Emptying the message keeps the same loss of proof from being reported again.
        v.message[0] = '\0';
    }
    if (!v.proven) return;
    for (uint32_t f = 0; f < m; ++f) {
        frames[2 * f] = spu::shadow_to_pcm(s_shadow.out[0][f]);
        frames[2 * f + 1] = spu::shadow_to_pcm(s_shadow.out[1][f]);
    }
}

SpuShadowTapBuffer* spu_shadow_tap_buffer(void) { return &s_shadow.tap; }
uint32_t spu_shadow_tap_count(void) { return s_shadow.tap.count; }

void spu_shadow_get_info(SpuShadowInfo* out) {
    if (out) *out = s_shadow.info;
}

void shadow_verifier_init(ShadowVerifier* v) {
    if (!v) return;
    std::memset(v, 0, sizeof *v);
    v->gain = 1.0f;
    // A fresh verifier needs just one good window to be proven.
    v->required = 1;
}

int shadow_verifier_judge(float canon_l, float canon_r, float shadow_l, float shadow_r, ShadowVerifier* v) {
    if (!v) return SHADOW_NO_VERDICT;
    const float in[4] = {canon_l, canon_r, shadow_l, shadow_r};
    // Each follower closes 0.75 percent of the gap to the sample's magnitude per frame, giving a
    // smooth envelope that carries over from one window to the next.
    for (int k = 0; k < 4; ++k) v->follower[k] += (std::fabs(in[k]) - v->follower[k]) * spu::kFollow;
    if (++v->frame < spu::kFramesPerPoint) return SHADOW_NO_VERDICT;
    v->frame = 0;
    v->canon[v->points][0] = v->follower[0];
    v->canon[v->points][1] = v->follower[1];
    v->shadow[v->points][0] = v->follower[2];
    v->shadow[v->points][1] = v->follower[3];
    // 1024 points of 64 frames make a window of 65536 frames; until it is full there is no
    // verdict.
    if (++v->points < SPU_SHADOW_HISTORY) return SHADOW_NO_VERDICT;
    v->points = 0;
    return spu::judge_window(*v);
}

} // extern "C"
