// Flash guard: a large jump in mean brightness is softened towards the last output, for at
// most two frames in a row, or for as long as a hold runs after a light-dark reversal.
#include "runtime_ui/flash_guard.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime_ui/frame_store.h"
#include "runtime_ui/ui_alloc.h"

using namespace psx::runtime_ui;

namespace {

struct Mean {
    uint32_t c[3];
};

// Sums of bytes 0, 1 and 2 over every fourth pixel of every second row.
struct MeanSum {
    uint64_t sum[3] = {0, 0, 0};
    uint64_t samples = 0;

    void add_row(const uint32_t* row, int width) {
        for (int x = 0; x < width; x += 4) {
            const uint32_t p = row[x];
            sum[0] += p & 0xFF;
            sum[1] += (p >> 8) & 0xFF;
            sum[2] += (p >> 16) & 0xFF;
            ++samples;
        }
    }
    Mean mean() const {
        const uint64_t n = samples ? samples : 1;
        return Mean{{(uint32_t)(sum[0] / n), (uint32_t)(sum[1] / n), (uint32_t)(sum[2] / n)}};
    }
};

Mean frame_mean(uint32_t* pixels, int width, int height, int pitch) {
    MeanSum m;
    for (int y = 0; y < height; y += 2) m.add_row(frame_row(pixels, pitch, y), width);
    return m.mean();
}

// stored + floor((pixel - stored) x alpha / 256) per colour byte, written as
// (stored x (256 - alpha) + pixel x alpha) >> 8 so that every term is positive and two bytes
// share a word without carries (each lane stays below 256 x 256). Alpha byte from the pixel.
inline uint32_t step_towards(uint32_t stored, uint32_t pixel, uint32_t alpha) {
    const uint32_t keep = 256 - alpha;
    const uint32_t rb = (((stored & 0x00FF00FFu) * keep + (pixel & 0x00FF00FFu) * alpha) >> 8) & 0x00FF00FFu;
    const uint32_t g = ((((stored >> 8) & 0xFFu) * keep + ((pixel >> 8) & 0xFFu) * alpha)) & 0xFF00u;
    return (pixel & 0xFF000000u) | rb | g;
}

// Eight pixels a step in 16-bit lanes: the colour bytes take `alpha` of the pixel and keep the
// rest of the stored byte; the alpha byte takes all of the pixel.
typedef uint8_t EightPixels __attribute__((vector_size(32)));
typedef uint16_t EightPixelLanes __attribute__((vector_size(64)));
constexpr int kAlphaLane = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 3 : 0;

VDZ_PIXEL_LOOP void limit_row_apart(uint32_t* __restrict frame, uint32_t* __restrict stored, size_t n, uint32_t alpha) {
    EightPixelLanes take, keep;
    for (int lane = 0; lane < 32; ++lane) {
        const bool is_alpha = lane % 4 == kAlphaLane;
        take[lane] = (uint16_t)(is_alpha ? 256 : alpha);
        keep[lane] = (uint16_t)(is_alpha ? 0 : 256 - alpha);
    }
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        EightPixels f, s;
        std::memcpy(&f, frame + i, sizeof f);
        std::memcpy(&s, stored + i, sizeof s);
        const EightPixelLanes mixed =
            (__builtin_convertvector(s, EightPixelLanes) * keep + __builtin_convertvector(f, EightPixelLanes) * take) >>
            8;
        const EightPixels out = __builtin_convertvector(mixed, EightPixels);
        std::memcpy(frame + i, &out, sizeof out);
        std::memcpy(stored + i, &out, sizeof out);
    }
    for (; i < n; ++i) frame[i] = stored[i] = step_towards(stored[i], frame[i], alpha);
}

void limit_row_single(uint32_t* frame, uint32_t* stored, size_t n, uint32_t alpha) {
    for (size_t i = 0; i < n; ++i) {
        const uint32_t o = step_towards(stored[i], frame[i], alpha);
        frame[i] = o;
        stored[i] = o;
    }
}

void store_frame(OstrelFlashGuard* g, uint32_t* pixels, int width, int height, int pitch) {
    for (int y = 0; y < height; ++y)
        std::memmove(stored_row(g->stored, width, y), frame_row(pixels, pitch, y), (size_t)width * 4);
}

void forget_run(OstrelFlashGuard* g) {
    g->has_stored = 0;
    g->consecutive_limited = 0;
    g->last_direction = 0;
    g->hold = 0;
}

void set_reference(OstrelFlashGuard* g, const Mean& m) { std::memcpy(g->reference_mean, m.c, sizeof m.c); }

// Counts a flash event on a bright/dark reversal outside a running hold and (re)starts the hold.
void detect_flash(OstrelFlashGuard* g, const Mean& m) {
    int largest = 0;
    int sum = 0;
    for (int k = 0; k < 3; ++k) {
        const int delta = (int)m.c[k] - (int)g->previous_mean[k];
        sum += delta;
        largest = std::max(largest, std::abs(delta));
    }
    if ((uint32_t)largest > g->largest_change) g->largest_change = (uint32_t)largest;
    if (largest < g->limit || sum == 0) return;
    const int direction = sum > 0 ? 1 : -1;
    if (g->last_direction != 0 && g->last_direction != direction) {
        if (g->hold <= 0) g->flash_events++;
        g->hold = OSTREL_FLASH_GUARD_HOLD_FRAMES;
    }
    g->last_direction = direction;
}

} // namespace

extern "C" {

OstrelFlashGuard* ostrel_flash_guard_create(void) {
    auto* g = static_cast<OstrelFlashGuard*>(alloc_zeroed(1, sizeof(OstrelFlashGuard)));
    if (g) g->limit = OSTREL_FLASH_GUARD_DEFAULT_LIMIT;
    return g;
}

void ostrel_flash_guard_destroy(OstrelFlashGuard* state) {
    if (!state) return;
    release(state->stored);
    release(state);
}

void ostrel_flash_guard_set_limit(OstrelFlashGuard* state, int limit) {
    if (state) state->limit = limit < 0 ? 0 : limit > 255 ? 255 : limit;
}

int ostrel_flash_guard_get_limit(const OstrelFlashGuard* state) { return state ? state->limit : 0; }

void ostrel_flash_guard_reset(OstrelFlashGuard* state) {
    if (state) forget_run(state);
}

int ostrel_flash_guard_apply(OstrelFlashGuard* g, uint32_t* pixels, int width, int height, int pitch) {
    if (!g || !frame_args_ok(pixels, width, height, pitch) || g->limit < 1) return 0;
    bool changed = false;
    if (!frame_store_prepare(&g->stored, &g->capacity, &g->width, &g->height, width, height, &changed)) return 0;
    if (changed) forget_run(g);
    g->frames_seen++;

    const Mean mean = frame_mean(pixels, width, height, pitch);
    if (g->has_stored) detect_flash(g, mean);
    if (g->hold > 0) g->hold--;
    std::memcpy(g->previous_mean, mean.c, sizeof mean.c);

    if (!g->has_stored) {
        store_frame(g, pixels, width, height, pitch);
        set_reference(g, mean);
        g->has_stored = 1;
        g->consecutive_limited = 0;
        return 0;
    }

    int jump = 0;
    for (int k = 0; k < 3; ++k) jump = std::max(jump, std::abs((int)mean.c[k] - (int)g->reference_mean[k]));
    if (jump > g->limit && (g->consecutive_limited < 2 || g->hold > 0)) {
        int alpha = (g->limit * 256) / jump;
        alpha = alpha < 1 ? 1 : alpha > 255 ? 255 : alpha;
        MeanSum result; // the output's mean, sampled from each row while it is still in cache
        for (int y = 0; y < height; ++y) {
            uint32_t* frame = frame_row(pixels, pitch, y);
            uint32_t* stored = stored_row(g->stored, width, y);
            if (spans_overlap(frame, stored, (size_t)width))
                limit_row_single(frame, stored, (size_t)width, (uint32_t)alpha);
            else
                limit_row_apart(frame, stored, (size_t)width, (uint32_t)alpha);
            if (y % 2 == 0) result.add_row(frame, width);
        }
        set_reference(g, result.mean());
        g->consecutive_limited++;
        g->frames_limited++;
        return 1;
    }
    g->consecutive_limited = 0;
    store_frame(g, pixels, width, height, pitch);
    set_reference(g, mean);
    return 0;
}

void ostrel_flash_guard_get_stats(const OstrelFlashGuard* state, OstrelFlashGuardStats* out) {
    if (!out) return;
    std::memset(out, 0, sizeof *out);
    if (!state) return;
    out->frames_seen = state->frames_seen;
    out->frames_limited = state->frames_limited;
    out->flash_events = state->flash_events;
    out->largest_change = state->largest_change;
    out->hold_active = state->hold > 0 ? 1 : 0;
}

} // extern "C"
