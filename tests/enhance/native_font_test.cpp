// Font composition against glyphs drawn by hand: cells are written and read as rows of
// characters ('.' empty, a hex digit an ink colour), and the packing of pixels into bytes is
// checked on byte offsets worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enhance/native_font.h"

namespace {

using namespace VAVAdadizV4;
using Art = std::vector<std::string>;

NativeFontAtlas make_atlas(uint32_t width, uint32_t height, uint32_t cell_w, uint32_t cell_h) {
    NativeFontAtlas a;
    a.width = width, a.height = height, a.cell_w = cell_w, a.cell_h = cell_h;
    a.pixels.assign(static_cast<size_t>(width) * height / 2, 0);
    return a;
}

// Atlas pixel p is byte p / 2, low nibble first; cell k sits at column k % columns, row k / columns.
size_t atlas_pixel(const NativeFontAtlas& a, uint32_t cell, uint32_t x, uint32_t y) {
    const uint32_t columns = a.width / a.cell_w;
    return (static_cast<size_t>(cell / columns) * a.cell_h + y) * a.width + (cell % columns) * a.cell_w + x;
}

void draw(NativeFontAtlas& a, uint32_t cell, const Art& art) {
    for (uint32_t y = 0; y < art.size(); ++y)
        for (uint32_t x = 0; x < art[y].size(); ++x) {
            const char ch = art[y][x];
            const uint8_t v = ch == '.' ? 0 : static_cast<uint8_t>(std::stoi(std::string(1, ch), nullptr, 16));
            const size_t p = atlas_pixel(a, cell, x, y);
            uint8_t& b = a.pixels[p / 2];
            b = p % 2 ? static_cast<uint8_t>((b & 0x0F) | v << 4) : static_cast<uint8_t>((b & 0xF0) | v);
        }
}

Art read(const NativeFontAtlas& a, uint32_t cell) {
    Art art(a.cell_h, std::string(a.cell_w, '.'));
    for (uint32_t y = 0; y < a.cell_h; ++y)
        for (uint32_t x = 0; x < a.cell_w; ++x) {
            const size_t p = atlas_pixel(a, cell, x, y);
            const uint8_t v = p % 2 ? a.pixels[p / 2] >> 4 : a.pixels[p / 2] & 0x0F;
            if (v) art[y][x] = "0123456789ABCDEF"[v];
        }
    return art;
}

std::string compose(NativeFontAtlas& a, uint16_t src, uint16_t dst, NativeGlyphMark mark, uint32_t strip = 0) {
    std::string error = "stale";
    const bool ok = native_font_compose(a, src, dst, mark, error, strip);
    EXPECT_EQ(ok, error.empty()) << error;
    return error;
}

NativeGlyphMark mark(int v) { return static_cast<NativeGlyphMark>(v); }

// ---- atlas and cell checks ----

struct AtlasCase {
    const char* name;
    uint32_t width, height, cell_w, cell_h;
    size_t bytes;
    uint16_t src, dst;
    uint32_t strip;
    const char* error; // null: composes
};

class NativeFontAtlasCheck : public ::testing::TestWithParam<AtlasCase> {};

TEST_P(NativeFontAtlasCheck, RefusesWithoutTouchingTheAtlas) {
    const AtlasCase& c = GetParam();
    NativeFontAtlas a;
    a.width = c.width, a.height = c.height, a.cell_w = c.cell_w, a.cell_h = c.cell_h;
    a.pixels.assign(c.bytes, 0);
    // Ink in every source pixel's byte, so a valid case has a letter to copy.
    if (c.error == nullptr) draw(a, c.src, Art(c.cell_h, std::string(c.cell_w, '1')));
    const std::vector<uint8_t> before = a.pixels;
    const std::string error = compose(a, c.src, c.dst, NativeGlyphMark::Inverted, c.strip);
    if (c.error == nullptr) {
        EXPECT_EQ(error, "");
    } else {
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(a.pixels, before);
    }
}

const char* const kInvalid = "Invalid native font atlas";
const char* const kOutside = "Glyph cell outside native atlas";

INSTANTIATE_TEST_SUITE_P(
    Atlases, NativeFontAtlasCheck,
    ::testing::Values(AtlasCase{"valid_256", 256, 256, 16, 16, 32768, 0, 1, 0, nullptr},
                      AtlasCase{"last_cell_valid", 256, 256, 16, 16, 32768, 255, 0, 15, nullptr},
                      AtlasCase{"one_byte_short", 256, 256, 16, 16, 32767, 0, 1, 0, kInvalid},
                      AtlasCase{"one_byte_long", 256, 256, 16, 16, 32769, 0, 1, 0, kInvalid},
                      AtlasCase{"odd_width", 255, 256, 15, 16, 32640, 0, 1, 0, kInvalid},
                      AtlasCase{"width_not_cells", 250, 256, 16, 16, 32000, 0, 1, 0, kInvalid},
                      AtlasCase{"height_not_cells", 256, 250, 16, 16, 32000, 0, 1, 0, kInvalid},
                      AtlasCase{"cell_wider_than_64", 130, 64, 65, 16, 4160, 0, 1, 0, kInvalid},
                      AtlasCase{"cell_taller_than_64", 64, 130, 16, 65, 4160, 0, 1, 0, kInvalid},
                      AtlasCase{"zero_cell", 256, 256, 0, 16, 32768, 0, 1, 0, kInvalid},
                      AtlasCase{"empty", 0, 0, 16, 16, 0, 0, 1, 0, kInvalid},
                      AtlasCase{"source_is_destination", 256, 256, 16, 16, 32768, 7, 7, 0, kOutside},
                      AtlasCase{"source_is_cell_count", 256, 256, 16, 16, 32768, 256, 1, 0, kOutside},
                      AtlasCase{"destination_is_cell_count", 256, 256, 16, 16, 32768, 0, 256, 0, kOutside},
                      AtlasCase{"strip_whole_cell", 256, 256, 16, 16, 32768, 0, 1, 16, kOutside}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NativeFontCompose, OneStrayPixelInTheDestinationRefusesAndChangesNothing) {
    NativeFontAtlas a = make_atlas(256, 256, 16, 16);
    draw(a, 3, Art(16, "....11111111...."));
    Art stray(16, std::string(16, '.'));
    stray[15][15] = '2';
    draw(a, 40, stray);
    const std::vector<uint8_t> before = a.pixels;
    EXPECT_EQ(compose(a, 3, 40, NativeGlyphMark::Acute), "Destination glyph cell is occupied");
    EXPECT_EQ(a.pixels, before);
}

TEST(NativeFontCompose, BlankSourceIsRefused) {
    NativeFontAtlas a = make_atlas(256, 256, 16, 16);
    EXPECT_EQ(compose(a, 3, 4, NativeGlyphMark::Acute), "Source font glyph is blank");
    // Ink only in the stripped rows leaves nothing to compose.
    draw(a, 3, {"...11...", "...11..."});
    const std::vector<uint8_t> before = a.pixels;
    EXPECT_EQ(compose(a, 3, 4, NativeGlyphMark::Acute, 2), "Source font glyph is blank");
    EXPECT_EQ(a.pixels, before);
}

// Pixel packing on bytes worked out by hand: a 16 x 8 atlas of two 8 x 8 cells. Source pixels
// (0,0) = A and (1,0) = 3 are atlas pixels 0 and 1: byte 0 = 0x3A. Turned over they land on
// cell 1's (7,7) and (6,7): atlas pixels 7 x 16 + 8 + 7 = 127 and 126, byte 63 = 0xA3.
TEST(NativeFontCompose, PixelsPackLowNibbleFirst) {
    NativeFontAtlas a = make_atlas(16, 8, 8, 8);
    ASSERT_EQ(a.pixels.size(), 64u);
    a.pixels[0] = 0x3A;
    EXPECT_EQ(compose(a, 0, 1, NativeGlyphMark::Inverted), "");
    std::vector<uint8_t> expected(64, 0);
    expected[0] = 0x3A;
    expected[63] = 0xA3;
    EXPECT_EQ(a.pixels, expected);
}

// Cell 17 of a 256-wide atlas of 16 x 16 cells is cell column 1, cell row 1: its pixel (3,2)
// is atlas pixel (16 + 2) x 256 + 16 + 3 = 4627, the high nibble of byte 2313.
TEST(NativeFontCompose, CellsAreNumberedRowByRow) {
    NativeFontAtlas a = make_atlas(256, 256, 16, 16);
    a.pixels[2313] = 0x50;
    EXPECT_EQ(compose(a, 17, 0, NativeGlyphMark::Inverted), "");
    // Turned over, (3,2) goes to (12,13) of cell 0: atlas pixel 13 x 256 + 12 = 3340, low nibble of byte 1670.
    EXPECT_EQ(a.pixels[1670], 0x05);
    EXPECT_EQ(a.pixels[2313], 0x50);
}

// ---- accents in a 16 x 16 cell ----

TEST(NativeFontCompose, LetterFromRowZeroToTwelveMovesDownForItsAcute) {
    NativeFontAtlas a = make_atlas(256, 256, 16, 16);
    const Art letter = {"......1111......", ".....11..11.....", ".....11..11.....", ".....11..11.....",
                        ".....111111.....", ".....11..11.....", ".....11..11.....", ".....11..11.....",
                        ".....11..11.....", ".....11..11.....", ".....11..11.....", ".....11..11.....",
                        ".....11..11.....", "................", "................", "................"};
    draw(a, 65, letter);
    EXPECT_EQ(compose(a, 65, 200, NativeGlyphMark::Acute), "");
    // c = 8: (8,0), (9,0), (7,1), (8,1); the letter starts on row 3.
    const Art expected = {"........11......", ".......11.......", "................", "......1111......",
                          ".....11..11.....", ".....11..11.....", ".....11..11.....", ".....111111.....",
                          ".....11..11.....", ".....11..11.....", ".....11..11.....", ".....11..11.....",
                          ".....11..11.....", ".....11..11.....", ".....11..11.....", ".....11..11....."};
    EXPECT_EQ(read(a, 200), expected);
    EXPECT_EQ(read(a, 65), letter);
}

TEST(NativeFontCompose, LetterReachingRowThirteenHasNoHeadroom) {
    NativeFontAtlas a = make_atlas(256, 256, 16, 16);
    Art letter(16, std::string(16, '.'));
    for (int y = 0; y <= 13; ++y) letter[y] = ".....11..11.....";
    draw(a, 65, letter);
    const std::vector<uint8_t> before = a.pixels;
    EXPECT_EQ(compose(a, 65, 200, NativeGlyphMark::Acute), "No native-font headroom for accent");
    EXPECT_EQ(a.pixels, before);
}

TEST(NativeFontCompose, LetterFromRowFiveTakesItsAccentInRowsTwoAndThree) {
    NativeFontAtlas a = make_atlas(256, 256, 16, 16);
    Art letter(16, std::string(16, '.'));
    for (int y = 5; y <= 12; ++y) letter[y] = "....22222.......";
    draw(a, 10, letter);
    EXPECT_EQ(compose(a, 10, 11, NativeGlyphMark::Acute), "");
    Art expected = letter;
    expected[2] = "........22......";
    expected[3] = ".......22.......";
    EXPECT_EQ(read(a, 11), expected);
}

// 10 pixels of colour 3 and 10 of colour 5: the lower colour draws the mark; one pixel more
// of colour 5 and it wins.
TEST(NativeFontCompose, MostUsedColourDrawsTheMarkLowerOnATie) {
    for (const auto& [row9, accent] : {std::pair{"...3333355555...", '3'}, std::pair{"...3333355555.5.", '5'}}) {
        NativeFontAtlas a = make_atlas(256, 256, 16, 16);
        Art letter(16, std::string(16, '.'));
        letter[8] = "...3333355555...";
        letter[9] = row9;
        draw(a, 1, letter);
        EXPECT_EQ(compose(a, 1, 2, NativeGlyphMark::Acute), "");
        Art expected = letter;
        expected[5] = std::string("........") + accent + accent + "......";
        expected[6] = std::string(".......") + accent + accent + ".......";
        EXPECT_EQ(read(a, 2), expected) << row9;
    }
}

TEST(NativeFontCompose, InvertedTurnsTopRowInkToTheBottomMirrored) {
    NativeFontAtlas a = make_atlas(256, 256, 16, 16);
    draw(a, 33, {"1111............", ".2.............."});
    EXPECT_EQ(compose(a, 33, 34, NativeGlyphMark::Inverted), "");
    Art expected(16, std::string(16, '.'));
    expected[14] = "..............2.";
    expected[15] = "............1111";
    EXPECT_EQ(read(a, 34), expected);
}

// ---- every mark in an 8 x 12 cell (c = 4) over a letter on rows 4 to 8 ----

struct MarkCase {
    const char* name;
    int mark;
    Art rows; // the rows the mark changes, from row 1 on; the letter follows
};

class NativeFontMark : public ::testing::TestWithParam<MarkCase> {};

const Art kSmallLetter = {"........", "........", "........", "........", ".777777.", ".7....7.",
                          ".7....7.", ".7....7.", ".777777.", "........", "........", "........"};

TEST_P(NativeFontMark, SitsTwoRowsAboveTheLetter) {
    const MarkCase& c = GetParam();
    NativeFontAtlas a = make_atlas(64, 24, 8, 12);
    draw(a, 9, kSmallLetter);
    EXPECT_EQ(compose(a, 9, 2, mark(c.mark)), "");
    Art expected = kSmallLetter;
    expected[1] = c.rows[0];
    expected[2] = c.rows[1];
    EXPECT_EQ(read(a, 2), expected);
}

INSTANTIATE_TEST_SUITE_P(Marks, NativeFontMark,
                         ::testing::Values(MarkCase{"acute", 0, {"....77..", "...77..."}},
                                           MarkCase{"grave", 4, {"..77....", "...77..."}},
                                           MarkCase{"circumflex", 5, {"....77..", "...7..7."}},
                                           MarkCase{"tilde", 1, {"...77..7", "..7..77."}},
                                           MarkCase{"diaeresis", 2, {"..77..77", "........"}},
                                           MarkCase{"unknown_value_9", 9, {"..77..77", "........"}},
                                           MarkCase{"negative_value", -1, {"..77..77", "........"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NativeFontCompose, CedillaHangsBelowTheLetter) {
    NativeFontAtlas a = make_atlas(64, 24, 8, 12);
    draw(a, 0, kSmallLetter);
    EXPECT_EQ(compose(a, 0, 1, NativeGlyphMark::Cedilla), "");
    Art expected = kSmallLetter;
    expected[9] = "....7...";
    expected[10] = ".....7..";
    expected[11] = "...77...";
    EXPECT_EQ(read(a, 1), expected);
    // One row lower and the hook leaves the cell.
    Art lower = kSmallLetter;
    lower.insert(lower.begin(), "........");
    lower.pop_back();
    draw(a, 2, lower);
    EXPECT_EQ(compose(a, 2, 3, NativeGlyphMark::Cedilla), "No native-font room for cedilla");
}

TEST(NativeFontCompose, SmallCellsTakeNoAccentButCanTurn) {
    for (const auto& [w, h] : {std::pair{7u, 12u}, std::pair{8u, 11u}}) {
        NativeFontAtlas a = make_atlas(w * 2, h, w, h);
        draw(a, 0, {"", "", "", "", ".1"});
        const std::vector<uint8_t> before = a.pixels;
        EXPECT_EQ(compose(a, 0, 1, NativeGlyphMark::Acute), "Native cell too small for an accent");
        EXPECT_EQ(compose(a, 0, 1, NativeGlyphMark::Cedilla), "No native-font room for cedilla");
        EXPECT_EQ(a.pixels, before);
        EXPECT_EQ(compose(a, 0, 1, NativeGlyphMark::Inverted), "");
    }
}

// A dotted i turned dotless: without the strip the dot needs headroom the cell lacks; with
// the dot's rows stripped the acute sits over the stem. The dot's pixels still count for the
// colour.
TEST(NativeFontCompose, StrippedDotMakesRoomForTheAccent) {
    NativeFontAtlas a = make_atlas(64, 24, 8, 12);
    const Art i = {"66666666", "6.......", "........", "...1....", "...1....", "...1....",
                   "...1....", "...1....", "...1....", "...1....", "...1....", "........"};
    draw(a, 4, i);
    EXPECT_EQ(compose(a, 4, 5, NativeGlyphMark::Acute), "No native-font headroom for accent");
    EXPECT_EQ(compose(a, 4, 5, NativeGlyphMark::Acute, 2), "");
    Art expected = i;
    expected[0] = "....66..";
    expected[1] = "...66...";
    EXPECT_EQ(read(a, 5), expected);
}

} // namespace
