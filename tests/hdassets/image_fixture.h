// Replacement images made by the tests with encoders we did not write: PNG and JPEG through
// stb_image_write, still and animated WebP through libwebp's encoders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vdz_test {

// w x h RGBA8 pixels, every byte a function of its position and the seed; alpha never 0, so
// a lossless encoder has no reason to touch the colour under it.
std::vector<uint8_t> pattern_rgba(int w, int h, uint32_t seed = 0);

std::vector<uint8_t> encode_png(int w, int h, const std::vector<uint8_t>& rgba);
// A PNG of w x h in one colour, written quickly (large sides).
std::vector<uint8_t> encode_flat_png(int w, int h, uint32_t rgba = 0x11223344);
std::vector<uint8_t> encode_jpeg(int w, int h, const std::vector<uint8_t>& rgba);
// A small JPEG whose entropy data is damaged (found by fuzzing the image gate).
std::vector<uint8_t> damaged_scan_jpeg();
std::vector<uint8_t> encode_webp_lossless(int w, int h, const std::vector<uint8_t>& rgba);
// An animated WebP of frames (each w x h RGBA8), 100 ms apart.
std::vector<uint8_t> encode_animated_webp(int w, int h, const std::vector<std::vector<uint8_t>>& frames);

void write_png_image(const std::filesystem::path& path, int w, int h, uint32_t seed = 0);

} // namespace vdz_test

namespace vdz_test {
// A PNG of w x h RGBA8 whose one IDAT chunk is raw (filter bytes included) deflated by zlib:
// the raw rows need not match the header, which is how a deflate bomb is made.
std::vector<uint8_t> png_with_raw_rows(uint32_t w, uint32_t h, const std::vector<uint8_t>& raw);
} // namespace vdz_test
