/*
 * Turns pixel rectangles into bands and column masks, then sets, clears or tests those bits in one
 * shared array. Marks and clears both go through tile_span, so they clamp and round outward alike:
 * a tile touched by one pixel counts as a whole.
 */
#include "render_gl/vram/present_dirty_tiles.h"

#include <algorithm>
#include <iterator>

namespace psx::gl {

uint64_t s_present_dirty[kPresentTileRows] = {};
uint64_t s_present_dirty_marks = 0;

namespace {

// The rectangle clamped to VRAM as its bands and column mask; false when empty.
bool tile_span(int x0, int y0, int x1, int y1, int* band0, int* band1, uint64_t* columns) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, 1023);
    y1 = std::min(y1, 511);
    if (x1 < x0 || y1 < y0) return false;
    // Columns 20 to 50 give c0 = 1 and c1 = 3, so three bits shifted by one: binary 1110.
    const int c0 = x0 >> 4, c1 = x1 >> 4;
    // Columns c0..c1 inclusive; a full row of 64 would overflow the shift.
    *columns = (c1 - c0 == 63) ? ~uint64_t{0} : (((uint64_t{1} << (c1 - c0 + 1)) - 1) << c0);
    *band0 = y0 >> 4;
    *band1 = y1 >> 4;
    return true;
}

} // namespace

void present_mark_tiles(int x0, int y0, int x1, int y1) {
    int b0 = 0, b1 = 0;
    uint64_t columns = 0;
    if (!tile_span(x0, y0, x1, y1, &b0, &b1, &columns)) return;
    for (int band = b0; band <= b1; ++band) s_present_dirty[band] |= columns;
    // Grows by one a call, however many tiles the rectangle covers.
    ++s_present_dirty_marks;
}

void present_clear_tiles(int x0, int y0, int x1, int y1) {
    int b0 = 0, b1 = 0;
    uint64_t columns = 0;
    if (!tile_span(x0, y0, x1, y1, &b0, &b1, &columns)) return;
    for (int band = b0; band <= b1; ++band) s_present_dirty[band] &= ~columns;
}

void present_dirty_mark_all() {
    std::fill(std::begin(s_present_dirty), std::end(s_present_dirty), ~uint64_t{0});
    ++s_present_dirty_marks;
}

bool present_dirty_tile(int column, int band) {
    // Tiles outside VRAM read as unchanged.
    if (column < 0 || column > 63 || band < 0 || band >= kPresentTileRows) return false;
    return (s_present_dirty[band] >> column) & 1;
}

} // namespace psx::gl
