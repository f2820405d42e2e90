// Screenshots as PNG files: truecolour, 8 bits a channel, the image data kept in stored
// (uncompressed) deflate blocks, so writing one costs little more than a copy of the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace psx::platform {

// Appends one chunk: length, type, data and the CRC-32 of type and data.
void png_chunk(std::string& out, const char type[4], const uint8_t* data, size_t length);

// The PNG file of width x height pixels given as tightly packed RGB rows (3 bytes a pixel,
// top row first). False (out untouched) for an empty picture, one too large for a single
// image-data chunk, or no memory.
bool png_encode_rgb(const uint8_t* rgb, uint32_t width, uint32_t height, std::string* out);

// Encodes and publishes the file whole through a temporary name: a failure leaves no
// partial file at path. error (when given) says why.
bool png_write_rgb(const std::filesystem::path& path, const uint8_t* rgb, uint32_t width, uint32_t height,
                   std::string* error);

} // namespace psx::platform
