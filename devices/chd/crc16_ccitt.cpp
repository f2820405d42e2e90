#include "devices/chd/crc16_ccitt.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vdz::chd {
namespace {

constexpr uint32_t kPoly = 0x1021;

// by_distance[k][b]: the register after byte b followed by k zero bytes, so
// sixteen bytes fold into the register with sixteen independent lookups.
struct SlicedTables {
    std::array<std::array<uint16_t, 256>, 16> by_distance{};
    SlicedTables() {
        for (uint32_t b = 0; b < 256; ++b) {
            uint16_t c = static_cast<uint16_t>(b << 8);
            for (int bit = 0; bit < 8; ++bit) c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ kPoly : (c << 1));
            by_distance[0][b] = c;
        }
        for (size_t k = 1; k < by_distance.size(); ++k)
            for (uint32_t b = 0; b < 256; ++b) {
                const uint16_t prev = by_distance[k - 1][b];
                by_distance[k][b] = static_cast<uint16_t>((prev << 8) ^ by_distance[0][prev >> 8]);
            }
    }
};

const SlicedTables& tables() {
    static const SlicedTables t;
    return t;
}

uint16_t crc16_sliced(const uint8_t* p, size_t len, uint16_t crc) {
    const auto& t = tables().by_distance;
    while (len >= 16) {
        crc = static_cast<uint16_t>(t[15][p[0] ^ (crc >> 8)] ^ t[14][p[1] ^ (crc & 0xFF)] ^ t[13][p[2]] ^ t[12][p[3]] ^
                                    t[11][p[4]] ^ t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^ t[7][p[8]] ^ t[6][p[9]] ^
                                    t[5][p[10]] ^ t[4][p[11]] ^ t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]]);
        p += 16;
        len -= 16;
    }
    while (len--) crc = static_cast<uint16_t>((crc << 8) ^ t[0][(crc >> 8) ^ *p++]);
    return crc;
}

#if defined(__x86_64__)

// x^n mod P, P = x^16 + 0x1021.
uint64_t x_pow_mod(uint32_t n) {
    uint32_t r = 1;
    for (uint32_t i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x10000) r ^= 0x10000 | kPoly;
    }
    return r;
}

// Carry-less folding. With the first byte as the highest coefficient, the bytes
// are a polynomial M and the register after them is (M + init * x^(8 len - 16)) x^16
// mod P. Four 128-bit accumulators run 64 bytes apart; folding one across d bits
// multiplies its halves by x^(d+64) and x^d mod P, which keeps it within 128 bits
// and congruent mod P. What is left is 16 bytes whose register the tables finish.
struct FoldConstants {
    __m128i by_512, by_128;
    FoldConstants()
        : by_512(_mm_set_epi64x(int64_t(x_pow_mod(512 + 64)), int64_t(x_pow_mod(512)))),
          by_128(_mm_set_epi64x(int64_t(x_pow_mod(128 + 64)), int64_t(x_pow_mod(128)))) {}
};

const FoldConstants& fold_constants() {
    static const FoldConstants k;
    return k;
}

[[gnu::target("pclmul,ssse3")]] inline __m128i load_msb_first(const uint8_t* p) {
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

[[gnu::target("pclmul,ssse3")]] inline __m128i fold(__m128i acc, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(acc, k, 0x11), _mm_clmulepi64_si128(acc, k, 0x00)), next);
}

// len >= 64.
[[gnu::target("pclmul,ssse3")]] uint16_t crc16_folded(const uint8_t* p, size_t len, uint16_t crc) {
    const FoldConstants& k = fold_constants();
    __m128i a0 = load_msb_first(p), a1 = load_msb_first(p + 16), a2 = load_msb_first(p + 32),
            a3 = load_msb_first(p + 48);
    // The register enters as the top 16 bits of the first bytes.
    a0 = _mm_xor_si128(a0, _mm_set_epi64x(int64_t(uint64_t(crc) << 48), 0));
    p += 64;
    len -= 64;
    while (len >= 64) {
        a0 = fold(a0, k.by_512, load_msb_first(p));
        a1 = fold(a1, k.by_512, load_msb_first(p + 16));
        a2 = fold(a2, k.by_512, load_msb_first(p + 32));
        a3 = fold(a3, k.by_512, load_msb_first(p + 48));
        p += 64;
        len -= 64;
    }
    __m128i acc = fold(fold(fold(a0, k.by_128, a1), k.by_128, a2), k.by_128, a3);
    while (len >= 16) {
        acc = fold(acc, k.by_128, load_msb_first(p));
        p += 16;
        len -= 16;
    }
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    uint8_t rest[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), _mm_shuffle_epi8(acc, reverse));
    return crc16_sliced(p, len, crc16_sliced(rest, sizeof rest, 0));
}

bool can_fold() {
    static const bool yes = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    return yes;
}

#endif

} // namespace

uint16_t crc16_ccitt(const uint8_t* p, size_t len, uint16_t crc) {
#if defined(__x86_64__)
    if (len >= 64 && can_fold()) return crc16_folded(p, len, crc);
#endif
    return crc16_sliced(p, len, crc);
}

} // namespace vdz::chd
