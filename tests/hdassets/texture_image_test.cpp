// The image gate over files made by encoders we did not write: every refusal and its message,
// the size limits at their edges, and decoded pixels against the encoders' own input.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hdassets/texture_image.h"
#include "image_fixture.h"

using namespace vdz_test;

namespace {

// Exactly the RGBA size of 8192 x 2048 pixels: 8192 * 2048 * 4 = 67108864 bytes.
constexpr size_t k64MiB = size_t{64} << 20;

// The PNG's IHDR rewritten to claim w x h, its CRC made right again.
std::vector<uint8_t> png_claiming(std::vector<uint8_t> png, uint32_t w, uint32_t h) {
    for (int i = 0; i < 4; ++i) {
        // The 8-byte signature, 4-byte chunk length and 4-byte type put the big-endian width at
        // offset 16 and the height at 20.
        png[16 + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
        png[20 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
    }
    // The CRC covers the type at offset 12 plus 13 header bytes, 17 in all, so it is stored at 12
    // + 17 = 29. Without this update a decoder that checks CRCs could reject the file for its
    // checksum rather than its size.
    const uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + 12, 17));
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return png;
}

// The length is passed explicitly because several inputs contain zero bytes, where a string
// function would stop.
std::vector<uint8_t> bytes_of(const char* text, size_t n) { return std::vector<uint8_t>(text, text + n); }

// One bad input and the exact error expected for it. The input is a function, so the large buffers
// are built only when their case runs and released before the next one.
struct Refusal {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    size_t budget;
    const char* message;
};

} // namespace

TEST(TextureImage, RefusalsCarryTheirMessage) {
    // Several lambdas below capture this by reference, so it has to outlive the table.
    const std::vector<uint8_t> small = encode_png(16, 16, pattern_rgba(16, 16));
    // Most inputs stay valid up to the check they aim at. 16 x 16 needs 1024 bytes, one more than
    // its 1023-byte budget; 8192 x 2049 is one row of 32768 bytes over 64 MiB; 8000 x 8000 needs
    // 256000000 bytes and is refused even with a SIZE_MAX budget, so the 64 MiB ceiling holds
    // whatever the caller passes. The 60-byte cut leaves 19 bytes of image data, which starts at
    // offset 41.
    const std::vector<Refusal> cases = {
        {"empty", [] { return std::vector<uint8_t>{}; }, k64MiB, "texture image is empty"},
        {"one byte", [] { return std::vector<uint8_t>{0x89}; }, k64MiB, "texture image must be PNG, JPEG, or WebP"},
        {"text", [] { return bytes_of("hello, world", 12); }, k64MiB, "texture image must be PNG, JPEG, or WebP"},
        {"RIFF but not WEBP", [] { return bytes_of("RIFF\x10\0\0\0WAVEfmt ", 16); }, k64MiB,
         "texture image must be PNG, JPEG, or WebP"},
        {"over 64 MiB encoded",
         [&] {
             // One byte over the limit, with a real PNG at the front, so the encoded size is the
             // only reason to refuse it.
             std::vector<uint8_t> v(k64MiB + 1);
             std::memcpy(v.data(), small.data(), small.size());
             return v;
         },
         k64MiB, "texture image exceeds 64 MiB encoded limit"},
        {"PNG signature, broken header", [&] { auto v = small; v[12] = 'X'; return v; }, k64MiB,
         "malformed PNG texture image header"},
        {"JPEG marker, nothing else", [] { return bytes_of("\xFF\xD8\xFF\x00garbage", 11); }, k64MiB,
         "malformed JPEG texture image header"},
        {"WebP container, broken bitstream", [] { return bytes_of("RIFF\x0c\0\0\0WEBPVP8X\0\0\0\0", 20); }, k64MiB,
         "malformed WebP texture image header"},
        {"animated WebP",
         [] { return encode_animated_webp(8, 8, {pattern_rgba(8, 8, 1), pattern_rgba(8, 8, 2)}); }, k64MiB,
         "animated WebP texture images are unsupported"},
        {"8193 x 1", [] { return encode_flat_png(8193, 1); }, k64MiB,
         "texture image dimensions exceed 8192 pixels per side"},
        {"1 x 8193", [] { return encode_flat_png(1, 8193); }, k64MiB,
         "texture image dimensions exceed 8192 pixels per side"},
        {"8192 x 2049", [] { return encode_flat_png(8192, 2049); }, k64MiB,
         "texture image exceeds decoded RGBA budget (maximum 64 MiB)"},
        {"16 x 16 over a 1023-byte budget", [&] { return small; }, 1023,
         "texture image exceeds decoded RGBA budget (maximum 64 MiB)"},
        {"8000 x 8000 claimed with a huge budget", [&] { return png_claiming(small, 8000, 8000); }, SIZE_MAX,
         "texture image exceeds decoded RGBA budget (maximum 64 MiB)"},
        {"PNG cut inside its data", [&] { return std::vector<uint8_t>(small.begin(), small.begin() + 60); }, k64MiB,
         "malformed PNG/JPEG texture image payload"},
        {"PNG whose data inflates to 64 times its rows",
         [] { return png_with_raw_rows(64, 64, std::vector<uint8_t>(64 * 64 * (64 * 4 + 1))); }, k64MiB,
         "malformed PNG/JPEG texture image payload"},
        {"JPEG cut after its header",
         [] {
             auto v = encode_jpeg(64, 64, pattern_rgba(64, 64));
             // Half the file still holds the complete header, so the failure comes from the scan
             // data.
             v.resize(v.size() / 2);
             return v;
         },
         k64MiB, "malformed PNG/JPEG texture image payload"},
        {"JPEG with damaged entropy data", [] { return damaged_scan_jpeg(); }, k64MiB,
         "malformed PNG/JPEG texture image payload"},
        {"WebP cut after its header",
         [] {
             auto v = encode_webp_lossless(64, 64, pattern_rgba(64, 64));
             // The RIFF header (12 bytes), chunk header (8) and lossless header (5) end at byte
             // 25, so the dimensions are still readable and only the pixel data is cut short.
             v.resize(32);
             return v;
         },
         k64MiB, "malformed WebP texture image payload"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> data = c.make();
        DecodedTextureImage image;
        // The outputs start out dirty, so the checks below prove that a refusal clears the image
        // and replaces the error instead of leaving old values behind.
        image.width = 3;
        image.pixels.assign(12, 7);
        std::string error = "stale";
        EXPECT_FALSE(texture_image_decode(data.data(), data.size(), c.budget, image, error));
        // The budget message names 64 MiB even for the 1023-byte case: its text doesn't follow the
        // caller's budget.
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(image.width, 0u);
        EXPECT_EQ(image.height, 0u);
        EXPECT_TRUE(image.pixels.empty());
    }
}

TEST(TextureImage, RowsMadeByZlibDecode) {
    // The fixture's own framing checked: exact rows (filter 0) decode to themselves.
    std::vector<uint8_t> raw;
    const auto rgba = pattern_rgba(9, 5, 3);
    for (int y = 0; y < 5; ++y) {
        // Each PNG row starts with a filter byte, and 0 means the bytes are stored unchanged. A
        // row is then 1 + 9 * 4 = 37 bytes, 185 for all five.
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + y * 36, rgba.begin() + (y + 1) * 36);
    }
    const auto png = png_with_raw_rows(9, 5, raw);
    DecodedTextureImage image;
    std::string error;
    ASSERT_TRUE(texture_image_decode(png.data(), png.size(), k64MiB, image, error)) << error;
    EXPECT_EQ(image.pixels, rgba);
}

TEST(TextureImage, NullDataIsEmpty) {
    TextureImageProbe probe;
    std::string error;
    // The length is 10, so it is the null pointer that must be reported as empty, without any byte
    // being read.
    EXPECT_FALSE(texture_image_probe(nullptr, 10, k64MiB, probe, error));
    EXPECT_EQ(error, "texture image is empty");
}

TEST(TextureImage, ProbeNamesFormatAndSize) {
    const auto rgba = pattern_rgba(20, 12);
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        int32_t format;
    };
    const Case cases[] = {{"png", encode_png(20, 12, rgba), kTextureImagePng},
                          {"jpeg", encode_jpeg(20, 12, rgba), kTextureImageJpeg},
                          {"webp", encode_webp_lossless(20, 12, rgba), kTextureImageWebp}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextureImageProbe probe;
        std::string error = "stale";
        // The budget is exactly the 960 bytes that 20 x 12 RGBA needs, which shows that the limit
        // is inclusive.
        ASSERT_TRUE(texture_image_probe(c.data.data(), c.data.size(), 20 * 12 * 4, probe, error));
        EXPECT_EQ(error, "");
        EXPECT_EQ(probe.width, 20u);
        EXPECT_EQ(probe.height, 12u);
        EXPECT_EQ(probe.format, c.format);
        // One byte less budget than the image needs.
        EXPECT_FALSE(texture_image_probe(c.data.data(), c.data.size(), 20 * 12 * 4 - 1, probe, error));
        // The probe still held 20 x 12 from the success above, so zeros here show that failure
        // resets it.
        EXPECT_EQ(probe.width, 0u);
        EXPECT_EQ(probe.height, 0u);
    }
}

TEST(TextureImage, PngAndLosslessWebpDecodeToTheEncodersInput) {
    // Width and height differ, so swapped dimensions would show up in the checks below.
    const auto rgba = pattern_rgba(37, 23, 5);
    for (const auto& data : {encode_png(37, 23, rgba), encode_webp_lossless(37, 23, rgba)}) {
        DecodedTextureImage image;
        std::string error;
        ASSERT_TRUE(texture_image_decode(data.data(), data.size(), k64MiB, image, error)) << error;
        EXPECT_EQ(image.width, 37u);
        EXPECT_EQ(image.height, 23u);
        // Whole-buffer equality is possible only because both encodings are lossless; JPEG gets
        // its own, looser test.
        EXPECT_EQ(image.pixels, rgba);
    }
}

TEST(TextureImage, JpegDecodesOpaque) {
    const auto rgba = pattern_rgba(48, 40, 9); // alpha varies; JPEG has none
    const auto data = encode_jpeg(48, 40, rgba);
    DecodedTextureImage image;
    std::string error;
    ASSERT_TRUE(texture_image_decode(data.data(), data.size(), k64MiB, image, error)) << error;
    ASSERT_EQ(image.pixels.size(), size_t{48} * 40 * 4);
    // Starts at 3 and steps by 4 to visit just the alpha bytes; ASSERT stops at the first bad
    // pixel instead of reporting thousands.
    for (size_t i = 3; i < image.pixels.size(); i += 4) ASSERT_EQ(image.pixels[i], 255) << "pixel " << i / 4;
}

TEST(TextureImage, SixtyFourMebibytesOfRgbaFitTheSixtyFourMebibyteBudget) {
    // A single colour keeps the encoded file far below the encoded limit, so only the decoded size
    // is at its edge.
    const auto data = encode_flat_png(8192, 2048, 0x10203040);
    DecodedTextureImage image;
    std::string error;
    ASSERT_TRUE(texture_image_decode(data.data(), data.size(), k64MiB, image, error)) << error;
    EXPECT_EQ(image.width, 8192u);
    EXPECT_EQ(image.height, 2048u);
    // Has to be an ASSERT: the comparisons below read up to the last byte of a full-size buffer.
    ASSERT_EQ(image.pixels.size(), k64MiB);
    const uint8_t want[4] = {0x10, 0x20, 0x30, 0x40};
    EXPECT_EQ(std::memcmp(image.pixels.data(), want, 4), 0);
    // The last pixel is compared too, so an image filled only part of the way would fail.
    EXPECT_EQ(std::memcmp(image.pixels.data() + k64MiB - 4, want, 4), 0);
    // One byte less and the same image is over budget.
    EXPECT_FALSE(texture_image_decode(data.data(), data.size(), k64MiB - 1, image, error));
    EXPECT_EQ(error, "texture image exceeds decoded RGBA budget (maximum 64 MiB)");
}
