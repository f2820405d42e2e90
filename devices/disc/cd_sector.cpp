#include "devices/disc/cd_sector.h"

#include <array>
#include <cstring>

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
inline Lanes times_alpha_x16(Lanes v) {
    return (v + v) ^ (reinterpret_cast<Lanes>(reinterpret_cast<SignedLanes>(v) < 0) & 0x1D);
}

// All N codewords advance together, sixteen per vector: symbol k of codeword i
// is rows[k * stride + i]. Rows are read in whole vectors, so up to 15 bytes past
// the last codeword of a row are read and their lanes ignored.
template <uint32_t N>
void parity_lockstep(const uint8_t* rows, uint32_t stride, uint32_t data_len, uint8_t* parity) {
    constexpr uint32_t kVectors = (N + 15) / 16;
    Lanes s0[kVectors] = {}, horner[kVectors] = {}; // horner: sum c_k alpha^(data_len-1-k)
    for (uint32_t k = 0; k < data_len; ++k) {
        const uint8_t* row = rows + size_t(k) * stride;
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

// Symbol k of Q codeword 2d + p lies at byte 86 * ((d + k) mod 26) + 2k + p:
// for each k, the byte pairs of a column of P's 26 rows, rotated by k. Eight
// codeword pairs share a vector, gathered straight from the sector.
void q_parity(const uint8_t* block, uint8_t* parity) {
    typedef uint16_t Pairs __attribute__((vector_size(16)));
    constexpr uint32_t kRows = kPData + 2, kVectors = (kRows + 7) / 8;
    static_assert(kRows % 8 == 2, "the last vector takes two pairs");
    // Row pointers twice over, so a rotation is a plain offset.
    const uint8_t* rows[2 * kRows];
    for (uint32_t r = 0; r < 2 * kRows; ++r) rows[r] = block + (r % kRows) * kPWords;
    auto pair_at = [](const uint8_t* p) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    };
    Lanes s0[kVectors] = {}, horner[kVectors] = {};
    for (uint32_t k = 0; k < kQData; ++k) {
        const uint8_t* const* r = rows + k % kRows;
        const uint32_t col = 2 * k;
        for (uint32_t w = 0; w < kVectors; ++w) {
            const uint8_t* const* g = r + 8 * w;
            // The last vector holds the two pairs left over; its other lanes stay zero.
            const Pairs c = w + 1 < kVectors ? Pairs{pair_at(g[0] + col), pair_at(g[1] + col), pair_at(g[2] + col),
                                                     pair_at(g[3] + col), pair_at(g[4] + col), pair_at(g[5] + col),
                                                     pair_at(g[6] + col), pair_at(g[7] + col)}
                                             : Pairs{pair_at(g[0] + col), pair_at(g[1] + col)};
            const Lanes bytes = reinterpret_cast<Lanes>(c);
            s0[w] ^= bytes;
            horner[w] = times_alpha_x16(horner[w]) ^ bytes;
        }
    }
    uint8_t s0_bytes[kVectors * 16], horner_bytes[kVectors * 16];
    std::memcpy(s0_bytes, s0, sizeof s0);
    std::memcpy(horner_bytes, horner, sizeof horner);
    const auto& over = tables().over_one_plus_alpha;
    for (uint32_t i = 0; i < kQWords; ++i) {
        const uint8_t s1 = times_alpha(times_alpha(horner_bytes[i]));
        const uint8_t q = over[s0_bytes[i] ^ s1];
        parity[i] = q;
        parity[i + kQWords] = q ^ s0_bytes[i];
    }
}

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
    // P's last row is followed by its own parity, still inside the sector.
    const uint8_t* block = raw + 12;
    parity_lockstep<kPWords>(block, kPWords, kPData, raw + 2076);
    q_parity(block, raw + 2248);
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
