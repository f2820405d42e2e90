#include "devices/disc/cd_sector.h"

#include <array>
#include <cstring>

#include "devices/chd/crc16_ccitt.h"
#include "machine/memory/le_bytes.h"

namespace PS1::cd {

const uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

namespace {

// GF(2^8) with the CD's field polynomial x^8 + x^4 + x^3 + x^2 + 1; alpha is x.
struct GaloisField {
    std::array<uint8_t, 512> exp{}; // alpha^i, doubled so sums of logs need no modulo
    std::array<uint8_t, 256> log{};
    std::array<uint8_t, 256> times_alpha{};
    GaloisField() {
        uint32_t v = 1;
        for (uint32_t i = 0; i < 255; ++i) {
            exp[i] = exp[i + 255] = static_cast<uint8_t>(v);
            log[v] = static_cast<uint8_t>(i);
            v <<= 1;
            if (v & 0x100) v ^= 0x11D;
        }
        for (uint32_t i = 0; i < 256; ++i) times_alpha[i] = mul(static_cast<uint8_t>(i), 2);
    }
    uint8_t mul(uint8_t a, uint8_t b) const { return (a && b) ? exp[log[a] + log[b]] : 0; }
    uint8_t div(uint8_t a, uint8_t b) const { return a ? exp[log[a] + 255 - log[b]] : 0; }
};

struct Tables {
    GaloisField gf;
    std::array<uint32_t, 256> edc{};
    Tables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t e = i;
            for (int k = 0; k < 8; ++k) e = (e >> 1) ^ ((e & 1) ? 0xD8018001u : 0);
            edc[i] = e;
        }
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

// The parity area is a product code over the 2340 bytes from the header on,
// seen as two interleaved byte planes. Each codeword of n bytes (n - 2 data
// bytes c_0.. then two parity bytes) satisfies
//   sum c_k = 0   and   sum c_k * alpha^(n-1-k) = 0.
// With s0 and s1 the data's parts of those sums, the parity pair (p, q) at
// weights alpha and 1 solves p + q = s0, alpha*p + q = s1.
// P: 86 columns of 24 bytes, stride 86. Q: 52 diagonals of 43 bytes, stride
// 88 wrapping within the 2236 bytes that include P.
void parity_pass(uint8_t* block, uint32_t codewords, uint32_t data_len, uint32_t start_stride, uint32_t step,
                 uint32_t wrap, uint8_t* parity) {
    const GaloisField& gf = tables().gf;
    const uint8_t one_plus_alpha = 1 ^ 2;
    for (uint32_t w = 0; w < codewords; ++w) {
        uint32_t at = (w >> 1) * start_stride + (w & 1);
        uint8_t s0 = 0, horner = 0; // horner = sum c_k alpha^(data_len-1-k)
        for (uint32_t k = 0; k < data_len; ++k) {
            const uint8_t c = block[at];
            s0 ^= c;
            horner = gf.times_alpha[horner] ^ c;
            at += step;
            if (at >= wrap) at -= wrap;
        }
        const uint8_t s1 = gf.times_alpha[gf.times_alpha[horner]];
        const uint8_t p = gf.div(s0 ^ s1, one_plus_alpha);
        parity[w] = p;
        parity[w + codewords] = p ^ s0;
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
    parity_pass(raw + 12, 86, 24, 2, 86, 86 * 24, raw + 2076);
    parity_pass(raw + 12, 52, 43, 86, 88, 52 * 43, raw + 2248);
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
    le::put32(raw + 2064, edc_compute(raw, 2064));
    std::memset(raw + 2068, 0, 8);
    ecc_generate(raw);
}

void build_mode2_form1(uint32_t lba, const uint8_t* user, uint8_t* raw) {
    write_header(lba, 2, raw);
    static const uint8_t sub[8] = {0, 0, 0x08, 0, 0, 0, 0x08, 0};
    std::memcpy(raw + 16, sub, 8);
    std::memcpy(raw + 24, user, 2048);
    le::put32(raw + 2072, edc_compute(raw + 16, 2056));
    restore_sync_and_parity(raw);
}

void build_mode2_form2(uint32_t lba, const uint8_t* user, uint8_t* raw) {
    write_header(lba, 2, raw);
    static const uint8_t sub[8] = {0, 0, 0x20, 0, 0, 0, 0x20, 0};
    std::memcpy(raw + 16, sub, 8);
    std::memcpy(raw + 24, user, 2324);
    le::put32(raw + 2348, edc_compute(raw + 16, 2332));
}

void build_mode2_header(uint32_t lba, uint8_t* raw) { write_header(lba, 2, raw); }

uint32_t user_data_offset(const uint8_t* raw) { return (has_sync(raw) && raw[15] == 1) ? 16 : 24; }

} // namespace PS1::cd
