#include "devices/disc/cd_sector.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "devices/chd/crc16_ccitt.h"
#include "machine/memory/le_bytes.h"

namespace PS1::cd {

const uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

namespace {

// GF(2^8) with the CD's field polynomial x^8 + x^4 + x^3 + x^2 + 1; alpha is x.
inline uint8_t times_alpha(uint8_t v) { return static_cast<uint8_t>((v << 1) ^ ((v >> 7) * 0x1D)); }

uint8_t gf_mul(uint8_t a, uint8_t b) {
    uint8_t r = 0;
    for (; b; b >>= 1, a = times_alpha(a))
        if (b & 1) r ^= a;
    return r;
}

// The parity area is a product code over the 2340 bytes from the header on,
// seen as two interleaved byte planes. Each codeword of n bytes (n - 2 data
// bytes c_0.. then two parity bytes) satisfies
//   sum c_k = 0   and   sum c_k * alpha^(n-1-k) = 0.
// With s0 and s1 the data's parts of those sums, the parity pair (p, q) at
// weights alpha and 1 solves p + q = s0, alpha*p + q = s1, so
// p = (s0 + s1) / (1 + alpha) and q = p + s0.
// P: 86 columns of 24 bytes, stride 86. Q: 52 diagonals of 43 bytes, codeword
// w starting at (w / 2) * 86 + w % 2 and stepping 88, wrapping within the
// 2236 bytes that include P.
constexpr uint32_t kPWords = 86, kPData = 24, kQWords = 52, kQData = 43;

struct Tables {
    std::array<uint32_t, 256> edc{};
    std::array<uint8_t, 256> over_one_plus_alpha{};
    Tables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t e = i;
            for (int k = 0; k < 8; ++k) e = (e >> 1) ^ ((e & 1) ? 0xD8018001u : 0);
            edc[i] = e;
        }
        for (uint32_t x = 0; x < 256; ++x)
            over_one_plus_alpha[gf_mul(static_cast<uint8_t>(x), 3)] = static_cast<uint8_t>(x);
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

// Sixteen field elements side by side; a lane whose top bit is set reduces by the polynomial.
typedef uint8_t Lanes __attribute__((vector_size(16)));
typedef int8_t SignedLanes __attribute__((vector_size(16)));
[[gnu::always_inline]] inline Lanes times_alpha_x16(Lanes v) {
    return (v + v) ^ (reinterpret_cast<Lanes>(reinterpret_cast<SignedLanes>(v) < 0) & 0x1D);
}

// All N codewords advance together, sixteen per vector: symbol k of codeword i
// is rows[k * stride + i]. Rows are read in whole vectors, so up to 15 bytes past
// the last codeword of a row are read and their lanes ignored.
template <uint32_t N>
[[gnu::always_inline]] inline void parity_lockstep(const uint8_t* rows, uint32_t stride, uint32_t data_len,
                                                   uint8_t* parity) {
    constexpr uint32_t kVectors = (N + 15) / 16;
    Lanes s0[kVectors] = {}, horner[kVectors] = {}; // horner: sum c_k alpha^(data_len-1-k)
    for (uint32_t k = 0; k < data_len; ++k) {
        const uint8_t* row = rows + size_t(k) * stride;
#pragma GCC unroll 16
        for (uint32_t w = 0; w < kVectors; ++w) {
            Lanes c;
            std::memcpy(&c, row + 16 * w, sizeof c);
            s0[w] ^= c;
            horner[w] = times_alpha_x16(horner[w]) ^ c;
        }
    }
    uint8_t s0_bytes[kVectors * 16], horner_bytes[kVectors * 16];
    std::memcpy(s0_bytes, s0, sizeof s0);
    std::memcpy(horner_bytes, horner, sizeof horner);
    const auto& over = tables().over_one_plus_alpha;
    for (uint32_t i = 0; i < N; ++i) {
        const uint8_t s1 = times_alpha(times_alpha(horner_bytes[i]));
        const uint8_t p = over[s0_bytes[i] ^ s1];
        parity[i] = p;
        parity[i + N] = p ^ s0_bytes[i];
    }
}

// Symbol k of Q codeword 2d + p lies at byte 86 * ((d + k) mod 26) + 2k + p, so
// byte pair k of row r belongs to codeword pair d = (r - k) mod 26. The rows go
// through a Horner scheme that shifts its accumulator one pair per row: pair k
// of row r ends at pair position i = k + 25 - r, weighted alpha^(25 - r), and
// i alone names its codeword, (25 - i) mod 26, and what is left of its weight,
// alpha^(42 - i). Whole rows are loaded as vectors; nothing is gathered.
constexpr uint32_t kRows = kPData + 2, kRowPairs = kPWords / 2;
constexpr uint32_t kQSpanPairs = kRowPairs + kRows - 1; // positions i = 0 .. 67
constexpr uint32_t kQVectors = (2 * kQSpanPairs + 15) / 16;

struct QTables {
    std::array<std::array<uint8_t, 256>, kQSpanPairs> times_weight{}; // v * alpha^(42 - i)
    std::array<uint8_t, kQSpanPairs> codeword{};                      // (25 - i) mod 26
    QTables() {
        for (uint32_t i = 0; i < kQSpanPairs; ++i) {
            // alpha^255 = 1, so alpha^(42 - i) = alpha^(297 - i).
            uint8_t weight = 1;
            for (uint32_t e = 0; e < 255 + kQData - 1 - i; ++e) weight = times_alpha(weight);
            for (uint32_t v = 0; v < 256; ++v) times_weight[i][v] = gf_mul(static_cast<uint8_t>(v), weight);
            codeword[i] = static_cast<uint8_t>((int(kRows) - 1 - int(i) + 2 * int(kRows)) % int(kRows));
        }
    }
};

const QTables& q_tables() {
    static const QTables t;
    return t;
}

// Every lane moves up one byte pair; the first pair comes in as zero.
[[gnu::always_inline]] inline void shift_up_one_pair(Lanes (&v)[kQVectors]) {
#pragma GCC unroll 16
    for (uint32_t j = kQVectors; j-- > 0;) {
        const Lanes below = j ? v[j - 1] : Lanes{};
#if defined(__SSE2__)
        v[j] = reinterpret_cast<Lanes>(_mm_or_si128(_mm_slli_si128(reinterpret_cast<__m128i>(v[j]), 2),
                                                    _mm_srli_si128(reinterpret_cast<__m128i>(below), 14)));
#else
        v[j] = __builtin_shuffle(below, v[j],
                                 Lanes{14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29});
#endif
    }
}

// Row r's 86 bytes, into the first 86 bytes of acc. The last vector reads 10 bytes
// past the row, which the mask drops; the last row's overrun stays inside the sector.
[[gnu::always_inline]] inline void add_row(const uint8_t* row, Lanes (&acc)[kQVectors]) {
    constexpr uint32_t kFull = kPWords / 16, kTail = kPWords % 16;
#pragma GCC unroll 16
    for (uint32_t j = 0; j < kFull; ++j) {
        Lanes c;
        std::memcpy(&c, row + 16 * j, sizeof c);
        acc[j] ^= c;
    }
    Lanes c;
    std::memcpy(&c, row + 16 * kFull, sizeof c);
    static_assert(kTail == 6, "the mask keeps six bytes");
    acc[kFull] ^= c & Lanes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
}

[[gnu::always_inline]] inline void q_parity(const uint8_t* block, uint8_t* parity) {
    Lanes sum[kQVectors] = {}, weighted[kQVectors] = {};
    for (uint32_t r = 0; r < kRows; ++r) {
        shift_up_one_pair(sum);
        add_row(block + size_t(r) * kPWords, sum);
    }
    for (uint32_t r = 0; r < kRows; ++r) {
        shift_up_one_pair(weighted);
#pragma GCC unroll 16
        for (Lanes& v : weighted) v = times_alpha_x16(v);
        add_row(block + size_t(r) * kPWords, weighted);
    }
    uint8_t sum_bytes[kQVectors * 16], weighted_bytes[kQVectors * 16];
    std::memcpy(sum_bytes, sum, sizeof sum);
    std::memcpy(weighted_bytes, weighted, sizeof weighted);
    const QTables& t = q_tables();
    uint8_t s0[kQWords] = {}, horner[kQWords] = {};
    for (uint32_t i = 0; i < kQSpanPairs; ++i) {
        for (uint32_t half = 0; half < 2; ++half) {
            const uint32_t w = 2 * t.codeword[i] + half;
            s0[w] ^= sum_bytes[2 * i + half];
            horner[w] ^= t.times_weight[i][weighted_bytes[2 * i + half]];
        }
    }
    const auto& over = tables().over_one_plus_alpha;
    for (uint32_t i = 0; i < kQWords; ++i) {
        const uint8_t s1 = times_alpha(times_alpha(horner[i]));
        const uint8_t q = over[s0[i] ^ s1];
        parity[i] = q;
        parity[i + kQWords] = q ^ s0[i];
    }
}

// P's last row is followed by its own parity, still inside the sector.
[[gnu::always_inline]] inline void parity_into(uint8_t* raw) {
    const uint8_t* block = raw + 12;
    parity_lockstep<kPWords>(block, kPWords, kPData, raw + 2076);
    q_parity(block, raw + 2248);
}

// The same vector code built twice: AVX2's three-operand forms drop most of the
// register copies. Picked at the first call rather than by an ifunc, which
// would run before a sanitizer's runtime is up.
void parity_base(uint8_t* raw) { parity_into(raw); }

#if defined(__x86_64__)
[[gnu::target("avx2")]] void parity_avx2(uint8_t* raw) { parity_into(raw); }
#endif

void write_header(uint32_t lba, uint8_t mode, uint8_t* raw) {
    std::memcpy(raw, kSync, sizeof kSync);
    frames_to_bcd_msf(lba + kLeadInFrames, raw + 12);
    raw[15] = mode;
}

} // namespace

void frames_to_bcd_msf(uint32_t n, uint8_t out[3]) {
    out[0] = to_bcd(n / 4500);
    out[1] = to_bcd((n / 75) % 60);
    out[2] = to_bcd(n % 75);
}

uint16_t crc16_q(const uint8_t* data, size_t len) { return vdz::chd::crc16_ccitt(data, len, 0); }

uint32_t edc_compute(const uint8_t* data, size_t len) {
    const Tables& t = tables();
    uint32_t e = 0;
    for (size_t i = 0; i < len; ++i) e = (e >> 8) ^ t.edc[(e ^ data[i]) & 0xFF];
    return e;
}

void ecc_generate(uint8_t* raw) {
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return parity_avx2(raw);
#endif
    parity_base(raw);
}

void restore_sync_and_parity(uint8_t* raw) {
    std::memcpy(raw, kSync, sizeof kSync);
    if (raw[15] != 2) {
        ecc_generate(raw);
        return;
    }
    uint8_t header[4];
    std::memcpy(header, raw + 12, 4);
    std::memset(raw + 12, 0, 4);
    ecc_generate(raw);
    std::memcpy(raw + 12, header, 4);
}

bool has_sync(const uint8_t* raw) { return std::memcmp(raw, kSync, sizeof kSync) == 0; }

void build_mode1(uint32_t lba, const uint8_t* user, uint8_t* raw) {
    write_header(lba, 1, raw);
    std::memcpy(raw + 16, user, 2048);
    psx::le::put32(raw + 2064, edc_compute(raw, 2064));
    std::memset(raw + 2068, 0, 8);
    ecc_generate(raw);
}

void build_mode2_form1(uint32_t lba, const uint8_t* user, uint8_t* raw) {
    write_header(lba, 2, raw);
    static const uint8_t sub[8] = {0, 0, 0x08, 0, 0, 0, 0x08, 0};
    std::memcpy(raw + 16, sub, 8);
    std::memcpy(raw + 24, user, 2048);
    psx::le::put32(raw + 2072, edc_compute(raw + 16, 2056));
    restore_sync_and_parity(raw);
}

void build_mode2_form2(uint32_t lba, const uint8_t* user, uint8_t* raw) {
    write_header(lba, 2, raw);
    static const uint8_t sub[8] = {0, 0, 0x20, 0, 0, 0, 0x20, 0};
    std::memcpy(raw + 16, sub, 8);
    std::memcpy(raw + 24, user, 2324);
    psx::le::put32(raw + 2348, edc_compute(raw + 16, 2332));
}

void build_mode2_header(uint32_t lba, uint8_t* raw) { write_header(lba, 2, raw); }

uint32_t user_data_offset(const uint8_t* raw) { return (has_sync(raw) && raw[15] == 1) ? 16 : 24; }

} // namespace PS1::cd
