#include "frontend/frame/turbo_audio_sink.h"

#include <algorithm>

#include "devices/spu/audio_trace.h"
#include "devices/spu/spu.h"
#include "frontend/audio/audio_output.h"
#include "frontend/audio/host_volume.h"

extern "C" {
int32_t g_turbo_audio_sink_enabled = 0;
int32_t g_turbo_audio_sink_active = 0;
}

namespace psx::frontend {

namespace {

constexpr uint32_t kSinkAddress = 2; // the sink's events, told apart from the skip's mute

struct SinkState {
    bool muted = false;
    int32_t mute_delay = 0;
    bool sink_latch = false;
    bool catch_up_latch = false;
    uint64_t last_underruns = 0;
    int16_t fade_buf[kSkipFadeOutFrames * 2] = {};
};
SinkState s_sink;

bool sink_requested(const AudioSinkFrame& f) {
    const bool loads = f.load_acceleration && g_turbo_audio_sink_enabled;
    if (!f.audio_sync) return loads;
    if (f.boot_turbo) return true;
    if (f.fast_forward && f.fast_forward_multiplier != 1.0) return true;
    return loads;
}

// Audio-driven pacing fell behind: the device starved while the frames were late, and by
// the time they catch up the buffer holds more than its target. Playing that backlog would
// keep the sound late for good, so it is discarded until the pacer is on time again.
bool catch_up(const AudioSinkFrame& f, bool request) {
    AudioBufferLevels levels;
    if (!audio_buffer_levels(&levels)) {
        s_sink.last_underruns = 0;
        s_sink.catch_up_latch = false;
        return false;
    }
    const uint64_t previous = s_sink.last_underruns;
    s_sink.last_underruns = levels.underruns;
    const bool blocked = !f.audio_sync || f.netplay || f.interpolation_owns_cadence || !(f.pacer_interval_ms > 0) ||
                         levels.underruns < previous || f.fmv_skip || request ||
                         (s_sink.sink_latch && !s_sink.catch_up_latch);
    const PacerLateness lateness =
        blocked || !f.pacer_lateness ? PacerLateness::NotDue : f.pacer_lateness(f.pacer_interval_ms);
    if (blocked || lateness == PacerLateness::NotDue) {
        s_sink.catch_up_latch = false;
        return false;
    }
    if (levels.underruns > previous && lateness == PacerLateness::OneIntervalLate) s_sink.catch_up_latch = true;
    if (!s_sink.catch_up_latch || !(levels.target_ms > 0) || !(levels.rate > 0)) return false;
    const double buffered = std::max(0.0, static_cast<double>(levels.written) - levels.read_pos);
    return buffered * 1000.0 / levels.rate >= levels.target_ms;
}

// The first frame of a skip: what is already rendered goes out fading from the level it
// is heard at (the host volume, reduced by a fade-in still under way) down to silence,
// so the mute does not click.
void fade_out_for_skip() {
    const int64_t v = host_volume_get();
    const int64_t f = std::clamp<int32_t>(audio_fade_in_frames(), 0, kAudioFadeInFrames);
    audio_set_fade_in_frames(0);
    spu_catch_up();
    int16_t* buf = s_sink.fade_buf;
    const uint32_t n = spu_output_pop(buf, kSkipFadeOutFrames);
    // Frame j of n plays at v/100 * (1 - f/1764) * (n-1-j)/(n-1): the last popped frame is 0.
    const int64_t den = int64_t{100} * kAudioFadeInFrames * std::max<int64_t>(int64_t{n} - 1, 1);
    for (uint32_t j = 0; j < n; ++j) {
        const int64_t num = v * (kAudioFadeInFrames - f) * (int64_t{n} - 1 - j);
        buf[2 * j] = static_cast<int16_t>(buf[2 * j] * num / den);
        buf[2 * j + 1] = static_cast<int16_t>(buf[2 * j + 1] * num / den);
    }
    audio_trace_event(AUDIO_TRACE_MUTE, static_cast<int32_t>(n), 0);
    audio_deliver_frames(buf, n);
    s_sink.muted = true;
}

void sound_resumes(uint32_t address) {
    audio_set_fade_in_frames(kAudioFadeInFrames);
    audio_trace_event(AUDIO_TRACE_UNMUTE, kAudioFadeInFrames, address);
    g_audio_unmute_resync = 1;
}

} // namespace

void turbo_audio_sink_frame(const AudioSinkFrame& f) {
    if (f.netplay || f.selfcheck_resim) return;
    const bool request = sink_requested(f);
    const bool catching_up = catch_up(f, request);
    audio_trace_note_frame(f.frame);

    if (f.fmv_skip) {
        if (!s_sink.muted) fade_out_for_skip();
        audio_set_host_mode(kAudioMuted);
        s_sink.mute_delay = kSkipMuteDelayFrames;
        return;
    }
    if (s_sink.muted) {
        if (s_sink.mute_delay > 0) {
            --s_sink.mute_delay;
            return;
        }
        s_sink.muted = false;
        sound_resumes(0);
    }

    const bool sink = request || catching_up;
    if (sink) {
        if (!s_sink.sink_latch) {
            audio_trace_event(AUDIO_TRACE_MUTE, 0, kSinkAddress);
            s_sink.sink_latch = true;
        }
        g_turbo_audio_sink_active = 1;
        audio_set_host_mode(kAudioSinking);
    } else {
        g_turbo_audio_sink_active = 0;
        if (s_sink.sink_latch) {
            s_sink.sink_latch = false;
            if (f.audio_sync) audio_buffer_resume_after_sink();
            sound_resumes(kSinkAddress);
        }
        audio_set_host_mode(kAudioNormal);
    }
    sdl_audio_pump(sink);
}

bool turbo_audio_muted() { return s_sink.muted; }
bool turbo_audio_catch_up_latched() { return s_sink.catch_up_latch; }

void turbo_audio_sink_reset() {
    s_sink = SinkState{};
    g_turbo_audio_sink_enabled = 0;
    g_turbo_audio_sink_active = 0;
}

} // namespace psx::frontend
