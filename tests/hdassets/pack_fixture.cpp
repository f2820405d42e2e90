/*
 * Writes tiny PNG files, names them by hash and opens their folder as a texture pack, with helpers
 * for checksums and zeroed VRAM.
 */
#include "pack_fixture.h"

#include <stb/stb_image_write.h>
#include <zlib.h>

#include <cstdio>
#include <stdexcept>

namespace vdz_test {

void write_png(const std::filesystem::path& path, uint8_t shade) {
    // Row by row: red, green, then blue, grey, all opaque; each row takes 8 bytes, the stride
    // passed below.
    const uint8_t rgba[16] = {shade, 0, 0, 255, 0, shade, 0, 255, 0, 0, shade, 255, shade, shade, shade, 255};
    if (!stbi_write_png(path.c_str(), 2, 2, 4, rgba, 8)) throw std::runtime_error("cannot write " + path.string());
}

std::string key_file_name(uint32_t texture_hash, uint32_t palette_hash) {
    char name[32];
    if (palette_hash == HD_TEXTURE_PALETTE_INDEX) std::snprintf(name, sizeof name, "%08X-index.png", texture_hash);
    else std::snprintf(name, sizeof name, "%08X-%08X.png", texture_hash, palette_hash);
    return name;
}

PackPtr open_pack(const std::filesystem::path& root, std::string* error) {
    HdTexturePack* pack = nullptr;
    char err[256];
    hd_texture_pack_create(root.c_str(), &pack, err, sizeof err);
    // err is read only when no pack came back; success clears whatever the caller's string held.
    if (error) *error = pack ? "" : err;
    return PackPtr(pack);
}

uint32_t zlib_crc_words(const uint16_t* words, size_t count) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i) {
        // Low byte first, whatever the host's byte order: 0x1234 is hashed as 0x34, 0x12.
        bytes.push_back(static_cast<uint8_t>(words[i]));
        bytes.push_back(static_cast<uint8_t>(words[i] >> 8));
    }
    return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

std::vector<uint16_t> blank_vram() { return std::vector<uint16_t>(1024 * 512); }

} // namespace vdz_test
