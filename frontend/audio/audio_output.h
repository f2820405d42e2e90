// The audio output path: the pump that drains the sound processor's output ring into the
// host stream, either through the resampling buffer that the stream's callback pulls from
// (the default) or by queueing straight into the stream (legacy mode). Everything except
// sdl_drc_callback runs on the emulator thread.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "machine/exported.h"

#ifdef __cplusplus
#include "frontend/audio/resampling_buffer.h"
#endif

PSX_BEGIN_DECLS

// Frames discarded while sinking (read by the debug server).
PSX_EXPORT extern uint64_t g_turbo_audio_sink_frames;
// Set when sound resumes or after a flush: the next pump takes the buffer's underrun
// count as its new baseline instead of reporting the gap.
PSX_EXPORT extern int32_t g_audio_unmute_resync;
// Rate of the opened stream; 44100 until one opens.
PSX_EXPORT extern int32_t g_audio_host_rate;

// One pump; with `sink` the frames are discarded and counted instead of played.
PSX_EXPORT void sdl_audio_pump(bool sink);
// What the machine core calls between frames: nothing while muted.
PSX_EXPORT void sdl_audio_pump_midframe(void);
// The sound processor's output gate: nonzero while re-simulating or muted.
PSX_EXPORT int spu_output_suppressed(void);
// The stream's producer in pull mode, on the device's thread under the stream's lock.
PSX_EXPORT void sdl_drc_callback(void* user, uint8_t* dst, int32_t len);
// Chosen once per process from VAVADADIZ_AUDIO_LEGACY.
PSX_EXPORT bool audio_legacy_mode(void);
// Lock-free; returns 1 while a stream (and in pull mode the buffer) is active.
PSX_EXPORT int32_t psx_audio_out_stats(double* fill_ms, double* target_ms, uint64_t* underruns,
                                       uint64_t* overflow_drops, double* correction, int32_t* legacy,
                                       int32_t* host_rate);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::frontend {

enum HostAudioMode : int32_t { kAudioNormal = 0, kAudioMuted = 1, kAudioSinking = 2 };

// Written by the host frame's audio-sink step.
void audio_set_host_mode(int32_t mode);
int32_t audio_host_mode();
// The next pump empties the output ring (and the legacy queue) and delivers nothing.
void audio_request_flush();
bool audio_flush_requested();
// Frames of fade-in still to apply; 1764 (40 ms) when sound resumes.
inline constexpr int32_t kAudioFadeInFrames = 1764;
void audio_set_fade_in_frames(int32_t frames);
int32_t audio_fade_in_frames();

struct AudioStartOptions {
    int32_t buffer_ms = 180; // the buffer's target fill
    bool headless = false;   // no stream: the pump drains and drops
};
// Start-up's audio part: trace reset, stream and buffer, hooks, one pump. Registers the
// stop with host_exit so a planned exit closes the stream before anything else.
void audio_output_start(const AudioStartOptions& options);
// Shutdown's audio part: discards the queue, closes the stream, releases the buffer.
void audio_output_stop();

// The opened stream's id, 0 without one; whether the resampling buffer is in use.
uint32_t audio_stream_id();
bool audio_resampler_ready();
// The one resampling buffer (diagnostics); meaningful while audio_resampler_ready().
const rab_state& audio_output_buffer();

// Frames the caller has already shaped (volume and fades applied), handed to the stream
// as the pump would: queued with the host tap in legacy mode, else pushed into the
// resampling buffer under the stream's lock. Nothing without a stream.
void audio_deliver_frames(const int16_t* frames, uint32_t count);
// The resampling buffer's levels, read together under the stream's lock.
struct AudioBufferLevels {
    uint64_t underruns = 0;
    uint64_t written = 0;  // frames ever written
    double read_pos = 0;   // input position of the next output frame, on written's scale
    double rate = 0;       // input frames per second
    double target_ms = 0;  // the fill the buffer aims at
};
// False without a stream and a ready buffer.
bool audio_buffer_levels(AudioBufferLevels* out);
// After the producer discarded audio: the buffer refills to its target before it plays.
void audio_buffer_resume_after_sink();

// Back to a process that never started audio (tests); stops a running stream first.
void audio_output_reset_for_tests();

} // namespace psx::frontend
#endif
