// Icon fitting against pixels worked out by hand; the ICO and PNG files read back by tools
// we did not write (file(1), stb_image, zlib); the atomic save under failures; the save
// icon pulled out of a memory card the test lays out byte by byte.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/media/launcher_icons.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "write_limit_child.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Pixel = std::array<uint8_t, 4>;

// All four bytes are zero, so comparing with it also checks that a fully transparent pixel carries
// no leftover colour.
constexpr Pixel kClear = {0, 0, 0, 0};

Bytes image_of(const std::vector<Pixel>& pixels) {
    Bytes b;
    for (const Pixel& p : pixels) b.insert(b.end(), p.begin(), p.end());
    return b;
}
Pixel at(const Bytes& img, int size, int x, int y) {
    const uint8_t* p = &img[((size_t)y * size + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}
// The output starts as 0xCD bytes, so a pixel the fitting forgets to write differs from the
// transparent black it should be. An empty source goes in as a null pointer. The caller keeps w
// and h in step with the source.
Bytes square(const Bytes& src, int w, int h, int size, bool nearest) {
    Bytes out((size_t)size * size * 4, 0xCD);
    launcher_icon_square(src.empty() ? nullptr : src.data(), w, h, size, nearest ? 1 : 0, out.data());
    return out;
}
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// For the ICO fields, low byte first. The casts come before the shifts because a byte of 0x80 or
// more, shifted by 24 as an int, would run into the sign bit.
uint32_t le32(const Bytes& b, size_t at) {
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
// For the PNG chunk lengths and checksums, high byte first.
uint32_t be32(const Bytes& b, size_t at) {
    return (uint32_t)b[at] << 24 | (uint32_t)b[at + 1] << 16 | (uint32_t)b[at + 2] << 8 | (uint32_t)b[at + 3];
}

// A picture with colour, a transparent corner and half-transparent pixels.
Bytes test_picture(int w, int h) {
    Bytes b((size_t)w * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &b[((size_t)y * w + x) * 4];
            // Both ramps divide by the side less one, so w and h must be at least 2. They run from
            // 0 at the first column or row to 255 at the last.
            p[0] = (uint8_t)(x * 255 / (w - 1));
            p[1] = (uint8_t)(y * 255 / (h - 1));
            // The cast keeps the low 8 bits, so the pattern starts over when x ^ y reaches 32: 32
            // * 8 = 256 becomes 0.
            p[2] = (uint8_t)((x ^ y) * 8);
            // The top left quarter of each side is clear; elsewhere every third diagonal is half
            // transparent. In an 8x8 picture (1, 1) has alpha 0, (3, 0) has 128 and (4, 0) has
            // 255.
            p[3] = x < w / 4 && y < h / 4 ? 0 : (x + y) % 3 ? 255 : 128;
        }
    return b;
}

// expected names just the pixels worth checking, not the whole square.
struct FitCase {
    const char* name;
    std::vector<Pixel> source;
    int w, h, size;
    bool nearest;
    std::vector<std::pair<std::pair<int, int>, Pixel>> expected; // (x, y) and the pixel there
};

TEST(LauncherIconSquare, FittedPixelsWorkedOutByHand) {
    const Pixel red = {255, 0, 0, 255}, black = {0, 0, 0, 255}, white = {255, 255, 255, 255};
    // Colours are weighted by alpha. In "4x4 into 2" the top left box holds reds 100 and 200, both
    // opaque, and two clear pixels: the red is (100 + 200) / 2 = 150, while alpha is 510 / 4 =
    // 127.5, rounded to 128.
    const std::vector<FitCase> cases = {
        // Area average: alpha 127.5 rounds up; the transparent half does not darken the red.
        {"2x1 into 1", {red, kClear}, 2, 1, 1, false, {{{0, 0}, {255, 0, 0, 128}}}},
        {"4x4 into 2",
         {{100, 0, 0, 255}, {200, 0, 0, 255}, white, white,
          kClear, kClear, white, white,
          black, black, {0, 0, 40, 255}, {0, 0, 40, 255},
          black, black, {0, 0, 40, 255}, {0, 0, 40, 255}},
         4, 4, 2, false,
         {{{0, 0}, {150, 0, 0, 128}}, {{1, 0}, white}, {{0, 1}, black}, {{1, 1}, {0, 0, 40, 255}}}},
        // Nearest: columns floor(4 (2x + 1) / 4) = 1 and 3; the picture is one row, at the top.
        {"4x1 nearest into 2",
         {red, {1, 2, 3, 255}, white, {9, 8, 7, 6}}, 4, 1, 2, true,
         {{{0, 0}, {1, 2, 3, 255}}, {{1, 0}, {9, 8, 7, 6}}, {{0, 1}, kClear}, {{1, 1}, kClear}}},
        // Bilinear at source x -0.25 (clamped to 0), 0.25, 0.75 and 1.25 (clamped to 1): 0, 63.75, 191.25, 255.
        {"2x1 into 4", {black, white}, 2, 1, 4, false,
         {{{0, 0}, kClear}, {{0, 1}, black}, {{1, 1}, {64, 64, 64, 255}}, {{2, 1}, {191, 191, 191, 255}},
          {{3, 2}, white}, {{3, 3}, kClear}}},
        // A transparent neighbour lends no colour when enlarging either: only alpha falls.
        {"red beside clear into 4", {red, kClear}, 2, 1, 4, false,
         {{{1, 1}, {255, 0, 0, 191}}, {{2, 1}, {255, 0, 0, 64}}, {{3, 1}, kClear}}},
        // Taller than wide: width round(1 x 4 / 2) = 2, centred at x 1.
        {"1x2 into 4", {red, red}, 1, 2, 4, false,
         {{{0, 0}, kClear}, {{1, 0}, red}, {{2, 3}, red}, {{3, 3}, kClear}}},
        // Height round(2 x 4 / 5) = round(1.6) = 2, at y 1.
        {"5x2 into 4 rounds the height up", std::vector<Pixel>(10, white), 5, 2, 4, false,
         {{{0, 0}, kClear}, {{0, 1}, white}, {{3, 2}, white}, {{0, 3}, kClear}}},
        // Height round(1 x 2 / 3) = 1, at y (2 - 1) / 2 = 0.
        {"3x1 into 2", std::vector<Pixel>(3, white), 3, 1, 2, false,
         {{{0, 0}, white}, {{1, 0}, white}, {{0, 1}, kClear}, {{1, 1}, kClear}}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes out = square(image_of(c.source), c.w, c.h, c.size, c.nearest);
        for (const auto& [xy, pixel] : c.expected)
            EXPECT_EQ(at(out, c.size, xy.first, xy.second), pixel) << "at " << xy.first << "," << xy.second;
    }
}

// 200x100 fits 32 as 32x16, and (32 - 16) / 2 = 8 puts it in rows 8 to 23. One source column in
// the square is 200 / 32 = 6.25 wide, so the boxes cut through pixels; a picture of one colour
// must still come out with exactly that colour.
TEST(LauncherIconSquare, WideSourceLeavesTransparentRowsAboveAndBelow) {
    const Bytes src = image_of(std::vector<Pixel>(200 * 100, Pixel{10, 200, 30, 255}));
    const Bytes out = square(src, 200, 100, 32, false);
    for (int y = 0; y < 32; ++y) {
        const bool inside = y >= 8 && y < 24;
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(at(out, 32, x, y), (inside ? Pixel{10, 200, 30, 255} : kClear)) << x << "," << y;
    }
}

// Three ways to have no picture: no data with a valid size, a zero width and a negative height.
// Each must still overwrite the whole buffer with zeros, since square() hands it over filled with
// 0xCD.
TEST(LauncherIconSquare, EmptySourceGivesATransparentImage) {
    const Bytes none = square({}, 10, 10, 8, false);
    EXPECT_EQ(none, Bytes(8 * 8 * 4, 0));
    const Bytes src = image_of({kClear, kClear});
    EXPECT_EQ(square(src, 0, 2, 8, false), Bytes(8 * 8 * 4, 0));
    EXPECT_EQ(square(src, 2, -1, 8, true), Bytes(8 * 8 * 4, 0));
}

// GoogleTest builds a new fixture for each test, so the tests do not share a folder and can reuse
// file names.
class LauncherIconFiles : public ::testing::Test {
  protected:
    vdz_test::TempDir tmp;
};

TEST_F(LauncherIconFiles, IcoHasFourImagesChainedToTheEnd) {
    const Bytes src = test_picture(200, 100);
    const fs::path ico = tmp / "launcher-icon.ico";
    ASSERT_EQ(launcher_icon_write_ico(ico.c_str(), src.data(), 200, 100, 0), 1);
    const Bytes file = vdz_test::read_bytes(ico);
    // A header of 6 bytes and four entries of 16 make 70; the images take 1,128, 4,264, 9,640 and
    // 270,376 bytes. Together that is 285,478.
    ASSERT_EQ(file.size(), 285478u);
    // The data goes through a .part file next to the target, which must be gone after a success.
    EXPECT_FALSE(fs::exists(tmp / "launcher-icon.ico.part"));

    // This runs the file command, so the machine running the test needs it installed.
    const vdz_test::ChildResult described = vdz_test::run_child({"file", "-b", ico.string()});
    EXPECT_NE(described.out.find("4 icons"), std::string::npos) << described.out;

    EXPECT_EQ(le32(file, 0), 0x00010000u) << "reserved 0, type 1";
    EXPECT_EQ(file[4] | file[5] << 8, 4);
    const int sizes[4] = {16, 32, 48, 256};
    // The first image follows the header and the four directory entries: 6 + 4 * 16 = 70. From
    // there on next is the end of the image before, so a gap or an overlap shows up as a wrong
    // offset.
    uint32_t next = 70;
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(sizes[n]);
        const size_t e = 6 + 16 * (size_t)n;
        const int s = sizes[n];
        // The width and height fields are one byte each. 256 does not fit, and the format writes
        // it as 0.
        EXPECT_EQ(file[e], s == 256 ? 0 : s);
        EXPECT_EQ(file[e + 1], s == 256 ? 0 : s);
        EXPECT_EQ(file[e + 4] | file[e + 5] << 8, 1) << "planes";
        EXPECT_EQ(file[e + 6] | file[e + 7] << 8, 32) << "bits per pixel";
        const uint32_t size = le32(file, e + 8), offset = le32(file, e + 12);
        EXPECT_EQ(offset, next);
        // The mask has one bit per pixel, with rows padded to 4 bytes. For 48 pixels (48 + 31) /
        // 32 = 2 words, so 8 bytes a row.
        const uint32_t mask_row = 4 * ((s + 31) / 32);
        // For 48 pixels: 40 for the header, 9,216 for the colours and 48 * 8 = 384 for the mask,
        // 9,640 in all.
        EXPECT_EQ(size, 40 + (uint32_t)(s * s * 4) + (uint32_t)s * mask_row);
        next = offset + size;

        // The bitmap: BGRA rows bottom first, then the mask, against the fitted picture.
        EXPECT_EQ(le32(file, offset), 40u);
        EXPECT_EQ(le32(file, offset + 4), (uint32_t)s);
        // The height in the bitmap header counts the colour rows and the mask rows together, hence
        // twice the side.
        EXPECT_EQ(le32(file, offset + 8), (uint32_t)(2 * s));
        // Each size is compared with a direct fit from the source, so an image scaled down from a
        // larger icon would not match.
        const Bytes fitted = square(src, 200, 100, s, false);
        const size_t pixels = offset + 40, mask = pixels + (size_t)s * s * 4;
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x) {
                const Pixel p = at(fitted, s, x, y);
                // Both parts are stored bottom row first: y 0 of the fitted picture is the last
                // row in the file.
                const size_t row = (size_t)(s - 1 - y);
                const uint8_t* q = &file[pixels + (row * s + x) * 4];
                ASSERT_EQ((Pixel{q[2], q[1], q[0], q[3]}), p) << x << "," << y;
                // The leftmost pixel of a mask byte is its highest bit: x 10 is in byte 1, bit
                // 0x80 >> 2 = 0x20. A bit is set just for alpha 0, so pixels with alpha 128 stay
                // unmasked.
                const bool masked = file[mask + row * mask_row + x / 8] & (0x80 >> (x % 8));
                ASSERT_EQ(masked, p[3] == 0) << x << "," << y;
            }
    }
    // Nothing may follow the last image.
    EXPECT_EQ(next, file.size());
}

TEST_F(LauncherIconFiles, PngDecodesToTheFittedPixelsInFiveStoredBlocks) {
    const Bytes src = test_picture(64, 48);
    const fs::path png = tmp / "launcher-icon.png";
    ASSERT_EQ(launcher_icon_write_png(png.c_str(), src.data(), 64, 48, 256, 0), 1);
    const Bytes file = vdz_test::read_bytes(png);

    int w = 0, h = 0, n = 0;
    stbi_uc* decoded = stbi_load_from_memory(file.data(), (int)file.size(), &w, &h, &n, 4);
    ASSERT_NE(decoded, nullptr) << stbi_failure_reason();
    // The sizes are asserted, not merely expected, because the copy below reads 256 * 256 * 4
    // bytes from the decoder's buffer.
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 256);
    const Bytes pixels(decoded, decoded + 256 * 256 * 4);
    stbi_image_free(decoded);
    EXPECT_EQ(pixels, square(src, 64, 48, 256, false));

    // Walk the chunks: every CRC checks, and the one IDAT holds the stored blocks.
    size_t at_byte = 8;
    std::vector<std::string> types;
    Bytes idat;
    // A chunk is 12 bytes longer than its data: 4 of length, 4 of type and 4 of CRC. The 8 skipped
    // before the loop are the PNG signature.
    while (at_byte + 12 <= file.size()) {
        const uint32_t length = be32(file, at_byte);
        const std::string type(file.begin() + (ptrdiff_t)at_byte + 4, file.begin() + (ptrdiff_t)at_byte + 8);
        types.push_back(type);
        // The CRC covers the type and the data but not the length field, so it starts at byte 4
        // and runs over length + 4 bytes.
        EXPECT_EQ(be32(file, at_byte + 8 + length), (uint32_t)crc32(0, &file[at_byte + 4], length + 4)) << type;
        if (type == "IDAT") idat.assign(file.begin() + (ptrdiff_t)at_byte + 8, file.begin() + (ptrdiff_t)(at_byte + 8 + length));
        at_byte += 12 + length;
    }
    EXPECT_EQ(at_byte, file.size());
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    // Two bytes of zlib header and four of Adler-32 are the least a stream can have; the reads
    // below rely on it.
    ASSERT_GE(idat.size(), 6u);
    EXPECT_EQ(idat[0], 0x78);
    EXPECT_EQ(idat[1], 0x01);
    size_t pos = 2, raw = 0;
    int blocks = 0, finals = 0;
    bool last_final = false;
    // A stored block starts with 5 bytes: a flag byte, the length and its complement. Its data
    // ends on a byte boundary, so the next flag byte can be read directly. Bit 0 of that byte
    // marks the final block and ends the walk.
    while (pos + 5 <= idat.size() && !last_final) {
        last_final = idat[pos] & 1;
        finals += last_final;
        const uint32_t len = idat[pos + 1] | idat[pos + 2] << 8, nlen = idat[pos + 3] | idat[pos + 4] << 8;
        EXPECT_EQ(idat[pos] >> 1, 0) << "stored block";
        EXPECT_EQ(len ^ 0xFFFF, nlen);
        raw += len;
        pos += 5 + len;
        ++blocks;
    }
    // A stored block holds at most 65,535 bytes. Four full ones carry 262,140 of the 262,400, and
    // the last 260 need a fifth.
    EXPECT_EQ(blocks, 5);
    EXPECT_EQ(finals, 1);
    EXPECT_TRUE(last_final);
    EXPECT_EQ(raw, 262400u) << "256 rows of a filter byte and 1,024 pixel bytes";
    EXPECT_EQ(pos + 4, idat.size()) << "then the Adler-32";

    // The 16 spare bytes let a stream that is slightly too long decode, so the error shows as a
    // wrong count.
    Bytes rows(262400 + 16);
    uLongf got = rows.size();
    ASSERT_EQ(uncompress(rows.data(), &got, idat.data(), idat.size()), Z_OK);
    ASSERT_EQ(got, 262400u);
    for (int y = 0; y < 256; ++y) {
        // A row takes 1 + 256 * 4 = 1,025 bytes, so row 2 starts at 2,050. Filter 0 leaves the
        // bytes as they are, which is why they can be compared with the decoded pixels directly.
        ASSERT_EQ(rows[(size_t)y * 1025], 0) << "filter byte of row " << y;
        ASSERT_EQ(0, std::memcmp(&rows[(size_t)y * 1025 + 1], &pixels[(size_t)y * 1024], 1024)) << y;
    }
}

// Both ends of the range: 0 and 1025 are just outside it, and 1 must give a readable picture. A
// refused size leaves neither the file nor its .part behind.
TEST_F(LauncherIconFiles, PngSizesOutsideOneTo1024WriteNothing) {
    const Bytes src = test_picture(8, 8);
    for (const int size : {0, -1, 1025}) {
        const fs::path png = tmp / ("s" + std::to_string(size) + ".png");
        EXPECT_EQ(launcher_icon_write_png(png.c_str(), src.data(), 8, 8, size, 0), 0);
        EXPECT_FALSE(fs::exists(png));
        EXPECT_FALSE(fs::exists(png.string() + ".part"));
    }
    const fs::path one = tmp / "one.png";
    ASSERT_EQ(launcher_icon_write_png(one.c_str(), src.data(), 8, 8, 1, 1), 1);
    int w = 0, h = 0, n = 0;
    stbi_uc* decoded = stbi_load(one.c_str(), &w, &h, &n, 4);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(w, 1);
    stbi_image_free(decoded);
}

TEST_F(LauncherIconFiles, SaveReplacesWholeOrKeepsTheOldFile) {
    const fs::path icon = tmp / "icon.png";
    const Bytes old_icon = {'o', 'l', 'd'}, new_icon = {'n', 'e', 'w', '!'};
    vdz_test::write_bytes(icon, old_icon);
    ASSERT_EQ(icon_save(icon.c_str(), new_icon.data(), new_icon.size()), 1);
    EXPECT_EQ(vdz_test::read_bytes(icon), new_icon);

    // The rename cannot replace a folder: the part file goes and the folder stays, even an
    // empty one that a remove-and-retry would have taken away.
    const fs::path folder = tmp / "taken";
    fs::create_directories(folder);
    EXPECT_EQ(icon_save(folder.c_str(), new_icon.data(), new_icon.size()), 0);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(fs::exists(folder.string() + ".part"));

    // A write cut short: the old icon stays and no part file is left.
    const Bytes big(64 * 1024, 0x42);
    vdz_test::write_bytes(icon, old_icon);
    // The 65,536 bytes run into the limit of 4,096 part way through. The lambda passes on what
    // icon_save returned, so 0 means that it noticed the short write.
    const int child = launcher_test::run_with_file_size_limit(
        4096, [&] { return icon_save(icon.c_str(), big.data(), big.size()); });
    EXPECT_EQ(child, 0) << "icon_save reports the failure";
    EXPECT_EQ(vdz_test::read_bytes(icon), old_icon);
    EXPECT_FALSE(fs::exists(icon.string() + ".part"));

    // A folder that does not exist makes the save fail, as do an empty and a null path.
    EXPECT_EQ(icon_save((tmp / "missing" / "icon.png").c_str(), new_icon.data(), new_icon.size()), 0);
    EXPECT_EQ(icon_save("", new_icon.data(), new_icon.size()), 0);
    EXPECT_EQ(icon_save(nullptr, new_icon.data(), new_icon.size()), 0);
}

TEST_F(LauncherIconFiles, SaveRefusesPathsOf1100CharactersOrMore) {
    // Folders of 99 characters, so that every name stays within the file system's limit.
    std::string path = tmp.path().string();
    // Each round adds 100 characters and the loop ends at 990 or more, so from a short start the
    // folder path is at most 1,089 long. That leaves at least 10 characters for the file name and
    // at most 109, and .part still fits.
    while (path.size() < 1100 - 110) {
        path += "/" + std::string(99, 'd');
        fs::create_directories(path);
    }
    const Bytes data = {1, 2, 3};
    const std::string base = path + "/";
    const std::string at_limit = base + std::string(1100 - base.size(), 'i');
    const std::string below = base + std::string(1099 - base.size(), 'i');
    ASSERT_EQ(at_limit.size(), 1100u);
    EXPECT_EQ(icon_save(at_limit.c_str(), data.data(), data.size()), 0);
    EXPECT_FALSE(fs::exists(at_limit));
    EXPECT_FALSE(fs::exists(at_limit + ".part"));
    // The same folder takes a path one character shorter, so it is the length that made the save
    // above fail.
    EXPECT_EQ(icon_save(below.c_str(), data.data(), data.size()), 1) << "1,099 characters are fine";
}

// A raw card with a save of "SLUS-12345" in block 3, a save of another game in block 1 and
// one of this game whose block has no icon in block 2.
Bytes card_with_saves() {
    // 131,072 bytes are 16 blocks of 8,192. Block 0 holds the directory, and its frame n of 128
    // bytes describes block n.
    Bytes card(131072, 0);
    card[0] = 'M';
    card[1] = 'C';
    const auto entry = [&card](int n, const char* name) {
        uint8_t* f = &card[(size_t)n * 128];
        f[0] = 0x51;
        // The name is copied without its terminator; the zeros the card is filled with end it. Two
        // letters stand before the game code: "BASLUS-12345" is a save of SLUS-12345.
        std::memcpy(f + 10, name, std::strlen(name));
    };
    entry(1, "BESCES-00001");
    entry(2, "BASLUS-12345");
    entry(3, "BASLUS-12345");
    uint8_t* two = &card[2 * 8192];
    two[0] = 'S', two[1] = 'C', two[2] = 0x10; // no icon frames
    uint8_t* b = &card[3 * 8192];
    b[0] = 'S', b[1] = 'C', b[2] = 0x11;
    // Five bits a channel with red lowest: 0x001F is pure red, 0x7FFF white and 0x0421 has 1 in
    // each channel. 0x0000 and 0x8000 are both black and differ in the top bit, which decides
    // whether the pixel is clear or opaque.
    const uint16_t palette[5] = {0x0000, 0x8000, 0x001F, 0x7FFF, 0x0421};
    for (int i = 0; i < 5; ++i) {
        // The palette starts at byte 96 of the block, low byte first.
        b[96 + 2 * i] = (uint8_t)palette[i];
        b[97 + 2 * i] = (uint8_t)(palette[i] >> 8);
    }
    // Row 0: pixels 1, 2, 3, 4, then 0; row 15 ends with colour 3.
    b[128] = 0x21;
    // Two pixels share a byte, the left one in the low half: 0x43 is colour 3, then colour 4.
    b[129] = 0x43;
    // Rows are 8 bytes, so this is the last byte of row 15. Pixel 14 gets colour 0 from the low
    // half and pixel 15 colour 3 from the high half.
    b[128 + 15 * 8 + 7] = 0x30;
    return card;
}

TEST_F(LauncherIconFiles, MemcardSaveIconOfAListedCode) {
    const Bytes card = card_with_saves();
    const fs::path path = tmp / "card.mcd";
    vdz_test::write_bytes(path, card);
    // The first code matches no save. The second is written in another style and matches once case
    // and punctuation are dropped on both sides.
    const char* codes[] = {"SCES-99999", "slus_123.45"};
    std::vector<uint8_t> icon(16 * 16 * 4, 0xCD);
    int block = -1;
    ASSERT_EQ(launcher_icon_from_memcard(path.c_str(), codes, 2, icon.data(), &block), 1);
    // Blocks 2 and 3 both carry the code. Block 2 has no icon frames, so the search must go on
    // instead of giving up at the first match.
    EXPECT_EQ(block, 3);
    EXPECT_EQ(at(icon, 16, 0, 0), (Pixel{0, 0, 0, 255})) << "0x8000 is opaque black";
    EXPECT_EQ(at(icon, 16, 1, 0), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(at(icon, 16, 2, 0), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(at(icon, 16, 3, 0), (Pixel{8, 8, 8, 255})) << "5-bit 1 widens to 8";
    EXPECT_EQ(at(icon, 16, 4, 0), kClear) << "colour 0 is transparent";
    EXPECT_EQ(at(icon, 16, 15, 15), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(at(icon, 16, 14, 15), kClear);

    const char* other[] = {"SLPS-00002"};
    EXPECT_EQ(launcher_icon_from_memcard(path.c_str(), other, 1, icon.data(), &block), 0);
    const char* first[] = {"SCES00001"};
    // The block number is optional: a null pointer is accepted.
    EXPECT_EQ(launcher_icon_from_memcard(path.c_str(), first, 1, icon.data(), nullptr), 0)
        << "block 1 has no SC header";
}

TEST_F(LauncherIconFiles, MemcardFileSizesAndHeader) {
    const Bytes card = card_with_saves();
    struct Case {
        const char* name;
        Bytes file;
        bool found;
    };
    Bytes no_mc = card;
    no_mc[0] = 'X';
    // A card is recognised by its length: 131,072 bytes, or that plus 64 or 3,904 bytes of header.
    // The header's content does not matter, hence the filler bytes. One byte more or less fits
    // none of these, and a right length without the MC mark is refused as well.
    const std::vector<Case> cases = {
        {"raw", card, true},
        {"64-byte header", Bytes(64, 0x11) + card, true},
        {"3,904-byte header", Bytes(3904, 0x22) + card, true},
        {"131,073 bytes", card + Bytes{0}, false},
        {"131,071 bytes", Bytes(card.begin(), card.end() - 1), false},
        {"no MC", no_mc, false},
        {"empty", {}, false},
    };
    const char* codes[] = {"SLUS-12345"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = tmp / "c.mcd";
        vdz_test::write_bytes(path, c.file);
        std::vector<uint8_t> icon(16 * 16 * 4);
        int block = 0;
        EXPECT_EQ(launcher_icon_from_memcard(path.c_str(), codes, 1, icon.data(), &block), c.found ? 1 : 0);
        if (c.found) {
            EXPECT_EQ(block, 3);
        }
    }
    std::vector<uint8_t> icon(16 * 16 * 4);
    EXPECT_EQ(launcher_icon_from_memcard((tmp / "none.mcd").c_str(), codes, 1, icon.data(), nullptr), 0);
}

TEST(LauncherIconCodes, PlainCodesCompareWithoutPunctuationOrCase) {
    struct Case {
        std::string text;
        size_t length;
        const char* plain;
    };
    // The length bounds the input, so 4 cuts "SLUS-12345" to "SLUS", but a zero byte inside it
    // ends the text sooner. The output holds 15 characters and a terminator, so 20 letters lose
    // their last 5.
    const Case cases[] = {
        {"slus_123.45", 11, "SLUS12345"},
        {"SLUS-12345", 10, "SLUS12345"},
        {"SLUS-12345", 4, "SLUS"},
        {"abcdefghijklmnopqrst", 20, "ABCDEFGHIJKLMNO"},
        {std::string("AB\0CD", 5), 5, "AB"},
        {"--..__", 6, ""},
    };
    for (const Case& c : cases) {
        char out[16];
        icon_plain_code(c.text.data(), c.length, out);
        EXPECT_STREQ(out, c.plain) << c.text;
    }
    // A null entry in the list is passed over and the entries after it still count.
    const char* codes[] = {"SCES-00001", nullptr, "slus_123.45"};
    EXPECT_EQ(icon_code_listed("SLUS12345", codes, 3), 1);
    // The whole code has to match; a prefix is not enough.
    EXPECT_EQ(icon_code_listed("SLUS1234", codes, 3), 0);
    EXPECT_EQ(icon_code_listed("", codes, 3), 0) << "an empty code names no game";
}

} // namespace
