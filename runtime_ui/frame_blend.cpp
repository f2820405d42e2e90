// Frame blend: each frame becomes the byte average of itself and the previous frame.
#include "runtime_ui/frame_blend.h"

#include <cstring>

#include "runtime_ui/frame_store.h"
#include "runtime_ui/ui_alloc.h"

using namespace psx::runtime_ui;

namespace {

// All four bytes averaged, fractions dropped, without carries between bytes.
inline uint32_t average(uint32_t a, uint32_t b) { return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu); }

// Four pixels a step where the frame and the history are apart; AVX2 hosts get wider steps.
template <bool kKeepHistory>
VDZ_PIXEL_LOOP void blend_row_apart(uint32_t* __restrict frame, uint32_t* __restrict history, size_t n) {
    // Shared by both loops: with n = 10 the first handles pixels 0 to 7 and the second the last
    // two.
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        // The inputs are read before the frame is overwritten, because the history must receive
        // the unblended pixels.
        const uint32_t a0 = frame[i], a1 = frame[i + 1], a2 = frame[i + 2], a3 = frame[i + 3];
        frame[i] = average(a0, history[i]);
        frame[i + 1] = average(a1, history[i + 1]);
        frame[i + 2] = average(a2, history[i + 2]);
        frame[i + 3] = average(a3, history[i + 3]);
        if (!kKeepHistory) {
            history[i] = a0;
            history[i + 1] = a1;
            history[i + 2] = a2;
            history[i + 3] = a3;
        }
    }
    for (; i < n; ++i) {
        const uint32_t a = frame[i];
        frame[i] = average(a, history[i]);
        if (!kKeepHistory) history[i] = a;
    }
}

// For rows that share memory. Each pixel pair is read and written before the next one, with no
// __restrict promise that the rows are apart.
void blend_row_single(uint32_t* frame, uint32_t* history, size_t n, bool keep_history) {
    for (size_t i = 0; i < n; ++i) {
        const uint32_t a = frame[i];
        const uint32_t b = history[i];
        frame[i] = average(a, b);
        if (!keep_history) history[i] = a;
    }
}

void blend_frame(OstrelFrameBlend* state, uint32_t* pixels, int width, int height, int pitch, bool keep_history) {
    for (int y = 0; y < height; ++y) {
        uint32_t* frame = frame_row(pixels, pitch, y);
        uint32_t* history = stored_row(state->previous, width, y);
        // Tested for each row, since blend_row_apart declares both pointers __restrict and its
        // result would be undefined if a write through one changed what the other reads.
        if (spans_overlap(frame, history, (size_t)width))
            blend_row_single(frame, history, (size_t)width, keep_history);
        else if (keep_history)
            blend_row_apart<true>(frame, history, (size_t)width);
        else
            blend_row_apart<false>(frame, history, (size_t)width);
    }
}

// memmove permits the two rows to overlap. Just width x 4 bytes are copied, so padding from a
// wider pitch stays out of the history.
void store_frame(OstrelFrameBlend* state, uint32_t* pixels, int width, int height, int pitch) {
    for (int y = 0; y < height; ++y)
        std::memmove(stored_row(state->previous, width, y), frame_row(pixels, pitch, y), (size_t)width * 4);
}

bool prepare(OstrelFrameBlend* state, int width, int height) {
    bool changed = false;
    if (!frame_store_prepare(&state->previous, &state->capacity, &state->width, &state->height, width, height,
                             &changed))
        return false;
    // After a size change the buffer holds no usable picture, so the next frame must be stored
    // rather than blended.
    if (changed) state->has_previous = 0;
    return true;
}

} // namespace

extern "C" {

// The zeroed state has no buffer and no history; the pixel store is allocated on the first apply,
// once the size is known.
OstrelFrameBlend* ostrel_frame_blend_create(void) {
    return static_cast<OstrelFrameBlend*>(alloc_zeroed(1, sizeof(OstrelFrameBlend)));
}

void ostrel_frame_blend_destroy(OstrelFrameBlend* state) {
    if (!state) return;
    release(state->previous);
    release(state);
}

// Buffer and size stay, so the next apply at the same size stores its frame without allocating.
void ostrel_frame_blend_reset(OstrelFrameBlend* state) {
    if (state) state->has_previous = 0;
}

// Input bytes 100, 200, 200 come out as 100, 150, 200: the first call stores and returns 0, and
// later ones average with the previous input, not the previous output.
int ostrel_frame_blend_apply(OstrelFrameBlend* state, uint32_t* pixels, int width, int height, int pitch) {
    if (!state || !frame_args_ok(pixels, width, height, pitch) || !prepare(state, width, height)) return 0;
    // Read after prepare(), which may have cleared the flag.
    const uint32_t had = state->has_previous;
    if (had)
        blend_frame(state, pixels, width, height, pitch, false);
    else
        store_frame(state, pixels, width, height, pitch);
    state->has_previous = 1;
    return had ? 1 : 0;
}

// Does not store a frame itself, so it returns 0 until ostrel_frame_blend_apply has stored one at
// this size. With 100 stored, an input of 200 gives 150 on every call.
int ostrel_frame_blend_apply_holding(OstrelFrameBlend* state, uint32_t* pixels, int width, int height, int pitch) {
    if (!state || !frame_args_ok(pixels, width, height, pitch)) return 0;
    bool changed = false;
    if (!frame_store_prepare(&state->previous, &state->capacity, &state->width, &state->height, width, height,
                             &changed))
        return 0;
    if (changed) {
        // The new size is already recorded, so the next call will see no change; this flag is what
        // then keeps it from blending with an unfilled buffer.
        state->has_previous = 0;
        return 0;
    }
    if (!state->has_previous) return 0;
    blend_frame(state, pixels, width, height, pitch, true);
    return 1;
}

} // extern "C"
