// The CD audio ring: the drive pushes decoded CD-DA and XA frames, the mix takes one
// per output frame. Pushing more than the ring holds keeps the newest frames.
#include "devices/spu/spu_cd_input.h"

#include <algorithm>
#include <cstring>

#include "devices/spu/audio_trace.h"
#include "devices/spu/spu.h"
#include "machine/clock/guest_clock.h"

namespace psx::spu {
namespace {

struct CdRing {
    int16_t frames[kCdRingFrames * 2];
    uint32_t read, write, count;
    uint64_t pushed, overflow, underflow;
    // Frames [0, touched) may have been written since the last clear; the rest are zero.
    // The drive clears the ring at every read start, and most runs push nothing.
    uint32_t touched;
};
CdRing s_cd;

uint32_t le32(const uint8_t* p) { return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

// The section's count, when the section is well formed.
bool section_count(const uint8_t* data, uint32_t size, uint32_t* count) {
    if (!data || size < 4) return false;
    const uint32_t c = le32(data);
    if (c > kCdRingFrames || size != 4 + 4 * c) return false;
    *count = c;
    return true;
}

} // namespace

void cd_audio_pop(bool cd_enabled, int16_t out[2]) {
    if (s_cd.count > 0) {
        out[0] = s_cd.frames[2 * s_cd.read];
        out[1] = s_cd.frames[2 * s_cd.read + 1];
        s_cd.read = s_cd.read + 1 == kCdRingFrames ? 0 : s_cd.read + 1;
        --s_cd.count;
        return;
    }
    out[0] = out[1] = 0;
    if (cd_enabled && s_cd.pushed != 0) ++s_cd.underflow;
}

CdAudioStats cd_audio_stats() { return {s_cd.count, s_cd.pushed, s_cd.overflow, s_cd.underflow}; }

void cd_audio_clear() {
    std::memset(s_cd.frames, 0, (size_t)s_cd.touched * 4);
    s_cd.touched = 0;
    s_cd.read = s_cd.write = s_cd.count = 0;
    s_cd.pushed = s_cd.overflow = s_cd.underflow = 0;
}

} // namespace psx::spu

namespace spu = psx::spu;
using spu::kCdRingFrames;
using spu::s_cd;

extern "C" {

void spu_cd_audio_push(const int16_t* frames, int32_t count) {
    if (!frames || count <= 0) return;
    spu_catch_up();
    uint32_t n = (uint32_t)count;
    if (n > kCdRingFrames) {
        const uint32_t skip = n - kCdRingFrames;
        frames += 2 * (size_t)skip;
        s_cd.overflow += skip;
        n = kCdRingFrames;
    }
    if (s_cd.count + n > kCdRingFrames) {
        const uint32_t drop = s_cd.count + n - kCdRingFrames;
        s_cd.read = (s_cd.read + drop) % kCdRingFrames;
        s_cd.count -= drop;
        s_cd.overflow += drop;
    }
    // At most two runs: up to the end of the ring, then from its start.
    const uint32_t first = std::min(n, kCdRingFrames - s_cd.write);
    std::memcpy(s_cd.frames + 2 * (size_t)s_cd.write, frames, (size_t)first * 4);
    std::memcpy(s_cd.frames, frames + 2 * (size_t)first, (size_t)(n - first) * 4);
    s_cd.touched = first < n ? kCdRingFrames : std::max(s_cd.touched, s_cd.write + n);
    s_cd.write = (s_cd.write + n) % kCdRingFrames;
    s_cd.count += n;
    s_cd.pushed += n;
    audio_trace_pcm(AUDIO_TAP_CD_IN, frames, (int32_t)n);
    audio_trace_event(AUDIO_TRACE_CD_PUSH, (int32_t)psx_get_cycle_count(), s_cd.count);
}

void spu_cd_audio_reset(void) { spu::cd_audio_clear(); }

uint32_t spu_cd_snapshot_bytes(void) { return 4 + 4 * s_cd.count; }

void spu_cd_snapshot_write(uint8_t* out) {
    if (!out) return;
    const uint32_t c = s_cd.count;
    out[0] = (uint8_t)c;
    out[1] = (uint8_t)(c >> 8);
    out[2] = (uint8_t)(c >> 16);
    out[3] = (uint8_t)(c >> 24);
    uint8_t* p = out + 4;
    for (uint32_t k = 0; k < c; ++k) {
        const uint32_t at = (s_cd.read + k) % kCdRingFrames;
        for (int side = 0; side < 2; ++side) {
            const uint16_t v = (uint16_t)s_cd.frames[2 * at + side];
            *p++ = (uint8_t)v;
            *p++ = (uint8_t)(v >> 8);
        }
    }
}

int spu_cd_snapshot_validate(const uint8_t* data, uint32_t size) {
    uint32_t c;
    return spu::section_count(data, size, &c) ? 1 : 0;
}

int spu_cd_snapshot_read(const uint8_t* data, uint32_t size) {
    uint32_t c;
    if (!spu::section_count(data, size, &c)) return 0;
    const uint8_t* p = data + 4;
    for (uint32_t k = 0; k < 2 * c; ++k, p += 2) s_cd.frames[k] = (int16_t)(p[0] | p[1] << 8);
    s_cd.touched = std::max(s_cd.touched, c);
    s_cd.read = 0;
    s_cd.write = c % kCdRingFrames;
    s_cd.count = c;
    return 1;
}

} // extern "C"
