// ISO 9660 fields the donor checks read: the both-endian 32-bit numbers and the primary
// volume descriptor's signature. Private to mods/.
#pragma once

#include <cstdint>
#include <cstring>

namespace VAVAdadizV4::iso9660 {

inline std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

inline std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[0]) << 24;
}

inline bool is_primary_volume_descriptor(const std::uint8_t* d) {
    return d[0] == 1 && std::memcmp(d + 1, "CD001", 5) == 0 && d[6] == 1;
}

} // namespace VAVAdadizV4::iso9660
