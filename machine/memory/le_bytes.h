/* Little-endian byte packing for section blobs and guest words read from host buffers. */
#ifndef VDZ_MACHINE_MEMORY_LE_BYTES_H
#define VDZ_MACHINE_MEMORY_LE_BYTES_H

#include <bit>
#include <cstdint>
#include <cstring>

namespace psx::le {

inline void put16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
inline uint16_t get16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
inline void put32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}
inline void put64(uint8_t* p, uint64_t v) {
    put32(p, (uint32_t)v);
    put32(p + 4, (uint32_t)(v >> 32));
}
inline uint32_t get32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline uint64_t get64(const uint8_t* p) { return get32(p) | (uint64_t)get32(p + 4) << 32; }

// Guest words of 1, 2 or 4 bytes in host buffers on the bus's paths: the host is
// little-endian like the guest, so these are plain copies.
static_assert(std::endian::native == std::endian::little, "guest memory is kept in host byte order");
inline uint32_t load(const uint8_t* p, unsigned width) {
    uint32_t v = 0;
    std::memcpy(&v, p, width);
    return v;
}
inline void store(uint8_t* p, uint32_t v, unsigned width) { std::memcpy(p, &v, width); }

} // namespace psx::le

#endif
