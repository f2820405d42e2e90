#include "gpu/vram_dirty.h"

#include <cstring>

namespace {
struct VramDirtyState {
    uint64_t rows[8] = {};
    // 1 while the map lists exactly the rows written since the last clear; 0 when every row
    // has to be taken as dirty.
    uint8_t exact = 0;
};
VramDirtyState s_dirty;

void set_all() {
    std::memset(s_dirty.rows, 0xFF, sizeof s_dirty.rows);
    s_dirty.exact = 0;
}
} // namespace

extern "C" {

int32_t g_psx_vram_dirty_tracking = 0;

void gpu_vram_dirty_set_tracking(int on) {
    g_psx_vram_dirty_tracking = on != 0;
    if (on) {
        set_all();
    } else {
        std::memset(s_dirty.rows, 0, sizeof s_dirty.rows);
        s_dirty.exact = 1;
    }
}

int gpu_vram_dirty_tracking(void) { return g_psx_vram_dirty_tracking != 0; }

void gpu_vram_dirty_mark_row_impl(int row) {
    const unsigned r = static_cast<unsigned>(row) & 511u;
    s_dirty.rows[r >> 6] |= uint64_t{1} << (r & 63);
}

void gpu_vram_dirty_mark_rect(int x, int y, int w, int h) {
    (void)x;
    if (w <= 0 || h <= 0 || !g_psx_vram_dirty_tracking) return;
    if (h > 511) {
        set_all();
        return;
    }
    for (int i = 0; i < h; ++i) gpu_vram_dirty_mark_row_impl(static_cast<int>((static_cast<unsigned>(y) + i) & 511u));
}

void gpu_vram_dirty_mark_all(void) {
    if (g_psx_vram_dirty_tracking) set_all();
}

void gpu_vram_dirty_clear(void) {
    if (!g_psx_vram_dirty_tracking) return;
    std::memset(s_dirty.rows, 0, sizeof s_dirty.rows);
    s_dirty.exact = 1;
}

const uint64_t* gpu_vram_dirty_mask(void) { return s_dirty.rows; }

} // extern "C"
