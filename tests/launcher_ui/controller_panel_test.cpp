// The controller panel in this process: gamepads the platform makes up (SDL's virtual
// joysticks, listed by the launcher's own poll), the panel drawn by Dear ImGui without a
// window, its texts read from ImGui's text log and its controls clicked through ImGui's
// mouse input.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "headless_lato.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/platform/launcher_input.h"
#include "launcher/model/launcher_model.h"
#include "launcher/bindings/pad_assign.h"
#include "launcher/model/player_input.h"
#include "launcher/model/system_profiles.h"
#include "launcher_ui/cards/controller_panel.h"
#include "launcher_ui/screens/panel_registry.h"
#include "platform/platform.h"
#include "platform/platform_gamepad.h"
#include "support/temp_dir.h"

using layout_test::child;
using layout_test::Headless;
using layout_test::sweep_click;
using layout_test::Swept;

namespace {

namespace pf = psx::platform;

// Each test builds one Panel, sets the model by hand, then draws and clicks. The real panel goes
// through frame() and click_in_card(); a single widget goes through frame_alone() and
// click_alone(). Members are destroyed in reverse order, so the model goes before the info, the
// description and the temporary directory it was set up from.
struct Panel {
    Headless h{ImVec2(900.0f, 700.0f)};
    vdz_test::TempDir dir;
    OstrelLauncherCGameInfo info{};
    OstrelLauncherCGameDescription d{};
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
    // The bind stores keep pointers to these paths after the panel has gone: they live for
    // the process.
    static std::string& config() {
        static std::string s(4096, '\0');
        return s;
    }
    static std::string& keybinds() {
        static std::string s(4096, '\0');
        return s;
    }

    // A PS1 title of that many players with pad types offered and choosable.
    explicit Panel(int players, const std::string& input_ini = "") {
        // The ini is written beside the config and keybinds paths before launcher_binds_load runs.
        // With an empty argument no such file exists, so the fixture starts without known pads.
        if (!input_ini.empty()) vdz_test::write_file(dir / "input.ini", input_ini);
        // info points at a member of this same object, so both must stay in place as long as the
        // model is used. The description's fields are filled before launcher_model_init sees them.
        info.description = &d;
        d.system_name = "PLAYSTATION";
        d.system_id = "psx";
        d.max_players = players;
        d.capabilities[0] = 1;
        d.capabilities[1] = 1;
        launcher_model_init(m.get(), nullptr, &info, nullptr);
        config().assign((dir / "config.ini").string());
        keybinds().assign((dir / "keybinds.ini").string());
        launcher_binds_load(m.get(), config().c_str(), keybinds().c_str());
        // The host pad list belongs to the panel code, not to this object, so every fixture
        // empties it at both ends. A test must hand over its pads after constructing the Panel, or
        // this call wipes them.
        controller_panel_set_host_pads(nullptr, 0);
    }
    ~Panel() { controller_panel_set_host_pads(nullptr, 0); }

    std::string frame() {
        std::string text;
        h.frame([&] {
            ImGui::LogToBuffer();
            panel_controller_draw(m.get(), &h.theme);
            // The text is copied before LogFinish, which empties ImGui's log buffer.
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
        });
        return text;
    }

    // One frame of a widget alone in the child "alone" (its entries as an open combo would
    // list them); the texts it rendered.
    std::function<void()> widget;
    // widget must be set before this runs: calling an empty std::function throws. The log starts
    // inside the child, so the text holds what the widget rendered and nothing of the panel.
    std::string frame_alone() {
        std::string text;
        h.frame([&] {
            ImGui::BeginChild("alone", ImVec2(600.0f, 650.0f));
            ImGui::LogToBuffer();
            widget();
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
            ImGui::EndChild();
        });
        return text;
    }
    // Clicks the widget's item: its label under an optional text and an optional index ID.
    // A disabled item is found but not clicked.
    enum Click { kMissing, kDisabled, kClicked };
    // The item's ID is rebuilt the way ImGui's ID stack does it: the window's ID seeds the scope's
    // hash, that seeds the index's hash, and that seeds the label's. "Pad Alpha" under its GUID is
    // therefore window, GUID, label; "Auto" at index 0 is window, 0, label. Scope and index must
    // be hashed in the order the widget pushes them, otherwise the item is reported as missing.
    Click click_alone(const char* label, const char* scope = nullptr, int index = -1) {
        auto draw = [&] { frame_alone(); };
        // One frame comes first, so that the child window exists when it is looked up.
        draw();
        ImGuiWindow* w = child("alone");
        if (!w) return kMissing;
        ImGuiID seed = w->ID;
        if (scope) seed = ImHashStr(scope, 0, seed);
        if (index >= 0) seed = ImHashData(&index, sizeof index, seed);
        switch (sweep_click(w, ImHashStr(label, 0, seed), draw, ImVec2(4, 2), ImVec2(24, 4), true)) {
            case Swept::Clicked: return kClicked;
            case Swept::Disabled: return kDisabled;
            case Swept::Missing: break;
        }
        return kMissing;
    }

    // Hovers the item with that id in the window until ImGui reports it hovered, then
    // clicks; false when it never is (absent or disabled).
    bool click(ImGuiWindow* w, ImGuiID id) {
        return sweep_click(
                   w, id, [&] { frame(); }, ImVec2(4, 2), ImVec2(24, 4)) == Swept::Clicked;
    }
    // An item of the player's card (under the player's ID).
    bool click_in_card(int player, const char* label) {
        for (int i = 0; i < 3; ++i) frame(); // nested cards settle on their height
        char name[16];
        std::snprintf(name, sizeof name, "player%d", player);
        ImGuiWindow* w = child(name);
        if (!w) return false;
        // Matches PushID(int), which hashes the bytes of the int itself. The player must stay an
        // int, since another width would give another ID.
        const ImGuiID seed = ImHashData(&player, sizeof player, w->ID);
        return click(w, ImHashStr(label, 0, seed));
    }
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa", at 0 and at 1.
size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// SDL's virtual pads as the launcher's poll lists them, handed to the panel.
struct VirtualPads {
    std::vector<int32_t> ids;
    LauncherPadDevice devices[8] = {};
    int n = 0;
    VirtualPads() { started = pf::gamepad_start(); }
    ~VirtualPads() {
        // Whatever the shutdown prints to stderr is swallowed. gtest allows a single stderr
        // capture at a time, so each CaptureStderr needs its GetCapturedStderr before the next one
        // starts. The launcher's input closes first, then the pads are detached, and the gamepad
        // layer that owns them stops last.
        testing::internal::CaptureStderr();
        launcher_input_shutdown();
        for (int32_t id : ids) pf::virtual_gamepad_detach(id);
        pf::gamepad_stop();
        testing::internal::GetCapturedStderr();
    }
    void add(const char* name, uint16_t vendor) {
        pf::VirtualGamepadDesc desc;
        desc.name = name;
        desc.vendor = vendor;
        // The product is the same for every pad, so pads in a test are told apart by name and
        // vendor.
        desc.product = 0x0101;
        ids.push_back(pf::virtual_gamepad_attach(desc));
    }
    void poll() {
        testing::internal::CaptureStderr();
        n = launcher_input_poll(devices, 8, 0);
        testing::internal::GetCapturedStderr();
        controller_panel_set_host_pads(devices, n);
    }
    // The pointer leads into devices, so the next poll() overwrites what it shows. The name must
    // match exactly; a pad that was not listed gives null.
    const LauncherPadDevice* named(const char* name) const {
        for (int i = 0; i < n; ++i)
            if (std::strcmp(devices[i].name, name) == 0) return &devices[i];
        return nullptr;
    }
    // Member initialisers run before the constructor body, so this false does not overwrite the
    // result of gamepad_start().
    bool started = false;
};

TEST(ControllerPanel, APs1MouseInPortTwoLeavesTheCardToThePadSeat) {
    Panel p(1);
    ASSERT_TRUE(launcher_model_mouse_pair_available(p.m.get()));
    p.m->settings.input_source[0] = kSourceNone;
    p.m->settings.input_source[1] = kSourcePs1Mouse;
    // Ports count from 1 while the settings arrays count from 0: the mouse at input_source[1] is
    // in port 2, which leaves port 1 to the pad seat.
    ASSERT_EQ(launcher_model_mouse_pair_port(p.m.get()), 2);
    std::string text;
    for (int i = 0; i < 3; ++i) text = p.frame();
    EXPECT_TRUE(has(text, "PS1 Mouse")) << text;
    EXPECT_TRUE(has(text, "Controller in port 1")) << text;
    EXPECT_TRUE(has(text, "connected")) << "the pad seat has no source, the mouse makes the card connected\n" << text;
    EXPECT_FALSE(has(text, "not assigned")) << text;
    EXPECT_TRUE(has(text, "None")) << "the pad seat's own combo\n" << text;
    EXPECT_EQ(child("player1"), nullptr) << "one card, player 1's";

    ASSERT_TRUE(p.click_in_card(0, "Configure"));
    EXPECT_EQ(p.m->view, kViewController);
    EXPECT_EQ(p.m->config_player, 0) << "the pad seat's configuration";

    // Without the mouse the same card is an ordinary one.
    p.m->view = kViewDashboard;
    p.m->settings.input_source[1] = kSourceNone;
    text = p.frame();
    EXPECT_TRUE(has(text, "not assigned")) << text;
    EXPECT_FALSE(has(text, "Controller in port")) << text;
}

TEST(ControllerPanel, TwoPlayersCannotHoldOnePad) {
    // Declared before the Panel on purpose: locals are destroyed in reverse, so the Panel empties
    // the panel code's pad list while the devices array behind it still exists.
    VirtualPads pads;
    ASSERT_TRUE(pads.started) << pf::last_error();
    pads.add("Pad Alpha", 0x1111);
    pads.add("Pad Beta", 0x2222);
    Panel p(2);
    // Polled after the Panel is built, because its constructor clears the host pads.
    pads.poll();
    ASSERT_EQ(pads.n, 2);
    const LauncherPadDevice* alpha = pads.named("Pad Alpha");
    const LauncherPadDevice* beta = pads.named("Pad Beta");
    ASSERT_TRUE(alpha && beta);
    // The entries are found by GUID, so the rest of the test means something only if the two pads
    // have different ones.
    ASSERT_STRNE(alpha->guid, beta->guid);

    launcher_model_set_source(p.m.get(), 0, kSourceGamepad, alpha->instance_id, alpha->name, alpha->guid);
    p.widget = [&] { draw_source_selectables(p.m.get(), 1, kSourceListSeat); };
    const std::string listed = p.frame_alone();
    EXPECT_TRUE(has(listed, "Pad Alpha")) << listed;
    EXPECT_TRUE(has(listed, "Pad Beta")) << listed;
    EXPECT_FALSE(has(listed, "(disconnected)")) << listed;
    // Each pad entry sits under its GUID in the ID stack, which keeps two pads of the same name
    // apart. The entry is listed but greyed out, and the source of seat 1 must not change.
    EXPECT_EQ(p.click_alone("Pad Alpha", alpha->guid), Panel::kDisabled) << "player 1 holds it";
    EXPECT_NE(p.m->settings.input_source[1], kSourceGamepad);
    ASSERT_EQ(p.click_alone("Pad Beta", beta->guid), Panel::kClicked);
    EXPECT_EQ(p.m->settings.input_source[1], kSourceGamepad);
    EXPECT_STREQ(p.m->settings.input_guid[1], beta->guid);
    // The settings store the instance ID plus one, so a pad with instance ID 4 is kept as 5.
    EXPECT_EQ(p.m->settings.input_pad_id[1], beta->instance_id + 1);
    EXPECT_STREQ(p.m->settings.input_guid[0], alpha->guid) << "player 1 keeps its pad";

    // Unplugged, player 1's pad stays listed for player 1 with its mark.
    controller_panel_set_host_pads(beta, 1);
    p.widget = [&] { draw_source_selectables(p.m.get(), 0, kSourceListSeat); };
    EXPECT_TRUE(has(p.frame_alone(), "Pad Alpha (disconnected)"));

    // A second pointer device is refused while player 1 has one.
    launcher_model_set_source(p.m.get(), 0, kSourceGunCon, -1, nullptr, nullptr);
    p.widget = [&] { draw_source_selectables(p.m.get(), 1, kSourceListSeat); };
    EXPECT_EQ(p.click_alone("PS1 Mouse"), Panel::kDisabled);
    EXPECT_EQ(p.m->settings.input_source[1], kSourceGamepad);
    // Once player 1 is on the keyboard, the same entry can be clicked. The widget set above still
    // draws the list of seat 1.
    launcher_model_set_source(p.m.get(), 0, kSourceKeyboard, -1, nullptr, nullptr);
    ASSERT_EQ(p.click_alone("PS1 Mouse"), Panel::kClicked);
    EXPECT_EQ(p.m->settings.input_source[1], kSourcePs1Mouse);
}

TEST(ControllerPanel, AtMostThirtyTwoPadsKnownPadsFirst) {
    std::string ini = "[gamepads]\n";
    // The GUIDs have 32 hex digits and differ in four of them: i = 10 gives 000a there, while the
    // name counts in decimal, Known 10.
    for (int i = 0; i < 16; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "03000000aaaa0000%04x000000000000 = Known %02d\n", i, i);
        ini += line;
    }
    Panel p(2, ini);
    ASSERT_EQ(launcher_binds_psx_known_count(), 16);
    // 16 known pads and 24 plugged-in ones make 40 candidates for 32 places. The known ones take
    // 16, so Host 00 to Host 15 fit and Host 16 is the first left out. The host GUIDs carry bbbb
    // where the known ones carry aaaa, so no host counts as a known pad that is back.
    std::vector<LauncherPadDevice> hosts(24);
    for (int i = 0; i < 24; ++i) {
        hosts[size_t(i)].instance_id = 100 + i;
        std::snprintf(hosts[size_t(i)].name, sizeof hosts[0].name, "Host %02d", i);
        std::snprintf(hosts[size_t(i)].guid, sizeof hosts[0].guid, "03000000bbbb0000%04x000000000000", i);
    }
    controller_panel_set_host_pads(hosts.data(), 24);
    p.widget = [&] { draw_source_selectables(p.m.get(), 0, kSourceListSeat); };
    const std::string listed = p.frame_alone();
    EXPECT_EQ(count(listed, "Known "), 16u) << listed;
    EXPECT_EQ(count(listed, "(disconnected)"), 16u) << "known pads that are not plugged in\n" << listed;
    EXPECT_TRUE(has(listed, "Host 15")) << listed;
    EXPECT_FALSE(has(listed, "Host 16")) << "32 entries at most\n" << listed;
    EXPECT_LT(listed.find("Known 15"), listed.find("Host 00")) << "known pads first";
}

TEST(ControllerPanel, PlayerFiveSharesPlayerTwosPadTypeSlot) {
    Panel p(8);
    p.m->settings.multitap_on = 1;
    ASSERT_EQ(launcher_model_visible_player_count(p.m.get()), 8);
    // The two entries differ so that the drawn text tells which one was read: 3 shows as NeGcon, 1
    // as Auto. Slot 4 is the decoy.
    p.m->settings.pad_mode[1] = 3;
    p.m->settings.pad_mode[4] = 1;
    // Tabs count from 0, so tab 4 is player 5 and its card is "player4".
    launcher_model_set_player_tab(p.m.get(), 4);
    for (int i = 0; i < 2; ++i) p.frame();
    EXPECT_NE(child("player4"), nullptr);
    EXPECT_TRUE(has(p.frame(), "NeGcon")) << "player 5 reads slot 1, not its own entry";
    p.widget = [&] { pad_mode_combo(p.m.get(), 4, 200.0f, true, true); };
    EXPECT_TRUE(has(p.frame_alone(), "NeGcon"));
    p.widget = [&] { pad_mode_selector(p.m.get(), &p.h.theme, 4, 400.0f); };
    // The selector's buttons are under their index with no text scope. The click must turn slot 1
    // from 3 into 1; slot 4 already held 1, so looking there would prove nothing.
    ASSERT_EQ(p.click_alone("Auto", nullptr, 0), Panel::kClicked);
    EXPECT_EQ(p.m->settings.pad_mode[1], 1) << "and writes it";
    EXPECT_TRUE(has(p.frame(), "Auto"));
}

TEST(ControllerPanel, AKeyboardPlayerWithoutAPadTypeListCannotBeAnalog) {
    Panel p(2);
    // A copy, so that dropping the pad type list does not touch the profile other tests use.
    LauncherSystemProfile profile = kSystemProfilePsx;
    profile.pad_types = nullptr;
    profile.pad_type_count = 0;
    p.m->profile = &profile;
    p.m->settings.input_source[0] = kSourceKeyboard;
    p.m->settings.pad_mode[0] = 1;
    const std::string text = p.frame();
    EXPECT_TRUE(has(text, "D-Pad")) << "a stored 1 reads as D-Pad\n" << text;
    EXPECT_FALSE(has(text, "Analog")) << text;
    p.widget = [&] { pad_mode_selector(p.m.get(), &p.h.theme, 0, 400.0f); };
    const std::string row = p.frame_alone();
    EXPECT_TRUE(has(row, "Analog")) << "listed, but disabled\n" << row;
    // In this fallback row the position is not the stored value: Analog at index 0 stores 1,
    // NeGcon at index 2 stores 3. Index 0 was "Auto" in the row with a pad type list.
    EXPECT_EQ(p.click_alone("Analog", nullptr, 0), Panel::kDisabled);
    EXPECT_EQ(p.m->settings.pad_mode[0], 1);
    ASSERT_EQ(p.click_alone("NeGcon", nullptr, 2), Panel::kClicked);
    EXPECT_EQ(p.m->settings.pad_mode[0], 3);
    // A gamepad player may be Analog.
    p.m->settings.input_source[0] = kSourceGamepad;
    ASSERT_EQ(p.click_alone("Analog", nullptr, 0), Panel::kClicked);
    EXPECT_EQ(p.m->settings.pad_mode[0], 1);
}

// Stands in for the netplay table's callbacks, which receive this object through the untyped user
// pointer. A negative slot means no launch record, and a null own means the table has no name to
// give.
struct FakeNetplay {
    int32_t slot = -1;
    std::vector<OstrelLauncherCLobbyMember> members;
    const char* own = nullptr;
    // Without a record it returns 0 and leaves out untouched. With one it gives the same seat on
    // every call, so asking twice does no harm.
    static int take(void* u, OstrelLauncherCNetplayLaunch* out) {
        auto* f = static_cast<FakeNetplay*>(u);
        if (f->slot < 0) return 0;
        out->valid = 1;
        out->slot = f->slot;
        return 1;
    }
    static int member_count(void* u) { return int(static_cast<FakeNetplay*>(u)->members.size()); }
    // The index is not checked, so callers must stay below member_count().
    static int member_get(void* u, int i, OstrelLauncherCLobbyMember* out) {
        *out = static_cast<FakeNetplay*>(u)->members[size_t(i)];
        return 1;
    }
    static const char* display_name(void* u) { return static_cast<FakeNetplay*>(u)->own; }
};

// A name too long for the field is cut and still ends in a null. The seat may be negative, which
// the guess below has to handle.
OstrelLauncherCLobbyMember member(int seat, const char* name) {
    OstrelLauncherCLobbyMember m{};
    m.seat = seat;
    std::snprintf(m.display_name, sizeof m.display_name, "%s", name);
    return m;
}

TEST(ControllerPanel, TheNetplaySeatNamesPlayerOne) {
    Panel p(2);
    FakeNetplay fake;
    OstrelLauncherCNetplay table{};
    table.user = &fake;
    table.take_launch = &FakeNetplay::take;
    table.member_count = &FakeNetplay::member_count;
    table.member_get = &FakeNetplay::member_get;
    table.display_name = &FakeNetplay::display_name;
    p.m->netplay = &table;
    p.m->netplay_enabled = true;
    char text[64];

    // Seats count from 0, so slot 2 reads as PLAYER 3. Only the first player's heading follows the
    // seat; index 1 keeps its own number.
    fake.slot = 2;
    controller_panel_eyebrow(p.m.get(), 0, text, sizeof text);
    EXPECT_STREQ(text, "PLAYER 3 / NETPLAY");
    controller_panel_eyebrow(p.m.get(), 1, text, sizeof text);
    EXPECT_STREQ(text, "PLAYER 2");

    // Without a launch record: the own name among the members.
    fake.slot = -1;
    // Kim is at index 1 with seat -1, so the index is the answer. Lee is at index 2 with seat 6,
    // so a result of 6 shows that a valid seat wins over the index.
    fake.members = {member(0, "Ann"), member(-1, "Kim"), member(6, "Lee")};
    std::snprintf(p.m->settings.np_display_name, sizeof p.m->settings.np_display_name, "Kim");
    EXPECT_EQ(np_guess_local_seat(p.m.get()), 1) << "a negative seat gives the index";
    std::snprintf(p.m->settings.np_display_name, sizeof p.m->settings.np_display_name, "Lee");
    EXPECT_EQ(np_guess_local_seat(p.m.get()), 6);
    p.m->settings.np_display_name[0] = '\0';
    fake.own = "Lee";
    EXPECT_EQ(np_guess_local_seat(p.m.get()), 6) << "the table's name when the settings have none";
    // A name that matches no member falls back to seat 0.
    fake.own = "Zed";
    EXPECT_EQ(np_guess_local_seat(p.m.get()), 0);
    // The slot of 2 would be the answer if the table were asked. The callbacks cast user and
    // dereference it, so a null one must stop the lookup before any call.
    table.user = nullptr;
    fake.slot = 2;
    EXPECT_EQ(np_guess_local_seat(p.m.get()), 0) << "no context";
    p.m->netplay_enabled = false;
    controller_panel_eyebrow(p.m.get(), 0, text, sizeof text);
    EXPECT_STREQ(text, "PLAYER 1");
}

TEST(ControllerPanel, ATransferPakTitleDrawsNothing) {
    Panel p(2);
    p.m->tpak_title = true;
    // Comparing with the empty string is stricter than searching for a label: not even a heading
    // may appear.
    EXPECT_EQ(p.frame(), "");
    EXPECT_EQ(child("controller"), nullptr);
}

} // namespace
