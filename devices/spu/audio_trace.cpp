// The audio trace. Each tap has one writer (the host tap's is SDL's audio thread); the ring
// has one writer (the emulator thread). Readers on other threads see everything included in
// a published total; a tap's counts are atomic words, so a reader never meets a torn one.
#include "devices/spu/audio_trace.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>

namespace {

// Running totals of one PCM stream. Only frames is stored with release after the other counts, so
// a reader loads it first, with acquire.
struct Tap {
    std::atomic<uint64_t> frames{0};
    std::atomic<uint64_t> nonzero{0};
    std::atomic<uint64_t> audible{0};
    std::atomic<int32_t> peak{0};
    std::atomic<uint32_t> rate{44100};
};

// The largest uint32_t, so the first queue level passed to std::min always replaces it or equals
// it.
constexpr uint32_t kUnsetLowater = 0xFFFFFFFFu;

// The ring comes from calloc, so it must go back through free; the default array deleter would be
// wrong for it.
struct FreeEvents {
    void operator()(AudioTraceEvent* p) const { std::free(p); }
};

struct Trace {
    Tap taps[AUDIO_TRACE_TAPS];
    // 16 MiB: allocated at the first event as zero pages the system maps only once they
    // are written.
    std::unique_ptr<AudioTraceEvent[], FreeEvents> ring;
    // Both the number of events stored and the sequence number of the next one. Its remainder by
    // the capacity is the slot to write.
    std::atomic<uint64_t> total{0};
    uint32_t host_frame = 0;
    uint64_t pump_calls = 0, pump_skips = 0, underruns = 0, mutes = 0, unmutes = 0;
    uint32_t queue_hiwater = 0, queue_lowater = kUnsetLowater;
};
Trace s_trace;

} // namespace

extern "C" {

void audio_trace_init(void) {
    // Tap rates and the ring's memory are kept. Old events stay in the ring, but a total of 0
    // hides them from readers.
    for (Tap& t : s_trace.taps) {
        t.frames.store(0, std::memory_order_release);
        t.nonzero.store(0, std::memory_order_relaxed);
        t.audible.store(0, std::memory_order_relaxed);
        t.peak.store(0, std::memory_order_relaxed);
    }
    s_trace.total.store(0, std::memory_order_release);
    s_trace.host_frame = 0;
    s_trace.pump_calls = s_trace.pump_skips = s_trace.underruns = s_trace.mutes = s_trace.unmutes = 0;
    s_trace.queue_hiwater = 0;
    s_trace.queue_lowater = kUnsetLowater;
}

void audio_trace_set_tap_rate(uint32_t tap, uint32_t hz) {
    // A rate of 0 is ignored, so the tap keeps its previous one.
    if (tap >= AUDIO_TRACE_TAPS || hz == 0) return;
    s_trace.taps[tap].rate.store(hz, std::memory_order_relaxed);
}

uint32_t audio_trace_tap_rate(uint32_t tap) {
    return tap < AUDIO_TRACE_TAPS ? s_trace.taps[tap].rate.load(std::memory_order_relaxed) : 44100;
}

void audio_trace_note_frame(uint32_t frame) { s_trace.host_frame = frame; }

// Takes count interleaved stereo frames, that is 2 * count samples. The sums are gathered in
// locals and published once per block.
void audio_trace_pcm(uint32_t tap, const int16_t* frames, int32_t count) {
    if (tap >= AUDIO_TRACE_TAPS || !frames || count <= 0) return;
    Tap& t = s_trace.taps[tap];
    uint64_t nonzero = 0, audible = 0;
    int32_t peak = t.peak.load(std::memory_order_relaxed);
    for (int32_t f = 0; f < count; ++f) {
        // A frame's level is the louder of its two sides. Widening to 32 bits lets -32768 become
        // 32768, so a peak can exceed the int16_t range.
        const int32_t m = std::max(std::abs((int32_t)frames[2 * f]), std::abs((int32_t)frames[2 * f + 1]));
        nonzero += m != 0;
        // Strictly above 256: a frame at level 256 counts as nonzero only, one at 257 as audible
        // too.
        audible += m > 0x100;
        peak = std::max(peak, m);
    }
    t.nonzero.fetch_add(nonzero, std::memory_order_relaxed);
    t.audible.fetch_add(audible, std::memory_order_relaxed);
    t.peak.store(peak, std::memory_order_relaxed);
    // A plain load and store is enough because each tap has one writer. The release store comes
    // last, so whoever sees the new frame total also sees the counts above.
    t.frames.store(t.frames.load(std::memory_order_relaxed) + (uint64_t)count, std::memory_order_release);
}

void audio_trace_event(uint32_t kind, int32_t value, uint32_t address) {
    // If the allocation fails the pointer stays null and the next event tries again.
    if (!s_trace.ring)
        s_trace.ring.reset(static_cast<AudioTraceEvent*>(std::calloc(AUDIO_TRACE_EVENT_CAPACITY, sizeof(AudioTraceEvent))));
    const uint64_t total = s_trace.total.load(std::memory_order_relaxed);
    if (s_trace.ring) { // without memory for it the ring keeps nothing; the counts go on
        // Once full, the ring overwrites its oldest event: with a total of 524288 the new event
        // lands in slot 0, over sequence number 0.
        AudioTraceEvent& e = s_trace.ring[total % AUDIO_TRACE_EVENT_CAPACITY];
        e.seq = total;
        e.smp = s_trace.taps[AUDIO_TAP_SPU_OUT].frames.load(std::memory_order_relaxed);
        e.frame = s_trace.host_frame;
        e.kind = (uint16_t)kind;
        e.pad = 0;
        e.a = (uint32_t)value;
        e.b = address;
        // Published only after the record is filled in; raising the total earlier would let a
        // reader copy a half-written event.
        s_trace.total.store(total + 1, std::memory_order_release);
    }
    switch (kind) {
        // For this kind address carries the queue level, which feeds the high and low marks.
        case AUDIO_TRACE_RENDER:
            ++s_trace.pump_calls;
            s_trace.queue_hiwater = std::max(s_trace.queue_hiwater, address);
            s_trace.queue_lowater = std::min(s_trace.queue_lowater, address);
            break;
        case AUDIO_TRACE_SKIP: ++s_trace.pump_skips; break;
        case AUDIO_TRACE_UNDERRUN: ++s_trace.underruns; break;
        case AUDIO_TRACE_MUTE: ++s_trace.mutes; break;
        case AUDIO_TRACE_UNMUTE: ++s_trace.unmutes; break;
        default: break;
    }
}

const char* audio_trace_kind_name(uint32_t kind) {
    // Indexed by the AUDIO_TRACE_ values, so the order must follow that enum. Index 0 and anything
    // from 11 up give "?".
    static const char* const kNames[] = {"?",      "REG",     "RENDER", "SKIP",    "UNDERRUN", "MUTE",
                                         "UNMUTE", "CD_PUSH", "DMA",    "XA_ZERO", "SINK_DROP"};
    return kind < sizeof kNames / sizeof kNames[0] ? kNames[kind] : "?";
}

void audio_trace_get_stats(AudioTraceStats* out) {
    if (!out) return;
    *out = {};
    for (int t = 0; t < AUDIO_TRACE_TAPS; ++t) {
        const Tap& tap = s_trace.taps[t];
        // The acquire load has to come first: it makes the counts read after it at least as new as
        // this frame total.
        out->frames[t] = tap.frames.load(std::memory_order_acquire);
        out->nonzero[t] = tap.nonzero.load(std::memory_order_relaxed);
        out->audible[t] = tap.audible.load(std::memory_order_relaxed);
        out->peak[t] = tap.peak.load(std::memory_order_relaxed);
    }
    out->events_total = s_trace.total.load(std::memory_order_acquire);
    out->pump_calls = s_trace.pump_calls;
    out->pump_skips = s_trace.pump_skips;
    out->underruns = s_trace.underruns;
    out->queue_hiwater = s_trace.queue_hiwater;
    // Turns the unset marker into 0, so a low mark of 0 means either no render event yet or a
    // queue that really was empty.
    out->queue_lowater = s_trace.queue_lowater == kUnsetLowater ? 0 : s_trace.queue_lowater;
    out->mutes = s_trace.mutes;
    out->unmutes = s_trace.unmutes;
}

uint64_t audio_trace_tap_total(uint32_t tap) {
    return tap < AUDIO_TRACE_TAPS ? s_trace.taps[tap].frames.load(std::memory_order_acquire) : 0;
}

uint64_t audio_trace_events_total(void) { return s_trace.total.load(std::memory_order_acquire); }

uint32_t audio_trace_events_get(AudioTraceEvent* out, uint32_t max) {
    if (!out || max == 0) return 0;
    const uint64_t total = s_trace.total.load(std::memory_order_acquire);
    if (total == 0 || !s_trace.ring) return 0;
    const uint32_t n = (uint32_t)std::min<uint64_t>({max, total, AUDIO_TRACE_EVENT_CAPACITY});
    // Cannot go below zero, since n is at most total. With total 524290 and max 10, first is
    // 524280, and the copy reads slots 524280 to 524287, then 0 and 1.
    const uint64_t first = total - n;
    for (uint32_t k = 0; k < n; ++k) out[k] = s_trace.ring[(first + k) % AUDIO_TRACE_EVENT_CAPACITY];
    return n;
}

int audio_trace_dump_wav(uint32_t, const char*, uint64_t, uint64_t) { return -1; }

} // extern "C"
