// Screen-model colour tables against hand-worked values and colorimetric properties.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "gpu/color_lut.h"

namespace {

using Table = std::unique_ptr<ColorLut, void (*)(ColorLut*)>;
// Builds a table that frees itself through color_lut_destroy. A strength of -1 selects the kind's
// own default, and gamut 0 is Rec. 709 while 1 is the wider P3.
Table make(int kind, double strength = -1.0, int gamut = 0) {
    const ColorLutRequest request{kind, strength, gamut};
    return Table(color_lut_create(&request), color_lut_destroy);
}
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
// Looks up one 15-bit pixel, with red in bits 0 to 4, green in 5 to 9 and blue in 10 to 14.
Rgb map(const ColorLut* t, uint16_t p) {
    uint8_t r = 0, g = 0, b = 0;
    color_lut_map555(t, p, &r, &g, &b);
    return {r, g, b};
}

TEST(ColorLut, NamesAreExactAndLowerCase) {
    struct Case {
        const char* name;
        int ok, kind;
    };
    const Case cases[] = {{"raw", 1, 0}, {"crt", 1, 1},  {"composite", 1, 2}, {"trinitron", 1, 3},
                          {"CRT", 0, 7}, {"crt ", 0, 7}, {"", 0, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at a value that no kind uses, so the rejected names also prove that the output is
        // left untouched.
        int kind = 7;
        EXPECT_EQ(screen_kind_from_name(c.name, &kind), c.ok);
        EXPECT_EQ(kind, c.kind);
    }
    int kind = 7;
    EXPECT_EQ(screen_kind_from_name(nullptr, &kind), 0);
    EXPECT_EQ(screen_kind_from_name("raw", nullptr), 0);
}

TEST(ColorLut, RawTableIsThePlainExpansion) {
    // Kinds outside the known range and a null request all fall back to the raw table, whatever
    // strength or gamut they carry.
    const ColorLutRequest raw{0, -1.0, 0}, odd{9, -1.0, 0}, negative{-1, 0.5, 1};
    for (const ColorLutRequest* r : {&raw, &odd, &negative, static_cast<const ColorLutRequest*>(nullptr)}) {
        Table t(color_lut_create(r), color_lut_destroy);
        ASSERT_TRUE(t);
        EXPECT_EQ(color_lut_is_passthrough(t.get()), 1);
        EXPECT_EQ(map(t.get(), 0x7FFF), (Rgb{255, 255, 255}));
        // One step of 5 bits expands to 8, and the full 31 to 255, because the top bits are
        // repeated at the bottom: v << 3 | v >> 2.
        EXPECT_EQ(map(t.get(), 0x0421), (Rgb{8, 8, 8}));
        EXPECT_EQ(map(t.get(), 0x0001), (Rgb{8, 0, 0}));
        EXPECT_EQ(map(t.get(), 0x8000 | 0x7C00), (Rgb{0, 0, 255})) << "bit 15 is not colour";
    }
    // A null table is not reported as a pass-through.
    EXPECT_EQ(color_lut_is_passthrough(nullptr), 0);
}

TEST(ColorLut, BlackIsTheEncodedBlackLift) {
    // sRGB encoding of the lift: 1.055 * lift^(1/2.4) - 0.055, times 255, rounded.
    struct Case {
        int kind;
        int black;
    };
    // Composite, for example, has a lift of 0.012. That encodes to about 0.112, and times 255
    // gives 28.6, so 29.
    for (const Case& c : {Case{1, 13}, Case{2, 29}, Case{3, 6}}) {
        SCOPED_TRACE(c.kind);
        Table t = make(c.kind);
        EXPECT_EQ(color_lut_is_passthrough(t.get()), 0);
        EXPECT_EQ(map(t.get(), 0), (Rgb{c.black, c.black, c.black}));
    }
}

TEST(ColorLut, GreysStayGreyBecauseEveryWhiteIsD65) {
    for (int kind : {1, 2, 3})
        for (int gamut : {0, 1})
            for (uint16_t v : {5, 17, 31}) {
                Table t = make(kind, -1.0, gamut);
                // Puts the same 5-bit level in all three channels: 5 becomes 0x14A5.
                const Rgb c = map(t.get(), static_cast<uint16_t>(v | v << 5 | v << 10));
                // Each channel is rounded on its own, so a grey may be off by one.
                EXPECT_NEAR(c.r, c.g, 1) << kind << " " << gamut << " " << v;
                EXPECT_NEAR(c.b, c.g, 1) << kind << " " << gamut << " " << v;
            }
    // Composite white: 0.012 + 0.988 * 0.9 = 0.9012, which sRGB encodes to 0.9552 -> 244.
    EXPECT_EQ(map(make(2).get(), 0x7FFF), (Rgb{244, 244, 244}));
}

TEST(ColorLut, StrengthIsCappedAtOne) {
    // Without a cap, 2.0 would give a different table from 1.0. The default must differ from 1.0
    // too, or the test could pass with strength ignored.
    Table one = make(2, 1.0), two = make(2, 2.0), fallback = make(2);
    EXPECT_EQ(std::memcmp(one.get(), two.get(), sizeof(ColorLut)), 0);
    EXPECT_NE(std::memcmp(one.get(), fallback.get(), sizeof(ColorLut)), 0);
    Table trinitron_a = make(3, 0.0), trinitron_b = make(3, 1.0);
    EXPECT_EQ(std::memcmp(trinitron_a.get(), trinitron_b.get(), sizeof(ColorLut)), 0) << "strength ignored";
}

TEST(ColorLut, WiderOutputGamutDesaturatesRed) {
    // The model's red lies inside both output triangles but nearer the Rec. 709 red corner.
    const Rgb rec709 = map(make(1, -1.0, 0).get(), 0x001F), p3 = map(make(1, -1.0, 1).get(), 0x001F);
    // The wider gamut has a more saturated red primary, so the same colour needs less of it and
    // the red value drops.
    EXPECT_LT(p3.r, rec709.r);
}

} // namespace
