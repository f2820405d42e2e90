// The launcher's CRC-32 against its standard check value, and its SHA-1 and SHA-256 against
// the system's sha1sum and sha256sum over the same bytes, at the lengths where the padding
// takes one block or two.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/media/launcher_hashes.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

std::string hex(const uint8_t* p, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += kDigits[p[i] >> 4];
        s += kDigits[p[i] & 15];
    }
    return s;
}

// The first word sha1sum or sha256sum prints for the file.
std::string tool_digest(const char* tool, const std::string& file) {
    const vdz_test::ChildResult r = vdz_test::run_child({tool, file});
    EXPECT_EQ(r.exit_status, 0) << tool << ": " << r.err;
    return r.out.substr(0, r.out.find(' '));
}

TEST(LauncherHashes, Crc32CheckValueAndEmptyBuffer) {
    EXPECT_EQ(ostrelui_crc32_compute("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(ostrelui_crc32_compute("", 0), 0u);
    EXPECT_EQ(ostrelui_crc32_compute(nullptr, 0), 0u) << "an empty buffer is not read";
    EXPECT_EQ(ostrelui_crc32_compute("a", 1), 0xE8B7BE43u);
}

TEST(LauncherHashes, DigestsMatchTheSystemToolsAtThePaddingEdges) {
    vdz_test::TempDir tmp;
    for (const size_t length : {0u, 3u, 55u, 56u, 63u, 64u, 65u, 1000u}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> bytes(length);
        for (size_t i = 0; i < length; ++i) bytes[i] = (uint8_t)(i * 37 + 11);
        const std::filesystem::path file = tmp / ("in" + std::to_string(length));
        vdz_test::write_bytes(file, bytes);

        uint8_t sha1[20], sha256[32];
        ostrelui_sha1_compute(bytes.data(), bytes.size(), sha1);
        ostrelui_sha256_compute(bytes.data(), bytes.size(), sha256);
        EXPECT_EQ(hex(sha1, 20), tool_digest("sha1sum", file.string()));
        EXPECT_EQ(hex(sha256, 32), tool_digest("sha256sum", file.string()));
    }
}

TEST(LauncherHashes, Sha1HexWritesFortyLowerCaseDigitsAndANul) {
    uint8_t digest[20];
    for (int i = 0; i < 20; ++i) digest[i] = (uint8_t)(0xA0 + i * 3);
    char out[48];
    std::memset(out, '#', sizeof out);
    ostrelui_sha1_hex(digest, out);
    EXPECT_EQ(std::string(out), "a0a3a6a9acafb2b5b8bbbec1c4c7cacdd0d3d6d9");
    EXPECT_EQ(out[40], '\0');
    for (size_t i = 41; i < sizeof out; ++i) EXPECT_EQ(out[i], '#') << "byte " << i << " is past the 41";
}

} // namespace
