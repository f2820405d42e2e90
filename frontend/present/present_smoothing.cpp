/*
 * Compares each picture with the last one kept in s_smooth and, when that one had been repeated,
 * blends the two into the caller's buffer. The history keeps the picture as it came in, not the
 * blend, so its next showing is recognised as a repeat. A size change seeds a new history; an
 * ineligible picture or a reset drops it. The state is one unlocked static, so calls must not
 * overlap.
 */
#include "frontend/present/present_smoothing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frontend/session/mod_presentation.h"
#include "frontend/present/present_blend.h"

namespace psx::frontend {

namespace {

constexpr uint64_t kHashStart = 0x14650FB0739D0383ull;
constexpr uint64_t kHashPrime = 0x100000001B3ull;
constexpr int kCutSampleDifference = 320;    // |dR| + |dG| + |dB| of a changed sample
constexpr uint64_t kCutMeanDifference = 360; // per sample, over all samples

struct SmoothState {
    std::vector<uint32_t> history;
    unsigned width = 0, height = 0;
    uint64_t hash = 0;
    bool valid = false;
    bool repeat = false; // the last picture equalled the history
    bool announced = false;
};

SmoothState s_smooth;

// About 4096 samples of a large picture, every pixel of a small one.
size_t sample_stride(size_t n) { return n > 8191 ? n >> 12 : 1; }

uint64_t picture_hash(const uint32_t* px, size_t n, size_t stride) {
    uint64_t h = kHashStart;
    // Reads only the sampled pixels, so equal hashes do not prove equal pictures and the caller
    // confirms with memcmp. A stride of 0 would never end the loop, which is why sample_stride
    // gives at least 1.
    for (size_t i = 0; i < n; i += stride) h = (h ^ px[i]) * kHashPrime;
    return (n ^ h) * kHashPrime;
}

int channel_difference(uint32_t a, uint32_t b) {
    const int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
    const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
    const int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
    return std::abs(dr) + std::abs(dg) + std::abs(db);
}

// Most samples changed a lot: a new scene, which a blend would only smear.
bool is_cut(const uint32_t* px, const uint32_t* old, size_t n, size_t stride) {
    uint64_t samples = 0, changed = 0, sum = 0;
    for (size_t i = 0; i < n; i += stride) {
        const int d = channel_difference(px[i], old[i]);
        sum += static_cast<uint64_t>(d);
        if (d > kCutSampleDifference) ++changed;
        ++samples;
    }
    // Four samples that each differ by 400 are a cut: 16 > 12 and 1600 > 1440. At 350 each, all
    // count as changed, but the sum of 1400 stays under 1440 and it is no cut.
    return changed * 4 > samples * 3 && sum > kCutMeanDifference * samples;
}

// The new picture into the history, the blend of both into the picture; eight pixels at
// a time in vector registers, the same sum of halves as blend_pixel. No clone under
// ThreadSanitizer: the resolver would run instrumented before the sanitizer's runtime.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void blend_into(uint32_t* __restrict px, uint32_t* __restrict hist, size_t n) {
    typedef uint32_t Lanes __attribute__((vector_size(32)));
    constexpr size_t kLanes = sizeof(Lanes) / sizeof(uint32_t);
    // Clears the bit each shift moves in from the channel above. The halves are at most 127, so
    // their sum stays within its channel: 255 and 255 give 254, 5 and 3 give 3.
    const Lanes low7 = {0x7F7F7F, 0x7F7F7F, 0x7F7F7F, 0x7F7F7F, 0x7F7F7F, 0x7F7F7F, 0x7F7F7F, 0x7F7F7F};
    const Lanes opaque = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u,
                          0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
    size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        Lanes now, before;
        // memcpy, because the pixel buffers need not have the alignment of Lanes.
        std::memcpy(&now, px + i, sizeof now);
        std::memcpy(&before, hist + i, sizeof before);
        const Lanes blended = opaque | (((now >> 1) & low7) + ((before >> 1) & low7));
        std::memcpy(px + i, &blended, sizeof blended);
        std::memcpy(hist + i, &now, sizeof now);
    }
    for (; i < n; ++i) {
        const uint32_t now = px[i];
        px[i] = blend_pixel(now, hist[i]);
        hist[i] = now;
    }
}

// Leaves announced alone, so a new history does not print the message again.
void drop_history() {
    if (!s_smooth.valid) return;
    s_smooth.history.clear();
    s_smooth.history.shrink_to_fit();
    s_smooth.width = s_smooth.height = 0;
    s_smooth.hash = 0;
    s_smooth.valid = false;
    s_smooth.repeat = false;
}

} // namespace

void smooth_60_present(uint32_t* pixels, unsigned width, unsigned height, bool eligible) {
    if (!eligible || !pixels || !psx_smooth_60fps_enabled()) {
        drop_history();
        return;
    }
    const size_t n = static_cast<size_t>(width) * height;
    const size_t stride = sample_stride(n);
    const uint64_t g = picture_hash(pixels, n, stride);
    uint32_t* old = s_smooth.history.data();
    if (!s_smooth.valid || width != s_smooth.width || height != s_smooth.height) {
        s_smooth.history.assign(pixels, pixels + n);
        s_smooth.width = width;
        s_smooth.height = height;
        s_smooth.hash = g;
        s_smooth.valid = true;
        s_smooth.repeat = false;
        return;
    }
    if (g == s_smooth.hash && std::memcmp(pixels, old, n * sizeof(uint32_t)) == 0) {
        s_smooth.repeat = true;
        return;
    }
    // For A A B B the second A sets repeat, the first B is shown as the blend, and the second B
    // equals the history and is left alone. A game with a new picture every time never sets repeat
    // and is never blended.
    const bool after_repeat = s_smooth.repeat;
    s_smooth.repeat = false;
    s_smooth.hash = g;
    if (after_repeat && !is_cut(pixels, old, n, stride)) {
        if (!s_smooth.announced) {
            s_smooth.announced = true;
            std::printf("vavadadiz: 60 FPS smoothing active (guest timing preserved)\n");
            std::fflush(stdout);
        }
        blend_into(pixels, old, n);
        return;
    }
    // A cut, or a change with no repeat before it, is shown as it is and becomes the history.
    std::memcpy(old, pixels, n * sizeof(uint32_t));
}

void smooth_60_reset() { drop_history(); }

bool smooth_60_has_blended() { return s_smooth.announced; }

void smooth_60_forget_message() { s_smooth.announced = false; }

} // namespace psx::frontend
