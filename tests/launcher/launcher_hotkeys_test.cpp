// The hotkeys page over a real config.ini: defaults per console, the display texts and
// their slots, edits and resets, and the runtime's [KeyMap] reader of the same file.
#include <gtest/gtest.h>

#include <string>

#include "frontend/input/hotkeys/host_keymap.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher_fixtures.h"
#include "platform/platform_keys.h"
#include "support/temp_dir.h"

namespace {

using launcher_test::GameInfo;

// SDL key codes: printable keys are their character, the others scan code | 1 << 30.
constexpr int32_t kKeyF5 = 0x4000003E, kKeyF10 = 0x40000043, kKeyF11 = 0x40000044, kKeyDelete = 0x7F,
                  kKeyReturn = 13, kKeyKpPlus = 0x40000057;
// Bits for one side of the keyboard, as a key press reports them. The masks below cover both
// sides: kCtrl is 0x0040 for the left key plus 0x0080 for the right.
constexpr uint16_t kLCtrl = 0x0040, kRAlt = 0x0200, kLShift = 0x0001;
constexpr uint16_t kCtrl = 0x00C0, kAlt = 0x0300, kShift = 0x0003;

// One console's hotkeys page over its own temp folder. The config text, if given, has to be
// written before launcher_binds_load reads it; without it the load finds no file and the page
// shows the defaults.
struct Page {
    GameInfo g;
    std::unique_ptr<LauncherModel> m = launcher_test::new_model();
    vdz_test::TempDir dir;
    std::string config = (dir / "config.ini").string();
    std::string keybinds = (dir / "keybinds.ini").string();
    Page(const char* system, const char* config_text = nullptr) {
        g.d.system_name = system;
        g.d.max_players = 2;
        launcher_model_init(m.get(), nullptr, g.get(), nullptr);
        if (config_text) vdz_test::write_file(config, config_text);
        launcher_binds_load(m.get(), config.c_str(), keybinds.c_str());
    }
    std::string text(int hotkey) const { return m->hotkey_text[hotkey]; }
    std::string file() const { return vdz_test::read_file(config); }
};

TEST(LauncherHotkeys, FreshConfigShowsTheConsolesDefaults) {
    Page ps1("PLAYSTATION");
    EXPECT_EQ(ps1.text(0), "F11,Alt+Return,Ctrl+F");
    char slots[4][kHotkeyChordMax];
    // The list is cut at its commas, and the return value is the number of slots filled.
    ASSERT_EQ(launcher_binds_hotkey_slots(ps1.m.get(), 0, slots), 3);
    EXPECT_STREQ(slots[1], "Alt+Return");
    EXPECT_EQ(ps1.text(16), "Ctrl+L,F10");
    // A hotkey without a default shows an empty text. "(unbound)" is kept for one that the file
    // unbinds.
    EXPECT_EQ(ps1.text(5), "");
    Page snes("SUPER NINTENDO");
    EXPECT_EQ(snes.text(0), "Alt+Return");
    EXPECT_EQ(snes.text(16), "Ctrl+L");
    EXPECT_FALSE(std::filesystem::exists(snes.config)); // showing writes nothing
}

TEST(LauncherHotkeys, DisplayTextsFollowTheKeyMapSection) {
    // Names ignore case and leading blanks, and # starts a comment. None and an empty value both
    // unbind. The commented-out Reset keeps its default Ctrl+R, the second Turbo line wins with
    // F4, and Scanlines under [Other] is not read, so F6 stays.
    Page p("SUPER NINTENDO", "[KeyMap]\r\n"
                             "WindowBigger = None\n"
                             "  pause =   P   # the big one\n"
                             "QuickSave = A,B,C,D,E\n"
                             "# Reset = F2\n"
                             "Rewind =\n"
                             "Turbo = Tab\n"
                             "turbo = F4\n"
                             "[Other]\n"
                             "Scanlines = F2\n");
    EXPECT_EQ(p.text(5), "(unbound)");
    EXPECT_EQ(p.text(6), "");
    EXPECT_EQ(p.text(2), "P");
    EXPECT_EQ(p.text(18), "A,B,C,D,E");
    // The text keeps all five chords, but there are only four slots, so E is left out of the
    // count.
    EXPECT_EQ(launcher_binds_hotkey_slots(p.m.get(), 18, nullptr), 4);
    EXPECT_EQ(p.text(1), "Ctrl+R");
    EXPECT_EQ(p.text(14), "(unbound)");
    EXPECT_EQ(launcher_binds_hotkey_slots(p.m.get(), 14, nullptr), 0);
    EXPECT_EQ(p.text(4), "F4");
    EXPECT_EQ(p.text(20), "F6");
    EXPECT_EQ(launcher_binds_hotkey_slots(nullptr, 0, nullptr), 0);
    EXPECT_EQ(launcher_binds_hotkey_slots(p.m.get(), 27, nullptr), 0);
}

// A slot can replace a chord or append one directly after the last. With two chords, slot 2
// appends, while slot 3 would leave a gap and is ignored.
TEST(LauncherHotkeys, SlotsReplaceAppendAndRefuse) {
    Page p("SUPER NINTENDO", "[KeyMap]\nQuickSave = F5,Shift+F5\n");
    const int32_t s = psx::platform::keycode_from_name("S");
    launcher_binds_set_hotkey_slot(p.m.get(), 18, 3, s, kLCtrl); // above the count of 2
    EXPECT_EQ(p.file(), "[KeyMap]\nQuickSave = F5,Shift+F5\n");
    launcher_binds_set_hotkey_slot(p.m.get(), 18, 1, s, kLCtrl);
    EXPECT_EQ(p.text(18), "F5,Ctrl+S");
    EXPECT_EQ(p.file(), "[KeyMap]\nQuickSave = F5,Ctrl+S\n");
    launcher_binds_set_hotkey_slot(p.m.get(), 18, 2, kKeyF10, 0);
    EXPECT_EQ(p.text(18), "F5,Ctrl+S,F10");
    launcher_binds_set_hotkey_slot(p.m.get(), 18, 0, 0, 0); // an empty chord leaves the list
    // The remaining chords move down, so Ctrl+S is now in slot 0.
    EXPECT_EQ(p.text(18), "Ctrl+S,F10");
    // This call replaces the whole list, not one slot. Key 0 writes None instead of dropping the
    // line, because a missing line would bring the default back.
    launcher_binds_set_hotkey(p.m.get(), 18, 0, 0);
    EXPECT_EQ(p.text(18), "(unbound)");
    EXPECT_EQ(p.file(), "[KeyMap]\nQuickSave = None\n");
    launcher_binds_set_hotkey(p.m.get(), 27, kKeyF5, 0);
    EXPECT_EQ(p.file(), "[KeyMap]\nQuickSave = None\n");
}

TEST(LauncherHotkeys, ChordTextsAndTheirComparison) {
    char out[kHotkeyChordMax];
    // Modifiers are written in the fixed order Ctrl, Alt, Shift, and the side of the keyboard is
    // lost.
    format_hotkey(kKeyDelete, kRAlt | kLShift | kLCtrl, out);
    EXPECT_STREQ(out, "Ctrl+Alt+Shift+Delete");
    format_hotkey(kKeyKpPlus, 0, out);
    EXPECT_STREQ(out, "Keypad +");
    // Modifiers without a key make no chord, so the text is empty.
    format_hotkey(0, kLCtrl, out);
    EXPECT_STREQ(out, "");
    // Chords are compared by what they mean, so order, case and outer blanks do not matter. A text
    // naming no known key equals nothing, not even itself.
    const struct {
        const char* a;
        const char* b;
        int equal;
    } cases[] = {
        {"Ctrl+Alt+Delete", "alt+ctrl+delete", 1},
        {"Ctrl+F5", "F5", 0},
        {"  Shift+F5 ", "shift+f5", 1},
        {"Keypad +", "keypad +", 1},
        {"Ctrl+Nonsense", "Ctrl+Nonsense", 0},
        {nullptr, "F5", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(launcher_binds_hotkeys_equal(c.a, c.b), c.equal) << (c.a ? c.a : "(null)") << " / " << c.b;
    int32_t key = 0;
    uint16_t mods = 0;
    ASSERT_EQ(hotkey_token("ctrl+ALT+Return", &key, &mods), 1);
    EXPECT_EQ(key, kKeyReturn);
    // The text does not say which side is meant, so parsing sets both bits of each pair.
    EXPECT_EQ(mods, kCtrl | kAlt);
}

TEST(LauncherHotkeys, ResetRewritesOnlyTheMaskedLines) {
    Page p("PLAYSTATION", "[Graphics]\nWindowScale = 3\n\n[KeyMap]\nFullscreen = F2\nReset = F3\nPause = F4\n");
    // Set by hand to show that a reset also ends a capture in progress.
    p.m->hotkey_capture = true;
    // Bit n of the mask stands for hotkey n, so 1u resets Fullscreen alone and 1u << 5 resets
    // WindowBigger.
    launcher_binds_reset_hotkeys(p.m.get(), 1u);
    EXPECT_FALSE(p.m->hotkey_capture);
    EXPECT_EQ(p.file(), "[Graphics]\nWindowScale = 3\n\n[KeyMap]\nFullscreen = F11,Alt+Return,Ctrl+F\nReset = F3\nPause = F4\n");
    EXPECT_EQ(p.text(0), "F11,Alt+Return,Ctrl+F");
    EXPECT_EQ(p.text(1), "F3");
    launcher_binds_reset_hotkeys(p.m.get(), 1u << 5);
    // This hotkey has no default, so the reset writes None. That is why the page now shows it as
    // unbound, where a fresh config shows nothing.
    EXPECT_NE(p.file().find("WindowBigger = None\n"), std::string::npos);
    EXPECT_EQ(p.text(5), "(unbound)");
}

// Every chord the launcher writes reads back in the runtime as the key and modifiers set.
TEST(LauncherHotkeys, RuntimeKeyMapReadsTheWrittenChords) {
    using namespace psx::frontend;
    Page p("PLAYSTATION");
    const struct {
        int hotkey;
        int action;
        int32_t key;
        uint16_t modifiers;
    } cases[] = {
        {0, kKeymapFullscreen, kKeyReturn, kRAlt},
        {18, kKeymapQuickSave, kKeyF5, kLShift | kLCtrl},
        {7, kKeymapVolumeUp, kKeyKpPlus, 0},
        {16, kKeymapOpenLauncher, psx::platform::keycode_from_name("L"), kLCtrl | kRAlt},
        {23, kKeymapRuntimeMenu, kKeyDelete, kCtrl | kAlt | kShift},
    };
    for (const auto& c : cases) launcher_binds_set_hotkey(p.m.get(), c.hotkey, c.key, c.modifiers);
    // The loop left Fullscreen with one chord, so slot 1 appends a second.
    launcher_binds_set_hotkey_slot(p.m.get(), 0, 1, kKeyF11, 0);
    host_keymap_load(p.config.c_str());
    for (const auto& c : cases) {
        HostKeyChord chords[4];
        ASSERT_GE(host_keymap_chords(c.action, chords), 1) << c.hotkey;
        EXPECT_EQ(chords[0].keycode, c.key) << c.hotkey;
        // Widens each modifier to its pair, as the file keeps no side: left Shift and left Ctrl,
        // 0x0041, come back as 0x00C3.
        uint16_t pairs = 0;
        if (c.modifiers & kCtrl) pairs |= kCtrl;
        if (c.modifiers & kAlt) pairs |= kAlt;
        if (c.modifiers & kShift) pairs |= kShift;
        EXPECT_EQ(chords[0].modifiers, pairs) << c.hotkey;
    }
    HostKeyChord chords[4];
    ASSERT_EQ(host_keymap_chords(kKeymapFullscreen, chords), 2);
    EXPECT_EQ(chords[1].keycode, kKeyF11);
    EXPECT_EQ(chords[1].modifiers, 0);
    // The console's defaults, written by a full reset, read back whole.
    launcher_binds_reset_hotkeys(p.m.get(), (1u << kLauncherHotkeyCount) - 1);
    // The runtime still holds the chords of the earlier load, so the file has to be read again
    // after the reset.
    host_keymap_load(p.config.c_str());
    ASSERT_EQ(host_keymap_chords(kKeymapFullscreen, chords), 3);
    EXPECT_EQ(chords[0].keycode, kKeyF11);
    EXPECT_EQ(chords[1].keycode, kKeyReturn);
    EXPECT_EQ(chords[1].modifiers, kAlt);
    // A letter's key code is its lower-case character, though the file spells the chord Ctrl+F.
    EXPECT_EQ(chords[2].keycode, 'f');
    EXPECT_EQ(chords[2].modifiers, kCtrl);
    ASSERT_EQ(host_keymap_chords(kKeymapOpenLauncher, chords), 2);
    EXPECT_EQ(chords[1].keycode, kKeyF10);
}

} // namespace
