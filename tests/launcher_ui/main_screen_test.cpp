// The main screen in a headless ImGui context (font atlas built, nothing rendered): header
// buttons, "< Back", the launch button and its states, the call-to-action widget and the
// two lobby footer actions over a scripted netplay table.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher_ui/screens/crt_background.h"
#include "launcher_ui/screens/launch_commit.h"
#include "launcher_ui/screens/launcher_imgui.h"
#include "launcher_ui/netplay/lobby_footer_actions.h"
#include "launcher_ui/screens/main_screen.h"
#include "launcher_ui/widgets/screen_widgets.h"
#include "runtime_ui/launcher_theme.h"

namespace {

// The display size. Tests pass kW to draw_ui as the width, and the helpers below measure from the
// same right edge, so a new value moves the clicks together with the layout.
constexpr float kW = 1100.0f, kH = 880.0f;

// Owns one ImGui context and the theme that g_th points at. Creating a context while another is
// current leaves the earlier one current, so two of these must not be alive at once; the tests
// that loop over pages build a new one inside each pass.
struct Headless {
    ImGuiContext* ctx;
    LauncherTheme theme = launcher_theme_by_name("psx");
    Headless() {
        ctx = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // Without a settings file no window positions from an earlier run can be loaded and shift
        // the points that the tests click.
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(kW, kH);
        // A fixed step turns time into a number of frames: the 40 frames a test below waits for a
        // tooltip are about 0.67 s, whatever the speed of the machine.
        io.DeltaTime = 1.0f / 60.0f;
        // Asking for the pixels is what builds the font atlas, which a frame needs and no renderer
        // backend prepares here. The pointer and the size are not used afterwards.
        unsigned char* px;
        int w, h;
        io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
        g_th = &theme;
    }
    ~Headless() {
        // g_th points into this object, so it is cleared before the theme member goes away.
        g_th = nullptr;
        ImGui::DestroyContext(ctx);
    }
    void frame(const std::function<void()>& body) {
        ImGui::NewFrame();
        body();
        // Ends the frame, without which the next NewFrame would not be allowed. The draw lists are
        // finished but no backend receives them.
        ImGui::Render();
    }
    // Presses and releases the left button at p over three frames.
    void click(const ImVec2& p, const std::function<void()>& body) {
        // The first frame moves the pointer with the button still up, so ImGui knows what is
        // hovered before the press; an ImGui button then reports its click in the release frame.
        // The body runs three times per click, so whatever it records has to survive the later
        // frames.
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = p;
        frame(body);
        io.MouseDown[0] = true;
        frame(body);
        io.MouseDown[0] = false;
        frame(body);
        // Parks the pointer outside the display, so that frames drawn afterwards hover nothing and
        // start no tooltip.
        io.MousePos = ImVec2(-1, -1);
    }
};

// A model as it is right after init: on the dashboard, with no disc, no netplay and the launch
// button disabled. Tests switch on just what they need.
std::unique_ptr<LauncherModel> model() {
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, nullptr, nullptr);
    return m;
}

// Gives the model a disc that passes launcher_model_can_launch. The size text is part of that
// state: WhyNotLinesInTheirOrder puts "--" there and is told to select a disc although rom_loaded
// is still true.
void make_playable(LauncherModel* m) {
    m->rom_loaded = true;
    copy_str(m->rom_size_text, sizeof m->rom_size_text, "700 MB");
    copy_str(m->rom_path, sizeof m->rom_path, "/d/game.cue");
}

// The header row's buttons sit 6 points under the window padding; the row's right edge is
// the content edge (window width less its padding).
ImVec2 header_button(float from_right_edge) {
    // The style belongs to the current context, so a Headless must exist before this is called.
    // The argument is the distance from the content edge to the clicked point, not to a button's
    // edge: 55 is the middle of a 110-point button standing last in the row.
    const ImVec2 pad = ImGui::GetStyle().WindowPadding;
    return ImVec2(kW - pad.x - from_right_edge, pad.y + 6.0f + 17.0f);
}

// The footer row is laid out under the body window: a 1.5-point rule, then 22.25 points.
ImVec2 play_centre() {
    // The position comes from the body window as ImGui last laid it out, so at least one frame has
    // to be drawn first.
    ImGuiWindow* body = nullptr;
    // ImGui puts a parent's name and a slash before a child window's name. The prefix is 15
    // characters long, and refusing a further slash after it keeps the body's own children from
    // being taken for the body.
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::strncmp(w->Name, "##launcher/body", 15) == 0 && !std::strchr(w->Name + 15, '/')) body = w;
    // A point outside the display: a click there hits nothing, and the test fails on its
    // expectation instead of on a null window.
    if (!body) return ImVec2(-1, -1);
    const ImGuiStyle& st = ImGui::GetStyle();
    const float top = body->Pos.y + body->Size.y + st.ItemSpacing.y + 1.5f + 22.25f;
    // Half of the 210 by 46 point button: 105 in from the content edge and 23 down from its top.
    return ImVec2(kW - st.WindowPadding.x - 105.0f, top + 23.0f);
}

// Tells whether an open popup has the given text somewhere in its window name. A popup that was
// requested but not yet drawn has no window, hence the null check, and tests draw one more frame
// after the click that opens it.
bool popup_open(const char* name) {
    for (const ImGuiPopupData& p : GImGui->OpenPopupStack)
        if (p.Window && std::strstr(p.Window->Name, name)) return true;
    return false;
}

TEST(MainScreenHeader, OnlySettingsAtTheContentEdgeWithoutModsAssistOrCredits) {
    Headless h;
    auto m = model();
    // Captures by reference, so the model and the context have to outlive each use. The model is
    // read afresh in every frame, which lets a test change a field between two clicks.
    const auto draw = [&] { draw_ui(m.get(), &h.theme, kW); };
    h.frame(draw);
    // 113 points in from the edge is 3 points to the left of a single 110-point button, where a
    // second one would end if the row held more.
    h.click(header_button(110.0f + 3.0f), draw);
    EXPECT_EQ(m->view, kViewDashboard) << "nothing lies left of the one button";
    h.click(header_button(3.0f), draw);
    EXPECT_EQ(m->view, kViewSettings) << "\"Settings\" ends at the content edge";

    // With assist tools and credits the row holds three: Settings, Assist Tools, Credits.
    auto n = model();
    n->assist_offered = true;
    n->credits = "Made by people";
    const auto draw_n = [&] { draw_ui(n.get(), &h.theme, kW); };
    h.frame(draw_n);
    h.click(header_button(55.0f), draw_n);
    EXPECT_EQ(n->view, kViewCredits);
    // Back to the dashboard before the next click, because on the credits page the header offers
    // "< Back" at this end of the row instead.
    n->view = kViewDashboard;
    // Buttons are 110 wide with a gap of 6, so the middle of the second from the right is at 110 +
    // 6 + 55 = 171.
    h.click(header_button(110.0f + 6.0f + 55.0f), draw_n);
    EXPECT_EQ(n->view, kViewAssist);
    n->view = kViewDashboard;
    // One step further left: two buttons with their gaps make 232, and half a button more gives
    // 287.
    h.click(header_button(2 * 116.0f + 55.0f), draw_n);
    EXPECT_EQ(n->view, kViewSettings);
}

TEST(MainScreenHeader, ModsWaitsForAValidDiscAndSaysSo) {
    Headless h;
    auto m = model();
    // An empty table is enough: the header asks whether a provider is there, and no callback has
    // to be filled in for the page to open at the end.
    OstrelLauncherCModProvider provider{};
    m->mod_provider = &provider;
    // This flag is the one difference between the two halves of the test: set, the click is
    // ignored; cleared, the same click opens the page.
    m->job_running = true; // no mods page while a setup job runs
    ASSERT_FALSE(launcher_model_can_open_mods(m.get()));
    const auto draw = [&] { draw_ui(m.get(), &h.theme, kW); };
    const ImVec2 mods = header_button(55.0f);
    h.click(mods, draw);
    EXPECT_EQ(m->view, kViewDashboard);
    // click() parked the pointer, so it is put back by hand and left there for the hover delay to
    // run out.
    ImGui::GetIO().MousePos = mods;
    bool tip = false;
    for (int f = 0; f < 40 && !tip; ++f) {
        h.frame(draw);
        // This is the name ImGui gives its first tooltip window. The window stays findable after
        // it has been shown once, so Active is what says that it was drawn in this frame.
        ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
        tip = w && w->Active;
    }
    EXPECT_TRUE(tip) << "the disabled button explains itself";
    m->job_running = false;
    h.click(mods, draw);
    EXPECT_EQ(m->view, kViewMods);
}

TEST(MainScreenHeader, BackGoesToTheModeChooserFromItsChildrenElseHome) {
    // The lobby list and the sign-in page go up one level to the mode chooser; the chooser itself
    // and the other pages listed go straight to the dashboard.
    const struct {
        int from, to;
    } cases[] = {{kViewNetplayLobbies, kViewNetplayMode}, {kViewSignIn, kViewNetplayMode},
                 {kViewNetplayMode, kViewDashboard},     {kViewSettings, kViewDashboard},
                 {kViewMods, kViewDashboard},            {kViewCredits, kViewDashboard}};
    for (const auto& c : cases) {
        Headless h;
        auto m = model();
        // The page is set directly rather than reached by clicks, so "< Back" cannot depend on a
        // recorded path; its target follows from the current view.
        m->view = c.from;
        const auto draw = [&] { draw_ui(m.get(), &h.theme, kW); };
        h.frame(draw);
        h.click(header_button(55.0f), draw);
        EXPECT_EQ(m->view, c.to) << "from view " << c.from;
    }
}

TEST(MainScreenFooter, PlayAnnouncesTheLaunchAndIsDueOnTheSecondFrame) {
    Headless h;
    auto m = model();
    make_playable(m.get());
    ASSERT_TRUE(launcher_model_can_launch(m.get()));
    const auto draw = [&] { draw_ui(m.get(), &h.theme, kW); };
    // Creates the body window that play_centre looks for; without this frame the click would land
    // outside the display.
    h.frame(draw);
    h.click(play_centre(), draw);
    EXPECT_EQ(m->launch_state, 1);
    EXPECT_TRUE(launcher_model_launch_announced(m.get()));
    // Asking changes the state: the same call gives false and then true with no frame drawn in
    // between. The order of these two lines therefore matters, and a caller should ask once per
    // frame.
    EXPECT_FALSE(launcher_model_launch_due(m.get())) << "the first frame draws \"Launching...\"";
    EXPECT_TRUE(launcher_model_launch_due(m.get()));
    // While announced the button is disabled: another click changes nothing.
    m->launch_state = 1;
    h.click(play_centre(), draw);
    EXPECT_EQ(m->launch_state, 1);
}

TEST(MainScreenFooter, ABiosThatBlocksPlayEnablesTheButtonAndOpensItsDialog) {
    Headless h;
    auto m = model();
    make_playable(m.get());
    // A BIOS that is wanted and chosen but not usable. can_launch is false, yet the button has to
    // react, because the dialog it opens is how the user gets on.
    m->bios_applies = true;
    m->bios_usable = false;
    m->bios_needs_rebuild = true;
    copy_str(m->settings.bios_path, sizeof m->settings.bios_path, "/b/scph1001.bin");
    ASSERT_FALSE(launcher_model_can_launch(m.get()));
    ASSERT_TRUE(launcher_model_bios_blocks_play(m.get()));
    const auto draw = [&] { draw_ui(m.get(), &h.theme, kW); };
    h.frame(draw);
    h.click(play_centre(), draw);
    EXPECT_EQ(m->launch_state, 0) << "no launch";
    EXPECT_TRUE(launcher_model_bios_play_prompt(m.get()));
    // The click raised the prompt flag; one more frame gives the dialog its window, which
    // popup_open needs to read the name.
    h.frame(draw);
    EXPECT_TRUE(popup_open("BIOS not ready to Play"));
    // The dialog is not clicked here. Dropping the flag from outside has to be enough to close it,
    // and two frames give it time to notice.
    launcher_model_bios_play_cancel(m.get());
    h.frame(draw);
    h.frame(draw);
    EXPECT_FALSE(popup_open("BIOS not ready to Play"))
        << "closes itself when the flag drops";
}

TEST(MainScreenFooter, DisabledPlayOpensTheSetupWizardWhenOffered) {
    // Both passes click a button that cannot launch, since the fresh model has no disc. The wizard
    // opens just when it is offered, and neither pass starts a launch.
    for (const bool offered : {false, true}) {
        Headless h;
        auto m = model();
        m->setup_offered = offered;
        m->setup_wizard_shown = false;
        const auto draw = [&] { draw_ui(m.get(), &h.theme, kW); };
        h.frame(draw);
        h.click(play_centre(), draw);
        EXPECT_EQ(m->setup_wizard_shown, offered);
        EXPECT_EQ(m->launch_state, 0);
    }
}

TEST(MainScreenFooter, QuitGameOrNetplayBesidePlay) {
    // The button beside the launch button depends on the state: quit wins while a game runs, even
    // with netplay enabled, and otherwise netplay is shown on some pages. Rows with no button
    // expect the click to change neither the view nor the exit code.
    const struct {
        const char* name;
        bool in_game, netplay;
        int view;
        int want_view, want_exit;
    } cases[] = {
        {"quit from a running game", true, true, kViewDashboard, kViewDashboard, kLauncherQuit},
        {"netplay from the dashboard", false, true, kViewDashboard, kViewNetplayMode, kLauncherRunning},
        {"netplay from the controller page", false, true, kViewController, kViewNetplayMode, kLauncherRunning},
        {"no netplay on the mods page", false, true, kViewMods, kViewMods, kLauncherRunning},
        {"no netplay without it", false, false, kViewDashboard, kViewDashboard, kLauncherRunning},
    };
    for (const auto& c : cases) {
        Headless h;
        auto m = model();
        m->in_game = c.in_game;
        m->netplay_enabled = c.netplay;
        m->view = c.view;
        const auto draw = [&] { draw_ui(m.get(), &h.theme, kW); };
        h.frame(draw);
        // Serves as the anchor for the neighbour, whose middle lies 105 + 12 + 85 = 202 points
        // further left at the same height.
        const ImVec2 play = play_centre();
        // 170 wide, 12 points left of the 210-point launch button.
        h.click(ImVec2(play.x - 105.0f - 12.0f - 85.0f, play.y), draw);
        EXPECT_EQ(m->view, c.want_view) << c.name;
        EXPECT_EQ(m->exit_code, c.want_exit) << c.name;
    }
}

TEST(MainScreenFooter, WhyNotLinesInTheirOrder) {
    auto m = model();
    // Handed to each call as room for a composed line, so every result is compared before the next
    // call may overwrite it.
    char buf[192];
    // The noun is built into the sentence, which is why the expected text says "disc".
    m->media_noun = "disc";
    EXPECT_STREQ(launch_why_not(m.get(), buf, sizeof buf), "Select a valid disc first");
    make_playable(m.get());
    copy_str(m->rom_size_text, sizeof m->rom_size_text, "--");
    EXPECT_STREQ(launch_why_not(m.get(), buf, sizeof buf), "Select a valid disc first") << "\"--\" is no image";
    make_playable(m.get());
    m->job_running = true;
    EXPECT_STREQ(launch_why_not(m.get(), buf, sizeof buf), "Wait for the current setup job to finish");
    // The job is still running, yet the next two answers are about the BIOS: a BIOS problem
    // outranks a running job.
    m->bios_applies = true;
    m->bios_usable = false;
    // The hint at OpenBIOS depends on the build, so the expected text asks the model the same
    // question instead of fixing one answer.
    EXPECT_STREQ(launch_why_not(m.get(), buf, sizeof buf),
                 launcher_model_bundled_bios_offered(m.get())
                     ? "Select a valid BIOS first (or Use OpenBIOS when this build allows it)."
                     : "Select a valid BIOS first.");
    m->bios_required_noun = "SCPH1001 image";
    // With a required image named and no path chosen the BIOS counts as missing, not as invalid,
    // and the line names that image.
    copy_str(m->settings.bios_path, sizeof m->settings.bios_path, "");
    ASSERT_TRUE(launcher_model_bios_missing(m.get()));
    EXPECT_STREQ(launch_why_not(m.get(), buf, sizeof buf), "Select the SCPH1001 image first");
    m->bios_required_noun = nullptr;
    // With the job and the BIOS out of the way, a disc that carries a detail text gives null:
    // there is no single line to show.
    m->job_running = false;
    m->bios_applies = false;
    copy_str(m->rom_detail, sizeof m->rom_detail, "CRC mismatch");
    EXPECT_EQ(launch_why_not(m.get(), buf, sizeof buf), nullptr) << "headline and detail instead";
}

// What cta() saw: the vertex count of the last frame drawn, and whether any of its frames reported
// a click.
struct CtaRun {
    int vertices = 0;
    bool clicked = false;
};

CtaRun cta(Headless& h, bool enabled, bool press) {
    CtaRun out;
    const auto body = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 200));
        ImGui::Begin("cta", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::SetCursorScreenPos(ImVec2(50, 50));
        // Set but not cleared again: the widget reports the click in one of the three frames, and
        // a later frame must not wipe it out.
        if (neon_cta("##play", "PLAY", ImVec2(210, 46), enabled, true)) out.clicked = true;
        // Read before End, while the window is still the current one. The window's own share is
        // the same in each run, so a difference between two runs comes from the widget.
        out.vertices = ImGui::GetWindowDrawList()->VtxBuffer.Size;
        ImGui::End();
    };
    // The middle of the button: 50 + 105 across and 50 + 23 down.
    if (press) h.click(ImVec2(155, 73), body);
    else h.frame(body);
    return out;
}

TEST(NeonCta, DisabledDrawsNoGlowAndIgnoresClicks) {
    Headless h;
    const CtaRun on = cta(h, true, true);
    EXPECT_TRUE(on.clicked);
    const CtaRun off = cta(h, false, true);
    EXPECT_FALSE(off.clicked);
    EXPECT_GT(on.vertices, off.vertices) << "six glow rectangles only when enabled";
    // The play icon: the content grows by 21 and is centred, so the label moves 10.5.
    EXPECT_FLOAT_EQ(neon_cta_label_x(210.0f, 40.0f, true) - neon_cta_label_x(210.0f, 40.0f, false), 10.5f);
    // Without the icon the label is simply centred: (210 - 40) / 2 = 85. With it the content is 61
    // wide and starts at 74.5, so the label behind the 21 points stands at 95.5.
    EXPECT_FLOAT_EQ(neon_cta_label_x(210.0f, 40.0f, false), 85.0f);
}

// Frames of 1/60 s until a tooltip over the item shows; -1 when none within two seconds.
int frames_until_tooltip(float delay, bool disabled, bool on_disabled) {
    // A context of its own for each measurement, so no hover time is carried over from the one
    // before.
    Headless h;
    // Inside the button, which covers 40 to 150 across and 40 to 74 down, from the first frame on.
    ImGui::GetIO().MousePos = ImVec2(60, 60);
    for (int f = 1; f <= 120; ++f) {
        bool shown = false;
        h.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(300, 200));
            ImGui::Begin("tips", nullptr, ImGuiWindowFlags_NoDecoration);
            ImGui::SetCursorScreenPos(ImVec2(40, 40));
            if (disabled) ImGui::BeginDisabled();
            ImGui::Button("Mods", ImVec2(110, 34));
            if (disabled) ImGui::EndDisabled();
            // Refers to the item submitted just before it, so it has to follow the button with no
            // other widget between them.
            shown = item_tooltip("Please select a valid game disc first.", delay, on_disabled);
            ImGui::End();
        });
        if (shown) return f;
    }
    return -1;
}

TEST(ScreenWidgets, TooltipsWaitTheirDelayAlsoOverDisabledItems) {
    const int normal = frames_until_tooltip(kTooltipDelay, false, false);
    const int quick = frames_until_tooltip(kTooltipDelayShort, false, false);
    // 0.40 s and 0.15 s of hovering at 60 frames a second, give or take the first frame.
    EXPECT_NEAR(normal, 25, 2);
    // 0.15 s are 9 frames, and one more for the frame in which hovering begins; the longer delay
    // gives 24 + 1 in the same way.
    EXPECT_NEAR(quick, 10, 2);
    EXPECT_NEAR(frames_until_tooltip(kTooltipDelay, true, true), 25, 2);
    // A disabled item shows its tooltip just when the caller asks for that; otherwise the whole
    // two seconds pass without one.
    EXPECT_EQ(frames_until_tooltip(kTooltipDelay, true, false), -1);
}

TEST(ScreenWidgets, CardTakesItsContentHeightFromThePreviousFrame) {
    Headless h;
    float heights[3] = {};
    for (float& out : heights)
        h.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 600));
            ImGui::Begin("cards", nullptr, ImGuiWindowFlags_NoDecoration);
            card_begin("start_from", 300.0f);
            ImGui::Dummy(ImVec2(100, 200));
            // Measured between card_begin and card_end, where the current window is the card and
            // not the window around it.
            out = ImGui::GetWindowHeight();
            card_end();
            ImGui::End();
        });
    const float pad = ImGui::GetStyle().WindowPadding.y;
    EXPECT_LT(heights[0], 10.0f) << "nothing measured yet";
    // The 200 points of content plus the padding above and below; a padding of 8 would give 216.
    EXPECT_FLOAT_EQ(heights[1], 200.0f + 2.0f * pad);
    EXPECT_FLOAT_EQ(heights[2], heights[1]) << "stable once measured";
}

// A netplay table with scripted answers and counters for the calls made. The lambdas capture
// nothing, so they convert to plain function pointers and find their object through the user
// pointer. That pointer and the model's pointer to the table both refer to this object, so it must
// not be copied or moved.
struct Net {
    int in_lobby = 0, signin = 0, connected = 0, connecting = 0, queues = 0, join_result = 0;
    const char* name = "";
    const char* cooldown = nullptr;
    int connects = 0, lists = 0, leaves = 0, joins = 0;
    // The start value differs from the empty string, because joining with an empty queue name is a
    // real result that the tests have to tell from no join at all.
    std::string announced, joined_queue = "(none)";
    OstrelLauncherCNetplay t{};
    Net() {
        t.user = this;
        t.in_lobby = [](void* u) { return static_cast<Net*>(u)->in_lobby; };
        t.signin_state = [](void* u) { return static_cast<Net*>(u)->signin; };
        t.signin_name = [](void* u) { return static_cast<Net*>(u)->name; };
        t.set_display_name = [](void* u, const char* n) { static_cast<Net*>(u)->announced = n; };
        t.is_connected = [](void* u) { return static_cast<Net*>(u)->connected; };
        t.is_connecting = [](void* u) { return static_cast<Net*>(u)->connecting; };
        // The comma expression counts the call and returns 0.
        t.connect = [](void* u) { return ++static_cast<Net*>(u)->connects, 0; };
        t.request_lobby_list = [](void* u) { ++static_cast<Net*>(u)->lists; };
        t.automatch_leave = [](void* u) { ++static_cast<Net*>(u)->leaves; };
        t.automatch_queue_count = [](void* u) { return static_cast<Net*>(u)->queues; };
        t.automatch_join = [](void* u, const char* q) {
            Net* n = static_cast<Net*>(u);
            ++n->joins;
            n->joined_queue = q;
            return n->join_result;
        };
        t.matchmaking_cooldown_text = [](void* u) { return static_cast<Net*>(u)->cooldown; };
    }
};

// The model keeps the table's address, so the Net has to outlive it; tests declare the Net first
// and it is destroyed last.
std::unique_ptr<LauncherModel> netplay_model(Net& net) {
    auto m = model();
    m->netplay_enabled = true;
    m->netplay = &net.t;
    return m;
}

TEST(LobbyFooterActions, HostLobby) {
    {
        Net net;
        auto m = netplay_model(net);
        m->netplay_enabled = false; // the disc check fails without netplay
        m->netplay_disc_note = "Use the NTSC-U dump.";
        np_host_lobby_action(m.get());
        EXPECT_STREQ(m->np_status, "Use the NTSC-U dump.");
        EXPECT_FALSE(m->np_host_lobby_open);
    }
    {
        Net net;
        auto m = netplay_model(net);
        np_host_lobby_action(m.get());
        EXPECT_TRUE(m->np_name_prompt_open) << "signed out without a name";
        EXPECT_FALSE(m->np_host_lobby_open);
        EXPECT_EQ(net.connects, 0);
    }
    {
        Net net;
        auto m = netplay_model(net);
        // Mode 1 is the LAN case: the lobby is marked LAN only and the dialog opens without any
        // contact with the server.
        m->np_mode = 1;
        copy_str(m->settings.np_display_name, sizeof m->settings.np_display_name, "Ann");
        np_host_lobby_action(m.get());
        EXPECT_TRUE(m->np_host_lan_only);
        EXPECT_EQ(net.connects + net.lists, 0) << "LAN neither connects nor lists";
        EXPECT_STREQ(m->np_lobby_name, "Ann's Lobby");
        EXPECT_TRUE(m->np_host_lobby_open);
    }
    {
        Net net;
        // Signed in under one name while the settings hold another. The name from the settings is
        // announced to the server, but the proposed lobby title uses the signed-in one.
        net.signin = 2;
        net.name = "Bob";
        auto m = netplay_model(net);
        m->np_mode = 2;
        copy_str(m->settings.np_display_name, sizeof m->settings.np_display_name, "Ann");
        // A password left from an earlier dialog must not slip into the new lobby; the field is
        // expected to be empty when the dialog opens.
        copy_str(m->np_host_password, sizeof m->np_host_password, "old");
        np_host_lobby_action(m.get());
        EXPECT_EQ(net.announced, "Ann");
        EXPECT_EQ(net.connects, 1);
        EXPECT_EQ(net.lists, 1);
        EXPECT_TRUE(m->np_list_requested);
        EXPECT_STREQ(m->np_status, "Connecting to lobby server\xE2\x80\xA6");
        EXPECT_STREQ(m->np_lobby_name, "Bob's Lobby") << "the signed-in name";
        EXPECT_STREQ(m->np_host_password, "");
        EXPECT_TRUE(m->np_host_lobby_open);
    }
}

TEST(LobbyFooterActions, Automatch) {
    // The decision in order: whoever is queued leaves, whatever the number of queues; two or more
    // queues open the chooser; in the other cases the join goes out at once. A non-zero join
    // result shows the cooldown text, or a general line when that is empty.
    const struct {
        const char* name;
        bool queued, counted;
        int queues, join_result;
        const char* cooldown;
        int leaves, joins;
        bool chooser;
        const char* status;
    } cases[] = {
        {"queued leaves", true, true, 3, 0, nullptr, 1, 0, false, "x"},
        {"several queues choose", false, true, 2, 0, nullptr, 0, 0, true, "x"},
        {"one queue joins", false, true, 1, 0, nullptr, 0, 1, false, ""},
        {"no queues joins", false, true, 0, 0, nullptr, 0, 1, false, ""},
        {"no count joins", false, false, 0, 0, nullptr, 0, 1, false, ""},
        {"refused with cooldown", false, true, 1, 3, "Wait 30 s", 0, 1, false, "Wait 30 s"},
        {"refused", false, true, 1, 3, "", 0, 1, false, "Could not join the automatch queue."},
    };
    for (const auto& c : cases) {
        Net net;
        net.queues = c.queues;
        net.join_result = c.join_result;
        net.cooldown = c.cooldown;
        // A provider without this callback is treated like one with no choice to offer.
        if (!c.counted) net.t.automatch_queue_count = nullptr;
        auto m = netplay_model(net);
        // A marker that tells an untouched status from a cleared one: leaving and choosing keep
        // "x", a successful join empties it.
        copy_str(m->np_status, sizeof m->np_status, "x");
        np_automatch_action(&net.t, c.queued, m.get());
        EXPECT_EQ(net.leaves, c.leaves) << c.name;
        EXPECT_EQ(net.joins, c.joins) << c.name;
        if (c.joins) {
            EXPECT_EQ(net.joined_queue, "") << c.name;
        }
        EXPECT_EQ(m->np_automatch_open, c.chooser) << c.name;
        EXPECT_STREQ(m->np_status, c.status) << c.name;
    }
    // A null table has to be tolerated. The temporary model lives until the end of this statement.
    np_automatch_action(nullptr, false, model().get());
}

TEST(MainScreenFrame, LobbyFollowOnlyWithNetplay) {
    Headless h;
    Net net;
    // Drawing alone moves the view: the model still stands on the dashboard and nothing is
    // clicked.
    net.in_lobby = 1;
    auto m = netplay_model(net);
    const auto draw = [&] { draw_ui(m.get(), &h.theme, kW); };
    h.frame(draw);
    EXPECT_EQ(m->view, kViewLobbyRoom);
    // Leaving the lobby is noticed in the next frame, which returns to the lobby list and closes
    // the room's settings with it.
    net.in_lobby = 0;
    m->np_room_settings_open = true;
    m->np_list_requested = true;
    h.frame(draw);
    EXPECT_EQ(m->view, kViewNetplayLobbies);
    EXPECT_FALSE(m->np_room_settings_open);
    EXPECT_TRUE(m->np_list_requested) << "the lobby browser drawn in the same frame asks for a fresh list";
    m->netplay_enabled = false;
    m->view = kViewLobbyRoom;
    h.frame(draw);
    EXPECT_EQ(m->view, kViewLobbyRoom) << "no follow without netplay";
}

} // namespace
