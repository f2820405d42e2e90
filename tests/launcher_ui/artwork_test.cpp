// The artwork folder scan over real files: which ids and files are taken, and their order.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher_ui/cards/artwork.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Makes a file of exactly the given size. The inner block closes the stream first, so its seven
// bytes are written before resize_file sets the length. The content is no real picture, so these
// tests also show that the scan goes by name, type and size without decoding.
void touch(const fs::path& p, std::uintmax_t size = 16) {
    { std::ofstream(p) << "picture"; }
    fs::resize_file(p, size); // sparse: a 40 MiB file costs no disk
}

std::vector<std::string> names(const std::vector<fs::path>& list) {
    std::vector<std::string> out;
    for (const fs::path& p : list) out.push_back(p.filename().string());
    return out;
}

// Expected order by rank: front, back, disc, then everything else, where cover.jpeg comes before
// limit.png by path. Left out are the .bmp, the oversized file, the symbolic link and the
// directory, although the last three have picture names.
TEST(ArtworkScan, TakesPicturesByRankAndLeavesTheRestOut) {
    vdz_test::TempDir tmp;
    const fs::path root = launcher_artwork::root(tmp.path());
    const fs::path game = root / "VDZD-00042";
    fs::create_directories(game);
    for (const char* f : {"scan.bmp", "cover.jpeg", "disc1.tga", "Back.JPG", "front.png"}) touch(game / f);
    touch(game / "huge_front.png", 40u * 1024u * 1024u);
    // Exactly the largest size, which is still accepted: the limit is inclusive.
    touch(game / "limit.png", launcher_artwork::kMaxImageBytes);
    fs::create_symlink(game / "front.png", game / "alias_front.png");
    fs::create_directory(game / "folder.png");
    EXPECT_EQ(names(launcher_artwork::scan(root, "VDZD-00042")),
              (std::vector<std::string>{"front.png", "Back.JPG", "disc1.tga", "cover.jpeg", "limit.png"}));
}

// Rank is compared before the path: both front pictures lead, and C.png and z.png, which share the
// last rank, follow in path order. A missing folder gives an empty list instead of an error.
TEST(ArtworkScan, SameRankGoesByFullPath) {
    vdz_test::TempDir tmp;
    const fs::path game = tmp.path() / "artwork" / "g";
    fs::create_directories(game);
    for (const char* f : {"b_front.png", "a_front.png", "z.png", "C.png"}) touch(game / f);
    EXPECT_EQ(names(launcher_artwork::scan(tmp.path() / "artwork", "g")),
              (std::vector<std::string>{"a_front.png", "b_front.png", "C.png", "z.png"}));
    EXPECT_TRUE(launcher_artwork::scan(tmp.path() / "artwork", "missing").empty());
}

// An id becomes one folder name below the artwork root, so separators, spaces, non-ASCII bytes and
// a leading dot are refused. A trailing dot is accepted, and 64 characters is the last length that
// passes.
TEST(ArtworkScan, IdsAreOneSafeNameOfAtMost64Characters) {
    struct Case {
        std::string id;
        bool ok;
    } cases[] = {
        {"Game_01-rev.2", true},
        {std::string(64, 'a'), true},
        {std::string(65, 'a'), false},
        {"", false},
        {".x", false},
        {"..", false},
        {"a/b", false},
        {"a b", false},
        {"x.", true},
        {"\xC3\xA9", false},
    };
    vdz_test::TempDir tmp;
    for (const Case& c : cases) {
        EXPECT_EQ(launcher_artwork::id_ok(c.id.c_str()), c.ok) << c.id;
        // folder() answers a refused id with an empty path, so such an id never forms a path
        // outside the root.
        EXPECT_EQ(launcher_artwork::folder(tmp.path(), c.id.c_str()).empty(), !c.ok) << c.id;
    }
    // A refused id gives nothing even when such a folder exists.
    fs::create_directories(tmp.path() / ".x");
    touch(tmp.path() / ".x" / "front.png");
    EXPECT_TRUE(launcher_artwork::scan(tmp.path(), ".x").empty());
    // The result is normalised: the "." part is dropped.
    EXPECT_EQ(launcher_artwork::folder("/a/./b", "id"), fs::path("/a/b/id"));
}

// The root comes out the same with or without a trailing slash and with "." and ".." parts
// resolved. Rank looks at the file name only, without regard to case: "/front/x.png" gets 3
// because "front" is just its directory, and "backfront.png" gets 0 because front is tested ahead
// of back.
TEST(ArtworkScan, RootAndRank) {
    EXPECT_EQ(launcher_artwork::root("/games/gc/"), fs::path("/games/gc/artwork"));
    EXPECT_EQ(launcher_artwork::root("/games/gc"), fs::path("/games/gc/artwork"));
    EXPECT_EQ(launcher_artwork::root("/games/./gc/x/.."), fs::path("/games/gc/artwork"));
    struct Case {
        const char* path;
        int rank;
    } cases[] = {{"/a/FRONT.png", 0}, {"/a/backfront.png", 0}, {"/a/Back.jpg", 1},
                 {"/a/disc2.tga", 2}, {"/front/x.png", 3},     {"/a/cover.png", 3}};
    for (const Case& c : cases) EXPECT_EQ(launcher_artwork::rank(c.path), c.rank) << c.path;
}

} // namespace
