/* Big-endian byte packing: CHD headers, maps and metadata store every field
   most significant byte first. */
#ifndef VDZ_DEVICES_CHD_BE_BYTES_H
#define VDZ_DEVICES_CHD_BE_BYTES_H

#include <cstdint>

namespace be {

// Bytes 0x12 0x34 give 0x1234. Reading byte by byte needs no alignment, but the caller must ensure
// that all the bytes exist.
inline uint16_t get16(const uint8_t* p) { return (uint16_t)((uint16_t)p[0] << 8 | p[1]); }
inline uint32_t get24(const uint8_t* p) { return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2]; }
inline uint32_t get32(const uint8_t* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
// The first two bytes become bits 32 to 47; the top 16 bits of the result are 0.
inline uint64_t get48(const uint8_t* p) { return (uint64_t)get16(p) << 32 | get32(p + 2); }
inline uint64_t get64(const uint8_t* p) { return (uint64_t)get32(p) << 32 | get32(p + 4); }

inline void put16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}
// Bits 24 to 31 of v are dropped without notice.
inline void put24(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)(v >> 16);
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)v;
}
inline void put32(uint8_t* p, uint32_t v) {
    put16(p, (uint16_t)(v >> 16));
    put16(p + 2, (uint16_t)v);
}
// Only the low 48 bits of v are stored.
inline void put48(uint8_t* p, uint64_t v) {
    put16(p, (uint16_t)(v >> 32));
    put32(p + 2, (uint32_t)v);
}
inline void put64(uint8_t* p, uint64_t v) {
    put32(p, (uint32_t)(v >> 32));
    put32(p + 4, (uint32_t)v);
}

} // namespace be

#endif
