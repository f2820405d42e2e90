// A soft patch applied to a verified ROM before launch and cached under both digests; the
// expected image, digests and checksum are worked out here with OpenSSL and zlib.
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "launcher_fixtures.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using launcher_test::GameInfo;
using launcher_test::new_model;

// Forty lower-case digits and a terminator fill the 41 bytes. Each call writes two digits and a
// zero, which the next call overwrites; the last zero ends the text.
std::string sha1_hex(const std::string& data) {
    unsigned char d[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d);
    char hex[41];
    for (int i = 0; i < 20; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
    return hex;
}

// An IPS record is a three-byte offset, a two-byte length, both with the high byte first, and then
// the data. Offset 70 with "AB" gives 00 00 46 00 02 41 42. The data must not be empty, since
// length 0 marks a run in this format.
std::string ips_record(unsigned offset, const std::string& bytes) {
    std::string r;
    r += (char)(offset >> 16);
    r += (char)(offset >> 8);
    r += (char)offset;
    r += (char)(bytes.size() >> 8);
    r += (char)bytes.size();
    return r + bytes;
}

class RomPatches : public ::testing::Test {
  protected:
    void SetUp() override {
        // The step of 7 makes all 64 bytes different, so a byte that ends up in the wrong place is
        // noticed.
        for (int i = 0; i < 64; ++i) rom_ += (char)(i * 7 + 1);
        vdz_test::write_file(rom_path_, rom_);
        // The first record lies inside the ROM; the second starts six bytes past its end, at 70
        // against a size of 64, so the image has to grow.
        patch_ = "PATCH" + ips_record(3, "xyz") + ips_record(70, "AB") + "EOF";
        vdz_test::write_file(patch_path_, patch_);
        // Applied by hand: three bytes replaced, then two past the end after a zero gap.
        patched_ = rom_;
        patched_.replace(3, 3, "xyz");
        // Bytes 64 to 69 become zero, and the two bytes after them bring the image to 72.
        patched_.resize(70, '\0');
        patched_ += "AB";
        fs::create_directory(cache_);
        rom_sha1_ = sha1_hex(rom_);
        // The list keeps a pointer into rom_sha1_, so that string must not be changed once this is
        // set.
        sha1_list_[0] = rom_sha1_.c_str();
        g_.d.rom_patch_offered = 1;
        g_.d.rom_patch_cache_dir = cache_dir_.c_str();
        g_.d.rom_sha1_list = sha1_list_;
        g_.d.rom_sha1_count = 1;
    }
    // The ROM is given to init and the patch is chosen afterwards. Tests that alter g_ do so
    // before calling this, and each call ends the life of the model before it.
    LauncherModel* model() {
        m_ = new_model();
        launcher_model_init(m_.get(), nullptr, g_.get(), rom_path_.c_str());
        launcher_model_set_rom_patch(m_.get(), patch_path_.c_str());
        return m_.get();
    }
    vdz_test::TempDir dir_;
    // Declared after dir_, so it is destroyed first, before the temporary folder goes away.
    vdz_test::ScopedCwd cwd_{dir_.path()};
    std::string rom_path_ = (dir_ / "game.sfc").string();
    std::string patch_path_ = (dir_ / "fix.ips").string();
    fs::path cache_ = dir_ / "cache";
    std::string cache_dir_ = cache_.string();
    std::string rom_, patch_, patched_, rom_sha1_;
    const char* sha1_list_[1] = {};
    GameInfo g_;
    std::unique_ptr<LauncherModel> m_;
};

TEST_F(RomPatches, APatchedImageIsCachedUnderBothDigests) {
    LauncherModel* m = model();
    // Preparing a patch refuses an unverified ROM, so nothing below would mean anything if this
    // failed.
    ASSERT_EQ(m->rom_verdict, 1) << "the ROM verifies";
    ASSERT_TRUE(launcher_model_prepare_rom_patch(m));
    // The name joins the digest of the source ROM and that of the patch file, not of the patched
    // image, and keeps the ROM's extension.
    const std::string expected_path = cache_dir_ + "/" + rom_sha1_ + "-" + sha1_hex(patch_) + ".sfc";
    EXPECT_STREQ(m->rom_patch_status, "Patch prepared and checksum-verified.");
    EXPECT_EQ(m->effective_rom_path, expected_path);
    EXPECT_EQ(vdz_test::read_file(expected_path), patched_);
    EXPECT_EQ(m->settings.patch_identity, sha1_hex(patched_));
    EXPECT_EQ(m->patched_sha1, sha1_hex(patched_));
    // Despite its name this setting holds the path of the source ROM; the path of the patched
    // image is in effective_rom_path.
    EXPECT_STREQ(m->settings.patched_rom_path, rom_path_.c_str());
    char tail[16];
    // The tail is the CRC-32 of the patched image as eight hex digits; the zero padding matters
    // when the value is small.
    std::snprintf(tail, sizeof tail, "%08x",
                  (unsigned)crc32(0, reinterpret_cast<const Bytef*>(patched_.data()), (uInt)patched_.size()));
    EXPECT_STREQ(m->settings.patch_identity_tail, tail);

    // Again: the same name, replaced in one step, and nothing else left in the cache.
    vdz_test::write_file(expected_path, "stale");
    ASSERT_TRUE(launcher_model_prepare_rom_patch(m));
    EXPECT_EQ(m->effective_rom_path, expected_path);
    EXPECT_EQ(vdz_test::read_file(expected_path), patched_);
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(cache_)) ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(RomPatches, EachFailureNamesItsStep) {
    struct Case {
        const char* name;
        bool verified;
        const char* patch;       // bytes of the patch file; null: no file
        const char* cache;       // null: the test's cache folder
        const char* patched_sha1; // the build's expectation, or null
        const char* status;
    } cases[] = {
        {"an unverified ROM", false, "", nullptr, nullptr, "The source ROM must verify before applying a patch."},
        {"no cache folder", true, "", "", nullptr, "Patch file or cache directory is unavailable."},
        {"no patch file", true, nullptr, nullptr, nullptr, "Could not read the source ROM or patch file."},
        {"a patch that is not one", true, "PATCX", nullptr, nullptr,
         "Patch rejected: wrong source, invalid data, or checksum failure."},
        {"another release", true, "", nullptr, "0123456789012345678901234567890123456789",
         "This executable was built for a different patch release."},
        {"a cache folder that is not there", true, "", "/nonexistent/cache", nullptr,
         "Could not write the patched-ROM cache."},
        {"a cache path too long", true, "", "LONG", nullptr, "The patched-ROM cache path is too long."},
    };
    // 481 characters, to which the file name adds 86: a slash, two digests of 40 with a dash
    // between them, and ".sfc". The folder does not exist either, so the status also shows that
    // the length is checked before anything is written.
    const std::string long_dir = "/" + std::string(480, 'd');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no list of digests the ROM has nothing to verify against, which gives the
        // unverified case.
        g_.d.rom_sha1_count = c.verified ? 1 : 0;
        g_.d.rom_sha1_list = c.verified ? sha1_list_ : nullptr;
        // Null selects the test's own folder, "LONG" the long path, and other text is used
        // directly, with "" meaning no folder. The string lives for the whole round because g_
        // only points to it.
        const std::string cache = !c.cache ? cache_dir_ : std::string(c.cache) == "LONG" ? long_dir : c.cache;
        g_.d.rom_patch_cache_dir = cache.c_str();
        g_.d.rom_patched_sha1 = c.patched_sha1;
        std::error_code ec;
        // The file of the round before must go, or the case without a patch file would find it.
        fs::remove(patch_path_, ec);
        // An empty text means the good patch from SetUp, so that such a case can fail only for the
        // reason it names. Other text gets "EOF" added: "PATCX" becomes a file with a proper end
        // but a wrong header.
        if (c.patch) vdz_test::write_file(patch_path_, *c.patch ? std::string(c.patch) + "EOF" : patch_);
        LauncherModel* m = model();
        EXPECT_FALSE(launcher_model_prepare_rom_patch(m));
        EXPECT_STREQ(m->rom_patch_status, c.status);
        // After a failure no path is offered, so a launch cannot pick up an image that was not
        // prepared.
        EXPECT_STREQ(m->effective_rom_path, "");
    }
    EXPECT_TRUE(fs::is_empty(cache_)) << "no temporary file is left behind";
}

TEST_F(RomPatches, WithoutAPatchTheRomGoesAsItIs) {
    LauncherModel* m = model();
    // Choosing the patch in model() has switched it on, so one toggle switches it off while its
    // path stays set.
    launcher_model_toggle_rom_patch(m);
    EXPECT_EQ(m->settings.rom_patch_enabled, 0);
    // Having nothing to apply is a success, not a failure: the source ROM is passed on and the
    // identity stays empty.
    EXPECT_TRUE(launcher_model_prepare_rom_patch(m));
    EXPECT_STREQ(m->settings.patched_rom_path, rom_path_.c_str());
    EXPECT_STREQ(m->settings.patch_identity, "");
    launcher_model_clear_rom_patch(m);
    EXPECT_STREQ(m->settings.rom_patch_path, "");
    // With the path cleared the toggle may not switch the patch on; it leaves the setting at 0 and
    // says why.
    launcher_model_toggle_rom_patch(m);
    EXPECT_EQ(m->settings.rom_patch_enabled, 0);
    EXPECT_STREQ(m->rom_patch_status, "Select a patch file first.");
}

TEST(RomPatchFiles, TheExtensionOfAPath) {
    struct Case {
        const char* path;
        const char* ext;
    } cases[] = {
        {"/roms/game.sfc", ".sfc"},     {"/roms/game", ".rom"},          {"/roms.d/game", ".rom"},
        {"C:\\roms.d\\game", ".rom"},   {"game.abcdefghijk", ".abcdefghijk"}, {"game.abcdefghijkl", ".rom"},
        {"", ".rom"},                   {"/roms/", ".rom"},             {"/roms/a.b.gba", ".gba"},
    };
    // Only a dot after the last slash or backslash counts, and the last such dot wins. An
    // extension may have twelve characters with its dot; one of thirteen is replaced by ".rom", as
    // a missing one is.
    for (const Case& c : cases) EXPECT_STREQ(lm_path_extension(c.path), c.ext) << c.path;
}

TEST(RomPatchFiles, ReadingAWholeFile) {
    vdz_test::TempDir dir;
    const std::string empty = (dir / "empty").string(), full = (dir / "full").string();
    vdz_test::write_file(empty, "");
    vdz_test::write_file(full, "abc");
    uint8_t* data = nullptr;
    // Starts at 9 so that the 0 expected below can only come from the call.
    size_t size = 9;
    ASSERT_TRUE(lm_read_whole_file(empty.c_str(), &data, &size));
    EXPECT_NE(data, nullptr) << "at least one byte is allocated";
    EXPECT_EQ(size, 0u);
    // The caller owns the buffer and releases it with free.
    std::free(data);
    ASSERT_TRUE(lm_read_whole_file(full.c_str(), &data, &size));
    // The text is built from the returned size, so the test does not depend on a closing zero.
    EXPECT_EQ(std::string((const char*)data, size), "abc");
    std::free(data);
    EXPECT_FALSE(lm_read_whole_file((dir / "missing").c_str(), &data, &size));
    EXPECT_FALSE(lm_read_whole_file(dir.path().c_str(), &data, &size)) << "a folder";
    // The pointer still held the freed buffer before the two failing calls, so null here shows
    // that a failure clears it and a later free does no harm.
    EXPECT_EQ(data, nullptr);
}

} // namespace
