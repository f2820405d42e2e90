// The save panel in a headless ImGui context: card tabs and their counts, the block strip,
// the wide row against the stacked slot, the faded ejected card, New through the built-in
// browser, and the Quick Mods list over a fake provider.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fake_mod_provider.h"
#include "headless_lato.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/system_profiles.h"
#include "launcher_ui/screens/dashboard_view.h"
#include "launcher_ui/widgets/file_pick.h"
#include "launcher_ui/screens/panel_registry.h"
#include "launcher_ui/cards/save_panel.h"
#include "launcher_ui/widgets/screen_widgets.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using layout_test::Headless;
using layout_test::Swept;
using mods_test::FakeMods;

namespace {

// The model holds a raw pointer to the provider table, so mods must outlive the model. Without an
// argument the panel runs with no provider at all.
std::unique_ptr<LauncherModel> psx_model(FakeMods* mods = nullptr) {
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, nullptr, nullptr);
    m->profile = &kSystemProfilePsx;
    m->mod_provider = mods ? &mods->table : nullptr;
    m->rom_loaded = true; // a verified disc: mods may be opened
    m->verify.verdict = 1;
    for (int i = 0; i < 2; ++i) {
        // Marking the cards as inspected with an empty mask lets a test write memcard_used_mask by
        // hand and see just that figure drawn, with no card file on disk.
        m->memcard_inspected[i] = true;
        m->memcard_used_mask[i] = 0;
        m->settings.memcard_inserted[i] = 1;
    }
    return m;
}

// Block indexes (from 0) whose fill in that colour the window's draw list holds; blocks
// start at the window's left edge, c + 4 apart.
std::set<int> lit_blocks(ImGuiWindow* w, ImU32 colour, float c) {
    // Several vertices of one block give the same index, and the set folds them into one entry.
    std::set<int> out;
    const ImDrawList* dl = w->DrawList;
    for (const ImDrawVert& v : dl->VtxBuffer) {
        if (v.col != colour) continue;
        // With c = 18 the blocks repeat every 22 points, so block 2 covers 44 to 62 and a vertex
        // at 60 gives floor(60 / 22) = 2. The soft outer edge that ImGui adds has a transparent
        // colour and was skipped above.
        out.insert(static_cast<int>(std::floor((v.pos.x - w->Pos.x) / (c + 4.0f))));
    }
    return out;
}

struct PathVar {
    std::string old;
    // An empty PATH and an unset one are different states. The flag remembers which it was, so the
    // destructor can put it back exactly.
    bool had;
    explicit PathVar(const char* value) {
        const char* o = std::getenv("PATH");
        had = o != nullptr;
        // The text is copied before setenv runs, because the pointer from getenv may stop being
        // valid once the variable changes.
        if (o) old = o;
        setenv("PATH", value, 1);
    }
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT.
    ~PathVar() {
        if (had)
            setenv("PATH", old.c_str(), 1);
        else
            unsetenv("PATH");
    }
};

TEST(MemcardSlot, BlocksZeroTwoAndFiveCountThreeAndLightTheirSquares) {
    Headless h;
    auto m = psx_model();
    // Bits count from 0, so this mask is 1 + 4 + 32 = 37. The text must show the number of set
    // bits, 3, and not the highest block.
    m->memcard_used_mask[0] = (1 << 0) | (1 << 2) | (1 << 5);
    // The strip is drawn by itself in the root window, which puts its first block at the left edge
    // where lit_blocks starts measuring.
    h.frame([&] { memcard_block_strip(&h.theme, m->memcard_used_mask[0]); });
    // 1100 wide: c = min((1100 - 56) / 15, 18) = 18.
    EXPECT_EQ(lit_blocks(ImGui::FindWindowByName("t"), theme_u32(h.theme.accent), 18.0f), (std::set<int>{0, 2, 5}));
    const std::string text = layout_test::drawn_text(h, [&] { panel_save_draw(m.get(), &h.theme); });
    EXPECT_NE(text.find("3 / 15"), std::string::npos) << text;
}

TEST(MemcardSlot, TheNameIsThePathsLastPartElseMemoryCardAndItsNumber) {
    struct Case {
        const char* path;
        int card;
        const char* name;
    } cases[] = {
        {"/saves/cards/epsxe000.mcd", 0, "epsxe000.mcd"},
        {"C:\\cards\\slot2.mcr", 1, "slot2.mcr"},
        {"/saves/cards/", 0, "Memory Card 1"},
        {"", 1, "Memory Card 2"},
        {"/a/0123456789012345678901234567890123456789.mcd", 0, "012345678901234567890123456789012345678"},
    };
    for (const Case& c : cases) {
        // The last case has 44 characters and comes back with 39, although this buffer could hold
        // 63. The limit therefore lies in the function and not in the buffer.
        char out[64];
        memcard_card_name(c.path, c.card, out, sizeof out);
        // A path that ends in a separator has an empty last part and falls back to the numbered
        // name. The card index counts from 0 and the name from 1, so index 1 reads "Memory Card
        // 2".
        EXPECT_STREQ(out, c.name) << c.path;
    }
}

// Draws the save panel so that the bordered card's inside is that wide; true when the
// selected card's name sits on the line of its "Enabled" box (the wide row), false when
// below it (the stacked slot).
bool wide_at(float inside) {
    Headless h;
    auto m = psx_model();
    snprintf(m->settings.memcard_path[0], sizeof m->settings.memcard_path[0], "/cards/first.mcd");
    const auto body = [&] { panel_save_draw(m.get(), &h.theme); };
    h.frame(body, ImVec2(800.0f, 600.0f));
    ImGuiWindow* mcp = layout_test::child("mcp");
    if (!mcp) return false;
    // The first frame measures how much of the width goes to padding and borders. If 760 of 800
    // points were left inside, outside would be 40 and a target of 480 would need a window of 520.
    const float outside = 800.0f - mcp->ContentRegionRect.GetWidth();
    std::string text;
    const auto logged = [&] {
        ImGui::LogToBuffer();
        body();
        // The copy is made before LogFinish, which empties ImGui's buffer.
        text = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
    };
    for (int i = 0; i < 3; ++i) h.frame(logged, ImVec2(inside + outside, 600.0f));
    // This guards the measurement itself: a one-point error here would make the 479 and 480 cases
    // meaningless.
    EXPECT_FLOAT_EQ(layout_test::child("mcp")->ContentRegionRect.GetWidth(), inside);
    const size_t enabled = text.find("Enabled");
    const size_t name = text.find("first.mcd");
    if (enabled == std::string::npos || name == std::string::npos || name < enabled) return false;
    // ImGui's log starts a new line when the text moves down, so a line break between the two
    // words means they were drawn at different heights.
    return text.substr(enabled, name - enabled).find('\n') == std::string::npos;
}

TEST(SavePanel, FourHundredEightyInsideIsTheWideRowAndOneLessTheStackedSlot) {
    EXPECT_FALSE(wide_at(479.0f));
    EXPECT_TRUE(wide_at(480.0f));
}

TEST(SavePanel, AnEjectedCardDrawsFadedAndItsNewButtonStillCreatesAFormattedCard) {
    vdz_test::TempDir dir;
    fs::create_directories(dir.path() / "bin");
    // PATH points at an empty directory, so no desktop dialog program can be found and the
    // built-in browser opens instead. It is declared after dir, so PATH is restored before dir is
    // destroyed.
    PathVar no_dialogs((dir.path() / "bin").c_str());
    Headless h;
    auto m = psx_model();
    m->settings.memcard_inserted[0] = 0;
    // One used block gives the strip something to light, and its colour shows whether the card is
    // faded.
    m->memcard_used_mask[0] = 1;
    const auto body = [&] { panel_save_draw(m.get(), &h.theme); };
    h.frame(body);
    h.frame(body);
    // The lit block is drawn at 40 % of the accent's alpha.
    ImGuiWindow* mcp = layout_test::child("mcp");
    ASSERT_NE(mcp, nullptr);
    // The whole vertex list is searched for both colours. A panel that drew the faded block and
    // still left some accent at full strength would fail on the second flag.
    bool faded = false, full = false;
    for (const ImDrawVert& v : mcp->DrawList->VtxBuffer) {
        faded = faded || v.col == theme_u32(h.theme.accent, 0.4f);
        full = full || v.col == theme_u32(h.theme.accent);
    }
    EXPECT_TRUE(faded);
    EXPECT_FALSE(full);

    // "New" lies under the card's index scope inside the bordered card.
    const int card0 = 0;
    // ImGui hashes the bytes of an integer id, so the scope is rebuilt from an int of the same
    // size. The label is then hashed on top of it, in the order the panel pushes them.
    const ImGuiID id = ImHashStr("New", 0, ImHashData(&card0, sizeof card0, mcp->ID));
    const Swept s = layout_test::sweep_click(
        mcp, id, [&] { h.frame(body); }, ImVec2(2, 2), ImVec2(6, 4));
    ASSERT_EQ(s, Swept::Clicked);
    ASSERT_TRUE(g_picker.open);
    builtin_picker_finish(nullptr); // cancelled: nothing changes
    EXPECT_STREQ(m->settings.memcard_path[0], "");
    // The second click checks that a cancelled request leaves the button usable, and it opens the
    // request that is confirmed below.
    ASSERT_EQ(layout_test::sweep_click(
                  mcp, id, [&] { h.frame(body); }, ImVec2(2, 2), ImVec2(6, 4)),
              Swept::Clicked);
    ASSERT_TRUE(g_picker.open);
    EXPECT_EQ(g_picker.mode, kPickSave);
    EXPECT_STREQ(g_picker.title, "Create new memory card");
    const fs::path card = dir.path() / "fresh.mcd";
    snprintf(g_picker.directory, sizeof g_picker.directory, "%s", dir.path().c_str());
    // The name field receives a full path, and the card must appear at exactly that place.
    snprintf(g_picker.name, sizeof g_picker.name, "%s", card.c_str());
    EXPECT_TRUE(builtin_picker_confirm());
    ASSERT_TRUE(fs::exists(card));
    // 131072 bytes are 16 blocks of 8192. One holds the card's directory, which leaves the 15
    // blocks that the strip and the counter show.
    EXPECT_EQ(fs::file_size(card), 131072u);
    const std::string bytes = vdz_test::read_file(card);
    EXPECT_EQ(bytes.substr(0, 2), "MC") << "a formatted card begins with its header frame";
    EXPECT_STREQ(m->settings.memcard_path[0], card.c_str());
    // The mask was set to 1 before the card was made, so 0 here shows that the new card's contents
    // replaced the old reading.
    EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 0), 0);

    // The same name again: the formatter refuses an existing file and nothing changes.
    snprintf(m->settings.memcard_path[0], sizeof m->settings.memcard_path[0], "/cards/kept.mcd");
    // The path is set to another name first, so a refused call that still stored its argument
    // would be noticed. Comparing the bytes afterwards shows that the file was not written again.
    EXPECT_FALSE(launcher_model_new_memcard(m.get(), 0, card.c_str()));
    EXPECT_STREQ(m->settings.memcard_path[0], "/cards/kept.mcd");
    EXPECT_EQ(vdz_test::read_file(card), bytes);
    g_picker = BuiltinPickerState{};
}

TEST(MemcardSlot, FillModeSizesThePictureToTheCellWithin92And200) {
    // Picture height: min(height - 110, width x 0.5 x 41 / 37) clamped to 92..200; the strip
    // starts 14 below it.
    struct Case {
        // The rows cover each branch: 300 x 400 gives min(290, 166.2) = 166.2, 300 x 150 gives 40
        // and is raised to 92, 600 x 600 gives 332.4 and is cut to 200, and 600 x 280 is held by
        // its height at 170.
        float w, h, picture;
    } cases[] = {{300, 400, 300 * 0.5f * 41 / 37}, {300, 150, 92}, {600, 600, 200}, {600, 280, 170}};
    for (const Case& c : cases) {
        Headless h;
        auto m = psx_model();
        m->memcard_used_mask[0] = 1;
        h.frame([&] {
            ImGui::BeginChild("cell", ImVec2(c.w, c.h), false);
            // This global selects the compact drawing and is cleared right after the call, so that
            // it does not leak into other slots or later tests.
            g_dash_save_compact = 1;
            draw_memcard_slot(m.get(), &h.theme, 0);
            g_dash_save_compact = 0;
            ImGui::EndChild();
        });
        ImGuiWindow* cell = layout_test::child("cell");
        ASSERT_NE(cell, nullptr);
        // Filled shapes, not the name's glyphs: their vertices sample the atlas' white pixel.
        const ImVec2 white = cell->DrawList->_Data->TexUvWhitePixel;
        // The start value lies far below the cell, so if no accent shape is found the check fails
        // instead of passing by chance.
        float top = 1e9f;
        for (const ImDrawVert& v : cell->DrawList->VtxBuffer)
            if (v.col == theme_u32(h.theme.accent) && v.uv.x == white.x && v.uv.y == white.y)
                top = std::min(top, v.pos.y);
        // Anti-aliased fills put their solid edge half a pixel inside.
        EXPECT_NEAR(top - cell->Pos.y, c.picture + 14.0f + 0.5f, 0.01f) << c.w << " x " << c.h;
    }
}

TEST(SavePanel, WithoutCardTabsTheCardsAndQuickModsAreCellsOfAGrid) {
    // 300-point cells space_m apart: as many columns as fit, at most one per cell.
    struct Case {
        // At 1100 three cells and two gaps fit, but without Quick Mods there are just two cells to
        // place. At 620 two cells take 600 and leave 20 for the gap, and at 500 a second cell no
        // longer fits.
        float width;
        bool quick;
        int columns;
    } cases[] = {{1100, true, 3}, {1100, false, 2}, {620, true, 2}, {500, true, 1}};
    for (const Case& c : cases) {
        Headless h(ImVec2(c.width, 880.0f));
        // The shared profile is copied before it is edited, so other tests still see the tabbed
        // one. The copy is declared before the model that points to it and so outlives it.
        LauncherSystemProfile untabbed = kSystemProfilePsx;
        untabbed.tabbed_dashboard = 0;
        auto m = psx_model();
        m->profile = &untabbed;
        m->quick_mods_offered = c.quick;
        // Nested self-sizing children settle over a few frames.
        for (int i = 0; i < 10; ++i) h.frame([&] { panel_save_draw(m.get(), &h.theme); });
        const int cells = c.quick ? 3 : 2;
        ImGuiWindow* first = layout_test::child("mcc0");
        ASSERT_NE(first, nullptr) << c.width;
        EXPECT_FLOAT_EQ(first->Size.x, 300.0f);
        int on_first_row = 0;
        for (int i = 0; i < cells; ++i) {
            const std::string id = "mcc" + std::to_string(i);
            ImGuiWindow* cell = layout_test::child(id.c_str());
            ASSERT_NE(cell, nullptr) << id;
            // The comparison adds 1 for a cell level with the first and 0 for one that wrapped, so
            // the sum is the number of columns in the first row.
            on_first_row += cell->Pos.y == first->Pos.y;
            if (i == 1 && c.columns > 1)
                EXPECT_FLOAT_EQ(cell->Pos.x - first->Pos.x, 300.0f + h.theme.space_m) << c.width << " " << cell->Pos.y;
        }
        EXPECT_EQ(on_first_row, c.columns) << c.width;
        if (c.quick) {
            EXPECT_FLOAT_EQ(layout_test::child("mcc2")->Size.y, 250.0f);
            EXPECT_NE(layout_test::child("mcp2"), nullptr);
        } else {
            // The context is new for this case, so a cell found here would have been drawn now and
            // not left over from a wider case.
            EXPECT_EQ(layout_test::child("mcc2"), nullptr);
        }
    }
}

TEST(QuickMods, BuiltInsAreNeverListedAndTheRestSortStably) {
    FakeMods mods;
    auto quick = [&](const char* pkg, const char* id, const char* name, const char* group) {
        mods.add_feature(pkg, id, name, group).record.quick = 1;
    };
    // This built-in and the "general" one below are in group "A", which would sort to the top. If
    // either slipped through, it would be the first entry of the result.
    quick("psx.feature.rewind", "rewind", "Rewind", "A");
    quick("zeta", "b", "Same", "Look");
    quick("alpha", "a", "Same", "Look");
    // Its quick flag is not set, so it must stay out even though its group is listed.
    mods.add_feature("beta", "hidden", "Not quick", "Look");
    quick("psx.runtime.settings", "general", "General", "A");
    quick("gamma", "x", "Early", "Audio");
    auto m = psx_model(&mods);
    std::vector<std::string> ids;
    for (const QuickModEntry& e : quick_mods_entries(m.get()))
        ids.push_back(std::string(e.feature.package_id) + "/" + e.feature.id);
    // Group "Audio" comes before "Look". The two entries named "Same" then come out as alpha
    // before zeta although zeta was added first, so the order added does not decide a tie.
    EXPECT_EQ(ids, (std::vector<std::string>{"gamma/x", "alpha/a", "zeta/b"}));
}

TEST(QuickMods, RowsSwitchTheirFeatureAndAreDisabledWhileAJobRuns) {
    Headless h;
    FakeMods mods;
    mods.add_feature("pkg", "f", "Feature", "Look").record.quick = 1;
    auto m = psx_model(&mods);
    const auto body = [&] {
        ImGui::BeginChild("cell", ImVec2(300, 250), true);
        draw_quick_mods(m.get(), &h.theme);
        ImGui::EndChild();
    };
    const auto draw = [&] { h.frame(body); };
    // The list is a child window that exists once it has been drawn, so one frame must run before
    // it is looked up.
    draw();
    ImGuiWindow* list = layout_test::child("##quick_mod_list");
    ASSERT_NE(list, nullptr);
    // The row's id is nested by package and then by feature, which keeps features with the same id
    // in different packages apart. The order of the hashes must match the order in which the panel
    // pushes them.
    const ImGuiID box = ImHashStr("##enabled", 0, ImHashStr("f", 0, ImHashStr("pkg", 0, list->ID)));
    // The draw callable reads the model afresh at each frame, so changing the flag is enough and
    // nothing has to be rebuilt.
    m->job_running = true;
    EXPECT_EQ(layout_test::sweep_click(list, box, draw, ImVec2(2, 2), ImVec2(4, 4), true), Swept::Disabled);
    EXPECT_TRUE(mods.log.empty());
    m->job_running = false;
    EXPECT_EQ(layout_test::sweep_click(list, box, draw, ImVec2(2, 2), ImVec2(4, 4)), Swept::Clicked);
    // Exactly one entry shows that the click sent a single request and that the sweep before it,
    // while the job ran, sent none.
    EXPECT_EQ(mods.log, std::vector<std::string>{"on pkg/f"});
}

} // namespace
