// The game menu: the disc item's bounds, netplay, the subtitles, insert failures that keep
// the menu open, and the panel every presentation path draws.
#include <gtest/gtest.h>

#include <string>

#include "frontend/session/disc_tray.h"
#include "frontend/menus/game_menu.h"
#include "frontend/menus/savestate_panel.h"

namespace {

using namespace psx::frontend;

// The defaults are a working session with disc 1 of 2 mounted, so a test sets only what it wants
// to differ.
struct Drive {
    int count = 2;
    int selected = 1;
    bool netplay = false;
    bool open_fails = false;
};
Drive g_d;

class GameMenu : public ::testing::Test {
  protected:
    void SetUp() override {
        disc_tray_reset();
        game_menu_reset();
        savestate_panel_reset();
        g_d = Drive{};
        DiscTrayNeighbours& n = disc_tray_neighbours();
        n.roster_count = [] { return g_d.count; };
        // One path serves for every number because no test here looks at it.
        n.roster_path = [](int) { return "/discs/x.cue"; };
        n.selected = [] { return g_d.selected; };
        n.select = [](int disc) {
            // As with a real failed open, the drive ends up empty, and the menu then reads 0 as
            // its mounted disc.
            g_d.selected = g_d.open_fails ? 0 : disc;
            return g_d.open_fails ? 0 : 1;
        };
        n.reinsert = [] {};
        n.netplay_active = [] { return g_d.netplay ? 1 : 0; };
        n.rewind_discard_history = [] { return 0; };
        n.cycle_count = [] { return uint64_t{0}; };
        n.note_slots_changed = [] {};
    }
    void TearDown() override {
        game_menu_reset();
        disc_tray_reset();
    }
    // Compares the text of the ids, not their pointers. It reads the live model, so
    // psx_runtime_menu_init must have run first. An unknown id gives null, which the callers
    // dereference without a check, so a renamed item crashes the test instead of failing it.
    static const OstrelRuntimeUiItem* item(const char* id) {
        OstrelRuntimeUi* ui = psx_runtime_menu_model();
        for (size_t i = 0; i < ui->desc.item_count; ++i)
            if (std::string(ui->desc.items[i].id) == id) return &ui->desc.items[i];
        return nullptr;
    }
};

TEST_F(GameMenu, TheDiscItemRefusesZeroAndMoreThanTheCount) {
    ASSERT_NE(psx_runtime_menu_init(), nullptr);
    EXPECT_EQ(item("media.disc")->max, 2);
    EXPECT_EQ(psx_runtime_menu_select_disc(1), 0) << "only while open";
    ASSERT_EQ(psx_runtime_menu_open(), 1);
    // The roster holds two discs, so 0 and 3 are the nearest numbers outside the range. A refused
    // number leaves the selection at 1.
    EXPECT_EQ(psx_runtime_menu_select_disc(0), 0);
    EXPECT_EQ(psx_runtime_menu_select_disc(3), 0);
    EXPECT_EQ(psx_runtime_menu_selected_disc(), 1);
    EXPECT_EQ(psx_runtime_menu_select_disc(2), 1);
    EXPECT_EQ(psx_runtime_menu_selected_disc(), 2);
    OstrelRuntimeUi* ui = psx_runtime_menu_model();
    EXPECT_EQ(ui->desc.set(nullptr, item("media.disc"), 0), 0) << "the model's own set follows the same rule";
}

TEST_F(GameMenu, DuringNetplayEverySetIsRefusedAndTheMediaItemsAreDisabled) {
    ASSERT_NE(psx_runtime_menu_init(), nullptr);
    ASSERT_EQ(psx_runtime_menu_open(), 1);
    // Netplay starts only after the menu is open, because opening is refused during netplay, as
    // the end of this test shows. Resume stays enabled so that an open menu can still be left.
    g_d.netplay = true;
    // Both numbers are within the roster, so netplay is the only reason left to refuse them.
    for (int disc : {1, 2}) EXPECT_EQ(psx_runtime_menu_select_disc(disc), 0) << disc;
    OstrelRuntimeUi* ui = psx_runtime_menu_model();
    EXPECT_EQ(ostrel_runtime_ui_item_enabled(ui, item("media.disc")), 0);
    EXPECT_EQ(ostrel_runtime_ui_item_enabled(ui, item("media.insert")), 0);
    EXPECT_EQ(ostrel_runtime_ui_item_enabled(ui, item("system.resume")), 1);
    psx_runtime_menu_close();
    EXPECT_EQ(psx_runtime_menu_open(), 0) << "the menu does not open during netplay";
}

TEST_F(GameMenu, TheSubtitleNamesTheMountedDiscOrWhyThereIsNone) {
    struct Case {
        int count, selected;
        const char* subtitle;
        // The disc the menu offers after opening: the mounted one, or disc 1 when the drive is
        // empty, even if the roster is empty too.
        int selected_after;
    };
    const Case cases[] = {
        {2, 2, "Mounted: Disc 2", 2},
        {2, 0, "No disc inserted", 1},
        {0, 0, "No disc roster configured", 1},
    };
    // The menu is never closed between rows. Each init and open has to pick up the new count and
    // mounted disc by itself.
    for (const Case& c : cases) {
        g_d.count = c.count;
        g_d.selected = c.selected;
        ASSERT_NE(psx_runtime_menu_init(), nullptr);
        ASSERT_EQ(psx_runtime_menu_open(), 1);
        EXPECT_STREQ(psx_runtime_menu_subtitle(), c.subtitle);
        EXPECT_STREQ(psx_runtime_menu_model()->desc.subtitle, c.subtitle);
        EXPECT_EQ(psx_runtime_menu_selected_disc(), c.selected_after);
    }
    // Relies on the last row being the one with no roster: the item's maximum is then 1, not 0.
    EXPECT_EQ(item("media.disc")->max, 1) << "an empty roster still gives the item a range";
}

TEST_F(GameMenu, AnUnopenableDiscKeepsTheMenuOpenWithItsStatusAndSuccessClosesIt) {
    ASSERT_NE(psx_runtime_menu_init(), nullptr);
    ASSERT_EQ(psx_runtime_menu_open(), 1);
    // Selecting only picks a number. The image is opened on insert, which is where the failure
    // below appears.
    ASSERT_EQ(psx_runtime_menu_select_disc(2), 1);
    g_d.open_fails = true;
    EXPECT_EQ(psx_runtime_menu_insert(), 0);
    EXPECT_EQ(psx_runtime_menu_is_open(), 1);
    EXPECT_STREQ(psx_runtime_menu_status(), "Could not open that disc. Check its image files and try again.");
    EXPECT_STREQ(psx_runtime_menu_subtitle(), "No disc inserted") << "the drive is empty now";

    g_d.open_fails = false;
    // No new selection is made before this second try, so disc 2 must have stayed selected through
    // the failure, although the drive itself was empty.
    EXPECT_EQ(psx_runtime_menu_insert(), 1);
    EXPECT_EQ(psx_runtime_menu_is_open(), 0);
    EXPECT_EQ(g_d.selected, 2);
    EXPECT_EQ(psx_runtime_menu_insert(), 0) << "only while open";
}

TEST_F(GameMenu, ARefusedChangeSaysDiscChangesAreUnavailable) {
    ASSERT_NE(psx_runtime_menu_init(), nullptr);
    ASSERT_EQ(psx_runtime_menu_open(), 1);
    // The image would open, so the refusal comes from netplay and gets a different status text
    // from a failed open.
    g_d.netplay = true;
    EXPECT_EQ(psx_runtime_menu_insert(), 0);
    EXPECT_STREQ(psx_runtime_menu_status(), "Disc changes are unavailable in this game mode.");
    EXPECT_EQ(psx_runtime_menu_is_open(), 1);
}

TEST_F(GameMenu, TheFallbackSwitchClosesAndRefusesTheMenu) {
    EXPECT_EQ(psx_runtime_menu_open(), 0) << "no model yet";
    ASSERT_NE(psx_runtime_menu_init(), nullptr);
    ASSERT_EQ(psx_runtime_menu_open(), 1);
    psx_runtime_menu_set_fallback_enabled(0);
    EXPECT_EQ(psx_runtime_menu_is_open(), 0);
    EXPECT_EQ(psx_runtime_menu_open(), 0);
    // The model outlives the switch: opening works again without another init.
    psx_runtime_menu_set_fallback_enabled(1);
    EXPECT_EQ(psx_runtime_menu_open(), 1);
}

TEST_F(GameMenu, InputsOutsideTheSevenAreIgnoredAndResumeCloses) {
    ASSERT_NE(psx_runtime_menu_init(), nullptr);
    ASSERT_EQ(psx_runtime_menu_open(), 1);
    // The accepted inputs are 0 to 6, so 7 and -1 are the nearest values on either side.
    EXPECT_EQ(psx_runtime_menu_input(7, 0), 0);
    EXPECT_EQ(psx_runtime_menu_input(-1, 0), 0);
    EXPECT_EQ(psx_runtime_menu_is_open(), 1);
    OstrelRuntimeUi* ui = psx_runtime_menu_model();
    // Calls the model's own action callback, the way the menu's user interface would, instead of
    // psx_runtime_menu_close.
    ui->desc.action(nullptr, item("system.resume"));
    EXPECT_EQ(psx_runtime_menu_is_open(), 0);
}

TEST_F(GameMenu, TheHostPanelIsTheGameMenuWhileOpenElseTheSaveStatePanel) {
    const uint32_t* px = nullptr;
    // Starting from -1 means that the 640 by 480 below can only have been written by the call.
    int w = -1, h = -1;
    ASSERT_NE(psx_runtime_menu_init(), nullptr);
    EXPECT_EQ(psx_host_menu_overlay_image(&px, &w, &h), 0);
    ASSERT_EQ(psx_runtime_menu_open(), 1);
    ASSERT_EQ(psx_host_menu_overlay_image(&px, &w, &h), 1);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    ASSERT_NE(px, nullptr);
    // Kept so that the save-state panel can be shown to come from a different buffer.
    const uint32_t* game_panel = px;
    // The game menu comes first while it is open, so it has to close before the save-state panel
    // can be returned.
    psx_runtime_menu_close();
    psx_savestate_menu_set_state(1, 0);
    ASSERT_EQ(psx_host_menu_overlay_image(&px, &w, &h), 1);
    EXPECT_NE(px, game_panel);
    EXPECT_EQ(px[0], 0xFF171B25u) << "the save-state panel's header band";
}

} // namespace
