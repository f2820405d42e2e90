/* Accented letters for the game's own font, which has none: a base letter is copied from
 * its cell of the font atlas into a free cell and gets an accent, a cedilla, or is turned
 * upside down (the inverted question and exclamation marks). One composition per call on
 * an atlas the caller owns. Like the native-text calls, this is bound by the title's
 * generated code and native plugins through its C++ (mangled) name. */
#ifndef VDZ_ENHANCE_NATIVE_FONT_H
#define VDZ_ENHANCE_NATIVE_FONT_H

#include <cstdint>
#include <string>
#include <vector>

#include "machine/exported.h"

namespace VAVAdadizV4 {

// 4-bit pixels, two a byte, row by row: pixel p in byte p / 2, the low nibble when p is
// even. Cells are numbered row by row; 0 is empty, 1-15 are ink colours.
struct NativeFontAtlas {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t cell_w = 0;
    uint32_t cell_h = 0;
    std::vector<uint8_t> pixels;
};

// Any other value draws a diaeresis.
enum class NativeGlyphMark : int {
    Acute = 0,
    Tilde = 1,
    Diaeresis = 2,
    Inverted = 3,
    Grave = 4,
    Circumflex = 5,
    Cedilla = 6,
};

// Copies the source cell into the empty destination cell with the mark added, in the
// letter's most used colour; strip_top_rows empties that many rows at the top first (the
// dot of an i). On failure the atlas is untouched and error says why.
PSX_EXPORT bool native_font_compose(NativeFontAtlas& atlas, uint16_t source_cell, uint16_t destination_cell,
                                    NativeGlyphMark mark, std::string& error, uint32_t strip_top_rows = 0);

} // namespace VAVAdadizV4

#endif
