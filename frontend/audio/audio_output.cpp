/*
 * Carries the SPU's output to the host audio device. In the normal mode the pump pops frames from
 * the SPU, applies fade-in and volume and pushes them into a resampling buffer, which the device's
 * callback drains on its own thread; in legacy mode the pump queues them on the device directly.
 * Both sides share s_out, and pushes take the stream lock to keep the callback out of the buffer
 * meanwhile. Start opens the device, prepares the buffer and installs the mid-frame pump, the SPU
 * output gate and the exit hook; stop closes the device before freeing the buffer.
 */
#include "frontend/audio/audio_output.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "codegen/seams/netplay.h"
#include "devices/spu/audio_trace.h"
#include "devices/spu/spu.h"
#include "frontend/audio/audio_switches.h"
#include "frontend/audio/host_volume.h"
#include "frontend/audio/resampling_buffer.h"
#include "frontend/session/host_exit.h"
#include "platform/platform_audio.h"
#include "machine/interrupts/frame_clock.h"
#include "savestate/selfcheck/selfcheck.h"

extern "C" {
// Counts frames thrown away while sinking, both those dropped as excess and those popped.
uint64_t g_turbo_audio_sink_frames = 0;
// Set by a flush outside the legacy queue path; the next pump that reads the buffer's statistics
// clears it and takes the underrun count as its new baseline.
int32_t g_audio_unmute_resync = 0;
int32_t g_audio_host_rate = 44100;
}

namespace psx::frontend {

namespace {

constexpr int32_t kStreamRate = 44100;
constexpr uint16_t kDevicePeriodFrames = 1024;
constexpr uint32_t kPumpFrames = 2048;
constexpr int32_t kCallbackFrames = 4096; // 16384 bytes, the feed's largest request
constexpr uint32_t kBytesPerFrame = 4;
// More than 200 ms of 44100 Hz stereo 16-bit already queued: skip the pump.
constexpr uint32_t kLegacySkipBytes = 35281;
// 44100 frames of 4 bytes; turns queued bytes into time.
constexpr double kBytesPerSecond = 176400.0;

struct AudioOutput {
    // Read by the debug server's thread and the device's callback; written here.
    std::atomic<uint32_t> stream_id{0};
    // Stored after rab_init has returned and loaded with acquire in the callback, so a callback
    // that sees true also sees the finished buffer.
    std::atomic<bool> resampler_ready{false};
    bool platform_started = false;
    rab_state rab{};
    int16_t pump_buf[kPumpFrames * 2] = {};
    int16_t callback_buf[kCallbackFrames * 2] = {}; // the device's thread, under the stream's lock
    int32_t host_mode = kAudioNormal;
    // A request takes effect in the next pump, not at the call.
    bool flush_request = false;
    // Frames of the fade-in ramp still to play; 0 means full gain.
    int32_t fade_in_frames = 0;
    // The underrun total already traced; the pump reports the increase over it.
    uint64_t last_seen_underruns = 0;
    // Keeps an empty queue from counting as an underrun before anything has been queued.
    bool legacy_queue_started = false;
    std::atomic<uint64_t> legacy_underruns{0};
};
AudioOutput s_out;

// Step 10: gain (1764 - f + j) / 1764 on frame j, truncated toward zero.
void apply_fade_in(int16_t* frames, uint32_t got) {
    const int32_t f = s_out.fade_in_frames;
    if (f <= 0) return;
    const int32_t m = std::min<int32_t>(f, static_cast<int32_t>(got));
    for (int32_t j = 0; j < m; ++j) {
        // The ramp continues over several pumps: with 1764 frames left and 1000 got, gain runs
        // from 0 to 999/1764, and the next call starts at 1000/1764. The remaining count must not
        // exceed kAudioFadeInFrames, or the gain would turn negative.
        const int32_t num = kAudioFadeInFrames - f + j;
        frames[2 * j] = static_cast<int16_t>(frames[2 * j] * num / kAudioFadeInFrames);
        frames[2 * j + 1] = static_cast<int16_t>(frames[2 * j + 1] * num / kAudioFadeInFrames);
    }
    s_out.fade_in_frames = f - m;
}

// count is in samples, twice the frame count. Volume 100 leaves samples untouched; otherwise the
// division truncates toward zero, so -3 at 50 becomes -1.
void apply_volume(int16_t* samples, uint32_t count) {
    const int32_t v = host_volume_get();
    if (v > 99) return;
    for (uint32_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(samples[i] * v / 100);
}

void producer(void* user, uint8_t* buffer, int32_t bytes) { sdl_drc_callback(user, buffer, bytes); }

} // namespace

void audio_set_host_mode(int32_t mode) { s_out.host_mode = mode; }
int32_t audio_host_mode() { return s_out.host_mode; }
void audio_request_flush() { s_out.flush_request = true; }
bool audio_flush_requested() { return s_out.flush_request; }
void audio_set_fade_in_frames(int32_t frames) { s_out.fade_in_frames = frames; }
int32_t audio_fade_in_frames() { return s_out.fade_in_frames; }
uint32_t audio_stream_id() { return s_out.stream_id.load(std::memory_order_relaxed); }
bool audio_resampler_ready() { return s_out.resampler_ready.load(std::memory_order_acquire); }
const rab_state& audio_output_buffer() { return s_out.rab; }

// Headless, or when the device fails to open, the hooks are installed all the same, so the pump
// still drains the SPU. A stream that is already open is kept, not opened again.
void audio_output_start(const AudioStartOptions& options) {
    const bool legacy = audio_legacy_mode();
    audio_trace_init();
    if (!options.headless && !s_out.stream_id && platform::audio_start()) {
        s_out.platform_started = true;
        PsxAudioRequest request{};
        request.frequency = kStreamRate;
        request.format = PSX_AUDIO_S16LSB;
        request.channels = 2;
        request.samples = kDevicePeriodFrames;
        // Without a producer the device is fed by queueing, as legacy mode needs.
        request.producer = legacy ? nullptr : producer;
        const uint32_t id = psx_sdl_audio_open(&request, nullptr);
        if (id) {
            s_out.stream_id = id;
            if (!legacy) {
                rab_config config;
                rab_config_defaults(&config);
                config.channels = 2;
                config.in_rate = kStreamRate;
                config.out_rate = kStreamRate;
                config.taps = 32;
                config.phases = 512;
                config.target_ms = options.buffer_ms;
                s_out.resampler_ready = rab_init(&s_out.rab, &config) == RAB_OK;
            }
            g_audio_host_rate = kStreamRate;
            audio_trace_set_tap_rate(AUDIO_TAP_HOST, kStreamRate);
            // Resumed after the buffer is set up; if rab_init failed, the callback writes silence.
            psx_sdl_audio_resume();
        }
    }
    psx_set_midframe_audio_pump(sdl_audio_pump_midframe);
    spu_set_output_gate(spu_output_suppressed);
    host_exit_set_audio_stop(audio_output_stop);
    if (s_out.host_mode != kAudioMuted) sdl_audio_pump(s_out.host_mode == kAudioSinking);
}

// Each step checks its own flag, so a second call does nothing. The device must close first
// because its callback pulls from the buffer freed next. platform_started is tracked apart from
// the stream, so the platform is stopped even when the open failed.
void audio_output_stop() {
    if (s_out.stream_id) {
        psx_sdl_audio_clear();
        psx_sdl_audio_close(); // no callback runs after this
        s_out.stream_id = 0;
    }
    if (s_out.resampler_ready) {
        rab_free(&s_out.rab);
        s_out.resampler_ready = false;
    }
    if (s_out.platform_started) {
        platform::audio_stop();
        s_out.platform_started = false;
    }
}

// Takes finished frames from a caller and bypasses the SPU, fade-in and volume. Without a stream,
// or without a ready buffer outside legacy mode, they are dropped.
void audio_deliver_frames(const int16_t* frames, uint32_t count) {
    const uint32_t stream = audio_stream_id();
    if (!frames || count == 0 || !stream) return;
    if (audio_legacy_mode()) {
        audio_trace_pcm(AUDIO_TAP_HOST, frames, static_cast<int32_t>(count));
        psx_sdl_audio_queue(stream, frames, count * kBytesPerFrame);
        s_out.legacy_queue_started = true;
    } else if (audio_resampler_ready()) {
        psx_sdl_audio_lock(stream);
        rab_push(&s_out.rab, frames, static_cast<int32_t>(count));
        psx_sdl_audio_unlock(stream);
    }
}

bool audio_buffer_levels(AudioBufferLevels* out) {
    const uint32_t stream = audio_stream_id();
    if (!out || !stream || !audio_resampler_ready()) return false;
    // The lock makes the write count and read position belong to the same moment.
    psx_sdl_audio_lock(stream);
    out->underruns = s_out.rab.underruns.load(std::memory_order_relaxed);
    out->written = s_out.rab.write_count;
    out->read_pos = s_out.rab.read_pos;
    out->rate = s_out.rab.config.in_rate;
    out->target_ms = s_out.rab.config.target_ms;
    psx_sdl_audio_unlock(stream);
    return true;
}

void audio_buffer_resume_after_sink() {
    const uint32_t stream = audio_stream_id();
    if (!stream || !audio_resampler_ready()) return;
    psx_sdl_audio_lock(stream);
    rab_resume_after_sink(&s_out.rab);
    psx_sdl_audio_unlock(stream);
}

void audio_output_reset_for_tests() {
    audio_output_stop();
    psx_set_midframe_audio_pump(nullptr);
    spu_set_output_gate(nullptr);
    host_exit_set_audio_stop(nullptr);
    s_out.host_mode = kAudioNormal;
    s_out.flush_request = false;
    s_out.fade_in_frames = 0;
    s_out.last_seen_underruns = 0;
    s_out.legacy_queue_started = false;
    s_out.legacy_underruns = 0;
    g_turbo_audio_sink_frames = 0;
    g_audio_unmute_resync = 0;
    g_audio_host_rate = kStreamRate;
    psx::switches::kAudioLegacy.reset();
    host_volume_reset();
}

} // namespace psx::frontend

using psx::frontend::s_out;
namespace fe = psx::frontend;

extern "C" {

bool audio_legacy_mode(void) { return psx::switches::kAudioLegacy.get(); }

// Frames leave the SPU even when they cannot be played, so its output does not pile up; sink, a
// missing stream and a full legacy queue decide only whether they are then discarded.
void sdl_audio_pump(bool sink) {
    const bool legacy = audio_legacy_mode();
    const uint32_t stream = s_out.stream_id.load(std::memory_order_relaxed);
    const bool pull = !legacy && stream && s_out.resampler_ready;

    uint32_t level = 0;
    bool output = false;
    if (!sink && legacy && stream) {
        const uint32_t queued = psx_sdl_audio_queued_size();
        if (queued == 0 && s_out.legacy_queue_started) {
            s_out.legacy_underruns.fetch_add(1, std::memory_order_relaxed);
            audio_trace_event(AUDIO_TRACE_UNDERRUN, 0, 0);
            output = true;
        } else if (queued >= fe::kLegacySkipBytes) {
            audio_trace_event(AUDIO_TRACE_SKIP, static_cast<int32_t>(queued), 0);
        } else {
            level = queued;
            output = true;
        }
    } else if (!sink && pull) {
        rab_stats stats;
        rab_get_stats(&s_out.rab, &stats);
        // Underruns from before a resync are absorbed without a trace event. Otherwise the
        // increase is reported: 5 seen and 8 now gives 3.
        if (g_audio_unmute_resync) {
            s_out.last_seen_underruns = stats.underruns;
            g_audio_unmute_resync = 0;
        } else if (stats.underruns > s_out.last_seen_underruns) {
            audio_trace_event(AUDIO_TRACE_UNDERRUN, static_cast<int32_t>(stats.underruns - s_out.last_seen_underruns),
                              1);
            s_out.last_seen_underruns = stats.underruns;
        }
        // The traced level is milliseconds here, but bytes in the legacy path.
        level = static_cast<uint32_t>(stats.fill_ms);
        output = true;
    }

    // The SPU is brought up to date before the flush and the count, so a flush also discards sound
    // rendered just now.
    spu_catch_up();
    if (s_out.flush_request) {
        spu_output_flush();
        s_out.flush_request = false;
        if (legacy && stream) {
            psx_sdl_audio_clear();
        } else {
            g_audio_unmute_resync = 1;
        }
        return;
    }

    uint32_t n = spu_output_available();
    if (n < 1) return;
    // One pump handles at most 2048 frames: with 3000 available, 952 are dropped and 2048 popped,
    // which also keeps pump_buf from overflowing.
    if (n > fe::kPumpFrames) {
        const uint32_t excess = n - fe::kPumpFrames;
        spu_output_drop(excess);
        if (sink) g_turbo_audio_sink_frames += excess;
        n = fe::kPumpFrames;
    }
    audio_trace_event(AUDIO_TRACE_RENDER, static_cast<int32_t>(n), level);
    int16_t* buf = s_out.pump_buf;
    const uint32_t got = spu_output_pop(buf, n);
    // Returns before the fade-in, so sinking does not use up the ramp.
    if (sink) {
        g_turbo_audio_sink_frames += got;
        audio_trace_event(AUDIO_TRACE_SINK_DROP, static_cast<int32_t>(got), 0);
        return;
    }
    if (!stream || !output) return;

    fe::apply_fade_in(buf, got);
    fe::apply_volume(buf, got * 2);
    if (legacy) {
        audio_trace_pcm(AUDIO_TAP_HOST, buf, static_cast<int32_t>(got));
        psx_sdl_audio_queue(stream, buf, got * fe::kBytesPerFrame);
        s_out.legacy_queue_started = true;
    } else {
        psx_sdl_audio_lock(stream);
        rab_push(&s_out.rab, buf, static_cast<int32_t>(got));
        psx_sdl_audio_unlock(stream);
    }
}

// When muted, nothing is taken from the SPU here, unlike sinking, which pops and discards.
void sdl_audio_pump_midframe(void) {
    if (s_out.host_mode == fe::kAudioMuted) return;
    sdl_audio_pump(s_out.host_mode == fe::kAudioSinking);
}

// Resimulated frames run the same stretch of the game again, so their sound would otherwise be
// output a second time.
int spu_output_suppressed(void) {
    return psx_netplay_is_resimulating() || psx_selfcheck_resim_active() || s_out.host_mode == fe::kAudioMuted;
}

// Runs on the device's thread and fills all len bytes, with silence until the buffer is ready.
void sdl_drc_callback(void*, uint8_t* dst, int32_t len) {
    if (!dst || len <= 0) return;
    if (!s_out.resampler_ready.load(std::memory_order_acquire)) {
        std::memset(dst, 0, static_cast<size_t>(len));
        return;
    }
    // Pulled into samples of our own and copied out: the destination is plain bytes with
    // no promise of alignment. The feed asks for at most one chunk, so one pull serves it.
    constexpr int32_t kChunkFrames = fe::kCallbackFrames;
    int16_t* frames = s_out.callback_buf;
    const int32_t total = len / static_cast<int32_t>(fe::kBytesPerFrame);
    // A request of 16384 bytes is one pass of 4096 frames; 20000 bytes would take two, 4096 and
    // then 904.
    for (int32_t done = 0; done < total;) {
        const int32_t n = std::min(kChunkFrames, total - done);
        rab_pull(&s_out.rab, frames, n);
        audio_trace_pcm(AUDIO_TAP_HOST, frames, n);
        std::memcpy(dst + static_cast<size_t>(done) * fe::kBytesPerFrame, frames,
                    static_cast<size_t>(n) * fe::kBytesPerFrame);
        done += n;
    }
    // The device plays whatever is left in its buffer; a partial frame must not be noise.
    const int32_t written = total * static_cast<int32_t>(fe::kBytesPerFrame);
    // For len 4098, 1024 whole frames fill 4096 bytes and the last 2 are zeroed.
    if (written < len) std::memset(dst + written, 0, static_cast<size_t>(len - written));
}

// Every pointer may be null. Returns 1 when the resampling buffer is ready or a stream is open,
// else 0.
int32_t psx_audio_out_stats(double* fill_ms, double* target_ms, uint64_t* underruns, uint64_t* overflow_drops,
                            double* correction, int32_t* legacy, int32_t* host_rate) {
    const bool legacy_mode = audio_legacy_mode();
    if (legacy) *legacy = legacy_mode ? 1 : 0;
    if (host_rate) *host_rate = g_audio_host_rate;
    const uint32_t stream = s_out.stream_id.load(std::memory_order_relaxed);
    if (!legacy_mode && s_out.resampler_ready.load(std::memory_order_acquire)) {
        rab_stats stats;
        rab_get_stats(&s_out.rab, &stats);
        if (fill_ms) *fill_ms = stats.fill_ms;
        if (target_ms) *target_ms = s_out.rab.config.target_ms;
        if (underruns) *underruns = stats.underruns;
        if (overflow_drops) *overflow_drops = stats.overflow_drops;
        if (correction) *correction = stats.correction;
        return 1;
    }
    // Without the buffer, the fill is the device queue's length in time: 35280 bytes are 200 ms.
    // Target, overflow and correction have no counterpart here and read 0.
    if (fill_ms) *fill_ms = stream ? psx_sdl_audio_queued_size() / fe::kBytesPerSecond * 1000.0 : 0.0;
    if (target_ms) *target_ms = 0.0;
    if (underruns) *underruns = s_out.legacy_underruns.load(std::memory_order_relaxed);
    if (overflow_drops) *overflow_drops = 0;
    if (correction) *correction = 0.0;
    return stream ? 1 : 0;
}

} // extern "C"
