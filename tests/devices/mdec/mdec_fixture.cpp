/*
 * Builds the tables and streams that the MDEC tests send, and moves them through the data port.
 * One basis function serves both the uploaded scale table and the forward DCT, so the decoder's
 * inverse should return the original pixels. Blocks are transformed, quantised and run-length
 * coded, joined into a macroblock, then packed into words. The encoder's fixed quantisers hold
 * only for the default arguments of load_tables, which has to run before a stream is decoded.
 */
#include "mdec_fixture.h"

#include <cmath>

namespace mdec_test {
namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kQscale = 4; // with AC quantisers of 2: a step of 2 * 4 / 8 = 1
double basis(int f, int x) { return (f == 0 ? std::sqrt(1.0 / 8) : 0.5) * std::cos((2 * x + 1) * f * kPi / 16); }
} // namespace

// basis(0, x) * 65536 rounds to 23170, and the largest entry is about 32138, so each one fits a
// signed 16-bit value. Negative entries are stored in two's complement.
std::vector<uint16_t> dct_scale_table() {
    std::vector<uint16_t> t(64);
    for (int f = 0; f < 8; ++f)
        for (int x = 0; x < 8; ++x)
            t[f * 8 + x] = static_cast<uint16_t>(static_cast<int16_t>(std::lround(basis(f, x) * 65536.0)));
    return t;
}

std::vector<int> zigzag_walk() {
    std::vector<int> order;
    // s is row + column, so the 15 diagonals cover the block. The walk begins 0, 1, 8, 16, 9, 2.
    for (int s = 0; s < 15; ++s) {
        std::vector<int> diagonal;
        for (int row = 0; row < 8; ++row) {
            const int col = s - row;
            if (col >= 0 && col < 8) diagonal.push_back(row * 8 + col);
        }
        // Even diagonals run upwards (row falling), odd ones downwards.
        if (s % 2 == 0) std::reverse(diagonal.begin(), diagonal.end());
        order.insert(order.end(), diagonal.begin(), diagonal.end());
    }
    return order;
}

std::vector<uint16_t> encode_block(const Block& pixels) {
    // Forward DCT in the orthonormal basis; the decoder's output is the inverse of that.
    double freq[64];
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) sum += pixels[y * 8 + x] * basis(v, y) * basis(u, x);
            freq[v * 8 + u] = sum;
        }
    const std::vector<int> zz = zigzag_walk();
    std::vector<uint16_t> out;
    // A flat block of value v has freq[0] = 8 * v and so dc = 4 * v. The pixel range -128..127
    // gives -512..508, which fits the ten signed bits.
    const int dc = static_cast<int>(std::lround(freq[0] / 2)); // DC quantiser 2
    out.push_back(static_cast<uint16_t>(kQscale << 10 | (dc & 0x3FF)));
    int run = 0;
    for (int k = 1; k < 64; ++k) {
        // The AC step is 1, so the rounded coefficient is the level itself. It must stay within
        // -512..511, because the mask below keeps ten bits.
        const int level = static_cast<int>(std::lround(freq[zz[k]]));
        if (level == 0) {
            ++run;
            continue;
        }
        // Two zeros and then a level of 5 become 2 << 10 | 5 = 0x0805. Zeros after the last level
        // are not written, since 0xFE00 stands for them.
        out.push_back(static_cast<uint16_t>(run << 10 | (level & 0x3FF)));
        run = 0;
    }
    out.push_back(0xFE00);
    return out;
}

std::vector<uint32_t> pack(const std::vector<uint16_t>& halfwords) {
    std::vector<uint32_t> words;
    // The earlier halfword goes into the low half: 0x1008, 0xFE00 becomes 0xFE001008.
    for (size_t i = 0; i < halfwords.size(); i += 2) {
        const uint32_t hi = i + 1 < halfwords.size() ? halfwords[i + 1] : 0xFE00u;
        words.push_back(halfwords[i] | hi << 16);
    }
    return words;
}

std::vector<uint16_t> encode_macroblock(const Block& cr, const Block& cb, const Block& y1, const Block& y2,
                                        const Block& y3, const Block& y4) {
    std::vector<uint16_t> all;
    for (const Block* b : {&cr, &cb, &y1, &y2, &y3, &y4}) {
        const std::vector<uint16_t> h = encode_block(*b);
        all.insert(all.end(), h.begin(), h.end());
    }
    return all;
}

void MdecTest::load_tables(uint8_t q0, uint8_t q) {
    std::vector<uint8_t> quant(128, q);
    quant[0] = quant[64] = q0;
    // Bit 0 asks for both quantiser tables, luma then chroma, so 128 bytes or 32 words must
    // follow. Entry 64 is the DC quantiser of the second table.
    mdec_write(kData, (2u << 29) | 1u);
    for (int i = 0; i < 128; i += 4)
        mdec_write(kData, quant[i] | quant[i + 1] << 8 | quant[i + 2] << 16 | uint32_t{quant[i + 3]} << 24);
    const std::vector<uint16_t> scale = dct_scale_table();
    mdec_write(kData, 3u << 29);
    for (uint32_t w : pack(scale)) mdec_write(kData, w);
}

std::vector<uint8_t> MdecTest::read_bytes(uint32_t count) {
    std::vector<uint8_t> out;
    while (out.size() < count) {
        const uint32_t w = mdec_read(kData);
        // Bytes leave each word lowest first. If count is not a multiple of 4, the rest of the
        // last word is dropped.
        for (int i = 0; i < 4 && out.size() < count; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
    }
    return out;
}

} // namespace mdec_test
