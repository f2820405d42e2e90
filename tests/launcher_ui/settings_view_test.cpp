// The settings and controller configuration views, the hotkeys panel and the settings rows,
// measured and clicked in a headless ImGui context over a real config.ini.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <vector>
#include <filesystem>
#include <memory>
#include <string>

#include "headless_lato.h"
#include "launcher/bindings/binding_capture.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/system_profiles.h"
#include "launcher_ui/screens/panel_registry.h"
#include "launcher_ui/settings/settings_view.h"
#include "support/temp_dir.h"

using layout_test::child;
using layout_test::Headless;

namespace {

// The order of the members matters: config is built from dir, so dir stands before it, and h
// stands first, so it is built first and destroyed last. The constructor writes config_text before
// launcher_binds_load reads the path; with nullptr it writes no file, and the load gets the path
// alone.
struct Fixture {
    Headless h{ImVec2(1100.0f, 1900.0f)};
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
    vdz_test::TempDir dir;
    std::string config = (dir / "config.ini").string();
    explicit Fixture(const LauncherSystemProfile* profile = &kSystemProfilePsx, const char* config_text = nullptr) {
        launcher_model_init(m.get(), nullptr, nullptr, nullptr);
        m->profile = profile;
        m->system_name = profile->name;
        if (config_text) vdz_test::write_file(config, config_text);
        launcher_binds_load(m.get(), config.c_str(), (dir / "keybinds.ini").string().c_str());
    }
    ImVec2 size{1100.0f, 880.0f};
    void draw(const std::function<void()>& body, int frames = 4) {
        for (int i = 0; i < frames; ++i) h.frame(body, size);
    }
    void draw_at(const std::function<void()>& body, float width, int frames = 4) {
        size.x = width;
        draw(body, frames);
    }
};

// Takes the first live tab bar from the context-wide pool, where freed slots give null. This finds
// the settings tabs as long as no other tab bar has been drawn in the same context.
ImGuiTabBar* settings_tabs() {
    for (int i = 0; i < GImGui->TabBars.GetMapSize(); ++i)
        if (ImGuiTabBar* b = GImGui->TabBars.TryGetMapData(i)) return b;
    return nullptr;
}

// Offset counts from the left edge of the bar: with the bar at 20, an offset of 100 and a width of
// 60, x is 20 + 100 + 30 = 150. Scrolling isn't added, so the bar must be unscrolled.
ImVec2 tab_centre(ImGuiTabBar* bar, int index) {
    const ImGuiTabItem& tab = bar->Tabs[index];
    return ImVec2(bar->BarRect.Min.x + tab.Offset + tab.Width * 0.5f, bar->BarRect.GetCenter().y);
}

TEST(SettingsView, EnteringThePs1SettingsAlwaysOpensGeneralAndStayingKeepsTheChoice) {
    Fixture f;
    auto view = [&] { settings_view_draw(f.m.get(), &f.h.theme, 1100.0f); };
    f.draw(view);
    EXPECT_NE(child("psx_general"), nullptr);
    ImGuiTabBar* bar = settings_tabs();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->Tabs.Size, 3);
    f.h.click(tab_centre(bar, 2), view, ImVec2(1100.0f, 880.0f));
    f.draw(view, 3);
    EXPECT_NE(child("hotkeys"), nullptr) << "staying in the view keeps Hotkeys";
    EXPECT_EQ(child("psx_general"), nullptr);

    // Two frames without the view count as leaving it; had it been drawn in them, Hotkeys would
    // still be the chosen tab.
    f.draw([] {}, 2); // another view
    f.draw(view);
    EXPECT_NE(child("psx_general"), nullptr) << "re-entering shows General";
    EXPECT_EQ(child("hotkeys"), nullptr);
}

TEST(HotkeysPanel, Ps1ColumnsFollowTheWidth) {
    struct Case {
        float width, child_width;
    };
    // The child's width does not grow steadily with the space: 650 gives 626 (24 less), 599 drops
    // to 326, 1200 gives 926 (274 less), and 200 still gets 326, wider than the space itself.
    for (const Case c : {Case{650.0f, 626.0f}, Case{599.0f, 326.0f}, Case{1200.0f, 926.0f}, Case{200.0f, 326.0f}}) {
        Fixture f;
        f.draw_at([&] { panel_hotkeys_draw(f.m.get(), &f.h.theme); }, c.width);
        ImGuiWindow* w = child("hotkeys");
        ASSERT_NE(w, nullptr);
        EXPECT_FLOAT_EQ(w->Size.x, c.child_width) << c.width;
    }
}

TEST(HotkeysPanel, OfferedHotkeysFollowTheProfileMaskAndTheSolarSensor) {
    Fixture ps1;
    // 0x391 sets bits 0, 4, 7, 8 and 9, and 0x7FFC000 sets bits 14 to 26: 5 + 13 = 18 hotkeys.
    EXPECT_EQ(settings_hotkey_mask(ps1.m.get()), 0x7FFC391u);
    EXPECT_EQ(std::popcount(settings_hotkey_mask(ps1.m.get())), 18);
    Fixture gba(&kSystemProfileGba);
    EXPECT_EQ(std::popcount(settings_hotkey_mask(gba.m.get())), 8);
    gba.m->solar_offered = true;
    EXPECT_EQ(std::popcount(settings_hotkey_mask(gba.m.get())), 11);
    gba.m->profile = nullptr;
    gba.m->solar_offered = false;
    // Without a profile the mask falls back to the low eleven bits, 0x7FF; solar_offered is
    // cleared first so that it can't be what brings the count to eleven.
    EXPECT_EQ(settings_hotkey_mask(gba.m.get()), 2047u);
}

TEST(HotkeysPanel, ChipWidthsShareTheRowUpToFourKeys) {
    EXPECT_FLOAT_EQ(hotkey_chip_width(0), 150.0f);
    EXPECT_FLOAT_EQ(hotkey_chip_width(1), 150.0f);
    EXPECT_FLOAT_EQ(hotkey_chip_width(2), 104.0f); // (240 - 4) / 2 = 118, capped
    EXPECT_NEAR(hotkey_chip_width(3), 232.0f / 3.0f, 0.01f);
}

// Runs of one hovered item along a line of the panel, found by moving the mouse a point at
// a time; disabled items are never hovered and so leave gaps.
struct HoverRun {
    float from, to;
    ImGuiID id;
    // ImGui sets HoveredId for a disabled item too and flags it in HoveredIdDisabled, so a
    // disabled + or - shows up as a run with this true.
    bool disabled;
};
std::vector<HoverRun> hover_runs(Fixture& f, const std::function<void()>& body, ImVec2 from, ImVec2 step, int count) {
    std::vector<HoverRun> runs;
    ImGuiIO& io = ImGui::GetIO();
    for (int i = 0; i < count; ++i) {
        const ImVec2 p(from.x + step.x * i, from.y + step.y * i);
        io.MousePos = p;
        f.h.frame(body, f.size);
        const ImGuiID id = GImGui->HoveredId;
        const float at = step.x != 0.0f ? p.x : p.y;
        if (!id) continue;
        // Neighbouring samples with the same id join: at step 2 they lie 2 apart, within 2.01,
        // while one empty sample between them makes it 4 and starts a new run.
        if (!runs.empty() && runs.back().id == id && at - runs.back().to <= std::max(step.x, step.y) + 0.01f)
            runs.back().to = at;
        else
            runs.push_back({at, at, id, GImGui->HoveredIdDisabled});
    }
    // Parks the mouse off the display so that later frames don't start with an item hovered or a
    // tooltip open.
    io.MousePos = ImVec2(-1, -1);
    return runs;
}

struct HotkeyPage {
    Fixture f;
    std::function<void()> body = [this] { panel_hotkeys_draw(f.m.get(), &f.h.theme); };
    std::vector<HoverRun> rows; // the first chip of each offered hotkey, top to bottom
    float x0 = 0.0f;
    explicit HotkeyPage(const char* config_text) : f(&kSystemProfilePsx, config_text) {
        f.size = ImVec2(500.0f, 1900.0f);
        f.draw(body);
        ImGuiWindow* w = child("hotkeys");
        x0 = w->ContentRegionRect.Min.x;
        // A column 3 points inside the left edge crosses the first chip of each row; at 2 points a
        // sample, Size.y / 2 samples reach the window's bottom.
        rows = hover_runs(f, body, ImVec2(x0 + 3.0f, w->Pos.y), ImVec2(0.0f, 2.0f), static_cast<int>(w->Size.y / 2.0f));
        if (!rows.empty()) rows.erase(rows.begin()); // "Reset hotkeys to defaults" above the table
    }
    // The row's buttons left to right: chips, then "+" and "-" when enabled.
    std::vector<HoverRun> row(int n) {
        const float y = (rows[n].from + rows[n].to) * 0.5f;
        return hover_runs(f, body, ImVec2(x0, y), ImVec2(1.0f, 0.0f), 330);
    }
    // Closed windows stay in ImGui's list, so the tooltip flag alone isn't enough; Active limits
    // the search to windows drawn in the last frame.
    bool tooltip_shown() {
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && (w->Flags & ImGuiWindowFlags_Tooltip)) return true;
        return false;
    }
    void hover(const HoverRun& r, float y) {
        ImGui::GetIO().MousePos = ImVec2((r.from + r.to) * 0.5f, y);
        f.draw(body);
    }
};

// Offered PS1 hotkeys in index order: 0, 4, 7, 8, 9, 14 .. 26; Quick save (18) is the 9th row.
constexpr int kRewindRow = 5, kQuickSaveRow = 9, kQuickLoadRow = 10;

TEST(HotkeysPanel, RowsChipsPlusAndMinusOverARealConfig) {
    HotkeyPage p("[KeyMap]\nQuickSave = F5\nRewind = F8,Ctrl+Q\nQuickLoad = A,B,C,D\nScanlines = Ctrl+Q\n");
    ASSERT_EQ(p.rows.size(), 18u) << "mask 0x7FFC391 lists 18 hotkeys";

    const std::vector<HoverRun> one = p.row(kQuickSaveRow);
    ASSERT_EQ(one.size(), 3u) << "one chip, + and -";
    // from and to are the first and last hits at 1-point spacing, so a 150-point chip spans 149
    // and needs the + 1.
    EXPECT_NEAR(one[0].to - one[0].from + 1.0f, 150.0f, 1.0f);
    EXPECT_NEAR(one[1].to - one[1].from + 1.0f, 26.0f, 1.0f);
    EXPECT_FALSE(one[1].disabled) << "+";
    EXPECT_TRUE(one[2].disabled) << "- : the default binding stays";

    const std::vector<HoverRun> four = p.row(kQuickLoadRow);
    ASSERT_EQ(four.size(), 6u) << "four chips, + and -";
    EXPECT_NEAR(four[0].to - four[0].from + 1.0f, (240.0f - 12.0f) / 4.0f, 1.0f);
    EXPECT_TRUE(four[4].disabled) << "+ : four keys at most";
    EXPECT_FALSE(four[5].disabled);

    // A disabled + explains itself on hover.
    const float y4 = (p.rows[kQuickLoadRow].from + p.rows[kQuickLoadRow].to) * 0.5f;
    p.hover(four[4], y4);
    EXPECT_TRUE(p.tooltip_shown());

    // "+" of Quick save starts a capture into the new slot 1.
    const float y1 = (p.rows[kQuickSaveRow].from + p.rows[kQuickSaveRow].to) * 0.5f;
    p.f.h.click(ImVec2((one[1].from + one[1].to) * 0.5f, y1), p.body, p.f.size);
    EXPECT_TRUE(p.f.m->hotkey_capture);
    // The index is the hotkey's own number, not its row: row 9 holds hotkey 18. Slot 0 already has
    // F5.
    EXPECT_EQ(p.f.m->hotkey_index, 18);
    EXPECT_EQ(p.f.m->hotkey_slot, 1);
}

TEST(HotkeysPanel, SharedChordsWarnBothAndMinusRemovesTheLastKey) {
    HotkeyPage p("[KeyMap]\nQuickSave = Ctrl+Q\nRewind = F8,Ctrl+Q\nTurbo = Tab,Ctrl+Y,Ctrl+Z\n");
    ASSERT_EQ(p.rows.size(), 18u);
    const float y_save = (p.rows[kQuickSaveRow].from + p.rows[kQuickSaveRow].to) * 0.5f;
    const std::vector<HoverRun> save = p.row(kQuickSaveRow);
    p.hover(save[0], y_save);
    EXPECT_TRUE(p.tooltip_shown()) << "Ctrl+Q is also Rewind's";
    const float y_rewind = (p.rows[kRewindRow].from + p.rows[kRewindRow].to) * 0.5f;
    const std::vector<HoverRun> rewind = p.row(kRewindRow);
    ASSERT_EQ(rewind.size(), 4u) << "two chips, + and -";
    p.hover(rewind[0], y_rewind);
    EXPECT_FALSE(p.tooltip_shown()) << "F8 is Rewind's alone";
    p.hover(rewind[1], y_rewind);
    EXPECT_TRUE(p.tooltip_shown());

    // Fast-forward (row 1) has three keys; "-" removes the third and ends a running capture.
    launcher_model_begin_hk_capture(p.f.m.get(), 4);
    // Row 1 is hotkey 4, the second set bit of the mask, and Turbo is its config key, so the
    // capture above and the click below concern the same hotkey.
    const float y_ff = (p.rows[1].from + p.rows[1].to) * 0.5f;
    std::vector<HoverRun> ff = p.row(1);
    ASSERT_EQ(ff.size(), 5u) << "three chips, + and -";
    p.f.h.click(ImVec2((ff[4].from + ff[4].to) * 0.5f, y_ff), p.body, p.f.size);
    char slots[4][kHotkeyChordMax];
    ASSERT_EQ(launcher_binds_hotkey_slots(p.f.m.get(), 4, slots), 2);
    EXPECT_STREQ(slots[1], "Ctrl+Y");
    EXPECT_FALSE(p.f.m->hotkey_capture);
    // Reading the file back shows that the click itself wrote the change to disk, with no separate
    // save call.
    const std::string file = vdz_test::read_file(p.f.config);
    EXPECT_NE(file.find("Tab,Ctrl+Y"), std::string::npos);
    EXPECT_EQ(file.find("Ctrl+Z"), std::string::npos);
}

} // namespace
