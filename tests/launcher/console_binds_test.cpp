// The other consoles' bindings: the SNES pad mapping and controller profiles in config.ini,
// N64 pad profiles and input.cfg fields, the NES camera keys, the Genesis pad labels.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "launcher/bindings/bind_stores.h"
#include "launcher/bindings/console_binds.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/platform/launcher_input.h"
#include "launcher/model/player_input.h"
#include "launcher_fixtures.h"
#include "support/temp_dir.h"

namespace {

using launcher_test::GameInfo;

// The last eight digits, 00007801, come back in the pad name that the N64 profile test expects.
// The second GUID stands for a different pad.
constexpr const char* kGuidA = "030000005e040000ea02000000007801";
constexpr const char* kGuidB = "0300000054050000cc09000000006800";
// The twelve tokens in config.ini order, which isn't the launcher's row order: Back and Start sit
// at positions 4 and 5, and the face buttons start at 6. The text must match what a reset writes,
// down to the spaces after the commas.
constexpr const char* kDefaultList =
    "DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb";

// A launcher model for one system, with its files in a temporary folder of its own. Members are
// initialised in declaration order, so dir has to stay above config, which is built from it. g
// comes first so that it outlives the model that was given a pointer to it.
struct Console {
    GameInfo g;
    std::unique_ptr<LauncherModel> m = launcher_test::new_model();
    vdz_test::TempDir dir;
    std::string config = (dir / "config.ini").string();
    std::string keybinds;
    Console(const char* system, const char* bind_file, const std::string& config_text = "") {
        // Written before the load below so that the load can see it. The temporary stream closes
        // at the end of the statement, which flushes the text. With no text, config.ini isn't
        // created at all.
        if (!config_text.empty()) std::ofstream(config) << config_text;
        keybinds = (dir / bind_file).string();
        g.d.system_name = system;
        g.d.max_players = 4;
        launcher_model_init(m.get(), nullptr, g.get(), nullptr);
        launcher_binds_load(m.get(), config.c_str(), keybinds.c_str());
    }
    std::string config_ini() const { return vdz_test::read_file(dir / "config.ini"); }
    std::string input_ini() const { return vdz_test::read_file(dir / "input.ini"); }
    // p counts from 0, while the launcher_binds_ calls count players from 1: pad(0, ...) sets up
    // the pad that a save for player 1 uses.
    void pad(int p, const char* guid, const char* name = "Pad") {
        launcher_model_set_source(m.get(), p, kSourceGamepad, -1, name, guid);
    }
};

struct Snes : Console {
    explicit Snes(const std::string& config_text = "") : Console("SUPER NINTENDO", "keybinds.ini", config_text) {}
    // Returns one token by its position in the file's order, for a player counted from 0. The read
    // gets neither a model nor a path, so it depends on state that building a fixture sets up.
    // Finish with one fixture before building the next in the same test.
    std::string entry(int player_index, int i) const {
        char list[kSnesMapEntries][kSnesTokenSize];
        snes_gamepad_read_config_order(player_index, list);
        return list[i];
    }
};

TEST(SnesGamepadMap, ReadingTheList) {
    // Section and key are in lower case here and still match. The # cuts the line short, so player
    // 1 has three entries: "A", an empty one and "X". The empty entry stays empty, while positions
    // 3 to 11, which the line doesn't reach, take the defaults.
    Snes f("# pads\n[gamepadmap]\n; kept\ncontrols = A, , X # rest, Y\n"
           "ControlsP2 = B,A,Y,X,Back,Start,DpadUp,DpadDown,DpadLeft,DpadRight,Lb,Rb,L2\n");
    const char* const p1[12] = {"A", "", "X", "DpadRight", "Back", "Start", "B", "A", "Y", "X", "Lb", "Rb"};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(f.entry(0, i), p1[i]) << i;
    EXPECT_EQ(f.entry(1, 0), "B");
    EXPECT_EQ(f.entry(1, 11), "Rb") << "a thirteenth entry is left out";
    // The launcher's rows: Up, Down, Left, Right, A, B, X, Y, L, R, Start, Select.
    char rows[kSnesMapEntries][kSnesTokenSize];
    // Rows 0 to 3 are file positions 0 to 3, rows 4 to 9 are positions 6 to 11, row 10 (Start) is
    // position 5 and row 11 (Select) is position 4. So row 4 shows "DpadUp", the seventh token of
    // the ControlsP2 line.
    snes_gamepad_read_controls(1, rows);
    const char* const p2_rows[12] = {"B", "A", "Y", "X", "DpadUp", "DpadDown", "DpadLeft", "DpadRight",
                                     "Lb", "Rb", "Start", "Back"};
    for (int r = 0; r < 12; ++r) EXPECT_STREQ(rows[r], p2_rows[r]) << r;

    // No file, or a file without the key: the default list.
    Snes none;
    for (int i = 0; i < 12; ++i) EXPECT_EQ(none.entry(0, i), none.entry(1, i));
    EXPECT_EQ(none.entry(0, 6), "B");
}

TEST(SnesGamepadMap, FourEntriesKeepTheOtherDefaults) {
    // The first four positions are replaced with swapped directions, so a reader that ignored a
    // short list and used the defaults would fail at position 0.
    Snes f("[GamepadMap]\nControls = DpadDown, DpadUp, DpadRight, DpadLeft\n");
    const char* const want[12] = {"DpadDown", "DpadUp", "DpadRight", "DpadLeft", "Back", "Start",
                                  "B",        "A",      "Y",         "X",        "Lb",   "Rb"};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(f.entry(0, i), want[i]) << i;
}

TEST(SnesGamepadMap, BindingRows) {
    Snes f;
    // Picks the player, counted from 0, whose bindings pad_label shows. The label checks below
    // need it to be player 1.
    f.m->config_player = 0;
    // The arguments after the model are player, row, kind, index and direction. Row 4 is file
    // position 6, where the default is already "B", so the token alone proves little; the search
    // in config.ini shows that the list was written.
    launcher_binds_set_pad_button(f.m.get(), 1, 4, 1, 1, 0); // the A row to pad button 1
    EXPECT_EQ(f.entry(0, 6), "B");
    EXPECT_STREQ(f.m->pad_label[4], "B");
    EXPECT_NE(f.config_ini().find("[GamepadMap]\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B,"),
              std::string::npos)
        << f.config_ini();
    launcher_binds_set_pad_button(f.m.get(), 1, 8, 2, 4, 1); // the L row to the left trigger
    EXPECT_EQ(f.entry(0, 10), "L2");
    EXPECT_STREQ(f.m->pad_label[8], "L2");
    const std::string before = f.config_ini();
    const struct {
        // Refused in turn: two stick directions, a trigger pulled the negative way, a button past
        // 14, a negative button and an unknown kind. None may change the file, not even by
        // clearing the row.
        int kind, index, direction;
    } refused[] = {{2, 0, 1}, {2, 1, -1}, {2, 4, -1}, {1, 15, 0}, {1, -1, 0}, {3, 0, 0}};
    for (const auto& r : refused) launcher_binds_set_pad_button(f.m.get(), 1, 8, r.kind, r.index, r.direction);
    // Kind 0 clears a row, so if this call or the next were accepted, an entry would be blanked
    // and the comparison with the earlier text would fail. Rows run from 0 to 11, which makes 12
    // the first invalid one.
    launcher_binds_set_pad_button(f.m.get(), 3, 8, 0, 0, 0); // no third SNES player
    launcher_binds_set_pad_button(f.m.get(), 1, 12, 0, 0, 0);
    EXPECT_EQ(f.config_ini(), before);
    // Row 10 is position 5 and button 14 is DpadRight. Player 1's position 5 must still be Start,
    // since the two players have separate lists.
    launcher_binds_set_pad_button(f.m.get(), 2, 10, 1, 14, 0); // player 2's Start row
    EXPECT_EQ(f.entry(1, 5), "DpadRight");
    EXPECT_EQ(f.entry(0, 5), "Start");
    launcher_binds_set_pad_button(f.m.get(), 1, 4, 0, 0, 0);
    EXPECT_EQ(f.entry(0, 6), "");
    EXPECT_STREQ(f.m->pad_label[4], "(unbound)");
    // Also undoes the L2 put at position 10 earlier: the search expects the complete default list,
    // ending in Lb, Rb.
    launcher_binds_reset_player(f.m.get(), 1);
    EXPECT_NE(f.config_ini().find(std::string("Controls = ") + kDefaultList + "\n"), std::string::npos);
    EXPECT_STREQ(f.m->pad_label[4], "B");
}

// Known tokens match in any letter case, and Lb and L1 share one label. An unknown token is shown
// as it is spelled, so "guide" stays in lower case.
TEST(SnesGamepadMap, Labels) {
    const struct {
        const char* token;
        const char* label;
    } cases[] = {{"", "(unbound)"},         {"DpadUp", "D-Pad Up"}, {"dpaddown", "D-Pad Down"},
                 {"DPADLEFT", "D-Pad Left"}, {"DpadRight", "D-Pad Right"}, {"lb", "L1"},
                 {"L1", "L1"},              {"rb", "R1"},           {"R1", "R1"},
                 {"Back", "Back"},          {"guide", "guide"},     {"L2", "L2"},
                 {"R3", "R3"},              {"Turbo", "Turbo"}};
    for (const auto& c : cases) {
        char out[32];
        snes_gamepad_label(c.token, out, sizeof out);
        EXPECT_STREQ(out, c.label) << c.token;
    }
    // Case is ignored but the whole token has to match, so a prefix isn't enough. Null doesn't
    // equal the empty string.
    EXPECT_TRUE(token_eq("DpadUp", "dpadup"));
    EXPECT_FALSE(token_eq("Dpad", "DpadUp"));
    EXPECT_FALSE(token_eq(nullptr, ""));
}

TEST(SnesControllerProfiles, SaveApplyRenameDelete) {
    Snes f("[GamepadMap]\nControls = A, B, X, Y\n");
    f.m->config_player = 1;
    f.pad(0, kGuidA, "Arcade Stick");
    // Above the range on purpose: the profile stores 100, and player 2 later receives that stored
    // value, not 140.
    f.m->settings.deadzone[0] = 140;
    EXPECT_EQ(launcher_binds_snes_profile_exists(f.m.get(), 1), 0);
    launcher_binds_save_snes_gamepad(f.m.get(), 1);
    const std::string section = std::string("[Controller.") + kGuidA + "]\n";
    std::string ini = f.config_ini();
    // The profile gets the completed list of twelve, not the four tokens from the file: positions
    // 4 to 11 were filled from the defaults.
    EXPECT_NE(ini.find(section + "Controls = A, B, X, Y, Back, Start, B, A, Y, X, Lb, Rb\nDeadzone = 100\n"
                                 "Name = Arcade Stick\n"),
              std::string::npos)
        << ini;
    EXPECT_EQ(launcher_binds_snes_profile_exists(f.m.get(), 1), 1);
    char value[64];
    // The key is asked for in lower case although the file says Deadzone. An empty GUID finds
    // nothing.
    EXPECT_EQ(snes_profile_get(kGuidA, "deadzone", value, sizeof value), 1);
    EXPECT_STREQ(value, "100");
    EXPECT_EQ(snes_profile_get("", "Name", value, sizeof value), 0);

    // Player 2 on the same pad takes its mapping, deadzone and name.
    f.pad(1, kGuidA, "Pad");
    launcher_binds_apply_snes_pad_profile(f.m.get(), 2);
    EXPECT_EQ(f.entry(1, 0), "A");
    EXPECT_EQ(f.entry(1, 4), "Back");
    EXPECT_EQ(f.m->settings.deadzone[1], 100);
    EXPECT_STREQ(f.m->pad_name[1], "Arcade Stick");
    EXPECT_STREQ(f.m->pad_label[0], "A") << "player 2's labels are reloaded";

    // The line break becomes a space, because a name is stored as one line of the file and a break
    // would split the entry.
    launcher_binds_rename_snes_gamepad(f.m.get(), 1, "Left\nHand");
    EXPECT_STREQ(f.m->pad_name[0], "Left Hand");
    ini = f.config_ini();
    EXPECT_NE(ini.find("Name = Left Hand\nNameCustom = 1\n"), std::string::npos) << ini;

    // Deleting blanks the values and leaves the section and its keys in place. The existence check
    // therefore can't go by the section header alone.
    launcher_binds_delete_snes_gamepad(f.m.get(), 1);
    ini = f.config_ini();
    EXPECT_NE(ini.find(section + "Controls = \nDeadzone = \nName = \nNameCustom = 0\n"), std::string::npos) << ini;
    EXPECT_EQ(launcher_binds_snes_profile_exists(f.m.get(), 1), 0);

    // A profile without a deadzone applies 10.
    Snes g(std::string("[Controller.") + kGuidB + "]\nName = Pro Pad\n");
    g.pad(0, kGuidB);
    // Differs from both 10 and 0, so the check below shows that applying the profile really set
    // the value.
    g.m->settings.deadzone[0] = 55;
    launcher_binds_apply_snes_pad_profile(g.m.get(), 1);
    EXPECT_EQ(g.m->settings.deadzone[0], 10);
    EXPECT_STREQ(g.m->pad_name[0], "Pro Pad");
    EXPECT_EQ(g.entry(0, 0), "DpadUp") << "no stored mapping: the list stays";
}

TEST(SnesControllerProfiles, RefusedWithoutAUsablePad) {
    Snes f;
    const std::string before = f.config_ini();
    launcher_binds_save_snes_gamepad(f.m.get(), 1); // no pad
    // The GUID becomes part of a section header. This one would close the header early and start a
    // second section on the next line, so save, rename and delete must all leave the file alone.
    f.pad(0, "ab]\n[KeyMap");
    launcher_binds_save_snes_gamepad(f.m.get(), 1);
    launcher_binds_rename_snes_gamepad(f.m.get(), 1, "Name");
    launcher_binds_delete_snes_gamepad(f.m.get(), 1);
    // From here the pad is usable, which leaves the blank name, and then the player number 3, as
    // the reason for refusal.
    f.pad(0, kGuidA);
    launcher_binds_rename_snes_gamepad(f.m.get(), 1, " \n ");
    launcher_binds_save_snes_gamepad(f.m.get(), 3);
    EXPECT_EQ(f.config_ini(), before);

    // Another console's model is left alone.
    Console nes("NINTENDO ENTERTAINMENT SYSTEM", "keybinds.ini");
    nes.pad(0, kGuidA);
    launcher_binds_save_snes_gamepad(nes.m.get(), 1);
    launcher_binds_rename_snes_gamepad(nes.m.get(), 1, "X");
    EXPECT_EQ(nes.config_ini(), "");
}

TEST(SnesControllerProfiles, PerFrameMatching) {
    Snes f(std::string("[Controller.") + kGuidB + "]\nName = Stored Name\nDeadzone = 30\n");
    // Player 1 has a gamepad source but no GUID yet, while player 2 already holds pad A. That
    // makes pad B the one free device with a GUID.
    f.pad(0, "");
    f.pad(1, kGuidA, "Gamepad");
    const LauncherPadDevice list[] = {
        {1, "Nameless", "", 0, 0.0f}, {2, "Pad A", {}, 0, 0.0f}, {3, "Pad B", {}, 0, 0.0f}};
    LauncherPadDevice devices[3];
    // The GUID constants are pointers and can't initialise a char array inside the struct, so the
    // table is copied and the two GUIDs are filled in afterwards.
    std::memcpy(devices, list, sizeof devices);
    std::strcpy(devices[1].guid, kGuidA);
    std::strcpy(devices[2].guid, kGuidB);
    launcher_binds_hydrate_snes_pad_names(f.m.get(), devices, 3);
    EXPECT_STREQ(f.m->settings.input_guid[0], kGuidB) << "not player 2's pad, nor one without a GUID";
    EXPECT_STREQ(f.m->pad_name[0], "Stored Name");
    EXPECT_EQ(f.m->settings.deadzone[0], 30);
    EXPECT_STREQ(f.m->pad_name[1], "Pad A") << "no stored name: the device's";
    // This is the device's own number, the first field, and not its place in the list, which would
    // be 1.
    EXPECT_EQ(f.m->pad_index[1], 2);
    // Unplugged: the names stay.
    launcher_binds_hydrate_snes_pad_names(f.m.get(), nullptr, 0);
    EXPECT_STREQ(f.m->pad_name[0], "Stored Name");
    EXPECT_STREQ(f.m->pad_name[1], "Pad A");
}

// Device 1 holds the pad bindings and device 0 the keyboard ones. Kind 1 goes to the keyboard even
// for player 1, who has a pad; the other kinds go to whichever device the player uses, so kind 2
// for player 2 lands on device 0.
TEST(N64Bindings, FieldsGoToThePadOrTheKeyboard) {
    Console f("NINTENDO 64", "input.cfg");
    f.m->settings.input_source[1] = kSourceKeyboard;
    f.pad(0, kGuidA);
    const struct {
        int player, kind, value, device;
    } cases[] = {{1, 2, 3, 1}, {1, 3, 1, 1}, {1, 4, 0, 1}, {1, 1, 20, 0}, {2, 2, 5, 0}, {2, 1, 21, 0}};
    for (const auto& c : cases) {
        // Both devices are reset in each round. Otherwise a value left by the previous case could
        // satisfy the check or spoil the one on the other device.
        oui_n64_binds_reset_device(f.keybinds.c_str(), 0);
        oui_n64_binds_reset_device(f.keybinds.c_str(), 1);
        launcher_binds_set_field(f.m.get(), c.player, 7, 1, c.kind, c.value);
        int kind = 0, value = 0;
        oui_n64_binds_get(f.keybinds.c_str(), c.device, 7, 1, &kind, &value);
        EXPECT_EQ(kind, c.kind) << c.player << " " << c.kind;
        EXPECT_EQ(value, c.value) << c.player << " " << c.kind;
        oui_n64_binds_get(f.keybinds.c_str(), 1 - c.device, 7, 1, &kind, &value);
        EXPECT_EQ(kind, 0) << "the other device is untouched";
    }
    launcher_binds_set_field(f.m.get(), 1, 18, 0, 2, 1); // no such button
    int kind = 0, value = 0;
    oui_n64_binds_get(f.keybinds.c_str(), 1, 18, 0, &kind, &value);
    EXPECT_EQ(kind, 0);
}

TEST(N64Bindings, PadProfilesSaveRenameDelete) {
    Console f("NINTENDO 64", "input.cfg");
    f.pad(0, kGuidA, "Gamepad");
    // A second slot with the same GUID, so that the delete below has two slots to release.
    f.pad(2, kGuidA, "Pad");
    f.m->settings.deadzone[0] = 20;
    launcher_binds_save_n64_gamepad(f.m.get(), 1);
    // The three bytes are an ellipsis in UTF-8. The digits need a literal of their own, since a
    // hex escape swallows all hex digits that follow it. The generic name "Gamepad" is replaced by
    // this one when the profile is saved.
    const std::string controller = std::string("Controller ") + "\xE2\x80\xA6" + "00007801";
    EXPECT_STREQ(f.m->pad_name[0], controller.c_str());
    std::string ini = f.input_ini();
    EXPECT_NE(ini.find(std::string(kGuidA) + " = " + controller + "\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("deadzone    = 20\n"), std::string::npos) << ini;
    launcher_binds_rename_n64_gamepad(f.m.get(), 1, "Retro Pad");
    EXPECT_STREQ(f.m->pad_name[0], "Retro Pad");
    EXPECT_NE(f.input_ini().find("name_custom = 1\n"), std::string::npos);
    // Every slot using this GUID goes back to the keyboard, slot 2 included, and the GUID
    // disappears from input.ini. The SNES delete differs: it keeps a blanked section.
    launcher_binds_delete_n64_gamepad(f.m.get(), 1);
    EXPECT_EQ(f.m->settings.input_source[0], kSourceKeyboard);
    EXPECT_EQ(f.m->settings.input_source[2], kSourceKeyboard);
    EXPECT_STREQ(f.m->settings.input_guid[2], "");
    EXPECT_EQ(f.input_ini().find(kGuidA), std::string::npos);
}

TEST(NesBindings, CameraKeysAndLightGun) {
    Console f("NINTENDO ENTERTAINMENT SYSTEM", "keybinds.ini");
    EXPECT_STREQ(f.m->camera_label[0], "Keypad 8");
    EXPECT_STREQ(f.m->camera_label[6], "Keypad +");
    EXPECT_STREQ(f.m->camera_label[11], "Keypad 0");
    // The arguments are the camera function and a key code: code 4 is the A key, and code 0
    // removes the binding.
    launcher_binds_set_camera(f.m.get(), 2, 4);
    EXPECT_STREQ(f.m->camera_label[2], "A");
    launcher_binds_set_camera(f.m.get(), 12, 5);
    launcher_binds_set_camera(f.m.get(), 3, 0);
    EXPECT_STREQ(f.m->camera_label[3], "(unbound)");
    launcher_binds_reset_camera(f.m.get());
    EXPECT_STREQ(f.m->camera_label[2], "Keypad 4");
    EXPECT_STREQ(f.m->camera_label[3], "Keypad 6");

    // No model or path is passed, yet the values are read back from f's file, so the write depends
    // on state set when f was loaded. The -1 start values can't be mistaken for a stored 0 or 1.
    launcher_binds_set_zapper(0, 1);
    int mouse = -1, crosshair = -1;
    oui_nes_zapper_get(f.keybinds.c_str(), &mouse, &crosshair);
    EXPECT_EQ(mouse, 0);
    EXPECT_EQ(crosshair, 1);
    launcher_binds_set_zapper(1, 1);

    // Bindings kept in the settings block: the camera functions do nothing.
    Console s("NINTENDO ENTERTAINMENT SYSTEM", "keybinds.ini");
    s.m->bindings_in_settings = true;
    // Cleared after the load has filled them, so a refresh or a set that still did its work would
    // leave visible text.
    std::memset(s.m->camera_label, 0, sizeof s.m->camera_label);
    launcher_binds_refresh_camera(s.m.get());
    launcher_binds_set_camera(s.m.get(), 0, 4);
    EXPECT_STREQ(s.m->camera_label[0], "");
    launcher_binds_reset_camera(s.m.get());
    // 96 is the default of function 0, labelled "Keypad 8" above. Had the set call gone through,
    // the file would hold 4.
    EXPECT_EQ(oui_nes_camera_bind_get(s.keybinds.c_str(), 0), 96);
}

// An axis label is the axis name plus a sign, where direction 0 counts as plus. An unknown axis
// still gets a label, "axis-", but an unknown button or kind reads as unbound.
TEST(GenesisBindings, PadLabels) {
    const struct {
        int kind, index, direction;
        const char* label;
    } cases[] = {{2, 0, -1, "leftx-"}, {2, 1, 1, "lefty+"},   {2, 5, 0, "righttrigger+"}, {2, 99, -1, "axis-"},
                 {1, 0, 0, "a"},       {1, 9, 0, "leftshoulder"}, {1, 99, 0, "(unbound)"}, {0, 0, 0, "(unbound)"},
                 {7, 1, 0, "(unbound)"}};
    for (const auto& c : cases) {
        char out[32];
        genesis_pad_label(c.kind, c.index, c.direction, out, sizeof out);
        EXPECT_STREQ(out, c.label) << c.kind << " " << c.index;
    }
    Console f("SEGA GENESIS", "settings.ini");
    f.m->config_player = 0;
    // A stick direction is accepted here, unlike in the SNES rows, which refuse sticks.
    launcher_binds_set_pad_button(f.m.get(), 1, 2, 2, 0, -1);
    EXPECT_STREQ(f.m->pad_label[2], "leftx-");
}

TEST(ConsoleProfiles, Predicates) {
    // The bind file has the same name for all four systems, so the system name alone decides the
    // answers. The last system matches none of the three.
    const struct {
        const char* system;
        bool snes, n64, gb;
    } cases[] = {{"SUPER NINTENDO", true, false, false}, {"NINTENDO 64", false, true, false},
                 {"GAME BOY", false, false, true},       {"PLAYSTATION", false, false, false}};
    for (const auto& c : cases) {
        Console f(c.system, "keybinds.ini");
        EXPECT_EQ(is_snes_profile(f.m.get()), c.snes) << c.system;
        EXPECT_EQ(is_n64_profile(f.m.get()), c.n64) << c.system;
        EXPECT_EQ(is_gb_profile(f.m.get()), c.gb) << c.system;
    }
    EXPECT_FALSE(is_snes_profile(nullptr));
}

} // namespace
