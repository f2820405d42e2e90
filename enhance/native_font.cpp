// Glyph composition in the game's 4-bit font atlas. The glyph is built in a cell buffer
// and written once, after every check, so a refused composition leaves the atlas as it was.
#include "enhance/native_font.h"

#include <algorithm>
#include <array>

namespace VAVAdadizV4 {
namespace {

struct CellGeometry {
    uint32_t width, cell_w, cell_h, columns;
    // Gives the pixel's number in the whole atlas. With width 256, 16x16 cells and 16 columns,
    // cell 17 at x = 3, y = 2 lies in row 18 and column 19: 18 * 256 + 19 = 4627, the high nibble
    // of byte 2313.
    uint64_t pixel_index(uint32_t cell, uint32_t x, uint32_t y) const {
        return (static_cast<uint64_t>(cell / columns) * cell_h + y) * width +
               static_cast<uint64_t>(cell % columns) * cell_w + x;
    }
};

uint8_t get_pixel(const std::vector<uint8_t>& pixels, uint64_t p) {
    const uint8_t b = pixels[p / 2];
    return p % 2 ? b >> 4 : b & 0x0F;
}

// Replaces one nibble and keeps its neighbour: writing 5 into 0xAB gives 0x5B for an odd pixel and
// 0xA5 for an even one.
void set_pixel(std::vector<uint8_t>& pixels, uint64_t p, uint8_t v) {
    uint8_t& b = pixels[p / 2];
    b = p % 2 ? static_cast<uint8_t>((b & 0x0F) | v << 4) : static_cast<uint8_t>((b & 0xF0) | (v & 0x0F));
}

// The later arithmetic relies on these checks: no division by zero, only whole cells, and a pixel
// buffer of exactly the right size, such as 32768 bytes for 256x256. The limit of 64 keeps a cell
// buffer to 4096 bytes.
bool atlas_is_valid(const NativeFontAtlas& a) {
    if (!a.width || !a.height || !a.cell_w || !a.cell_h) return false;
    if (a.width % a.cell_w || a.height % a.cell_h || a.width % 2) return false;
    if (a.cell_w > 64 || a.cell_h > 64) return false;
    return static_cast<uint64_t>(a.width) * a.height == 2 * static_cast<uint64_t>(a.pixels.size());
}

// First and last rows with ink; false when there is none.
bool ink_rows(const std::vector<uint8_t>& cell, uint32_t w, uint32_t h, uint32_t& top, uint32_t& bottom) {
    // When the cell is blank, top and bottom keep the values the caller gave them.
    bool any = false;
    for (uint32_t y = 0; y < h; ++y) {
        if (std::any_of(cell.begin() + y * w, cell.begin() + (y + 1) * w, [](uint8_t v) { return v != 0; })) {
            if (!any) top = y;
            bottom = y;
            any = true;
        }
    }
    return any;
}

} // namespace

bool native_font_compose(NativeFontAtlas& atlas, uint16_t source_cell, uint16_t destination_cell, NativeGlyphMark mark,
                         std::string& error, uint32_t strip_top_rows) {
    error.clear();
    if (!atlas_is_valid(atlas)) {
        error = "Invalid native font atlas";
        return false;
    }
    const uint32_t w = atlas.cell_w, h = atlas.cell_h;
    const CellGeometry geo{atlas.width, w, h, atlas.width / w};
    const uint64_t cells = static_cast<uint64_t>(atlas.height / h) * geo.columns;
    // Strip counts of h or more are refused here too, because the fill below would otherwise empty
    // the whole cell or run past its end.
    if (source_cell >= cells || destination_cell >= cells || source_cell == destination_cell || strip_top_rows >= h) {
        error = "Glyph cell outside native atlas";
        return false;
    }

    std::vector<uint8_t> cell(static_cast<size_t>(w) * h);
    std::array<uint32_t, 16> histogram{};
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // The destination is checked in the same pass that copies the source. Returning midway
            // is harmless, as only the local buffer has been written.
            if (get_pixel(atlas.pixels, geo.pixel_index(destination_cell, x, y)) != 0) {
                error = "Destination glyph cell is occupied";
                return false;
            }
            const uint8_t v = get_pixel(atlas.pixels, geo.pixel_index(source_cell, x, y));
            cell[y * w + x] = v;
            // Empty pixels are left out, or the background would usually win as the most used
            // colour.
            if (v) ++histogram[v];
        }
    }
    // The colour counts stay those of the whole letter, stripped rows included.
    std::fill(cell.begin(), cell.begin() + strip_top_rows * w, uint8_t{0});
    uint32_t top = 0, bottom = 0;
    if (!ink_rows(cell, w, h, top, bottom)) {
        error = "Source font glyph is blank";
        return false;
    }
    // An untouched copy, needed as the source when the letter is moved down.
    const std::vector<uint8_t> kept = cell;
    // The comparison is strict, so a tie goes to the lowest colour: equal counts for 3 and 7 give
    // 3.
    uint8_t ink = 1;
    for (uint8_t v = 2; v < 16; ++v)
        if (histogram[v] > histogram[ink]) ink = v;

    // Marks reach from c - 2 to c + 3. The smallest width accepted for them, 8, gives c = 4 and
    // columns 2 to 7, which just fit.
    const int c = static_cast<int>(w / 2);
    auto put = [&](int x, uint32_t y) { cell[y * w + static_cast<uint32_t>(x)] = ink; };
    if (mark == NativeGlyphMark::Cedilla) {
        // The cedilla takes the three rows under the letter: in a cell 16 high, a letter ending at
        // row 12 fits and one ending at row 13 does not.
        if (w < 8 || h < 12 || bottom + 3 >= h) {
            error = "No native-font room for cedilla";
            return false;
        }
        put(c, bottom + 1), put(c + 1, bottom + 2), put(c, bottom + 3), put(c - 1, bottom + 3);
    } else if (mark == NativeGlyphMark::Inverted) {
        // Reversing the row-by-row buffer flips both axes, a half turn: pixel (x, y) goes to (w -
        // 1 - x, h - 1 - y).
        std::reverse(cell.begin(), cell.end());
    } else {
        if (w < 8 || h < 12) {
            error = "Native cell too small for an accent";
            return false;
        }
        // An accent needs three rows above the letter, two for the mark and one as a gap. A letter
        // starting at row 1 is moved down by 2; one starting at row 3 or lower stays.
        const uint32_t shift = top <= 3 ? 3 - top : 0;
        if (bottom + shift >= h) {
            error = "No native-font headroom for accent";
            return false;
        }
        if (shift) {
            std::fill(cell.begin(), cell.begin() + shift * w, uint8_t{0});
            // Reads from the kept copy because source and target overlap within one buffer. The
            // rows cut off at the end are empty, as the check above has shown.
            std::copy(kept.begin(), kept.end() - shift * w, cell.begin() + shift * w);
            top += shift;
        }
        // Cannot wrap below zero, since top is at least 3 after the shift.
        const uint32_t row = top - 3;
        switch (mark) {
            case NativeGlyphMark::Acute: put(c, row), put(c + 1, row), put(c - 1, row + 1), put(c, row + 1); break;
            case NativeGlyphMark::Grave: put(c - 2, row), put(c - 1, row), put(c - 1, row + 1), put(c, row + 1); break;
            case NativeGlyphMark::Circumflex:
                put(c, row), put(c + 1, row), put(c - 1, row + 1), put(c + 2, row + 1);
                break;
            case NativeGlyphMark::Tilde:
                put(c - 1, row), put(c, row), put(c + 3, row);
                put(c - 2, row + 1), put(c + 1, row + 1), put(c + 2, row + 1);
                break;
            default: // Diaeresis and any value without a mark of its own
                put(c - 2, row), put(c - 1, row), put(c + 2, row), put(c + 3, row);
                break;
        }
    }

    // Zeros are written as well. With an odd cell width a byte can be shared by two cells, and
    // set_pixel keeps the neighbour's half.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            set_pixel(atlas.pixels, geo.pixel_index(destination_cell, x, y), cell[y * w + x]);
    return true;
}

} // namespace VAVAdadizV4
