// The key stores of the other consoles' ports: N64 input.cfg, the NES keybinds.ini, the
// Genesis settings.ini sections and the Game Boy runtime_prefs.ini lines, plus the SNES
// pad names. Files are written by hand here and read back as text.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "launcher/bindings/bind_stores.h"
#include "launcher/bindings/pad_binds.h"
#include "support/temp_dir.h"

namespace {

using vdz_test::read_file;
using vdz_test::write_file;

// Checks how four key-binding stores read, change and write their files, and how SNES pad names
// are looked up. Every store call takes the file's path. Init reads the file over built-in
// defaults, get returns one binding, and set changes one and writes the file, so a test that edits
// a file by hand calls init before it looks. The stores differ in details that matter: whether a
// missing file is created, what an unbound entry looks like on disk, and how bad lines are
// treated.
struct Slot {
    int kind, code;
};
Slot n64(const std::string& path, int device, int input, int slot) {
    Slot s{};
    oui_n64_binds_get(path.c_str(), device, input, slot, &s.kind, &s.code);
    return s;
}
// Input numbers shared by both devices, where device 0 is the keyboard and device 1 the pad. The
// tests also use plain numbers: 1 is B, 4 and 5 are D-pad up and down, 8 is L and 9 is R.
constexpr int kZ = 2, kStart = 3, kA = 0;

TEST(N64BindFile, LinesOverDefaults) {
    vdz_test::TempDir dir;
    const std::string path = (dir / "input.cfg").string();
    oui_n64_binds_init(path.c_str());
    EXPECT_FALSE(std::filesystem::exists(path)) << "loading creates nothing";
    EXPECT_EQ(n64(path, 0, kStart, 1).code, 88) << "Keypad Enter by default";
    EXPECT_EQ(n64(path, 1, kZ, 1).code, 5);

    write_file(path,
               "# comment\n"
               "pad.Z.1=axis+:3\n"
               "PAD.Z.0=button:7\n"
               "pad.z.0=button:7\n"
               "kb.START.0=key:40\n"
               "kb.A.2=key:4\n"
               "kb.A=key:4\n"
               "kb.B.0=keys:5\n"
               "kb.L.0=key:x\n"
               "kb.R.0=none\r\n");
    oui_n64_binds_init(path.c_str());
    EXPECT_EQ(n64(path, 1, kZ, 1).kind, 3);
    EXPECT_EQ(n64(path, 1, kZ, 1).code, 3) << "pad.Z.1 sets the second Z source";
    // Neither PAD.Z.0 nor pad.z.0 matches, so slot 0 keeps its default. It also shows that a line
    // for slot 1 alone leaves slot 0 as it was.
    EXPECT_EQ(n64(path, 1, kZ, 0).kind, 3) << "keys compare exactly";
    EXPECT_EQ(n64(path, 1, kZ, 0).code, 4);
    EXPECT_EQ(n64(path, 0, kStart, 0).code, 40);
    // The rule is not the same both ways: a line for slot 0 clears the default in slot 1, but a
    // line for slot 1 does not clear slot 0.
    EXPECT_EQ(n64(path, 0, kStart, 1).kind, 0) << "slot 0 alone drops the default second key";
    EXPECT_EQ(n64(path, 0, kStart, 1).code, -1);
    EXPECT_EQ(n64(path, 0, kA, 0).code, 27) << "kb.A.2 and kb.A are ignored";
    EXPECT_EQ(n64(path, 0, 1, 0).code, 29) << "an unknown field word is ignored";
    EXPECT_EQ(n64(path, 0, 8, 0).code, 20) << "a field without a number is ignored";
    EXPECT_EQ(n64(path, 0, 9, 0).kind, 0) << "none unbinds";
    // An unknown device or an input past the end reads as unbound. The helper starts the code at
    // 0, so the -1 comes from the getter.
    EXPECT_EQ(n64(path, 2, 0, 0).kind, 0);
    EXPECT_EQ(n64(path, 0, 18, 0).code, -1);
}

TEST(N64BindFile, WritesEveryBoundSlotAndUnboundComesBack) {
    vdz_test::TempDir dir;
    const std::string path = (dir / "input.cfg").string();
    oui_n64_binds_init(path.c_str());
    // Unbinding lasts only until the next init. No line is written for the slot, so a reload finds
    // nothing to override the default, key 27.
    oui_n64_binds_set(path.c_str(), 0, kA, 0, 0, -1);
    const std::string text = read_file(path);
    EXPECT_EQ(text.rfind("# N64 port input bindings - managed by the launcher's\n", 0), 0u) << text;
    EXPECT_EQ(text.find("kb.A.0="), std::string::npos) << "an unbound slot writes no line";
    EXPECT_NE(text.find("\nkb.Z.0=key:225\nkb.Z.1=key:44\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\npad.C_UP.0=axis-:3\n"), std::string::npos) << text;
    EXPECT_LT(text.find("kb.STICK_RIGHT.0"), text.find("pad.A.0")) << "keyboard lines first";
    oui_n64_binds_init(path.c_str());
    EXPECT_EQ(n64(path, 0, kA, 0).kind, 1);
    EXPECT_EQ(n64(path, 0, kA, 0).code, 27) << "back to key X";

    oui_n64_binds_set(path.c_str(), 1, 4, 0, 6, 2);
    // An unknown kind is not refused: the slot is written as none. An unknown input, as in the
    // next call, changes nothing.
    oui_n64_binds_set(path.c_str(), 1, 5, 1, 9, 2);
    oui_n64_binds_set(path.c_str(), 1, 40, 1, 2, 2);
    const std::string after = read_file(path);
    EXPECT_NE(after.find("\npad.DPAD_UP.0=joyaxis+:2\n"), std::string::npos) << after;
    EXPECT_NE(after.find("\npad.DPAD_DOWN.1=none\n"), std::string::npos) << "a kind it does not know";
    // Brings back the default of D-pad up, button 11, in place of the joystick axis set above.
    oui_n64_binds_reset_device(path.c_str(), 1);
    EXPECT_EQ(n64(path, 1, 4, 0).kind, 2);
    EXPECT_EQ(n64(path, 1, 4, 0).code, 11);
}

TEST(N64BindFile, Labels) {
    // A known kind with a code outside its names gets a general word, such as Button for 15 or
    // Axis+ for 6. Kinds 5 to 7 show the raw number. Kind 0 and unknown kinds give a dash, spelled
    // out here as its UTF-8 bytes.
    const struct {
        int kind, code;
        const char* want;
    } cases[] = {{2, 15, "Button"}, {2, 0, "A"},         {2, 14, "D-Pad Right"}, {3, 4, "LT"},
                 {4, 1, "L-Stick Up"}, {3, 6, "Axis+"},  {4, -1, "Axis-"},       {5, 3, "Btn 3"},
                 {6, 2, "Axis 2+"}, {7, 0, "Axis 0-"},   {0, 27, "\xE2\x80\x94"}, {9, 1, "\xE2\x80\x94"},
                 {1, 27, "X"},      {1, 0, "Key 0"}};
    for (const auto& c : cases) {
        char out[32];
        oui_n64_binds_label(c.kind, c.code, out, sizeof out);
        EXPECT_STREQ(out, c.want) << c.kind << "," << c.code;
    }
}

TEST(SnesPadNames, DisplayOrderAndLegacyTokens) {
    // The order on screen differs from the stored order, so an index from the list must be
    // converted before use: 10 becomes 5 and 4 becomes 6. Anything outside 0 through 11 gives -1.
    EXPECT_EQ(oui_snes_pad_binds_index_from_ui(10), 5);
    EXPECT_EQ(oui_snes_pad_binds_index_from_ui(4), 6);
    EXPECT_EQ(oui_snes_pad_binds_index_from_ui(11), 4);
    EXPECT_EQ(oui_snes_pad_binds_index_from_ui(12), -1);
    EXPECT_EQ(oui_snes_pad_binds_index_from_ui(-1), -1);
    // Tokens are matched without regard to case but as a whole, so the trailing blank further down
    // is enough for a null result. Callers must expect null for unknown names.
    EXPECT_STREQ(oui_snes_pad_binds_legacy_token("DPadLeft"), "dpleft");
    EXPECT_STREQ(oui_snes_pad_binds_legacy_token("RB"), "rightshoulder");
    EXPECT_STREQ(oui_snes_pad_binds_legacy_token("l3"), "leftstick");
    EXPECT_EQ(oui_snes_pad_binds_legacy_token("lt"), nullptr);
    EXPECT_EQ(oui_snes_pad_binds_legacy_token("dpadleft "), nullptr);
    EXPECT_EQ(oui_snes_pad_binds_legacy_token(""), nullptr);
    EXPECT_EQ(oui_snes_pad_binds_legacy_token(nullptr), nullptr);
    EXPECT_EQ(oui_snes_pad_binds_legacy_token(std::string(24, 'a').c_str()), nullptr);
}

TEST(NesKeybinds, MissingFileIsCreatedWithDefaults) {
    vdz_test::TempDir dir;
    const std::string path = (dir / "keybinds.ini").string();
    // Unlike the N64 and Game Boy stores, this one writes its file during init when there is none.
    oui_nes_binds_init(path.c_str());
    const std::string text = read_file(path);
    EXPECT_EQ(text.rfind("# NES Controller Keybinds\n", 0), 0u);
    // The doubled backslash is C++ spelling; the file holds a single one.
    EXPECT_NE(text.find("[player1]\na = Z\nb = X\nselect = \\\nstart = Return\nup = Up\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("[player2]\na = K\nb = L\nselect = Right Shift\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("[player3]"), std::string::npos);
    EXPECT_NE(text.find("mouse = true\n"), std::string::npos);
    EXPECT_NE(text.find("[camera]\n# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\n"
                        "look_up = Keypad 8\n"),
              std::string::npos)
        << text;
    // A pad entry may list several sources, separated by commas.
    EXPECT_NE(text.find("[gamepad2]\na = a,b\n"), std::string::npos);
    // Button numbers do not follow the order of the lines: 0 is up, 4 is a, 6 is start and 7 is
    // select, here Right Shift. Players count from 0, so 1 is [player2].
    EXPECT_EQ(oui_nes_binds_get(path.c_str(), 1, 7), 229);
    // Players without default keys, and numbers past the last player, read as 0.
    EXPECT_EQ(oui_nes_binds_get(path.c_str(), 2, 0), 0);
    EXPECT_EQ(oui_nes_binds_get(path.c_str(), 4, 0), 0);
}

TEST(NesKeybinds, OlderFileGainsCameraKeysAndKeepsItsLines) {
    vdz_test::TempDir dir;
    const std::string path = (dir / "keybinds.ini").string();
    write_file(path,
               "[Player1]\nup = Q\n"
               "[player1]\n  A = tab  \nleft = nosuchkey\n"
               "[zapper]\nmouse = Yes\ncrosshair = on\n"
               "[camera]\nzoom_in = P\n"
               "[gamepad1]\nup = dpup\n");
    // Init also rewrites an existing file when camera keys are missing, so the text read back
    // below is not the text written above.
    oui_nes_binds_init(path.c_str());
    EXPECT_EQ(oui_nes_binds_get(path.c_str(), 0, 0), 82) << "[Player1] selects nothing";
    // Section names must match exactly, but key names and key values need not: A = tab under
    // [player1] does set the a button.
    EXPECT_EQ(oui_nes_binds_get(path.c_str(), 0, 4), 43) << "alias tab";
    EXPECT_EQ(oui_nes_binds_get(path.c_str(), 0, 2), 0) << "unknown name";
    // Both start at -1 so that a value the getter did not fill in would show. The word Yes counts
    // as true, while on does not.
    int mouse = -1, crosshair = -1;
    oui_nes_zapper_get(path.c_str(), &mouse, &crosshair);
    EXPECT_EQ(mouse, 1);
    EXPECT_EQ(crosshair, 0);
    EXPECT_EQ(oui_nes_camera_bind_get(path.c_str(), 6), 19);
    const std::string text = read_file(path);
    EXPECT_NE(text.find("[gamepad1]\nup = dpup\n"), std::string::npos) << text;
    EXPECT_NE(text.find("zoom_in = P\n"), std::string::npos) << text;
    for (const char* key : {"look_up = Keypad 8", "roll_right = Keypad 9", "zoom_out = Keypad -", "toggle = Keypad 0"})
        EXPECT_NE(text.find(key), std::string::npos) << key << "\n" << text;
    EXPECT_EQ(text.find("zoom_in = Keypad +"), std::string::npos) << "a key the file names is kept";

    // The file has no [player2] section yet, so the set has to add one.
    oui_nes_binds_set(path.c_str(), 1, 6, 44);
    EXPECT_NE(read_file(path).find("[player2]\nstart = Space\n"), std::string::npos) << read_file(path);
    // Button 8 does not exist; the reload that follows shows that start kept its key.
    oui_nes_binds_set(path.c_str(), 1, 8, 44);
    oui_nes_binds_init(path.c_str());
    EXPECT_EQ(oui_nes_binds_get(path.c_str(), 1, 6), 44);
}

struct GenPad {
    int kind, number, direction;
};
// Kind 1 is a button, kind 2 an axis and kind 0 no source. The direction has a meaning only for an
// axis.
GenPad gen_pad(const std::string& path, int player, int button) {
    GenPad p{};
    oui_genesis_binds_get_pad(path.c_str(), player, button, &p.kind, &p.number, &p.direction);
    return p;
}

TEST(GenesisSettings, ReadsKeysAndPadSources) {
    vdz_test::TempDir dir;
    const std::string path = (dir / "settings.ini").string();
    write_file(path,
               "[input.p1]\n"
               "key.Up = 26\n"
               "key.up = 27\n"
               "pad.A = axis:2:-\n"
               "pad.B = axis:2\n"
               "pad.C = dpup\n"
               "pad.Start = button:7\n"
               "[input.p5]\nkey.Up = 5\n"
               "[video]\nkey.Down = 5\n");
    oui_genesis_binds_init(path.c_str());
    // The lower-case key.up does not override key.Up.
    EXPECT_EQ(oui_genesis_binds_get_key(path.c_str(), 0, 0), 26);
    // Down is set only under [input.p5] and [video], neither of which belongs to a player here, so
    // the default 81 stays.
    EXPECT_EQ(oui_genesis_binds_get_key(path.c_str(), 0, 1), 81) << "other sections select nobody";
    const GenPad a = gen_pad(path, 0, 4), b = gen_pad(path, 0, 5), c = gen_pad(path, 0, 6), start = gen_pad(path, 0, 7);
    EXPECT_EQ(a.kind, 2);
    EXPECT_EQ(a.number, 2);
    // A trailing - gives -1, and an axis without a sign counts as positive.
    EXPECT_EQ(a.direction, -1);
    EXPECT_EQ(b.direction, 1);
    // Text that is neither a button nor an axis form leaves the button without a source.
    EXPECT_EQ(c.kind, 0);
    EXPECT_EQ(start.kind, 1);
    EXPECT_EQ(start.number, 7);
    EXPECT_EQ(gen_pad(path, 1, 11).number, 4) << "default pad source";
    // Player numbers outside the range give an empty source. On the next line, a player without
    // default keys reads as 0.
    EXPECT_EQ(gen_pad(path, 4, 0).kind, 0);
    EXPECT_EQ(oui_genesis_binds_get_key(path.c_str(), 3, 0), 0);
}

TEST(GenesisSettings, SectionRewrittenOrAppended) {
    vdz_test::TempDir dir;
    const std::string path = (dir / "settings.ini").string();
    write_file(path, "[video]\nscale = 3\n[input.p1]\n  key.Up=40\n# note\n\n[audio]\nrate = 48000\n");
    oui_genesis_binds_init(path.c_str());
    // Setting one key writes the player's whole section, with unbound keys as 0. Player 2 counts
    // from 0, so the section is [input.p3].
    oui_genesis_binds_set_key(path.c_str(), 2, 0, 82);
    std::string text = read_file(path);
    const std::string tail = "rate = 48000\n\n[input.p3]\nkey.Up = 82\nkey.Down = 0\n";
    EXPECT_NE(text.find(tail), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - std::string("pad.Mode = button:4\n").size()), "pad.Mode = button:4\n");
    int lines = 0;
    // Counts line ends from the new section to the end of the file: one heading, 12 keys and 12
    // pad sources make 25.
    for (size_t i = text.find("[input.p3]"); i < text.size(); ++i) lines += text[i] == '\n';
    EXPECT_EQ(lines, 25);

    // Only the sign of the direction counts: -5 is written as - and reads back as -1.
    oui_genesis_binds_set_pad(path.c_str(), 0, 4, 2, 3, -5);
    text = read_file(path);
    EXPECT_NE(text.find("key.Mode = 42\npad.Up = button:11\n"), std::string::npos) << text;
    EXPECT_NE(text.find("pad.A = axis:3:-\n"), std::string::npos) << text;
    // The key already in the section is rewritten in its place and in the usual spacing. The
    // comment stays, and the missing lines go in ahead of the blank line, which still separates
    // the section from [audio].
    EXPECT_NE(text.find("[input.p1]\nkey.Up = 40\n# note\nkey.Down = 81\n"), std::string::npos)
        << "new lines follow the section's last non-blank line\n" << text;
    EXPECT_NE(text.find("pad.Mode = button:4\n\n[audio]\n"), std::string::npos) << text;
    EXPECT_EQ(text.rfind("[video]\nscale = 3\n", 0), 0u);
    EXPECT_EQ(gen_pad(path, 0, 4).direction, -1);
}

struct GbFile {
    vdz_test::TempDir dir;
    std::string path = (dir / "runtime_prefs.ini").string();
    // An empty text writes no file, so the default case starts from a missing one. The member path
    // is set up before this body runs and needs dir declared above it.
    explicit GbFile(const std::string& text = "") {
        if (!text.empty()) write_file(path, text);
        oui_gb_binds_init(path.c_str());
    }
    int at(int action, int slot) const { return oui_gb_binds_get_slot(path.c_str(), action, slot); }
};
constexpr int kUp = 0, kGbA = 4, kGbB = 5;

TEST(GameBoyPrefs, AKeyKeepsOneSlot) {
    GbFile f;
    EXPECT_FALSE(std::filesystem::exists(f.path));
    // Key 82 is Up's default in slot 0, so giving it to A takes it away from Up.
    oui_gb_binds_set_slot(f.path.c_str(), kGbA, 1, 82);
    EXPECT_EQ(f.at(kGbA, 1), 82);
    EXPECT_EQ(f.at(kUp, 0), 0) << "Up left its default place";
    const std::string text = read_file(f.path);
    // The emptied slot is written as none. If the line were left out, a reload would bring the
    // default back, as happens in the N64 store.
    EXPECT_EQ(text.rfind("keyboard.up.0=none\nkeyboard.up.1=key:26\n", 0), 0u) << text;
    EXPECT_NE(text.find("keyboard.a.1=key:82\n"), std::string::npos) << text;
    // Three refused calls in a row: a code that is too large, a negative one, and action 8, past
    // the last action. The file must stay the same after all of them.
    oui_gb_binds_set_slot(f.path.c_str(), kGbA, 0, 600);
    oui_gb_binds_set_slot(f.path.c_str(), kGbA, 0, -1);
    oui_gb_binds_set_slot(f.path.c_str(), 8, 0, 20);
    EXPECT_EQ(f.at(kGbA, 0), 29) << "codes of 512 and above are refused";
    EXPECT_EQ(read_file(f.path), text);
    oui_gb_binds_set(f.path.c_str(), kGbB, 20);
    EXPECT_EQ(oui_gb_binds_get(f.path.c_str(), kGbB), 20);
}

TEST(GameBoyPrefs, DuplicatesInTheFile) {
    {
        // Key 29 is A's default, so the line for A moves nothing, while the line for B does. B
        // therefore keeps the key although A comes first and uses slot 0.
        GbFile f("keyboard.a.0=key:29\nkeyboard.b.1=key:29\n");
        EXPECT_EQ(f.at(kGbA, 0), 0);
        EXPECT_EQ(f.at(kGbB, 1), 29) << "the moved key stays where it was put";
    }
    {
        // Here both lines move key 20 away from its default place, so the slot number decides and
        // the later line wins. Blanks around the equals sign are accepted.
        GbFile f("  keyboard.up.1 =key:20\nkeyboard.b.0= key:20\n");
        EXPECT_EQ(f.at(kUp, 1), 0);
        EXPECT_EQ(f.at(kGbB, 0), 20) << "slot 0 ranks first";
    }
    {
        GbFile f("# c\nkeyboard.start.1=key:44\nkeyboard.select.0=none\nkeyboard.up.0=key:600\nkeyboard.up.1=w\n"
                 "keyboard.UP.0=key:5\n");
        EXPECT_EQ(f.at(6, 1), 44);
        EXPECT_EQ(f.at(7, 0), 0);
        // Code 600 and a value without key: are both ignored, so Up keeps its defaults 82 and 26.
        // The upper-case UP names no action.
        EXPECT_EQ(f.at(kUp, 0), 82);
        EXPECT_EQ(f.at(kUp, 1), 26);
    }
}

TEST(GameBoyPrefs, LinesReplacedInPlaceOthersKept) {
    GbFile f("[window]\nscale=2\r\n keyboard.b.0 = key:27\nvolume=3\n");
    oui_gb_binds_set_slot(f.path.c_str(), kGbB, 0, 6);
    const std::string text = read_file(f.path);
    // The b line is replaced where it stood and the CRLF before it becomes a plain line end.
    // Bindings that the file did not name are added after its last line.
    EXPECT_EQ(text.rfind("[window]\nscale=2\nkeyboard.b.0=key:6\nvolume=3\nkeyboard.up.0=key:82\n", 0), 0u) << text;
    // Searches from the volume line on, since a second b.0 line among the added ones would mean
    // that the first was not recognised.
    EXPECT_EQ(text.find("keyboard.b.0", text.find("volume")), std::string::npos);
}

// The writers replace their file through a temporary name and a rename instead of
// truncating it in place: a second name of the old file still holds the old bytes, and no
// temporary is left beside it.
TEST(OtherConsoleStores, WritersReplaceTheFileWhole) {
    vdz_test::TempDir dir;
    const std::string cfg = (dir / "input.cfg").string(), gen = (dir / "settings.ini").string(),
                      gb = (dir / "runtime_prefs.ini").string();
    write_file(cfg, "kb.A.0=key:4\n");
    write_file(gen, "[input.p1]\nkey.Up = 4\n");
    write_file(gb, "keyboard.a.0=key:4\n");
    // A hard link is a second name for the same file data. Writing in place would change the text
    // under both names, while a rename leaves the old data under .old.
    for (const std::string& p : {cfg, gen, gb}) std::filesystem::create_hard_link(p, p + ".old");
    oui_n64_binds_init(cfg.c_str());
    oui_genesis_binds_init(gen.c_str());
    oui_gb_binds_init(gb.c_str());
    oui_n64_binds_set(cfg.c_str(), 0, 0, 0, 1, 5);
    oui_genesis_binds_set_key(gen.c_str(), 0, 0, 5);
    oui_gb_binds_set_slot(gb.c_str(), 0, 0, 5);
    EXPECT_EQ(read_file(cfg + ".old"), "kb.A.0=key:4\n");
    EXPECT_EQ(read_file(gen + ".old"), "[input.p1]\nkey.Up = 4\n");
    EXPECT_EQ(read_file(gb + ".old"), "keyboard.a.0=key:4\n");
    EXPECT_NE(read_file(cfg).find("kb.A.0=key:5\n"), std::string::npos);
    EXPECT_NE(read_file(gen).find("key.Up = 5\n"), std::string::npos);
    EXPECT_NE(read_file(gb).find("keyboard.up.0=key:5\n"), std::string::npos);
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    // Three stores and their three .old links; a seventh file would be a leftover temporary.
    EXPECT_EQ(files, 6);
}

} // namespace
