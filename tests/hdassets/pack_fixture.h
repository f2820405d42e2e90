// Beetle-style packs written by the tests: small real PNG files named by key, in a fresh
// folder, and the helpers that open them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hdassets/hd_texture_pack.h"

namespace vdz_test {

// A 2 x 2 RGBA PNG written with stb_image_write.
void write_png(const std::filesystem::path& path, uint8_t shade = 0x80);
// "%08X-%08X.png", or "%08X-index.png" for the any-palette hash.
std::string key_file_name(uint32_t texture_hash, uint32_t palette_hash);

struct PackDeleter {
    void operator()(HdTexturePack* pack) const { hd_texture_pack_destroy(pack); }
};
using PackPtr = std::unique_ptr<HdTexturePack, PackDeleter>;

// Opens the pack at root; a failure leaves the pointer null and the message in error.
PackPtr open_pack(const std::filesystem::path& root, std::string* error = nullptr);

// CRC-32 of 16-bit words as little-endian byte pairs, through zlib.
uint32_t zlib_crc_words(const uint16_t* words, size_t count);

// The console's 1024 x 512 VRAM words.
std::vector<uint16_t> blank_vram();

} // namespace vdz_test
