/*
 * Checks the CRC-32 and SHA-256 routines against known results and against independent
 * implementations: zlib, OpenSSL and the sha256sum program. Random inputs come from a seeded
 * generator, so a failing length or offset fails again on the next run. The piecewise routines
 * must agree with the one-shot ones. For CRC-32 the caller carries the running value from one
 * update to the next, while SHA-256 keeps it in a context that goes through init, update and final
 * in that order.
 */
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "machine/core/checksums.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = (uint8_t)rng();
    return v;
}

std::string hex_of(const uint8_t* d, size_t n) {
    static const char k[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += k[d[i] >> 4];
        s += k[d[i] & 15];
    }
    return s;
}

TEST(Crc32, CheckValueAndEmpty) {
    EXPECT_EQ(crc32_compute("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32_compute("", 0), 0u);
}

TEST(Crc32, MatchesZlibOverManyLengthsAndAlignments) {
    // The 16 spare bytes keep the longest case inside the buffer: offset 7 plus 4096 ends at 4103
    // of 4112.
    auto data = random_bytes(4096 + 16, 7);
    for (size_t len : {1u, 2u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 64u, 65u, 255u, 1000u, 4096u}) {
        for (size_t off = 0; off < 8; ++off) {
            uint32_t expect = (uint32_t)crc32(0L, data.data() + off, (uInt)len);
            ASSERT_EQ(crc32_compute(data.data() + off, len), expect) << "len " << len << " off " << off;
        }
    }
}

TEST(Crc32, UpdateChainsAcrossAnySplit) {
    auto data = random_bytes(257, 11);
    const uint32_t whole = crc32_compute(data.data(), data.size());
    for (size_t cut = 0; cut <= data.size(); ++cut) {
        uint32_t c = crc32_update(0xFFFFFFFFu, data.data(), cut);
        c = crc32_update(c, data.data() + cut, data.size() - cut);
        // The update works on the raw register: it starts from all ones and the caller inverts the
        // end value. Cuts 0 and 257 make one of the two pieces empty.
        ASSERT_EQ(~c, whole) << "cut " << cut;
    }
}

TEST(Sha256, StandardVectors) {
    uint8_t out[32];
    psx_sha256_compute("", 0, out);
    EXPECT_EQ(hex_of(out, 32), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    psx_sha256_compute("abc", 3, out);
    EXPECT_EQ(hex_of(out, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Lengths around the padding boundary (55 fits one final block, 56 needs two) and
// incremental feeding in odd pieces must agree with OpenSSL.
TEST(Sha256, PaddingBoundariesAndIncrementalUpdatesMatchOpenSsl) {
    auto data = random_bytes(300, 3);
    for (size_t len : {0u, 1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 300u}) {
        uint8_t ref[32];
        SHA256(data.data(), len, ref);
        uint8_t one[32];
        psx_sha256_compute(data.data(), len, one);
        ASSERT_EQ(hex_of(one, 32), hex_of(ref, 32)) << len;
        PsxSha256Ctx ctx;
        psx_sha256_init(&ctx);
        for (size_t i = 0; i < len;) {
            // Steps run 1, 2, 4, 8, 3, 6 and so on, so pieces start at uneven places within a
            // 64-byte block. Length 0 goes from init straight to final.
            size_t step = std::min<size_t>(1 + (i % 13), len - i);
            psx_sha256_update(&ctx, data.data() + i, step);
            i += step;
        }
        uint8_t inc[32];
        psx_sha256_final(&ctx, inc);
        ASSERT_EQ(hex_of(inc, 32), hex_of(ref, 32)) << len;
    }
}

TEST(Sha256, FileDigestEqualsSha256sum) {
    vdz_test::TempDir dir;
    auto data = random_bytes(200000, 5);
    vdz_test::write_file(dir / "blob.bin", std::string(data.begin(), data.end()));
    auto mine = psx::sha256_file_hex(dir / "blob.bin");
    ASSERT_TRUE(mine.has_value());

    auto child = vdz_test::run_child({"sha256sum", (dir / "blob.bin").string()});
    ASSERT_EQ(child.exit_status, 0) << child.err;
    ASSERT_GE(child.out.size(), 64u);
    EXPECT_EQ(*mine, child.out.substr(0, 64));

    EXPECT_FALSE(psx::sha256_file_hex(dir / "missing.bin").has_value());
}

} // namespace
