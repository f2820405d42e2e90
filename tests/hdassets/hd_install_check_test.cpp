// The texture-pack installation check: where the pack root is found, which folders target
// the game, and every replacement image decoded and measured against its name.
#include <gtest/gtest.h>

#include <string>

#include "duck_fixture.h"
#include "hdassets/hd_textures.h"
#include "image_fixture.h"

using namespace duck_test;

namespace {

// Fixture whose tests build pack folders under a temporary directory and run check() on them.
// path_ and message_ hold the results of the latest check() only, so each group of assertions must
// follow the call it is about.
class InstallCheck : public ::testing::Test {
  protected:
    // texupload-C16-...-64x64-0-0-64x64 with an image of w x h.
    static std::string c16_name(uint64_t hash = 0x0123456789ABCDEFull) {
        // The upload size and the region inside it are both 64 x 64, so a fitting image measures a
        // whole multiple of 64 each way. Varying the hash gives a second, distinct file name.
        return name_of(key(DUCK_TEXTURE_KIND_UPLOAD, DUCK_TEXTURE_C16, hash, 0, 64, 64, 0, 0, 64, 64)) + ".png";
    }
    // The default 128 x 128 image is a 2x replacement for the 64 x 64 region in the name. Calling
    // it again with another name adds an image to the same pack.
    void put_pack(const fs::path& root, int w = 128, int h = 128, const std::string& name = c16_name()) {
        fs::create_directories(root / "replacements");
        vdz_test::write_bytes(root / "replacements" / name, vdz_test::encode_flat_png(w, h, 0x336699FF));
    }
    int check(const fs::path& folder, const char* id = "ABCD-12345") {
        // Prefilled so that tests expecting an empty path after a refusal also prove the buffer
        // was cleared.
        char out[4096] = "stale";
        char msg[1024] = "";
        const int r = gpu_hd_textures_validate_install(folder.string().c_str(), id, out, sizeof out, msg, sizeof msg);
        path_ = out;
        message_ = msg;
        return r;
    }
    vdz_test::TempDir dir_;
    std::string path_, message_;
};

TEST_F(InstallCheck, AValidPackIsInstalled) {
    // Lower case and an underscore still match the id ABCD-12345.
    const fs::path pack = dir_.path() / "abcd_12345";
    put_pack(pack);
    // A 64 x 64 image is scale 1 beside the 2x one, so scales may differ between images of a pack.
    // These two make up the count in the message, without notes.txt.
    put_pack(pack, 64, 64, c16_name(0x1111));
    vdz_test::write_file(pack / "replacements" / "notes.txt", "skipped");
    ASSERT_EQ(check(pack), 1) << message_;
    EXPECT_EQ(message_, "Installed - 2 validated images; target ABCD-12345. Asset coverage depends on the pack.");
    EXPECT_EQ(path_, fs::absolute(pack).string());
    // Its "replacements" folder stands for the pack; so does a folder above it.
    ASSERT_EQ(check(pack / "replacements"), 1) << message_;
    EXPECT_EQ(path_, fs::absolute(pack).string());
    ASSERT_EQ(check(dir_.path()), 1) << message_;
    EXPECT_EQ(path_, fs::absolute(pack).string());
}

TEST_F(InstallCheck, GameIdsDecideWhichFoldersArePacks) {
    const fs::path named = dir_.path() / "packs" / "ABCD-12345";
    put_pack(named);
    const fs::path declared = dir_.path() / "packs" / "hd";
    // The folder name hd says nothing about the game; only the manifest written next makes this a
    // pack for it.
    put_pack(declared);
    vdz_test::write_file(declared / "texture-pack.toml", "game_ids = [\"abcd.12345\"]\n");
    EXPECT_EQ(check(dir_.path() / "packs"), 0);
    EXPECT_EQ(message_, "Not installed - Several compatible packs found; select the desired pack folder.");
    EXPECT_EQ(path_, "");
    // A manifest naming other games makes even a matching folder name no pack.
    vdz_test::write_file(named / "texture-pack.toml", "game_ids = [\"WXYZ-00000\"]\n");
    ASSERT_EQ(check(dir_.path() / "packs"), 1) << message_;
    EXPECT_EQ(path_, fs::absolute(declared).string());
    EXPECT_EQ(check(dir_.path() / "packs", "EFGH-1"), 0);
    EXPECT_EQ(message_,
              "Not installed - Incompatible or unidentified pack: no target for EFGH-1. Select a matching "
              "game-ID folder or a pack declaring game_ids in texture-pack.toml.");
    // An unclosed array makes the manifest unreadable, which refuses the pack even when its folder
    // is selected directly.
    vdz_test::write_file(declared / "texture-pack.toml", "game_ids = [\n");
    EXPECT_EQ(check(declared), 0);
    EXPECT_EQ(message_.rfind("Not installed - ", 0), 0u) << message_;
}

TEST_F(InstallCheck, SearchDepthIsThreeBelowTheSelection) {
    const fs::path s = dir_.path() / "s";
    // Three folders, a, b and c, lie between the selection and the pack, which is the deepest
    // place still found. The extra d below makes it four, and the same pack is missed.
    put_pack(s / "a" / "b" / "c" / "ABCD12345");
    ASSERT_EQ(check(s), 1) << message_;
    fs::rename(s / "a" / "b" / "c" / "ABCD12345", dir_.path() / "moved");
    fs::create_directories(s / "a" / "b" / "c" / "d");
    fs::rename(dir_.path() / "moved", s / "a" / "b" / "c" / "d" / "ABCD12345");
    EXPECT_EQ(check(s), 0);
    EXPECT_NE(message_.find("no target for ABCD-12345"), std::string::npos) << message_;
}

TEST_F(InstallCheck, FaultyPacksAreNotInstalled) {
    const fs::path pack = dir_.path() / "ABCD-12345";
    struct Case {
        const char* what;
        int w, h;
        std::string bytes; // non-empty: raw file content instead of a PNG
        std::string name;
        std::string message;
    };
    const Case cases[] = {
        {"empty file", 0, 0, "", c16_name(), "Not installed - Replacement image exceeds installer limits."},
        {"wrong scale", 128, 64, "", c16_name(),
         "Not installed - Replacement image has an incompatible scale: " + c16_name()},
        {"bad name", 64, 64, "", "notes.png", "Not installed - Invalid replacement filename: notes.png"},
        {"not an image", 0, 0, "garbage", c16_name(), "Not installed - Invalid image " + c16_name() + ": "},
    };
    for (const Case& c : cases) {
        // Clears the previous case's file, which would otherwise be checked along with the new
        // one.
        fs::remove_all(pack);
        fs::create_directories(pack / "replacements");
        // The width picks the branch, not the bytes: with w 0 the bytes are written as they stand,
        // so an empty string gives the zero-length file of the first case. The wrong-scale case is
        // 128 / 64 = 2 across but 64 / 64 = 1 down.
        if (c.w)
            put_pack(pack, c.w, c.h, c.name);
        else
            vdz_test::write_file(pack / "replacements" / c.name, c.bytes);
        EXPECT_EQ(check(pack), 0) << c.what;
        // Only the prefix is compared, because the invalid-image message goes on with further text
        // after the colon.
        EXPECT_EQ(message_.substr(0, c.message.size()), c.message) << c.what;
        EXPECT_EQ(path_, "") << c.what;
    }
    EXPECT_EQ(check(dir_.path() / "missing"), 0);
    EXPECT_EQ(message_, "No texture pack installed - selected folder is missing.");
    char msg[64];
    // A null path buffer of size 0 is accepted here, and the message is still filled in.
    EXPECT_EQ(gpu_hd_textures_validate_install("", "X", nullptr, 0, msg, sizeof msg), 0);
    EXPECT_STREQ(msg, "No texture pack installed");
    // No room for the path: refused, nothing written.
    fs::remove_all(pack);
    // The pack is valid again, so the short buffer is the only ground for refusal: the folder name
    // alone has 10 characters and small holds 7 plus the terminator.
    put_pack(pack);
    char small[8] = "zzzzzzz";
    char text[256];
    EXPECT_EQ(
        gpu_hd_textures_validate_install(pack.string().c_str(), "ABCD-12345", small, sizeof small, text, sizeof text),
        0);
    EXPECT_STREQ(small, "");
    EXPECT_STREQ(text, "Not installed - Selected path is too long.");
}

} // namespace
