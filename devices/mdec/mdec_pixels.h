// The decoder's pixel arithmetic, shared by both timing models: coefficient decoding,
// dequantisation, the inverse DCT, colour conversion and output packing.
#pragma once

#include <cstdint>

namespace psx::mdec {

// JPEG zig-zag scan: position k gives the row-major index row * 8 + column.
extern const uint8_t source_clean_coefficient_order[64];
// The same order with rows and columns exchanged.
extern const uint8_t zigzag_to_linear[64];

// Output depths as the command carries them.
enum Depth : uint8_t { kDepth4 = 0, kDepth8 = 1, kDepth24 = 2, kDepth15 = 3 };

struct OutputFormat {
    uint8_t depth;
    uint8_t is_signed;
    uint8_t bit15;
};

// Inverse-DCT matrix, S[f * 8 + x] = (scale parameter f * 8 + x) >> 3.
using ScaleMatrix = int16_t[64];

// Decodes one run-length coded block from halfwords [p, g) into 64 dequantised coefficients
// placed row-major. Returns false (p = g) when only 0xFE00 padding remained. `decoded` counts
// blocks that found a DC word.
bool decode_coefficients(const uint16_t* in, uint32_t& p, uint32_t g, const uint8_t quant[64], int32_t coef[64],
                         uint32_t& decoded);

// Inverse DCT of row-major coefficients into pixels clamped to -128..127.
void inverse_dct(const int32_t coef[64], const ScaleMatrix scale, int16_t pixels[64]);

struct Rgb {
    int16_t r, g, b;
};
Rgb yuv_to_rgb(int y, int cb, int cr);

// Packs one converted pixel: 24-bit writes 3 bytes, 15-bit 2; returns bytes written.
uint32_t pack_colour(Rgb c, const OutputFormat& f, uint8_t* out);
// Packs 64 monochrome pixels: 32 bytes (4-bit) or 64 (8-bit); returns bytes written.
uint32_t pack_mono(const int16_t pixels[64], const OutputFormat& f, uint8_t* out);

} // namespace psx::mdec
