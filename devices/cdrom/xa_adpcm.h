// XA-ADPCM sound groups as CD-ROM XA carries them (4-bit samples), and the step up to the
// 44100 Hz the SPU's CD input runs at. Pure functions on caller buffers: no allocation.
#pragma once

#include <cstdint>

namespace psx::cdrom::xa {

constexpr int kGroups = 18;
constexpr int kGroupBytes = 128;
constexpr int kUnitSamples = 28;
constexpr int kDataBytes = kGroups * kGroupBytes;       // 2304, after the subheader
constexpr int kMonoFrames = kGroups * 8 * kUnitSamples; // 4032 per sector
constexpr int kStereoFrames = kMonoFrames / 2;          // 2016 per sector
constexpr int kOutputRate = 44100;
constexpr int kMaxOutputFrames = 9408; // a mono 18900 Hz sector

// The two previous outputs of each channel: [left, right][newest, older].
struct History {
    int32_t s[2][2] = {};
};

// Sample rate from a coding-info byte: 37800, 18900, or 0 when the sector is not 4-bit
// audio at one of those rates.
int coding_rate(uint8_t coding);

// Decodes one sector's 18 sound groups into interleaved stereo frames (mono is copied to
// both sides). frames holds 2 * kMonoFrames samples. Returns the frame count.
int decode_sector(const uint8_t* groups, bool stereo, History& h, int16_t* frames);

// Linear interpolation from rate to 44100 Hz, the phase starting at 0; stops at
// max_frames. Returns the output frame count.
int resample(const int16_t* in, int in_frames, int rate, int16_t* out, int max_frames);

} // namespace psx::cdrom::xa
