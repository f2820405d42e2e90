// Which 16x16 VRAM tiles changed since the present path last showed them: 32 bands of 16
// rows, each a 64-bit mask of 16-pixel columns. Writers set bits; the present path clears.
#pragma once

#include <cstdint>

namespace psx::gl {

inline constexpr int kPresentTileRows = 32;
extern uint64_t s_present_dirty[kPresentTileRows];
// How many times something marked tiles (the present probe's change counter).
extern uint64_t s_present_dirty_marks;

// Inclusive rectangle in native VRAM pixels, clamped to VRAM; empty input marks nothing and
// counts nothing.
void present_mark_tiles(int x0, int y0, int x1, int y1);
// The same rectangle shown: its tiles clean again (counts nothing).
void present_clear_tiles(int x0, int y0, int x1, int y1);
void present_dirty_mark_all();
bool present_dirty_tile(int column, int band);

} // namespace psx::gl
