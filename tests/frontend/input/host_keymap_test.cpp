// The host hotkeys of config.ini's [KeyMap]: reading chords, the built-in ones, matching
// key events and held keys under modifier classes, and the labels the on-screen texts show.
//
// Key codes and scan codes are SDL's: a key code is the character a key types (or
// 0x40000000 | its scan code), a scan code the USB HID usage ID (F = 9, Z = 29, Y = 28,
// Tab = 43, F5 = 62, F11 = 68). Modifier bits: Shift 0x0001/0x0002, Ctrl 0x0040/0x0080,
// Alt 0x0100/0x0200, GUI 0x0400/0x0800, Num Lock 0x1000, Caps Lock 0x2000.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/input/hotkeys/host_keymap.h"
#include "support/temp_dir.h"

namespace {

using namespace psx::frontend;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Key codes of letters are the lower-case characters, so F is 0x66, 'f', whether or not Shift is
// held.
constexpr int32_t kKeyF = 0x66, kKeyZ = 0x7A, kKeyY = 0x79, kKeyTab = 0x09, kKeyReturn = 0x0D;
// Keys that type nothing use the mask form: F5 is 0x40000000 | 62 = 0x4000003E, F11 is 0x40000000
// | 68 = 0x40000044.
constexpr int32_t kKeyF5 = 0x4000003E, kKeyF11 = 0x40000044;
constexpr uint16_t kLShift = 0x0001, kRShift = 0x0002, kLCtrl = 0x0040, kRCtrl = 0x0080, kLAlt = 0x0100,
                   kLGui = 0x0400, kNum = 0x1000, kCaps = 0x2000;

// Copies the label into a string before buf goes out of scope, since the returned pointer may
// point into it.
std::string label(int action) {
    char buf[64];
    return host_keymap_label(action, buf, sizeof buf);
}

// Tries every action, so an expected list of one also proves that no other action reacts to the
// same key. The result is in ascending order.
std::vector<int> actions_matching(int32_t keycode, int32_t scancode, uint16_t mods) {
    std::vector<int> out;
    for (int a = 0; a < kHostKeymapActions; ++a)
        if (host_keymap_match_event(a, keycode, scancode, mods)) out.push_back(a);
    return out;
}

// The loaded keymap is shared by the whole process. Loading with a null path brings the built-in
// chords back, and TearDown does so to keep one test's file from affecting the next.
class HostKeymap : public ::testing::Test {
  protected:
    vdz_test::TempDir dir_;

    // Loads a config.ini whose [KeyMap] holds the lines; returns what went to stderr.
    std::string load(const std::string& lines, const std::string& before = "[Launcher]\nTheme = psx\n") {
        // The same path each time: a second load() in a test replaces the file, and the keymap
        // starts again from the defaults instead of adding to the earlier one.
        const auto path = dir_ / "config.ini";
        vdz_test::write_file(path, before + "[KeyMap]\n" + lines);
        // Captures only while loading, so the returned text holds nothing but the loader's
        // messages.
        CaptureStderr();
        host_keymap_load(path.c_str());
        return GetCapturedStderr();
    }
    void TearDown() override { host_keymap_load(nullptr); }
};

TEST_F(HostKeymap, TheBuiltInChordsAsKeyCodesAndScanCodes) {
    host_keymap_load(nullptr);
    struct Want {
        int action;
        std::vector<HostKeyChord> chords;
    };
    // A chord's modifiers hold the left and right bits of each class it needs: 0x00C0 is 0x0040 |
    // 0x0080 for either Ctrl, 0x0300 is either Alt and 0x0003 either Shift.
    const Want wants[] = {
        {0, {{kKeyF11, 68, 0}, {kKeyReturn, 40, 0x0300}, {kKeyF, 9, 0x00C0}}},
        {1, {{kKeyTab, 43, 0}}},
        {2, {{0x40000057, 87, 0}}},
        {3, {{0x40000056, 86, 0}}},
        {4, {{kKeyF, 9, 0}}},
        {5, {{0x40000041, 65, 0}}},
        {6, {{0x40000040, 64, 0}}},
        {7, {{0x4000003F, 63, 0}}},
        {8, {{0x40000042, 66, 0}}},
        {9, {{0x6D, 16, 0x00C0}}},
        {10, {{0x6C, 15, 0x00C0}, {0x40000043, 67, 0}}},
        {11, {{0x40000043, 67, 0x00C0}}},
        {12, {{0x40000045, 69, 0}}},
        {13, {{0x4000003A, 58, 0}}},
        {14, {{0x4000003F, 63, 0x00C0}}},
        {15, {{0x4000003C, 60, 0}}},
        {16, {{kKeyF5, 62, 0}}},
        {17, {{kKeyF5, 62, 0x0003}}},
    };
    for (const Want& w : wants) {
        // Four is the most chords an action can have, so this array always has room.
        HostKeyChord got[4];
        ASSERT_EQ(host_keymap_chords(w.action, got), static_cast<int>(w.chords.size())) << w.action;
        for (size_t i = 0; i < w.chords.size(); ++i) {
            EXPECT_EQ(got[i].keycode, w.chords[i].keycode) << w.action << "/" << i;
            EXPECT_EQ(got[i].scancode, w.chords[i].scancode) << w.action << "/" << i;
            EXPECT_EQ(got[i].modifiers, w.chords[i].modifiers) << w.action << "/" << i;
        }
    }
    // The actions are 0 to 17, so 18 has no chords. A null output pointer asks for the count
    // alone.
    EXPECT_EQ(host_keymap_chords(18, nullptr), 0);
    EXPECT_EQ(host_keymap_path(), "");
}

// The classes held must be exactly those of the chord, but the side doesn't matter, and GUI, Num
// Lock and Caps Lock are ignored.
TEST_F(HostKeymap, TheBuiltInChordsMatchUnderModifierClasses) {
    host_keymap_load(nullptr);
    EXPECT_EQ(actions_matching(kKeyF5, 62, kLShift), std::vector<int>{17}) << "QuickLoad, not QuickSave";
    EXPECT_EQ(actions_matching(kKeyF5, 62, kRShift | kNum), std::vector<int>{17});
    EXPECT_EQ(actions_matching(kKeyF5, 62, 0), std::vector<int>{16});
    // Action 16 wants no modifier and action 17 only Shift, so Shift with Ctrl fits neither.
    EXPECT_EQ(actions_matching(kKeyF5, 62, kLShift | kLCtrl), std::vector<int>{}) << "no chord has both";
    EXPECT_EQ(actions_matching(kKeyF, 9, kLCtrl), std::vector<int>{0}) << "Fullscreen, not DisplayPerf";
    // Leaving out GUI and Caps Lock, this is plain Ctrl+F.
    EXPECT_EQ(actions_matching(kKeyF, 9, kRCtrl | kLGui | kCaps), std::vector<int>{0});
    EXPECT_EQ(actions_matching(kKeyF, 9, 0), std::vector<int>{4});
    EXPECT_EQ(actions_matching(kKeyReturn, 40, kLAlt), std::vector<int>{0});
    EXPECT_EQ(actions_matching(kKeyReturn, 40, 0), std::vector<int>{});
    // F10 alone is the second chord of action 10, while with Ctrl it belongs to action 11; exact
    // matching keeps them apart.
    EXPECT_EQ(actions_matching(0x40000043, 67, 0), std::vector<int>{10});
    EXPECT_EQ(actions_matching(0x40000043, 67, kRCtrl), std::vector<int>{11});

    EXPECT_TRUE(host_keymap_match(17, kKeyF5, kRShift));
    EXPECT_FALSE(host_keymap_match(16, kKeyF5, kRShift));
    EXPECT_FALSE(host_keymap_match(18, kKeyF5, 0));
    // Numbers below 0 are refused as well as those above 17.
    EXPECT_FALSE(host_keymap_match_event(-1, kKeyF5, 62, 0));
}

TEST_F(HostKeymap, AChordMatchesByItsScanCodeUnderAnotherLayout) {
    // Z is stored as key code 0x7A with scan code 29, and an event needs to agree with only one of
    // the two.
    load("Turbo = Z\n");
    // A German layout: the key where a US keyboard has Z types y.
    EXPECT_TRUE(host_keymap_match_event(1, kKeyY, 29, 0));
    // Key code y and scan code 28: neither half agrees.
    EXPECT_FALSE(host_keymap_match_event(1, kKeyY, 28, 0));
    EXPECT_TRUE(host_keymap_match_event(1, kKeyZ, 28, 0)) << "or by what the key types";
    // This form gets no scan code, so the position of the key can't help.
    EXPECT_FALSE(host_keymap_match(1, kKeyY, 0)) << "the key code alone";
    // Agreeing by position doesn't loosen the modifiers: the chord has none, so Ctrl rules it out.
    EXPECT_FALSE(host_keymap_match_event(1, kKeyY, 29, kLCtrl));
}

TEST_F(HostKeymap, NoneLeavesAnActionWithoutChordsOrDefaults) {
    // Two spellings of unbinding, plus empty pieces between commas, which are skipped without
    // turning the list into something bound.
    load("QuickLoad = None\nRewind = (unbound)\nScanlines = none, ,\n");
    EXPECT_EQ(host_keymap_chords(17, nullptr), 0);
    EXPECT_EQ(label(17), "");
    EXPECT_EQ(label(5), "") << "an explicit unbind has no fallback label";
    EXPECT_EQ(host_keymap_chords(7, nullptr), 0);
    // With QuickLoad unbound, Shift+F5 does nothing; it doesn't fall through to QuickSave's plain
    // F5.
    EXPECT_EQ(actions_matching(kKeyF5, 62, kLShift), std::vector<int>{});
    EXPECT_EQ(host_keymap_chords(16, nullptr), 1) << "QuickSave keeps its default";
}

TEST_F(HostKeymap, ChordsWithModifierWords) {
    load("Fullscreen = ctrl+alt+f, F11\n");
    HostKeyChord c[4];
    // The line replaces the three built-in chords rather than adding to them.
    ASSERT_EQ(host_keymap_chords(0, c), 2);
    // Ctrl and Alt together: 0x00C0 | 0x0300 = 0x03C0.
    EXPECT_EQ(c[0].modifiers, 0x03C0);
    EXPECT_EQ(c[0].keycode, kKeyF);
    EXPECT_EQ(c[0].scancode, 9);
    EXPECT_EQ(c[1].keycode, kKeyF11);
    EXPECT_EQ(c[1].modifiers, 0);
    // Each class accepts either side, so right Ctrl with left Alt is enough.
    EXPECT_TRUE(host_keymap_match_event(0, kKeyF, 9, kRCtrl | kLAlt));
    EXPECT_FALSE(host_keymap_match_event(0, kKeyF, 9, kLCtrl)) << "Ctrl+F is no longer one of them";

    // Modifier words may come in any case and order, and a repeated one sets the same bits again:
    // alt, Shift, alt is 0x0300 | 0x0003 = 0x0303. Labels use a fixed order instead of the file's.
    load("QuickLoad = SHIFT+ctrl+F5\nQuickSave = alt+Shift+alt+F5\n");
    ASSERT_EQ(host_keymap_chords(17, c), 1);
    EXPECT_EQ(c[0].modifiers, 0x00C3);
    EXPECT_EQ(label(17), "Ctrl+Shift+F5");
    ASSERT_EQ(host_keymap_chords(16, c), 1);
    EXPECT_EQ(c[0].modifiers, 0x0303);
    EXPECT_EQ(label(16), "Alt+Shift+F5");
}

TEST_F(HostKeymap, AnActionKeepsItsFirstFourChords) {
    // Five keys for four places: R, the last, is dropped and the first four keep their order.
    load("Turbo = Tab, Q, W, E, R\n");
    HostKeyChord c[4];
    ASSERT_EQ(host_keymap_chords(1, c), 4);
    const int32_t want[4] = {kKeyTab, 'q', 'w', 'e'};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c[i].keycode, want[i]) << i;
    EXPECT_FALSE(host_keymap_match(1, 'r', 0));
}

TEST_F(HostKeymap, ReadingTheSection) {
    // Covers indentation, missing spaces round the equals sign, a Windows line end, both comment
    // signs and lines that name no action.
    const std::string err = load("  turbo=Q\n"
                                 "Turbo = Space\r\n"        // a later line replaces the earlier one
                                 "; Rewind = F2\n"
                                 "# Rewind = F2\n"
                                 "Unknown = F2\n"
                                 "no equals sign\n"
                                 "Scanlines = Bogus, F2\n"
                                 "ReplayRecord = Bogus\n"
                                 "[Other]\nRewind = F2\n"
                                 "[keymap]\nCaptureMark = F4\n",
                                 "Rewind = F3\n"); // before any section
    // One message for each line holding Bogus. The unknown action name and the line without an
    // equals sign are passed over silently.
    EXPECT_EQ(err, "host_keymap: unknown key 'Bogus'\nhost_keymap: unknown key 'Bogus'\n");
    HostKeyChord c[4];
    // One chord, not two: the later Turbo line took Q's place.
    ASSERT_EQ(host_keymap_chords(1, c), 1);
    EXPECT_EQ(c[0].keycode, ' ');
    EXPECT_EQ(c[0].scancode, 44);
    ASSERT_EQ(host_keymap_chords(7, c), 1) << "the unknown piece is dropped, the rest kept";
    // 0x40000000 | 59, which is F2.
    EXPECT_EQ(c[0].keycode, 0x4000003B);
    // Its default was F12. Once a line names an action, the default is gone, even when no piece of
    // the line can be used.
    EXPECT_EQ(host_keymap_chords(12, nullptr), 0) << "named with no usable chord: unbound";
    ASSERT_EQ(host_keymap_chords(5, c), 1);
    EXPECT_EQ(c[0].keycode, 0x40000041) << "Rewind keeps F8: no line of the section named it";
    ASSERT_EQ(host_keymap_chords(9, c), 1);
    // 0x40000000 | 61 is F4. The section may also appear a second time, after another one, and is
    // read there too.
    EXPECT_EQ(c[0].keycode, 0x4000003D) << "the section's name in any case";
    EXPECT_EQ(host_keymap_path(), (dir_ / "config.ini").string());
}

TEST_F(HostKeymap, ALongLineIsOneLineAndItsRestIsSkipped) {
    // Under a 512-byte line buffer the tail of the comment would be read as a line.
    load("# " + std::string(509, 'x') + "Fullscreen = F2\n" + "Turbo = Q" + std::string(600, ' ') + "\nRewind = F2\n");
    HostKeyChord c[4];
    ASSERT_EQ(host_keymap_chords(0, c), 3) << "Fullscreen keeps its defaults";
    EXPECT_EQ(c[0].keycode, kKeyF11);
    ASSERT_EQ(host_keymap_chords(1, c), 1);
    EXPECT_EQ(c[0].keycode, 'q');
    ASSERT_EQ(host_keymap_chords(5, c), 1) << "the next line is read";
    EXPECT_EQ(c[0].keycode, 0x4000003B);
}

TEST_F(HostKeymap, AMissingOrUnreadableFileGivesTheDefaults) {
    host_keymap_load((dir_ / "missing.ini").c_str());
    EXPECT_EQ(host_keymap_chords(0, nullptr), 3);
    // A directory has a name that exists but no text to read, unlike the missing file above; both
    // end with the defaults.
    std::filesystem::create_directory(dir_ / "folder.ini");
    host_keymap_load((dir_ / "folder.ini").c_str());
    EXPECT_EQ(host_keymap_chords(17, nullptr), 1);
    // An empty section names no action, so each one keeps its built-in chords.
    load("", "");
    EXPECT_EQ(host_keymap_chords(13, nullptr), 1);
}

TEST_F(HostKeymap, AHeldChordInAKeyboardState) {
    load("Turbo = Tab, Ctrl+Q, F2\n");
    // One byte per key, indexed by scan code: 43 is Tab and 20 is Q.
    uint8_t keys[512] = {};
    EXPECT_FALSE(host_keymap_down(1, keys, 0));
    keys[43] = 1;
    // Caps Lock is ignored for held keys just as for events, while Shift below breaks the match.
    EXPECT_TRUE(host_keymap_down(1, keys, kCaps));
    EXPECT_FALSE(host_keymap_down(1, keys, kLShift));
    keys[43] = 0;
    keys[20] = 1; // Q
    // Q is bound only together with Ctrl, so holding it alone isn't enough.
    EXPECT_FALSE(host_keymap_down(1, keys, 0));
    EXPECT_TRUE(host_keymap_down(1, keys, kRCtrl));
    // Without a key state nothing counts as held.
    EXPECT_FALSE(host_keymap_down(1, nullptr, kRCtrl));
    EXPECT_FALSE(host_keymap_down(18, keys, kRCtrl));
}

// A key as written after "Turbo = " and the text the screen should show for it.
struct LabelCase {
    const char* bound;
    const char* label;
};

TEST_F(HostKeymap, Labels) {
    // Several keys here are also part of the file's syntax: as values, "=" must not split the line
    // again, ";" must not start a comment and "[" must not open a section. A lone "+", or the one
    // ending "Keypad +", is a key and not a separator.
    const LabelCase cases[] = {
        {"<", "COMMA"},      {"'", "APOS"},         {"+", "PLUS"},        {"-", "MINUS"},   {".", "DOT"},
        {"/", "SLASH"},      {";", "SEMI"},         {"=", "EQUAL"},       {"[", "LBRK"},    {"\\", "BSLH"},
        {"]", "RBRK"},       {"`", "GRAVE"},        {"q", "Q"},           {"Keypad +", "KEYPAD +"},
        {"Ctrl+Shift+F5", "Ctrl+Shift+F5"},         {"shift+alt+ctrl+Return", "Ctrl+Alt+Shift+RETURN"},
        {"Left Shift", "LEFT SHIFT"},               {"1", "1"},
    };
    for (const LabelCase& c : cases) {
        load(std::string("Turbo = ") + c.bound + "\n");
        ASSERT_EQ(host_keymap_chords(1, nullptr), 1) << c.bound;
        EXPECT_EQ(label(1), c.label) << c.bound;
    }
    host_keymap_load(nullptr);
    EXPECT_EQ(label(11), "Ctrl+F10");
    // Action 0 has three chords; the label shows the first.
    EXPECT_EQ(label(0), "F11");
    EXPECT_EQ(label(18), "");
    char small[4];
    // Four bytes hold three characters and the terminator, so "Ctrl+F10" becomes "Ctr".
    EXPECT_STREQ(host_keymap_label(11, small, sizeof small), "Ctr") << "cut and terminated";
    // With no buffer, or one of size 0, the result is still a readable empty string, not null, so
    // callers can print it directly.
    EXPECT_STREQ(host_keymap_label(11, nullptr, 8), "");
    EXPECT_STREQ(host_keymap_label(11, small, 0), "");
}

} // namespace
