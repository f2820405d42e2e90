// The first-run setup wizard and its progress modal in a headless ImGui context: the texts
// each model state draws, the status fitted to two lines, the bar while a job gives no
// figure, and the automatic finish after a build.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "headless_lato.h"
#include "launcher/model/launcher_model.h"
#include "launcher_ui/screens/setup_progress_modal.h"
#include "launcher_ui/screens/setup_wizard.h"
#include "support/temp_dir.h"

namespace {

using layout_test::Headless;

// The texts one frame draws into the first popup that ends in it. Ending a popup window
// finishes ImGui's log (clearing a buffer log), so the log goes to ImGui's clipboard, which
// keeps what the popup drew.
std::string popup_text(Headless& h, const std::function<void()>& body) {
    // Empties the clipboard first, so a frame that logs nothing returns an empty string and not an
    // earlier frame's text.
    ImGui::SetClipboardText("");
    h.frame([&] {
        ImGui::LogToClipboard();
        body();
        ImGui::LogFinish();
    });
    const char* text = ImGui::GetClipboardText();
    return text ? text : "";
}

std::unique_ptr<LauncherModel> setup_model() {
    auto m = std::make_unique<LauncherModel>();
    // Init comes first so that the values set below are the ones that stand. The result is a
    // visible setup for a disc game, on which the tests switch single fields to reach the state
    // they need.
    launcher_model_init(m.get(), nullptr, nullptr, nullptr);
    m->setup_offered = true;
    m->setup_wizard_shown = true;
    m->title = "Gale Crest Sagas";
    m->media_noun = "Disc";
    m->system_name = "PLAYSTATION";
    m->host_persists_paths = true; // finishing writes no path files beside the test
    return m;
}

std::string g_persisted_rom;
// A null rom is stored as an empty string, since a std::string can't be assigned from null. The
// global outlives a test, so its value carries over to later ones in the same run.
int record_paths(void*, const char* rom, const char*) {
    g_persisted_rom = rom ? rom : "";
    return 1;
}

// The wizard's text after a few frames (the popup settles its size on the first).
std::string wizard_text(Headless& h, LauncherModel* m) {
    const auto body = [&] { draw_setup_wizard_modal(m, &h.theme); };
    h.frame(body);
    h.frame(body);
    // The third frame is the one that is logged. All three run the wizard for real: a model that
    // is ready to finish does so in here, which the automatic finish test relies on.
    return popup_text(h, body);
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

bool valid_utf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length: E6 & F0 is E0, so E6 97 A5 counts as three bytes. A
        // stray continuation byte such as 97 matches none and gives 0, which the next line refuses
        // together with a character cut off at the end.
        const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

const std::string kEllipsis = "\xE2\x80\xA6";

TEST(SetupProgressFit, LongStatusesEndInAnEllipsisWithinTwoLinesOnACharacterBoundary) {
    Headless h;
    std::string japanese;
    for (int i = 0; i < 40; ++i) japanese += "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"; // 日本語, 360 bytes
    std::string lines;
    for (int i = 0; i < 12; ++i) lines += "Compiling shard " + std::to_string(i) + " of the game sources\n";
    const std::string mixed = "Generating \xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0 sources: " + japanese;
    h.frame([&] {
        const float width = 200.0f;
        const float limit = ImGui::GetTextLineHeight() * 2.0f + 1.0f;
        for (const std::string& status : {japanese, lines, mixed}) {
            char out[300];
            setup_progress_fit_status(status.c_str(), width, out, sizeof out);
            const std::string shown = out;
            SCOPED_TRACE(shown);
            ASSERT_GT(shown.size(), kEllipsis.size());
            EXPECT_EQ(shown.substr(shown.size() - kEllipsis.size()), kEllipsis);
            EXPECT_TRUE(valid_utf8(shown));
            const std::string prefix = shown.substr(0, shown.size() - kEllipsis.size());
            EXPECT_EQ(status.compare(0, prefix.size(), prefix), 0) << "a prefix of the status";
            EXPECT_LE(ImGui::CalcTextSize(out, nullptr, false, width).y, limit);
            // The longest such prefix: one more character no longer fits.
            size_t next = prefix.size() + 1;
            while (next < status.size() && (static_cast<unsigned char>(status[next]) & 0xC0) == 0x80) ++next;
            // next is now the end of the following character: from a prefix of 60 bytes of
            // Japanese it starts at 61 and steps over two continuation bytes to 63. Beyond 259
            // bytes the 260-byte copy sets the limit and not the height, so the check is skipped
            // there.
            if (next < status.size() && next <= 259) {
                const std::string longer = status.substr(0, next) + kEllipsis;
                EXPECT_GT(ImGui::CalcTextSize(longer.c_str(), nullptr, false, width).y, limit);
            }
        }
        // Short statuses stand as they are; an empty one reads "Working…".
        char out[300];
        setup_progress_fit_status("Building\xE2\x80\xA6", width, out, sizeof out);
        EXPECT_STREQ(out, "Building\xE2\x80\xA6");
        setup_progress_fit_status("", width, out, sizeof out);
        EXPECT_STREQ(out, "Working\xE2\x80\xA6");
        // 258 bytes of ASCII then a character that the 260-byte copy would split.
        const std::string split = std::string(258, 'a') + "\xE6\x97\xA5";
        // The copy has room for 259 bytes and the terminator: 258 letters and the lead byte E6.
        // That lone byte has to go, which leaves 258. The huge width keeps the text on one line,
        // so no ellipsis is added.
        setup_progress_fit_status(split.c_str(), 100000.0f, out, sizeof out);
        EXPECT_TRUE(valid_utf8(out)) << out;
        EXPECT_EQ(std::strlen(out), 258u);
    });
}

TEST(SetupProgressModal, AlarmHeadingAndTheBarWithoutAFigure) {
    struct Case {
        const char* status;
        bool alarm;
    };
    // Letter case decides: "WARNING" counts and "warning" doesn't; "Do not" and "DO NOT" count and
    // "do not" doesn't. The third case has its phrase in mid-text, so looking just at the start
    // would miss it.
    for (const Case& c : {Case{"WARNING: x", true}, Case{"warning: x", false}, Case{"Keep going. Do not close it", true},
                          Case{"DO NOT unplug", true}, Case{"do not close", false}, Case{"Building", false}})
        EXPECT_EQ(setup_progress_status_alarm(c.status), c.alarm) << c.status;

    Headless h;
    auto m = setup_model();
    m->title = "";
    m->job_running = true;
    // With the title and the job title both empty, the heading falls back to "Setup" and the
    // sentence to "this game".
    m->job_title[0] = '\0';
    std::string text = wizard_text(h, m.get());
    EXPECT_TRUE(contains(text, "Setup\n")) << text;
    EXPECT_TRUE(contains(text, "Please wait \xE2\x80\x94 this game is working. Do not close this window.")) << text;
    EXPECT_TRUE(contains(text, "Working\xE2\x80\xA6")) << text;
    EXPECT_FALSE(contains(text, "First-run setup")) << "the progress modal replaces the wizard";
    m->prepare_button_label = "Generate & rebuild\xE2\x80\xA6";
    EXPECT_TRUE(contains(wizard_text(h, m.get()), "Generate & rebuild\xE2\x80\xA6\n"));

    // No fraction: the phase the per-frame poll advances fills the bar over 50 frames, then
    // it starts again.
    m->job_progress = -1.0f;
    m->spinner_phase = 0.0f;
    const ImU32 fill = ImGui::GetColorU32(ImGuiCol_PlotHistogram);
    float previous = -1.0f;
    int restart_frame = -1, frames = 0;
    float widest = 0.0f;
    for (; frames < 60 && restart_frame < 0; ++frames) {
        h.frame([&] { draw_setup_wizard_modal(m.get(), &h.theme); });
        ImGuiWindow* w = ImGui::FindWindowByName("Setup progress");
        ASSERT_NE(w, nullptr);
        // The filled width is read from the draw list, as the spread of the vertices in the fill
        // colour. lo and hi start crossed; if no vertex matches, hi stays below lo and the width
        // is 0.
        float lo = 1e9f, hi = -1e9f;
        for (const ImDrawVert& v : w->DrawList->VtxBuffer)
            if (v.col == fill) lo = std::min(lo, v.pos.x), hi = std::max(hi, v.pos.x);
        const float filled = hi > lo ? hi - lo : 0.0f;
        // A drop of more than a point marks the restart. previous begins at -1, so the first frame
        // can't trigger it, and if no drop comes within 60 frames restart_frame stays -1 and the
        // check after the loop fails.
        if (filled + 1.0f < previous) restart_frame = frames;
        widest = std::max(widest, filled);
        previous = filled;
    }
    EXPECT_GE(restart_frame, 49);
    EXPECT_LE(restart_frame, 51);
    // The bar spans the 480-point window less its padding. A step is a fiftieth of that, under 9.6
    // points, so a tolerance of 12 forgives a last frame one step short of full.
    EXPECT_NEAR(widest, 480.0f - 2.0f * ImGui::GetStyle().WindowPadding.x, 12.0f) << "full at the end";
}

TEST(SetupProgressModal, TheBarSitsInOnePlaceForOneOrTwoStatusLines) {
    Headless h;
    auto m = setup_model();
    m->job_running = true;
    m->job_progress = 0.5f;
    const ImU32 fill = ImGui::GetColorU32(ImGuiCol_PlotHistogram);
    // Returns the top edge of the filled part after three frames, which let the window settle on
    // the new status. 1e9 means that no vertex had the fill colour.
    const auto bar_top = [&](const char* status) {
        copy_str(m->job_status, sizeof m->job_status, status);
        for (int i = 0; i < 3; ++i) h.frame([&] { draw_setup_wizard_modal(m.get(), &h.theme); });
        ImGuiWindow* w = ImGui::FindWindowByName("Setup progress");
        float top = 1e9f;
        for (const ImDrawVert& v : w->DrawList->VtxBuffer)
            if (v.col == fill) top = std::min(top, v.pos.y);
        return top;
    };
    const float one = bar_top("Building");
    const float two = bar_top("Building the game sources from the disc image, then compiling every shard of them "
                              "with the local tools");
    // If the bar were missing in both runs, both tops would be 1e9 and the equality would hold, so
    // this check has to go with it.
    EXPECT_LT(one, 1e9f);
    EXPECT_FLOAT_EQ(one, two);
}

TEST(SetupWizard, ConsoleClassesAndStepNumbers) {
    struct Case {
        const char* name;
        SetupConsoleClass cls;
    };
    for (const Case& c : {Case{"Super Nintendo Entertainment System", kSetupSuperNintendo}, Case{"SNES", kSetupSuperNintendo},
                          Case{"playstation", kSetupPlayStation}, Case{"Sony PSX", kSetupPlayStation},
                          Case{"Game Boy Advance", kSetupGameBoyAdvance}, Case{"Sega Genesis", kSetupOtherConsole},
                          Case{"", kSetupOtherConsole}, Case{nullptr, kSetupOtherConsole}})
        EXPECT_EQ(setup_console_class(c.name), c.cls) << (c.name ? c.name : "(null)");
    EXPECT_TRUE(lps_streq_ci(".BIN", ".bin"));
    EXPECT_FALSE(lps_streq_ci(".bin", nullptr));
    EXPECT_FALSE(lps_streq_ci(".bin", ".bins"));

    Headless h;
    auto m = setup_model();
    // With no media noun the wording comes from the console class, which is why the long system
    // name appears as the shorter "Super Nintendo"; with the system name null too, the text falls
    // back to generic words.
    m->media_noun = nullptr;
    m->system_name = "Super Nintendo Entertainment System";
    std::string text = wizard_text(h, m.get());
    EXPECT_TRUE(contains(text, "Gale Crest Sagas needs a playable Super Nintendo ROM before you can launch.")) << text;
    EXPECT_TRUE(contains(text, "Select your Super Nintendo ROM (.sfc / .smc).")) << text;
    m->system_name = nullptr;
    text = wizard_text(h, m.get());
    EXPECT_TRUE(contains(text, "Gale Crest Sagas needs a playable ROM before you can launch.")) << text;
    EXPECT_TRUE(contains(text, "Select your game ROM file.")) << text;

    // The prepare step follows the media step; the BIOS step comes first when needed.
    m->system_name = "PLAYSTATION";
    m->media_noun = "Disc";
    // Together with the required build, this callback brings in the generate step. The test just
    // draws, so the body does no work; having no capture, it converts to a plain function pointer.
    m->prepare_disc_job = [](const char*, char*, int, char*, int, OstrelLauncherProgressFn, void*) { return 1; };
    m->setup_requires_build = true; // not a confirm-only setup
    m->bios_applies = false;
    text = wizard_text(h, m.get());
    EXPECT_TRUE(contains(text, "1. Disc image")) << text;
    EXPECT_TRUE(contains(text, "2. Generate from disc")) << text;
    EXPECT_FALSE(contains(text, "PlayStation BIOS")) << text;
    // The BIOS step takes number 1 and pushes the others to 2 and 3. With a usable default BIOS it
    // is marked optional.
    m->bios_applies = true;
    m->bios_default_usable = true;
    text = wizard_text(h, m.get());
    EXPECT_TRUE(contains(text, "1. PlayStation BIOS (optional)")) << text;
    EXPECT_TRUE(contains(text, "2. Disc image")) << text;
    EXPECT_TRUE(contains(text, "3. Generate from disc")) << text;
    EXPECT_TRUE(contains(text, "Needed")) << text;
}

TEST(SetupWizard, TrackImageWarningAndARefusedBios) {
    Headless h;
    auto m = setup_model();
    copy_str(m->rom_path, sizeof m->rom_path, "/games/GAME.BIN");
    m->rom_loaded = true;
    std::string text = wizard_text(h, m.get());
    EXPECT_TRUE(contains(text, "You picked a track image (.BIN). Prefer the matching .cue")) << text;
    copy_str(m->rom_path, sizeof m->rom_path, "/games/GAME.cue");
    EXPECT_FALSE(contains(wizard_text(h, m.get()), "You picked a track image"));

    m->bios_applies = true;
    m->bios_usable = false;
    m->bios_unusable = true;
    copy_str(m->bios_status_text, sizeof m->bios_status_text, "That file is not a usable BIOS.");
    text = wizard_text(h, m.get());
    EXPECT_TRUE(contains(text, "That file is not a usable BIOS.")) << text;
    EXPECT_TRUE(contains(text, "Needed")) << text;
}

TEST(SetupWizard, DiscSetListAndFindOtherDiscs) {
    vdz_test::TempDir dir;
    const std::string one = (dir.path() / "Game (Disc 1).cue").string();
    const std::string two = (dir.path() / "Game (Disc 2).cue").string();
    const OstrelLauncherCDisc discs[2] = {{1, "Disc 1", nullptr}, {2, "Disc 2", nullptr}};
    Headless h;
    auto m = setup_model();
    // The model refers to this array and a separate count, so discs has to outlive m; it is
    // declared first and so destroyed after it.
    m->discs = discs;
    m->disc_count = 2;
    const auto body = [&] { draw_setup_wizard_modal(m.get(), &h.theme); };
    std::string text = wizard_text(h, m.get());
    EXPECT_TRUE(contains(text, "1. Disc images (2)")) << text;
    EXPECT_TRUE(contains(text, "0 of 2 located")) << text;
    // The newline matters: the heading "1. Disc images (2)" contains "1. Disc image", so without
    // it this check would fail.
    EXPECT_FALSE(contains(text, "1. Disc image\n")) << "never the single-image row";
    EXPECT_FALSE(contains(text, "Browse Disc")) << text;

    // Asking for the state presses the button if it is enabled, so a Clicked result also means
    // that the search has run. The id is hashed from the label in the window's scope, so it must
    // match the button's label exactly.
    const auto find_button_state = [&](bool* disabled) {
        ImGuiWindow* w = ImGui::FindWindowByName("First-run setup");
        if (!w) return layout_test::Swept::Missing;
        const ImGuiID id = w->GetID("Find other discs");
        const auto r = layout_test::sweep_click(w, id, [&] { h.frame(body); }, ImVec2(8, 8), ImVec2(24, 6), true);
        *disabled = r == layout_test::Swept::Disabled;
        return r;
    };
    bool disabled = false;
    EXPECT_EQ(find_button_state(&disabled), layout_test::Swept::Disabled);
    // Hovered while disabled with nothing located: the hint.
    {
        ImGuiWindow* w = ImGui::FindWindowByName("First-run setup");
        const ImGuiID id = w->GetID("Find other discs");
        ImGuiIO& io = ImGui::GetIO();
        const ImRect r = w->Rect();
        bool tip = false;
        for (float y = r.Min.y + 8; y < r.Max.y && !tip; y += 6)
            for (float x = r.Min.x + 8; x < r.Max.x && !tip; x += 24) {
                io.MousePos = ImVec2(x, y);
                h.frame(body);
                // ImGui reports a disabled item in HoveredId too. The mouse stays where it is, so
                // the logged frame after this draws the same tooltip.
                if (GImGui->HoveredId != id) continue;
                tip = contains(popup_text(h, body), "Pick one disc first, then this looks for the rest.");
            }
        io.MousePos = ImVec2(-1, -1);
        EXPECT_TRUE(tip);
    }
    // One located: enabled; a click writes the count it found into the job status.
    std::ofstream(one) << "FILE \"a.bin\" BINARY\n";
    // The unnamed ofstream closes at the end of its statement, so the cue file is on disk before
    // its path is set. Disc 2 isn't written until later, so the search finds no sibling.
    launcher_model_set_disc_path(m.get(), 0, one.c_str());
    EXPECT_EQ(find_button_state(&disabled), layout_test::Swept::Clicked);
    EXPECT_STREQ(m->job_status, "No sibling disc images found next to the one you picked -- browse for them.");
    // Both located: disabled again.
    std::ofstream(two) << "FILE \"b.bin\" BINARY\n";
    launcher_model_set_disc_path(m.get(), 1, two.c_str());
    text = wizard_text(h, m.get());
    EXPECT_TRUE(contains(text, "2 of 2 located")) << text;
    EXPECT_EQ(find_button_state(&disabled), layout_test::Swept::Disabled);
}

// The model's check is a plain function without a context argument, so the answer it gives has to
// sit in a global.
int g_tools_present = 1;
int tools_ready() { return g_tools_present; }

TEST(SetupWizard, CheckToolsWithTheToolsPresentShowsTheSetupPageNext) {
    Headless h;
    auto m = setup_model();
    m->toolchain_managed = true;
    m->toolchain_ready = false;
    m->toolchain_check = tools_ready;
    const auto body = [&] { draw_setup_wizard_modal(m.get(), &h.theme); };
    std::string text = wizard_text(h, m.get());
    ASSERT_TRUE(contains(text, "1. Native build tools")) << text;
    ImGuiWindow* w = ImGui::FindWindowByName("First-run setup");
    ASSERT_NE(w, nullptr);
    // ImGui hides what follows ## but hashes it into the id, so the full string is needed here.
    const ImGuiID id = w->GetID("Check tools##tc_next");
    ASSERT_EQ(layout_test::sweep_click(w, id, [&] { h.frame(body); }, ImVec2(8, 8), ImVec2(20, 6)),
              layout_test::Swept::Clicked);
    // With the tools found the check is answered on the spot: no job starts, and the next draw
    // moves on to the setup page.
    EXPECT_FALSE(m->job_running);
    EXPECT_TRUE(m->toolchain_ready);
    text = wizard_text(h, m.get());
    EXPECT_FALSE(contains(text, "Please wait")) << "no progress modal";
    EXPECT_TRUE(contains(text, "Setup required")) << text;
    EXPECT_TRUE(contains(text, "Back")) << text;
}

TEST(SetupWizard, RequiredBuildFinishesByItselfUnlessItAsksForARelaunch) {
    vdz_test::TempDir dir;
    const std::string cue = (dir.path() / "game.cue").string();
    std::ofstream(cue) << "FILE \"game.bin\" BINARY\n";
    Headless h;
    auto m = setup_model();
    m->setup_requires_build = true;
    m->rom_loaded = true;
    copy_str(m->rom_path, sizeof m->rom_path, cue.c_str());
    copy_str(m->rom_size_text, sizeof m->rom_size_text, "1 KB");
    m->build_done = true;
    m->exit_code = kLauncherRelaunch;
    std::string text = wizard_text(h, m.get());
    EXPECT_TRUE(m->setup_wizard_shown) << "a relaunch keeps the wizard open";
    EXPECT_FALSE(contains(text, "Continue to launcher")) << "no finish button while a build is required";
    EXPECT_EQ(g_persisted_rom, "");
    m->exit_code = kLauncherRunning;
    // The callback is set before the next draw because the finish happens inside it: build_done
    // with a running exit code closes the wizard without a click.
    m->persist_paths = record_paths;
    wizard_text(h, m.get());
    EXPECT_FALSE(m->setup_wizard_shown);
    EXPECT_EQ(g_persisted_rom, cue) << "finishing hands the chosen disc to the host";

    // Without a required build the finish button closes it; Quit asks to quit.
    auto q = setup_model();
    const auto body = [&] { draw_setup_wizard_modal(q.get(), &h.theme); };
    text = wizard_text(h, q.get());
    ASSERT_TRUE(contains(text, "Continue to launcher")) << text;
    ImGuiWindow* w = ImGui::FindWindowByName("First-run setup");
    ASSERT_EQ(layout_test::sweep_click(w, w->GetID("Quit"), [&] { h.frame(body); }, ImVec2(8, 8), ImVec2(20, 6)),
              layout_test::Swept::Clicked);
    EXPECT_EQ(q->exit_code, kLauncherQuit);
}

TEST(SetupWizard, RedumperLinkOpensOnlyWebAddresses) {
    // The built-in link has to pass the same test as other addresses. Plain http is accepted;
    // file, javascript and ftp schemes, an empty string and null are refused.
    EXPECT_TRUE(setup_url_allowed(setup_redumper_url()));
    EXPECT_TRUE(setup_url_allowed("http://example.org/"));
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "", "ftp://x/"})
        EXPECT_FALSE(setup_url_allowed(url)) << url;
    EXPECT_FALSE(setup_url_allowed(nullptr));
}

} // namespace
