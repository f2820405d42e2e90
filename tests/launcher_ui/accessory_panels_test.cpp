// The identity, Transfer Pak and solar sensor panels drawn by Dear ImGui without a window:
// the texts each frame shows (ImGui's own text log), the card windows' places, and clicks
// and keys fed through ImGui's input state.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "headless_lato.h"
#include "launcher/model/launcher_model.h"
#include "launcher_ui/cards/accessory_panels.h"
#include "runtime_ui/launcher_theme.h"

namespace {

// An index into ImGui's KeysDown array, not a character. The constructor maps ImGuiKey_Enter to it
// and press_enter sets the same slot, so the two uses must stay equal.
constexpr int kEnterKey = 13;

// Owns one ImGui context and draws one panel per frame inside a full-size host window. A test sets
// draw, calls frame() at least once so the panel's child windows exist, and then clicks or types,
// which draw further frames themselves. CreateContext makes the new context current only when
// there is none, so two of these must not live at the same time: the second would draw into the
// first one's context.
class Ui {
  public:
    Ui() : context_(ImGui::CreateContext()) {
        ImGuiIO& io = ImGui::GetIO();
        // Without a file name ImGui neither reads nor writes imgui.ini, so no window place carries
        // over from an earlier run.
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1000, 900);
        // ImGui asserts a time step above zero from the second frame on, and there is no real
        // clock here to give one.
        io.DeltaTime = 1.0f / 60.0f;
        io.KeyMap[ImGuiKey_Enter] = kEnterKey;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Fetching the pixels builds the font atlas, which NewFrame asserts has been done. The
        // pixels themselves are not used, since nothing is sent to a GPU.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~Ui() { ImGui::DestroyContext(context_); }

    // Must be set before the first frame(): calling an empty std::function throws.
    std::function<void()> draw;

    // One frame; returns every text it rendered.
    std::string frame() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
        // Logging starts after Begin because it belongs to the current window; from here on
        // rendered text goes to the log buffer as well.
        ImGui::LogToBuffer();
        draw();
        // Copied before LogFinish, which empties the buffer.
        std::string text = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
        ImGui::End();
        // EndFrame without Render is enough: it closes the frame for the input state, and no draw
        // lists are needed.
        ImGui::EndFrame();
        return text;
    }

    // ImGui names a child window "parent/name_" followed by its ID in hex, so a part such as
    // "/pk0_" picks exactly the child called pk0. Windows stay in this list after they stop being
    // drawn, so a result does not prove that the last frame showed the window.
    ImGuiWindow* window(const std::string& part) const {
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::string(w->Name).find(part) != std::string::npos) return w;
        return nullptr;
    }

    // Moves the mouse over the window until the labelled item is hovered, then clicks it.
    bool click(const std::string& window_part, const char* label) {
        ImGuiWindow* w = window(window_part);
        if (!w) return false;
        // The ID is the label hashed with the window's own ID, so an item drawn inside a further
        // PushID scope would not be found by its label. The result is true only for a real click,
        // not when the item was never found or is disabled.
        return layout_test::sweep_click(
                   w, w->GetIDNoKeepAlive(label), [&] { frame(); }, ImVec2(2, 2), ImVec2(8, 6)) ==
               layout_test::Swept::Clicked;
    }

    // Queues the characters, then draws one frame in which the focused text field takes them. The
    // plain cast suits ASCII only: the bytes of a longer UTF-8 character would arrive as separate
    // characters.
    void type(const char* text) {
        for (const char* c = text; *c; ++c) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(*c));
        frame();
    }
    // ImGui sees a key press as a change from up to down, so the key is down for one frame and up
    // for the next. Without the second frame a later press would look like the same key still
    // held.
    void press_enter() {
        ImGui::GetIO().KeysDown[kEnterKey] = true;
        frame();
        ImGui::GetIO().KeysDown[kEnterKey] = false;
        frame();
    }

  private:
    ImGuiContext* context_;
};

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// A title that uses Transfer Paks, with four ports and paks switched on in the first three. In
// tpak_enabled 1 means on and -1 off; the fourth entry keeps its default, which does not count as
// on.
struct PakModel {
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
    LauncherTheme th = launcher_theme_by_name("n64");
    PakModel() {
        m->player_count_max = 4;
        m->pak_port_limit = 4;
        m->tpak_title = true;
        for (int p = 0; p < 3; ++p) m->settings.tpak_enabled[p] = 1;
    }
};

// The panel needs both a title that uses paks and at least one pak switched on at a port the title
// has. Either one alone gives false.
TEST(TransferPakPanel, OnlyForTransferPakTitles) {
    PakModel f;
    EXPECT_TRUE(avail_tpak(f.m.get()));
    f.m->tpak_title = false;
    EXPECT_FALSE(avail_tpak(f.m.get())) << "paks on, but the title does not use them";
    f.m->tpak_title = true;
    for (int p = 0; p < 3; ++p) f.m->settings.tpak_enabled[p] = -1;
    EXPECT_FALSE(avail_tpak(f.m.get()));
    f.m->settings.tpak_enabled[3] = 1;
    // Ports count from 0, so a limit of 3 covers 0 to 2 and leaves out the pak just switched on at
    // index 3.
    f.m->pak_port_limit = 3;
    EXPECT_FALSE(avail_tpak(f.m.get())) << "a pak beyond the ports";
    const AccessoryPanelRow* row = nullptr;
    for (const AccessoryPanelRow& r : kAccessoryPanels)
        if (std::strcmp(r.id, "tpak") == 0) row = &r;
    ASSERT_NE(row, nullptr);
    // Ties the rules checked above to the table: the "tpak" row has to use this very function.
    EXPECT_EQ(row->avail, &avail_tpak);
}

TEST(TransferPakPanel, ThreeCardsAtTwoPerRow) {
    PakModel f;
    Ui ui;
    // Room for two cards 300 wide, the gap between them and 40 to spare. A third card would need
    // 900 plus two gaps, so it has to wrap.
    const float area = 2 * 300 + f.th.space_m + 40;
    ui.draw = [&] {
        ImGui::BeginChild("area", ImVec2(area + 2 * ImGui::GetStyle().WindowPadding.x, 800));
        panel_tpak_draw(f.m.get(), &f.th);
        ImGui::EndChild();
    };
    const std::string text = ui.frame();
    EXPECT_TRUE(has(text, "PLAYER 3 - TRANSFER PAK")) << text;
    ImGuiWindow *a = ui.window("/pk0_"), *b = ui.window("/pk1_"), *c = ui.window("/pk2_");
    // Stops the test here, because the pointers are followed below.
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->Pos.y, b->Pos.y);
    // More than 300 apart: a card's least width and then the gap.
    EXPECT_GT(b->Pos.x, a->Pos.x + 300);
    EXPECT_EQ(c->Pos.x, a->Pos.x);
    EXPECT_GT(c->Pos.y, a->Pos.y + a->Size.y) << "the third card starts a second row";
    EXPECT_GE(a->Size.x, 300);
}

TEST(TransferPakPanel, RemovingTheCartridgeLeavesAnEmptyPak) {
    PakModel f;
    std::snprintf(f.m->settings.tpak_rom_path[0], 512, "%s", "/carts/Pocket Red.gb");
    std::snprintf(f.m->settings.tpak_save_path[0], 512, "%s", "/saves/red.srm");
    // Leaves only player 1's card, so the texts expected to vanish below cannot come from another
    // card.
    f.m->settings.tpak_enabled[1] = f.m->settings.tpak_enabled[2] = -1;
    Ui ui;
    ui.draw = [&] { panel_tpak_draw(f.m.get(), &f.th); };
    std::string text = ui.frame();
    // The cartridge has not been inspected, so the card falls back to the file name without its
    // folder.
    for (const char* want : {"Pocket Red.gb", "No save data", "Change cartridge...", "Remove", "Battery save",
                             "red.srm", "Browse save...", "Use default"})
        EXPECT_TRUE(has(text, want)) << want << "\n" << text;
    // The button's ID belongs to a child called pak0, while the card places above are read from
    // children called pk0 to pk2.
    ASSERT_TRUE(ui.click("/pak0_", "Remove"));
    text = ui.frame();
    for (const char* want : {"PLAYER 1 - TRANSFER PAK", "Empty", "No cartridge", "Insert cartridge..."})
        EXPECT_TRUE(has(text, want)) << want << "\n" << text;
    for (const char* gone : {"Battery save", "Remove", "Pocket Red"}) EXPECT_FALSE(has(text, gone)) << gone;
    EXPECT_STREQ(f.m->settings.tpak_rom_path[0], "");
    // Removing clears the path but leaves the pak switched on, which is why the card stays and
    // reads "Empty".
    EXPECT_TRUE(launcher_model_tpak_enabled(f.m.get(), 0));
}

TEST(TransferPakPanel, InspectedCartridgeShowsItsTitleAndOwner) {
    PakModel f;
    std::snprintf(f.m->settings.tpak_rom_path[0], 512, "%s", "/carts/a.gb");
    // Tab-separated fields: title, owner and ID number come first. With pak_inspected set, the
    // panel shows these in place of the file name, hence the check that "a.gb" is gone.
    std::snprintf(f.m->pak_results[0], 128, "%s", "POCKET MONSTERS\tASH\t12345\t1");
    f.m->pak_inspected[0] = true;
    Ui ui;
    ui.draw = [&] { panel_tpak_draw(f.m.get(), &f.th); };
    const std::string text = ui.frame();
    EXPECT_TRUE(has(text, "POCKET MONSTERS")) << text;
    EXPECT_TRUE(has(text, "ASH  \xC2\xB7  ID 12345")) << text;
    EXPECT_TRUE(has(text, "Default (runtime chooses)")) << text;
    EXPECT_FALSE(has(text, "a.gb"));
}

struct SolarModel {
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
    LauncherTheme th = launcher_theme_by_name("gba");
    SolarModel() { m->solar_offered = true; }
};

// A fresh model reads as live with 900 W/m² displayed, while the stored full-sun value stays 0.
// Source 1 is the fixed one: step 5 then reads "5 / 8" and the live rows with their W/m² unit
// disappear.
TEST(SolarPanel, LiveRowsAndFullSunStart) {
    SolarModel f;
    Ui ui;
    ui.draw = [&] { panel_solar_draw(f.m.get(), &f.th); };
    std::string text = ui.frame();
    for (const char* want : {"SOLAR SENSOR", "Live \xE2\x9C\x93", "Fixed", "(not set \xE2\x80\x94 sensor stays dark)",
                             "us", "900 W/m\xC2\xB2"})
        EXPECT_TRUE(has(text, want)) << want << "\n" << text;
    EXPECT_EQ(f.m->settings.solar_full_sun, 0) << "showing the start value stores nothing";
    f.m->settings.solar_source = 1;
    f.m->settings.solar_manual_step = 5;
    text = ui.frame();
    EXPECT_TRUE(has(text, "5 / 8")) << text;
    EXPECT_TRUE(has(text, "Fixed \xE2\x9C\x93")) << text;
    EXPECT_FALSE(has(text, "W/m")) << text;
    EXPECT_FALSE(avail_solar(nullptr));
}

// Both ways of committing must give the same stored code, so each pass starts with a fresh model
// and context.
TEST(SolarPanel, EnterInThePostalCodeSavesLikeSave) {
    for (const bool by_enter : {true, false}) {
        SolarModel f;
        Ui ui;
        ui.draw = [&] { panel_solar_draw(f.m.get(), &f.th); };
        // Creates the "/solar_" window; before any frame click() would find nothing and return
        // false.
        ui.frame();
        ASSERT_TRUE(ui.click("/solar_", "Edit"));
        ui.frame();
        ui.frame(); // the field takes the keyboard focus
        // The leading space is deliberate input: the stored code must come out as "10115" without
        // it.
        ui.type(" 10115");
        if (by_enter)
            ui.press_enter();
        else
            ASSERT_TRUE(ui.click("/solar_", "Save"));
        EXPECT_STREQ(f.m->settings.solar_zip, "10115") << by_enter;
        const std::string text = ui.frame();
        EXPECT_TRUE(has(text, "10115")) << text;
        EXPECT_FALSE(has(text, "Cancel")) << "editing ended\n" << text;
    }
}

// The panel stays hidden until identity_offered is set, and a note given by the title is shown as
// it stands.
TEST(IdentityPanel, NameHintAndNote) {
    auto m = std::make_unique<LauncherModel>();
    const LauncherTheme th = launcher_theme_by_name("nds");
    EXPECT_FALSE(avail_identity(m.get()));
    m->identity_offered = true;
    m->identity_note = "Shown to friends in the lobby.";
    EXPECT_TRUE(avail_identity(m.get()));
    Ui ui;
    ui.draw = [&] { panel_identity_draw(m.get(), &th); };
    const std::string text = ui.frame();
    for (const char* want : {"ONLINE", "Player name", "Shown to friends in the lobby."})
        EXPECT_TRUE(has(text, want)) << want << "\n" << text;
}

} // namespace
