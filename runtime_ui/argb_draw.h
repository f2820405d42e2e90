/* Drawing primitives of the software menu renderer over a 32-bit ARGB buffer. Every pixel
 * written gets alpha 0xFF; everything clips to the buffer. */
#ifndef VDZ_FRONTEND_RUNTIME_UI_ARGB_DRAW_H
#define VDZ_FRONTEND_RUNTIME_UI_ARGB_DRAW_H

#include <stdint.h>

namespace psx::runtime_ui {

struct Canvas {
    uint32_t* pixels;
    int width;
    int height;
    int pitch; /* bytes between rows */

    uint32_t* row(int y) const {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + (intptr_t)y * pitch);
    }
};

/* Exact x / 255 for x up to 255 x 255. */
constexpr uint32_t div255(uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

/* Filled rectangle; alpha 255 writes the colour, below blends (src x a + dst x (255 - a)) / 255. */
void rect(const Canvas& c, int x, int y, int w, int h, uint32_t rgb, int alpha);
/* Four opaque bars of thickness t. */
void outline(const Canvas& c, int x, int y, int w, int h, int t, uint32_t rgb);
/* 5x7 glyphs of scale x scale blocks, 6 x scale apart; stops before a glyph that would pass
 * `right_limit`. Lower case folds to upper, bytes of 128 and above take no space. */
void draw_text(const Canvas& c, int x, int y, int scale, uint32_t rgb, const char* text, int right_limit);
/* 6 x scale x the number of bytes below 128. */
int text_width(const char* text, int scale);
/* Every pixel's colour bytes x (255 - d) / 255, alpha 0xFF; d 255 gives opaque black. */
void darken(const Canvas& c, int d);

/* Glyph bitmap: row r in bits 5r..5r+4, the highest of the five bits leftmost. */
uint64_t glyph_bits(unsigned char c);

} // namespace psx::runtime_ui

#endif
