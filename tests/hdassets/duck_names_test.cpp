// DuckStation-layout key names both ways, and the XXH3-64 word and rectangle hashes checked
// against figures xxhsum -H3 printed for the same little-endian bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hdassets/duck_texture_pack.h"

namespace {

// Runs literal texture names through the parser, checks the fields that come out, and formats the
// key back into text to prove that both directions agree. The two base names below are valid, and
// many rows of the accept/refuse table are variants of them. The later tests hash generated word
// arrays and one rectangle of a generated VRAM image against fixed constants, so changing a
// generator formula invalidates the constants that depend on it. Parser, formatter and hashes
// alike report a refusal as 0.
constexpr const char* kUploadName = "texupload-P4-00000000DEADBEEF-0123456789ABCDEF-64x256-0-0-256x256-P0-15";
constexpr const char* kPageName = "texpage-C16-0123456789ABCDEF-256x256-0-0-256x256";

// Uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value. The 192
// bytes leave ample room: the longer of the two base names has fewer than 80 characters.
std::string formatted(const DuckTextureKey& key) {
    char buf[192];
    EXPECT_EQ(duck_texture_format_name(&key, buf, sizeof buf), 1);
    return buf;
}

TEST(DuckNames, UploadNameParsesIntoEveryField) {
    DuckTextureKey key{};
    ASSERT_EQ(duck_texture_parse_name((std::string(kUploadName) + ".png").c_str(), &key), 1);
    EXPECT_EQ(key.source_kind, DUCK_TEXTURE_KIND_UPLOAD);
    EXPECT_EQ(key.format, DUCK_TEXTURE_P4);
    EXPECT_EQ(key.semi_transparent, 0);
    // The name carries sixteen digits, and the leading zeros vanish in the 64-bit value; the
    // formatter has to pad them back for the round trip at the end to match.
    EXPECT_EQ(key.texture_hash, 0xDEADBEEFull);
    EXPECT_EQ(key.palette_hash, 0x0123456789ABCDEFull);
    // Source sizes count 16-bit VRAM words while region sizes count texels, four to a word in this
    // format: 64 words across give the region width of 256.
    EXPECT_EQ(key.source_width, 64);
    EXPECT_EQ(key.source_height, 256);
    EXPECT_EQ(key.offset_x, 0);
    EXPECT_EQ(key.offset_y, 0);
    EXPECT_EQ(key.region_width, 256);
    EXPECT_EQ(key.region_height, 256);
    EXPECT_EQ(key.palette_first, 0);
    EXPECT_EQ(key.palette_last, 15);
    EXPECT_EQ(formatted(key), kUploadName);
}

// The formatted text is canonical, not an echo of the input: hash digits come back in upper case
// and the extension is gone. Code that compares names as text must therefore compare the formatted
// form.
TEST(DuckNames, LowerCaseHashesFormatBackInUpperCaseWithoutExtension) {
    DuckTextureKey key{};
    ASSERT_EQ(duck_texture_parse_name(
                  "texupload-STP8-00000000deadbeef-0123456789abcdef-128x16-2-1-8x4-P3-200.webp", &key),
              1);
    EXPECT_EQ(key.semi_transparent, 1);
    EXPECT_EQ(key.format, DUCK_TEXTURE_P8);
    EXPECT_EQ(formatted(key), "texupload-STP8-00000000DEADBEEF-0123456789ABCDEF-128x16-2-1-8x4-P3-200");
}

TEST(DuckNames, PageNameWithAndWithoutExtension) {
    DuckTextureKey key{};
    ASSERT_EQ(duck_texture_parse_name(kPageName, &key), 1);
    EXPECT_EQ(key.source_kind, DUCK_TEXTURE_KIND_PAGE);
    EXPECT_EQ(key.format, DUCK_TEXTURE_C16);
    // A C16 name has seven fields against ten for a palette format: no palette hash and no P
    // range, so the parser leaves the palette hash at zero.
    EXPECT_EQ(key.palette_hash, 0u);
    EXPECT_EQ(formatted(key), kPageName);
}

// The label becomes part of the gtest test name, so it must be unique in the table and use only
// letters, digits and underscores.
struct NameCase {
    const char* label;
    std::string name;
    int expected;
};
// gtest finds this by argument-dependent lookup and prints the label for a failing case; without
// it the raw bytes of the struct would be printed.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class DuckNameCases : public ::testing::TestWithParam<NameCase> {};

TEST_P(DuckNameCases, ParseResult) {
    DuckTextureKey key{};
    // A marker that no name in the table contains, so a parser that writes fields before it has
    // finished checking is caught.
    key.texture_hash = 77;
    EXPECT_EQ(duck_texture_parse_name(GetParam().name.c_str(), &key), GetParam().expected) << GetParam().name;
    if (GetParam().expected == 0) {
        EXPECT_EQ(key.texture_hash, 77u) << "a refused name must leave the key alone";
    }
}

// std::string copies of the base names, because two C string pointers or literals cannot be joined
// with +.
const std::string kUp = kUploadName;
const std::string kPage = kPageName;

// Most refused rows break one rule and keep the rest valid. p4_offset_x_2 ends at 2 + 248 = 250,
// inside the 256 texels, so only the offset that is no multiple of four can refuse it; its partner
// with 4 + 252 passes. region_past_source fails since 5 + 6 = 11 exceeds 10. A P8 page needs 128
// words for 256 texels, hence the pair with widths 64 and 128.
INSTANTIATE_TEST_SUITE_P(
    Table, DuckNameCases,
    ::testing::Values(
        NameCase{"upload_png", kUp + ".png", 1}, NameCase{"upload_bare", kUp, 1},
        NameCase{"p4_palette_last_16", "texupload-P4-00000000DEADBEEF-0123456789ABCDEF-64x256-0-0-256x256-P0-16.png", 0},
        NameCase{"page_upper_png", kPage + ".PNG", 1}, NameCase{"page_jpeg", kPage + ".JpEg", 1},
        NameCase{"page_bmp", kPage + ".bmp", 0}, NameCase{"dot_without_image_ext", kPage + ".", 0},
        NameCase{"p8_page_width_64", "texpage-P8-00000000DEADBEEF-0123456789ABCDEF-64x256-0-0-128x256-P0-255", 0},
        NameCase{"p8_page_width_128", "texpage-P8-00000000DEADBEEF-0123456789ABCDEF-128x256-0-0-256x256-P0-255", 1},
        NameCase{"st_alone", "texupload-ST-0123456789ABCDEF-256x256-0-0-256x256", 0},
        NameCase{"stc16", "texupload-STC16-0123456789ABCDEF-256x256-0-0-256x256", 1},
        NameCase{"hash_15_digits", "texpage-C16-0123456789ABCDE-256x256-0-0-256x256", 0},
        NameCase{"hash_non_hex", "texpage-C16-0123456789ABCDEG-256x256-0-0-256x256", 0},
        NameCase{"nine_fields", "texupload-P4-00000000DEADBEEF-0123456789ABCDEF-64x256-0-0-256x256-P0", 0},
        NameCase{"c16_with_ten_fields", "texpage-C16-0123456789ABCDEF-0123456789ABCDEF-256x256-0-0-256x256-P0-0", 0},
        NameCase{"slash", "sub/" + kPage, 0}, NameCase{"backslash", "sub\\" + kPage, 0},
        NameCase{"p4_offset_x_2", "texupload-P4-00000000DEADBEEF-0123456789ABCDEF-64x256-2-0-248x256-P0-15", 0},
        NameCase{"p4_offset_x_4", "texupload-P4-00000000DEADBEEF-0123456789ABCDEF-64x256-4-0-252x256-P0-15", 1},
        NameCase{"p8_odd_width", "texupload-P8-00000000DEADBEEF-0123456789ABCDEF-64x2-0-0-3x1-P0-15", 0},
        NameCase{"region_past_source", "texupload-C16-0123456789ABCDEF-10x10-5-0-6x10", 0},
        NameCase{"source_width_1025", "texupload-C16-0123456789ABCDEF-1025x10-0-0-6x10", 0},
        NameCase{"source_height_0", "texupload-C16-0123456789ABCDEF-10x0-0-0-6x1", 0},
        NameCase{"plus_sign", "texupload-C16-0123456789ABCDEF-10x10-+1-0-6x10", 0},
        NameCase{"upper_X_in_size", "texupload-C16-0123456789ABCDEF-10X10-0-0-6x10", 0},
        NameCase{"number_past_u16", "texupload-C16-0123456789ABCDEF-10x10-0-65536-6x10", 0},
        NameCase{"palette_without_P", "texupload-P8-00000000DEADBEEF-0123456789ABCDEF-64x2-0-0-4x1-0-15", 0},
        NameCase{"palette_first_above_last", "texupload-P8-00000000DEADBEEF-0123456789ABCDEF-64x2-0-0-4x1-P9-8", 0},
        NameCase{"palette_256", "texupload-P8-00000000DEADBEEF-0123456789ABCDEF-64x2-0-0-4x1-P0-256", 0},
        NameCase{"empty_field", "texupload-C16-0123456789ABCDEF-10x10--0-6x10", 0},
        NameCase{"wrong_kind", "vram-write-0123456789ABCDEF-10x10-0-0-6x10", 0},
        NameCase{"long", std::string(193, 'a'), 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DuckNames, NullArgumentsAndUnformattableKeys) {
    DuckTextureKey key{};
    EXPECT_EQ(duck_texture_parse_name(nullptr, &key), 0);
    EXPECT_EQ(duck_texture_parse_name(kPageName, nullptr), 0);
    // The formatter calls below need a key that is known to format; otherwise a 0 could come from
    // the key and not from the argument under test.
    ASSERT_EQ(duck_texture_parse_name(kPageName, &key), 1);
    char buf[192];
    EXPECT_EQ(duck_texture_format_name(nullptr, buf, sizeof buf), 0);
    EXPECT_EQ(duck_texture_format_name(&key, nullptr, sizeof buf), 0);
    EXPECT_EQ(duck_texture_format_name(&key, buf, 0), 0);
    // The name has 48 characters: 48 bytes leave no room for the terminator.
    EXPECT_EQ(duck_texture_format_name(&key, buf, 48), 0);
    EXPECT_EQ(duck_texture_format_name(&key, buf, 49), 1);
    DuckTextureKey bad = key;
    bad.palette_hash = 1; // C16 has no palette
    EXPECT_EQ(duck_texture_format_name(&bad, buf, sizeof buf), 0);
}

// w[i] = (i * 2654435761 + 0x1234) mod 65536, the bytes fed to xxhsum -H3.
std::vector<uint16_t> test_words(size_t n) {
    std::vector<uint16_t> w(n);
    // The cast keeps the low 16 bits: w[0] is 0x1234 and w[1] is 0x79B1 + 0x1234 = 0x8BE5.
    for (size_t i = 0; i < n; ++i) w[i] = static_cast<uint16_t>(i * 2654435761ull + 0x1234);
    return w;
}

TEST(DuckWordHash, EqualsXxhsumOfTheLittleEndianBytes) {
    // Null is accepted when the count is zero, and the result is the XXH3 value of empty input,
    // not the 0 that marks a refusal.
    EXPECT_EQ(duck_texture_hash_words_le(nullptr, 0), 0x2D06800538D394C2ull);
    const uint16_t three[] = {0x0102, 0xA0B0, 0xFFFF};
    EXPECT_EQ(duck_texture_hash_words_le(three, 3), 0x0013CBD513211591ull);
    // The temporary vector lives until the end of the full expression, so its data() pointer stays
    // valid during the call. XXH3 treats inputs above 240 bytes differently from short ones; 2,000
    // and 6,000 bytes cover the long path, the six bytes above the short one.
    EXPECT_EQ(duck_texture_hash_words_le(test_words(1000).data(), 1000), 0x52C210BFC63A4B92ull);
    EXPECT_EQ(duck_texture_hash_words_le(test_words(3000).data(), 3000), 0x9C912FCB6D7DB4A1ull);
}

TEST(DuckWordHash, RefusesMoreThanVramAndNullWords) {
    // One word more than 1024 * 512 = 524288, the size of VRAM; the full size itself must still
    // hash.
    const std::vector<uint16_t> words(524289, 0x5555);
    EXPECT_EQ(duck_texture_hash_words_le(words.data(), 524289), 0u);
    EXPECT_NE(duck_texture_hash_words_le(words.data(), 524288), 0u);
    EXPECT_EQ(duck_texture_hash_words_le(nullptr, 1), 0u);
}

// Neighbouring words differ by 7 and neighbouring rows by 1031, so reading rows in the wrong order
// or with the wrong stride changes the hash.
std::vector<uint16_t> pattern_vram() {
    std::vector<uint16_t> vram(1024 * 512);
    for (uint32_t y = 0; y < 512; ++y)
        for (uint32_t x = 0; x < 1024; ++x) vram[y * 1024 + x] = static_cast<uint16_t>(x * 7 + y * 1031);
    return vram;
}

TEST(DuckRectHash, RowsTopFirstEqualXxhsum) {
    const auto vram = pattern_vram();
    // The 24 x 12 words at (1000, 500), rows concatenated as little-endian bytes.
    EXPECT_EQ(duck_texture_hash_rect(vram.data(), vram.size(), 1000, 500, 24, 12), 0x39D7CA278927630Bull);
}

// The two rectangles outside VRAM miss by one: 1000 + 25 = 1025 and 500 + 13 = 513. The hash does
// not wrap round the edges, and a buffer one word short is refused even though the 4 x 4 corner
// would fit in it.
TEST(DuckRectHash, RefusesEmptyOutsideAndShortVram) {
    const auto vram = pattern_vram();
    EXPECT_EQ(duck_texture_hash_rect(vram.data(), vram.size(), 0, 0, 0, 4), 0u);
    EXPECT_EQ(duck_texture_hash_rect(vram.data(), vram.size(), 0, 0, 4, 0), 0u);
    EXPECT_EQ(duck_texture_hash_rect(vram.data(), vram.size(), 1000, 0, 25, 1), 0u);
    EXPECT_EQ(duck_texture_hash_rect(vram.data(), vram.size(), 0, 500, 1, 13), 0u);
    EXPECT_EQ(duck_texture_hash_rect(vram.data(), 524287, 0, 0, 4, 4), 0u);
    EXPECT_EQ(duck_texture_hash_rect(nullptr, vram.size(), 0, 0, 4, 4), 0u);
}

} // namespace
