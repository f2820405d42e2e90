/*
 * Keeps a bit map of written VRAM rows that markers set and readers query. Switching tracking on
 * starts with everything dirty and the map inexact; gpu_vram_dirty_clear then makes it empty and
 * exact, and marking everything makes it inexact again. While it is inexact, the queries answer as
 * if all 512 rows were written, whatever single bits say.
 */
#include "gpu/vram_dirty.h"

#include <bit>
#include <cstring>

#include "gpu/gpu_switches.h"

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

void clear_all() {
    std::memset(s_dirty.rows, 0, sizeof s_dirty.rows);
    s_dirty.exact = 1;
}
} // namespace

extern "C" {

int32_t g_psx_vram_dirty_tracking = 0;

void gpu_vram_dirty_set_tracking(int on) {
    g_psx_vram_dirty_tracking = on != 0;
    // Writes made while tracking was off may have gone unrecorded, so the first reader has to take
    // all of VRAM.
    if (on)
        set_all();
    else
        clear_all();
}

int gpu_vram_dirty_tracking(void) { return g_psx_vram_dirty_tracking != 0; }

void gpu_vram_dirty_mark_row_impl(int row) {
    // Rows wrap as VRAM does: 513 marks row 1 and -1 marks row 511.
    const unsigned r = static_cast<unsigned>(row) & 511u;
    s_dirty.rows[r >> 6] |= uint64_t{1} << (r & 63);
}

void gpu_vram_dirty_mark_rows(int first, int count) {
    if (count <= 0 || !g_psx_vram_dirty_tracking) return;
    if (count >= 512) {
        set_all();
        return;
    }
    // The unsigned sum wraps where a signed one could overflow for a large first.
    for (int i = 0; i < count; ++i) gpu_vram_dirty_mark_row_impl(static_cast<int>(static_cast<unsigned>(first) + i));
}

void gpu_vram_dirty_mark_rect(int x, int y, int w, int h) {
    (void)x;
    if (w <= 0 || h <= 0 || !g_psx_vram_dirty_tracking) return;
    if (h > 511) {
        set_all();
        return;
    }
    gpu_vram_dirty_mark_rows(y, h);
}

void gpu_vram_dirty_mark_all(void) {
    if (g_psx_vram_dirty_tracking) set_all();
}

void gpu_vram_dirty_clear(void) {
    if (g_psx_vram_dirty_tracking) clear_all();
}

int gpu_vram_dirty_any(void) {
    if (!g_psx_vram_dirty_tracking || !s_dirty.exact) return 1;
    for (uint64_t w : s_dirty.rows)
        if (w) return 1;
    return 0;
}

int gpu_vram_dirty_row_count(void) {
    if (!g_psx_vram_dirty_tracking || !s_dirty.exact) return 512;
    int n = 0;
    for (uint64_t w : s_dirty.rows) n += std::popcount(w);
    return n;
}

const uint64_t* gpu_vram_dirty_mask(void) { return s_dirty.rows; }

int gpu_vram_dirty_verify_enabled(void) { return psx::switches::kNetVramDirtyVerify.get() ? 1 : 0; }

} // extern "C"
