#include "devices/disc/cd_sector.h"

#include <array>
#include <cstring>

#include "machine/memory/le_bytes.h"

namespace PS1::cd {

const uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

namespace {

struct Tables {
    std::array<uint8_t, 256> f{}; // multiply by alpha in GF(2^8), x^8+x^4+x^3+x^2+1
    std::array<uint8_t, 256> b{}; // inverse of (x -> x ^ f[x])
    std::array<uint32_t, 256> edc{};
    std::array<uint16_t, 256> q{};
    Tables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t j = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
            f[i] = static_cast<uint8_t>(j);
            b[i ^ j] = static_cast<uint8_t>(i);
            uint32_t e = i;
            for (int k = 0; k < 8; ++k) e = (e >> 1) ^ ((e & 1) ? 0xD8018001u : 0);
            edc[i] = e;
            uint16_t c = static_cast<uint16_t>(i << 8);
            for (int k = 0; k < 8; ++k) c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ 0x1021 : (c << 1));
            q[i] = c;
        }
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

// One parity pass of the product code: major_count codewords of minor_count
// symbols each, walking the 2340-byte block diagonally (Q) or by column (P).
void ecc_block(const uint8_t* src, uint32_t major_count, uint32_t minor_count, uint32_t major_mult, uint32_t minor_inc,
               uint8_t* dest) {
    const Tables& t = tables();
    const uint32_t size = major_count * minor_count;
    for (uint32_t major = 0; major < major_count; ++major) {
        uint32_t index = (major >> 1) * major_mult + (major & 1);
        uint8_t a = 0, b = 0;
        for (uint32_t minor = 0; minor < minor_count; ++minor) {
            uint8_t v = src[index];
            index += minor_inc;
            if (index >= size) index -= size;
            a ^= v;
            b ^= v;
            a = t.f[a];
        }
        a = t.b[t.f[a] ^ b];
        dest[major] = a;
        dest[major + major_count] = a ^ b;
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

uint16_t crc16_q(const uint8_t* data, size_t len) {
    const Tables& t = tables();
    uint16_t c = 0;
    for (size_t i = 0; i < len; ++i) c = static_cast<uint16_t>((c << 8) ^ t.q[((c >> 8) ^ data[i]) & 0xFF]);
    return c;
}

uint32_t edc_compute(const uint8_t* data, size_t len) {
    const Tables& t = tables();
    uint32_t e = 0;
    for (size_t i = 0; i < len; ++i) e = (e >> 8) ^ t.edc[(e ^ data[i]) & 0xFF];
    return e;
}

void ecc_generate(uint8_t* raw) {
    ecc_block(raw + 12, 86, 24, 2, 86, raw + 2076);
    ecc_block(raw + 12, 52, 43, 86, 88, raw + 2248);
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
    // Mode 2 parity is computed as if the header were zero.
    uint8_t hdr[4];
    std::memcpy(hdr, raw + 12, 4);
    std::memset(raw + 12, 0, 4);
    ecc_generate(raw);
    std::memcpy(raw + 12, hdr, 4);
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
