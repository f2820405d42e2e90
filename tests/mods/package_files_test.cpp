// read_file and safe_archive_name: the size cap, the failures, and names that must not
// leave their package folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mods/package_files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace VAVAdadizV4;

// Runs safe_archive_name over a table of names, and read_file over temporary files, checking the
// result, the bytes and the error text. In the table a ".." in the middle passes when the path
// stays inside ("a/../b"), while names that climb out or end on a folder ("a/..", "a/") are
// refused. The length limit is tried on both sides, at 512 and 513 bytes.
TEST(PackageFiles, SafeArchiveName) {
    using namespace std::string_literals;
    struct Row {
        std::string name;
        bool safe;
    };
    // The s suffix keeps the bytes after an embedded NUL; a plain literal would be cut there and
    // test another name.
    const Row rows[] = {
        {"a/b.bin", true},
        {"a/../b", true},
        {"./a", true},
        {"a\\..\\..\\b", true}, // backslashes past the first byte are ordinary characters
        {"a//b", true},
        {std::string(512, 'x'), true},
        {"", false},
        {"/a", false},
        {"\\a", false},
        {"C:x", false},
        {"z:", false},
        {"../a", false},
        {"a/..", false},
        {"a/b/..", false},
        {"a/../..", false},
        {".", false},
        {"./", false},
        {"a/", false},
        {"a/.", false},
        {std::string(513, 'x'), false},
        {"..\0/x"s, false},
        {"a\0b"s, false},
        {"1:x", true}, // a digit is no drive letter
    };
    for (const Row& row : rows) {
        std::string shown = row.name;
        for (char& c : shown)
            if (c == '\0') c = '@';
        EXPECT_EQ(safe_archive_name(row.name), row.safe) << '"' << shown.substr(0, 40) << "\" (" << row.name.size() << " bytes)";
    }
}

TEST(PackageFiles, ReadFileReadsTheWholeFile) {
    vdz_test::TempDir dir;
    const std::vector<std::uint8_t> bytes = {0, 1, 2, 0xff, '\r', '\n', 0x1a, 7};
    vdz_test::write_bytes(dir / "f.bin", bytes);
    // Longer than the 8 bytes in the file, so appended data or a leftover tail would show in the
    // comparison.
    std::vector<std::uint8_t> out = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    std::string error = "untouched";
    ASSERT_TRUE(read_file(dir / "f.bin", out, &error));
    EXPECT_EQ(out, bytes);
    EXPECT_EQ(error, "untouched");

    // `out` still holds the previous 8 bytes, so an empty file must clear it and still count as
    // success.
    vdz_test::write_file(dir / "empty", "");
    EXPECT_TRUE(read_file(dir / "empty", out, &error));
    EXPECT_TRUE(out.empty());
}

TEST(PackageFiles, ReadFileFailures) {
    vdz_test::TempDir dir;
    std::vector<std::uint8_t> out;
    std::string error;
    EXPECT_FALSE(read_file(dir / "absent", out, &error));
    EXPECT_EQ(error, "cannot open " + (dir / "absent").string());
    // A directory exists but is no file to read, and it is refused with the same message as an
    // absent path.
    EXPECT_FALSE(read_file(dir.path(), out, &error));
    EXPECT_EQ(error, "cannot open " + dir.path().string());
    // A FIFO with no writer: opening it for reading would wait forever.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(read_file(dir / "fifo", out, &error));
    EXPECT_EQ(error, "cannot open " + (dir / "fifo").string());
    EXPECT_FALSE(read_file(dir / "absent", out)); // no error text wanted
}

// Sparse files: the cap is tested without writing 256 MiB to the disk.
TEST(PackageFiles, ReadFileCapsAt256MiB) {
    vdz_test::TempDir dir;
    const fs::path at_cap = dir / "at_cap", over = dir / "over";
    vdz_test::write_file(at_cap, "");
    vdz_test::write_file(over, "");
    // Growing a file this way reads back as zeros. 268435456 is 256 * 1024 * 1024 and still
    // passes; one byte more is refused.
    fs::resize_file(at_cap, 268435456);
    fs::resize_file(over, 268435457);
    std::vector<std::uint8_t> out;
    std::string error;
    ASSERT_TRUE(read_file(at_cap, out, &error)) << error;
    EXPECT_EQ(out.size(), 268435456u);
    EXPECT_EQ(out.front(), 0);
    EXPECT_EQ(out.back(), 0);
    out = {};
    EXPECT_FALSE(read_file(over, out, &error));
    EXPECT_EQ(error, "archive is too large");
}

} // namespace
