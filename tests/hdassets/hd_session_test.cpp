// The HD texture session through its exported calls: opening folders of both layouts,
// keeping upload tracking in step with VRAM, answering draws, composing partial matches and
// the residency blob kept by save states.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "duck_fixture.h"
#include "gpu/display_pixels.h"
#include "gpu/gpu.h"
#include "gpu/renderer.h"
#include "hdassets/hd_texture_session_internal.h"
#include "hdassets/hd_textures.h"
#include "image_fixture.h"
#include "machine/cpu/cpu_state.h"
#include "pack_fixture.h"
#include "support/test_bios_backend.h"

using namespace duck_test;

namespace {

// Row 480 lies below the 256 rows of page 0, so the texels a draw samples and its palette don't
// share words.
constexpr uint16_t kPalX = 0, kPalY = 480;
constexpr uint16_t kP4Page = 0;        // texpage: page 0, 4-bit
// Bits 7 and 8 of the texpage hold the colour depth: 0 is 4-bit, 2 is 15-bit, and the value 3 used
// in some tests is the mode that is never matched.
constexpr uint16_t kC16Page = 2u << 7; // texpage: page 0, 15-bit

// Frees the image when a test ends, also when an ASSERT leaves early. The struct starts zeroed
// because release is also called on images that were never filled.
struct Image {
    GpuHdTextureImage img{};
    ~Image() { gpu_hd_textures_release_image(&img); }
};

// Fixture that binds its own 1024 x 512 words as VRAM and drives the session by direct calls. The
// order matters: settle the contents of vram_, write replacements (their names hash those words),
// configure the folder, track the uploads, then draw. Changing texels or palette after a put call
// leaves its file name describing words that are no longer there.
class HdSession : public ::testing::Test {
  protected:
    HdSession() : vram_(1024 * 512) {
        // 40503 is odd, so the 16-bit values repeat only after 65,536 words, which is 64 rows. Any
        // two words within 64 consecutive rows therefore differ.
        for (size_t i = 0; i < vram_.size(); ++i) vram_[i] = static_cast<uint16_t>(i * 40503u + 17);
        gpu_hd_textures_bind_vram(vram_.data());
    }
    // The session is shared by the whole process, so it's closed here rather than left to the next
    // test. Closing comes first, while the VRAM is still bound; vram_ and the pack folder are
    // destroyed only after this body.
    ~HdSession() override {
        gpu_hd_textures_configure(nullptr, 0, 0, nullptr, 0);
        gpu_hd_textures_bind_vram(nullptr);
    }
    fs::path pack_dir(const std::string& name = "pack") const { return dir_.path() / name; }
    // Hashes the words as they are now, so the result matches an upload only while that rectangle
    // stays unchanged.
    uint64_t hash(uint32_t x, uint32_t y, uint32_t w, uint32_t h) const {
        return duck_texture_hash_rect(vram_.data(), vram_.size(), x, y, w, h);
    }
    // A P4 replacement for the whole upload at (x, y), w x h words, solid colour at scale.
    void put_upload(const fs::path& root, uint32_t x, uint32_t y, uint32_t w, uint32_t h, int scale, uint32_t colour) {
        // The 16 palette words enter the file name, so a test that uses set_palette must call it
        // before this.
        const uint64_t pal = hash(kPalX, kPalY, 16, 1);
        // The upload size counts words while the region counts texels, four to a word. An upload
        // of 16 x 64 words thus has a 64 x 64 region, and at scale 2 its image is 128 x 128.
        const std::string name =
            name_of(key(DUCK_TEXTURE_KIND_UPLOAD, DUCK_TEXTURE_P4, hash(x, y, w, h), pal, static_cast<uint16_t>(w),
                        static_cast<uint16_t>(h), 0, 0, static_cast<uint16_t>(w * 4), static_cast<uint16_t>(h)));
        fs::create_directories(root / "replacements");
        vdz_test::write_bytes(
            root / "replacements" / (name + ".png"),
            vdz_test::encode_flat_png(static_cast<int>(w * 4 * scale), static_cast<int>(h * scale), colour));
    }
    // The 15-bit counterpart of put_upload: a word is one texel, so the region equals the upload
    // size, and the palette hash is 0 because no palette is used.
    void put_c16_upload(const fs::path& root, uint32_t x, uint32_t y, uint32_t w, uint32_t h, int scale,
                        uint32_t colour) {
        const std::string name =
            name_of(key(DUCK_TEXTURE_KIND_UPLOAD, DUCK_TEXTURE_C16, hash(x, y, w, h), 0, static_cast<uint16_t>(w),
                        static_cast<uint16_t>(h), 0, 0, static_cast<uint16_t>(w), static_cast<uint16_t>(h)));
        fs::create_directories(root / "replacements");
        vdz_test::write_bytes(
            root / "replacements" / (name + ".png"),
            vdz_test::encode_flat_png(static_cast<int>(w * scale), static_cast<int>(h * scale), colour));
    }
    int configure(const fs::path& dir, int replacements = 1, int dumps = 0) {
        char msg[256] = "x";
        const int r = gpu_hd_textures_configure(dir.string().c_str(), replacements, dumps, msg, sizeof msg);
        message_ = msg;
        return r;
    }
    GpuHdTextureDiag diag() {
        GpuHdTextureDiag d;
        gpu_hd_textures_get_diag(&d);
        return d;
    }
    // Asks until the image is decoded (decoding runs on the pack's worker).
    int draw_ready(Image& out, uint16_t page, int u0, int u1, int v0, int v1, uint32_t window = 0) {
        const GpuHdTexelBox box{u0, v0, u1, v1};
        int r = 0;
        // Each retry first releases what the last one returned, so polling doesn't pile up images.
        // r keeps the last answer, which is what the caller sees if none was 1. The number of asks
        // varies, so tests must not count on an exact number of queries from here.
        settle([&] {
            gpu_hd_textures_release_image(&out.img);
            r = gpu_hd_textures_acquire_draw(page, kPalX, kPalY, &box, window, 0, &out.img);
            return r == 1;
        });
        return r;
    }
    // Asks exactly once, for draws whose image is already decoded and for those expected to get no
    // answer, where polling would only wait.
    int draw_once(Image& out, uint16_t page, int u0, int u1, int v0, int v1, uint32_t window = 0) {
        const GpuHdTexelBox box{u0, v0, u1, v1};
        gpu_hd_textures_release_image(&out.img);
        return gpu_hd_textures_acquire_draw(page, kPalX, kPalY, &box, window, 0, &out.img);
    }
    // Coordinates are output pixels, not texels: at scale 2, texel (5, 5) starts at pixel (10,
    // 10). Rows are stepped by row_bytes, not by an assumed width * 4.
    static const uint8_t* px(const GpuHdTextureImage& img, int x, int y) {
        return img.pixels + static_cast<size_t>(y) * img.row_bytes + static_cast<size_t>(x) * 4;
    }
    // The size is in VRAM words. No words are passed (null), so vram_ must hold the upload's
    // contents before this call.
    void track(int x, int y, int w, int h) { gpu_hd_textures_track_upload(x, y, w, h, nullptr); }
    // A palette of 16 distinct colours at (kPalX, kPalY).
    void set_palette() {
        // Red is 3 + i and blue is i, so entry 15 is red 18, blue 15. Green and bit 15 stay 0 and
        // no entry is black, which makes all 16 colours opaque.
        for (int i = 0; i < 16; ++i) vram_[kPalY * 1024 + kPalX + i] = static_cast<uint16_t>(0x0400 * i + 3 + i);
    }

    vdz_test::TempDir dir_;
    // Must not be resized after the constructor, since the session works through the bound pointer
    // to its data.
    std::vector<uint16_t> vram_;
    std::string message_;
};

TEST_F(HdSession, ConfigureWithoutAFolder) {
    put_upload(pack_dir(), 0, 0, 16, 64, 1, 0xFF0000FF);
    ASSERT_EQ(configure(pack_dir()), 1) << message_;
    char msg[128] = "stale";
    // An empty path is refused and leaves the running session as it was, whereas the null path
    // further down closes it and counts as success.
    EXPECT_EQ(gpu_hd_textures_configure("", 1, 0, msg, sizeof msg), 0);
    EXPECT_STREQ(msg, "Select an external texture-pack directory.");
    EXPECT_STREQ(diag().root, pack_dir().string().c_str());
    EXPECT_EQ(gpu_hd_textures_active(), 1);
    EXPECT_EQ(gpu_hd_textures_configure(nullptr, 0, 0, msg, sizeof msg), 1);
    EXPECT_STREQ(msg, "");
    EXPECT_EQ(gpu_hd_textures_active(), 0);
    EXPECT_STREQ(diag().root, "");
    EXPECT_EQ(gpu_hd_textures_reload(msg, sizeof msg), 0);
    EXPECT_STREQ(msg, "No texture-pack session is active.");
}

TEST_F(HdSession, LayoutFollowsTheFolder) {
    // Numeric PNG names in a "-texture-replacements" folder: the Beetle-style layout.
    const fs::path beetle = dir_.path() / "GAME-texture-replacements";
    fs::create_directories(beetle);
    vdz_test::write_png(beetle / vdz_test::key_file_name(0x12345678, 0x9ABCDEF0));
    ASSERT_EQ(configure(beetle), 1) << message_;
    // Format 1 stands for the Beetle-style layout, 2 for the DuckStation one.
    EXPECT_EQ(diag().format, 1);
    EXPECT_EQ(diag().replacement_count, 1u);
    // A DuckStation-layout pack gets its folders; opening its "replacements" opens the pack.
    const fs::path duck = pack_dir();
    fs::create_directories(duck);
    ASSERT_EQ(configure(duck), 1) << message_;
    EXPECT_EQ(diag().format, 2);
    EXPECT_TRUE(fs::is_directory(duck / "replacements"));
    EXPECT_TRUE(fs::is_directory(duck / "dumps"));
    put_upload(duck, 0, 0, 16, 64, 1, 0xFF0000FF);
    // The folder is opened again because the image was added after the first open. The
    // replacements folder resolves to its parent, so no second replacements folder appears inside
    // it.
    ASSERT_EQ(configure(duck / "replacements"), 1) << message_;
    EXPECT_EQ(diag().format, 2);
    EXPECT_EQ(diag().replacement_count, 1u);
    EXPECT_FALSE(fs::exists(duck / "replacements" / "replacements"));
    track(0, 0, 16, 64);
    Image img;
    EXPECT_EQ(draw_ready(img, kP4Page, 0, 63, 0, 63), 1);
    // Mode 2 is a draw answered by one replacement; a composed image reports mode 4.
    EXPECT_EQ(img.img.mode, 2);
}

TEST_F(HdSession, ANonPackFolderKeepsTheSession) {
    put_upload(pack_dir(), 0, 0, 16, 64, 1, 0xFF0000FF);
    ASSERT_EQ(configure(pack_dir()), 1) << message_;
    // A Beetle-style folder without images fails with the pack's own message.
    const fs::path bad = dir_.path() / "broken-texture-replacements";
    fs::create_directories(bad);
    EXPECT_EQ(configure(bad), 0);
    EXPECT_FALSE(message_.empty());
    // The failed open didn't replace the session, so the root is still that of the first pack.
    EXPECT_STREQ(diag().root, pack_dir().string().c_str());
}

TEST_F(HdSession, ReopeningTheSameFolderKeepsTracking) {
    put_upload(pack_dir(), 0, 0, 16, 64, 1, 0xFF0000FF);
    // The copy has the same files at another path, so the different folder is all that can make
    // the later draw lose its tracking.
    fs::copy(pack_dir(), pack_dir("other"), fs::copy_options::recursive);
    ASSERT_EQ(configure(pack_dir()), 1) << message_;
    track(0, 0, 16, 64);
    Image img;
    ASSERT_EQ(draw_ready(img, kP4Page, 0, 63, 0, 63), 1);
    char msg[128];
    ASSERT_EQ(gpu_hd_textures_reload(msg, sizeof msg), 1) << msg;
    // Answered without a new track call: reloading carried the tracked upload over.
    EXPECT_EQ(draw_ready(img, kP4Page, 0, 63, 0, 63), 1);
    ASSERT_EQ(configure(pack_dir("other")), 1) << message_;
    EXPECT_EQ(draw_once(img, kP4Page, 0, 63, 0, 63), 0);
    // The draws answered before belong to the earlier session; the counter starts again with the
    // new folder.
    EXPECT_EQ(diag().matched_draws, 0u);
}

TEST_F(HdSession, AWholeVramUploadResetsTracking) {
    put_upload(pack_dir(), 0, 0, 16, 64, 1, 0xFF0000FF);
    ASSERT_EQ(configure(pack_dir()), 1) << message_;
    track(0, 0, 16, 64);
    Image img;
    ASSERT_EQ(draw_ready(img, kP4Page, 0, 63, 0, 63), 1);
    // The words in vram_ don't change here, so the lost match comes from the reset and not from
    // different texels.
    track(0, 0, 1024, 512);
    EXPECT_EQ(draw_once(img, kP4Page, 0, 63, 0, 63), 0);
    // So does an overwrite larger than VRAM, where a smaller one only cuts what it covers.
    track(0, 0, 16, 64);
    ASSERT_EQ(draw_ready(img, kP4Page, 0, 63, 0, 63), 1);
    gpu_hd_textures_invalidate(0, 0, 2048, 1);
    EXPECT_EQ(draw_once(img, kP4Page, 0, 63, 0, 63), 0);
    // A repeated draw is answered again and again until one word of its upload is overwritten.
    track(0, 0, 16, 64);
    ASSERT_EQ(draw_ready(img, kP4Page, 0, 63, 0, 63), 1);
    ASSERT_EQ(draw_once(img, kP4Page, 0, 63, 0, 63), 1);
    // Word (3, 3) is one of the 16 x 64 = 1,024 tracked words. Losing it alone is enough to end
    // the match for the whole upload.
    gpu_hd_textures_invalidate(3, 3, 1, 1);
    EXPECT_EQ(draw_once(img, kP4Page, 0, 63, 0, 63), 0);
}

TEST_F(HdSession, TextureWindowNarrowsTheBoundsAndModeThreeIsNeverLookedUp) {
    set_palette();
    // Two words by 8 rows are 8 x 8 texels, just the area the texture window below leaves visible.
    put_upload(pack_dir(), 0, 0, 2, 8, 1, 0x00FF00FF);
    ASSERT_EQ(configure(pack_dir(), 1, 1), 1) << message_;
    track(0, 0, 2, 8);
    Image img;
    // Mask x 0x1F, offset 0: u 0..255 samples 0..7 alone, which one replacement covers.
    ASSERT_EQ(draw_ready(img, kP4Page, 0, 255, 0, 7, 0x1F), 1);
    EXPECT_EQ(img.img.mode, 2);
    EXPECT_EQ(img.img.src_w, 8u);
    // Read after draw_ready, which may have asked several times; only the difference from here on
    // is exact.
    const uint64_t queries = diag().draw_queries;
    EXPECT_EQ(draw_once(img, static_cast<uint16_t>(3u << 7), 0, 7, 0, 7), 0);
    // The mode 3 draw counts as a query but not as a match, so matched_draws still shows just the
    // answered draw.
    EXPECT_EQ(diag().draw_queries, queries + 1);
    EXPECT_EQ(diag().matched_draws, 1u);
    // Only the first draw reaches the dump folder.
    const uint64_t dumped = diag().dumped_textures;
    gpu_hd_textures_observe_draw(static_cast<uint16_t>(3u << 7), kPalX, kPalY, nullptr, 0, 0);
    const GpuHdTexelBox box{0, 0, 7, 7};
    // This box is a valid one, so the mode alone has to keep the draw out of the dumps.
    gpu_hd_textures_observe_draw(static_cast<uint16_t>(3u << 7), kPalX, kPalY, &box, 0, 0);
    EXPECT_EQ(diag().dumped_textures, dumped);
}

// Beetle-style: the words of an upload are read from VRAM, wrapping at the right edge.
TEST_F(HdSession, UploadsWrapAndTheReplacedListStaysBounded) {
    // The column wraps within its own row: c = 3 lands on column 1023 and c = 4 on column 0 of the
    // same row, not of the next.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 8; ++c) vram_[r * 1024 + (1020 + c) % 1024] = static_cast<uint16_t>(0x1111 * (c + 1) + r);
    std::vector<uint16_t> wrapped;
    // The same words in upload order, left to right and row by row. Their CRC names the file, so
    // the upload matches only if VRAM is read back with that wrap.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 8; ++c) wrapped.push_back(static_cast<uint16_t>(0x1111 * (c + 1) + r));
    const uint32_t crc = vdz_test::zlib_crc_words(wrapped.data(), wrapped.size());
    // One row short of VRAM, because an upload of the full 1024 x 512 resets tracking instead of
    // being listed.
    std::vector<uint16_t> big(1024 * 511);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint16_t>(i * 7 + 1);
    const fs::path beetle = dir_.path() / "W-texture-replacements";
    fs::create_directories(beetle);
    vdz_test::write_png(beetle / vdz_test::key_file_name(crc, HD_TEXTURE_PALETTE_INDEX));
    vdz_test::write_png(
        beetle / vdz_test::key_file_name(vdz_test::zlib_crc_words(big.data(), big.size()), HD_TEXTURE_PALETTE_INDEX));
    ASSERT_EQ(configure(beetle), 1) << message_;
    track(1020, 0, 8, 2);
    auto& list = psx::hd::current_session()->replaced_uploads;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front(), (psx::hd::UploadRect{1020, 0, 8, 2}));
    // Entries: the same words uploaded at 300 places leave the newest 256.
    for (int i = 0; i < 300; ++i) {
        // 60 columns 16 words apart and 5 rows of places 4 apart: i = 299 gives x = 960, y = 24.
        // The 8 x 2 rectangles don't overlap, nor do they touch the first upload in rows 0 and 1.
        const int x = 16 + (i % 60) * 16, y = 8 + (i / 60) * 4;
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 8; ++c) vram_[(y + r) * 1024 + x + c] = wrapped[r * 8 + c];
        track(x, y, 8, 2);
    }
    // With the wrapped upload, 301 entries were added, so the 45 oldest are gone. New entries go
    // to the back.
    EXPECT_EQ(list.size(), 256u);
    EXPECT_EQ(list.back(), (psx::hd::UploadRect{16 + (299 % 60) * 16, 8 + (299 / 60) * 4, 8, 2}));
    // Area: 1024 x 511 words beside 256 x 16 exceed 524,288 by 3,072, so the oldest 192
    // small entries go and 64 stay with it.
    std::memcpy(vram_.data(), big.data(), big.size() * 2);
    // This rectangle also covers the places of the small entries. Overlap doesn't remove them;
    // only the area limit does.
    track(0, 0, 1024, 511);
    ASSERT_EQ(list.size(), 65u);
    EXPECT_EQ(list.back(), (psx::hd::UploadRect{0, 0, 1024, 511}));
    // Reopening the folder carries the list over.
    ASSERT_EQ(gpu_hd_textures_reload(nullptr, 0), 1);
    // Looked up again instead of reusing list, since a reference into the session from before the
    // reload may no longer be valid.
    auto& kept = psx::hd::current_session()->replaced_uploads;
    ASSERT_EQ(kept.size(), 65u);
}

TEST_F(HdSession, ResidencyBlobTiesTrackingToVramAndPack) {
    std::vector<uint16_t> words(4 * 4, 0x1234);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) vram_[(100 + r) * 1024 + 200 + c] = 0x1234;
    const uint32_t crc = vdz_test::zlib_crc_words(words.data(), words.size());
    const fs::path beetle = dir_.path() / "R-texture-replacements";
    fs::create_directories(beetle);
    vdz_test::write_png(beetle / vdz_test::key_file_name(crc, HD_TEXTURE_PALETTE_INDEX));
    ASSERT_EQ(configure(beetle), 1) << message_;
    track(200, 100, 4, 4);
    void* blob = nullptr;
    size_t size = 0;
    ASSERT_EQ(gpu_hd_textures_residency_save(&blob, &size), 1);
    std::vector<uint8_t> b(static_cast<uint8_t*>(blob), static_cast<uint8_t*>(blob) + size);
    // The blob is handed over to the caller, who releases it with free; the vector keeps a copy
    // for the load calls below.
    std::free(blob);
    ASSERT_GT(b.size(), 20u);
    // Puts the value together from single bytes, lowest first, so the check doesn't depend on
    // alignment or the host's byte order.
    auto u32 = [&](size_t at) {
        return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
    };
    // The header takes 16 bytes: the tag at 0, the number 2 at 4, the CRC of all VRAM at 8 and the
    // pack's identity at 12. The pack's own data follows, with its tag at 16.
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "PHDR");
    EXPECT_EQ(u32(4), 2u);
    const uLong vram_crc =
        crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(vram_.data()), static_cast<uInt>(vram_.size() * 2));
    EXPECT_EQ(u32(8), static_cast<uint32_t>(vram_crc));
    EXPECT_EQ(u32(12), hd_texture_pack_identity(psx::hd::current_session()->beetle));
    EXPECT_EQ(std::string(b.begin() + 16, b.begin() + 20), "HDT1");

    HdTexturePack* pack = psx::hd::current_session()->beetle;
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(pack), 1u);
    gpu_hd_textures_reset_tracking();
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(pack), 0u);
    // Another VRAM image: refused, tracking untouched.
    vram_[5] ^= 1;
    EXPECT_EQ(gpu_hd_textures_residency_load(b.data(), b.size()), 0);
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(pack), 0u);
    // The second flip restores the word, so the VRAM CRC matches again and the refusals that
    // follow must have another cause.
    vram_[5] ^= 1;
    // A short or foreign header: refused.
    EXPECT_EQ(gpu_hd_textures_residency_load(b.data(), 15), 0);
    std::vector<uint8_t> foreign = b;
    // Byte 12 is the first byte of the pack identity; the tag, version and VRAM CRC stay valid.
    foreign[12] ^= 0xFF;
    EXPECT_EQ(gpu_hd_textures_residency_load(foreign.data(), foreign.size()), 0);
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(pack), 0u);
    // The unchanged blob still loads after the refusals and brings back the one tracked upload.
    EXPECT_EQ(gpu_hd_textures_residency_load(b.data(), b.size()), 1);
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(pack), 1u);
    // Another pack (one more image) has another identity.
    const fs::path other = dir_.path() / "S-texture-replacements";
    fs::copy(beetle, other);
    vdz_test::write_png(other / vdz_test::key_file_name(0x0BADF00D, HD_TEXTURE_PALETTE_INDEX));
    ASSERT_EQ(configure(other), 1) << message_;
    // The pointer is fetched again because the former pack belonged to the session that configure
    // has just replaced.
    pack = psx::hd::current_session()->beetle;
    gpu_hd_textures_reset_tracking();
    EXPECT_EQ(gpu_hd_textures_residency_load(b.data(), b.size()), 0);
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(pack), 0u);
    // A DuckStation-layout session keeps no blob.
    put_upload(pack_dir(), 0, 0, 16, 64, 1, 0xFF0000FF);
    ASSERT_EQ(configure(pack_dir()), 1) << message_;
    // blob still holds the freed pointer and size its old value at this point, so the checks below
    // show that a refusal overwrites both.
    EXPECT_EQ(gpu_hd_textures_residency_save(&blob, &size), 0);
    EXPECT_EQ(blob, nullptr);
    EXPECT_EQ(size, 0u);
}

// Two uploads side by side, each with its own 2x replacement; a gap of native texels below.
TEST_F(HdSession, TwoHalvesComposeIntoOneImage) {
    // Must come before put_upload, which hashes the palette into the names.
    set_palette();
    // 8 words are 32 texels, so each replacement covers 32 x 32 texels with 64 x 64 pixels: one
    // for u 0..31, the next for u 32..63.
    put_upload(pack_dir(), 0, 0, 8, 32, 2, 0xFF0000FF);
    put_upload(pack_dir(), 8, 0, 8, 32, 2, 0x00FF00FF);
    ASSERT_EQ(configure(pack_dir()), 1) << message_;
    track(0, 0, 8, 32);
    track(8, 0, 8, 32);
    Image img;
    // Rows 32..63 have no replacement: their native texels are scaled up.
    ASSERT_EQ(draw_ready(img, kP4Page, 0, 63, 0, 63), 1);
    ASSERT_EQ(img.img.mode, 4);
    // A composed image has the top bit of key_a set.
    EXPECT_NE(img.img.key_a & 0x8000000000000000ull, 0u);
    ASSERT_EQ(img.img.width, 128);
    ASSERT_EQ(img.img.height, 128);
    EXPECT_EQ(img.img.src_w, 64u);
    EXPECT_EQ(img.img.src_h, 64u);
    // In output pixels the upper 32 texel rows are 0..63. The left replacement fills x 0..63 and
    // the right one x 64..127, so the points include both sides of the seam.
    for (int y : {0, 31, 63})
        for (int x : {0, 40, 63}) {
            const uint8_t* p = px(img.img, x, y);
            EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{255, 0, 0, 255})) << x << "," << y;
            const uint8_t* q = px(img.img, x + 64, y);
            EXPECT_EQ((std::vector<int>{q[0], q[1], q[2], q[3]}), (std::vector<int>{0, 255, 0, 255})) << x << "," << y;
        }
    // Output (2k+1, 2j+1) of the lower half is texel (k, j): its 4-bit index through the palette.
    for (int k : {0, 5, 33, 63}) {
        const int j = 40;
        // A word holds four texels, lowest nibble first: k = 5 is word 1, shifted right by 4.
        const uint16_t word = vram_[j * 1024 + k / 4];
        const uint16_t c = vram_[kPalY * 1024 + ((word >> ((k % 4) * 4)) & 15)];
        const uint8_t* p = px(img.img, 2 * k + 1, 2 * j + 1);
        // Widens 5 bits to 8 with rounding: 31 gives 7920 / 31 = 255 and 16 gives 4095 / 31 = 132.
        EXPECT_EQ(p[0], ((c & 31) * 255 + 15) / 31);
        EXPECT_EQ(p[1], (((c >> 5) & 31) * 255 + 15) / 31);
        EXPECT_EQ(p[2], (((c >> 10) & 31) * 255 + 15) / 31);
        // Word 0 is clear, bit 15 gives 128 and the rest are opaque. set_palette makes neither 0
        // nor bit 15, so these texels all come out as 255.
        EXPECT_EQ(p[3], c == 0 ? 0 : (c & 0x8000) ? 128 : 255);
    }
    // The same draw again is one cache hit.
    const uint64_t key = img.img.key_a;
    ASSERT_EQ(draw_once(img, kP4Page, 0, 63, 0, 63), 1);
    EXPECT_EQ(img.img.key_a, key);
    EXPECT_EQ(diag().composition_builds, 1u);
    EXPECT_EQ(diag().composition_hits, 1u);
}

TEST_F(HdSession, NativeSemiTransparentBlackAndClearTexels) {
    // Columns 8..15 lie outside the replaced upload and stay native: even rows hold 0x0000, odd
    // rows 0x8000. Both are black and differ only in alpha, 0 against 128.
    for (int r = 0; r < 8; ++r)
        for (int c = 8; c < 16; ++c) vram_[r * 1024 + c] = (r % 2) ? 0x8000 : 0x0000;
    put_c16_upload(pack_dir(), 0, 0, 8, 8, 1, 0x0000FFFF);
    ASSERT_EQ(configure(pack_dir()), 1) << message_;
    track(0, 0, 8, 8);
    Image img;
    ASSERT_EQ(draw_ready(img, kC16Page, 0, 15, 0, 7), 1);
    ASSERT_EQ(img.img.mode, 4);
    const uint8_t* p = px(img.img, 3, 3);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{0, 0, 255, 255}));
    p = px(img.img, 10, 0);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{0, 0, 0, 0}));
    p = px(img.img, 10, 1);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{0, 0, 0, 128}));
}

// A 32x replacement of an 8 x 8 upload: 128 texels wide compose to 4096 x 4096 (64 MiB);
// 256 would need 8192 x 8192 and is refused.
TEST_F(HdSession, CompositionSizeIsCappedAtSixtyFourMebibytes) {
    put_c16_upload(pack_dir(), 0, 0, 8, 8, 32, 0x123456FF);
    ASSERT_EQ(configure(pack_dir()), 1) << message_;
    track(0, 0, 8, 8);
    Image img;
    ASSERT_EQ(draw_ready(img, kC16Page, 0, 127, 0, 127), 1);
    EXPECT_EQ(img.img.width, 4096);
    EXPECT_EQ(img.img.height, 4096);
    const uint8_t* p = px(img.img, 100, 100);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{0x12, 0x34, 0x56, 255}));
    gpu_hd_textures_release_image(&img.img);
    EXPECT_EQ(draw_once(img, kC16Page, 0, 255, 0, 255), 0);
    // Doubling one side is already too much: 8192 x 4096 pixels at 4 bytes are 128 MiB.
    EXPECT_EQ(draw_once(img, kC16Page, 0, 255, 0, 127), 0);
    // Neither refused draw was built; the count is still that of the 4096 x 4096 image.
    EXPECT_EQ(diag().composition_builds, 1u);
}

TEST_F(HdSession, APartialCompositionGivesWayOnceEveryPartIsDecoded) {
    set_palette();
    // Three uploads of 4 words, or 16 texels, side by side: red at u 0..15, green at 16..31, blue
    // at 32..47.
    put_upload(pack_dir(), 0, 0, 4, 16, 1, 0xFF0000FF);
    put_upload(pack_dir(), 4, 0, 4, 16, 1, 0x00FF00FF);
    put_upload(pack_dir(), 8, 0, 4, 16, 1, 0x0000FFFF);
    // Opened for dumps alone nothing is preloaded; replacements are then switched on in place
    // so that the parts decode one by one.
    ASSERT_EQ(configure(pack_dir(), 0, 1), 1) << message_;
    for (int x : {0, 4, 8}) track(x, 0, 4, 16);
    // Set directly in the session, because configuring again with replacements on would preload
    // the images.
    psx::hd::current_session()->replacements = true;
    DuckTexturePack* duck = psx::hd::current_session()->duck;
    std::vector<DuckTextureMatch> m(64);
    size_t n = 0;
    const HdTextureDrawQuery q = query(vram_, 0, 0, DUCK_TEXTURE_P4, 0, 47, 0, 15, kPalX, kPalY);
    ASSERT_EQ(duck_texture_pack_match_parts(duck, &q, 0, m.data(), m.size(), &n), 1);
    ASSERT_EQ(n, 3u);
    uint64_t late = 0;
    // Picks the blue part by where it starts: word column 8 times 4 texels is u 32. Its decode
    // isn't requested below while the other two are waited for.
    for (size_t i = 0; i < n; ++i)
        if (m[i].covered_u == 32) late = m[i].replacement;
    for (size_t i = 0; i < n; ++i)
        if (m[i].replacement != late)
            ASSERT_TRUE(settle([&] { return duck_texture_pack_request_decode(duck, m[i].replacement) == 1; }));
    Image img;
    ASSERT_EQ(draw_once(img, kP4Page, 0, 47, 0, 15), 1);
    ASSERT_EQ(img.img.mode, 4);
    const uint64_t partial = img.img.key_a;
    // At scale 1, pixel 40 is texel 40, inside the late part. Its native colour can't pass for the
    // replacement's blue, since the palette's red is at least 3, which widens to 25.
    const uint8_t* p = px(img.img, 40, 8);
    EXPECT_NE((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{0, 0, 255}));
    ASSERT_TRUE(settle([&] { return duck_texture_pack_request_decode(duck, late) == 1; }));
    ASSERT_EQ(draw_once(img, kP4Page, 0, 47, 0, 15), 1);
    // The complete image needs a new key; under the old one, a cache keyed by key_a would go on
    // showing the partial picture.
    EXPECT_NE(img.img.key_a, partial);
    p = px(img.img, 40, 8);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{0, 0, 255, 255}));
    // Asked once more to show that the cached partial composition doesn't come back.
    ASSERT_EQ(draw_once(img, kP4Page, 0, 47, 0, 15), 1);
    EXPECT_NE(img.img.key_a, partial);
}

TEST_F(HdSession, TheTwoHundredFiftySeventhCompositionEvictsTheLeastRecentlyUsed) {
    set_palette();
    put_upload(pack_dir(), 0, 0, 8, 32, 1, 0xFF0000FF);
    put_upload(pack_dir(), 8, 0, 8, 32, 1, 0x00FF00FF);
    ASSERT_EQ(configure(pack_dir()), 1) << message_;
    track(0, 0, 8, 32);
    track(8, 0, 8, 32);
    Image img;
    ASSERT_EQ(draw_ready(img, kP4Page, 0, 63, 0, 0), 1);
    const uint64_t first = img.img.key_a;
    int built = 1;
    // Texel 32 is where the second upload starts, so a box from u0 < 32 to 63 spans both and must
    // be composed. With the first draw, u0 0..7 times 32 heights gives 256 different boxes, so the
    // loop ends at u0 = 7.
    for (int u0 = 0; u0 < 32 && built < 256; ++u0)
        for (int v1 = 0; v1 < 32 && built < 256; ++v1) {
            // This box is the draw already made above and would be a hit, not a new build.
            if (u0 == 0 && v1 == 0) continue;
            ASSERT_EQ(draw_once(img, kP4Page, u0, 63, 0, v1), 1);
            ++built;
        }
    auto* s = psx::hd::current_session();
    ASSERT_EQ(s->compositions.size(), 256u);
    // Touch the first: the second built is now the oldest.
    ASSERT_EQ(draw_once(img, kP4Page, 0, 63, 0, 0), 1);
    EXPECT_EQ(img.img.key_a, first);
    // The list keeps build order and a hit doesn't move its entry: index 1 is still the second one
    // built, and the touched first stays at the front.
    const uint64_t second_key = s->compositions[1]->key;
    // u0 = 20 was never reached by the loop, so this box is new and forces an eviction.
    ASSERT_EQ(draw_once(img, kP4Page, 20, 63, 0, 5), 1);
    EXPECT_EQ(s->compositions.size(), 256u);
    for (const auto& c : s->compositions) EXPECT_NE(c->key, second_key);
    EXPECT_EQ(s->compositions.front()->key, first);
}

} // namespace

// Dumping through the GPU with the software renderer: a drawn 4-bit texture is written to
// the pack's "dumps" folder as it looks through its palette.

namespace {

// Packs a GP0 coordinate or size word: y or height in the upper half, x or width in the lower,
// masked so that a negative x can't spill into y.
uint32_t yx(int x, int y) { return static_cast<uint32_t>(y) << 16 | static_cast<uint32_t>(x & 0xFFFF); }

void upload(int x, int y, int w, int h, const std::vector<uint16_t>& px) {
    gpu_write_gp0(0xA0000000u);
    gpu_write_gp0(yx(x, y));
    gpu_write_gp0(yx(w, h));
    // Each GP0 word carries two pixels, the first in the low half. An odd count is filled up with
    // a zero pixel.
    for (size_t i = 0; i < px.size(); i += 2)
        gpu_write_gp0(px[i] | static_cast<uint32_t>(i + 1 < px.size() ? px[i + 1] : 0) << 16);
}

// Runs without the fixture: the GPU's own VRAM is used, and the upload and the draw reach the
// session through GP0 commands instead of direct calls.
TEST(HdSessionGpu, ADrawnTextureIsDumpedThroughItsPalette) {
    CPUState cpu{};
    vdz_test::reset_machine(&cpu);
    gr_set_backend(GR_BACKEND_SOFTWARE);
    gr_init(gpu_get_vram());
    vdz_test::TempDir dir;
    char msg[256] = "";
    ::testing::internal::CaptureStdout();
    // Replacements are off and dumps on, so drawing only records textures.
    ASSERT_EQ(gpu_hd_textures_configure(dir.path().c_str(), 0, 1, msg, sizeof msg), 1) << msg;
    ::testing::internal::GetCapturedStdout();

    std::vector<uint16_t> palette(16), texels(4 * 16);
    // The values run from 0x0401 to 0x7FFE at i = 15. None is 0 and none has bit 15 set, so the
    // dumped alpha is 255 throughout.
    for (int i = 0; i < 16; ++i) palette[i] = static_cast<uint16_t>(0x0842 * i + 0x0401 + (i & 1) * 0x1F);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint16_t>(i * 40503u + 0x1234);
    // Opens the drawing area to (0, 0)..(1023, 511), sets the drawing offset to 0 and clears the
    // mask settings, so the rectangle isn't clipped or moved.
    for (uint32_t w : {0xE3000000u, 0xE4000000u | (511u << 10) | 1023u, 0xE5000000u, 0xE6000000u}) gpu_write_gp0(w);
    upload(0, 480, 16, 1, palette);
    upload(64, 0, 4, 16, texels);
    gpu_write_gp0(0xE1000000u | 1u); // page at column 64, 4-bit
    // A textured rectangle of variable size, opaque and with unmodulated texels. The words after
    // it are position, palette with texture origin, and size.
    gpu_write_gp0(0x65000000u);
    gpu_write_gp0(yx(100, 100));
    // The upper half selects the palette, with its row in bits 6 and up: 480 << 6 is column 0, row
    // 480. The lower half is the texture origin (0, 0).
    gpu_write_gp0(static_cast<uint32_t>(480 << 6) << 16);
    gpu_write_gp0(yx(16, 16));
    gpu_hd_textures_set_dump_enabled(0); // writes what was drawn

    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir.path() / "dumps")) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string().rfind("texupload-P4-", 0), 0u) << files[0];
    int w = 0, h = 0, n = 0;
    uint8_t* rgba = stbi_load(files[0].c_str(), &w, &h, &n, 4);
    ASSERT_NE(rgba, nullptr);
    ASSERT_EQ(w, 16);
    ASSERT_EQ(h, 16);
    auto widen = [](uint32_t v) { return static_cast<int>((v * 255 + 15) / 31); };
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Texel (6, 2) is word 2 * 4 + 1 = 9, shifted by 8. The nibble picks the palette entry
            // the dump must show.
            const uint16_t c = palette[(texels[y * 4 + x / 4] >> (4 * (x % 4))) & 15];
            const uint8_t* p = rgba + (y * 16 + x) * 4;
            EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}),
                      (std::vector<int>{widen(c & 31), widen((c >> 5) & 31), widen((c >> 10) & 31), 255}))
                << x << "," << y;
        }
    stbi_image_free(rgba);
    // No fixture destructor closes the session here, so it's done by hand before dir is removed.
    gpu_hd_textures_configure(nullptr, 0, 0, nullptr, 0);
}

} // namespace

namespace {

// Alpha classes of composed parts: under "ST" an opaque black pixel is transparent and
// alpha 200 is semi-transparent (128 out); without it alpha 127 is transparent, 128 opaque.
TEST_F(HdSession, ComposedPartsKeepTheirAlphaClasses) {
    // Gives the second upload words of its own. This must precede the c16_name calls, which hash
    // them.
    for (int c = 8; c < 16; ++c)
        for (int r = 0; r < 8; ++r) vram_[r * 1024 + c] = static_cast<uint16_t>(0x1000 + r * 8 + c);
    // in is the pixel stored in the PNG, out the pixel expected in the composed image.
    struct Column {
        uint8_t in[4];
        uint8_t out[4];
    };
    const Column st[4] = {{{0, 0, 0, 255}, {0, 0, 0, 0}},
                          {{10, 20, 30, 200}, {10, 20, 30, 128}},
                          {{10, 20, 30, 250}, {10, 20, 30, 255}},
                          {{0, 0, 0, 0}, {0, 0, 0, 0}}};
    const Column plain[4] = {{{40, 50, 60, 127}, {0, 0, 0, 0}},
                             {{40, 50, 60, 128}, {40, 50, 60, 255}},
                             {{0, 0, 0, 255}, {0, 0, 0, 255}},
                             {{1, 2, 3, 0}, {0, 0, 0, 0}}};
    auto image = [](const Column* cols) {
        std::vector<uint8_t> rgba(8 * 8 * 4);
        // The four columns repeat across the 8-pixel image, so checking x 0..3 of each part covers
        // every class.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) std::memcpy(&rgba[(y * 8 + x) * 4], cols[x % 4].in, 4);
        return vdz_test::encode_png(8, 8, rgba);
    };
    // A flag of 1 produces the "ST" name and 0 the plain one; the hash comes from the 8 x 8 words
    // at column x.
    auto c16_name = [&](uint32_t x, uint8_t flag) {
        return name_of(
                   key(DUCK_TEXTURE_KIND_UPLOAD, DUCK_TEXTURE_C16, hash(x, 0, 8, 8), 0, 8, 8, 0, 0, 8, 8, 0, 0, flag)) +
               ".png";
    };
    fs::create_directories(pack_dir() / "replacements");
    vdz_test::write_bytes(pack_dir() / "replacements" / c16_name(0, 1), image(st));
    vdz_test::write_bytes(pack_dir() / "replacements" / c16_name(8, 0), image(plain));
    ASSERT_EQ(configure(pack_dir()), 1) << message_;
    track(0, 0, 8, 8);
    track(8, 0, 8, 8);
    const GpuHdTexelBox box{0, 0, 23, 7};
    Image img;
    // Spelled out instead of using draw_ready, which passes 0 for the argument that is 1 here.
    ASSERT_TRUE(settle([&] {
        gpu_hd_textures_release_image(&img.img);
        return gpu_hd_textures_acquire_draw(kC16Page, 0, 0, &box, 0, 1, &img.img) == 1;
    }));
    ASSERT_EQ(img.img.mode, 4);
    ASSERT_EQ(img.img.width, 24);
    for (int x = 0; x < 4; ++x) {
        const uint8_t* a = px(img.img, x, 3);
        EXPECT_EQ((std::vector<int>{a[0], a[1], a[2], a[3]}),
                  (std::vector<int>{st[x].out[0], st[x].out[1], st[x].out[2], st[x].out[3]}))
            << "ST column " << x;
        const uint8_t* b = px(img.img, 8 + x, 3);
        EXPECT_EQ((std::vector<int>{b[0], b[1], b[2], b[3]}),
                  (std::vector<int>{plain[x].out[0], plain[x].out[1], plain[x].out[2], plain[x].out[3]}))
            << "plain column " << x;
    }
}

} // namespace

namespace {

// A repeat of the last single-match draw is answered again without the pack; any change to
// the draw, VRAM or the dump switch goes back through the matcher.
TEST_F(HdSession, ARepeatedDrawIsAnsweredAgainOnlyWhileNothingChanged) {
    set_palette();
    put_upload(pack_dir(), 0, 0, 16, 64, 2, 0x0000FFFF);
    ASSERT_EQ(configure(pack_dir()), 1) << message_;
    track(0, 0, 16, 64);
    Image img;
    ASSERT_EQ(draw_ready(img, kP4Page, 0, 63, 0, 63), 1);
    const uint64_t key = img.img.key_a;
    ASSERT_EQ(draw_once(img, kP4Page, 0, 63, 0, 63), 1);
    EXPECT_EQ(img.img.key_a, key);
    EXPECT_EQ(img.img.width, 128);
    EXPECT_EQ(px(img.img, 5, 5)[2], 255);
    // Another palette row: no replacement for it.
    const GpuHdTexelBox box{0, 0, 63, 63};
    gpu_hd_textures_release_image(&img.img);
    // Row 481 holds other words than the palette hashed into the file name, so the same texels
    // find no replacement.
    EXPECT_EQ(gpu_hd_textures_acquire_draw(kP4Page, kPalX, kPalY + 1, &box, 0, 0, &img.img), 0);
    // The original draw is answered again: the miss in between didn't disturb the tracked upload.
    ASSERT_EQ(draw_once(img, kP4Page, 0, 63, 0, 63), 1);
    // Mode 3 is never matched, even right after the same box was.
    EXPECT_EQ(draw_once(img, kP4Page | 3u << 7, 0, 63, 0, 63), 0);
    ASSERT_EQ(draw_once(img, kP4Page, 0, 63, 0, 63), 1);
    // A whole-VRAM upload replaces the texels: the same draw has no replacement any more.
    for (uint16_t& w : vram_) w = static_cast<uint16_t>(w * 3 + 1);
    // w * 3 + 1 never equals w in 16 bits, because 2w + 1 is odd and can't wrap to 0. Every texel
    // and palette word has therefore changed.
    track(0, 0, 1024, 512);
    EXPECT_EQ(draw_once(img, kP4Page, 0, 63, 0, 63), 0);
}

} // namespace
