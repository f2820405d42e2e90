// The game card's pieces and the game panel in a headless ImGui context over real files:
// the verdict block's texts, cover serials of a disc set, the icon files, and the cover
// fetch driven through the panel's own button with a local fake download.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "headless_lato.h"
#include "launcher/media/cover_art.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/system_profiles.h"
#include "launcher_ui/cards/game_card.h"
#include "launcher_ui/cards/game_panel.h"
#include "launcher_ui/screens/main_screen.h"
#include "launcher_ui/screens/panel_registry.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using layout_test::child;
using layout_test::drawn_text;
using layout_test::Headless;

namespace {

std::unique_ptr<LauncherModel> psx_model(const fs::path& user_dir) {
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, nullptr, nullptr);
    m->profile = &kSystemProfilePsx;
    copy_str(m->user_dir, sizeof m->user_dir, (user_dir.string() + "/").c_str());
    return m;
}

TEST(VerdictBlock, WithoutAFileItSaysNoDiscSelectedWithDashesAndNoMarks) {
    vdz_test::TempDir tmp;
    auto m = psx_model(tmp.path());
    Headless h;
    const auto body = [&] { draw_verdict_block(m.get(), &h.theme, 400.0f, false, false); };
    const std::string text = drawn_text(h, body);
    EXPECT_NE(text.find("No disc selected"), std::string::npos) << text;
    for (const char* row : {"Serial", "Region", "ISO header", "SBI File"})
        EXPECT_NE(text.find(std::string("| ") + row + " | \xE2\x80\x94 | |"), std::string::npos)
            << row << " in " << text;
    EXPECT_EQ(text.find("Tracks"), std::string::npos);

    // The marks are the only lines the block draws: none without a file, some with one.
    const auto lines_drawn = [&] {
        int n = 0;
        h.frame([&] {
            body();
            n = ImGui::GetWindowDrawList()->VtxBuffer.Size;
        });
        return n;
    };
    const int without = lines_drawn();
    m->rom_loaded = true;
    copy_str(m->rom_path, sizeof m->rom_path, "/games/gc.cue");
    copy_str(m->verify.serial, sizeof m->verify.serial, "VDZD-00042");
    m->verify.serial_present = true;
    m->verify.verdict = 1;
    EXPECT_GT(lines_drawn(), without);
    const std::string with = drawn_text(h, body);
    EXPECT_NE(with.find("Disc verified"), std::string::npos) << with;
    EXPECT_NE(with.find("VDZD-00042"), std::string::npos) << with;
    EXPECT_NE(with.find("Mismatch"), std::string::npos) << "no ISO volume reported";
    EXPECT_EQ(with.find("SBI File"), std::string::npos) << "no SBI state, no SBI row";
}

TEST(VerdictBlock, VerdictTextsAndColours) {
    vdz_test::TempDir tmp;
    auto m = psx_model(tmp.path());
    const LauncherTheme th = launcher_theme_by_name("psx");
    const auto same = [](const ImVec4& a, const LauncherRgba& b) {
        return a.x == b.r && a.y == b.g && a.z == b.b && a.w == b.a;
    };
    VerdictLine v = verdict_line(m.get(), &th);
    EXPECT_STREQ(v.text, "No disc selected");
    EXPECT_TRUE(same(v.colour, th.text_dim));
    m->rom_loaded = true;
    copy_str(m->rom_path, sizeof m->rom_path, "/games/gc.cue");
    struct Case {
        uint32_t verdict;
        const char* text;
        int icon;
    } cases[] = {{1, "Disc verified", 0},
                 {2, "Disc verified (warnings)", 1},
                 {3, "Disc verification failed", 2},
                 {0, "Disc not recognized", 3},
                 {9, "Disc not recognized", 3}};
    for (const Case& c : cases) {
        m->verify.verdict = static_cast<int32_t>(c.verdict);
        v = verdict_line(m.get(), &th);
        EXPECT_STREQ(v.text, c.text);
        EXPECT_EQ(v.icon, c.icon) << c.text;
    }
    m->verify.verdict = 3;
    v = verdict_line(m.get(), &th);
    EXPECT_FLOAT_EQ(v.colour.x, 0.945f);
    EXPECT_FLOAT_EQ(v.colour.y, 0.322f);
    EXPECT_FLOAT_EQ(v.colour.z, 0.322f);
    m->verify.verdict = 1;
    EXPECT_TRUE(same(verdict_line(m.get(), &th).colour, th.good));
}

int identify_first_disc(const char* path, OstrelLauncherCDiscVerify* out) {
    if (std::strcmp(path, "/games/disc1.cue") != 0) return 0;
    std::snprintf(out->serial, sizeof out->serial, "SLUS-00101");
    return 1;
}

TEST(GameCard, CoverSerialsOfASecondDiscComeFirstThenTheFirstDiscs) {
    vdz_test::TempDir tmp;
    auto m = psx_model(tmp.path());
    static const OstrelLauncherCDisc discs[2] = {{1, "Disc 1", "/games/disc1.cue"}, {2, "Disc 2", "/games/disc2.cue"}};
    m->discs = discs;
    m->disc_count = 2;
    m->disc_selected = 1;
    copy_str(m->verify.serial, sizeof m->verify.serial, "SLUS-00102");
    char s[2][16];
    EXPECT_EQ(cover_serials(m.get(), s), 1) << "no identification callback";
    m->disc_verify = identify_first_disc;
    ASSERT_EQ(cover_serials(m.get(), s), 2);
    EXPECT_STREQ(s[0], "SLUS-00102");
    EXPECT_STREQ(s[1], "SLUS-00101");
    m->disc_selected = 0;
    EXPECT_EQ(cover_serials(m.get(), s), 1) << "the first disc selected";
    m->verify.serial[0] = 0;
    EXPECT_EQ(cover_serials(m.get(), s), 0);

    // Two discs show the selector; a locked selection hides it.
    Headless h;
    const auto body = [&] { draw_disc_selector(m.get(), &h.theme, false, 300.0f); };
    EXPECT_NE(drawn_text(h, body).find("Disc Selection"), std::string::npos);
    m->disc_selection_locked = true;
    EXPECT_EQ(drawn_text(h, body).find("Disc Selection"), std::string::npos);
}

TEST(GameCard, IconFilesAndTheirNotice) {
    vdz_test::TempDir tmp;
    auto m = psx_model(tmp.path());
    std::vector<uint8_t> px(40 * 30 * 4, 0x80);
    Headless h;
    ASSERT_TRUE(icon_write(m.get(), px.data(), 40, 30, false));
    EXPECT_EQ(fs::file_size(tmp.path() / "launcher-icon.ico"), 285478u);
    EXPECT_TRUE(fs::is_regular_file(tmp.path() / "launcher-icon.png"));
    EXPECT_STREQ(card_notice.text, "Icon saved in the game folder: launcher-icon.ico");
    EXPECT_NEAR(card_notice.expires - ImGui::GetTime(), 8.0, 1e-6);

    copy_str(m->user_dir, sizeof m->user_dir, (tmp.path() / "missing" / "").c_str());
    EXPECT_FALSE(icon_write(m.get(), px.data(), 40, 30, false));
    EXPECT_STREQ(card_notice.text, "The icon could not be saved in the game folder.");
}

TEST(GameCard, SaveRowShortensALongNameAndAPasswordAloneShowsOnlyItsRow) {
    vdz_test::TempDir tmp;
    auto m = psx_model(tmp.path());
    const std::string name = "a-very-long-battery-save-file-name-that-cannot-fit-in-the-row.srm";
    {
        std::FILE* f = std::fopen((tmp.path() / name).c_str(), "wb");
        std::fclose(f);
    }
    const std::string save = (tmp.path() / name).string();
    m->battery_save_offered = true;
    m->battery_save_path = save.c_str();
    Headless h;
    const auto body = [&] { draw_save_row(m.get(), &h.theme); };
    std::string text;
    h.frame([&] {
        ImGui::BeginChild("narrow", ImVec2(420.0f, 200.0f));
        ImGui::LogToBuffer();
        body();
        text = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
        ImGui::EndChild();
    });
    const size_t ell = text.find("\xE2\x80\xA6");
    ASSERT_NE(ell, std::string::npos) << text;
    const size_t start = text.find("a-very-long");
    ASSERT_LT(start, ell) << text;
    const std::string prefix = text.substr(start, ell - start);
    EXPECT_EQ(name.compare(0, prefix.size(), prefix), 0) << "a prefix of the name: " << prefix;
    EXPECT_LT(prefix.size(), name.size());
    EXPECT_NE(text.find("Import"), std::string::npos);

    // A password file and no battery save: the password row alone.
    m->battery_save_offered = false;
    m->password_text_path = "/games/password.txt";
    text = drawn_text(h, body);
    EXPECT_NE(text.find("Password"), std::string::npos) << text;
    EXPECT_NE(text.find("(Not set)"), std::string::npos) << text;
    EXPECT_EQ(text.find("Import"), std::string::npos) << text;
    EXPECT_EQ(text.find("no save yet"), std::string::npos) << text;
}

// A download that writes a 128 x 128 JPEG where it is asked to.
int fake_fetch(void* context, const char*, const char* out_path) {
    ++*static_cast<int*>(context);
    std::vector<uint8_t> px(128 * 128 * 3);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * 7919u) >> 3);
    return stbi_write_jpg(out_path, 128, 128, 3, px.data(), 90) ? LAUNCHER_COVER_FETCH_OK : LAUNCHER_COVER_FETCH_FAILED;
}

TEST(GamePanel, TheFetchButtonSavesTheCoverAndTheIconMenuMakesIconsFromIt) {
    vdz_test::TempDir tmp;
    auto m = psx_model(tmp.path());
    m->rom_loaded = true;
    copy_str(m->rom_path, sizeof m->rom_path, (tmp.path() / "gc.cue").c_str());
    copy_str(m->verify.serial, sizeof m->verify.serial, "VDZD-00042");
    m->verify.verdict = 1;
    m->artwork_dir = "/nonexistent-artwork";
    int fetches = 0;
    game_panel_set_cover_fetch(fake_fetch, &fetches);
    Headless h;
    g_dash_window_h = 880.0f;
    const auto body = [&] { panel_game_draw(m.get(), &h.theme); };
    h.frame(body);
    h.frame(body);
    ImGuiWindow* game = child("game");
    ASSERT_NE(game, nullptr);
    const float right = game->Pos.x + game->Size.x - game->WindowPadding.x;
    const float top = game->Pos.y + game->WindowPadding.y;

    h.click(ImVec2(right - 15.0f, top + 15.0f), body);
    EXPECT_STREQ(card_notice.text, "Fetching the cover...");
    for (int i = 0; i < 200000 && std::strcmp(card_notice.text, "Cover saved.") != 0; ++i) {
        std::this_thread::yield();
        h.frame(body);
    }
    EXPECT_STREQ(card_notice.text, "Cover saved.");
    EXPECT_EQ(fetches, 1);
    EXPECT_TRUE(fs::is_regular_file(tmp.path() / "launcher-cover.jpg"));

    // The icon menu: its first item makes the icon from the fetched cover.
    h.click(ImVec2(right - 15.0f, top + 36.0f + 15.0f), body);
    h.frame(body); // the popup's first frame only measures it
    ASSERT_FALSE(GImGui->OpenPopupStack.empty());
    ImGuiWindow* menu = GImGui->OpenPopupStack.back().Window;
    ASSERT_NE(menu, nullptr);
    h.click(ImVec2(menu->Pos.x + menu->WindowPadding.x + 10.0f, menu->Pos.y + menu->WindowPadding.y + 5.0f), body);
    EXPECT_STREQ(card_notice.text, "Icon saved in the game folder: launcher-icon.ico");
    EXPECT_EQ(fs::file_size(tmp.path() / "launcher-icon.ico"), 285478u);
    EXPECT_TRUE(fs::is_regular_file(tmp.path() / "launcher-icon.png"));

    // A cover whose header passes the check but whose data does not decode.
    {
        std::string broken("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x80\0\0\0\x80", 24);
        broken.append(2000, '\0');
        std::FILE* f = std::fopen((tmp.path() / "launcher-cover.jpg").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(broken.data(), 1, broken.size(), f);
        std::fclose(f);
    }
    ASSERT_TRUE(launcher_cover_check_file((tmp.path() / "launcher-cover.jpg").c_str(), nullptr, nullptr));
    h.click(ImVec2(right - 15.0f, top + 36.0f + 15.0f), body);
    h.frame(body);
    ASSERT_FALSE(GImGui->OpenPopupStack.empty());
    menu = GImGui->OpenPopupStack.back().Window;
    h.click(ImVec2(menu->Pos.x + menu->WindowPadding.x + 10.0f, menu->Pos.y + menu->WindowPadding.y + 5.0f), body);
    EXPECT_STREQ(card_notice.text, "The file that came back is not a picture.");
    game_panel_set_cover_fetch(nullptr, nullptr);
}

TEST(GamePanel, WithoutADesktopPickerTheBuiltInButtonShowsAndALockedDiscHidesBoth) {
    vdz_test::TempDir tmp;
    auto m = psx_model(tmp.path());
    m->media_noun = "Disc";
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", tmp.path().c_str(), 1); // no dialog program on it
    struct Restore {
        std::string v;
        ~Restore() { setenv("PATH", v.c_str(), 1); }
    } restore{old_path};
    Headless h;
    g_dash_window_h = 880.0f;
    const auto body = [&] { panel_game_draw(m.get(), &h.theme); };
    std::string text = drawn_text(h, body);
    EXPECT_NE(text.find("Browse For Disc"), std::string::npos) << text;
    EXPECT_NE(text.find("No desktop file picker (zenity/kdialog) found."), std::string::npos) << text;
    EXPECT_NE(text.find("Browse For Disc (built-in)"), std::string::npos) << text;
    EXPECT_NE(text.find("(none)"), std::string::npos) << "the File row";

    m->disc_selection_locked = true;
    text = drawn_text(h, body);
    EXPECT_EQ(text.find("Browse For"), std::string::npos) << text;
    EXPECT_NE(text.find("This disc was chosen before the game started."), std::string::npos) << text;

    // A column too short for a 96-point cover draws none; the rest stays.
    m->disc_selection_locked = false;
    g_dash_window_h = 400.0f;
    text = drawn_text(h, body);
    EXPECT_EQ(text.find("No readable cover images"), std::string::npos) << text;
    EXPECT_NE(text.find("No disc selected"), std::string::npos) << text;
}

} // namespace
