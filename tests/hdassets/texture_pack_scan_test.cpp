// Opening Beetle-style packs written by the test: the two layouts, the file-name and
// Hashes.ini grammars, duplicate keys, the identity and every creation message.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "hdassets/hd_texture_pack_internal.h"
#include "pack_fixture.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using vdz_test::open_pack;
using vdz_test::TempDir;
using vdz_test::write_png;

namespace {

// Sets or clears the pack root variable for one test and puts the old value back.
class ScopedRootVariable {
  public:
    // Null and "" are different states here: null removes the variable, "" sets it to an empty
    // value.
    explicit ScopedRootVariable(const char* value) {
        // The old value is copied into a string before setenv, which may invalidate the pointer
        // getenv returned.
        if (const char* old = std::getenv(kName)) old_ = old;
        if (value) ::setenv(kName, value, 1);
        else ::unsetenv(kName);
    }
    // A variable that was not set before is removed again rather than left empty, so later tests
    // see the environment they would have seen without this one.
    ~ScopedRootVariable() {
        if (old_) ::setenv(kName, old_->c_str(), 1);
        else ::unsetenv(kName);
    }

  private:
    static constexpr const char* kName = "VAVADADIZ_HD_TEXTURE_ROOT";
    // Empty when the variable was not set at all; a variable set to "" is kept as an empty string.
    std::optional<std::string> old_;
};

// The two hashes are read only for accepted names; refused rows carry zeros.
struct NameCase {
    const char* file;
    bool accepted;
    uint32_t texture_hash;
    uint32_t palette_hash;
};

// An accepted name is two groups of 1 to 8 hex digits joined by one dash, or "index" in place of
// the second, then .png, all in any case. The accepted rows must keep different keys and every row
// must be usable as a file name, because a later test writes all of them into one folder and
// counts the keys.
const NameCase kNames[] = {
    {"1A2B3C4D-index.PNG", true, 0x1A2B3C4D, 0xFFFFFFFF},
    {"abc-0.png", true, 0xABC, 0},
    {"00001234-InDeX.png", true, 0x1234, 0xFFFFFFFF},
    {"ffffffff-FFFFFFFE.Png", true, 0xFFFFFFFF, 0xFFFFFFFE},
    {"1-2-3.png", false, 0, 0},
    {"-5.png", false, 0, 0},
    {"5-.png", false, 0, 0},
    {"123456789-1.png", false, 0, 0},
    {"1-123456789.png", false, 0, 0},
    {"a b-1.png", false, 0, 0},
    {"x.png", false, 0, 0},
    {".png", false, 0, 0},
    {"abc-1.jpg", false, 0, 0},
    {"abc-1.png.txt", false, 0, 0},
    {"abc-0x1.png", false, 0, 0},
    {"abc-indexes.png", false, 0, 0},
};

TEST(TexturePackNames, FileNamesFollowTheKeyGrammar) {
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.file);
        const auto key = psx::hdpack::parse_png_filename(c.file);
        ASSERT_EQ(key.has_value(), c.accepted);
        if (c.accepted) {
            // The texture hash is the upper half of the key and the palette hash the lower:
            // "abc-0.png" gives 0x00000ABC00000000. The hash is widened before the shift, since
            // shifting a 32-bit value by 32 is undefined.
            EXPECT_EQ(*key, uint64_t{c.texture_hash} << 32 | c.palette_hash);
        }
    }
}

TEST(TexturePackNames, OnlyAcceptedFilesCountInAPack) {
    TempDir dir;
    size_t accepted = 0;
    for (const NameCase& c : kNames) {
        write_png(dir / c.file);
        // Adds 1 for an accepted name and 0 for a refused one.
        accepted += c.accepted;
    }
    fs::create_directory(dir / "00000001-00000001.png"); // a folder with a key's name
    vdz_test::write_file(dir / "readme.txt", "not a texture");
    auto pack = open_pack(dir.path());
    ASSERT_TRUE(pack);
    HdTexturePackInfo info;
    hd_texture_pack_get_info(pack.get(), &info);
    // Neither the folder nor the text file may count, so the total equals the accepted rows.
    EXPECT_EQ(info.png_file_count, accepted);
    // Equal to the file count only because no two accepted names share a key.
    EXPECT_EQ(info.usable_keys, accepted);
    for (const NameCase& c : kNames) {
        if (!c.accepted) continue;
        HdTexturePackEntry e;
        ASSERT_EQ(hd_texture_pack_lookup(pack.get(), c.texture_hash, c.palette_hash, &e), 1) << c.file;
        EXPECT_EQ(fs::path(e.path), dir / c.file);
    }
    // Key (1, 1) exists only as the folder's name, so nothing is found. The record may be null
    // when just the result matters.
    EXPECT_EQ(hd_texture_pack_lookup(pack.get(), 1, 1, nullptr), 0);
}

TEST(TexturePackLayout, FlatRootWithIndexFile) {
    TempDir dir;
    write_png(dir / "00001234-index.png");
    auto pack = open_pack(dir.path());
    ASSERT_TRUE(pack);
    HdTexturePackInfo info;
    hd_texture_pack_get_info(pack.get(), &info);
    // The root is stored absolute and normalised, whatever form it was given in.
    EXPECT_EQ(fs::path(info.root), fs::absolute(dir.path()).lexically_normal());
    // In the flat layout the PNGs lie in the root itself, so both paths are the same.
    EXPECT_STREQ(info.root, info.replacement_dir);
    EXPECT_EQ(info.png_file_count, 1u);
    HdTexturePackEntry e;
    ASSERT_EQ(hd_texture_pack_lookup(pack.get(), 0x1234, 0xFFFFFFFF, &e), 1);
    EXPECT_EQ(e.texture_hash, 0x1234u);
    EXPECT_EQ(e.palette_hash, 0xFFFFFFFFu);
    // Without a Hashes.ini the entry has an empty name, not a null one.
    EXPECT_STREQ(e.name, "");
    EXPECT_TRUE(hd_texture_pack_has_texture(pack.get(), 0x1234));
    // The neighbouring hash shows that the whole texture hash is compared.
    EXPECT_FALSE(hd_texture_pack_has_texture(pack.get(), 0x1235));
    // Hand-worked FNV-1a 32 over FF FF FF FF 34 12 00 00.
    EXPECT_EQ(hd_texture_pack_identity(pack.get()), 0x50EC278Fu);
    // The decode cache starts with its 64 MiB budget.
    EXPECT_EQ(pack->decode.budget, 67108864u);
}

TEST(TexturePackLayout, FlatRootNamesFromTheParentsHashesIni) {
    TempDir dir;
    fs::create_directory(dir / "pack");
    write_png(dir / "pack" / "00001234-index.png");
    // The list writes the key without leading zeros while the file has them; they meet because
    // both are parsed to the key (0x1234, 0xFFFFFFFF).
    vdz_test::write_file(dir / "Hashes.ini", "1234-index = from-parent.png\n");
    {
        auto pack = open_pack(dir / "pack");
        ASSERT_TRUE(pack);
        HdTexturePackEntry e;
        ASSERT_EQ(hd_texture_pack_lookup(pack.get(), 0x1234, 0xFFFFFFFF, &e), 1);
        EXPECT_STREQ(e.name, "from-parent.png");
    }
    // A trailing separator names the same root, so the same parent.
    {
        // In std::filesystem the parent of "pack/" is "pack" itself, so unless the separator is
        // dropped the list beside the folder would not be found.
        auto pack = open_pack((dir / "pack").string() + "/");
        ASSERT_TRUE(pack);
        HdTexturePackEntry e;
        ASSERT_EQ(hd_texture_pack_lookup(pack.get(), 0x1234, 0xFFFFFFFF, &e), 1);
        EXPECT_STREQ(e.name, "from-parent.png");
    }
    // The root's own list wins.
    vdz_test::write_file(dir / "pack" / "Hashes.ini", "1234-index = own.png\n");
    auto pack = open_pack(dir / "pack");
    ASSERT_TRUE(pack);
    HdTexturePackEntry e;
    ASSERT_EQ(hd_texture_pack_lookup(pack.get(), 0x1234, 0xFFFFFFFF, &e), 1);
    EXPECT_STREQ(e.name, "own.png");
}

TEST(TexturePackLayout, FolderLayoutTakesTheOneReplacementFolder) {
    TempDir dir;
    // A root with a Hashes.ini and no numeric PNGs of its own is read as the folder layout. The
    // section line is skipped.
    vdz_test::write_file(dir / "Hashes.ini", "[textures]\n1-2=first\n");
    // The mixed case shows that the folder's suffix is compared without regard to case.
    fs::create_directory(dir / "Pack-Texture-Replacements");
    write_png(dir / "Pack-Texture-Replacements" / "00000001-00000002.png");
    {
        auto pack = open_pack(dir.path());
        ASSERT_TRUE(pack);
        HdTexturePackInfo info;
        hd_texture_pack_get_info(pack.get(), &info);
        EXPECT_EQ(fs::path(info.replacement_dir), fs::absolute(dir / "Pack-Texture-Replacements").lexically_normal());
        // Counts the names read from the list, here the single line for key (1, 2).
        EXPECT_EQ(info.named_key_count, 1u);
        HdTexturePackEntry e;
        ASSERT_EQ(hd_texture_pack_lookup(pack.get(), 1, 2, &e), 1);
        EXPECT_STREQ(e.name, "first");
    }
    // Even an empty second folder with the suffix makes the choice unclear, and the pack is
    // refused rather than one of them picked.
    fs::create_directory(dir / "b-texture-replacements");
    std::string error;
    EXPECT_FALSE(open_pack(dir.path(), &error));
    EXPECT_EQ(error, "pack root must contain exactly one *-texture-replacements directory");

    // The suffix alone is a whole name that counts.
    fs::remove(dir / "b-texture-replacements");
    fs::rename(dir / "Pack-Texture-Replacements", dir / "-TEXTURE-REPLACEMENTS");
    EXPECT_TRUE(open_pack(dir.path(), &error)) << error;
}

TEST(TexturePackLayout, CreationFailuresCarryTheirMessages) {
    TempDir dir;
    const fs::path empty = dir / "empty";
    const fs::path no_folder = dir / "no_folder";
    const fs::path bare_folder = dir / "bare_folder";
    fs::create_directories(empty);
    fs::create_directories(no_folder);
    // An empty list is enough to choose the folder layout. That is why this root fails for its
    // missing replacement folder, while the one without a list gets the more general message.
    vdz_test::write_file(no_folder / "Hashes.ini", "");
    fs::create_directories(bare_folder / "x-texture-replacements");
    vdz_test::write_file(bare_folder / "Hashes.ini", "");
    // The replacement folder is found here, but it holds no file whose name is a key.
    vdz_test::write_file(bare_folder / "x-texture-replacements" / "notes.txt", "");
    vdz_test::write_file(dir / "plain_file", "");
    const struct {
        fs::path root;
        const char* message;
    } cases[] = {
        {dir / "missing", "HD asset root is not a directory"},
        {dir / "plain_file", "HD asset root is not a directory"},
        {empty, "no numeric PNGs or Hashes.ini + replacement directory found"},
        {no_folder, "pack root must contain exactly one *-texture-replacements directory"},
        {bare_folder, "replacement directory has no numeric PNGs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root.string());
        HdTexturePack* pack = reinterpret_cast<HdTexturePack*>(&dir); // must be overwritten with null
        char err[128];
        // With no zero byte in the buffer beforehand, the string comparison can succeed only if
        // the call writes the terminator too.
        std::memset(err, 'x', sizeof err);
        EXPECT_EQ(hd_texture_pack_create(c.root.c_str(), &pack, err, sizeof err), 0);
        EXPECT_EQ(pack, nullptr);
        EXPECT_STREQ(err, c.message);
    }
    char err[64] = "x";
    // With nowhere to put a pack the call still fails cleanly and explains itself in the buffer.
    EXPECT_EQ(hd_texture_pack_create(empty.c_str(), nullptr, err, sizeof err), 0);
    EXPECT_STREQ(err, "out_pack is null");
    // No buffer, or a buffer of no size: nothing is written.
    HdTexturePack* pack = nullptr;
    EXPECT_EQ(hd_texture_pack_create(empty.c_str(), &pack, nullptr, 0), 0);
    // The buffer still holds the message from the null out_pack call, so a fresh mark is needed to
    // see whether a size of 0 leaves it alone.
    err[0] = 'x';
    EXPECT_EQ(hd_texture_pack_create(empty.c_str(), &pack, err, 0), 0);
    EXPECT_EQ(err[0], 'x');
}

TEST(TexturePackLayout, RootFromTheEnvironment) {
    TempDir dir;
    write_png(dir / "00000001-00000002.png");
    {
        // A variable set to an empty value counts as unset.
        ScopedRootVariable var("");
        HdTexturePack* pack = nullptr;
        // Too small on purpose: the message is cut to three characters so that the fourth byte can
        // be the terminator.
        char err[4];
        std::memset(err, 'x', sizeof err);
        EXPECT_EQ(hd_texture_pack_create(nullptr, &pack, err, sizeof err), 0);
        // The length is given because the literal's own zero is part of what is compared; without
        // it the string would stop after "HD ".
        EXPECT_EQ(std::string(err, 4), std::string("HD \0", 4));
        char full[128];
        // An empty root argument falls back to the variable just as a null one does.
        EXPECT_EQ(hd_texture_pack_create("", &pack, full, sizeof full), 0);
        EXPECT_STREQ(full, "HD asset root is unset (VAVADADIZ_HD_TEXTURE_ROOT)");
    }
    {
        ScopedRootVariable var(nullptr);
        char full[128];
        HdTexturePack* pack = nullptr;
        EXPECT_EQ(hd_texture_pack_create(nullptr, &pack, full, sizeof full), 0);
        EXPECT_STREQ(full, "HD asset root is unset (VAVADADIZ_HD_TEXTURE_ROOT)");
    }
    {
        ScopedRootVariable var(dir.path().c_str());
        HdTexturePack* pack = nullptr;
        char full[128];
        ASSERT_EQ(hd_texture_pack_create(nullptr, &pack, full, sizeof full), 1) << full;
        // Success leaves an empty message, so an old text in the buffer cannot be taken for an
        // error.
        EXPECT_STREQ(full, "");
        EXPECT_EQ(hd_texture_pack_lookup(pack, 1, 2, nullptr), 1);
        // This pack came straight from the create call, not from open_pack, so it has to be
        // destroyed by hand.
        hd_texture_pack_destroy(pack);
    }
    // A relative root is taken from the working directory and stored absolute.
    vdz_test::ScopedCwd cwd(dir.path().parent_path());
    auto pack = open_pack(dir.path().filename());
    ASSERT_TRUE(pack);
    HdTexturePackInfo info;
    hd_texture_pack_get_info(pack.get(), &info);
    // The root was given as the folder's bare name, so only joining it to the working directory
    // can give this path.
    EXPECT_EQ(fs::path(info.root), dir.path());
}

TEST(TexturePackEntries, DuplicateKeysMakeOneAmbiguousEntry) {
    TempDir dir;
    // "a-1" and "0000000A-00000001" are both the key (0xA, 1).
    write_png(dir / "a-1.png");
    write_png(dir / "0000000A-00000001.png", 0x40);
    auto pack = open_pack(dir.path());
    ASSERT_TRUE(pack);
    HdTexturePackInfo info;
    hd_texture_pack_get_info(pack.get(), &info);
    EXPECT_EQ(info.png_file_count, 2u);
    EXPECT_EQ(info.ambiguous_key_count, 1u);
    // The shared key is counted as ambiguous and not as usable, so two files leave no usable key.
    EXPECT_EQ(info.usable_keys, 0u);
    // The second file changes the state of the existing entry; it does not add one.
    EXPECT_EQ(pack->entries.size(), 1u);
    HdTexturePackEntry e;
    // Filled so that the zeros checked below must come from the lookup.
    std::memset(&e, 0xAB, sizeof e);
    EXPECT_EQ(hd_texture_pack_lookup(pack.get(), 0xA, 1, &e), 2);
    const HdTexturePackEntry zero{};
    EXPECT_EQ(std::memcmp(&e, &zero, sizeof e), 0);
    // The question is only whether the texture hash occurs in the pack, so an ambiguous key still
    // answers yes.
    EXPECT_TRUE(hd_texture_pack_has_texture(pack.get(), 0xA));

    // A third file carrying the key still counts one ambiguous key.
    write_png(dir / "00a-001.png");
    auto again = open_pack(dir.path());
    hd_texture_pack_get_info(again.get(), &info);
    // The file count goes on rising with each duplicate, while the ambiguous count is of keys and
    // stays at 1.
    EXPECT_EQ(info.png_file_count, 3u);
    EXPECT_EQ(info.ambiguous_key_count, 1u);
}

TEST(TexturePackEntries, HashesIniGrammar) {
    TempDir dir;
    write_png(dir / "abc-1.png");
    write_png(dir / "abc-2.png");
    // The first two lines are skipped, and "abc1" has no dash and so is no key. The last two are
    // the same key in different case, of which the later line wins.
    vdz_test::write_file(dir / "Hashes.ini", "   # a comment with leading blanks\n"
                                             "[section]\n"
                                             "abc1=no-dash.png\n"
                                             "abc-1=x.png\n"
                                             "ABC-1 = y.png\n");
    auto pack = open_pack(dir.path());
    ASSERT_TRUE(pack);
    HdTexturePackInfo info;
    hd_texture_pack_get_info(pack.get(), &info);
    // Two valid lines, but one key: the count is of keys that have a name.
    EXPECT_EQ(info.named_key_count, 1u);
    HdTexturePackEntry e;
    ASSERT_EQ(hd_texture_pack_lookup(pack.get(), 0xABC, 1, &e), 1);
    EXPECT_STREQ(e.name, "y.png");
    ASSERT_EQ(hd_texture_pack_lookup(pack.get(), 0xABC, 2, &e), 1);
    EXPECT_STREQ(e.name, "");

    // Line ends, empty values, bad keys, a second '=' and names without files.
    vdz_test::write_file(dir / "Hashes.ini", "abc-2 =  two words = 2 \r\n"
                                             "abc-1 =\n"
                                             "zzz-1 = bad.png\n"
                                             "\tdef-index\t=\tlonely.png\r\n"
                                             "no equals here\n");
    auto named = open_pack(dir.path());
    hd_texture_pack_get_info(named.get(), &info);
    // These are abc-2 and def-index, the latter counted although it has no file. An empty value
    // gives no name, and "zzz" is not hex.
    EXPECT_EQ(info.named_key_count, 2u);
    ASSERT_EQ(hd_texture_pack_lookup(named.get(), 0xABC, 2, &e), 1);
    // The line is split at its first '='; a later one belongs to the name. Blanks around the name
    // and the carriage return are trimmed, blanks inside are kept.
    EXPECT_STREQ(e.name, "two words = 2");
    ASSERT_EQ(hd_texture_pack_lookup(named.get(), 0xABC, 1, &e), 1);
    EXPECT_STREQ(e.name, "");
    // A line in the list only names a key; without a PNG there is no entry to find.
    EXPECT_EQ(hd_texture_pack_lookup(named.get(), 0xDEF, 0xFFFFFFFF, &e), 0);
}

TEST(TexturePackEntries, IdentityFollowsTheKeysAlone) {
    TempDir one, two, three;
    write_png(one / "a-1.png");
    write_png(one / "b-index.png");
    // The same two keys as in the first folder, spelled differently and written in the opposite
    // order.
    write_png(two / "0000000B-INDEX.PNG");
    write_png(two / "0000000a-00000001.png");
    write_png(three / "a-1.png");
    // Differs from the first folder in one palette hash only, 0 in place of index.
    write_png(three / "b-0.png");
    auto a = open_pack(one.path()), b = open_pack(two.path()), c = open_pack(three.path());
    ASSERT_TRUE(a && b && c);
    // Hand-worked FNV-1a 32 over keys (0xA, 1) then (0xB, 0xFFFFFFFF).
    EXPECT_EQ(hd_texture_pack_identity(a.get()), 0x201F2F71u);
    EXPECT_EQ(hd_texture_pack_identity(b.get()), 0x201F2F71u);
    EXPECT_NE(hd_texture_pack_identity(c.get()), 0x201F2F71u);
    // 0 is what a null pack gives, so a real pack should not look like one.
    EXPECT_NE(hd_texture_pack_identity(c.get()), 0u);
}

TEST(TexturePackEntries, NullArgumentsGiveTheFailureValues) {
    HdTexturePackInfo info;
    std::memset(&info, 0xAB, sizeof info);
    hd_texture_pack_get_info(nullptr, &info);
    const HdTexturePackInfo zero{};
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
    // Both arguments null must be harmless as well.
    hd_texture_pack_get_info(nullptr, nullptr);
    HdTexturePackEntry e;
    // A null pack gives -1, which keeps it apart from the 0 of a key that is not there.
    EXPECT_EQ(hd_texture_pack_lookup(nullptr, 1, 2, &e), -1);
    EXPECT_EQ(hd_texture_pack_identity(nullptr), 0u);
    EXPECT_FALSE(hd_texture_pack_has_texture(nullptr, 1));
    hd_texture_pack_destroy(nullptr);
}

// The pack reads its folder and never writes there, whatever is asked of it.
TEST(TexturePackEntries, ThePackNeverWritesIntoItsFolder) {
    TempDir dir;
    write_png(dir / "00000001-index.png");
    vdz_test::write_file(dir / "Hashes.ini", "1-index=one\n");
    // Maps each path below the folder to its size and change time, so an added, removed, resized
    // or rewritten file makes two listings differ.
    auto listing = [&] {
        std::map<std::string, std::pair<uintmax_t, int64_t>> out;
        for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
            struct stat st {};
            ::stat(e.path().c_str(), &st);
            // Folders are entered with size 0, since file_size is not meant for them. The seconds
            // are widened to 64 bits before they become nanoseconds.
            out[e.path().string()] = {e.is_regular_file() ? e.file_size() : 0,
                                      int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
        }
        return out;
    };
    const auto before = listing();
    {
        auto pack = open_pack(dir.path());
        ASSERT_TRUE(pack);
        std::vector<uint16_t> vram = vdz_test::blank_vram();
        // The results of this call and of the draw match are not checked, because here only their
        // effect on the folder matters.
        hd_texture_pack_track_upload(pack.get(), 0, 0, 16, 16, vram.data(), vram.size(), nullptr);
        HdTextureMatch m;
        hd_texture_pack_match_draw(pack.get(), 0, 0, 0, 0, 15, 0, 15, vram.data(), vram.size(), &m);
        uint8_t* blob = nullptr;
        size_t size = 0;
        ASSERT_EQ(hd_texture_pack_tracking_state_save(pack.get(), &blob, &size), 1);
        EXPECT_EQ(hd_texture_pack_tracking_state_load(pack.get(), blob, size), 1);
        std::free(blob);
    }
    // Taken after the inner block, so closing the pack is covered as well.
    EXPECT_EQ(listing(), before);
}

} // namespace
