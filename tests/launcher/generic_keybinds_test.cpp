// The generic two-player keyboard store: where its keybinds.ini lives, the file it writes,
// how it reads key names and sections, the polled button word, and files it cannot use.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/bindings/bind_stores.h"
#include "support/temp_dir.h"
#include "write_limit_child.h"

namespace {

namespace fs = std::filesystem;
using vdz_test::read_file;
using vdz_test::write_file;

// Positions in the store's button table, in the order that TableAndRanges spells out. They also
// index the records of one player.
enum { kA = 0, kB = 1, kStart = 6, kUp = 8, kL2 = 12 };

// The records belong to the store, not to a test, and outlive each one. Tests call this first to
// start from the defaults, and some call it again at the end so that their changes do not leak.
void fresh_records() {
    ostrelui_keybinds_reset_player(1);
    ostrelui_keybinds_reset_player(2);
}

// The path is built from the source folder, so the file is found whatever the working folder is,
// even while a test has changed it.
std::string golden() { return read_file(fs::path(VDZ_SOURCE_DIR) / "tests/launcher/golden/new_generic_keybinds.ini"); }

// Directory iteration has no set order, so the entries are sorted to make the list comparable.
std::vector<fs::path> folder_entries(const fs::path& dir) {
    std::vector<fs::path> out(fs::directory_iterator(dir), fs::directory_iterator{});
    std::sort(out.begin(), out.end());
    return out;
}

TEST(GenericKeybindsFile, NewFileIsWrittenBesideTheGivenPath) {
    vdz_test::TempDir dir;
    fresh_records();
    fs::create_directory(dir / "x");
    testing::internal::CaptureStdout();
    // The file name handed in is dropped and its folder kept: x/config.ini leads to
    // x/keybinds.ini.
    EXPECT_NE(ostrelui_keybinds_init((dir / "x" / "config.ini").c_str()), 0);
    const std::string wrote = (dir / "x" / "keybinds.ini").string();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Wrote " + wrote + "\n");
    EXPECT_EQ(read_file(dir / "x" / "keybinds.ini"), golden());
    testing::internal::CaptureStdout();
    // Another name in the same folder leads to the same keybinds.ini. It exists by now, so the
    // message turns from Wrote to Loaded.
    EXPECT_NE(ostrelui_keybinds_init((dir / "x" / "other.ini").c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Loaded " + wrote + "\n");
}

TEST(GenericKeybindsFile, PathsWithoutAUsableFolderMeanTheWorkingFolder) {
    vdz_test::TempDir dir;
    vdz_test::ScopedCwd cwd(dir.path());
    // The leading slash, 497 letters and the closing slash make 499 characters, two more than the
    // longest folder part shown to work below.
    const std::string long_folder = "/" + std::string(497, 'f') + "/config.ini"; // folder part of 499
    // The cast gives the null the same type as the other entries; a bare nullptr would stop the
    // list's type from being deduced.
    for (const char* path : {"config.ini", "", static_cast<const char*>(nullptr), long_folder.c_str()}) {
        // Without this the second pass would load the file of the first, and the comparison would
        // prove nothing about the path under test.
        fs::remove(dir / "keybinds.ini");
        fresh_records();
        testing::internal::CaptureStdout();
        EXPECT_NE(ostrelui_keybinds_init(path), 0);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(read_file(dir / "keybinds.ini"), golden()) << (path ? path : "null");
    }
    // A folder part of exactly 497 characters is used.
    fs::path deep = dir.path();
    // left is how many characters the folder part still lacks, its closing slash already counted.
    // deep's length + 1 + left stays 497 through the loop. Names stop at 200 characters because
    // file systems commonly allow no more than 255 in one name.
    for (size_t left = 497 - deep.string().size() - 1; left > 0;) {
        size_t part = std::min<size_t>(left - 1, 200); // each name plus its "/"
        // With left at 202 a name of 200 would leave 1, room for a slash but no name. Taking 199
        // leaves 2, which the next round fills with a slash and one letter.
        if (left - part - 1 == 1) --part;                // never leave room for an empty name
        deep /= std::string(part, 'd');
        left -= part + 1;
    }
    ASSERT_EQ(deep.string().size() + 1, 497u);
    fs::create_directories(deep);
    fresh_records();
    testing::internal::CaptureStdout();
    EXPECT_NE(ostrelui_keybinds_init((deep / "c.ini").c_str()), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fs::exists(deep / "keybinds.ini"));
}

TEST(GenericKeybindsRead, SectionsAndNames) {
    vdz_test::TempDir dir;
    const auto path = dir / "keybinds.ini";
    // Codes are USB keyboard scan codes. Enter, 40, is the default for start, so where the text
    // binds K and 40 is expected, the line was ignored: a capital in the section name, player01,
    // no section, a comment mark or an unknown button. 0 means the line was read but names no
    // usable key, which unbinds the button. The player2 rows show that one line changes one button
    // of one player: K is 14, while player 1 keeps 27 for a and player 2 keeps 29 for b.
    const struct {
        const char* text;
        int player, button, code;
    } cases[] = {
        {"[player1]\nstart = Enter\n", 1, kStart, 40},
        {"[player1]\nstart = return\n", 1, kStart, 40},
        {"[player1]\n  START =  RETURN  \r\n", 1, kStart, 40},
        {"[player1]\nstart = lalt\n", 1, kStart, 0},
        {"[player1]\nstart = Left Alt\n", 1, kStart, 226},
        {"[player1]\nstart = esc\n", 1, kStart, 41},
        {"[player1]\nstart = Mouse1\n", 1, kStart, 0},
        {"[player1]\nstart =\n", 1, kStart, 0},
        {"[Player1]\nstart = K\n", 1, kStart, 40},
        {"[player01]\nstart = K\n", 1, kStart, 40},
        {"start = K\n", 1, kStart, 40},
        {"[player2]\na = K\n", 2, kA, 14},
        {"[player2]\na = K\n", 1, kA, 27},
        {"[player2]\na = K\n", 2, kB, 29},
        {"[player1]\n#start = K\n;start = K\n", 1, kStart, 40},
        {"[player1]\nturbo = K\n", 1, kStart, 40},
    };
    for (const auto& c : cases) {
        write_file(path, c.text);
        // Puts the defaults back before each row; otherwise a code read by one row could pass for
        // the result of the next.
        fresh_records();
        testing::internal::CaptureStdout();
        EXPECT_NE(ostrelui_keybinds_init(path.c_str()), 0) << c.text;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(ostrelui_keybinds_get_button(c.player, c.button), c.code) << c.text;
        EXPECT_EQ(read_file(path), c.text); // reading never writes
    }
}

TEST(GenericKeybindsRecords, TableAndRanges) {
    fresh_records();
    EXPECT_EQ(ostrelui_keybinds_button_count(), 16);
    const char* names[16] = {"a", "b", "x", "y", "l", "r", "start", "select", "up", "down", "left", "right",
                             "l2", "r2", "l3", "r3"};
    for (int i = 0; i < 16; ++i) EXPECT_STREQ(ostrelui_keybinds_button_name(i), names[i]);
    EXPECT_STREQ(ostrelui_keybinds_button_name(16), "?");
    EXPECT_STREQ(ostrelui_keybinds_button_name(-1), "?");
    // Outside the table the answer is 0, the same value an unbound button has, so a caller cannot
    // tell the two apart.
    EXPECT_EQ(ostrelui_keybinds_get_button(1, 16), 0);
    EXPECT_EQ(ostrelui_keybinds_get_button(1, -1), 0);
    ostrelui_keybinds_set_button(2, 16, 5);
    // 513 is refused and the old key stays, which the check of records[16 + kL2] below sees as 20,
    // the default Q.
    ostrelui_keybinds_set_button(2, kL2, 513); // no mouse buttons in this store
    ostrelui_keybinds_set_button(7, kUp, 12);  // any player but 2 is player 1
    // Both players lie in one array, player 1 at 0 to 15 and player 2 from 16 on, so player 2's up
    // is at 16 + 8 = 24.
    const int32_t* records = ostrelui_keybinds_get();
    EXPECT_EQ(records[kUp], 12);
    EXPECT_EQ(records[16 + kUp], 82);
    EXPECT_EQ(records[16 + kL2], 20);
    // Player 0 counts as player 1 here too. The pointer taken earlier shows the reset value
    // without a new call, so it points at the live records and not at a copy.
    ostrelui_keybinds_reset_player(0);
    EXPECT_EQ(records[kUp], 82);
}

TEST(GenericKeybindsPoll, HeldKeysMakeTheButtonWord) {
    fresh_records();
    // One byte for each scan code, nonzero while the key is held. The reader is told no length, so
    // the array has to reach every code that can be bound.
    std::vector<uint8_t> keys(512, 0);
    keys[27] = 1; // X: button a, bit 3
    EXPECT_EQ(ostrelui_keybinds_read_player(keys.data(), 1), 8u);
    // Both players start with the same keys, so one held key gives both the same word.
    EXPECT_EQ(ostrelui_keybinds_read_player(keys.data(), 2), 8u);
    EXPECT_EQ(ostrelui_keybinds_read_player(nullptr, 1), 0u);
    // Each default key alone: B Y Select Start Up Down Left Right A X L R from bit 11 down;
    // L2, R2 (Q, E) are not reported.
    const struct {
        int scancode;
        uint32_t word;
    } cases[] = {{29, 1u << 11}, {4, 1u << 10}, {229, 1u << 9}, {40, 1u << 8}, {82, 1u << 7}, {81, 1u << 6},
                 {80, 1u << 5},  {79, 1u << 4}, {22, 1u << 2},  {6, 1u << 1},  {25, 1u << 0}, {20, 0},
                 {8, 0},         {7, 0}};
    for (const auto& c : cases) {
        std::vector<uint8_t> one(512, 0);
        one[c.scancode] = 1;
        EXPECT_EQ(ostrelui_keybinds_read_player(one.data(), 1), c.word) << c.scancode;
    }
    std::vector<uint8_t> all(512, 1);
    // All keys held fill the twelve reported bits and no more; the buttons without a bit add
    // nothing above them.
    EXPECT_EQ(ostrelui_keybinds_read_player(all.data(), 2), 0xFFFu);
    ostrelui_keybinds_set_button(2, kA, 0); // unbound: scan code 0 is never a held key
    all[0] = 1;
    // Button a is bit 3, so unbinding it takes 8 from 0xFFF and leaves 0xFF7, although entry 0 is
    // marked as held.
    EXPECT_EQ(ostrelui_keybinds_read_player(all.data(), 2), 0xFF7u);
    fresh_records();
}

// Root writes into read-only folders, so the child drops to an unprivileged user first.
template <class F> int in_unprivileged_child(F body) {
    // The child works on its own copy of the records and hands back one number through its exit
    // status, so body has 8 bits to report with. -1 means that no status came back, for instance
    // after a crash.
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // The group has to go first, since after setuid the process no longer has the right to
        // change it. 254 marks a failed drop, and no value body builds below can be mistaken for
        // it.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(254);
        // _exit leaves without running destructors or exit handlers; a normal return would let the
        // child go on with the test and delete the parent's temporary folder.
        _exit(body() & 0xFF);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(GenericKeybindsFile, FilesThatCannotBeUsedLeaveRecordsAndFiles) {
    vdz_test::TempDir top;
    const fs::path ro = top / "ro", unreadable = top / "unreadable";
    fs::create_directory(ro);
    fs::create_directory(unreadable);
    write_file(unreadable / "keybinds.ini", "[player1]\na = K\n");
    // Readable by its owner alone, so a child that has changed user meets a file that exists but
    // cannot be opened.
    fs::permissions(unreadable / "keybinds.ini", fs::perms::owner_read | fs::perms::owner_write);
    const auto rx = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                    fs::perms::others_read | fs::perms::others_exec;
    // The other user must be able to pass through the outer folders; otherwise the calls would
    // fail on the way and not at the target being tested.
    fs::permissions(top.path(), rx | fs::perms::owner_write);
    fs::permissions(unreadable, rx | fs::perms::owner_write);
    fs::permissions(ro, rx);
    fresh_records();
    // 12 is neither the default 27 nor the 14 that the unreadable file would give, so finding it
    // afterwards rules out both a reset and a load.
    ostrelui_keybinds_set_button(1, kA, 12);
    // Bits: 1 an uncreatable file refused, 2 an unreadable file refused, 4 a refused save,
    // 8 the records kept.
    const int r = in_unprivileged_child([&] {
        int code = 0;
        code |= ostrelui_keybinds_init((ro / "config.ini").c_str()) == 0 ? 1 : 0;
        code |= ostrelui_keybinds_init((unreadable / "config.ini").c_str()) == 0 ? 2 : 0;
        // save takes no path and uses the one from the last init, so this call points the store
        // back at the read-only folder.
        ostrelui_keybinds_init((ro / "config.ini").c_str());
        code |= ostrelui_keybinds_save() == 0 ? 4 : 0;
        code |= ostrelui_keybinds_get_button(1, kA) == 12 ? 8 : 0;
        return code;
    });
    fs::permissions(ro, fs::perms::owner_all);
    // 1 + 2 + 4 + 8, so all four conditions held. Another sum tells which one failed.
    EXPECT_EQ(r, 15);
    // A refused write must not leave an empty or half-written file behind either.
    EXPECT_TRUE(folder_entries(ro).empty());
    EXPECT_EQ(read_file(unreadable / "keybinds.ini"), "[player1]\na = K\n");
    EXPECT_EQ(folder_entries(unreadable), std::vector<fs::path>{unreadable / "keybinds.ini"});
    fresh_records();
}

TEST(GenericKeybindsFile, SaveReplacesTheFileThroughANewName) {
    vdz_test::TempDir dir;
    const auto path = dir / "keybinds.ini";
    fresh_records();
    testing::internal::CaptureStdout();
    ostrelui_keybinds_init((dir / "c.ini").c_str());
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    ostrelui_keybinds_set_button(2, kL2, 0);
    EXPECT_EQ(read_file(path), golden()); // set alone writes nothing
    EXPECT_NE(ostrelui_keybinds_save(), 0);
    testing::internal::GetCapturedStdout();
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    // The old file still exists while the new one is being written, so the two cannot share an
    // inode number. A different number therefore shows that a second file took over the name.
    EXPECT_NE(before.st_ino, after.st_ino);
    std::string expected = golden();
    // Both sections contain the same l2 line, so the search starts at the second header to change
    // player 2's and leave player 1's.
    const size_t second = expected.find("[player2]");
    // 12 is the length of the old line with its newline: 2 letters, 6 spaces, 3 characters for the
    // sign and key, and 1 for the line end.
    expected.replace(expected.find("l2      = Q\n", second), 12, "l2      = None\n");
    EXPECT_EQ(read_file(path), expected);
    // The file written under another name must be gone once it has taken the final one.
    EXPECT_EQ(folder_entries(dir.path()), std::vector<fs::path>{path});
    fresh_records();
}

TEST(GenericKeybindsFile, ACutSaveKeepsTheOldFile) {
    vdz_test::TempDir dir;
    const auto path = dir / "keybinds.ini";
    fresh_records();
    testing::internal::CaptureStdout();
    ostrelui_keybinds_init((dir / "c.ini").c_str());
    testing::internal::GetCapturedStdout();
    // 10 when the save reported its failure.
    const int r = launcher_test::run_with_file_size_limit(600, [&] {
        ostrelui_keybinds_set_button(1, kA, 12);
        return ostrelui_keybinds_save() == 0 ? 10 : 1;
    });
    EXPECT_EQ(r, 10);
    // The cut write went to another file, so the old text is complete and not merely shorter.
    EXPECT_EQ(read_file(path), golden());
    EXPECT_EQ(folder_entries(dir.path()), std::vector<fs::path>{path});
}

} // namespace
