// The sector writer against a separate, deliberately plain computation of the
// CD-ROM rules: EDC bit by bit, and the P and Q Reed-Solomon parity checked
// through its syndromes with a shift-and-add field multiply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "devices/disc/cd_sector.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t edc_bitwise(const uint8_t* p, size_t n) {
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (crc >> 1) ^ 0xD8018001u : crc >> 1; // 0x8001801B reflected
    }
    return crc;
}

uint8_t gf_mul(uint8_t a, uint8_t b) {
    uint8_t r = 0;
    while (b) {
        if (b & 1) r ^= a;
        a = uint8_t((a << 1) ^ ((a & 0x80) ? 0x1D : 0));
        b >>= 1;
    }
    return r;
}

uint8_t alpha_pow(int e) {
    uint8_t v = 1;
    for (int i = 0; i < e; ++i) v = gf_mul(v, 2);
    return v;
}

// Both syndromes of every P column and Q diagonal, over bytes 12..2351 of a
// sector whose header is already as the parity rule wants it.
bool parity_holds(const uint8_t* s) {
    const uint8_t* v = s + 12;
    for (int col = 0; col < 86; ++col) {
        std::vector<uint8_t> word;
        for (int row = 0; row < 26; ++row) word.push_back(v[row * 86 + col]);
        uint8_t s0 = 0, s1 = 0;
        for (int k = 0; k < 26; ++k) {
            s0 ^= word[k];
            s1 ^= gf_mul(word[k], alpha_pow(25 - k));
        }
        if (s0 || s1) return false;
    }
    for (int diag = 0; diag < 52; ++diag) {
        std::vector<uint8_t> word;
        const int plane = diag & 1, d = diag >> 1;
        for (int k = 0; k < 43; ++k) word.push_back(v[((d * 43 + k * 44) % 1118) * 2 + plane]);
        word.push_back(v[2236 + diag]);
        word.push_back(v[2236 + 52 + diag]);
        uint8_t s0 = 0, s1 = 0;
        for (int k = 0; k < 45; ++k) {
            s0 ^= word[k];
            s1 ^= gf_mul(word[k], alpha_pow(44 - k));
        }
        if (s0 || s1) return false;
    }
    return true;
}

uint32_t stored_le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

Bytes payload(size_t n, uint32_t seed) {
    Bytes b(n);
    for (uint8_t& x : b) {
        seed = seed * 1103515245u + 12345u;
        x = uint8_t(seed >> 16);
    }
    return b;
}

const uint8_t kSyncPattern[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};

TEST(CdSectorWriter, Mode2Form1HasEdcAndParityWithTheHeaderTakenAsZero) {
    for (uint32_t lba : {0u, 16u, 4499u, 333000u}) {
        SCOPED_TRACE(lba);
        const Bytes user = payload(2048, lba + 1);
        Bytes s(2352);
        PS1::cd::build_mode2_form1(lba, user.data(), s.data());
        EXPECT_EQ(std::memcmp(s.data(), kSyncPattern, 12), 0);
        EXPECT_EQ(s[15], 2);
        EXPECT_EQ(s[18] & 0x20, 0) << "form 1 subheader";
        EXPECT_EQ(std::memcmp(s.data() + 24, user.data(), 2048), 0);
        EXPECT_EQ(stored_le32(&s[2072]), edc_bitwise(&s[16], 2056));
        Bytes zeroed = s;
        std::memset(&zeroed[12], 0, 4);
        EXPECT_TRUE(parity_holds(zeroed.data()));
        EXPECT_FALSE(parity_holds(s.data())) << "the address must not enter the parity";
    }
}

TEST(CdSectorWriter, Mode2Form2HasEdcOverTheWholePayload) {
    const Bytes user = payload(2324, 5);
    Bytes s(2352);
    PS1::cd::build_mode2_form2(1234, user.data(), s.data());
    EXPECT_EQ(s[15], 2);
    EXPECT_NE(s[18] & 0x20, 0) << "form 2 subheader";
    EXPECT_EQ(std::memcmp(s.data() + 24, user.data(), 2324), 0);
    EXPECT_EQ(stored_le32(&s[2348]), edc_bitwise(&s[16], 2332));
}

TEST(CdSectorWriter, Mode1ParityCoversTheHeader) {
    const Bytes user = payload(2048, 9);
    Bytes s(2352);
    PS1::cd::build_mode1(777, user.data(), s.data());
    EXPECT_EQ(stored_le32(&s[2064]), edc_bitwise(s.data(), 2064));
    EXPECT_TRUE(parity_holds(s.data()));
}

// One byte set at a time, in every position the parity covers: each position must
// feed exactly its own P column and Q diagonal, with the right weight, for both
// syndromes of every codeword to vanish. Patterns with many bytes set (all ones,
// runs of one value) cover the sums where the Q diagonals wrap.
TEST(CdSectorWriter, ParityHoldsForEveryCoveredPositionAndForDensePatterns) {
    Bytes s(2352);
    for (size_t at = 12; at < 2076; ++at) {
        std::fill(s.begin(), s.end(), 0);
        s[at] = uint8_t(1 + at % 255); // never zero
        PS1::cd::ecc_generate(s.data());
        ASSERT_TRUE(parity_holds(s.data())) << "byte " << at;
        ASSERT_NE(std::count(s.begin() + 2076, s.end(), 0), 2352 - 2076) << "byte " << at << " left no parity";
    }
    for (uint8_t fill : {uint8_t(0xFF), uint8_t(0x80), uint8_t(0x01)}) {
        std::fill(s.begin(), s.end(), fill);
        PS1::cd::ecc_generate(s.data());
        EXPECT_TRUE(parity_holds(s.data())) << "fill " << int(fill);
    }
    const Bytes noise = payload(2064, 77);
    std::memcpy(&s[12], noise.data(), noise.size());
    PS1::cd::ecc_generate(s.data());
    EXPECT_TRUE(parity_holds(s.data())) << "noise";
}

// What a CD codec keeps of a sector whose parity it could rebuild: header,
// data and EDC, with sync and parity cleared.
TEST(CdSectorWriter, RestoringSyncAndParityGivesTheSectorBack) {
    const Bytes user = payload(2048, 3);
    Bytes form1(2352), mode1(2352);
    PS1::cd::build_mode2_form1(200, user.data(), form1.data());
    PS1::cd::build_mode1(200, user.data(), mode1.data());
    for (const Bytes* original : {&form1, &mode1}) {
        Bytes s = *original;
        std::memset(s.data(), 0, 12);
        std::memset(&s[2076], 0, 2352 - 2076);
        PS1::cd::restore_sync_and_parity(s.data());
        EXPECT_EQ(s, *original);
    }
}

} // namespace
