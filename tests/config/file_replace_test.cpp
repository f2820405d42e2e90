// Temporary files that a writer killed mid-write left beside its target are
// removed by the next write of that same file, and nothing else is.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "config/file_replace.h"
#include "config_test_util.h"

namespace {

namespace fs = std::filesystem;
using config_test::read_file;
using config_test::TempDir;
using config_test::write_file;
using VAVAdadizV4::replace_file_atomically;

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

TEST(FileReplace, RemovesOnlyItsOwnStaleTemporaries) {
    TempDir dir;
    const fs::path target = dir / "settings.toml";
    write_file(target, "old\n");
    // What a writer killed mid-write leaves behind: mkstemp names of this file.
    write_file(dir / ".settings.toml.tmp-a1B2c3", "half a fi");
    write_file(dir / ".settings.toml.tmp-ZZZZZZ", "");
    // Not temporaries of this file, or not in mkstemp's form.
    const std::set<std::string> kept = {
        ".game.toml.tmp-a1B2c3",     ".settings.toml.tmp-a1B2c",   ".settings.toml.tmp-a1B2c34",
        ".settings.toml.tmp-a1B2c!", "settings.toml.tmp-a1B2c3",   ".settings.toml.tmp-",
        ".settings.toml.bak-a1B2c3", ".xsettings.toml.tmp-a1B2c3",
    };
    for (const std::string& n : kept) write_file(dir / n, "keep");
    // Only regular files, and no link is followed: its target stays too.
    write_file(dir / "elsewhere" / "precious", "mine");
    fs::create_symlink(dir / "elsewhere" / "precious", dir / ".settings.toml.tmp-Link00");
    fs::create_symlink(dir / "missing", dir / ".settings.toml.tmp-Dangle");
    fs::create_directory(dir / ".settings.toml.tmp-Dir000");
    ASSERT_EQ(::mkfifo((dir / ".settings.toml.tmp-Fifo00").c_str(), 0600), 0);

    std::string why;
    ASSERT_TRUE(replace_file_atomically(target, "new\n", 0644, &why)) << why;

    std::set<std::string> expected = kept;
    for (const char* n : {"settings.toml", "elsewhere", ".settings.toml.tmp-Link00", ".settings.toml.tmp-Dangle",
                          ".settings.toml.tmp-Dir000", ".settings.toml.tmp-Fifo00"})
        expected.insert(n);
    EXPECT_EQ(names_in(dir.path()), expected);
    EXPECT_EQ(read_file(target), "new\n");
    EXPECT_EQ(read_file(dir / "elsewhere" / "precious"), "mine");
}

// A temporary file that a live writer still holds is not stale.
TEST(FileReplace, KeepsATemporaryThatAWriterStillHolds) {
    TempDir dir;
    const fs::path target = dir / "game.toml";
    const fs::path live = dir / ".game.toml.tmp-Live00";
    write_file(live, "being written");
    const int fd = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

    ASSERT_TRUE(replace_file_atomically(target, "x = 1\n", 0644));
    EXPECT_TRUE(fs::exists(live));
    ::close(fd);

    // Once its writer is gone, the next write clears it.
    ASSERT_TRUE(replace_file_atomically(target, "x = 2\n", 0644));
    EXPECT_FALSE(fs::exists(live));
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"game.toml"});
}

} // namespace
