/*
 * Turns run-length coded halfwords into packed pixels by integer arithmetic. A caller decodes a
 * block into coefficients, runs the inverse DCT on them, and then either packs the result as
 * monochrome or converts it to RGB and packs it pixel by pixel. Nothing is kept between calls; the
 * read position and block count belong to the caller. Rounding, wrapping and clamping steps each
 * affect the exact output bits.
 */
#include "devices/mdec/mdec_pixels.h"

#include <algorithm>

namespace psx::mdec {

const uint8_t source_clean_coefficient_order[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                                    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                                    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                                    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

const uint8_t zigzag_to_linear[64] = {0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40,
                                      33, 26, 19, 12, 5,  6,  13, 20, 27, 34, 41, 48, 56, 49, 42, 35,
                                      28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58, 51, 44, 37, 30,
                                      23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63};

namespace {
// As an ordinary code this would mean a run of 63 and level -512, so it must be tested before the
// run is applied.
constexpr uint16_t kEndOfBlock = 0xFE00;

int32_t sext10(uint32_t v) { return static_cast<int32_t>((v & 0x3FFu) ^ 0x200u) - 0x200; }
// Wraps to nine bits before the callers clamp: 300 becomes -212 and ends as -128, not 127.
int32_t sext9(int32_t v) { return static_cast<int32_t>((static_cast<uint32_t>(v) & 0x1FFu) ^ 0x100u) - 0x100; }
int32_t sign_of(int32_t v) { return (v > 0) - (v < 0); }
int32_t clamp_coef(int32_t v) { return std::clamp(v, -16384, 16383); }
} // namespace

bool decode_coefficients(const uint16_t* in, uint32_t& p, uint32_t g, const uint8_t quant[64], int32_t coef[64],
                         uint32_t& decoded) {
    std::fill(coef, coef + 64, 0);
    while (p < g && in[p] == kEndOfBlock) ++p;
    if (p >= g) {
        p = g;
        return false;
    }
    const uint16_t h = in[p++];
    const int32_t qscale = h >> 10;
    const int32_t dc = sext10(h);
    // The DC term ignores qscale. With dc = 10 and a quantiser of 2 it is 320 - 8 = 312; a zero
    // quantiser gives 320.
    coef[0] = clamp_coef(quant[0] == 0 ? dc * 32 : dc * quant[0] * 16 - 8 * sign_of(dc));
    ++decoded;
    uint32_t k = 0;
    while (p < g) {
        const uint16_t a = in[p++];
        if (a == kEndOfBlock) break;
        // The run counts skipped zeros, so a run of 2 right after the DC term moves k to 3, which
        // is row 2, column 0.
        k += (a >> 10) + 1u;
        if (k > 63) break;
        const int32_t v = sext10(a);
        const int32_t q = quant[k] * qscale;
        // Truncates, then moves 8 towards zero: v = 5 and q = 12 give 60 >> 3 = 7, then 112 - 8 =
        // 104.
        const int32_t value = q == 0 ? v * 32 : ((v * q) >> 3) * 16 - 8 * sign_of(v);
        coef[source_clean_coefficient_order[k]] = clamp_coef(value);
        // A block filled to position 63 needs no end marker; if one follows, the next call skips
        // it as padding.
        if (k == 63) break;
    }
    // Input that ends inside a block still counts as a block, with the remaining coefficients
    // zero.
    return true;
}

void inverse_dct(const int32_t coef[64], const ScaleMatrix scale, int16_t pixels[64]) {
    // First pass down the columns (T[u][y]), second across the rows.
    int32_t t[64];
    for (int u = 0; u < 8; ++u) {
        // An all-zero column gives zeros either way, so the shortcut does not change the result.
        bool zero = true;
        for (int v = 0; v < 8 && zero; ++v) zero = coef[v * 8 + u] == 0;
        for (int y = 0; y < 8; ++y) {
            int32_t sum = 0;
            if (!zero)
                for (int v = 0; v < 8; ++v) sum += coef[v * 8 + u] * scale[v * 8 + y];
            t[u * 8 + y] = static_cast<int16_t>((sum + 0x4000) >> 15);
        }
    }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Summed unsigned so that overflow wraps. The shift by 8 then drops the high bits,
            // leaving a rounded nine-bit value.
            uint32_t sum = 0;
            for (int u = 0; u < 8; ++u)
                sum += static_cast<uint32_t>(t[u * 8 + y] * static_cast<int32_t>(scale[u * 8 + x]));
            const int32_t p = static_cast<int32_t>((sum << 8) + 0x400000u) >> 23;
            pixels[y * 8 + x] = static_cast<int16_t>(std::clamp(sext9(p), -128, 127));
        }
}

Rgb yuv_to_rgb(int y, int cb, int cr) {
    const int r = y + ((359 * cr + 128) >> 8);
    // The blue-difference product loses its low five bits before the sum, so the two products
    // cannot be merged freely.
    const int g = y + ((((-88 * cb) & ~31) + (-183 * cr) + 128) >> 8);
    const int b = y + ((454 * cb + 128) >> 8);
    auto fit = [](int v) { return static_cast<int16_t>(std::clamp(sext9(v), -128, 127)); };
    return {fit(r), fit(g), fit(b)};
}

namespace {
uint8_t byte_of(int v, const OutputFormat& f) {
    const uint8_t u = static_cast<uint8_t>(v + 128);
    return f.is_signed ? static_cast<uint8_t>(u ^ 0x80u) : u;
}
// Rounds to five bits: 0 gives 16, and 127 would give 32, hence the limit of 31.
uint32_t c5(int v) { return std::min((((static_cast<uint32_t>(v + 128)) & 0xFCu) + 4u) >> 3, 31u); }
} // namespace

uint32_t pack_colour(Rgb c, const OutputFormat& f, uint8_t* out) {
    if (f.depth == kDepth24) {
        out[0] = byte_of(c.r, f);
        out[1] = byte_of(c.g, f);
        out[2] = byte_of(c.b, f);
        return 3;
    }
    uint32_t h = c5(c.r) | c5(c.g) << 5 | c5(c.b) << 10;
    // Flips the top bit of each five-bit field, turning offset values into signed ones.
    if (f.is_signed) h ^= 0x4210u;
    if (f.bit15) h |= 0x8000u;
    out[0] = static_cast<uint8_t>(h);
    out[1] = static_cast<uint8_t>(h >> 8);
    return 2;
}

uint32_t pack_mono(const int16_t pixels[64], const OutputFormat& f, uint8_t* out) {
    if (f.depth == kDepth8) {
        for (int i = 0; i < 64; ++i) out[i] = byte_of(pixels[i], f);
        return 64;
    }
    auto nibble = [&](int v) {
        // Adds the 128 offset plus 8 for rounding: 0 gives 8, and 127 would give 16, hence the
        // limit of 15.
        const uint32_t n = std::min(static_cast<uint32_t>(v + 136) >> 4, 15u);
        return f.is_signed ? n ^ 8u : n;
    };
    for (int i = 0; i < 32; ++i) out[i] = static_cast<uint8_t>(nibble(pixels[2 * i]) | nibble(pixels[2 * i + 1]) << 4);
    return 32;
}

} // namespace psx::mdec
