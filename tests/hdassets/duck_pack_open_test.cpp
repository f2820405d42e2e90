// Opening DuckStation-layout packs written by the test: the root, the scan of "replacements"
// with its notes, canonical stems and duplicates, and the config.yaml options and aliases.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "hdassets/duck_texture_pack.h"
#include "hdassets/duck_texture_pack_internal.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using vdz_test::TempDir;

namespace {

// Builds small pack folders on disk, opens them through duck_texture_pack_create and compares the
// counters, joined notes and internal indexes with what the files should give. Only an unusable
// root or a missing output pointer makes opening fail here; problems inside a pack become notes
// and the pack still opens. The scan of replacement files comes before the aliases, which add
// entries after the scanned ones. Settings are read at creation, so a test that changes
// config.yaml opens a new pack.
constexpr const char* kName = "texupload-P4-00000000DEADBEEF-0123456789ABCDEF-64x256-0-0-256x256-P0-15";
constexpr const char* kPageName = "texpage-C16-0123456789ABCDEF-256x256-0-0-256x256";

// Lets unique_ptr release a pack through the library's own destroy function instead of delete.
struct PackDeleter {
    void operator()(DuckTexturePack* p) const { duck_texture_pack_destroy(p); }
};
using DuckPtr = std::unique_ptr<DuckTexturePack, PackDeleter>;

// The default content is one byte and no image, which is enough because opening a pack goes by
// file names. Binary mode keeps CRLF text and exact file sizes as written, and the temporary
// stream closes at the end of the statement, before any pack is opened.
void put(const fs::path& path, const std::string& bytes = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Takes ownership of the new pack, so the tests need no destroy call. A failed create is reported
// with its error text and gives a null owner.
DuckPtr open(const fs::path& root) {
    DuckTexturePack* pack = nullptr;
    char err[256] = "";
    EXPECT_EQ(duck_texture_pack_create(root.string().c_str(), &pack, err, sizeof err), 1) << err;
    return DuckPtr(pack);
}

DuckTexturePackInfo info(DuckTexturePack* pack) {
    DuckTexturePackInfo out;
    duck_texture_pack_get_info(pack, &out);
    return out;
}

std::string fails(const char* root) {
    // A bogus non-null pointer to start with, so the check for null proves that a failed create
    // clears the output. It is never dereferenced.
    DuckTexturePack* pack = reinterpret_cast<DuckTexturePack*>(1);
    char err[256] = "";
    EXPECT_EQ(duck_texture_pack_create(root, &pack, err, sizeof err), 0);
    EXPECT_EQ(pack, nullptr);
    return err;
}

TEST(DuckPackOpen, FatalRoots) {
    EXPECT_EQ(fails(nullptr), "texture pack root is unset");
    EXPECT_EQ(fails(""), "texture pack root is unset");
    TempDir dir;
    put(dir / "file");
    EXPECT_EQ(fails((dir / "file").string().c_str()), "texture pack root is not a directory");
    EXPECT_EQ(fails((dir / "missing").string().c_str()), "texture pack root is not a directory");
    // Eight bytes hold the seven letters of the first word and the terminator; a long message must
    // be cut and still terminated.
    char err[8] = "";
    EXPECT_EQ(duck_texture_pack_create("x", nullptr, err, sizeof err), 0);
    EXPECT_STREQ(err, "texture"); // cut to the buffer
}

// A pack without a replacements folder is valid and simply empty. The notes are then an empty
// string, not null, and the revision starts at 1.
TEST(DuckPackOpen, MissingReplacementsGivesAnEmptyPackWithoutNotes) {
    TempDir dir;
    auto pack = open(dir.path());
    const auto i = info(pack.get());
    EXPECT_EQ(i.replacements, 0u);
    EXPECT_EQ(i.notes_count, 0u);
    EXPECT_STREQ(i.notes, "");
    EXPECT_EQ(fs::path(i.root), dir.path());
    EXPECT_EQ(duck_texture_pack_revision(pack.get()), 1u);
}

TEST(DuckPackOpen, ReplacementsFolderInAnyCaseOpensItsParent) {
    TempDir dir;
    put(dir / "ReplaceMENTS" / (std::string(kName) + ".png"));
    // Joining an empty component adds a trailing separator, which leaves the path with an empty
    // last name. The folder must still be recognised, and the root and the dumps folder then
    // belong to its parent.
    auto pack = open(dir / "ReplaceMENTS" / "");
    const auto i = info(pack.get());
    EXPECT_EQ(fs::path(i.root), dir.path());
    EXPECT_EQ(i.replacements, 1u);
    EXPECT_EQ(pack->dumps_dir, (dir / "dumps").string());
}

// Four files give one replacement and two notes, so one of them is passed over in silence. The
// accepted file lies in a subfolder and has an upper-case extension, which shows that the scan
// descends and ignores extension case.
TEST(DuckPackOpen, ScanNotesAndSkips) {
    TempDir dir;
    const fs::path rep = dir / "replacements";
    put(rep / "readme.txt");
    put(rep / "texupload-notes.txt");
    put(rep / "vram-write-0123.png");
    put(rep / "sub" / (std::string(kPageName) + ".PNG"));
    auto pack = open(dir.path());
    const auto i = info(pack.get());
    EXPECT_EQ(i.replacements, 1u);
    EXPECT_EQ(i.notes_count, 2u);
    EXPECT_STREQ(i.notes, "unsupported replacement image format; invalid or unsupported replacement filename");
    ASSERT_EQ(pack->entries.size(), 1u);
    // Page textures are indexed by format in page_groups, while uploads go by format and texture
    // hash into upload_index.
    EXPECT_EQ(pack->page_groups[DUCK_TEXTURE_C16].size(), 1u);
}

TEST(DuckPackOpen, OneStemInSeveralFoldersIsOneDuplicatedReplacement) {
    TempDir dir;
    const fs::path rep = dir / "replacements";
    put(rep / "b" / (std::string(kName) + ".png"));
    // Lower-case hashes and another extension: the same canonical stem.
    put(rep / "a" / "texupload-P4-00000000deadbeef-0123456789abcdef-64x256-0-0-256x256-P0-15.webp");
    auto pack = open(dir.path());
    auto i = info(pack.get());
    EXPECT_EQ(i.replacements, 1u);
    EXPECT_EQ(i.duplicates, 1u);
    ASSERT_EQ(pack->entries.size(), 1u);
    EXPECT_TRUE(pack->entries[0].duplicate);
    // Folder b was written first, yet a wins: the choice follows the sorted path and not the order
    // in which files were created.
    EXPECT_EQ(fs::path(pack->entries[0].path).parent_path().filename(), "a"); // the first in path order
    EXPECT_EQ(pack->upload_index[DUCK_TEXTURE_P4].at(0xDEADBEEF).size(), 1u);

    // A third file for the same stem leaves both counters at 1, so duplicates counts stems that
    // have more than one file, not the surplus files.
    put(rep / "c" / (std::string(kName) + ".jpg"));
    pack = open(dir.path());
    i = info(pack.get());
    EXPECT_EQ(i.replacements, 1u);
    EXPECT_EQ(i.duplicates, 1u);
}

TEST(DuckPackOpen, NestingDeeperThanSixteenIsNoted) {
    TempDir dir;
    fs::path deep = dir / "replacements";
    // Seventeen nested folders, one past the limit. The file at the bottom is not picked up, but
    // the pack opens and the reason is kept as a note.
    for (int i = 0; i < 17; ++i) deep /= "d";
    put(deep / (std::string(kName) + ".png"));
    auto pack = open(dir.path());
    const auto i = info(pack.get());
    EXPECT_EQ(i.replacements, 0u);
    EXPECT_STREQ(i.notes, "replacement nesting exceeds 16 levels");
}

TEST(DuckPackOpen, NotesStopGrowingPastTheCapButKeepCounting) {
    TempDir dir;
    const fs::path rep = dir / "replacements";
    // 38 characters each with the separator: 54 of them pass 2,047 characters.
    for (int i = 0; i < 60; ++i) put(rep / ("texpage-" + std::to_string(i) + ".gif"));
    auto pack = open(dir.path());
    const auto i = info(pack.get());
    EXPECT_EQ(i.notes_count, 60u);
    const std::string notes = i.notes;
    // Notes are added whole and the cap is tested before adding. 53 notes take 53 * 38 - 2 = 2012
    // characters, still under the cap, so the 54th goes in and makes 2050. The text may thus
    // overshoot by less than one note, while the counter goes on to 60.
    EXPECT_GT(notes.size(), 2047u);
    EXPECT_LT(notes.size(), 2047u + 38u);
}

// config.yaml: one text and the note it leaves and the value it sets.
class DuckConfig : public ::testing::Test {
  protected:
    // Overwrites config.yaml in the fixture's folder, so a second call within one test replaces
    // the earlier text. The pack returned before keeps the settings it was opened with.
    DuckPtr with(const std::string& yaml) {
        put(dir_ / "config.yaml", yaml);
        return open(dir_.path());
    }
    static DuckTexturePackConfig config(DuckTexturePack* pack) {
        DuckTexturePackConfig c;
        duck_texture_pack_get_config(pack, &c);
        return c;
    }
    TempDir dir_;
};

// One config line with the width it must give and the notes it must leave. An empty note means the
// line raised no complaint; the refused rows expect 16, the default.
struct IntCase {
    const char* label;
    const char* line;
    uint16_t width;
    const char* note;
};
void PrintTo(const IntCase& c, std::ostream* os) { *os << c.label; }

// DuckConfig already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class DuckConfigIntegers : public DuckConfig, public ::testing::WithParamInterface<IntCase> {};

TEST_P(DuckConfigIntegers, WidthThreshold) {
    auto pack = with(GetParam().line);
    EXPECT_EQ(config(pack.get()).dump_texture_width_threshold, GetParam().width);
    EXPECT_STREQ(info(pack.get()).notes, GetParam().note);
}

// Quotes round a number are removed, and a comment after a bare number is cut off, but a quoted
// number followed by a comment is refused as a whole. 70000 does not fit the 16-bit field. A
// refused value keeps the default instead of being clamped, and a line without a colon gets the
// general syntax note because it has no option name.
INSTANTIATE_TEST_SUITE_P(
    Table, DuckConfigIntegers,
    ::testing::Values(IntCase{"comment", "DumpTextureWidthThreshold: 32 # c\n", 32, ""},
                      IntCase{"single_quotes", "DumpTextureWidthThreshold: '32'\n", 32, ""},
                      IntCase{"double_quotes_crlf", "DumpTextureWidthThreshold: \"32\"\r\n", 32, ""},
                      IntCase{"plus", "DumpTextureWidthThreshold: +32\n", 16,
                              "invalid config.yaml integer: DumpTextureWidthThreshold"},
                      IntCase{"too_big", "DumpTextureWidthThreshold: 70000\n", 16,
                              "invalid config.yaml integer: DumpTextureWidthThreshold"},
                      IntCase{"quoted_then_comment", "DumpTextureWidthThreshold: '32' # c\n", 16,
                              "invalid config.yaml integer: DumpTextureWidthThreshold"},
                      IntCase{"empty", "DumpTextureWidthThreshold:\n", 16,
                              "invalid config.yaml integer: DumpTextureWidthThreshold"},
                      IntCase{"no_colon", "DumpTextureWidthThreshold 32\n", 16, "unsupported config.yaml syntax"},
                      IntCase{"comment_line", "# DumpTextureWidthThreshold: 32\n\n", 16, ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(DuckConfig, DefaultsWithoutAFile) {
    auto pack = open(dir_.path());
    const auto c = config(pack.get());
    EXPECT_EQ(c.max_vram_write_splits, 0);
    EXPECT_EQ(c.dump_texture_height_threshold, 16);
    EXPECT_EQ(c.dump_vram_write_width_threshold, 128);
    EXPECT_EQ(c.dump_vram_write_height_threshold, 128);
    EXPECT_EQ(c.dump_vram_write_force_alpha_channel, 1);
    EXPECT_EQ(c.reduce_palette_range, 1);
    EXPECT_EQ(c.convert_copies_to_writes, 0);
    EXPECT_EQ(duck_texture_pack_linear_filter(pack.get()), 0);
    EXPECT_EQ(pack->hash_cache_capacity, 256u);
    EXPECT_EQ(pack->snapshot_budget, 64u << 20);
    EXPECT_EQ(pack->decode_budget, 64u << 20);
    DuckTexturePackConfig none;
    // Set to 9 first so that the 0 below can only have been written by the call: a null pack still
    // fills the output.
    none.max_vram_write_splits = 9;
    duck_texture_pack_get_config(nullptr, &none);
    EXPECT_EQ(none.max_vram_write_splits, 0);
}

// Boolean words are matched in any case, but a bare y is none of them, so that option keeps its
// default and leaves a note. The MB suffix is known for the hash cache limit and not for the
// replacement cache limit.
TEST_F(DuckConfig, BooleansAndLimits) {
    auto pack = with("DumpTexturePages: Yes\nReplacementScaleLinearFilter: on\nReducePaletteRange: FALSE\n"
                     "ConvertCopiesToWrites: y\nMaxHashCacheEntries: 100000\nMaxReplacementCacheVRAMUsage: 500\n"
                     "MaxHashCacheVRAMUsageMB: 2\nMaxReplacementCacheVRAMUsageMB: 1\nMaxHashCacheEntries: -1\n");
    const auto c = config(pack.get());
    EXPECT_EQ(c.dump_texture_pages, 1);
    EXPECT_EQ(c.reduce_palette_range, 0);
    EXPECT_EQ(c.convert_copies_to_writes, 0);
    EXPECT_EQ(duck_texture_pack_linear_filter(pack.get()), 1);
    // 100000 is lowered to 4096 without a note. The later -1 for the same option is refused and
    // leaves the earlier result in place.
    EXPECT_EQ(pack->hash_cache_capacity, 4096u);
    EXPECT_EQ(pack->decode_budget, 64u << 20);
    // The value counts mebibytes: 2 becomes 2 << 20 = 2097152 bytes.
    EXPECT_EQ(pack->snapshot_budget, 2u << 20);
    EXPECT_STREQ(info(pack.get()).notes,
                 "invalid config.yaml boolean: ConvertCopiesToWrites; "
                 "unsupported config.yaml option: MaxReplacementCacheVRAMUsageMB; "
                 "invalid config.yaml cache limit: MaxHashCacheEntries");
}

// Indentation has a meaning under Aliases; below an ordinary option the indented line is noted by
// its name and its value is ignored.
TEST_F(DuckConfig, IndentedLineAfterAnOptionIsANestedOption) {
    auto pack = with("DumpTexturePages: true\n  Inner: 3\n");
    EXPECT_STREQ(info(pack.get()).notes, "unsupported nested config.yaml option: Inner");
}

TEST_F(DuckConfig, OversizedLineAndOversizedFile) {
    auto pack = with("DumpTexturePages: " + std::string(5000, '1') + "\n");
    EXPECT_STREQ(info(pack.get()).notes, "oversized config.yaml line");
    std::string big = "DumpTexturePages: true\n";
    // One byte over 1 MiB refuses the whole file, so even the valid first line has no effect and
    // the option stays 0.
    big.resize(1048577, '#');
    pack = with(big);
    EXPECT_STREQ(info(pack.get()).notes, "config.yaml exceeds 1 MiB");
    EXPECT_EQ(config(pack.get()).dump_texture_pages, 0);
    // Exactly 1 MiB is accepted. The rest of the file is now one huge comment line, which leaves
    // no oversized-line note.
    big.resize(1048576);
    pack = with(big);
    EXPECT_STREQ(info(pack.get()).notes, "");
    EXPECT_EQ(config(pack.get()).dump_texture_pages, 1);
}

// Three entries result: the scanned upload, then the two accepted aliases in file order. A name
// that already has a file keeps it, without a note or a duplicate. A block value must be indented
// deeper than its key: six spaces against two pass, two against two do not. Targets that climb out
// with .., are absolute or have an unsupported extension share one note, a missing file has its
// own. The unindented DumpTexturePages line ends the alias section, so the last name is treated as
// a nested option.
TEST_F(DuckConfig, AliasesAddEntriesForFilesInsideReplacements) {
    put(dir_ / "replacements" / "art" / "logo.png");
    put(dir_ / "replacements" / (std::string(kName) + ".png"));
    auto pack = with(std::string("Aliases:\n") +
                     "  " + kPageName + ": art/logo.png\n" +                      // taken
                     "  " + kName + ": art/logo.png\n" +                          // has a file already
                     "  texpage-C16-1111111111111111-256x256-0-0-256x256: >\n" +
                     "      art/logo.png\n" +                                      // a block, deep enough
                     "  texpage-C16-2222222222222222-256x256-0-0-256x256: |-\n" +
                     "  art/logo.png\n" +                                          // not deep enough
                     "  texpage-C16-3333333333333333-256x256-0-0-256x256: ../art/logo.png\n" +
                     "  texpage-C16-4444444444444444-256x256-0-0-256x256: /etc/logo.png\n" +
                     "  texpage-C16-5555555555555555-256x256-0-0-256x256: art/logo.bmp\n" +
                     "  texpage-C16-6666666666666666-256x256-0-0-256x256: art/none.png\n" +
                     "  not-a-key: art/logo.png\n" +
                     "DumpTexturePages: true\n" +
                     "  texpage-C16-7777777777777777-256x256-0-0-256x256: art/logo.png\n");
    const auto i = info(pack.get());
    EXPECT_EQ(i.replacements, 3u);
    EXPECT_EQ(i.duplicates, 0u);
    EXPECT_STREQ(i.notes, "unsupported alias block; unsupported alias path; unsupported alias path; "
                          "unsupported alias path; alias target missing; invalid alias key; "
                          "unsupported nested config.yaml option: texpage-C16-7777777777777777-256x256-0-0-256x256");
    ASSERT_EQ(pack->entries.size(), 3u);
    EXPECT_EQ(pack->entries[1].path, (dir_ / "replacements" / "art" / "logo.png").string());
    EXPECT_EQ(pack->entries[2].key.texture_hash, 0x1111111111111111ull);
    EXPECT_EQ(pack->page_groups[DUCK_TEXTURE_C16].size(), 1u);
    // Both aliases have the same source size and region, so they share one page group and differ
    // only in the hash stored in it.
    EXPECT_EQ(pack->page_groups[DUCK_TEXTURE_C16].begin()->second.hashes.size(), 2u);
}

// The block marker is the last line, so there is no content to read. It must be noted like a
// shallow block and add no entry; logo.png alone is no texture name and does not count either.
TEST_F(DuckConfig, AliasBlockAtTheEndOfTheFile) {
    put(dir_ / "replacements" / "logo.png");
    auto pack = with(std::string("Aliases:\n  ") + kPageName + ": >\n");
    EXPECT_STREQ(info(pack.get()).notes, "unsupported alias block");
    EXPECT_EQ(info(pack.get()).replacements, 0u);
}

// Null packs are tolerated throughout: the info is cleared, destroy does nothing and the getters
// return 0. Revision 0 cannot be confused with an open pack, whose first revision is 1.
TEST(DuckPackInfo, NullArguments) {
    DuckTexturePackInfo i;
    i.replacements = 5;
    duck_texture_pack_get_info(nullptr, &i);
    EXPECT_EQ(i.replacements, 0u);
    EXPECT_EQ(i.root, nullptr);
    duck_texture_pack_get_info(nullptr, nullptr);
    duck_texture_pack_destroy(nullptr);
    EXPECT_EQ(duck_texture_pack_linear_filter(nullptr), 0);
    EXPECT_EQ(duck_texture_pack_revision(nullptr), 0u);
}

} // namespace
