/*
 * Tracks dirty 16x16 tiles of a 1024x512 area, one 64-bit mask per band of 16 rows. Marks are ORed
 * in and read back by present_dirty_tile; nothing here clears them.
 */
#include "render_gl/present_dirty_tiles.h"

#include <algorithm>
#include <iterator>

namespace psx::gl {

uint64_t s_present_dirty[kPresentTileRows] = {};
uint64_t s_present_dirty_marks = 0;

// Both corners are inclusive: x 15..16 marks columns 0 and 1. A rectangle wholly outside changes
// neither the masks nor the counter.
void present_mark_tiles(int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, 1023);
    y1 = std::min(y1, 511);
    if (x1 < x0 || y1 < y0) return;
    const int c0 = x0 >> 4, c1 = x1 >> 4;
    // Columns c0..c1 inclusive; a full row of 64 would overflow the shift.
    const uint64_t columns = (c1 - c0 == 63) ? ~uint64_t{0} : (((uint64_t{1} << (c1 - c0 + 1)) - 1) << c0);
    for (int band = y0 >> 4; band <= (y1 >> 4); ++band) s_present_dirty[band] |= columns;
    ++s_present_dirty_marks;
}

void present_dirty_mark_all() {
    std::fill(std::begin(s_present_dirty), std::end(s_present_dirty), ~uint64_t{0});
    ++s_present_dirty_marks;
}

bool present_dirty_tile(int column, int band) {
    if (column < 0 || column > 63 || band < 0 || band >= kPresentTileRows) return false;
    return (s_present_dirty[band] >> column) & 1;
}

} // namespace psx::gl
