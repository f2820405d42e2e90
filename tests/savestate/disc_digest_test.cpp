// Disc digests of cue sheets and single images, and the digest cache file, checked against
// Python's hashlib.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine/core/checksums.h"
#include "python_hashlib.h"
#include "savestate/replay/disc_digest.h"
#include "savestate/replay/disc_digest_cache.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using route_test::hashlib_cue_digest;
using route_test::hashlib_file_sha256;

// A linear congruential generator, so the same size and seed give the same bytes on every run.
// Each byte comes from bits 16 to 23, because the low bits of such a generator repeat quickly.
// Seed 1 first becomes 1103527590, which gives the byte 0xC6.
std::string pattern(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = char(seed >> 16);
    }
    return s;
}

// Splits at the first four tabs only and keeps the rest whole as the fifth field, the path. The
// line must hold at least four tabs.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> f;
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t tab = line.find('\t', at);
        f.push_back(line.substr(at, tab - at));
        at = tab + 1;
    }
    f.push_back(line.substr(at));
    return f;
}

// Sets access and modification time to a whole second, so the time in a cache line is known in
// advance.
void set_mtime(const fs::path& p, time_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

class DiscDigest : public ::testing::Test {
  protected:
    vdz_test::TempDir dir;
    // Only a name at this point: the file does not exist until a test hands the path to the cache
    // and something is hashed. dir must stay declared above it, since members are initialised in
    // that order.
    fs::path cache = dir / "disc_digests.tsv";
    void SetUp() override {
        // The cancel flag and the cache path are global to the process, so both are cleared before
        // and after each test.
        disc_digest_cache_cancel(0);
        disc_digest_cache_set_path(nullptr);
    }
    void TearDown() override {
        disc_digest_cache_cancel(0);
        disc_digest_cache_set_path(nullptr);
    }
    // Folds success and refusal into one string, so a single comparison covers both. The digest
    // function returns null on success and a reason otherwise; cached only selects which file
    // hasher it is given.
    std::string digest(const fs::path& p, uint8_t* kind = nullptr, bool cached = false) {
        uint8_t k = 0, d[32];
        const char* reason =
            input_route_disc_digest(p.c_str(), cached ? disc_digest_cache_sha256 : disc_digest_full_sha256, &k, d);
        if (kind) *kind = k;
        return reason ? std::string("refused: ") + reason : psx::sha256_hex(d);
    }
    std::string cached_sha(const fs::path& p) {
        uint8_t d[32];
        // The word cannot be confused with a digest, which is 64 hex digits.
        return disc_digest_cache_sha256(p.c_str(), d) ? psx::sha256_hex(d) : std::string("failed");
    }
};

TEST_F(DiscDigest, CueSheetsWithBinaryTracks) {
    vdz_test::write_file(dir / "t1.bin", pattern(300000, 1));
    vdz_test::write_file(dir / "t 2.bin", pattern(5000, 2));
    struct Case {
        const char* what;
        std::string cue;
        std::vector<std::string> tracks; // empty: refused with reason
        const char* reason;
    };
    // One character over the longest name accepted, 4095.
    const std::string long_name(4096, 'n');
    // The second sheet starts with a UTF-8 byte order mark and mixes tabs, letter case and
    // trailing blanks. Its FILES line names a WAVE file that is never created, so taking it for a
    // track line would turn the digest into a refusal.
    const std::vector<Case> cases = {
        {"one track", "FILE \"t1.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n", {"t1.bin"}, ""},
        {"FILES is no track line, lower-case type",
         "\xEF\xBB\xBFREM x\nFILES \"zz.bin\" WAVE\n\tfile \"t1.bin\"\tbinary \nFILE \"t 2.bin\" BINARY\n",
         {"t1.bin", "t 2.bin"},
         ""},
        {"a WAVE track", "FILE \"t1.bin\" WAVE\n", {}, "cue FILE line is not a quoted BINARY track"},
        {"an unquoted name", "FILE t1.bin BINARY\n", {}, "cue FILE line is not a quoted BINARY track"},
        {"words after the type", "FILE \"t1.bin\" BINARY x\n", {}, "cue FILE line is not a quoted BINARY track"},
        {"a name over 4095 characters", "FILE \"" + long_name + "\" BINARY\n", {},
         "cue FILE line is not a quoted BINARY track"},
        {"a missing track", "FILE \"nope.bin\" BINARY\n", {}, "cannot read a cue track"},
        {"no tracks", "REM nothing\n", {}, "cue sheet has no tracks"},
        {"over 1 MiB", "FILE \"t1.bin\" BINARY\n" + std::string(1048576, ' '), {}, "cannot read the cue sheet"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The mixed-case extension shows that a cue sheet is recognised whatever the case of its
        // suffix.
        const fs::path cue = dir / ("disc" + std::to_string(n++) + ".CuE");
        vdz_test::write_file(cue, c.cue);
        uint8_t kind = 0;
        // A case without tracks is a refusal, so only the reason is compared.
        if (c.tracks.empty()) {
            EXPECT_EQ(digest(cue, &kind), std::string("refused: ") + c.reason);
            continue;
        }
        std::vector<std::string> tracks;
        // The sheet names its tracks relative to its own folder, while Python gets full paths, in
        // sheet order.
        for (const std::string& t : c.tracks) tracks.push_back((dir / t).string());
        EXPECT_EQ(digest(cue, &kind), hashlib_cue_digest(cue.string(), tracks));
        EXPECT_EQ(kind, DISC_DIGEST_CUE_SHEET);
    }
}

TEST_F(DiscDigest, TrackPathsAndSingleImages) {
    // The folder and the name together pass 4095 characters though each is short enough.
    fs::path deep = dir.path();
    while (deep.string().size() < 300) deep /= "dddddddddddddddddddddddddddddd";
    fs::create_directories(deep);
    // 3900 characters pass the limit on a name, but with a folder of at least 300 the joined path
    // exceeds 4095.
    vdz_test::write_file(deep / "a.cue", "FILE \"" + std::string(3900, 'n') + "\" BINARY\n");
    EXPECT_EQ(digest(deep / "a.cue"), "refused: cue track path too long");

    // An empty path means no disc, which is reported differently from a path that cannot be read.
    EXPECT_EQ(digest(""), "refused: no disc is mounted");
    EXPECT_EQ(digest(dir / "missing.iso"), "refused: cannot read the disc image");
    vdz_test::write_file(dir / "game.iso", pattern(1u << 21, 3));
    uint8_t kind = 0;
    EXPECT_EQ(digest(dir / "game.iso", &kind), hashlib_file_sha256((dir / "game.iso").string()));
    EXPECT_EQ(kind, DISC_DIGEST_IMAGE_FILE);
}

TEST_F(DiscDigest, CacheLinesCarryFingerprintAndDigest) {
    disc_digest_cache_set_path(cache.c_str());
    // 65536 and 65537 lie exactly on and just past 64 KiB, so the fingerprint is checked on both
    // sides of that size as well as well below and above it.
    const std::vector<size_t> sizes = {1000, 65536, 65537, 200000};
    std::vector<std::string> paths;
    for (size_t size : sizes) {
        const fs::path f = dir / ("img" + std::to_string(size) + ".bin");
        vdz_test::write_file(f, pattern(size, uint32_t(size)));
        set_mtime(f, 1700000000);
        paths.push_back(f.string());
    }
    // One call gets the whole-file hashes and fingerprints of all the files from Python.
    const std::vector<route_test::FileHashes> expected = route_test::hashlib_files(paths);
    for (size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(sizes[i]);
        EXPECT_EQ(cached_sha(paths[i]), expected[i].sha256);
        const std::vector<std::string> lines = vdz_test::read_lines(cache);
        // Each new file adds exactly one line at the end, so the last line belongs to the file
        // just hashed.
        ASSERT_EQ(lines.size(), i + 1);
        const std::vector<std::string> got = fields(lines.back());
        EXPECT_EQ(got[0], std::to_string(sizes[i]));
        EXPECT_EQ(got[1], "1700000000");
        EXPECT_EQ(got[2], expected[i].fingerprint);
        EXPECT_EQ(got[3], expected[i].sha256);
        EXPECT_EQ(got[4], paths[i]);
    }
}

TEST_F(DiscDigest, TouchingAddsALineAndTheLastMatchWins) {
    disc_digest_cache_set_path(cache.c_str());
    const fs::path f = dir / "disc.bin";
    vdz_test::write_file(f, pattern(100000, 9));
    set_mtime(f, 1600000000);
    const std::string expected = hashlib_file_sha256(f.string());
    EXPECT_EQ(cached_sha(f), expected);
    ASSERT_EQ(vdz_test::read_lines(cache).size(), 1u);
    const std::string first = vdz_test::read_lines(cache)[0];
    // This counter goes up with each whole-file hash, so an unchanged value proves that the second
    // answer came from the cache.
    const uint64_t reads = disc_digest_file_reads();
    EXPECT_EQ(cached_sha(f), expected);
    EXPECT_EQ(disc_digest_file_reads(), reads) << "a matching line spares the whole hash";
    EXPECT_EQ(vdz_test::read_lines(cache).size(), 1u);

    // The contents stay the same and only the time moves on by 100 seconds. That is enough to make
    // the old line miss, and the new one is added without rewriting the first.
    set_mtime(f, 1600000100);
    EXPECT_EQ(cached_sha(f), expected);
    ASSERT_EQ(vdz_test::read_lines(cache).size(), 2u);
    EXPECT_EQ(vdz_test::read_lines(cache)[0], first);
    EXPECT_EQ(fields(vdz_test::read_lines(cache)[1])[1], "1600000100");

    // Two matching lines with different digests, among lines that do not parse.
    std::vector<std::string> f2 = fields(vdz_test::read_lines(cache)[1]);
    // Size, time and fingerprint are taken from a real line, so the lines built from them match
    // the file as it is now.
    const std::string head = f2[0] + "\t" + f2[1] + "\t" + f2[2] + "\t";
    const std::string a(64, 'a'), b(64, 'b');
    // In order: a line without fields, a match for digest a ending in CRLF, a line with a bad
    // time, a digest that is too short, a match for digest b, and a line for another path. Neither
    // a nor b is the file's true digest, so the answer shows which line was used.
    vdz_test::write_file(cache, "garbage\n" + head + a + "\t" + f.string() + "\r\n" + "12\tx\t\t\t\n" + head + "ABC" +
                                    "\t" + f.string() + "\n" + head + b + "\t" + f.string() + "\n" + head + a +
                                    "\t" + f.string() + "/other\n");
    // b is the later of the two matches, and the bad and foreign lines around it change nothing.
    EXPECT_EQ(cached_sha(f), b);
}

TEST_F(DiscDigest, ACancelledHashWritesNoLine) {
    disc_digest_cache_set_path(cache.c_str());
    const fs::path f = dir / "disc.bin";
    vdz_test::write_file(f, pattern(3u << 20, 4));
    disc_digest_cache_cancel(1);
    EXPECT_EQ(cached_sha(f), "failed");
    uint8_t d[32];
    // The plain file hash obeys the same cancel flag, not just the cached one.
    EXPECT_FALSE(sha256_file(f.c_str(), d));
    // The cache file is not even created, so no partial digest can be found by a later read.
    EXPECT_FALSE(fs::exists(cache));
    disc_digest_cache_cancel(0);
    // Once the flag is cleared the same file hashes normally and gets its line.
    EXPECT_EQ(cached_sha(f), hashlib_file_sha256(f.string()));
    EXPECT_EQ(vdz_test::read_lines(cache).size(), 1u);
}

// A tab, CR or LF in the path would write a line a later read could take for another
// file's: such paths are hashed directly, never read from or written to the cache.
TEST_F(DiscDigest, PathsWithTabOrLineBreakAreNeverCached) {
    disc_digest_cache_set_path(cache.c_str());
    const std::vector<std::string> names = {"a\tb.bin", "a\rb.bin", "a\nb.bin"};
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        const fs::path f = dir / name;
        // The seed is the special character itself (9, 13 or 10), so the three files differ in
        // content.
        vdz_test::write_file(f, pattern(70000, uint32_t(name[1])));
        set_mtime(f, 1500000000);
        paths.push_back(f.string());
    }
    const std::vector<route_test::FileHashes> expected = route_test::hashlib_files(paths);
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(i);
        // A poisoned line that would match the tab path field by field.
        const std::string poisoned = "70000\t1500000000\t" + expected[i].fingerprint + "\t" + std::string(64, 'e') +
                                     "\t" + paths[i];
        // Replaces the cache file on each round, so only the line for the current path is in it.
        vdz_test::write_file(cache, poisoned + "\n");
        // The true digest and not the run of e characters, so the planted line was not used.
        EXPECT_EQ(cached_sha(paths[i]), expected[i].sha256);
        // Compares the raw bytes, since a path with a line break in it would upset a count of
        // lines.
        EXPECT_EQ(vdz_test::read_file(cache), poisoned + "\n") << "nothing appended";
    }
}

TEST_F(DiscDigest, WithoutACachePathEveryHashIsWhole) {
    const fs::path f = dir / "disc.bin";
    vdz_test::write_file(f, pattern(4096, 5));
    // Python does its own hashing, so only the two cached_sha calls below move this counter.
    const uint64_t reads = disc_digest_file_reads();
    const std::string expected = hashlib_file_sha256(f.string());
    EXPECT_EQ(cached_sha(f), expected);
    EXPECT_EQ(cached_sha(f), expected);
    // Two calls on an unchanged file cost two whole reads, where a set cache path would have
    // spared the second.
    EXPECT_EQ(disc_digest_file_reads(), reads + 2);
    EXPECT_EQ(cached_sha(""), "failed");
    EXPECT_EQ(cached_sha(dir / "missing"), "failed");
}

} // namespace
