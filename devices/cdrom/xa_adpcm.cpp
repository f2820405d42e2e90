/*
 * Decodes the 4-bit ADPCM units of a sector into 16-bit stereo frames and raises their rate to
 * 44100 Hz. coding_rate tells whether a sector can be decoded and at what rate, decode_sector runs
 * decode_unit over each group, and resample takes the resulting frames. The caller's History links
 * one sector to the next, so the sectors of a stream must be decoded in order with the same
 * object.
 */
#include "devices/cdrom/xa_adpcm.h"

#include <algorithm>

namespace psx::cdrom::xa {
namespace {

// Prediction filters by bits 4-5 of a unit's header; the fifth pair is unreachable there.
constexpr int32_t kK0[5] = {0, 60, 115, 98, 122};
constexpr int32_t kK1[5] = {0, 0, -52, -55, -60};

// One sound unit: 28 nibbles at stride 4 from nib, low or high half of each byte.
void decode_unit(const uint8_t* group, int unit, int32_t* hist, int16_t* out, int out_stride) {
    const uint8_t head = group[4 + unit];
    const int range = head & 0x0F;
    const int filter = (head >> 4) & 3;
    // A range of 4 gives a shift of 8, so nibble 0xF, which is -1, contributes -256.
    const int shift = range > 12 ? 0 : 12 - range;
    // Units 2n and 2n + 1 share byte column n: unit 7 is the high half of column 3.
    const uint8_t* bytes = group + 16 + (unit >> 1);
    const bool high = unit & 1;
    int32_t s1 = hist[0], s2 = hist[1];
    for (int k = 0; k < kUnitSamples; ++k) {
        const uint8_t b = bytes[4 * k];
        int32_t nib = high ? (b >> 4) : (b & 0x0F);
        if (nib & 8) nib -= 16;
        // The filter factors are in 64ths, and 32 rounds: filter 1 with s1 = 64 predicts (3840 +
        // 32) >> 6 = 60.
        int32_t v = nib * (1 << shift) + ((kK0[filter] * s1 + kK1[filter] * s2 + 32) >> 6);
        v = std::clamp(v, -32768, 32767);
        // History takes the clamped value, so later predictions start from what was output.
        s2 = s1;
        s1 = v;
        out[k * out_stride] = (int16_t)v;
    }
    hist[0] = s1;
    hist[1] = s2;
}

} // namespace

int coding_rate(uint8_t coding) {
    if (coding & 0x30) return 0; // 8-bit samples
    switch ((coding >> 2) & 3) {
        case 0: return 37800;
        case 1: return 18900;
        default: return 0;
    }
}

int decode_sector(const uint8_t* groups, bool stereo, History& h, int16_t* frames) {
    int n = 0;
    for (int g = 0; g < kGroups; ++g) {
        const uint8_t* group = groups + g * kGroupBytes;
        if (stereo) {
            for (int j = 0; j < 4; ++j) {
                // Even units are left and odd ones right, so each pair fills the same 28 frames.
                decode_unit(group, 2 * j, h.s[0], frames + 2 * n, 2);
                decode_unit(group, 2 * j + 1, h.s[1], frames + 2 * n + 1, 2);
                n += kUnitSamples;
            }
        } else {
            for (int u = 0; u < 8; ++u) {
                int16_t* out = frames + 2 * n;
                decode_unit(group, u, h.s[0], out, 2);
                for (int k = 0; k < kUnitSamples; ++k) out[2 * k + 1] = out[2 * k];
                n += kUnitSamples;
            }
        }
    }
    return n;
}

int resample(const int16_t* in, int in_frames, int rate, int16_t* out, int max_frames) {
    if (in_frames <= 0 || rate <= 0) return 0;
    int n = 0, produced = 0;
    int32_t phase = 0;
    while (n < in_frames && produced < max_frames) {
        // The last frame has no successor and is paired with itself, which holds its value.
        const int next = n + 1 < in_frames ? n + 1 : n;
        for (int c = 0; c < 2; ++c) {
            const int32_t a = in[2 * n + c], b = in[2 * next + c];
            out[2 * produced + c] = (int16_t)(a + (b - a) * phase / kOutputRate);
        }
        ++produced;
        // phase counts 44100ths of an input frame: at 18900 it runs 0, 18900, 37800, then 56700,
        // which steps one frame and leaves 12600.
        phase += rate;
        if (phase >= kOutputRate) {
            n += phase / kOutputRate;
            phase %= kOutputRate;
        }
    }
    return produced;
}

} // namespace psx::cdrom::xa
