// CRC-16 (polynomial 0x1021, MSB first) against the published check values and a
// bit-at-a-time shift register, over every way a buffer can meet the fast paths.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "devices/chd/crc16_ccitt.h"

namespace {

// The slow reference for the fast routine. crc is the starting value, so a result can be passed
// back in to continue. From 0, the byte 0x01 shifts seven zero bits through without effect, and
// its last bit gives 0x1021.
uint16_t shift_register(const uint8_t* p, size_t len, uint16_t crc) {
    for (size_t i = 0; i < len; ++i)
        for (int bit = 7; bit >= 0; --bit) {
            // The register's top bit is compared with the message bit before the shift drops it.
            const bool top = ((crc >> 15) ^ (p[i] >> bit)) & 1;
            crc = static_cast<uint16_t>(crc << 1);
            if (top) crc ^= 0x1021;
        }
    return crc;
}

TEST(ChdCrc16, PublishedCheckValues) {
    const char* check = "123456789";
    const auto* p = reinterpret_cast<const uint8_t*>(check);
    EXPECT_EQ(vdz::chd::crc16_ccitt(p, 9, 0xFFFF), 0x29B1); // CRC-16/CCITT-FALSE
    EXPECT_EQ(vdz::chd::crc16_ccitt(p, 9, 0x0000), 0x31C3); // CRC-16/XMODEM
}

TEST(ChdCrc16, MatchesTheShiftRegisterAtEveryLengthOffsetAndStart) {
    // The spare 16 bytes leave room for the offsets: the furthest read ends at 19584 + 7 = 19591.
    std::vector<uint8_t> buf(20000 + 16);
    uint32_t seed = 99;
    for (auto& b : buf) {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods.
        b = uint8_t(seed >> 24);
    }
    // Lengths cluster just below, at and above 16, 64, 80 and 128, where a block loop would hand
    // over to its tail.
    for (size_t len : {0, 1, 2, 15, 16, 17, 63, 64, 65, 79, 80, 127, 128, 129, 191, 255, 256, 1000, 2352, 19584}) {
        for (size_t offset : {0, 1, 7}) {
            for (uint16_t start : {0x0000, 0xFFFF, 0x1234}) {
                const uint8_t* p = buf.data() + offset;
                EXPECT_EQ(vdz::chd::crc16_ccitt(p, len, start), shift_register(p, len, start))
                    << "len " << len << " offset " << offset << " start " << start;
            }
        }
    }
}

TEST(ChdCrc16, ContinuesAcrossSplits) {
    std::vector<uint8_t> buf(4096);
    // i * 31 alone repeats every 256 bytes; adding i >> 7 makes successive stretches differ.
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = uint8_t(i * 31 + (i >> 7));
    const uint16_t whole = vdz::chd::crc16_ccitt(buf.data(), buf.size(), 0xFFFF);
    for (size_t cut : {1, 16, 63, 64, 100, 2048, 4095}) {
        // The first part's result is the second part's start value. A cut of 4095 leaves a single
        // byte to finish.
        const uint16_t first = vdz::chd::crc16_ccitt(buf.data(), cut, 0xFFFF);
        EXPECT_EQ(vdz::chd::crc16_ccitt(buf.data() + cut, buf.size() - cut, first), whole) << "cut " << cut;
    }
}

} // namespace
