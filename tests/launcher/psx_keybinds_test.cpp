// The PS1 keyboard bind store over real keybinds.ini files: the new file, the loading rule,
// key names, the sections it keeps, profiles, failed writes, and the game runtime reading
// the same file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frontend/input/bindings/keybinds.h"
#include "launcher/bindings/bind_stores.h"
#include "launcher/bindings/keybinds_text.h"
#include "support/temp_dir.h"
#include "write_limit_child.h"

namespace {

namespace fs = std::filesystem;
using vdz_test::read_file;
using vdz_test::write_file;

// Button indices of the store.
enum { kUpB = 0, kTriangle = 4, kCircle = 5, kCross = 6, kSquare = 7, kStart = 14, kLsUp = 16 };

// Reads the expected text from the source tree, so the tests need the sources in place when they
// run.
std::string golden() { return read_file(fs::path(VDZ_SOURCE_DIR) / "tests/launcher/golden/new_psx_keybinds.ini"); }

// The order of a directory listing is unspecified, so it is sorted before comparing. Comparing the
// whole list also reveals a temporary file left behind by a write.
std::vector<fs::path> folder_entries(const fs::path& dir) {
    std::vector<fs::path> out(fs::directory_iterator(dir), fs::directory_iterator{});
    std::sort(out.begin(), out.end());
    return out;
}

// Root writes into read-only folders, so the child drops to an unprivileged user first.
int in_unprivileged_child(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // The group has to go first: after setuid the process no longer has the right to change
        // it. 254 marks a failed drop, which no caller expects as a result.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(254);
        // _exit ends the child without running the parent's exit handlers or flushing its copied
        // output buffers a second time. An exit status holds eight bits, hence the mask.
        _exit(body() & 0xFF);
    }
    int status = 0;
    // A child ended by a signal also gives -1, so a crash cannot pass for one of the expected
    // results.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(PsxKeybindsFile, NewFileEqualsTheGoldenText) {
    vdz_test::TempDir dir;
    const auto path = dir / "keybinds.ini";
    // The return value counts the telling lines found in the file. A file that had to be created
    // had none, so it is 0 although the binds are now in place.
    EXPECT_EQ(oui_psx_binds_init(path.c_str()), 0);
    EXPECT_EQ(read_file(path), golden());
    // Loading the new file counts its 14 telling lines of each player and changes nothing.
    EXPECT_EQ(oui_psx_binds_init(path.c_str()), 5 * 14);
    EXPECT_EQ(read_file(path), golden());
}

// Lines such as up, start, select and l2 do not prove that a file is a bind file for this store. A
// file with nothing else in its player sections is overwritten.
TEST(PsxKeybindsFile, AFileWithoutTellingLinesIsReplacedByTheDefaults) {
    vdz_test::TempDir dir;
    const auto path = dir / "keybinds.ini";
    // The third text has a cross line, but under [guncon], and a line outside the player sections
    // does not count. The last text is an empty file.
    for (const char* text : {"[player1]\nup = W\n", "[player1]\nstart = K\nselect = L\nl2 = M\n", "[guncon]\ncross = Q\n",
                             ""}) {
        write_file(path, text);
        EXPECT_EQ(oui_psx_binds_init(path.c_str()), 0) << text;
        // 82 is the default for up. In the first text the file asked for W, so this shows that the
        // line was dropped and not merged.
        EXPECT_EQ(oui_psx_binds_get(path.c_str(), 0, kUpB), 82) << text;
        // The foreign section survives even when the players are replaced, and follows the default
        // text unchanged.
        const std::string expected = golden() + (std::string(text).find("[guncon]") == 0 ? text : "");
        EXPECT_EQ(read_file(path), expected) << text;
    }
}

TEST(PsxKeybindsFile, ForeignSectionsStayAfterThePlayersButOldCommentsGo) {
    vdz_test::TempDir dir;
    const auto path = dir / "keybinds.ini";
    // Covers several loading cases at once: comments at the top, a foreign section between two
    // players, an indented header and a last line without a newline.
    write_file(path, "# my old notes\n; more notes\n[player1]\ncross = Q\n\n[guncon]\ntrigger = Mouse1\n"
                     "  [player2]\ncircle = K\n[Extra]\nx = 1");
    // Cross and circle are the two telling lines; trigger and x belong to foreign sections.
    EXPECT_EQ(oui_psx_binds_init(path.c_str()), 2);
    EXPECT_EQ(oui_psx_binds_get(path.c_str(), 1, kCircle), 14);
    // Two changes cause two rewrites, the second back to the default 29. A save that added the
    // foreign sections again each time would show them twice.
    oui_psx_binds_set(path.c_str(), 0, kSquare, 7);
    oui_psx_binds_set(path.c_str(), 0, kSquare, 29);
    const std::string text = read_file(path);
    EXPECT_EQ(text.find("# my old notes"), std::string::npos);
    EXPECT_EQ(text.find("; more notes"), std::string::npos);
    // The last line gains the newline it lacked in the input.
    const std::string tail = "[guncon]\ntrigger = Mouse1\n[Extra]\nx = 1\n";
    // Without this check a short text would make the subtraction below wrap around, since sizes
    // are unsigned.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // The first and the last match being the same place means that the section occurs once.
    EXPECT_EQ(text.find("[guncon]"), text.rfind("[guncon]"));
    EXPECT_LT(text.find("[player5]"), text.find("[guncon]"));
    // Player 1 had no up line; the saved file fills it in with the default.
    EXPECT_NE(text.find("[player1]\nup        = Up\n"), std::string::npos);
    EXPECT_NE(text.find("cross     = Q\n"), std::string::npos);
}

TEST(PsxKeybindsNames, ValuesReadAsTheirCodes) {
    // Codes are the USB HID keyboard usages the platform's scan codes follow.
    const struct {
        const char* text;
        // Mouse buttons are 512 plus their number, so Mouse2 is 514, and only 1 to 5 exist. Names
        // ignore case. The middle button is number 2 and the right one number 3, which is easy to
        // get the wrong way round.
        int code;
    } cases[] = {{"X", 27},        {"Return", 40},   {"RETURN", 40},  {"Enter", 40},   {"enter", 40},
                 {"Right Shift", 229}, {"rshift", 229}, {"LAlt", 226},  {"ralt", 230},   {"esc", 41},
                 {"Backslash", 49}, {"tab", 43},     {"Space", 44},   {"Mouse2", 514}, {"mouse5", 517},
                 {"LMB", 513},     {"mmb", 514},     {"rmb", 515},    {"mouse6", 0},   {"Mouse0", 0},
                 {"None", 0},      {"", 0},          {"Bogus", 0},    {"F12", 69}};
    for (const auto& c : cases) EXPECT_EQ(psx_kb_name_to_scancode(c.text), c.code) << c.text;
    // A null name reads as unbound, the same as an empty or unknown one.
    EXPECT_EQ(psx_kb_name_to_scancode(nullptr), 0);
    const struct {
        int code;
        const char* name;
    } names[] = {{0, "None"}, {513, "Mouse1"}, {517, "Mouse5"}, {518, "None"}, {512, "None"}, {-3, "None"},
                 {40, "Return"}, {229, "Right Shift"}, {4, "A"}};
    // Several names lead to one code, but a code has a single name: 40 is written as Return even
    // if the file said Enter. 512 and 518 lie just outside the mouse range and give None.
    for (const auto& n : names) EXPECT_EQ(psx_kb_scancode_to_name(n.code), n.name) << n.code;
}

TEST(PsxKeybindsFile, LinesReadAsTheLoadingRuleSays) {
    vdz_test::TempDir dir;
    const auto path = dir / "keybinds.ini";
    // Longer than 256 characters and followed by a real line. A reader with a fixed line buffer
    // could mistake the rest of the comment for a line or lose the circle line after it.
    const std::string long_comment = "#" + std::string(260, '-') + "\ncircle = K\n";
    write_file(path,
               "[player01]\n"
               "  CROSS   =   X ,  Mouse2  \r\n"
               "start = RETURN \n"
               "triangle=Bogus\n"
               "square = Enter\n"
               "no equals here\n"
               "ls_up = W\n"
               "# " + std::string(300, 'x') + " square = Q\n" +
               "[player0]\ncircle = Q\n[player6]\ncircle = Q\n[player2]\n" + long_comment);
    // The five are cross, triangle, square and ls_up of player 1 and circle of player 2. Triangle
    // counts although its key name is unknown; start and the lines of sections 0 and 6 do not.
    EXPECT_EQ(oui_psx_binds_init(path.c_str()), 5);
    // Capitals in the key, blanks around both names and the carriage return before the newline are
    // all ignored.
    EXPECT_EQ(oui_psx_binds_get_slot(path.c_str(), 0, kCross, 0), 27);
    EXPECT_EQ(oui_psx_binds_get_slot(path.c_str(), 0, kCross, 1), 514);
    EXPECT_EQ(oui_psx_binds_get(path.c_str(), 0, kStart), 40);
    // A name that is not known unbinds the button; it does not bring back the default, which would
    // be 4.
    EXPECT_EQ(oui_psx_binds_get(path.c_str(), 0, kTriangle), 0);
    EXPECT_EQ(oui_psx_binds_get(path.c_str(), 0, kSquare), 40); // the long comment's tail is no line
    EXPECT_EQ(oui_psx_binds_get(path.c_str(), 0, kLsUp), 26);
    // 22 is the default. The Q in either of the wrong sections would have given 20.
    EXPECT_EQ(oui_psx_binds_get(path.c_str(), 0, kCircle), 22); // sections 0 and 6 select nobody
    EXPECT_EQ(oui_psx_binds_get(path.c_str(), 1, kCircle), 14);
    // Saving writes the store's own form: plain section numbers, lower-case keys padded to one
    // width, and names in their standard spelling.
    oui_psx_binds_save(path.c_str());
    const std::string text = read_file(path);
    EXPECT_NE(text.find("[player1]\n"), std::string::npos);
    EXPECT_NE(text.find("cross     = X, Mouse2\n"), std::string::npos);
    // The unknown name is lost at this point, because only its code, 0, was kept.
    EXPECT_NE(text.find("triangle  = None\n"), std::string::npos);
    // Sections 0 and 6 are dropped on saving and not carried along like [guncon], although no
    // player reads them.
    EXPECT_EQ(text.find("player0"), std::string::npos);
    EXPECT_EQ(text.find("player6"), std::string::npos);
}

TEST(PsxKeybindsFile, AnAllUnboundPlayerGetsTheDefaultKeys) {
    vdz_test::TempDir dir;
    const auto path = dir / "keybinds.ini";
    // Player 1 has one bound key, which shows that the rule is applied to each player separately.
    std::string text = "[player1]\ncross = K\n[player2]\n";
    for (const char* key : {"up", "down", "left", "right", "triangle", "circle", "cross", "square", "l1", "l2", "r1",
                            "r2", "l3", "r3", "start", "select", "ls_up", "ls_down", "ls_left", "ls_right", "rs_up",
                            "rs_down", "rs_left", "rs_right"})
        text += std::string(key) + " = None" + (std::string(key) == "l1" ? ", Mouse3" : "") + "\n";
    write_file(path, text);
    // One line from player 1 and 14 from player 2. Player 2 lists all 24 buttons, but 14 of them
    // are telling.
    EXPECT_EQ(oui_psx_binds_init(path.c_str()), 15);
    EXPECT_EQ(oui_psx_binds_get(path.c_str(), 0, kCross), 14);
    // In the order of the button indices. The left stick, 16 to 19, has the same keys as the
    // directions 0 to 3, and the right stick has none.
    const int defaults[24] = {82, 81, 80, 79, 4, 22, 27, 29, 20, 8, 26, 21, 23, 28, 40, 229, 82, 81, 80, 79, 0, 0, 0, 0};
    for (int b = 0; b < 24; ++b) EXPECT_EQ(oui_psx_binds_get(path.c_str(), 1, b), defaults[b]) << b;
    // Button 8 is l1, whose line reads None, Mouse3. A second key alone does not make the player
    // count as bound: the first slot gets the default 20 and the second keeps 515.
    EXPECT_EQ(oui_psx_binds_get_slot(path.c_str(), 1, 8, 1), 515); // its second keys stay as read
}

TEST(PsxKeybindsSet, OneKeyNeverSitsInBothSlotsOfAButton) {
    vdz_test::TempDir dir;
    const auto path = dir / "keybinds.ini";
    write_file(path, "[player1]\ncross = X, Mouse2\n");
    ASSERT_EQ(oui_psx_binds_init(path.c_str()), 1);
    // set writes the first slot. 514 was in the second one, so it is taken out there and the
    // button ends with one key.
    oui_psx_binds_set(path.c_str(), 0, kCross, 514);
    EXPECT_EQ(oui_psx_binds_get_slot(path.c_str(), 0, kCross, 0), 514);
    EXPECT_EQ(oui_psx_binds_get_slot(path.c_str(), 0, kCross, 1), 0);
    // With the second slot empty the line holds a single name and no comma.
    EXPECT_NE(read_file(path).find("cross     = Mouse2\n"), std::string::npos);
    // The same in the other direction: the key moves to the second slot and leaves the first one
    // empty.
    oui_psx_binds_set_slot(path.c_str(), 0, kCross, 1, 514);
    EXPECT_EQ(oui_psx_binds_get_slot(path.c_str(), 0, kCross, 0), 0);
    EXPECT_EQ(oui_psx_binds_get_slot(path.c_str(), 0, kCross, 1), 514);
    // The same key may sit on another button; unbinding clears nothing else.
    oui_psx_binds_set(path.c_str(), 0, kCircle, 514);
    // 0 means unbound and is not treated as a key. If it were, the rule against duplicates would
    // compare it with the other slot.
    oui_psx_binds_set_slot(path.c_str(), 0, kCross, 0, 0);
    EXPECT_EQ(oui_psx_binds_get(path.c_str(), 0, kCircle), 514);
    EXPECT_EQ(oui_psx_binds_get_slot(path.c_str(), 0, kCross, 1), 514);
    // None has to be written out in front of the comma; without it Mouse2 would be read back as
    // the first key.
    EXPECT_NE(read_file(path).find("cross     = None, Mouse2\n"), std::string::npos);
}

TEST(PsxKeybindsSet, OutOfRangeCallsReadZeroAndWriteNothing) {
    vdz_test::TempDir dir;
    const auto path = dir / "keybinds.ini";
    oui_psx_binds_init(path.c_str());
    const std::string before = read_file(path);
    const struct {
        // Each row breaks one limit: players are 0 to 4, buttons 0 to 23 and slots 0 and 1. The
        // last three rows have a valid place but a bad code.
        int player, button, slot, code;
    } cases[] = {{-1, 0, 0, 4}, {5, 0, 0, 4}, {0, -1, 0, 4}, {0, 24, 0, 4}, {0, 0, 2, 4},
                 {0, 0, -1, 4}, {0, 0, 0, 512}, {0, 0, 0, 518}, {0, 0, 1, -5}};
    for (const auto& c : cases) {
        oui_psx_binds_set_slot(path.c_str(), c.player, c.button, c.slot, c.code);
        // For a valid place the read shows the untouched default, 82 in the first slot and 0 in
        // the second. Any other place reads as 0.
        EXPECT_EQ(oui_psx_binds_get_slot(path.c_str(), c.player, c.button, c.slot),
                  c.player == 0 && c.button == 0 && (c.slot == 0 || c.slot == 1) ? (c.slot == 0 ? 82 : 0) : 0);
    }
    // A wrong player is ignored. Clamping it would wipe the binds of player 0 or 4.
    oui_psx_binds_reset(path.c_str(), 5);
    oui_psx_binds_reset(path.c_str(), -1);
    EXPECT_EQ(read_file(path), before);
}

TEST(PsxKeybindsSet, ResetRestoresOnePlayer) {
    vdz_test::TempDir dir;
    const auto path = dir / "keybinds.ini";
    oui_psx_binds_init(path.c_str());
    oui_psx_binds_set(path.c_str(), 2, kCross, 7);
    // A second key has no default, so the reset must clear it as well as restore the first keys.
    oui_psx_binds_set_slot(path.c_str(), 2, kStart, 1, 44);
    // Changed like player 2 but not reset yet, so a reset that reached beyond its own player would
    // be noticed.
    oui_psx_binds_set(path.c_str(), 3, kCross, 7);
    oui_psx_binds_reset(path.c_str(), 2);
    EXPECT_EQ(oui_psx_binds_get(path.c_str(), 2, kCross), 27);
    EXPECT_EQ(oui_psx_binds_get_slot(path.c_str(), 2, kStart, 1), 0);
    EXPECT_EQ(oui_psx_binds_get(path.c_str(), 3, kCross), 7);
    oui_psx_binds_reset(path.c_str(), 3);
    // Both changed players are reset by now, so the whole file must match the new one again, byte
    // for byte.
    EXPECT_EQ(read_file(path), golden());
}

TEST(PsxKeybindsProfile, OnePlayerIsCopiedFromAnotherFile) {
    vdz_test::TempDir dir;
    const auto path = dir / "keybinds.ini";
    const auto profile = dir / "profile.ini";
    oui_psx_binds_init(path.c_str());
    oui_psx_binds_set(path.c_str(), 0, kCross, 7);
    // Changes circle for the player about to load the profile. The 7 must not survive, since a
    // load replaces all binds of that player and does not merge.
    oui_psx_binds_set(path.c_str(), 2, kCircle, 7);
    write_file(profile, "[player1]\ncross = K, Mouse1\nup = I\n");
    // The profile has no [player3], so player index 2 takes its [player1] section. 1 means loaded.
    EXPECT_EQ(oui_psx_binds_load_profile(path.c_str(), 2, profile.c_str()), 1);
    EXPECT_EQ(oui_psx_binds_get_slot(path.c_str(), 2, kCross, 0), 14);
    EXPECT_EQ(oui_psx_binds_get_slot(path.c_str(), 2, kCross, 1), 513);
    // An up line does not make a profile acceptable on its own, but it is read once cross has done
    // so.
    EXPECT_EQ(oui_psx_binds_get(path.c_str(), 2, kUpB), 12);
    EXPECT_EQ(oui_psx_binds_get(path.c_str(), 2, kCircle), 22); // keys the profile leaves out: defaults
    EXPECT_EQ(oui_psx_binds_get(path.c_str(), 0, kCross), 7);
    EXPECT_EQ(oui_psx_binds_get(path.c_str(), 1, kCross), 27);
    // The store's own file is saved as part of the load. Player index 2 is section 3 there.
    EXPECT_NE(read_file(path).find("[player3]\nup        = I\n"), std::string::npos);
    // The player's own section wins over player 1's.
    write_file(profile, "[player1]\ncross = K\n[player4]\ncross = J\n");
    EXPECT_EQ(oui_psx_binds_load_profile(path.c_str(), 3, profile.c_str()), 1);
    EXPECT_EQ(oui_psx_binds_get(path.c_str(), 3, kCross), 13);

    const std::string before = read_file(path);
    const struct {
        const char* text; // null: no profile file
        // Refused in turn: no telling line, a section that is neither the player's own nor player
        // 1's, a line without a section, a missing file, and a player out of range.
        int player;
    } refused[] = {{"[player1]\nup = W\nstart = K\n", 2}, {"[player2]\ncross = K\n", 2}, {"cross = K\n", 0},
                   {nullptr, 2}, {"[player1]\ncross = K\n", 5}};
    for (const auto& r : refused) {
        // Removed before each case, so a null text leaves no profile in place from the case
        // before.
        fs::remove(profile);
        if (r.text) write_file(profile, r.text);
        EXPECT_EQ(oui_psx_binds_load_profile(path.c_str(), r.player, profile.c_str()), 0) << (r.text ? r.text : "none");
        // A refused profile changes nothing in the store's file, so the player keeps the old
        // binds.
        EXPECT_EQ(read_file(path), before);
    }
    EXPECT_EQ(oui_psx_binds_load_profile(path.c_str(), 2, ""), 0);
    EXPECT_EQ(oui_psx_binds_load_profile(path.c_str(), 2, nullptr), 0);
    // The binds in memory also stand as the last successful load left them.
    EXPECT_EQ(oui_psx_binds_get(path.c_str(), 2, kCross), 14);
    EXPECT_EQ(oui_psx_binds_get(path.c_str(), 0, kCross), 7);
}

TEST(PsxKeybindsWrite, ChangesReplaceTheFileThroughANewName) {
    vdz_test::TempDir dir;
    const auto path = dir / "keybinds.ini";
    oui_psx_binds_init(path.c_str());
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    oui_psx_binds_set(path.c_str(), 0, kCross, 7);
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    // The old file still exists while the new one is written, so the two cannot share an inode.
    EXPECT_NE(before.st_ino, after.st_ino); // a rewrite in place would keep the inode
    // The temporary name has to be gone after the change; the bind file is the one entry left.
    EXPECT_EQ(folder_entries(dir.path()), std::vector<fs::path>{path});
}

TEST(PsxKeybindsWrite, AFolderThatCannotBeWrittenKeepsTheFile) {
    vdz_test::TempDir top;
    const fs::path dir = top / "ro";
    fs::create_directory(dir);
    const fs::path path = dir / "keybinds.ini";
    // The file is created while the folder can still be written; afterwards a change has nowhere
    // to put its new file.
    oui_psx_binds_init(path.c_str());
    const std::string before = read_file(path);
    // The file itself stays writable: only a write in place could change it.
    fs::permissions(path, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
    const auto rx = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                    fs::perms::others_read | fs::perms::others_exec;
    // The child runs as another user and must be able to pass through the parent folder to reach
    // the one under test.
    fs::permissions(top.path(), rx | fs::perms::owner_write);
    // Without write permission on the folder no entry can be created or renamed, which is what a
    // save through a new name needs.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // 10 when the change stayed in memory.
    const int r = in_unprivileged_child([&] {
        // The failed save does not undo the change: within the child the new key is still in
        // effect.
        oui_psx_binds_set(path.c_str(), 0, kCross, 7);
        oui_psx_binds_reset(path.c_str(), 1);
        return oui_psx_binds_get(path.c_str(), 0, kCross) == 7 ? 10 : 1;
    });
    // Write permission comes back before the checks, so the temporary folder can be deleted even
    // if one of them fails.
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(r, 10);
    // The parent's memory was not touched by the child, so what is compared here is the file on
    // disk.
    EXPECT_EQ(read_file(path), before);
    EXPECT_EQ(folder_entries(dir), std::vector<fs::path>{path});
}

TEST(PsxKeybindsWrite, ACutWriteKeepsTheOldFile) {
    vdz_test::TempDir dir;
    const auto path = dir / "keybinds.ini";
    oui_psx_binds_init(path.c_str());
    const std::string before = read_file(path);
    // The full text with five players is longer than 1000 bytes, so the write stops partway. The
    // limit applies in a child, where it cannot affect other tests.
    const int r = launcher_test::run_with_file_size_limit(1000, [&] {
        oui_psx_binds_set(path.c_str(), 0, kCross, 7);
        return 7;
    });
    // The body's own return value: it was reached, so the failed write did not end the process.
    EXPECT_EQ(r, 7);
    EXPECT_EQ(read_file(path), before);
    // The half-written file must be removed too, not merely kept from replacing the good one.
    EXPECT_EQ(folder_entries(dir.path()), std::vector<fs::path>{path});
}

TEST(PsxKeybindsWrite, AFileThatCannotBeReadIsNotReplacedByTheDefaults) {
    vdz_test::TempDir top;
    const fs::path dir = top / "open";
    fs::create_directory(dir);
    const fs::path path = dir / "keybinds.ini";
    write_file(path, "[player1]\ncross = K\n");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(top.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    // Anyone may create and rename files here, so the system would allow the file to be replaced.
    // Whether it stays is up to the store alone.
    fs::permissions(dir, fs::perms::all);
    // 10 when init wrote nothing and the defaults are in memory.
    const int r = in_unprivileged_child([&] {
        const int count = oui_psx_binds_init(path.c_str());
        // The 0 and the default 27 are the same as for a missing file. What differs is that
        // nothing is written, because a file that cannot be opened may still hold the player's
        // binds.
        return count == 0 && oui_psx_binds_get(path.c_str(), 0, kCross) == 27 ? 10 : 1;
    });
    EXPECT_EQ(r, 10);
    EXPECT_EQ(read_file(path), "[player1]\ncross = K\n");
    EXPECT_EQ(folder_entries(dir), std::vector<fs::path>{path});
}

TEST(PsxKeybindsWrite, AFolderInPlaceOfTheFileStays) {
    vdz_test::TempDir dir;
    const auto path = dir / "keybinds.ini";
    // A folder with the file's name can be neither read as text nor replaced by a rename, and the
    // file inside it shows whether something tried to clear it.
    fs::create_directory(path);
    write_file(path / "inside", "x");
    EXPECT_EQ(oui_psx_binds_init(path.c_str()), 0);
    EXPECT_EQ(oui_psx_binds_get(path.c_str(), 0, kCross), 27);
    oui_psx_binds_set(path.c_str(), 0, kCross, 7);
    // As with a folder that cannot be written, the change holds in memory even though it could not
    // be saved.
    EXPECT_EQ(oui_psx_binds_get(path.c_str(), 0, kCross), 7);
    EXPECT_EQ(folder_entries(path), std::vector<fs::path>{path / "inside"});
    EXPECT_EQ(folder_entries(dir.path()), std::vector<fs::path>{path});
    // The generic store refuses it the same way.
    EXPECT_EQ(ostrelui_keybinds_init((dir / "config.ini").c_str()), 0);
}

// The runtime's own reader and writer of keybinds.ini are the independent check.
TEST(PsxKeybindsRuntime, BothSidesReadEachOthersFile) {
    vdz_test::TempDir dir;
    const auto path = dir / "keybinds.ini";
    // The runtime keeps its binds in state shared by the whole process, so they are reset before
    // and after this test.
    psx::frontend::keybinds_reset();
    ASSERT_GT(psx_keybinds_init(dir.path().c_str()), 0); // writes its own file with [guncon]
    const std::vector<std::string> runtime_lines = vdz_test::read_lines(path);
    std::vector<std::string> guncon;
    bool in_guncon = false;
    for (const std::string& line : runtime_lines) {
        // Each header switches the flag on or off, so lines are collected from [guncon] up to the
        // next section. The header itself is included.
        if (!line.empty() && line[0] == '[') in_guncon = line == "[guncon]";
        if (in_guncon && !line.empty()) guncon.push_back(line);
    }
    // One line would be the bare header, and then the comparison below would prove little.
    ASSERT_GT(guncon.size(), 1u);

    EXPECT_GT(oui_psx_binds_init(path.c_str()), 0);
    // The changes cover a replaced first key, an added second key, an unbound button, and a second
    // key for another player.
    oui_psx_binds_set(path.c_str(), 0, kCross, 7);
    oui_psx_binds_set_slot(path.c_str(), 0, kCross, 1, 514);
    oui_psx_binds_set(path.c_str(), 4, kLsUp, 0);
    oui_psx_binds_set_slot(path.c_str(), 2, kStart, 1, 44);
    const std::string text = read_file(path);
    std::string guncon_text;
    // Joined into one block, so the search fails if a line is missing, changed or out of order.
    for (const std::string& line : guncon) guncon_text += line + "\n";
    EXPECT_NE(text.find(guncon_text), std::string::npos) << text;

    // Clears the runtime's memory first, so the values compared below come from the file the store
    // wrote.
    psx::frontend::keybinds_reset();
    psx_keybinds_init(dir.path().c_str());
    for (int player = 0; player < 5; ++player)
        for (int row = 0; row < 24; ++row) {
            // The runtime lists its buttons in a different order from the store, so rows are
            // matched by name and not by number.
            const std::string key = psx_keybinds_button_name(row);
            int button = -1;
            for (int b = 0; b < 24 && button < 0; ++b) {
                // The store's names in its own index order, read back from its file.
                static const char* kOrder[24] = {"up", "down", "left", "right", "triangle", "circle", "cross",
                                                 "square", "l1", "l2", "r1", "r2", "l3", "r3", "start", "select",
                                                 "ls_up", "ls_down", "ls_left", "ls_right", "rs_up", "rs_down",
                                                 "rs_left", "rs_right"};
                if (key == kOrder[b]) button = b;
            }
            // Stops before -1 is used as a button. The store would read it as 0 and hide a name
            // that the two sides do not share.
            ASSERT_GE(button, 0) << key;
            // The runtime counts players from 1 and the store from 0.
            EXPECT_EQ(psx_keybinds_get_button(player + 1, row), oui_psx_binds_get_slot(path.c_str(), player, button, 0))
                << player << " " << key;
            EXPECT_EQ(psx_keybinds_get_button_alt(player + 1, row),
                      oui_psx_binds_get_slot(path.c_str(), player, button, 1))
                << player << " " << key;
        }
    // Checks one known value directly: cross is row 4 here but index 6 in the store.
    EXPECT_EQ(psx_keybinds_get_button_alt(1, 4), 514); // the runtime's row 4 is cross
    psx::frontend::keybinds_reset();
}

// The comma key's name is ",", the same character that splits a value's two keys: it has to
// come back from the file in either slot, on both sides.
TEST(PsxKeybindsRuntime, TheCommaKeySurvivesTheFileInEitherSlot) {
    constexpr int32_t kComma = 54; // USB HID usage of the comma key
    vdz_test::TempDir dir;
    const auto path = dir / "keybinds.ini";
    psx::frontend::keybinds_reset();
    oui_psx_binds_init(path.c_str()); // writes the default file
    oui_psx_binds_set_slot(path.c_str(), 0, kCross, 0, kComma);
    // Puts X after the comma, so the line holds the comma both as a key and as the separator.
    oui_psx_binds_set_slot(path.c_str(), 0, kCross, 1, 27);
    oui_psx_binds_set_slot(path.c_str(), 0, kCircle, 1, kComma);
    const std::string text = read_file(path);
    // The first comma is the key and the second one the separator. Splitting at the first comma
    // would leave an empty first key.
    EXPECT_NE(text.find("cross     = ,, X\n"), std::string::npos) << text;

    // A result above 0 means the file was read. With 0 the defaults would have been loaded and the
    // checks below would test nothing.
    ASSERT_GT(oui_psx_binds_init(path.c_str()), 0);
    EXPECT_EQ(oui_psx_binds_get_slot(path.c_str(), 0, kCross, 0), kComma);
    EXPECT_EQ(oui_psx_binds_get_slot(path.c_str(), 0, kCross, 1), 27);
    EXPECT_EQ(oui_psx_binds_get_slot(path.c_str(), 0, kCircle, 1), kComma);
    // With the comma as second key the value ends in two commas; the first key in front of them
    // has to stay bound.
    EXPECT_NE(oui_psx_binds_get_slot(path.c_str(), 0, kCircle, 0), 0);

    psx_keybinds_init(dir.path().c_str());
    EXPECT_EQ(psx_keybinds_get_button(1, 4), kComma); // the runtime's row 4 is cross
    EXPECT_EQ(psx_keybinds_get_button_alt(1, 4), 27);
    // Row 5 of the runtime is circle, whose comma is in the second slot.
    EXPECT_EQ(psx_keybinds_get_button_alt(1, 5), kComma);

    // A lone comma, as older files hold it, is the key and nothing second.
    write_file(path, "[player1]\ncross = ,\nsquare = Z ,  ,\n");
    // In the first value the comma stands alone and is the key. In the second, Z comes first, the
    // next comma separates and the last one is the key, with the blanks around them ignored.
    ASSERT_GT(oui_psx_binds_init(path.c_str()), 0);
    EXPECT_EQ(oui_psx_binds_get_slot(path.c_str(), 0, kCross, 0), kComma);
    EXPECT_EQ(oui_psx_binds_get_slot(path.c_str(), 0, kCross, 1), 0);
    EXPECT_EQ(oui_psx_binds_get_slot(path.c_str(), 0, kSquare, 0), 29);
    EXPECT_EQ(oui_psx_binds_get_slot(path.c_str(), 0, kSquare, 1), kComma);
    psx::frontend::keybinds_reset();
}

} // namespace
