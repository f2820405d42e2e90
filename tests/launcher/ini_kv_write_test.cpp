// The launcher's INI writer over real files: where a key lands, what stays, line endings,
// and that a failed write leaves the old file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <ostream>
#include <string>

#include "launcher/bindings/ini_kv_write.h"
#include "support/temp_dir.h"

namespace {

// before is the file's text at the start and after the complete text expected, so bytes that
// should have stayed put are checked too.
struct WriteCase {
    const char* name;
    const char* before; // null: no file
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

// Rows fix the order of choice: a live line in the first matching section, then a commented-out
// one, then a new line, and last a new section at the end. The written line takes the caller's
// spelling, so fullscreen becomes Fullscreen. A new section is set off by one empty line, and a
// last line without a newline gets one first: "x = 1" is followed by an empty line and the header.
const WriteCase kCases[] = {
    {"live key matched ignoring case", "[KeyMap]\nfullscreen=Alt+Return\nReset = Ctrl+R\n", "KeyMap", "Fullscreen",
     "F11", "[KeyMap]\nFullscreen = F11\nReset = Ctrl+R\n"},
    {"commented-out key switched on in place", "[GamepadMap]\n# Deadzone = 10\n[Next]\n", "GamepadMap", "Deadzone",
     "25", "[GamepadMap]\nDeadzone = 25\n[Next]\n"},
    {"indented comment with other keys", "[A]\n  #\tDeadzone=10\nOther = 1\n", "A", "deadzone", "25",
     "[A]\ndeadzone = 25\nOther = 1\n"},
    {"live line wins over an earlier comment", "[A]\n#  k = 1\nk=2\n", "A", "k", "3", "[A]\n#  k = 1\nk = 3\n"},
    {"new key before the section's trailing empty lines", "[A]\nx = 1\n\n\n[B]\ny = 2\n", "A", "z", "9",
     "[A]\nx = 1\nz = 9\n\n\n[B]\ny = 2\n"},
    {"missing section after one empty line", "[A]\nx = 1", "KeyMap", "Pause", "P",
     "[A]\nx = 1\n\n[KeyMap]\nPause = P\n"},
    {"missing section after a final empty line", "[A]\nx = 1\n\n", "B", "k", "v", "[A]\nx = 1\n\n[B]\nk = v\n"},
    {"empty file", "", "KeyMap", "Pause", "P", "[KeyMap]\nPause = P\n"},
    {"missing file", nullptr, "KeyMap", "Pause", "P", "[KeyMap]\nPause = P\n"},
    {"CRLF comes back as LF", "[A]\r\nx = 1\r\ny = 2\r\n", "A", "x", "5", "[A]\nx = 5\ny = 2\n"},
    {"a longer key is another key", "[Graphics]\nFullscreenMode = 1\n", "Graphics", "Fullscreen", "0",
     "[Graphics]\nFullscreenMode = 1\nFullscreen = 0\n"},
    {"semicolon lines are not comments", "[A]\n; k = 1\n", "A", "k", "2", "[A]\n; k = 1\nk = 2\n"},
    {"only the first section of the name", "[a]\nx = 1\n[A]\nk = 1\n", "A", "k", "2", "[a]\nx = 1\nk = 2\n[A]\nk = 1\n"},
    {"header name matched whole", "[KeyMapX]\nk = 1\n", "KeyMap", "k", "2", "[KeyMapX]\nk = 1\n\n[KeyMap]\nk = 2\n"},
    {"empty section gets the key after its header", "[A]\n\n[B]\n", "A", "k", "v", "[A]\nk = v\n\n[B]\n"},
    {"null value writes an empty value", "[A]\nk = 1\n", "A", "k", nullptr, "[A]\nk = \n"},
};

// GoogleTest finds this through the argument's type. Without it a failing case would be printed as
// raw bytes, mostly pointers that say nothing.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class IniKvWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(IniKvWrite, WritesTheExpectedText) {
    const WriteCase& c = GetParam();
    vdz_test::TempDir dir;
    const auto path = dir / "config.ini";
    // With a null text no file is made, so the writer has to create it; the empty file is a
    // separate row.
    if (c.before) vdz_test::write_file(path, c.before);
    launcher_ini_kv_write(path.c_str(), c.section, c.key, c.value);
    EXPECT_EQ(vdz_test::read_file(path), c.after);
}

// GoogleTest allows letters, digits and underscores in these names, so "missing file" becomes
// missing_file. Row names must still differ after the replacement, or registration fails.
INSTANTIATE_TEST_SUITE_P(Table, IniKvWrite, testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    // isalnum is undefined for negative values, which a plain char can hold, hence the cast.
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST(IniKvWriteFailure, AFolderThatCannotBeWrittenKeepsTheOldFile) {
    vdz_test::TempDir dir;
    const auto path = dir / "config.ini";
    vdz_test::write_file(path, "[A]\nk = 1\n");
    // Folder modes do not bind root, so the failure has to be brought about in another way there.
    if (geteuid() != 0) {
        // Mode 0555 forbids new names in the folder, but the file itself stays writable. A writer
        // that changed it in place would still succeed and fail the comparison below.
        ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
        launcher_ini_kv_write(path.c_str(), "A", "k", "2");
        // Write access has to come back, or the temporary folder could not be emptied afterwards.
        chmod(dir.path().c_str(), 0755);
        EXPECT_EQ(vdz_test::read_file(path), "[A]\nk = 1\n");
    } else {
        // Root writes into any folder; a folder that is a plain file refuses it too.
        launcher_ini_kv_write((path / "config.ini").c_str(), "A", "k", "2");
        // path is treated as a folder by the call above, so creating anything under it fails and
        // its own text must be untouched.
        EXPECT_EQ(vdz_test::read_file(path), "[A]\nk = 1\n");
    }
}

TEST(IniKvWriteFailure, ReplacesTheFileThroughANewName) {
    vdz_test::TempDir dir;
    const auto path = dir / "config.ini";
    vdz_test::write_file(path, "[A]\nk = 1\n");
    struct stat before{};
    // The inode is taken before the write, as afterwards the name may belong to another file.
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    launcher_ini_kv_write(path.c_str(), "A", "k", "2");
    struct stat after{};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    // A rewrite in place keeps the inode; a rename brings a new one.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(vdz_test::read_file(path), "[A]\nk = 2\n");
}

} // namespace
