/*
 * Keeps the 24-bit display state in g_d24, shared with the upload commit and the display code, and
 * steps it at reset, movie start, VBlank and savestate load.
 */
#include "gpu/depth24.h"

#include <cstring>

#include "gpu/gpu_state.h"

namespace psx::gpu {

Depth24State g_d24;

void depth24_reset() {
    const uint32_t crop = g_d24.crop;
    g_d24 = Depth24State{};
    g_d24.crop = crop;
}

void depth24_note_movie(int recently_active) {
    // Clears only when a movie starts, so uploads must mark their rows after this call.
    if (recently_active && !g_d24.movie) std::memset(g_d24.rows, 0, sizeof g_d24.rows);
    g_d24.movie = recently_active ? 1 : 0;
}

void depth24_vblank() {
    // Sampled before the decrement: a hold of 2 gives flags 1, 1, 0.
    g_d24.hold_flag = g_d24.hold > 0;
    if (g_d24.hold > 0) --g_d24.hold;
}

} // namespace psx::gpu

using psx::gpu::g_d24;

extern "C" {

int gpu_display_is_depth24(void) { return psx::gpu::g_gpu.display_depth != 0; }
void gpu_set_depth24_crop_to_picture(int on) { g_d24.crop = on != 0; }
int gpu_depth24_crop_to_picture(void) { return static_cast<int>(g_d24.crop); }
void gpu_depth24_upload_span_reset(void) { g_d24.upload_span = 0; }
int gpu_depth24_present_hold_tick(void) { return static_cast<int>(g_d24.hold_flag); }

void gpu_depth24_on_savestate_loaded(void) {
    g_d24.hold = 0;
    g_d24.hold_flag = 0;
    std::memset(g_d24.rows, 0, sizeof g_d24.rows);
    g_d24.movie = 0;
}

} // extern "C"
