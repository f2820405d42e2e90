// Where CD audio feeds the mix: the CD audio ring hands the mix one frame per output
// frame and reports its counters to the debug getter.
#pragma once

#include <cstdint>

namespace psx::spu {

constexpr uint32_t kCdRingFrames = 352800; // 8 seconds at 44.1 kHz

struct CdAudioStats {
    uint32_t frames; // queued
    uint64_t pushed, overflow, underflow;
};

// The oldest queued frame, or silence; an empty ring counts an underrun when the
// drive's audio is enabled (SPUCNT bit 0) and frames were ever pushed.
void cd_audio_pop(bool cd_enabled, int16_t out[2]);
CdAudioStats cd_audio_stats();
// Empties the ring and its counters (spu_init).
void cd_audio_clear();

} // namespace psx::spu
