// The moderation list against moderation.ini files written and read here byte for byte;
// the unwritable folder and the cut write are made real in child processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "launcher/net/moderation_list.h"
#include "support/temp_dir.h"
#include "write_limit_child.h"

namespace {

namespace fs = std::filesystem;
using vdz_test::read_file;
using vdz_test::TempDir;
using vdz_test::write_file;

// Drives the moderation list through its C functions and compares the rows in memory and the exact
// bytes of moderation.ini. The functions take no handle, so the tests share one list per process,
// and each must load its own folder before anything else; loading replaces the rows left by an
// earlier test. Setting an entry changes the list and saves the file in the same call. This header
// is the text that a save puts ahead of the sections, so the expected files are built from it.
const std::string kHeader =
    "# Players you have chosen not to hear from, or not to meet.\n"
    "#\n"
    "# The key on the left is an opaque account id from the lobby server.\n"
    "# The name on the right is only a LABEL, so this file is readable --\n"
    "# it is never matched on, and it is whatever the player was last\n"
    "# called. Renaming does not escape this list, and nobody inherits an\n"
    "# entry by taking a name.\n"
    "#\n"
    "#   [ignored]  their chat is hidden\n"
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
    "#              pair you\n"
    "#\n"
    "# Written by the launcher; safe to edit by hand while it is closed.\n";

struct Row {
    std::string id, name;
    int level;
    bool operator==(const Row& o) const { return id == o.id && name == o.name && level == o.level; }
};
// Lets gtest print rows when a comparison fails. It has to stay in the same namespace as Row to be
// found.
std::ostream& operator<<(std::ostream& os, const Row& r) { return os << r.id << "=" << r.name << "/" << r.level; }

// Walks the list by index, in memory order, which can differ from the order in the file. The
// buffers have the full sizes, so nothing is cut here, and a level of -1 would show that the call
// did not fill it in.
std::vector<Row> rows() {
    std::vector<Row> out;
    for (int i = 0; i < ostrel_moderation_count(); ++i) {
        char id[MODERATION_ID_BYTES], name[MODERATION_NAME_BYTES];
        int level = -1;
        EXPECT_EQ(ostrel_moderation_get(i, id, sizeof id, name, sizeof name, &level), 1);
        out.push_back({id, name, level});
    }
    return out;
}

// Can be called again and again on one folder: the file is overwritten, and the load drops the
// rows of the call before.
std::vector<Row> load_text(const TempDir& dir, const std::string& text) {
    write_file(dir / "moderation.ini", text);
    ostrel_moderation_load(dir.path().c_str());
    return rows();
}

TEST(ModerationList, FirstSetWritesTheHeaderAndOneSection) {
    // Pins the length because the cut-write test relies on it to place its size limit.
    ASSERT_EQ(kHeader.size(), 561u);
    TempDir dir;
    ostrel_moderation_load(dir.path().c_str());
    EXPECT_EQ(ostrel_moderation_count(), 0);
    // Loading from an empty folder creates no file; the first set does.
    EXPECT_FALSE(fs::exists(dir / "moderation.ini"));
    EXPECT_EQ(ostrel_moderation_set("id", "name", 1), 0);
    EXPECT_EQ(read_file(dir / "moderation.ini"), kHeader + "\n[ignored]\nid = name\n");

    EXPECT_EQ(ostrel_moderation_set("b1", "Bad One", 2), 0);
    // A null name for a new id is stored as an empty one, and its line keeps the equals sign.
    EXPECT_EQ(ostrel_moderation_set("i2", nullptr, 1), 0);
    EXPECT_EQ(read_file(dir / "moderation.ini"),
              kHeader + "\n[ignored]\nid = name\ni2 = \n\n[blocked]\nb1 = Bad One\n");
    // The file reads back to the same list.
    const std::vector<Row> before = rows();
    ostrel_moderation_load(dir.path().c_str());
    // The file groups rows by level, ignored before blocked, so a reload moves i2 ahead of b1
    // although b1 was added first.
    EXPECT_EQ(rows(), (std::vector<Row>{{"id", "name", 1}, {"i2", "", 1}, {"b1", "Bad One", 2}}));
    EXPECT_EQ(before, (std::vector<Row>{{"id", "name", 1}, {"b1", "Bad One", 2}, {"i2", "", 1}}));
}

TEST(ModerationList, ReadingSectionsLinesAndKeys) {
    TempDir dir;
    // These lengths straddle the limits. A key of 39 characters is kept and one of 40 drops its
    // line, since a cut id would name another account. A name of 70 is only a label and is cut to
    // 63.
    const std::string id39(39, 'k'), id40(40, 'q'), name70(70, 'n');
    const struct {
        const char* what;
        std::string text;
        std::vector<Row> expect;
    } cases[] = {
        {"sections and trimming",
         "before = skipped\n[ignored]\n  a = Alice  \r\n\tb=Bob\n# c = comment\n; d = comment\n\n[blocked]\r\nx = X\n",
         {{"a", "Alice", 1}, {"b", "Bob", 1}, {"x", "X", 2}}},
        {"capital I selects no level", "[Ignored]\na = A\n[blocked]\nb = B\n", {{"b", "B", 2}}},
        {"text after the header selects no level", "[blocked] x\na = A\n[ignored]\nb = B\n", {{"b", "B", 1}}},
        {"header with blanks around it", "  [ignored]  \na = A\n", {{"a", "A", 1}}},
        {"no equals sign, and an empty key", "[ignored]\nabc\n= nobody\n  = nobody\n", {{"abc", "", 1}}},
        {"value keeps later equals signs", "[ignored]\na = b = c\n", {{"a", "b = c", 1}}},
        {"key lengths", "[ignored]\n" + id39 + " = ok\n" + id40 + " = skipped\n", {{id39, "ok", 1}}},
        {"long names are cut", "[blocked]\nlong = " + name70 + "\n", {{"long", std::string(63, 'n'), 2}}},
        {"duplicates are kept", "[ignored]\nd = one\n[blocked]\nd = two\n", {{"d", "one", 1}, {"d", "two", 2}}},
        // A 521-byte line is read as a 511-byte piece and the rest, each a line of its own.
        {"long lines are read in pieces", "[ignored]\n" + std::string(511, ' ') + "p = piece\n", {{"p", "piece", 1}}},
    };
    for (const auto& c : cases) EXPECT_EQ(load_text(dir, c.text), c.expect) << c.what;
    // Loaded again because the table's last case left other rows in the list.
    load_text(dir, "[ignored]\nd = one\n[blocked]\nd = two\n");
    EXPECT_EQ(ostrel_moderation_level("d"), 1) << "lookups find the first of duplicates";
}

TEST(ModerationList, TableHoldsFiveHundredTwelve) {
    TempDir dir;
    std::string text = "[blocked]\n";
    // Makes id0 through id512, one more than the table holds, so id512 is the first to be dropped.
    for (int i = 0; i < 513; ++i) text += "id" + std::to_string(i) + " = n\n";
    // A later section gets no room either, so late stays unknown.
    text += "[ignored]\nlate = n\n";
    const std::vector<Row> got = load_text(dir, text);
    ASSERT_EQ(got.size(), 512u);
    EXPECT_EQ(got.back().id, "id511");
    EXPECT_EQ(ostrel_moderation_level("id512"), 0);
    EXPECT_EQ(ostrel_moderation_level("late"), 0);

    // A new id on a full list changes nothing and writes nothing.
    const std::string file = read_file(dir / "moderation.ini");
    // The refused call must leave the file alone as well as the list, hence the comparison with
    // the text read just before.
    EXPECT_EQ(ostrel_moderation_set("new", "n", 1), -1);
    EXPECT_EQ(ostrel_moderation_count(), 512);
    EXPECT_EQ(read_file(dir / "moderation.ini"), file);
    // Changing an entry already there still works.
    EXPECT_EQ(ostrel_moderation_set("id0", "renamed", 1), 0);
    EXPECT_EQ(ostrel_moderation_level("id0"), 1);
}

TEST(ModerationList, SettingLevelsNamesAndRemoval) {
    TempDir dir;
    ostrel_moderation_load(dir.path().c_str());
    ostrel_moderation_set("first", "F", 1);
    ostrel_moderation_set("second", "S", 2);
    ostrel_moderation_set("third", "T", 1);
    // Level 0 removes the entry, and no name is needed for that.
    EXPECT_EQ(ostrel_moderation_set("first", nullptr, 0), 0);
    // The last row moves into the gap: first, second, third becomes third, second. An index taken
    // before a removal may therefore name another row afterwards.
    EXPECT_EQ(rows(), (std::vector<Row>{{"third", "T", 1}, {"second", "S", 2}}));
    EXPECT_EQ(read_file(dir / "moderation.ini"), kHeader + "\n[ignored]\nthird = T\n\n[blocked]\nsecond = S\n");

    // An empty name keeps the old label; a new one replaces it.
    ostrel_moderation_set("third", "", 2);
    EXPECT_EQ(rows()[0], (Row{"third", "T", 2}));
    ostrel_moderation_set("third", "Renamed", 1);
    EXPECT_EQ(rows()[0], (Row{"third", "Renamed", 1}));

    // Unknown ids, empty ids and unknown levels change nothing.
    const std::vector<Row> before = rows();
    // Removing an unknown id counts as success, as do empty and null ids, but an unknown level
    // returns -1.
    EXPECT_EQ(ostrel_moderation_set("nobody", "N", 0), 0);
    EXPECT_EQ(ostrel_moderation_set("", "N", 1), 0);
    EXPECT_EQ(ostrel_moderation_set(nullptr, "N", 1), 0);
    EXPECT_EQ(ostrel_moderation_set("x", "N", 3), -1);
    EXPECT_EQ(rows(), before);

    // A long id is stored cut and is not found by its whole text.
    const std::string long_id(45, 'z');
    // Here the id is cut to 39 characters and stored, unlike a key that is too long in the file,
    // whose line is skipped. The name is cut from 80 to 63.
    ostrel_moderation_set(long_id.c_str(), std::string(80, 'm').c_str(), 2);
    EXPECT_EQ(rows().back(), (Row{std::string(39, 'z'), std::string(63, 'm'), 2}));
    EXPECT_EQ(ostrel_moderation_level(long_id.c_str()), 0);
    EXPECT_EQ(ostrel_moderation_level(std::string(39, 'z').c_str()), 2);

    // Levels and their tests.
    ostrel_moderation_set("ign", "I", 1);
    // Blocking includes ignoring: level 2 answers yes to both questions, level 1 only to the
    // first.
    const struct {
        const char* id;
        int level, ignored, blocked;
    } tests[] = {{"ign", 1, 1, 0}, {"second", 2, 1, 1}, {"nobody", 0, 0, 0}, {"", 0, 0, 0}, {nullptr, 0, 0, 0}};
    for (const auto& t : tests) {
        EXPECT_EQ(ostrel_moderation_level(t.id), t.level) << (t.id ? t.id : "null");
        EXPECT_EQ(ostrel_moderation_is_ignored(t.id), t.ignored) << (t.id ? t.id : "null");
        EXPECT_EQ(ostrel_moderation_is_blocked(t.id), t.blocked) << (t.id ? t.id : "null");
    }

    // get: range, null outs and cut buffers.
    char id[4] = "xx", name[1] = {'y'};
    int level = -1;
    // Row 0 is third, so the four-byte buffer receives thi and the terminator. A size of 0 means
    // that the name buffer is not touched, not even to end it.
    EXPECT_EQ(ostrel_moderation_get(0, id, sizeof id, name, 0, &level), 1);
    EXPECT_STREQ(id, "thi");
    EXPECT_EQ(name[0], 'y');
    EXPECT_EQ(level, 1);
    // Null outputs are skipped even when their size is not 0.
    EXPECT_EQ(ostrel_moderation_get(0, nullptr, 9, nullptr, 9, nullptr), 1);
    EXPECT_EQ(ostrel_moderation_get(-1, id, sizeof id, nullptr, 0, nullptr), 0);
    // The count is one past the last index, so it is out of range.
    EXPECT_EQ(ostrel_moderation_get(ostrel_moderation_count(), id, sizeof id, nullptr, 0, nullptr), 0);
}

TEST(ModerationList, BlockedListKeepsWholeIds) {
    TempDir dir;
    load_text(dir, "[blocked]\na = A\n[ignored]\ni = I\n[blocked]\nbb = B\n");
    // The full list is a;bb: 4 characters, or 5 bytes with the terminator. With 4 bytes of room
    // the text stops after a, because a partial id such as b would name someone else.
    const struct {
        size_t size;
        const char* text;
    } cases[] = {{1, ""}, {2, "a"}, {4, "a"}, {5, "a;bb"}, {64, "a;bb"}};
    for (const auto& c : cases) {
        char buf[64];
        // Filled with a visible character, so a missing terminator would show in the comparison.
        std::memset(buf, '#', sizeof buf);
        // Returns the length of the full list whatever the buffer holds, so a caller can detect a
        // short result or ask for the size first with a null buffer.
        EXPECT_EQ(ostrel_moderation_blocked_list(buf, c.size), 4) << c.size;
        EXPECT_STREQ(buf, c.text) << c.size;
    }
    EXPECT_EQ(ostrel_moderation_blocked_list(nullptr, 0), 4);
    EXPECT_EQ(ostrel_moderation_blocked_list(nullptr, 64), 4);
    load_text(dir, "[ignored]\ni = I\n");
    char buf[8] = "junk";
    // With nobody blocked, the old text in the buffer must still be cleared.
    EXPECT_EQ(ostrel_moderation_blocked_list(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
}

// Root writes into read-only folders, so the child drops to an unprivileged user first.
int in_unprivileged_child(int (*body)(const char*), const char* dir) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // The group has to change first, since a process that has given up root may no longer
        // change it. Exit code 254 marks a failed drop, which matches no result that a test
        // expects.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(254);
        // Uses _exit so that the child does not run the exit handlers or flush the buffers it
        // copied from the test process. Only the low 8 bits of the result reach the parent.
        _exit(body(dir) & 0xFF);
    }
    int status = 0;
    // A child that was killed by a signal has no exit code, so it is reported as -1.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(ModerationList, UnwritableFolderKeepsTheOldFile) {
    TempDir top;
    const fs::path dir = top / "ro";
    fs::create_directory(dir);
    const std::string old = kHeader + "\n[blocked]\nkeep = Kept\n";
    write_file(dir / "moderation.ini", old);
    // The child may run as another user, so group and others need read and enter rights on both
    // folders. Otherwise the load would fail before any save was tried.
    const auto rx = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                    fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(top.path(), rx | fs::perms::owner_write);
    fs::permissions(dir, rx);
    // 10: loaded, 20: the change stayed in memory, +1 each for a refused save.
    const int r = in_unprivileged_child(
        [](const char* d) -> int {
            if (ostrel_moderation_load(d) != 1) return 1;
            int code = 10;
            code += ostrel_moderation_set("new", "N", 2) == -1;
            // Each comparison adds 1 when it holds. Two refused saves and the change kept in
            // memory give 10 + 1 + 1 + 20 = 32.
            code += ostrel_moderation_save() == -1;
            if (ostrel_moderation_is_blocked("new")) code += 20;
            return code;
        },
        dir.c_str());
    // Write access comes back before the folder is cleaned up, since files cannot be removed from
    // a read-only folder.
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(r, 32);
    EXPECT_EQ(read_file(dir / "moderation.ini"), old);
    // The folder must hold just the old file, without a temporary one beside it.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir), fs::directory_iterator()),
              std::vector<fs::path>{dir / "moderation.ini"});
}

// A write cut short (a full disk, a quota, a crash) never reaches the file the player had.
TEST(ModerationList, CutWriteKeepsTheOldFile) {
    TempDir dir;
    // This file is 584 bytes long, 561 of header and 23 of section, so it fits under the limit of
    // 600 that the child gets.
    const std::string old = kHeader + "\n[blocked]\nkeep = Kept\n";
    write_file(dir / "moderation.ini", old);
    // 10: loaded, +1 for the refused save, +20 when the change stayed in memory.
    const int r = launcher_test::run_with_file_size_limit(600, [&] {
        if (ostrel_moderation_load(dir.path().c_str()) != 1) return 1;
        int code = 10;
        // The 60-character name is there for its size: the new section adds 82 bytes, making 666,
        // so the save runs into the limit part of the way through.
        code += ostrel_moderation_set("someone", std::string(60, 's').c_str(), 1) == -1;
        if (ostrel_moderation_is_ignored("someone")) code += 20;
        return code;
    });
    // The value is 10 + 1 + 20: loaded, save refused, change still in memory.
    EXPECT_EQ(r, 31);
    EXPECT_EQ(read_file(dir / "moderation.ini"), old);
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir.path()), fs::directory_iterator()),
              std::vector<fs::path>{dir / "moderation.ini"});
}

} // namespace
