// Screenshots of the software present: the PNG's bytes, what a decoder we did not write
// reads back, and the crash-safe writer that publishes them.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/file_replace.h"
#include "debug/timing/video_telemetry.h"
#include "platform/platform.h"
#include "platform/platform_renderer.h"
#include "platform/png_writer.h"
#include "present_test_support.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace psx::frontend;
using psx::platform::png_encode_rgb;
using psx::platform::png_write_rgb;

// One PNG chunk as read back from the encoded bytes. The length field is not kept, because
// data.size() carries it; crc is the stored value, which the tests compare with one worked out
// separately.
struct Chunk {
    std::string type;
    std::string data;
    uint32_t crc = 0;
};

// Reads a big-endian 32-bit value, the byte order of PNG lengths and CRCs. Each char passes
// through uint8_t first, since a signed char such as 0x89 would otherwise sign-extend and set all
// the higher bits. The bytes 00 00 05 00 give 0x500 = 1280. The caller must make sure that four
// bytes exist from at.
uint32_t be32(const std::string& s, size_t at) {
    return uint32_t{static_cast<uint8_t>(s[at])} << 24 | uint32_t{static_cast<uint8_t>(s[at + 1])} << 16 |
           uint32_t{static_cast<uint8_t>(s[at + 2])} << 8 | static_cast<uint8_t>(s[at + 3]);
}

// Walks the chunks in file order without checking any CRC. Each one is laid out as length (4),
// type (4), data (length) and CRC (4).
std::vector<Chunk> chunks_of(const std::string& png) {
    std::vector<Chunk> out;
    // Starts behind the 8-byte signature. The smallest chunk takes 12 bytes, so the walk ends when
    // fewer remain.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = be32(png, at);
        Chunk c{png.substr(at + 4, 4), png.substr(at + 8, length), be32(png, at + 8 + length)};
        out.push_back(c);
        // The stored length counts the data alone, so the step adds the 12 bytes around it: a
        // 13-byte IHDR at 8 puts the next chunk at 33.
        at += 12 + length;
    }
    return out;
}

// Builds a binary string from ints. Zero bytes survive, where a plain string literal would end at
// the first one, and values above 0x7F need no cast at the call.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

// Bare file names directly inside dir, without recursion. directory_iterator promises no order, so
// the comparisons in these tests expect one entry at a time.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    return out;
}

// Pins the exact bytes of the smallest pictures. In each expected IDAT, 78 01 is the zlib header,
// 01 marks the final stored block, 04 00 is its little-endian length and FB FF the complement of
// that length. The Adler-32 at the end is big-endian. The red case takes a past 0xFF, so the carry
// into its second byte is covered too.
TEST(PngWriter, OnePixelIsOneStoredBlockOfFourBytes) {
    struct Case {
        const char* what;
        uint8_t pixel[3];
        std::string idat;
    };
    // zlib header, one final stored block of 4 bytes (filter 0 and the pixel), Adler-32
    // worked by hand over 00 R G B: a = 1 + R + G + B, b = 4 + 3R + 2G + B.
    const Case cases[] = {
        // a = 0x67, b = 4 + 0x33 + 0x44 + 0x33 = 0xAE
        {"grey-blue", {0x11, 0x22, 0x33},
         bytes({0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF, 0x00, 0x11, 0x22, 0x33, 0x00, 0xAE, 0x00, 0x67})},
        // a = 0x100, b = 4 + 3 * 0xFF = 0x301
        {"red", {0xFF, 0x00, 0x00},
         bytes({0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string png;
        ASSERT_TRUE(png_encode_rgb(c.pixel, 1, 1, &png));
        EXPECT_EQ(png.substr(0, 8), bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
        const auto chunks = chunks_of(png);
        // Fatal on purpose: the lines below index chunks 0 to 2.
        ASSERT_EQ(chunks.size(), 3u);
        EXPECT_EQ(chunks[0].type, "IHDR");
        // Width 1 and height 1 as four bytes each, then bit depth 8, colour type 2 (RGB), and zero
        // for compression, filter and interlace.
        EXPECT_EQ(chunks[0].data, bytes({0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0}));
        EXPECT_EQ(chunks[0].crc, 0x907753DEu); // the well-known CRC of a 1 x 1 truecolour header
        EXPECT_EQ(chunks[1].type, "IDAT");
        EXPECT_EQ(chunks[1].data, c.idat);
        // A PNG CRC covers the type letters and the data, but not the length, so the type is put
        // back in front before zlib computes the reference value.
        const std::string typed = "IDAT" + chunks[1].data;
        EXPECT_EQ(chunks[1].crc, crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size()));
        EXPECT_EQ(chunks[2].type, "IEND");
        EXPECT_EQ(chunks[2].data, "");
        // IEND carries no data, so its CRC covers just the four type letters and is the same in
        // every PNG.
        EXPECT_EQ(chunks[2].crc, 0xAE426082u);
    }
}

// Checks a picture far larger than one stored block can hold (65,535 bytes) in two independent
// ways: stb_image compares the pixels, and zlib inflates the IDAT data directly.
TEST(PngWriter, ALargePictureDecodesToItsPixelsAndSplitsIntoFullBlocks) {
    const uint32_t w = 1280, h = 960;
    std::vector<uint8_t> rgb(size_t{w} * h * 3);
    // A scrambled but repeatable pattern. With a flat fill, a shifted row, a swapped channel or a
    // block written twice could still compare equal.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    std::string png;
    ASSERT_TRUE(png_encode_rgb(rgb.data(), w, h, &png));
    int dw = 0, dh = 0, n = 0;
    // The final 3 asks stb for three channels whatever the file holds, so the result has the same
    // layout as rgb. The buffer belongs to stb and goes back through stbi_image_free.
    stbi_uc* decoded = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), static_cast<int>(png.size()),
                                             &dw, &dh, &n, 3);
    ASSERT_NE(decoded, nullptr) << stbi_failure_reason();
    EXPECT_EQ(dw, 1280);
    EXPECT_EQ(dh, 960);
    EXPECT_EQ(std::memcmp(decoded, rgb.data(), rgb.size()), 0);
    stbi_image_free(decoded);
    // zlib itself accepts the stream: 960 rows of 3841 bytes.
    const auto chunks = chunks_of(png);
    ASSERT_EQ(chunks[1].type, "IDAT");
    // One filter byte precedes the 3840 colour bytes of each row. The extra byte at the end leaves
    // room for a stream that is one byte too long, which then shows up in raw_len.
    std::vector<uint8_t> raw(size_t{h} * (w * 3 + 1) + 1);
    // uncompress reads the buffer's capacity from raw_len and overwrites it with the number of
    // bytes produced. It also verifies the Adler-32 at the end of the stream.
    uLongf raw_len = raw.size();
    ASSERT_EQ(
        uncompress(raw.data(), &raw_len, reinterpret_cast<const Bytef*>(chunks[1].data.data()), chunks[1].data.size()),
        Z_OK);
    EXPECT_EQ(raw_len, size_t{h} * (w * 3 + 1));
    // 3,687,360 filtered bytes: 56 full blocks and one of 17,400.
    EXPECT_EQ(chunks[1].data.size(), 2u + 3687360u + 57u * 5u + 4u);
}

// Zero width, zero height and null pixels are each refused on their own, and the output string
// keeps its earlier content, so a caller's buffer is not clobbered by a refused call.
TEST(PngWriter, RefusesEmptyPictures) {
    const uint8_t pixel[3] = {};
    std::string png = "untouched";
    EXPECT_FALSE(png_encode_rgb(pixel, 0, 1, &png));
    EXPECT_FALSE(png_encode_rgb(pixel, 1, 0, &png));
    EXPECT_FALSE(png_encode_rgb(nullptr, 1, 1, &png));
    EXPECT_EQ(png, "untouched");
}

// Every failure must return false, set the expected text and leave the directory tree as it was.
// The folder holds a file so that the case using its name would show any damage to its content.
TEST(AtomicWriteFile, FailuresSayWhyAndLeaveNothingBehind) {
    vdz_test::TempDir dir;
    fs::create_directory(dir / "folder");
    vdz_test::write_file(dir / "folder" / "inside", "kept");
    struct Case {
        const char* what;
        fs::path destination;
        std::string error;
    };
    // Appending "" to a path adds a trailing separator, which leaves filename() empty. The first
    // three rows therefore share one error, although two of them name real folders.
    const Case cases[] = {
        {"a folder path", dir.path() / "", "destination has no filename"},
        {"the temporary folder", "/tmp/", "destination has no filename"},
        {"an empty path", "", "destination has no filename"},
        {"an existing folder's name", dir / "folder", "Is a directory"},
        {"a missing folder", dir / "missing" / "file", "temporary write failed"},
    };
    for (const Case& c : cases) {
        // A placeholder that no case expects, so a failure that forgot to set the text would be
        // caught.
        std::string error = "unset";
        EXPECT_FALSE(psx::atomic_write_file(c.destination, "data", &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        // The error pointer is optional: with null the call must still fail in the ordinary way.
        EXPECT_FALSE(psx::atomic_write_file(c.destination, "data", nullptr)) << c.what;
    }
    // No temporary file anywhere, the folder and its content as they were.
    const auto names = names_in(dir.path());
    EXPECT_EQ(names, std::vector<std::string>{"folder"});
    EXPECT_EQ(names_in(dir / "folder"), std::vector<std::string>{"inside"});
    // The writer does not create missing parent folders.
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// The opposite of the failure test: the new content replaces the old completely, and the caller's
// error string is not even cleared.
TEST(AtomicWriteFile, ReplacesWholeAndLeavesTheErrorAloneOnSuccess) {
    vdz_test::TempDir dir;
    const fs::path target = dir / "ready.json";
    // Longer than the new data, so overwriting in place without truncation would leave a tail
    // behind.
    vdz_test::write_file(target, "an older and much longer text");
    std::string error = "unchanged";
    // The explicit length keeps the embedded zero byte: 11 characters of JSON, the zero and "tail"
    // make 16. Writing it as a C string would stop after 11.
    const std::string data("{\"ready\":1}\0tail", 16);
    ASSERT_TRUE(psx::atomic_write_file(target, data, &error));
    EXPECT_EQ(error, "unchanged");
    EXPECT_EQ(vdz_test::read_file(target), data);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"ready.json"});
}

// The PNG writer hands on the file writer's own error text, the same one the missing-folder case
// of AtomicWriteFile expects.
TEST(PngWriter, AShotIntoAMissingFolderFailsAndWritesNothing) {
    vdz_test::TempDir dir;
    const uint8_t pixel[3] = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(png_write_rgb(dir / "missing" / "shot.png", pixel, 1, 1, &error));
    EXPECT_EQ(error, "temporary write failed");
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The whole software present on SDL's dummy video driver: a cleared picture, the shot
// request, the present with its telemetry.
class SoftwareShot : public ::testing::Test {
  protected:
    // The order matters: video must run before a window can exist, and the renderer needs the
    // window. A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override {
        present_test::fresh(false);
        // Starts the present count at zero, so the tests can expect exactly one present.
        psx::debug::video_telemetry_reset();
        ASSERT_TRUE(psx::platform::video_start()) << psx::platform::last_error();
        window_ = psx::platform::window_create("shot", 64, 48, true);
        ASSERT_NE(window_, nullptr) << psx::platform::last_error();
        renderer_ = psx_sdl_create_renderer(window_, 0, 0);
        ASSERT_NE(renderer_, nullptr) << psx::platform::last_error();
    }
    // Releases in the reverse order of SetUp, because the renderer belongs to the window and the
    // window to the video subsystem.
    void TearDown() override {
        psx::platform::renderer_destroy(renderer_);
        psx::platform::window_destroy(window_);
        psx::platform::video_stop();
        present_test::fresh(true);
    }
    psx::platform::Window* window_ = nullptr;
    psx::platform::Renderer* renderer_ = nullptr;
};

// The three channels differ, so a red and blue swap on the way from the renderer to the file would
// fail.
TEST_F(SoftwareShot, TheShotHoldsTheRenderedPicture) {
    vdz_test::TempDir dir;
    const fs::path shot = dir / "shot.png";
    ASSERT_TRUE(psx::platform::renderer_clear(renderer_, 0x20, 0x80, 0xC0));
    // The request only arms the shot. The file is written during the next present, which is why
    // its result is read afterwards.
    ASSERT_EQ(present_shot_request(shot.c_str()), 1);
    software_present_with_telemetry(renderer_);
    EXPECT_EQ(present_shot_seq(), 1u);
    ASSERT_EQ(present_shot_ok(), 1);
    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load(shot.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr);
    // Fatal because the loop below takes its bounds from these sizes.
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 48);
    for (int i = 0; i < w * h; ++i) {
        ASSERT_EQ(px[i * 3 + 0], 0x20) << i;
        ASSERT_EQ(px[i * 3 + 1], 0x80) << i;
        ASSERT_EQ(px[i * 3 + 2], 0xC0) << i;
    }
    stbi_image_free(px);
    PsxVideoTelemetry t{};
    psx_video_telemetry_snapshot(&t);
    EXPECT_EQ(t.presents, 1u);
    ASSERT_EQ(t.valid, 1u);
    EXPECT_EQ(t.kind, 1u); // the software backend
    EXPECT_EQ(t.window_w, 64u);
    EXPECT_EQ(t.window_h, 48u);
}

// Runs a picture of many stored blocks through the whole path, with a different value in nearly
// every pixel instead of one flat colour.
TEST_F(SoftwareShot, A1280x960ShotDecodesToTheRenderedPixels) {
    namespace pf = psx::platform;
    pf::renderer_destroy(renderer_);
    pf::window_destroy(window_);
    // The new window and renderer go into the fixture's members, so TearDown releases them.
    window_ = pf::window_create("shot", 1280, 960, true);
    ASSERT_NE(window_, nullptr) << pf::last_error();
    renderer_ = psx_sdl_create_renderer(window_, 0, 0);
    ASSERT_NE(renderer_, nullptr) << pf::last_error();
    int ow = 0, oh = 0;
    // Source pixels can match the shot one to one only if the output really has the requested
    // size.
    ASSERT_TRUE(pf::renderer_output_size(renderer_, &ow, &oh));
    ASSERT_EQ(ow, 1280);
    ASSERT_EQ(oh, 960);
    std::vector<uint32_t> argb(1280 * 960);
    // The alpha byte is forced to FF, so the copy does not depend on blending; the scrambled lower
    // 24 bits are what the shot must return.
    for (size_t i = 0; i < argb.size(); ++i) argb[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    pf::Texture* texture = pf::texture_create(renderer_, 1280, 960);
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(pf::texture_update(texture, nullptr, argb.data(), 1280 * 4));
    // Nearest sampling keeps the texels exact; a filter could mix neighbours.
    ASSERT_TRUE(pf::texture_set_scale_mode(texture, pf::ScaleMode::Nearest));
    ASSERT_TRUE(pf::renderer_copy(renderer_, texture, nullptr, nullptr));
    vdz_test::TempDir dir;
    const fs::path shot = dir / "big.png";
    ASSERT_EQ(present_shot_request(shot.c_str()), 1);
    software_present_with_telemetry(renderer_);
    // The picture is already in the file, and the texture has to go before TearDown destroys its
    // renderer.
    pf::texture_destroy(texture);
    ASSERT_EQ(present_shot_ok(), 1);
    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load(shot.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr);
    ASSERT_EQ(w, 1280);
    ASSERT_EQ(h, 960);
    // Counts mismatches and reports once; a check per pixel could print over a million failures.
    size_t wrong = 0;
    for (size_t i = 0; i < argb.size(); ++i)
        if (px[i * 3] != static_cast<uint8_t>(argb[i] >> 16) || px[i * 3 + 1] != static_cast<uint8_t>(argb[i] >> 8) ||
            px[i * 3 + 2] != static_cast<uint8_t>(argb[i]))
            ++wrong;
    stbi_image_free(px);
    EXPECT_EQ(wrong, 0u);
}

// The request is accepted even though the path cannot be written. The failure appears at the
// present, which counts the attempt in the sequence number, sets ok to 0 and prints the writer's
// reason to stderr.
TEST_F(SoftwareShot, AShotIntoAMissingFolderReportsFailureAndLeavesNoFile) {
    vdz_test::TempDir dir;
    const fs::path shot = dir / "missing" / "shot.png";
    ASSERT_EQ(present_shot_request(shot.c_str()), 1);
    testing::internal::CaptureStderr();
    software_present_with_telemetry(renderer_);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(present_shot_seq(), 1u);
    EXPECT_EQ(present_shot_ok(), 0);
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_NE(err.find("temporary write failed"), std::string::npos) << err;
    // The present itself still happened.
    PsxVideoTelemetry t{};
    psx_video_telemetry_snapshot(&t);
    EXPECT_EQ(t.presents, 1u);
}

} // namespace
