// CRC-16 with polynomial 0x1021, most significant bit first, no final
// inversion: the hunk and map checksum of CHD files (start 0xFFFF) and the
// subchannel Q checksum of CDs (start 0).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vdz::chd {

uint16_t crc16_ccitt(const uint8_t* data, size_t len, uint16_t crc);

} // namespace vdz::chd
