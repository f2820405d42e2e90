// Whole-file writes through a temporary name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "machine/core/atomic_file.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps zero bytes and line ends as they are. A file that cannot be opened reads as an
// empty string.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Counts whatever lies in the directory, so a temporary file left behind by a write raises the
// result above 1.
size_t entries(const fs::path& dir) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir)) ++n, (void)e;
    return n;
}

TEST(AtomicFile, ReplacesTheTargetWholeAndLeavesNothingElse) {
    vdz_test::TempDir dir;
    const fs::path target = dir / "shard.bin";
    std::ofstream(target) << "an older and longer content";
    // The explicit length of 9 keeps the zero byte and the five letters after it; built from the
    // bare literal, the string would end after "new".
    const std::string data("new\0bytes", 9);
    ASSERT_EQ(psx_write_file_atomically(target.c_str(), data.data(), data.size()), 1);
    EXPECT_EQ(read_all(target), data);
    EXPECT_EQ(entries(dir.path()), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u); // readable by the offline tools, like any output
    // A null pointer is accepted when the size is 0 and empties the file; with a size of 4 the
    // same pointer is refused in the next test.
    EXPECT_EQ(psx_write_file_atomically(target.c_str(), nullptr, 0), 1);
    EXPECT_EQ(read_all(target), "");
}

TEST(AtomicFile, FailuresLeaveTheTargetAsItWas) {
    vdz_test::TempDir dir;
    const fs::path target = dir / "keep.bin";
    std::ofstream(target) << "kept";
    struct Case {
        const char* what;
        std::string path;
        const void* data;
        size_t size;
    };
    const Case cases[] = {
        {"missing directory", (dir / "nowhere" / "keep.bin").string(), "x", 1},
        {"a directory as the target", dir.path().string() + "/", "x", 1},
        {"bytes promised but none given", target.string(), nullptr, 4},
        {"empty path", "", "x", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(psx_write_file_atomically(c.path.c_str(), c.data, c.size), 0) << c.what;
        // Checked after each case, because the third one names the target itself and must fail
        // before touching it.
        EXPECT_EQ(read_all(target), "kept") << c.what;
        EXPECT_EQ(entries(dir.path()), 1u) << c.what;
    }
    EXPECT_EQ(psx_write_file_atomically(nullptr, "x", 1), 0);
}

} // namespace
