#include "devices/chd/crc16_ccitt.h"

#include <array>

namespace vdz::chd {
namespace {

// by_distance[k][b]: the register after byte b followed by k zero bytes, so
// sixteen bytes fold into the register with sixteen independent lookups.
struct SlicedTables {
    std::array<std::array<uint16_t, 256>, 16> by_distance{};
    SlicedTables() {
        for (uint32_t b = 0; b < 256; ++b) {
            uint16_t c = static_cast<uint16_t>(b << 8);
            for (int bit = 0; bit < 8; ++bit) c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ 0x1021 : (c << 1));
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

} // namespace

uint16_t crc16_ccitt(const uint8_t* p, size_t len, uint16_t crc) {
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

} // namespace vdz::chd
