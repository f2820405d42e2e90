// The swap and its neighbours: what it asks of the present thread, the render thread's
// present record, frame generation, OpenXR and dynamic resolution, and what they read of it.
#pragma once

#include <cstdint>

#include <GL/glcorearb.h>

namespace psx::gl {

// ---- Asked of the neighbours.

// One overlay image: 32-bit BGRA, top row first, row stride = width.
struct OverlayImage {
    const uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};
// The five overlay slots in drawing order, and the rewind strip's slide (0..1).
enum OverlaySlot : int { kOverlayOsd, kOverlayVolume, kOverlayRewind, kOverlayMenu, kOverlayRec, kOverlaySlots };
struct OverlaySet {
    OverlayImage images[kOverlaySlots];
    float slide = 0.0f;
};
// On the render thread: the overlays of the present record being executed.
bool rt_present_overlays(OverlaySet* out);
// On the render thread: whether that present record says the OSD needs a present.
bool rt_present_needs_osd();

// Frame generation: whether this present's real frame is to be held instead of swapped,
// whether the frame in the back buffer is a generated one, and the real frames counted.
bool fg_hold_real_frame_wanted();
bool fg_present_is_generated();
uint64_t fg_real_frame_counter();

// OpenXR: the native-surface viewport wanted for this present (taken once), and the quad
// submission, false when nothing was submitted.
bool xr_native_present_take(int viewport[4]);
bool xr_submit_native_quad(const int viewport[4]);

// Whether dynamic resolution keeps the host ledger (swap durations in counter ticks).
bool dynres_ledger_on();

// ---- Read by the neighbours.

// The held real frame is waiting for frame generation to show it.
bool fg_real_frame_pending();
void fg_real_frame_pending_clear();
// The held real frame's framebuffer and size; false when there is none. Release deletes it.
bool held_frame(GLuint* fbo, int* width, int* height);
void held_frame_release();
// The render thread's average swap time in seconds (0 before any swap there).
double swap_seconds_average();
// The ledger's last swap duration, their total and count, in counter ticks.
void swap_ledger(uint64_t* last, uint64_t* total, uint64_t* count);
// Nanoseconds the render thread has spent in window swaps.
uint64_t rt_swap_ns_total();
// Swaps so far.
uint64_t swaps_counted();

// The OSD, bezel and held-frame objects; called while the renderer deletes its objects.
void swap_objects_release();
// Tests: the blocked-swap count, the timing histogram and the shot settings start over.
void gl_swap_reset();

} // namespace psx::gl
