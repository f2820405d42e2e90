// The bindings front: key labels, which rows a console's keyboard store serves, and that
// PS1 pad edits reach input.ini only for a player with a pad.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/bindings/bind_stores.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher_fixtures.h"
#include "support/temp_dir.h"

namespace {

using launcher_test::GameInfo;

// Drives the launcher's key and pad binding calls against a model and a fresh temp folder, then
// reads the results back from the labels, the keyboard store and input.ini. A Front prepares one
// console: it fills the game info, initialises the model and then loads the bindings, and the
// tests edit through the launcher_binds calls. For the other consoles a visible row reaches its
// store button through the table that active_kb_index returns. The store's getter takes no model,
// so it is shared by the Fronts of a test.
constexpr const char* kGuid = "030000005e040000ea02000000007801";

struct Front {
    GameInfo g;
    std::unique_ptr<LauncherModel> m = launcher_test::new_model();
    vdz_test::TempDir dir;
    // Built from dir, which has to stay declared above, because members are initialised in
    // declaration order.
    std::string config = (dir / "config.ini").string();
    std::string keybinds = (dir / "keybinds.ini").string();
    explicit Front(const char* system) {
        g.d.system_name = system;
        g.d.max_players = 2;
        launcher_model_init(m.get(), nullptr, g.get(), nullptr);
        launcher_binds_load(m.get(), config.c_str(), keybinds.c_str());
    }
    std::string input_ini() const { return vdz_test::read_file(dir / "input.ini"); }
};

TEST(LauncherBindsFront, KeyLabels) {
    // Mouse buttons start above 512, so 513 is Mouse1 and 517 is Mouse5. 511 lies below that range
    // and names no key, so it reads as unbound, like 0.
    const struct {
        int code;
        const char* label;
    } cases[] = {{0, "(unbound)"}, {513, "Mouse1"}, {515, "Mouse3"}, {517, "Mouse5"}, {4, "A"}, {40, "Return"},
                 {511, "(unbound)"}};
    for (const auto& c : cases) EXPECT_EQ(scancode_label(c.code), c.label) << c.code;
}

TEST(LauncherBindsFront, KeyboardRowsOfEachConsole) {
    Front gba("GAME BOY ADVANCE");
    int count = 0;
    const int* rows = active_kb_index(gba.m.get(), &count);
    ASSERT_EQ(count, 10);
    // The position is the visible row and the value its store button. Buttons 2 and 3 are left out
    // here, which gives 10 rows against the 12 of the next table.
    const int gba_rows[] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(rows[i], gba_rows[i]) << i;
    Front snes("SUPER NINTENDO");
    rows = active_kb_index(snes.m.get(), &count);
    ASSERT_EQ(count, 12);
    const int snes_rows[] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(rows[i], snes_rows[i]) << i;
}

TEST(LauncherBindsFront, Ps1PadEditNeedsAPlayerWithAPad) {
    Front f("PLAYSTATION");
    const std::string before = f.input_ini(); // written when the store first loaded
    ASSERT_NE(before.find("[mapping]"), std::string::npos);
    EXPECT_STREQ(f.m->pad_label[6], "a");
    // Player 1 has no input_guid yet, so the edit may change neither the file nor the label.
    launcher_binds_set_pad_button(f.m.get(), 1, 6, 1, 3, 0);
    EXPECT_EQ(f.input_ini(), before);
    EXPECT_STREQ(f.m->pad_label[6], "a");

    // The calls count players from 1 and the model's arrays from 0, so this is player 1's pad.
    std::strcpy(f.m->settings.input_guid[0], kGuid);
    std::strcpy(f.m->pad_name[0], "Arcade Stick");
    launcher_binds_set_pad_button(f.m.get(), 1, 6, 1, 3, 0);
    EXPECT_STREQ(f.m->pad_label[6], "y");
    const std::string after = f.input_ini();
    EXPECT_NE(after.find(std::string("[gamepads]\n") + kGuid + " = Arcade Stick\n"), std::string::npos) << after;
    EXPECT_NE(after.find(std::string("[mapping.") + kGuid + "]\n"), std::string::npos);
    EXPECT_NE(after.find("cross     = y\n"), std::string::npos);
    // Restoring the player's defaults brings the pad's mapping back.
    launcher_binds_reset_player(f.m.get(), 1);
    EXPECT_STREQ(f.m->pad_label[6], "a");
    // Out-of-range players and buttons change nothing.
    const std::string settled = f.input_ini();
    launcher_binds_set_pad_button(f.m.get(), 9, 6, 1, 0, 0);
    launcher_binds_set_pad_button(f.m.get(), 1, 24, 1, 0, 0);
    launcher_binds_set_pad_button(nullptr, 1, 6, 1, 0, 0);
    EXPECT_EQ(f.input_ini(), settled);
}

TEST(LauncherBindsFront, Ps1KeySlotsShowOnTheConfiguredPlayer) {
    Front f("PLAYSTATION");
    EXPECT_STREQ(f.m->key_label[0], "Up");
    EXPECT_STREQ(f.m->key_label2[0], "(unbound)");
    // Slot 1 is the button's second key, shown in key_label2.
    launcher_binds_set_button_slot(f.m.get(), 1, 0, 1, 514);
    EXPECT_STREQ(f.m->key_label2[0], "Mouse2");
    launcher_binds_set_button(f.m.get(), 1, 0, 514); // the same key leaves the other slot
    EXPECT_STREQ(f.m->key_label[0], "Mouse2");
    EXPECT_STREQ(f.m->key_label2[0], "(unbound)");
    launcher_binds_reset_player(f.m.get(), 1);
    EXPECT_STREQ(f.m->key_label[0], "Up");
}

TEST(LauncherBindsFront, OtherConsolesSetKeysThroughTheirRows) {
    Front snes("SUPER NINTENDO");
    EXPECT_STREQ(snes.m->key_label[0], "Up"); // row 0 is store button 8
    launcher_binds_set_button(snes.m.get(), 1, 4, 29);
    EXPECT_STREQ(snes.m->key_label[4], "Z");
    // Row 4 stands for store button 0 in the SNES table, so the store is asked for 0, not 4.
    EXPECT_EQ(ostrelui_keybinds_get_button(1, 0), 29);
    launcher_binds_set_button(snes.m.get(), 3, 4, 4); // only two players
    launcher_binds_set_button(snes.m.get(), 1, 12, 4); // no thirteenth row
    EXPECT_EQ(ostrelui_keybinds_get_button(1, 0), 29);
    launcher_binds_reset_player(snes.m.get(), 1);
    EXPECT_STRNE(snes.m->key_label[4], "Z");
    Front gba("GAME BOY ADVANCE");
    launcher_binds_set_button(gba.m.get(), 1, 6, 29); // row 6 is store button 4
    EXPECT_EQ(ostrelui_keybinds_get_button(1, 4), 29);
    launcher_binds_set_button(gba.m.get(), 1, 10, 4);
    EXPECT_EQ(ostrelui_keybinds_get_button(1, 8), ostrelui_keybinds_get_button(2, 8));
}

} // namespace
