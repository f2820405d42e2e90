/*
 * Turns RGB rows into a complete PNG held in memory, then hands it to atomic_write_file.
 * png_encode_rgb works out the exact size first, has image_data build the zlib stream, and wraps
 * that in IHDR, IDAT and IEND chunks through png_chunk. The block and byte counts passed to
 * image_data must agree with its loop, since both describe the same filtered stream.
 */
#include "platform/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <new>

#include "config/file_replace.h"
#include "machine/core/checksums.h"

namespace psx::platform {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kStoredBlockMax = 65535;
// A chunk's length field is limited to 2^31 - 1 bytes.
constexpr uint64_t kChunkDataMax = 0x7FFFFFFFu;

// Big-endian, as PNG lengths, sizes and CRCs and the zlib checksum need; the stored-block lengths
// use put_u16_le instead.
void put_u32(std::string& out, uint32_t v) {
    const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    out.append(bytes, 4);
}

void put_u16_le(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

// The zlib stream of the filtered rows (filter type 0 before every row), in stored blocks.
std::string image_data(const uint8_t* rgb, uint32_t width, uint64_t filtered_size, uint64_t blocks) {
    std::string z;
    z.reserve(static_cast<size_t>(2 + filtered_size + blocks * 5 + 4));
    z.push_back(0x78); // deflate, 32 KiB window
    z.push_back(0x01); // no preset dictionary, fastest; 0x7801 is a multiple of 31
    // Example: 320 x 240 gives rows of 960 + 1 bytes, 230640 in all, cut into three blocks of
    // 65535 and a last one of 34035.
    const size_t row_bytes = static_cast<size_t>(width) * 3;
    uLong adler = adler32_z(0, nullptr, 0);
    uint64_t left = filtered_size;
    size_t row = 0, in_row = 0; // position in the filtered stream: row, byte within (0 = filter byte)
    while (left > 0) {
        const size_t block = static_cast<size_t>(std::min<uint64_t>(left, kStoredBlockMax));
        left -= block;
        // The low bit marks the final block; type 0 (stored) and the padding make up the rest of
        // the byte.
        z.push_back(left == 0 ? 1 : 0);
        put_u16_le(z, static_cast<uint16_t>(block));
        // The complement of the length must follow it, or an inflater rejects the block.
        put_u16_le(z, static_cast<uint16_t>(~block));
        size_t todo = block;
        while (todo > 0) {
            if (in_row == 0) {
                z.push_back(0);
                adler = adler32_z(adler, reinterpret_cast<const Bytef*>("\0"), 1);
                in_row = 1;
                --todo;
                continue;
            }
            // A block may end inside a row. With 961-byte rows the first block holds 68 rows and
            // 187 bytes of the next, so the second block starts by taking the other 774.
            const size_t take = std::min(todo, row_bytes + 1 - in_row);
            const uint8_t* src = rgb + row * row_bytes + (in_row - 1);
            z.append(reinterpret_cast<const char*>(src), take);
            adler = adler32_z(adler, src, take);
            in_row += take;
            todo -= take;
            if (in_row == row_bytes + 1) {
                ++row;
                in_row = 0;
            }
        }
    }
    put_u32(z, static_cast<uint32_t>(adler));
    return z;
}

} // namespace

void png_chunk(std::string& out, const char type[4], const uint8_t* data, size_t length) {
    put_u32(out, static_cast<uint32_t>(length));
    const size_t typed_at = out.size();
    out.append(type, 4);
    if (length) out.append(reinterpret_cast<const char*>(data), length);
    // The CRC leaves out the length field, hence typed_at. It is computed before put_u32 grows the
    // string, so the pointer is still valid.
    put_u32(out, crc32_compute(out.data() + typed_at, 4 + length));
}

bool png_encode_rgb(const uint8_t* rgb, uint32_t width, uint32_t height, std::string* out) {
    if (!rgb || !out || width == 0 || height == 0) return false;
    const uint64_t filtered = uint64_t{height} * (uint64_t{width} * 3 + 1);
    const uint64_t blocks = (filtered + kStoredBlockMax - 1) / kStoredBlockMax;
    const uint64_t idat = 2 + filtered + blocks * 5 + 4;
    if (idat > kChunkDataMax) return false;
    try {
        const std::string z = image_data(rgb, width, filtered, blocks);
        std::string png;
        // 25 is the IHDR chunk: 13 bytes of data plus 12 of length, type and CRC.
        png.reserve(sizeof kSignature + 25 + 12 + z.size() + 12);
        png.append(reinterpret_cast<const char*>(kSignature), sizeof kSignature);
        std::string ihdr;
        put_u32(ihdr, width);
        put_u32(ihdr, height);
        const char tail[5] = {8, 2, 0, 0, 0}; // depth 8, truecolour, deflate, filter set 0, no interlace
        ihdr.append(tail, 5);
        png_chunk(png, "IHDR", reinterpret_cast<const uint8_t*>(ihdr.data()), ihdr.size());
        png_chunk(png, "IDAT", reinterpret_cast<const uint8_t*>(z.data()), z.size());
        png_chunk(png, "IEND", nullptr, 0);
        *out = std::move(png);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool png_write_rgb(const std::filesystem::path& path, const uint8_t* rgb, uint32_t width, uint32_t height,
                   std::string* error) {
    std::string png;
    if (!png_encode_rgb(rgb, width, height, &png)) {
        if (error) *error = "cannot encode the picture";
        return false;
    }
    return psx::atomic_write_file(path, png, error);
}

} // namespace psx::platform
