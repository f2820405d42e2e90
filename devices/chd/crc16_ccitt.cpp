#include "devices/chd/crc16_ccitt.h"

#include <array>

namespace vdz::chd {
namespace {

// by_distance[k][b]: the register after byte b followed by k zero bytes, so
// eight bytes fold into the register with eight independent lookups.
struct SlicedTables {
    std::array<std::array<uint16_t, 256>, 8> by_distance{};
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
    while (len >= 8) {
        crc = static_cast<uint16_t>(t[7][p[0] ^ (crc >> 8)] ^ t[6][p[1] ^ (crc & 0xFF)] ^ t[5][p[2]] ^ t[4][p[3]] ^
                                    t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
        p += 8;
        len -= 8;
    }
    while (len--) crc = static_cast<uint16_t>((crc << 8) ^ t[0][(crc >> 8) ^ *p++]);
    return crc;
}

} // namespace vdz::chd
