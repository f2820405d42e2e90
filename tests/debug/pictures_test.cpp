// Where debug files may go and how pictures are written: the output folder's confinement,
// the stored-block PNG stream, a failed picture keeping the old file, and the picture
// commands on the software renderer.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "debug/server/debug_server.h"
#include "debug/server/output_path.h"
#include "debug/server/png_pictures.h"
#include "gpu/display_pixels.h"
#include "gpu/gpu_ports.h"
#include "gpu/renderer.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

uint32_t be32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint8_t(s[at + 3]);
}

// The PNG's IDAT payload (its zlib stream).
std::string idat_of(const std::string& png) {
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t len = be32(png, at);
        if (png.compare(at + 4, 4, "IDAT") == 0) return png.substr(at + 8, len);
        at += 12 + len;
    }
    return {};
}

// The stored deflate blocks' lengths, walking their headers.
std::vector<uint32_t> stored_blocks(const std::string& z) {
    std::vector<uint32_t> lengths;
    size_t at = 2;
    while (at + 5 <= z.size()) {
        const bool last = z[at] & 1;
        const uint32_t len = uint8_t(z[at + 1]) | uint32_t(uint8_t(z[at + 2])) << 8;
        const uint32_t nlen = uint8_t(z[at + 3]) | uint32_t(uint8_t(z[at + 4])) << 8;
        EXPECT_EQ(len ^ 0xFFFFu, nlen);
        lengths.push_back(len);
        at += 5 + len;
        if (last) break;
    }
    return lengths;
}

std::string png_via_stream(const std::vector<uint8_t>& rgb, uint32_t w, uint32_t h) {
    std::FILE* f = std::tmpfile();
    EXPECT_EQ(png_write_rgb(f, rgb.data(), w, h), 1);
    std::string out(static_cast<size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    EXPECT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
    std::fclose(f);
    return out;
}

TEST(DebugPng, StoredBlocksDecodeWithZlib) {
    const struct {
        uint32_t w, h;
        std::vector<uint32_t> blocks;
    } cases[] = {
        {1, 1, {4}}, {256, 256, {65535, 65535, 65535, 259}}, // 256 x (768 + 1) = 196,864 raw bytes
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> rgb(size_t{c.w} * c.h * 3);
        for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7 + 3);
        const std::string png = png_via_stream(rgb, c.w, c.h);
        ASSERT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
        const std::string z = idat_of(png);
        EXPECT_EQ(stored_blocks(z), c.blocks) << c.w;
        std::vector<uint8_t> raw(size_t{c.h} * (c.w * 3 + 1));
        uLongf n = raw.size();
        ASSERT_EQ(uncompress(raw.data(), &n, reinterpret_cast<const Bytef*>(z.data()), z.size()), Z_OK);
        ASSERT_EQ(n, raw.size());
        for (uint32_t y = 0; y < c.h; ++y) {
            EXPECT_EQ(raw[y * (c.w * 3 + 1)], 0) << "filter byte";
            EXPECT_EQ(std::memcmp(&raw[y * (c.w * 3 + 1) + 1], &rgb[y * c.w * 3], c.w * 3), 0) << y;
        }
        int w = 0, h = 0, comp = 0;
        stbi_uc* px =
            stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), int(png.size()), &w, &h, &comp, 3);
        ASSERT_NE(px, nullptr);
        EXPECT_EQ(std::memcmp(px, rgb.data(), rgb.size()), 0);
        stbi_image_free(px);
    }
}

TEST(DebugOutputFolder, PathsStayInsideTheFolder) {
    vdz_test::TempDir outside;
    vdz_test::TempDir t;
    psx::debug::output_folder_set(t.path());
    fs::create_directory(t / "real");
    fs::create_directory_symlink(outside.path(), t / "link");
    std::ofstream(t / "plain") << "x";
    const std::string abs = (outside / "a.png").string();
    const struct {
        std::string path;
        const char* error; // null: accepted
    } cases[] = {
        {"a.png", nullptr},
        {"shots/deeper/a.png", nullptr},
        {"./real/a.png", nullptr},
        {"../a.png", psx::debug::kOutsideOutputFolder},
        {"shots/../../a.png", psx::debug::kOutsideOutputFolder},
        {abs, psx::debug::kOutsideOutputFolder},
        {"link/a.png", psx::debug::kOutsideOutputFolder},
        {"link", psx::debug::kOutsideOutputFolder},
        {"", psx::debug::kOutsideOutputFolder},
        {"plain/a.png", "cannot open file"},
    };
    for (const auto& c : cases) {
        fs::path out;
        std::string error;
        const bool ok = psx::debug::output_path_resolve(c.path.c_str(), &out, &error);
        EXPECT_EQ(ok, c.error == nullptr) << c.path;
        if (c.error) {
            EXPECT_EQ(error, c.error) << c.path;
        } else {
            EXPECT_EQ(out.parent_path(), fs::weakly_canonical(t.path() / c.path).parent_path()) << c.path;
        }
    }
    EXPECT_TRUE(fs::is_directory(t / "shots" / "deeper")) << "missing folders inside are made";
    EXPECT_TRUE(fs::is_empty(outside.path())) << "nothing appears outside";
    psx::debug::output_folder_set_to_cwd();
}

TEST(DebugOutputFolder, AFailedPictureKeepsTheOldFile) {
    vdz_test::TempDir t;
    psx::debug::output_folder_set(t.path());
    std::ofstream(t / "keep.png") << "old picture";
    const uint8_t rgb[3] = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(psx::debug::write_picture("keep.png", rgb, 0, 1, &error));
    EXPECT_EQ(error, "png encode failed");
    EXPECT_EQ(slurp(t / "keep.png"), "old picture");
    EXPECT_TRUE(psx::debug::write_picture("keep.png", rgb, 1, 1, &error));
    EXPECT_EQ(slurp(t / "keep.png").compare(1, 3, "PNG"), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(t.path()), fs::directory_iterator{}), 1) << "no temporary left";
    psx::debug::output_folder_set_to_cwd();
}

class DebugPictures : public ::testing::Test {
  protected:
    void SetUp() override {
        vdz_test::reset_machine(&ctx);
        gpu_init();
        psx::debug::output_folder_set(dir.path());
    }
    void TearDown() override {
        gpu_write_gp1(0x03000001u);
        psx::debug::output_folder_set_to_cwd();
    }
    CPUState ctx{};
    vdz_test::TempDir dir;
};

TEST_F(DebugPictures, ScreenshotsOfTheSoftwareDisplay) {
    EXPECT_EQ(psx::debug::run_request(R"({"cmd":"screenshot_file","id":1})"),
              "{\"id\":1,\"ok\":false,\"error\":\"display disabled\"}\n");
    gpu_write_gp1(0x03000000u);
    gpu_write_gp1(0x08000001u); // 320 wide
    uint16_t* vram = gpu_get_vram();
    vram[10 * 1024 + 20] = 0x001F; // red
    EXPECT_EQ(psx::debug::run_request(R"({"cmd":"screenshot_file","id":1,"path":"s/a.png"})"),
              "{\"id\":1,\"ok\":true,\"path\":\"s/a.png\",\"width\":320,\"height\":240}\n");
    int w = 0, h = 0, comp = 0;
    stbi_uc* px = stbi_load((dir / "s/a.png").c_str(), &w, &h, &comp, 3);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px[(10 * 320 + 20) * 3], 255);
    EXPECT_EQ(px[(10 * 320 + 20) * 3 + 1], 0);
    stbi_image_free(px);
    const std::string hires = psx::debug::run_request(R"({"cmd":"screenshot_hires","id":2,"path":"h.png"})");
    EXPECT_EQ(hires, "{\"id\":2,\"ok\":true,\"path\":\"h.png\",\"width\":320,\"height\":240,\"scale\":1}\n");
    EXPECT_EQ(psx::debug::run_request(R"({"cmd":"screenshot_file","id":3,"path":"../a.png"})"),
              "{\"id\":3,\"ok\":false,\"error\":\"path outside the debug output folder\"}\n");
    EXPECT_EQ(psx::debug::run_request(R"({"cmd":"wide_shot","id":4})"),
              "{\"id\":4,\"ok\":false,\"error\":\"native-wide not engaged (extra=0; need a wide game frame)\"}\n");
    EXPECT_EQ(psx::debug::run_request(R"({"cmd":"dump_buffer","id":5,"y":0})"),
              "{\"id\":5,\"ok\":true,\"path\":\"psx_buffer.png\",\"y\":0}\n");
    EXPECT_TRUE(fs::exists(dir / "psx_buffer.png"));
}

} // namespace
