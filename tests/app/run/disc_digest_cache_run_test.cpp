// The disc digest cache through the real program on the player's path: a run writes
// "disc_digests.tsv" in the memory-card folder (beside the program) with the digest of the
// demo disc's track, and the next run of the same disc finds it there and adds nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player_tree.h"
#include "support/running_child.h"

namespace {

namespace fs = std::filesystem;

TEST(DiscDigestCacheRun, TheDemoDiscsTrackDigestIsKeptBesideTheCards) {
    PlayerTree t;
    const fs::path cache = t.tree / "disc_digests.tsv";
    const vdz_test::ChildResult first = t.run_until("tty: demo: card 1 save written: run 1\n");
    EXPECT_EQ(first.exit_status, 0) << first.out << first.err;
    ASSERT_TRUE(fs::exists(cache)) << first.out << first.err;
    const std::vector<std::string> lines = vdz_test::read_lines(cache);
    ASSERT_EQ(lines.size(), 1u) << vdz_test::read_file(cache);
    // size, mtime, fingerprint, sha256, path
    std::vector<std::string> f;
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t tab = lines[0].find('\t', at);
        ASSERT_NE(tab, std::string::npos) << lines[0];
        f.push_back(lines[0].substr(at, tab - at));
        at = tab + 1;
    }
    const fs::path track = lines[0].substr(at);
    EXPECT_EQ(track.filename(), "demo.bin");
    EXPECT_EQ(f[0], std::to_string(fs::file_size(track)));
    const vdz_test::ChildResult sha = vdz_test::run_child(
        {vdz_test::python_interpreter(), "-c",
         "import hashlib,sys; print(hashlib.sha256(open(sys.argv[1],'rb').read()).hexdigest())",
         track.string()});
    EXPECT_EQ(f[3] + "\n", sha.out) << sha.err;

    const vdz_test::ChildResult second = t.run_until("tty: demo: card 1 save written: run 2\n");
    EXPECT_EQ(second.exit_status, 0) << second.out << second.err;
    EXPECT_EQ(vdz_test::read_lines(cache), lines) << "the unchanged disc is found in the cache";
}

} // namespace
