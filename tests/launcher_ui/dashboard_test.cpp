// The panel registry and the dashboard's layouts, measured in a headless ImGui context:
// every expected position comes from the layout rules (400-point left column, right column
// of at most 608, a third column when gap + 608 + 300 points remain).
#include <gtest/gtest.h>

#include <memory>

#include "headless_lato.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/player_input.h"
#include "launcher/model/system_profiles.h"
#include "launcher_ui/screens/dashboard_view.h"
#include "launcher_ui/screens/main_screen.h"
#include "launcher_ui/screens/panel_registry.h"

using layout_test::child;
using layout_test::Headless;

namespace {

// Initialised without a game description, so the PS1 profile and the START FROM offer are set by
// hand afterwards. The tests change the returned model further before drawing.
std::unique_ptr<LauncherModel> psx_model() {
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, nullptr, nullptr);
    m->profile = &kSystemProfilePsx;
    m->start_from_offered = true;
    return m;
}

TEST(PanelRegistry, LookupIsExactAndTheTableEndsAtTheTwelfthRow) {
    // Wrong case, null and a mere prefix must all miss.
    EXPECT_EQ(launcher_panel_find("Game"), nullptr);
    EXPECT_EQ(launcher_panel_find(nullptr), nullptr);
    EXPECT_EQ(launcher_panel_find("gam"), nullptr);
    EXPECT_EQ(launcher_panel_find("controller_config"), &kPanelRegistry[11]);
    // "game" is the first row, so looking it up gives the start of the table.
    EXPECT_EQ(launcher_panel_find("game"), launcher_panels_all());

    int n = 0;
    // The walk has no count and stops at the first row without an id, which is why the table needs
    // its empty end row: rows 0 to 11 are panels, row 12 ends them.
    for (const LauncherPanel* p = launcher_panels_all(); p->id; ++p) {
        EXPECT_NE(p->draw, nullptr) << p->id;
        ++n;
    }
    EXPECT_EQ(n, 12);
    const LauncherPanel& end = kPanelRegistry[12];
    EXPECT_TRUE(!end.id && !end.page && !end.column && !end.available && !end.draw);
}

TEST(PanelRegistry, AvailabilityFollowsThePredicates) {
    auto m = psx_model();
    EXPECT_FALSE(launcher_panel_available(nullptr, m.get()));
    // A panel without a predicate never looks at the model, so even a null model gives true.
    EXPECT_TRUE(launcher_panel_available(launcher_panel_find("video"), nullptr)) << "no predicate: always";
    EXPECT_TRUE(launcher_panel_available(launcher_panel_find("video"), m.get()));

    const LauncherPanel* solar = launcher_panel_find("solar");
    EXPECT_FALSE(launcher_panel_available(solar, m.get()));
    m->solar_offered = true;
    EXPECT_TRUE(launcher_panel_available(solar, m.get()));

    const LauncherPanel* identity = launcher_panel_find("identity");
    EXPECT_FALSE(launcher_panel_available(identity, m.get()));
    m->identity_offered = true;
    EXPECT_TRUE(launcher_panel_available(identity, m.get()));

    // Memory cards on the PS1; the SNES keeps battery saves, shown only when the title has one.
    EXPECT_TRUE(avail_save(m.get()));
    EXPECT_FALSE(avail_save(nullptr));
    m->profile = nullptr;
    EXPECT_FALSE(avail_save(m.get()));

    // A Transfer Pak panel needs a Transfer Pak title with a pak switched on in a port.
    auto n = psx_model();
    n->profile = &kSystemProfileN64;
    // Two ports, so that the pak switched on at index 1 below sits in the second and last of them.
    n->player_count_max = 2;
    n->pak_port_limit = 2;
    EXPECT_FALSE(avail_tpak(n.get()));
    n->tpak_title = true;
    EXPECT_FALSE(avail_tpak(n.get())) << "no pak on";
    n->settings.tpak_enabled[1] = 1;
    EXPECT_TRUE(avail_tpak(n.get()));
    // The pak is still on, so this shows that the title flag is needed as well.
    n->tpak_title = false;
    EXPECT_FALSE(avail_tpak(n.get()));

    EXPECT_FALSE(avail_system(m.get()));
    m->bios_applies = true;
    EXPECT_TRUE(avail_system(m.get()));
}

// profile is a copy the tests may edit, but it has no effect until a test points m->profile at it.
// gap reads the theme in h, so h must stay declared before it.
struct Dashboard {
    Headless h;
    std::unique_ptr<LauncherModel> m = psx_model();
    LauncherSystemProfile profile = kSystemProfilePsx;
    float gap = h.theme.space_m;
    // The view and the display get the same width, and the height is always 880, which is where
    // the full column heights below come from.
    void draw(float width) {
        // Columns that follow their content settle on the second frame.
        for (int i = 0; i < 3; ++i)
            h.frame([&] { dashboard_view_draw(m.get(), &h.theme, width); }, ImVec2(width, 880.0f));
    }
};

TEST(DashboardView, EightHundredTwentyPointsIsWideAndOneLessIsNarrow) {
    Dashboard d;
    d.draw(820.0f);
    ImGuiWindow* left = child("dash_l");
    ASSERT_NE(left, nullptr);
    EXPECT_FLOAT_EQ(left->Size.x, 400.0f);
    ASSERT_NE(child("game", "dash_l"), nullptr);
    ImGuiWindow* right = child("dash_r");
    ASSERT_NE(right, nullptr);
    // The left column starts at 0 and is 400 wide, so the right one begins one gap after it.
    EXPECT_FLOAT_EQ(right->Pos.x, 400.0f + d.gap);
    EXPECT_FLOAT_EQ(right->Size.x, 820.0f - 400.0f - d.gap) << "narrower than 608: the whole rest";
    EXPECT_FLOAT_EQ(g_dash_window_h, 880.0f);

    // One point less stacks the cards without column windows, each across the full 819 points, in
    // the order game, controller, save, START FROM.
    d.draw(819.0f);
    EXPECT_EQ(child("dash_l"), nullptr);
    EXPECT_EQ(child("dash_r"), nullptr);
    ImGuiWindow* game = child("game");
    ImGuiWindow* ctrl = child("controller");
    ImGuiWindow* save = child("save");
    ImGuiWindow* start = child("start_from");
    ASSERT_TRUE(game && ctrl && save && start);
    for (ImGuiWindow* w : {game, ctrl, save, start}) {
        EXPECT_FLOAT_EQ(w->Pos.x, 0.0f) << w->Name;
        EXPECT_FLOAT_EQ(w->Size.x, 819.0f) << w->Name;
    }
    EXPECT_LT(game->Pos.y, ctrl->Pos.y);
    EXPECT_LT(ctrl->Pos.y, save->Pos.y);
    EXPECT_LT(save->Pos.y, start->Pos.y);
}

TEST(DashboardView, StartFromIsAThirdColumnOnlyWithGapPlus908PointsBesideTheGame) {
    Dashboard d;
    // 908 is 608 for the right column plus 300 for START FROM. With a gap g the columns need 400 +
    // g + 608 + g + 300 = 1308 + 2g, which is exactly this width.
    const float fits = 400.0f + d.gap + d.gap + 908.0f;
    d.draw(fits);
    ImGuiWindow* left = child("dash_l");
    ImGuiWindow* right = child("dash_r");
    ImGuiWindow* start = child("start_from");
    ASSERT_TRUE(left && right && start);
    EXPECT_FLOAT_EQ(right->Size.x, 608.0f);
    EXPECT_EQ(child("start_from", "dash_r"), nullptr) << "a column of its own";
    EXPECT_FLOAT_EQ(start->Pos.x, 400.0f + d.gap + 608.0f + d.gap);
    EXPECT_FLOAT_EQ(start->Pos.y, right->Pos.y);
    EXPECT_FLOAT_EQ(start->Size.x, 300.0f);
    EXPECT_GE(start->Size.y, left->Size.y);
    EXPECT_GE(start->Size.y, right->Size.y);

    // One point less and START FROM moves into the right column, taking its 608 points instead of
    // 300. The windows are looked up again because a child under another parent is a different
    // ImGui window.
    d.draw(fits - 1.0f);
    right = child("dash_r");
    start = child("start_from");
    ImGuiWindow* save = child("save", "dash_r");
    ASSERT_TRUE(right && start && save);
    EXPECT_NE(child("start_from", "dash_r"), nullptr) << "under the save panel";
    EXPECT_FLOAT_EQ(start->Pos.x, 400.0f + d.gap);
    EXPECT_FLOAT_EQ(start->Size.x, 608.0f);
    EXPECT_FLOAT_EQ(start->Pos.y, save->Pos.y + save->Size.y + d.gap);
}

TEST(DashboardView, ARefusedPanelLeavesNoGapAndTheSlotOrderIsFixed) {
    Dashboard d;
    // Listed out of order, with a Transfer Pak panel this title refuses.
    const char* const list[] = {"save", "tpak", "controller", "game", nullptr};
    // The profile holds just a pointer to this null-ended list, so the array has to outlive the
    // draws.
    d.profile.dashboard_panels = list;
    d.m->profile = &d.profile;
    d.draw(1100.0f);
    ImGuiWindow* ctrl = child("controller", "dash_r");
    ImGuiWindow* save = child("save", "dash_r");
    ASSERT_TRUE(ctrl && save);
    EXPECT_EQ(child("tpak"), nullptr);
    // Save is listed first but drawn below the controller. Exactly one gap lies between them, so
    // the refused panel adds no spacing.
    EXPECT_FLOAT_EQ(save->Pos.y, ctrl->Pos.y + ctrl->Size.y + d.gap);

    // A Transfer Pak title leaves the controller out of the tabbed right column.
    d.m->tpak_title = true;
    d.draw(1100.0f);
    EXPECT_EQ(child("controller"), nullptr);
    save = child("save", "dash_r");
    ASSERT_NE(save, nullptr);
    EXPECT_FLOAT_EQ(save->Pos.y, child("dash_r")->Pos.y) << "first in its column, no gap above";
}

TEST(DashboardView, EmptyListDrawsNothingWideAndOnlyStartFromNarrow) {
    Dashboard d;
    // A null list stands for no panels at all. The narrow layout still shows START FROM, because
    // the model offers it whatever the list says.
    d.profile.dashboard_panels = nullptr;
    d.m->profile = &d.profile;
    d.draw(1100.0f);
    for (const char* id : {"dash_l", "dash_r", "game", "start_from"}) EXPECT_EQ(child(id), nullptr) << id;
    d.draw(700.0f);
    EXPECT_EQ(child("game"), nullptr);
    ImGuiWindow* start = child("start_from");
    ASSERT_NE(start, nullptr);
    EXPECT_FLOAT_EQ(start->Pos.y, ImGui::GetStyle().ItemSpacing.y) << "spacing, then the card";
}

TEST(DashboardView, WithoutSavePanelTheGameFillsTheLeftColumn) {
    Dashboard d;
    const char* const list[] = {"game", "controller", nullptr};
    d.profile.dashboard_panels = list;
    d.m->profile = &d.profile;
    d.draw(1100.0f);
    ImGuiWindow* left = child("dash_l");
    ImGuiWindow* game = child("game", "dash_l");
    ASSERT_TRUE(left && game);
    EXPECT_FLOAT_EQ(left->Size.y, 880.0f);
    // With no save panel below it, the game card takes the column's whole 880 points.
    EXPECT_FLOAT_EQ(game->Size.y, 880.0f) << "the game panel fills its column";
    EXPECT_EQ(child("start_from"), nullptr) << "no START FROM in this layout";
    EXPECT_EQ(g_dash_game_alone, 0) << "set only while the game panel draws";
}

TEST(DashboardView, AThirdPlayerOnAnUntabbedProfileFixesTheRightColumn) {
    Dashboard d;
    d.profile.tabbed_dashboard = 0;
    d.m->profile = &d.profile;
    // The title allows four players, but without the multitap two are visible, so the right column
    // still follows its content.
    d.m->player_count_max = 4;
    d.draw(1100.0f);
    ASSERT_EQ(launcher_model_visible_player_count(d.m.get()), 2);
    EXPECT_EQ(child("dash_ctrl"), nullptr);
    ImGuiWindow* right = child("dash_r");
    ASSERT_NE(right, nullptr);
    EXPECT_LT(right->Size.y, 880.0f) << "auto height";
    EXPECT_FLOAT_EQ(right->Size.x, 1100.0f - 400.0f - d.gap);

    // The multitap raises the visible players to four. The right column then fills the window, and
    // the controller gets its own area, dash_ctrl, above the save panel.
    d.m->settings.multitap_on = 1;
    ASSERT_EQ(launcher_model_visible_player_count(d.m.get()), 4);
    d.draw(1100.0f);
    right = child("dash_r");
    ImGuiWindow* ctrl = child("dash_ctrl");
    ASSERT_TRUE(right && ctrl);
    EXPECT_FLOAT_EQ(right->Size.y, 880.0f);
    // The save panel keeps 300 points and one gap, and the controller area takes the rest of the
    // 880.
    EXPECT_FLOAT_EQ(ctrl->Size.y, 880.0f - 300.0f - d.gap);
    EXPECT_NE(child("controller", "dash_ctrl"), nullptr);
    ImGuiWindow* save = child("save", "dash_r");
    ASSERT_NE(save, nullptr);
    EXPECT_FLOAT_EQ(save->Pos.y, ctrl->Pos.y + ctrl->Size.y + d.gap);
    EXPECT_EQ(g_dash_save_compact, 0) << "back to 0 once the save panel is drawn";

    // A short window still leaves the scrolling controller area 100 points.
    d.h.frame([] {});
    // The loop is written out because draw() fixes the height at 880.
    for (int i = 0; i < 3; ++i)
        d.h.frame([&] { dashboard_view_draw(d.m.get(), &d.h.theme, 1100.0f); }, ImVec2(1100.0f, 300.0f));
    ctrl = child("dash_ctrl");
    ASSERT_NE(ctrl, nullptr);
    // 300 - 300 - gap would be negative, so the minimum of 100 applies.
    EXPECT_FLOAT_EQ(ctrl->Size.y, 100.0f);
}

} // namespace
