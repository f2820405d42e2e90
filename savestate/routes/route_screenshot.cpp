// The checkpoint screenshot: a PNG whose one IDAT holds the rows in stored deflate blocks,
// so the bytes depend on the picture alone and not on a compressor's version.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "savestate/routes/route_observer.h"

namespace psx::savestate::route {

namespace {

// PNG integers are big-endian: a width of 640 becomes 00 00 02 80.
void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

} // namespace

// rgb must hold width * height * 3 bytes with no padding between rows. The file stays open for the
// caller, and a false return may leave part of a picture in it.
bool write_stored_png(FILE* file, uint32_t width, uint32_t height, const uint8_t* rgb) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (std::fwrite(kSignature, 1, sizeof kSignature, file) != sizeof kSignature) return false;

    std::vector<uint8_t> ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, deflate, no filter choice, no interlace
    if (!png_chunk(file, "IHDR", ihdr.data(), uint32_t(ihdr.size()))) return false;

    // Each row has one extra leading byte for its filter type, so 640 pixels take 1921 bytes. The
    // 0 written there means unfiltered.
    const size_t row_bytes = size_t(width) * 3 + 1;
    std::vector<uint8_t> rows(row_bytes * height);
    for (uint32_t y = 0; y < height; ++y) {
        rows[y * row_bytes] = 0;
        std::memcpy(&rows[y * row_bytes + 1], rgb + size_t(y) * width * 3, size_t(width) * 3);
    }
    std::vector<uint8_t> idat{0x78, 0x01};
    idat.reserve(rows.size() + rows.size() / 65535 * 5 + 16);
    size_t at = 0;
    // The body runs at least once, so even an empty picture gets the final block that a deflate
    // stream needs.
    do {
        // A stored block's length field has 16 bits. At 640x480 the 922080 row bytes make 14 full
        // blocks and a last one of 4590.
        const size_t len = rows.size() - at < 65535 ? rows.size() - at : 65535;
        const bool last = at + len == rows.size();
        // Length and complement are little-endian, unlike the chunk fields: 4590 gives EE 11 11
        // EE.
        idat.insert(idat.end(), {uint8_t(last ? 1 : 0), uint8_t(len), uint8_t(len >> 8), uint8_t(~len),
                                 uint8_t(~len >> 8)});
        idat.insert(idat.end(), rows.begin() + long(at), rows.begin() + long(at + len));
        at += len;
    } while (at < rows.size());
    // The zlib checksum covers the rows before blocking, filter bytes included.
    put_be32(idat, uint32_t(adler32(adler32(0, nullptr, 0), rows.data(), uInt(rows.size()))));
    if (!png_chunk(file, "IDAT", idat.data(), uint32_t(idat.size()))) return false;
    return png_chunk(file, "IEND", nullptr, 0) != 0;
}

} // namespace psx::savestate::route

extern "C" int png_chunk(FILE* file, const char type[4], const uint8_t* data, uint32_t length) {
    const uint8_t head[8] = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length),
                             uint8_t(type[0]),      uint8_t(type[1]),       uint8_t(type[2]),      uint8_t(type[3])};
    uLong crc = crc32(0, head + 4, 4);
    // Skipped for an empty chunk, because zlib's crc32 returns its start value for a null buffer
    // and would lose the type bytes already summed.
    if (length) crc = crc32(crc, data, length);
    const uint8_t tail[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    return std::fwrite(head, 1, 8, file) == 8 && (!length || std::fwrite(data, 1, length, file) == length) &&
           std::fwrite(tail, 1, 4, file) == 4;
}
