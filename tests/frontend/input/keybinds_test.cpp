// The keyboard's pad bindings: keybinds.ini written and read back, key names, the setters,
// session bindings, suppressed controls and the queries the pad sampling makes.
//
// Codes are USB HID keyboard usage IDs, which SDL's scan codes are (A = 4, X = 27,
// Return = 40, Tab = 43, Space = 44, Right Shift = 229, arrows 79..82); mouse buttons
// 1..5 are 513..517.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <iterator>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/input/bindings/keybinds.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace psx::frontend;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// Mouse codes start past the 512 entries of the keyboard array, so they can't be used as an index
// into it; their state comes from the mouse function instead.
constexpr int32_t kMouse1 = 513;
// The pad word is active low: a set bit is a released button, so all ones means nothing is
// pressed.
constexpr uint16_t kNothing = 0xFFFF;
// Cross has the mask 0x4000, and 0xFFFF with that bit cleared is 0xBFFF.
constexpr uint16_t kCrossDown = 0xBFFF; // bit 14

// The default map, row by row, as its key names.
const char* const kDefaultRows =
    "up        = Up\n"
    "down      = Down\n"
    "left      = Left\n"
    "right     = Right\n"
    "cross     = X\n"
    "circle    = S\n"
    "square    = Z\n"
    "triangle  = A\n"
    "l1        = Q\n"
    "r1        = W\n"
    "l2        = E\n"
    "r2        = R\n"
    "l3        = T\n"
    "r3        = Y\n"
    "start     = Return\n"
    "select    = Right Shift\n"
    "ls_up     = Up\n"
    "ls_down   = Down\n"
    "ls_left   = Left\n"
    "ls_right  = Right\n"
    "rs_up     = None\n"
    "rs_down   = None\n"
    "rs_left   = None\n"
    "rs_right  = None\n";

// Text expected before the first section, compared byte for byte. It ends with the empty line that
// separates it from [player1].
const char* const kHeader =
    "# VAVAdadiz Keyboard Keybinds (keyboard -> DualShock).\n"
    "# Edit values and restart, or rebind live in the launcher's Controls page.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave an input unbound.\n"
    "# Mouse buttons also bind: Mouse1 (left), Mouse2 (middle), Mouse3 (right),\n"
    "# Mouse4/Mouse5 (side); aliases LMB, MMB, RMB.\n"
    "# Each input accepts an optional SECOND binding after a comma - both\n"
    "# assert the input:  cross = X, Mouse1\n"
    "#\n"
    "# Buttons: up/down/left/right, cross/circle/square/triangle, l1/r1/l2/r2,\n"
    "# l3/r3 (stick clicks), start/select. ls_* / rs_* are the left/right\n"
    "# analog-stick DIRECTIONS driven from the keyboard (analog pad modes).\n"
    "#\n"
    "# Every player slot defaults to the same keyboard map. Rebind per slot\n"
    "# for simultaneous multi-keyboard play (route a port to \"Keyboard\").\n"
    "\n";

const char* const kGunconRows =
    "trigger        = Mouse1\n"
    "a              = Mouse3, A\n"
    "b              = Mouse2, D\n"
    "no_light       = Mouse4\n"
    "offscreen_shot = W\n"
    "\n";

// Splits at newlines and drops them. A final newline adds no empty entry, but an empty line does:
// "a\n\n" gives "a" and "". Text after the last newline is kept as a line too.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

// Counts files and folders directly inside dir, without descending, so a leftover temporary file
// shows up as one entry too many.
long entries_in(const fs::path& dir) {
    return std::distance(fs::directory_iterator(dir), fs::directory_iterator());
}

// Buttons the fake mouse reports as held, one bit per button; bit 0 is the left one, Mouse1. Tests
// set it directly to press and release.
uint32_t g_mouse = 0;
uint32_t fake_mouse() { return g_mouse; }

// A copy of the bindings that can be compared as a whole. The defaulted operator gives both == and
// !=, so a new member joins the comparison by itself, but snapshot() still has to fill it.
struct Tables {
    std::vector<int32_t> primary, alternate;
    std::vector<int32_t> guncon;
    bool operator==(const Tables&) const = default;
};

// Reads through the getters: 5 players by 24 rows give 120 codes in primary and in alternate, and
// the 5 gun inputs give 10 in guncon. Session bindings and suppressed controls are not part of it.
Tables snapshot() {
    Tables t;
    for (int p = 1; p <= 5; ++p)
        for (int r = 0; r < 24; ++r) {
            t.primary.push_back(psx_keybinds_get_button(p, r));
            t.alternate.push_back(psx_keybinds_get_button_alt(p, r));
        }
    for (int k = 0; k < 5; ++k) {
        t.guncon.push_back(psx_keybinds_guncon_get(k, 0));
        t.guncon.push_back(psx_keybinds_guncon_get(k, 1));
    }
    return t;
}

// The bindings are global state, so they are reset both before and after a test. The tests drive
// input through keys_ and g_mouse and read the result back as a pad word.
class Keybinds : public ::testing::Test {
  protected:
    vdz_test::TempDir dir_;
    fs::path ini_ = dir_ / "keybinds.ini";
    // Indexed by scan code, nonzero while the key is held: keys_[27] = 1 presses X.
    uint8_t keys_[512] = {};

    void SetUp() override {
        keybinds_reset();
        // Set after the reset, in the same order as the read-back test uses when it resets halfway
        // through.
        keybinds_neighbours().mouse_buttons = fake_mouse;
        g_mouse = 0;
    }
    void TearDown() override { keybinds_reset(); }

    // Reads keybinds.ini (written first when text is given) from beside input.ini.
    int load(const char* text = nullptr) {
        // Without text the file stays as the last call left it, which lets a test load the same
        // file a second time.
        if (text) vdz_test::write_file(ini_, text);
        CaptureStdout();
        // The argument names input.ini, which need not exist; it just tells where keybinds.ini
        // belongs. The notice on stdout is captured and dropped to keep the test log short.
        const int n = psx_keybinds_init((dir_ / "input.ini").c_str());
        GetCapturedStdout();
        return n;
    }
    uint16_t word(int player = 1) { return psx_keybinds_pad_word(keys_, player); }
};

TEST_F(Keybinds, AMissingFileIsWrittenWholeFromTheTables) {
    CaptureStdout();
    const int n = psx_keybinds_init((dir_ / "input.ini").c_str());
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(out, "[Keybinds] Wrote " + ini_.string() + "\n");
    // The result is the length of the notice printed, not a count of bindings or a success flag.
    EXPECT_EQ(n, static_cast<int>(out.size()));

    const std::string text = vdz_test::read_file(ini_);
    std::string want = kHeader;
    for (int p = 1; p <= 5; ++p) want += "[player" + std::to_string(p) + "]\n" + kDefaultRows + "\n";
    want += "[guncon]\n";
    const std::vector<std::string> lines = lines_of(text);
    // Everything but the free comment of offscreen_shot, which only has its start and shape fixed.
    const size_t guncon = text.find("[guncon]\n");
    ASSERT_NE(guncon, std::string::npos);
    // The 9 is the length of "[guncon]" and its newline, so this compares everything up to the
    // first line after that header.
    EXPECT_EQ(text.substr(0, guncon + 9), want);
    const std::vector<std::string> tail = lines_of(text.substr(guncon + 9));
    // Four comment lines, five rows and the closing empty line.
    ASSERT_EQ(tail.size(), 10u);
    EXPECT_EQ(tail[0], "# GunCon light gun (a player whose device is \"guncon\"). The pointer");
    EXPECT_EQ(tail[1], "# aims. a / b are the gun's side buttons (A left side, B right side).");
    EXPECT_EQ(tail[2], "# no_light: held, the gun sees no light (aim off-screen, e.g. reload).");
    // With a start position of 0, rfind can match at the very beginning and nowhere else, which
    // makes this a test for a prefix.
    EXPECT_EQ(tail[3].rfind("# offscreen_shot: held, no light AND trigger (", 0), 0u) << tail[3];
    EXPECT_EQ(tail[3].back(), ')');
    std::string rows;
    for (size_t i = 4; i < tail.size(); ++i) rows += tail[i] + "\n";
    EXPECT_EQ(rows, kGunconRows);
    EXPECT_EQ(text.substr(text.size() - 3), "W\n\n") << "ends with an empty line";
    EXPECT_EQ(lines.front(), "# VAVAdadiz Keyboard Keybinds (keyboard -> DualShock).");

    EXPECT_EQ(entries_in(dir_.path()), 1) << "no temporary file stays behind";
}

TEST_F(Keybinds, WhatIsWrittenReadsBackToTheSameTablesForEveryPlayer) {
    // Gives the players different codes, so that mixed-up sections would show. Row 23 gets a
    // second binding while its primary is None, a pair that must survive the file as well.
    for (int p = 1; p <= 5; ++p) {
        psx_keybinds_set_button(p, 4, 44 + p);      // cross on a digit row key
        psx_keybinds_set_button_alt(p, 5, 512 + p); // circle also on a mouse button
        psx_keybinds_set_button(p, 20, 0);
        psx_keybinds_set_button_alt(p, 23, 30 + p);
    }
    psx_keybinds_set_button(3, 14, 0); // start unbound for player 3
    const Tables before = snapshot();
    CaptureStdout();
    psx_keybinds_init((dir_ / "input.ini").c_str()); // missing: written from the tables
    GetCapturedStdout();
    const std::string written = vdz_test::read_file(ini_);
    EXPECT_NE(written.find("[player3]\nup        = Up\n"), std::string::npos);
    // 512 + 3 is 515, which is written as Mouse3.
    EXPECT_NE(written.find("circle    = S, Mouse3\n"), std::string::npos) << "player 3's circle";

    keybinds_reset();
    keybinds_neighbours().mouse_buttons = fake_mouse;
    // Makes sure the reset really changed the tables; otherwise the comparison after loading would
    // pass even if nothing had been read.
    EXPECT_NE(snapshot(), before);
    CaptureStdout();
    const int n = psx_keybinds_init((dir_ / "input.ini").c_str());
    EXPECT_EQ(GetCapturedStdout(), "[Keybinds] Loaded " + ini_.string() + "\n");
    EXPECT_EQ(n, static_cast<int>(("[Keybinds] Loaded " + ini_.string() + "\n").size()));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(vdz_test::read_file(ini_), written) << "loading never rewrites an existing file";

    CaptureStdout();
    // The save takes no path: it writes to the one the last init settled on. Unchanged tables must
    // give the same bytes again.
    EXPECT_GT(psx_keybinds_save(), 0);
    GetCapturedStdout();
    EXPECT_EQ(vdz_test::read_file(ini_), written);
}

TEST_F(Keybinds, AnExistingKeybindsIniThatCannotBeReadIsLeftAsItIs) {
    // Moves one binding off its default, so that "unchanged" below can be told apart from "reset
    // to the defaults".
    psx_keybinds_set_button(1, 4, 44);
    const Tables before = snapshot();
    // A folder under the file's name exists but can't be read as a file, and the entry inside it
    // would show if it had been replaced.
    fs::create_directory(ini_);
    vdz_test::write_file(ini_ / "mine.txt", "kept");
    CaptureStderr();
    CaptureStdout();
    // Here the folder itself is passed instead of a path to input.ini; both lead to the same
    // keybinds.ini.
    const int n = psx_keybinds_init(dir_.path().c_str());
    const std::string out = GetCapturedStdout();
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find(ini_.string()), std::string::npos) << err;
    EXPECT_EQ(n, static_cast<int>(err.size()));
    EXPECT_TRUE(fs::is_directory(ini_));
    EXPECT_EQ(vdz_test::read_file(ini_ / "mine.txt"), "kept");
    EXPECT_EQ(snapshot(), before) << "the tables stay as they were";
}

TEST_F(Keybinds, ASaveThatRunsOutOfSpaceKeepsThePreviousFile) {
    load("[player1]\ncross = Space\n");
    ASSERT_EQ(psx_keybinds_get_button(1, 4), 44);
    const std::string before = vdz_test::read_file(ini_);
    // Output still in the buffer would be copied into the child by fork and could be printed
    // twice.
    fflush(stdout);
    // A child whose files may grow to 100 bytes stands in for a full disk.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // By default SIGXFSZ kills a process that exceeds its file size limit. Ignored, it lets
        // the write fail with an error, which is the path under test.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{100, 100};
        // Limits the child alone. The header by itself is longer than 100 bytes, so the save can't
        // finish.
        setrlimit(RLIMIT_FSIZE, &small);
        // _exit skips the destructors and exit handlers that belong to the parent's test run. Exit
        // code 0 stands for a save that returned 0.
        _exit(psx_keybinds_save() == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit code to look at, so this has to hold before the next
    // check means anything.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reports that it wrote nothing";
    EXPECT_EQ(vdz_test::read_file(ini_), before);
    EXPECT_EQ(entries_in(dir_.path()), 1) << "no temporary file stays behind";
}

TEST_F(Keybinds, ASaveReplacesTheFileRatherThanWritingIntoIt) {
    load("[player1]\ncross = Space\n");
    const fs::path other_name = dir_ / "same-file.ini";
    // A second name for the same file data. Writing in place would change what both names show;
    // putting a new file under the old name leaves this one with the old text.
    fs::create_hard_link(ini_, other_name);
    CaptureStdout();
    EXPECT_GT(psx_keybinds_save(), 0);
    EXPECT_EQ(GetCapturedStdout(), "[Keybinds] Wrote " + ini_.string() + "\n");
    EXPECT_EQ(vdz_test::read_file(other_name), "[player1]\ncross = Space\n") << "the old file is never truncated";
    EXPECT_NE(vdz_test::read_file(ini_).find("cross     = Space\n"), std::string::npos);
}

TEST_F(Keybinds, ALongLineIsOneLineAndItsRestIsSkipped) {
    // Under a 256-byte line buffer the tail of the comment would be read as "cross = Tab".
    const std::string comment = "# " + std::string(253, 'x') + "cross = Tab\n";
    // The start of the line holds a complete binding, and the 300 blanks push junk far behind it.
    // Taken as one value, "Tab ... junk" would name no key and circle would stay on S.
    const std::string long_value = "circle = Tab" + std::string(300, ' ') + "junk\n";
    // The comment is 2 + 253 = 255 characters long before "cross", exactly what a 256-byte buffer
    // holds beside its terminating zero, so the next piece would begin right at "cross = Tab".
    load(("[player1]\n" + comment + long_value + "l1 = Space\n").c_str());
    EXPECT_EQ(psx_keybinds_get_button(1, 4), 27) << "cross stays on X";
    EXPECT_EQ(psx_keybinds_get_button(1, 5), 43) << "the line's start still counts";
    EXPECT_EQ(psx_keybinds_get_button(1, 8), 44) << "the next line is read";
}

TEST_F(Keybinds, ASecondBindingAfterACommaAssertsTheInputToo) {
    load("[player1]\ncross = X, Mouse1\n");
    EXPECT_EQ(psx_keybinds_get_button(1, 4), 27);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, 4), kMouse1);
    EXPECT_EQ(word(), kNothing);
    // Either binding is enough to press the button, so the key and the mouse are tried one at a
    // time.
    keys_[27] = 1;
    EXPECT_EQ(word(), kCrossDown);
    keys_[27] = 0;
    g_mouse = 1; // left button
    EXPECT_EQ(word(), kCrossDown);
    EXPECT_EQ(word(2), kNothing) << "player 2 kept its own map";
}

TEST_F(Keybinds, ReadingTheFileSectionBySection) {
    // Walks through the section rules in one file. Key names and key values ignore case and
    // surrounding blanks, while section names must match exactly. A header that isn't recognised
    // ends the section before it, so the lines below it belong to nobody.
    load("cross = Tab\n"                                    // before any section
         "[Player1]\ncross = Tab\n"                         // sections are case-sensitive
         "[player9]\ncross = Tab\n"                         // no such player
         "[player2]\nCROSS  =  Space ,  LMB \nbogus = Tab\nno equals sign\n"
         "[player3\nstart = enter\nselect = none\n"        // "]" may be missing
         "[other]\nl1 = Tab\n"
         "[guncon]\ntrigger = Mouse2\na = Q\nnope = Tab\n");
    // Still X: three cross = Tab lines came before [player2], and none of them reached player 1.
    EXPECT_EQ(psx_keybinds_get_button(1, 4), 27);
    EXPECT_EQ(psx_keybinds_get_button(2, 4), 44);
    EXPECT_EQ(psx_keybinds_get_button_alt(2, 4), kMouse1);
    EXPECT_EQ(psx_keybinds_get_button(3, 14), 40);
    EXPECT_EQ(psx_keybinds_get_button(3, 15), 0);
    EXPECT_EQ(psx_keybinds_get_button(3, 8), 20) << "the other section's line is not player 3's";
    EXPECT_EQ(psx_keybinds_guncon_get(0, 0), 514);
    // A row in the file replaces both bindings: a = Q also removes the default second binding A.
    EXPECT_EQ(psx_keybinds_guncon_get(1, 0), 20);
    EXPECT_EQ(psx_keybinds_guncon_get(1, 1), 0) << "no comma, no second binding";
    EXPECT_EQ(psx_keybinds_guncon_get(2, 1), 7) << "keys the file leaves out keep their defaults";

    // A reload starts the GunCon from its defaults but the players from where they are.
    load("[player4]\nup = Tab\n");
    EXPECT_EQ(psx_keybinds_guncon_get(0, 0), kMouse1);
    // 515 is Mouse3, the default of a, although the previous load had put it on Q.
    EXPECT_EQ(psx_keybinds_guncon_get(1, 0), 515);
    // Player 2's Space comes from the previous load, since the file read last has no section for
    // that player.
    EXPECT_EQ(psx_keybinds_get_button(2, 4), 44);
    EXPECT_EQ(psx_keybinds_get_button(4, 0), 43);
}

// Lines this reader cannot take (no '=', a key no player has, a key name no keyboard has)
// would be gone at the next rewrite: they are counted once, and the file as the player left
// it is kept as keybinds.ini.bad. Another reader's section counts as read.
TEST_F(Keybinds, LinesThatCannotBeReadAreNamedOnceAndTheFileIsKeptAside) {
    // Three lines are unusable: one without an equals sign, one with an unknown key and one whose
    // value is no key name. The line under [launcher_hotkeys] isn't counted.
    const std::string text = "[player1]\ncross = Tab\nno equals sign\nbogus = Tab\ncircle = \xff\xfe\n"
                             "[launcher_hotkeys]\nanything = at all\n";
    vdz_test::write_file(ini_, text);
    CaptureStderr();
    load();
    const std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("[Keybinds] 3 line(s) of " + ini_.string() + " could not be read and are left out; the file as "
                       "it was is kept as " + ini_.string() + ".bad\n"),
              std::string::npos)
        << err;
    // The copy holds the original bytes, including the two that aren't valid UTF-8.
    EXPECT_EQ(vdz_test::read_file(ini_.string() + ".bad"), text);
    EXPECT_EQ(psx_keybinds_get_button(1, 4), 43) << "what could be read is used";
    EXPECT_NE(vdz_test::read_file(ini_).find("cross     = Tab\n"), std::string::npos);

    // The rewritten file reads whole: no second notice, no second copy.
    CaptureStderr();
    // Loads the file the first run rewrote, not the original text.
    load();
    EXPECT_EQ(GetCapturedStderr().find("could not be read"), std::string::npos);
    EXPECT_FALSE(fs::exists(ini_.string() + ".bad.1"));
}

TEST_F(Keybinds, AFileOverAMebibyteIsSetAsideUnreadAndTheDefaultsTakeItsPlace) {
    // The filling alone reaches the limit of 1048576 bytes; the other 25 characters and newlines
    // bring the size to 1048601.
    const std::string big = "[player1]\ncross = Tab\n# " + std::string(1u << 20, 'x') + "\n";
    vdz_test::write_file(ini_, big);
    CaptureStderr();
    load();
    const std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("[Keybinds] " + ini_.string() + " is too large (" + std::to_string(big.size()) +
                       " bytes; at most 1048576); it was kept as " + ini_.string() + ".bad; using the default bindings\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(fs::file_size(ini_.string() + ".bad"), big.size());
    // The cross = Tab at the top of the file had no effect: a file over the limit isn't read in
    // part.
    EXPECT_EQ(psx_keybinds_get_button(1, 4), 27) << "cross is on X again";
    EXPECT_NE(vdz_test::read_file(ini_).find(kDefaultRows), std::string::npos);
}

TEST_F(Keybinds, APlayerLeftWithNoKeyAtAllGetsTheDefaults) {
    std::string text = "[player2]\n";
    // Row 3, right, keeps a second binding on Q. The player still counts as having no keys,
    // because the primaries alone decide.
    for (int r = 0; r < 24; ++r) text += std::string(psx_keybinds_button_name(r)) + " = None" + (r == 3 ? ", Q" : "") + "\n";
    text += "[player3]\nup = None\n";
    load(text.c_str());
    // Player 1 isn't named in the file and still has the default map, so it serves as the
    // reference.
    for (int r = 0; r < 24; ++r) EXPECT_EQ(psx_keybinds_get_button(2, r), psx_keybinds_get_button(1, r)) << r;
    EXPECT_EQ(psx_keybinds_get_button_alt(2, 3), 20) << "its second bindings stay";
    EXPECT_EQ(psx_keybinds_get_button(3, 0), 0) << "one unbound row is not a player without keys";
}

TEST_F(Keybinds, EnterLoadsAsReturnAndIsWrittenBackUnderItsOwnName) {
    load("[player1]\nstart = enter\n");
    EXPECT_EQ(psx_keybinds_get_button(1, 14), 40);
    CaptureStdout();
    psx_keybinds_save();
    GetCapturedStdout();
    EXPECT_NE(vdz_test::read_file(ini_).find("[player1]\n"
                                             "up        = Up\n"),
              std::string::npos);
    // Several names can lead to code 40 but one is written, so the alias turns into Return on the
    // first save.
    EXPECT_NE(vdz_test::read_file(ini_).find("start     = Return\n"), std::string::npos);
    EXPECT_EQ(vdz_test::read_file(ini_).find("enter"), std::string::npos);
}

// Used in both directions: from a name to its code and from a code back to its name.
struct NameCase {
    const char* name;
    int32_t code;
};

TEST(KeybindsNames, KeyNamesAndTheirAliases) {
    // Case doesn't matter. A mouse name takes a single digit from 1 to 5, so mouse12 is unknown
    // and not Mouse1 with a tail. Unknown names and None both give 0, so the code alone can't tell
    // them apart.
    const NameCase cases[] = {
        {"X", 27},          {"x", 27},           {"Left Shift", 225},  {"F12", 69},          {"Return", 40},
        {"enter", 40},      {"ENTER", 40},       {"return", 40},       {"tab", 43},          {"space", 44},
        {"lshift", 225},    {"RShift", 229},     {"lctrl", 224},       {"rctrl", 228},       {"lalt", 226},
        {"ralt", 230},      {"backslash", 49},   {"escape", 41},       {"Esc", 41},          {"backspace", 42},
        {"none", 0},        {"None", 0},         {"Mouse1", 513},      {"mouse2", 514},      {"MOUSE5", 517},
        {"mouse6", 0},      {"mouse0", 0},       {"mouse12", 0},       {"LMB", 513},         {"mouse left", 513},
        {"mmb", 514},       {"Mouse Middle", 514}, {"rmb", 515},       {"mouse right", 515}, {"mouse x1", 516},
        {"mouse x2", 517},  {"bogus", 0},        {"", 0},
    };
    for (const NameCase& c : cases) EXPECT_EQ(keybinds_code_from_name(c.name), c.code) << c.name;
    EXPECT_EQ(keybinds_code_from_name(nullptr), 0);

    // Codes that stand for no control also come out as None: 512, between the keyboard and the
    // mouse, 518, after the last mouse button, and negative ones.
    const NameCase names[] = {{"None", 0},   {"Mouse1", 513}, {"Mouse5", 517},  {"Return", 40},
                              {"Right Shift", 229}, {"None", 512}, {"None", 518}, {"None", -1}};
    for (const NameCase& c : names) EXPECT_EQ(keybinds_code_name(c.code), c.name) << c.code;
}

TEST_F(Keybinds, BindingAKeyTakesItFromThePlayersOtherInputs) {
    // This is the live table. Writing through it skips the removal that the setters do, which is
    // how the duplicates below are planted.
    PsxKeybindsPlayer* table = psx_keybinds_get();
    psx_keybinds_set_button_alt(1, 0, 27); // up's second binding
    psx_keybinds_set_button_alt(1, 9, 27); // takes it from up's
    EXPECT_EQ(psx_keybinds_get_button(1, 4), 0) << "and from cross's primary";
    table[0].triangle = 27; // a duplicate the file could hold
    table[0].cross = 22;
    table[1].triangle = 27; // player 2's own
    // Binding player 2's second key clears 27 from that player's triangle and leaves player 1's
    // copies in place for the next step.
    psx_keybinds_set_button_alt(2, 1, 27);
    // One call has to clean up both tables of player 1: 27 is on triangle as a primary and on r1
    // as a second binding.
    psx_keybinds_set_button(1, 4, 27);
    EXPECT_EQ(table[0].cross, 27);
    EXPECT_EQ(table[0].triangle, 0);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, 9), 0);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, 0), 0);
    EXPECT_EQ(psx_keybinds_get_button(2, 7), 0) << "player 2's set took its own duplicate";
    EXPECT_EQ(psx_keybinds_get_button_alt(2, 1), 27) << "player 1's set leaves player 2 alone";

    // Code 0 means unbound and many rows share it, so it must not be treated as a key to take away
    // from them.
    psx_keybinds_set_button(1, 5, 0); // unbinding takes nothing from elsewhere
    EXPECT_EQ(table[0].cross, 27);
    psx_keybinds_reset_player(1);
    EXPECT_EQ(table[0].cross, 27);
    EXPECT_EQ(table[0].circle, 22);
    EXPECT_EQ(table[0].triangle, 4);
    EXPECT_EQ(table[0].rs_right, 0);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, 9), 0);
}

TEST_F(Keybinds, OutOfRangePlayersRowsAndCodesAreIgnored) {
    const Tables before = snapshot();
    // Valid players are 1 to 5. The second-binding setter isn't tried here because it treats a bad
    // player differently, as the end of this test shows.
    for (int player : {0, 6, -1}) psx_keybinds_set_button(player, 0, 44);
    for (int row : {24, -1}) {
        psx_keybinds_set_button(1, row, 44);
        psx_keybinds_set_button_alt(1, row, 44);
    }
    // The highest valid code is 517, Mouse5, so 518 is the first one past the end. Zero is absent
    // because it is a valid way to unbind.
    for (int32_t code : {-1, 518, 100000}) {
        psx_keybinds_set_button(1, 0, code);
        psx_keybinds_set_button_alt(1, 0, code);
    }
    psx_keybinds_reset_player(9);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(psx_keybinds_get_button(0, 0), 0);
    EXPECT_EQ(psx_keybinds_get_button(6, 0), 0);
    EXPECT_EQ(psx_keybinds_get_button(1, 24), 0);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, 24), 0);
    EXPECT_STREQ(psx_keybinds_button_name(24), "?");
    EXPECT_STREQ(psx_keybinds_button_label(-1), "?");
    EXPECT_STREQ(psx_keybinds_button_name(23), "rs_right");
    EXPECT_STREQ(psx_keybinds_button_label(4), "Cross (X)");
    EXPECT_EQ(psx_keybinds_button_count(), 24);
    EXPECT_EQ(psx_keybinds_pad_word(keys_, 6), kNothing);
    // Without a keyboard, and with no mouse button held, the word reads as nothing pressed.
    EXPECT_EQ(psx_keybinds_pad_word(nullptr, 1), kNothing);

    // The second-binding pair stands a bad player in for player 1, without the removal.
    psx_keybinds_set_button_alt(7, 2, 27);
    // Players 7 and 0 both end up at player 1, so the call above changed player 1's row 2, which
    // is left.
    EXPECT_EQ(psx_keybinds_get_button_alt(1, 2), 27);
    EXPECT_EQ(psx_keybinds_get_button_alt(0, 2), 27);
    EXPECT_EQ(psx_keybinds_get_button(1, 4), 27) << "cross keeps X";
}

TEST_F(Keybinds, ASessionBindingReplacesThePlayersKeysAndItsSecondBindings) {
    psx_keybinds_set_button_alt(1, 4, kMouse1);
    // Starts with all 24 rows unbound, so cross is the one input the session can press.
    int32_t codes[24] = {};
    codes[4] = 44; // cross on Space
    // The result is 1 when the binding was taken and 0 when it was refused, here for a null table
    // and for a player above 5.
    EXPECT_EQ(psx_keybinds_set_session_player(1, nullptr), 0);
    EXPECT_EQ(psx_keybinds_set_session_player(6, codes), 0);
    EXPECT_EQ(psx_keybinds_set_session_player(1, codes), 1);
    g_mouse = 1;
    keys_[27] = 1;
    EXPECT_EQ(word(), kNothing) << "neither X nor the second binding counts";
    keys_[44] = 1;
    EXPECT_EQ(word(), kCrossDown);
    EXPECT_EQ(psx_keybinds_get_button(1, 4), 27) << "the table itself is untouched";
    psx_keybinds_clear_session_players();
    // The mouse button stays held from before, so once the session binding is gone it is Mouse1
    // that presses cross.
    keys_[27] = keys_[44] = 0;
    EXPECT_EQ(word(), kCrossDown) << "the second binding again";
}

// Keeps a press that was made for something else from reaching the game while it is still held.
// Sampling the pad word is what notices the release: suppressed and held gives nothing, suppressed
// and up lifts the suppression, and the next press counts.
TEST_F(Keybinds, ASuppressedControlCountsOnlyAfterItWasSeenReleased) {
    psx_keybinds_set_button_alt(1, 4, kMouse1);
    psx_keybinds_suppress_control(1, kMouse1);
    EXPECT_TRUE(psx_keybinds_control_suppressed(1, kMouse1));
    EXPECT_FALSE(psx_keybinds_control_suppressed(2, kMouse1));
    g_mouse = 1;
    EXPECT_EQ(word(), kNothing);
    EXPECT_EQ(word(), kNothing) << "still held from before";
    g_mouse = 0;
    // This call matters for its effect as much as its result: without a sample taken while the
    // button is up, the next press would still be ignored.
    EXPECT_EQ(word(), kNothing);
    EXPECT_FALSE(psx_keybinds_control_suppressed(1, kMouse1));
    g_mouse = 1;
    EXPECT_EQ(word(), kCrossDown) << "a new press";

    psx_keybinds_suppress_control(1, 27); // the primary
    keys_[27] = 1;
    g_mouse = 0;
    EXPECT_EQ(word(), kNothing);
    // Lifts the suppression without waiting for the key to go up, so the key that is still held
    // counts at once.
    psx_keybinds_release_control(1, 27);
    EXPECT_EQ(word(), kCrossDown) << "released outright";

    // Codes that stand for no control are ignored, and so is a player outside the range, as the
    // last lines check.
    for (int32_t code : {0, 518, -3}) {
        psx_keybinds_suppress_control(1, code);
        EXPECT_FALSE(psx_keybinds_control_suppressed(1, code)) << code;
    }
    psx_keybinds_suppress_control(0, 27);
    EXPECT_FALSE(psx_keybinds_control_suppressed(0, 27));
}

TEST_F(Keybinds, TheHostHotkeysSeeTheKeyboardWithoutSuppressedKeys) {
    // Tab, X and the last index of the array, so a copy that stops one short is noticed.
    keys_[43] = keys_[27] = keys_[511] = 1;
    psx_keybinds_suppress_control(1, 43);
    // The host's copy leaves out what player 1 has suppressed; the suppression set for player 2
    // doesn't hide X.
    psx_keybinds_suppress_control(2, 27); // another player's
    uint8_t out[512];
    // Filled with a value the function doesn't produce here, so a byte it failed to write would
    // show.
    std::memset(out, 0xAA, sizeof out);
    psx_keybinds_host_keys(keys_, out);
    EXPECT_EQ(out[43], 0);
    EXPECT_EQ(out[27], 1);
    EXPECT_EQ(out[511], 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_TRUE(psx_keybinds_control_suppressed(1, 43)) << "the copy does not see it released";
    std::memset(out, 0xAA, sizeof out);
    // Without a keyboard the output is cleared instead of being left as it was.
    psx_keybinds_host_keys(nullptr, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 512), std::vector<uint8_t>(512, 0));
}

TEST_F(Keybinds, KeyboardSticksDpadAndButtonWord) {
    // The bytes are left x, left y, right x, right y, with 0x80 as the centre. The odd 0x11 shows
    // that an axis with no key held is left as it came in and isn't centred.
    uint8_t sticks[4] = {0x80, 0x11, 0x80, 0x80};
    keys_[80] = 1; // Left: the d-pad's left and the left stick's left
    psx_keybinds_sticks(keys_, 1, sticks);
    EXPECT_EQ(std::vector<uint8_t>(sticks, sticks + 4), (std::vector<uint8_t>{0, 0x11, 0x80, 0x80}));
    // Left has the mask 0x0080, and 0xFFFF without it is 0xFF7F. The same key also sits on
    // ls_left, which moves the stick but clears no further bit.
    EXPECT_EQ(word(), 0xFF7F) << "stick rows press no button";
    EXPECT_TRUE(psx_keybinds_dpad_active(keys_, 1));
    keys_[79] = 1; // Right as well: the later direction wins
    // With both directions held they don't cancel out: left writes 0 and right then overwrites it
    // with 255.
    psx_keybinds_sticks(keys_, 1, sticks);
    EXPECT_EQ(sticks[0], 255);
    // These two setters also take A from triangle and S from circle, because a key can serve one
    // primary row per player when it is set this way.
    psx_keybinds_set_button(1, 22, 4);  // rs_left on A
    psx_keybinds_set_button(1, 21, 22); // rs_down on S
    keys_[4] = keys_[22] = 1;
    psx_keybinds_sticks(keys_, 1, sticks);
    EXPECT_EQ(std::vector<uint8_t>(sticks, sticks + 4), (std::vector<uint8_t>{255, 0x11, 0, 255}));
    std::memset(keys_, 0, sizeof keys_);
    EXPECT_FALSE(psx_keybinds_dpad_active(keys_, 1));
    keys_[29] = keys_[40] = keys_[229] = 1; // square, start, select
    // Pressed buttons clear their bits independently: 0x8000, 0x0008 and 0x0001 are gone, which
    // leaves 0x7FF6.
    EXPECT_EQ(word(), 0xFFFF & ~0x8000 & ~0x0008 & ~0x0001);
    const uint8_t before[4] = {1, 2, 3, 4};
    std::memcpy(sticks, before, 4);
    // A bad player or a null keyboard must leave the four bytes alone, so that stick values
    // already in them survive.
    psx_keybinds_sticks(keys_, 0, sticks);
    psx_keybinds_sticks(nullptr, 1, sticks);
    EXPECT_EQ(std::memcmp(sticks, before, 4), 0);
}

TEST_F(Keybinds, GunconKeys) {
    const char* const names[] = {"trigger", "a", "b", "no_light", "offscreen_shot", "?"};
    // Index 5 is one past the last gun input and gives "?" rather than a null pointer, just like
    // -1.
    for (int k = 0; k < 6; ++k) EXPECT_STREQ(psx_keybinds_guncon_name(k), names[k]);
    EXPECT_STREQ(psx_keybinds_guncon_name(-1), "?");
    EXPECT_EQ(psx_keybinds_guncon_get(5, 0), 0);
    EXPECT_FALSE(psx_keybinds_guncon_held(keys_, 0));
    g_mouse = 1;
    EXPECT_TRUE(psx_keybinds_guncon_held(keys_, 0));
    EXPECT_TRUE(psx_keybinds_guncon_held(nullptr, 0)) << "a mouse button needs no keyboard";
    keys_[4] = 1; // A: a's second binding
    EXPECT_TRUE(psx_keybinds_guncon_held(keys_, 1));
    // The gun has no suppression list of its own; it follows player 1's.
    psx_keybinds_suppress_control(1, 4);
    EXPECT_FALSE(psx_keybinds_guncon_held(keys_, 1));
    keys_[4] = 0;
    // As with the pad word, asking while the key is up is what lifts the suppression, so the press
    // after it counts.
    EXPECT_FALSE(psx_keybinds_guncon_held(keys_, 1));
    keys_[4] = 1;
    EXPECT_TRUE(psx_keybinds_guncon_held(keys_, 1));
    EXPECT_FALSE(psx_keybinds_guncon_held(keys_, 5));
}

struct PathCase {
    const char* arg; // "$" stands for the temporary folder
    const char* want;
};

TEST_F(Keybinds, WhereKeybindsIniLies) {
    // Relative arguments make init write into the current folder, so the test moves into the
    // temporary one before trying them.
    vdz_test::ScopedCwd cwd(dir_.path());
    fs::create_directory(dir_ / "folder");
    const std::string d = dir_.path().string();
    // An existing folder gets the file inside it; otherwise the last part of the path is replaced.
    // That is why "$/folder" depends on the folder made above. Backslashes separate parts as well,
    // so a Windows path is split correctly on other hosts too.
    const PathCase cases[] = {
        {"", "keybinds.ini"},
        {"input.ini", "keybinds.ini"},
        {"$/folder", "$/folder/keybinds.ini"},
        {"$/folder/", "$/folder/keybinds.ini"},
        {"$/folder/input.ini", "$/folder/keybinds.ini"},
        {"$/missing/input.ini", "$/missing/keybinds.ini"},
        {"C:\\games\\input.ini", "C:\\games\\keybinds.ini"},
        {"dir\\", "dir\\keybinds.ini"},
    };
    // Replaces the first $ with the temporary folder, and leaves strings without one as they are.
    auto expand = [&d](std::string s) {
        if (const size_t at = s.find('$'); at != std::string::npos) s.replace(at, 1, d);
        return s;
    };
    for (const PathCase& c : cases) {
        // The notice can go to either stream depending on the case, so both are captured and
        // dropped.
        CaptureStderr();
        CaptureStdout();
        psx_keybinds_init(expand(c.arg).c_str());
        GetCapturedStdout();
        GetCapturedStderr();
        EXPECT_EQ(keybinds_ini_path(), expand(c.want)) << c.arg;
    }
    CaptureStdout();
    psx_keybinds_init(nullptr);
    GetCapturedStdout();
    // A null argument acts like the empty one and means the working folder.
    EXPECT_STREQ(keybinds_ini_path(), "keybinds.ini");
    EXPECT_TRUE(fs::exists(dir_ / "folder" / "keybinds.ini"));
    EXPECT_FALSE(fs::exists(dir_ / "missing")) << "a write failure is quiet";

    // A folder name of 1100 characters is longer than usual file systems accept, so the interest
    // here lies in the path that is kept and not in a file.
    const std::string deep = d + "/" + std::string(1100, 'd') + "/input.ini";
    CaptureStderr();
    psx_keybinds_init(deep.c_str());
    GetCapturedStderr();
    // 1023 characters and the terminating zero fill a buffer of 1024 bytes; the longer path is
    // shortened and still terminated.
    EXPECT_EQ(std::strlen(keybinds_ini_path()), 1023u) << "cut to the path buffer";
}

} // namespace
