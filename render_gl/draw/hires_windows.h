// High-resolution windows: when VRAM stays at 1x, the displayed columns are drawn at the
// internal scale in up to four windows, fed by a deferred queue of the batches drawn on the
// main surface (which also carries the batches mirrored into native-wide surfaces).
#pragma once

#include <cstdint>

#include <GL/glcorearb.h>

#include "render_gl/vram/coherence_neighbours.h"
#include "render_gl/draw/gl_draw_hooks.h"

namespace psx::gl {

inline constexpr int kHiwMaxWindows = 4;

// VRAM columns [x0, x1), all 512 rows, at s_scale.
struct HiwWindow {
    int x0 = 0, x1 = 0;
    GLuint tex = 0, rb = 0, fbo = 0;
};

struct HiwStats {
    uint64_t allocated = 0;   // windows made
    uint64_t flushes = 0;     // replays into the windows
    uint64_t entries = 0;     // entries queued
    uint64_t replayed = 0;    // entry draws into windows
    uint64_t direct = 0;      // batches drawn at once because the queue could not grow
    uint64_t grows = 0;       // windows replaced by a wider one
};
HiwStats& hiw_stats();

int hiw_window_count();
const HiwWindow* hiw_window(int index);
// Makes the window [x0, x1) (multiples of 64), filled from the main surface and the windows
// it overlaps, replacing the windows in replace_mask (bit i: window i). Its index, or -1.
int hiw_alloc_tile(int x0, int x1, unsigned replace_mask);
// Entries and floats the queue holds now.
int hiw_queue_entries();
int64_t hiw_queue_floats();
// Entries and floats the queue can hold before it grows.
int hiw_queue_entry_capacity();
int64_t hiw_queue_float_capacity();

// Queues a batch just drawn on the main surface for the windows: its vertices and a redraw
// of the same passes (ctx is copied, at most 64 bytes) with the textures it sampled. When
// the queue cannot grow, it is replayed and the batch drawn into the windows at once.
struct HiwBatch {
    int kind = 0; // 1 textured, 2 flat
    const float* vertices = nullptr;
    int count = 0;
    int floats_per_vertex = 0;
    int depth = 0;
    bool check_mask = false;
    bool set_mask = false;
    GLuint texel_source = 0, palette_source = 0, hd_texture = 0;
    void (*redraw)(const void* ctx) = nullptr;
    const void* ctx = nullptr;
    int ctx_size = 0;
};
void hiw_enqueue_batch(const HiwBatch& batch);

// Deletes the windows and frees the queue (the context is going away); the failure latch
// and statistics start again.
void hiw_release_objects();

} // namespace psx::gl
