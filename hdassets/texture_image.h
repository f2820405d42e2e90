// The one gate through which replacement image bytes (PNG, JPEG or WebP) become RGBA8
// pixels. Every size a header declares is checked against fixed limits and the caller's
// budget before any pixel memory exists, so a hostile file cannot make it allocate more.
// No shared state: any thread may call it. Nothing is thrown; failures carry a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kTextureImageMaxEncodedBytes = size_t{64} << 20;
constexpr uint32_t kTextureImageMaxSide = 8192;
constexpr uint64_t kTextureImageMaxPixels = uint64_t{16} << 20; // 64 MiB of RGBA8

enum TextureImageFormat : int32_t { kTextureImagePng = 0, kTextureImageJpeg = 1, kTextureImageWebp = 2 };

struct TextureImageProbe {
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t format = kTextureImagePng;
};

struct DecodedTextureImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels; // width x height x 4 bytes, rows top first, no padding
};

// Recognises the format and reads the declared size; the probe is filled only on success.
// `max_pixels` is the caller's own ceiling under the fixed side limit: texture replacements
// keep the default, movie frames may use every size the side limit allows.
bool texture_image_probe(const uint8_t* data, size_t size, size_t max_rgba_bytes, TextureImageProbe& probe,
                         std::string& error, uint64_t max_pixels = kTextureImageMaxPixels);
// Probes, then decodes to RGBA8; on failure the image is left empty.
bool texture_image_decode(const uint8_t* data, size_t size, size_t max_rgba_bytes, DecodedTextureImage& image,
                          std::string& error, uint64_t max_pixels = kTextureImageMaxPixels);
