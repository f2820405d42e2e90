/* The audio trace: four PCM taps that count frames, non-silent and audible frames and
 * peaks (0 SPU output, 1 CD input, 2 host, 3 the voice mix before CD audio) and a ring of
 * audio events with per-kind counters. Written from the emulator thread (the host tap
 * possibly from the audio callback), read from the debug server's thread without a lock:
 * totals are published with release stores and read with acquire loads. */
#ifndef VDZ_DEVICES_SPU_AUDIO_TRACE_H
#define VDZ_DEVICES_SPU_AUDIO_TRACE_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

enum {
    AUDIO_TRACE_NONE = 0,
    AUDIO_TRACE_REG = 1,
    AUDIO_TRACE_RENDER = 2,
    AUDIO_TRACE_SKIP = 3,
    AUDIO_TRACE_UNDERRUN = 4,
    AUDIO_TRACE_MUTE = 5,
    AUDIO_TRACE_UNMUTE = 6,
    AUDIO_TRACE_CD_PUSH = 7,
    AUDIO_TRACE_DMA = 8,
    AUDIO_TRACE_XA_ZERO = 9,
    AUDIO_TRACE_SINK_DROP = 10,
};
enum { AUDIO_TAP_SPU_OUT = 0, AUDIO_TAP_CD_IN = 1, AUDIO_TAP_HOST = 2, AUDIO_TAP_VOICE_MIX = 3 };

enum { AUDIO_TRACE_TAPS = 4, AUDIO_TRACE_EVENT_CAPACITY = 524288 };

typedef struct AudioTraceEvent {
    uint64_t seq;
    uint64_t smp;   /* tap 0's frame total when logged */
    uint32_t frame; /* host frame number */
    uint16_t kind;  /* AUDIO_TRACE_... */
    uint16_t pad;
    uint32_t a;
    uint32_t b;
} AudioTraceEvent;

typedef struct AudioTraceStats {
    uint64_t frames[AUDIO_TRACE_TAPS];
    uint64_t nonzero[AUDIO_TRACE_TAPS];
    uint64_t audible[AUDIO_TRACE_TAPS];
    int32_t peak[AUDIO_TRACE_TAPS];
    uint64_t pump_calls;
    uint64_t pump_skips;
    uint64_t underruns;
    uint32_t queue_hiwater;
    uint32_t queue_lowater; /* 0 until the first "RENDER" */
    uint64_t mutes;
    uint64_t unmutes;
    uint64_t events_total;
} AudioTraceStats;

/* Zeroes taps (rates stay), counters, the event total and the host frame number. */
PSX_EXPORT void audio_trace_init(void);
PSX_EXPORT void audio_trace_set_tap_rate(uint32_t tap, uint32_t hz);
PSX_EXPORT uint32_t audio_trace_tap_rate(uint32_t tap);
PSX_EXPORT void audio_trace_note_frame(uint32_t frame);
PSX_EXPORT void audio_trace_pcm(uint32_t tap, const int16_t* frames, int32_t count);
/* Kinds without a name are stored as given and named "?". */
PSX_EXPORT void audio_trace_event(uint32_t kind, int32_t value, uint32_t address);
PSX_EXPORT const char* audio_trace_kind_name(uint32_t kind);
PSX_EXPORT void audio_trace_get_stats(AudioTraceStats* out);
PSX_EXPORT uint64_t audio_trace_tap_total(uint32_t tap);
PSX_EXPORT uint64_t audio_trace_events_total(void);
/* The newest min(max, total, capacity) events, oldest first; returns the count. */
PSX_EXPORT uint32_t audio_trace_events_get(AudioTraceEvent* out, uint32_t max);
/* No PCM history is kept, so there is never anything to dump: always -1. */
PSX_EXPORT int audio_trace_dump_wav(uint32_t tap, const char* path, uint64_t start, uint64_t count);

PSX_END_DECLS

#endif
