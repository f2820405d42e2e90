// The lobby browser, the hosting dialogs, the room, its seats and footer in a headless
// ImGui context over the recording fake table; texts are read back through ImGui's log
// and buttons are found by sweeping the mouse.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "fake_mod_provider.h"
#include "headless_lato.h"
#include "launcher/model/launcher_model.h"
#include "launcher/net/moderation_list.h"
#include "launcher/model/system_profiles.h"
#include "launcher/net/udp_ports.h"
#include "launcher_ui/netplay/lobby_browser.h"
#include "launcher_ui/netplay/lobby_host_dialogs.h"
#include "launcher_ui/netplay/lobby_room.h"
#include "launcher_ui/netplay/lobby_room_footer.h"
#include "launcher_ui/netplay/lobby_seats.h"
#include "launcher_ui/screens/main_screen.h"
#include "launcher_ui/netplay/netplay_mode_view.h"
#include "netplay_fake.h"
#include "support/temp_dir.h"

namespace {

using layout_test::drawn_text;
using layout_test::Headless;
using layout_test::Swept;
using netplay_test::FakeNet;
using netplay_test::member;
using netplay_test::model_with;

using layout_test::has;
using layout_test::id_in;

// Time in seconds as the screens see it. Tests move it by hand, so a thirty-second wait costs no
// real time.
double g_now = 1000.0;
double fake_clock() { return g_now; }

// Starts from a zeroed entry and copies at most size - 1 characters, so a long text is cut but
// still ends in a zero. Kind 1 gets four seats, other kinds two.
OstrelLauncherCLobbyEntry lobby(const char* address, const char* name, int kind, int password) {
    OstrelLauncherCLobbyEntry e{};
    std::strncpy(e.address, address, sizeof e.address - 1);
    std::strncpy(e.name, name, sizeof e.name - 1);
    e.players = 1;
    e.max_players = kind == 1 ? 4 : 2;
    e.kind = kind;
    e.has_password = password;
    e.latency_ms = 40;
    return e;
}

// The account id matters as much as the name: blocking in these tests goes by account, as with
// "acct-bob".
OstrelLauncherCOnlinePlayer online(const char* name, const char* account, int self) {
    OstrelLauncherCOnlinePlayer p{};
    std::strncpy(p.display_name, name, sizeof p.display_name - 1);
    std::strncpy(p.account_id, account, sizeof p.account_id - 1);
    p.is_self = self;
    return p;
}

// A UDP port held for the test's lifetime.
struct HeldPort {
    // An fd of -1 means no socket and a port of 0 means nothing is held.
    int fd = -1, port = 0;
    HeldPort() {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        // Takes the first free port from 41777 to 41899, since another process may hold some of
        // them. The return keeps port at the number that was bound.
        for (port = 41777; port < 41900; ++port) {
            a.sin_port = htons(static_cast<uint16_t>(port));
            if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return;
        }
        // Reached when no bind worked, also when the socket could not be made; the test that uses
        // this type checks for 0 and stops.
        port = 0;
    }
    ~HeldPort() {
        if (fd >= 0) ::close(fd);
    }
};

// Base of the fixtures below. Members are destroyed in reverse order, so the model goes before the
// fake service it was built over, and cwd goes before the temporary directory it was given.
struct Lobby : ::testing::Test {
    vdz_test::TempDir dir;
    std::unique_ptr<vdz_test::ScopedCwd> cwd;
    Headless h{ImVec2(1100.0f, 880.0f)};
    FakeNet net;
    std::unique_ptr<LauncherModel> m = model_with(net);
    void SetUp() override {
        // Relative paths such as saves/netplay have to land in this test's own directory.
        cwd = std::make_unique<vdz_test::ScopedCwd>(dir.path());
        // Loading from a fresh directory gives each test an empty moderation list; the tests that
        // count entries or pushes rely on it.
        ostrel_moderation_load(dir.path().c_str());
        netplay_set_ui_clock(fake_clock);
        g_now = 1000.0;
        // These two and the browser's state live outside the fixture, so values left by an earlier
        // test in the same process would otherwise leak into this one.
        g_swap_decline_until = 0.0;
        g_rom_needed_later = 0;
        lobby_browser_reset();
        copy_str(m->settings.np_display_name, sizeof m->settings.np_display_name, "Ada");
        m->np_mode = 2;
        m->np_list_requested = true;
    }
    // Takes the fake clock out again, so that tests outside this fixture do not run on a frozen
    // time.
    void TearDown() override { netplay_set_ui_clock(nullptr); }

    // Two frames by default, because ImGui needs one to measure a new window or popup before it is
    // shown and laid out in its final place.
    void frames(const std::function<void()>& body, int n = 2) {
        for (int i = 0; i < n; ++i) h.frame(body);
    }
    // Sweeps a window of this frame for a button by its id path and presses it.
    Swept press(const char* window, std::initializer_list<const char*> path, const std::function<void()>& body,
                ImVec2 step = ImVec2(12, 6)) {
        // Drawing comes first so that the window exists and its layout has settled before its id
        // and position are used. A window that was never drawn gives Missing, the same answer as a
        // button that is not found.
        frames(body);
        ImGuiWindow* w = ImGui::FindWindowByName(window);
        if (!w) return Swept::Missing;
        return layout_test::sweep_click(
            w, id_in(w, path), [&] { h.frame(body); }, ImVec2(2, 2), step, true);
    }
};

// --- lobby browser

struct Browser : Lobby {
    // Tests change this between frames to cross a layout limit; both body and footer read it.
    float width = 1100.0f;
    void body() {
        ImGui::BeginChild("body", ImVec2(width, 600.0f));
        lobby_browser_view_draw(m.get(), &h.theme, width);
        ImGui::EndChild();
    }
    void footer() {
        const ImVec2 p = ImGui::GetCursorScreenPos();
        // The footer is placed 650 pixels below the cursor, which is why a sweep for its buttons
        // can start far down the window.
        lobby_browser_footer(m.get(), &h.theme, p.x, width, p.y + 650.0f);
        // Drawn in the same frame as the footer, since the automatch button may only raise a flag
        // that these dialogs read.
        draw_automatch_dialogs(m.get(), &h.theme);
    }
};

TEST_F(Browser, SettingsFileLoadsOnceAndAnEmptyValueKeepsTheAddress) {
    std::filesystem::create_directories("saves/netplay");
    // The lines mix a CRLF ending, an empty value, a key in capitals and a space before the equals
    // sign. Neither the empty lobby_url nor LOBBY_URL=x may replace the address set below, and the
    // last line supplies port 7788. The stream is a temporary, so the file is closed before the
    // first frame reads it.
    std::ofstream("saves/netplay/network settings") << "lobby_url=\r\npreferred_ip=10.0.0.5\nLOBBY_URL=x\n"
                                                       "preferred_port =9\npreferred_port=7788\n";
    copy_str(m->np_lobby_url, sizeof m->np_lobby_url, "wss://lobby.example");
    h.frame([&] { body(); });
    EXPECT_STREQ(m->np_lobby_url, "wss://lobby.example");
    EXPECT_STREQ(m->np_preferred_ip, "10.0.0.5");
    EXPECT_STREQ(m->np_host_port, "7788");
    EXPECT_EQ(net.count("browser_switch_a:1"), 1);
    EXPECT_EQ(net.count("browser_switch_b:1"), 1);
    // A second draw must not repeat the two switches counted above, which shows that the file is
    // applied on the first draw alone.
    h.frame([&] { body(); });
    EXPECT_EQ(net.count("browser_switch_a:1"), 1) << "once per run";
}

TEST_F(Browser, LobbyRowsAndPlayersOnlinePanel) {
    net.connected = 1;
    // The first entry has kind 1 and a password, so its row carries both tags; the second has no
    // name and must fall back to "Unnamed lobby".
    net.lobbies = {lobby("lan:10.0.0.2:7777", "Ann's Lobby", 1, 1), lobby("zarn:2", "", 0, 0)};
    net.online = {online("Ada", "acct-ada", 1), online("Bob", "acct-bob", 0)};
    std::string text = drawn_text(h, [&] { body(); });
    EXPECT_TRUE(has(text, "Ann's Lobby  [DOD-Udad] [locked]")) << text;
    EXPECT_TRUE(has(text, "Unnamed lobby"));
    EXPECT_TRUE(has(text, "PLAYERS ONLINE"));
    EXPECT_TRUE(has(text, "(you)"));
    EXPECT_NE(layout_test::child("netplay_online"), nullptr);
    // The panel's limit is tested on both sides: gone at 879, back at 880.
    width = 879.0f;
    text = drawn_text(h, [&] { body(); });
    EXPECT_FALSE(has(text, "PLAYERS ONLINE")) << "narrower than 880 hides the panel";
    width = 880.0f;
    EXPECT_TRUE(has(drawn_text(h, [&] { body(); }), "PLAYERS ONLINE"));
    // No lobby name holds "Bob", so once he is blocked the text can be absent only if the online
    // panel leaves him out.
    ASSERT_EQ(ostrel_moderation_set("acct-bob", "Bob", MODERATION_BLOCKED), 0);
    EXPECT_FALSE(has(drawn_text(h, [&] { body(); }), "Bob")) << "blocked players are left out";
}

TEST_F(Browser, ConnectingTurnsIntoUnreachable) {
    // The last three bytes are the UTF-8 ellipsis; the status is compared as a whole string, so
    // they have to match too.
    copy_str(m->np_status, sizeof m->np_status, "Connecting to lobby server\xE2\x80\xA6");
    net.connecting = 1;
    h.frame([&] { body(); });
    EXPECT_STREQ(m->np_status, "Connecting to lobby server\xE2\x80\xA6");
    // The attempt ends without connected having been set, which the browser takes as a failure and
    // replaces the waiting text.
    net.connecting = 0;
    h.frame([&] { body(); });
    EXPECT_STREQ(m->np_status, "Could not reach lobby server.");
}

TEST_F(Browser, BlockedListPushedOncePerConnectionAndOnChange) {
    ASSERT_EQ(ostrel_moderation_set("acct-x", "X", MODERATION_BLOCKED), 0);
    net.connected = 1;
    // Three frames but one push: the list goes out when the connection appears, not on every draw.
    frames([&] { body(); }, 3);
    ASSERT_EQ(net.blocked_lists.size(), 1u);
    EXPECT_EQ(net.blocked_lists[0], "acct-x");
    ASSERT_EQ(ostrel_moderation_set("acct-y", "Y", MODERATION_BLOCKED), 0);
    frames([&] { body(); }, 2);
    ASSERT_EQ(net.blocked_lists.size(), 2u) << "again when the text changes";
    net.connected = 0;
    // One frame has to be drawn while disconnected, or the browser would not see the drop. The
    // list's text is unchanged here, so the third push comes from the reconnection alone.
    h.frame([&] { body(); });
    net.connected = 1;
    frames([&] { body(); }, 2);
    EXPECT_EQ(net.blocked_lists.size(), 3u) << "again after a reconnection";
}

TEST_F(Browser, NarrowFooterIsAnActionsMenu) {
    // 707 is the widest footer that still folds into the menu; at 708 the Actions button must be
    // gone.
    width = 707.0f;
    frames([&] { footer(); });
    ImGuiWindow* w = ImGui::FindWindowByName("t");
    // The sweep starts 600 pixels down, just above the footer, to save the frames that the empty
    // area would cost.
    EXPECT_EQ(layout_test::sweep_click(
                  w, id_in(w, {"Actions##np_footer"}), [&] { h.frame([&] { footer(); }); }, ImVec2(2, 600),
                  ImVec2(20, 10)),
              Swept::Clicked);
    width = 708.0f;
    EXPECT_EQ(press("t", {"Actions##np_footer"}, [&] { footer(); }, ImVec2(20, 10)), Swept::Missing);
}

TEST_F(Browser, AutomatchJoinsASingleQueueAndListsSeveral) {
    OstrelLauncherCAutomatchQueue q{};
    std::strcpy(q.id, "ranked");
    // With a single queue there is nothing to choose, so the button joins at once and the dialog's
    // flag stays false.
    net.queues = {q};
    ASSERT_EQ(press("t", {"##np_automatch"}, [&] { footer(); }, ImVec2(20, 10)), Swept::Clicked);
    ASSERT_EQ(net.joined_queues.size(), 1u);
    EXPECT_EQ(net.joined_queues[0], "");
    EXPECT_FALSE(m->np_automatch_open);
    // The same queue is added twice on purpose: the number of entries, not their ids, decides that
    // the list opens. Opening it joins nothing, so joined_queues keeps its one entry.
    net.queues.push_back(q);
    ASSERT_EQ(press("t", {"##np_automatch"}, [&] { footer(); }, ImVec2(20, 10)), Swept::Clicked);
    EXPECT_TRUE(m->np_automatch_open);
    EXPECT_EQ(net.joined_queues.size(), 1u);
}

// Written by the lambda put into the service table. That lambda captures nothing, so it needs a
// variable at file scope; -1 means that no answer came.
int g_answer = -1;

TEST_F(Browser, MatchFoundOpensOncePerOffer) {
    net.t.automatch_answer = [](void*, int accept) { g_answer = accept; };
    // The footer is left out, so the modal can open only through automatch_state and not through a
    // button.
    const auto dialogs = [&] { draw_automatch_dialogs(m.get(), &h.theme); };
    const auto shown = [] {
        const ImGuiWindow* w = ImGui::FindWindowByName("Match found");
        // ImGui keeps a window's record after it closes, so finding it is not enough; Active tells
        // whether it was drawn in the latest frame.
        return w && w->Active;
    };
    frames(dialogs);
    EXPECT_FALSE(shown());
    net.automatch_state = 2;
    frames(dialogs);
    EXPECT_TRUE(m->np_match_found_shown);
    EXPECT_TRUE(shown());
    // Reset just before the click, so that the 1 checked below can come from this press alone.
    g_answer = -1;
    ASSERT_EQ(press("Match found", {"Accept"}, dialogs), Swept::Clicked);
    EXPECT_EQ(g_answer, 1);
    // State 0 ends the offer and clears np_match_found_shown. That flag keeps one offer from
    // opening the modal again, so it must drop before the next offer can show.
    net.automatch_state = 0;
    frames(dialogs);
    EXPECT_FALSE(m->np_match_found_shown) << "re-armed";
    EXPECT_FALSE(shown());
    // State 3 opens the modal just as state 2 did.
    net.automatch_state = 3;
    frames(dialogs);
    EXPECT_TRUE(shown()) << "the next offer opens it again";
}

// --- Host Lobby

struct Host : Lobby {
    void SetUp() override {
        // The base runs first, as it resets the shared state and the clock; the dialog is opened
        // on top of that.
        Lobby::SetUp();
        m->np_host_lobby_open = true;
        copy_str(m->np_host_ip, sizeof m->np_host_ip, "127.0.0.1");
        m->disc_count = 0;
    }
    void draw() { draw_host_lobby_dialog(m.get(), &h.theme); }
    Swept create() { return press("Host Lobby", {"Create Lobby"}, [&] { draw(); }); }
};

TEST_F(Host, PortTextsAndAddressGateCreateLobby) {
    // The disc check must pass before the loop, so that a Disabled button can be blamed on the
    // address or the port.
    ASSERT_TRUE(launcher_model_netplay_disc_ok(m.get()));
    net.create_result = 1; // refused: the dialog stays open for the next case
    // The port must be all digits and within 1 to 65535: "7777a", "0", "65536" and an empty text
    // are refused, while the leading zero in "07777" is accepted. An address still being detected
    // also blocks the button.
    struct Case {
        const char* ip;
        const char* port;
        Swept expected;
    } cases[] = {{"127.0.0.1", "7777a", Swept::Disabled}, {"127.0.0.1", "0", Swept::Disabled},
                 {"127.0.0.1", "65536", Swept::Disabled}, {"127.0.0.1", "", Swept::Disabled},
                 {"Detecting...", "7777", Swept::Disabled}, {"127.0.0.1", "07777", Swept::Clicked}};
    for (const Case& c : cases) {
        copy_str(m->np_host_ip, sizeof m->np_host_ip, c.ip);
        copy_str(m->np_host_port, sizeof m->np_host_port, c.port);
        m->np_host_lan_only = false;
        EXPECT_EQ(create(), c.expected) << c.ip << " " << c.port;
    }
    // Of all the cases only the last one gets as far as the service, so this message comes from
    // its refusal.
    EXPECT_EQ(std::string(host_lobby_error()), "Could not create lobby.");
}

TEST_F(Host, BusyPortRefusesALanRoomAndMovesAnOnlineOne) {
    HeldPort held;
    ASSERT_GT(held.port, 0);
    const std::string port = std::to_string(held.port);
    m->np_host_lan_only = true;
    copy_str(m->np_host_port, sizeof m->np_host_port, port.c_str());
    // The button is enabled although the port is taken: the port is tried when the button is
    // pressed, not while the dialog is drawn.
    ASSERT_EQ(create(), Swept::Clicked);
    EXPECT_EQ(std::string(host_lobby_error()),
              "Port " + port + " is already in use. Choose a different port for this LAN lobby.");
    // The LAN room is refused before the service is called, and the dialog stays open so that
    // another port can be typed.
    EXPECT_EQ(net.count("create_lobby"), 0);
    EXPECT_TRUE(m->np_host_lobby_open);

    // The same busy port is no obstacle to an online room, which moves to a higher free port. The
    // endpoint sent and the text field must then agree on the new number.
    m->np_host_lan_only = false;
    ASSERT_EQ(create(), Swept::Clicked);
    ASSERT_EQ(net.count("create_lobby"), 1);
    const int moved = launcher_endpoint_port(net.created_endpoint.c_str());
    EXPECT_GT(moved, held.port);
    EXPECT_EQ(std::string(m->np_host_port), std::to_string(moved)) << "the field shows the port used";
    EXPECT_EQ(net.created_endpoint, "127.0.0.1:" + std::to_string(moved));
    EXPECT_EQ(net.created_name, "Netplay Lobby") << "an empty name";
    EXPECT_FALSE(m->np_host_lobby_open);
    // A successful creation also clears the message left by the LAN attempt above.
    EXPECT_EQ(std::string(host_lobby_error()), "");
}

// (ImGui ends its text log at a popup's End, so the modal's notes are not read back here.)
TEST_F(Host, LinkLobbyTypeSetsFourPlayersAndLocksTheCount) {
    net.link = 1;
    net.link_mode = 1;
    // Eight possible players leave the count open to choice, so a Disabled field can come only
    // from the link lobby type.
    m->player_count_max = 8;
    EXPECT_EQ(press("Host Lobby", {"##host_max_players"}, [&] { draw(); }), Swept::Disabled);
    EXPECT_EQ(m->np_host_max_players, 4);
    // With the link feature still on but the other type chosen, drawing the dialog puts the count
    // back to two.
    net.link_mode = 0;
    frames([&] { draw(); });
    EXPECT_EQ(m->np_host_max_players, 2);
    net.link = 0;
    EXPECT_EQ(press("Host Lobby", {"##host_max_players"}, [&] { draw(); }), Swept::Clicked)
        << "eight seats and no lobby types: the count is open";
}

TEST_F(Host, JoinDirectNeedsAValidPortAndStoresTheEndpoint) {
    // The fixture opens the hosting dialog; it is closed here so that Join Direct is the one modal
    // on screen.
    m->np_host_lobby_open = false;
    m->np_join_direct_open = true;
    const auto draw_direct = [&] { draw_join_direct_dialog(m.get(), &h.theme); };
    copy_str(m->np_direct_ip, sizeof m->np_direct_ip, "10.0.0.9");
    // The same port texts that block hosting block a direct join.
    for (const char* bad : {"7777a", "0", "65536", ""}) {
        copy_str(m->np_direct_port, sizeof m->np_direct_port, bad);
        EXPECT_EQ(press("Join Direct", {"Join Direct"}, draw_direct), Swept::Disabled) << bad;
    }
    copy_str(m->np_direct_port, sizeof m->np_direct_port, "07777");
    // A join result of -3 becomes the "No response" status. The dialog stays open, which lets the
    // second press below try again.
    net.join_result = -3;
    ASSERT_EQ(press("Join Direct", {"Join Direct"}, draw_direct), Swept::Clicked);
    EXPECT_TRUE(has(m->np_status, "No response from that IP:port."));
    // The service gets the typed endpoint behind a "lan:" prefix, with the port text kept as it
    // was typed, zero included. np_lan_endpoint stores it without the prefix.
    EXPECT_EQ(std::string(net.joined.address), "lan:10.0.0.9:07777");
    net.join_result = 0;
    ASSERT_EQ(press("Join Direct", {"Join Direct"}, draw_direct), Swept::Clicked);
    EXPECT_TRUE(m->np_joined_lan);
    EXPECT_STREQ(m->np_lan_endpoint, "10.0.0.9:07777");
    EXPECT_FALSE(m->np_join_direct_open);
}

// --- room, seats, footer

struct Room : Lobby {
    float width = 1100.0f;
    void SetUp() override {
        Lobby::SetUp();
        net.in_lobby = 1;
        net.room_seats = 2;
        m->view = kViewLobbyRoom;
        m->rom_loaded = true; // this player can launch: no "Game ROM needed"
        copy_str(m->rom_size_text, sizeof m->rom_size_text, "1.0 MB");
    }
    void body() {
        // A scrollbar would take width away from the columns, and the layout test compares their
        // widths exactly.
        ImGui::BeginChild("body", ImVec2(width, 600.0f), false, ImGuiWindowFlags_NoScrollbar);
        draw_lobby(m.get(), &h.theme);
        ImGui::EndChild();
    }
    // Ada sits in seat 0 as host and Bob in seat 1; the argument picks which of them is the local
    // player. The member list is replaced as a whole, so calling this again undoes a test's
    // earlier edits to it.
    void host_and_guest(bool local_host) {
        auto a = member(0, "Ada");
        a.is_host = 1;
        a.is_local = local_host;
        a.latency_ms = 5;
        auto b = member(1, "Bob");
        b.is_local = !local_host;
        b.latency_ms = 119;
        net.members = {a, b};
        net.host = local_host;
    }
};

TEST_F(Room, ColumnsStackBelow920) {
    host_and_guest(true);
    // At 919 the side column drops below the seats and takes the full width. At 920 it keeps 380
    // and the seats get 920 - 400 = 520, which leaves a gap of 20.
    for (float w : {919.0f, 920.0f}) {
        width = w;
        frames([&] { body(); });
        ImGuiWindow* seats = layout_test::child("lobby_seats");
        ImGuiWindow* side = layout_test::child("lobby_side");
        ASSERT_TRUE(seats && side);
        if (w < 920.0f) {
            EXPECT_GT(side->Pos.y, seats->Pos.y + 10.0f) << "stacked";
            EXPECT_FLOAT_EQ(side->Size.x, w);
        } else {
            EXPECT_FLOAT_EQ(side->Pos.y, seats->Pos.y) << "side by side";
            EXPECT_FLOAT_EQ(side->Size.x, 380.0f);
            EXPECT_FLOAT_EQ(seats->Size.x, w - 400.0f);
        }
    }
}

TEST_F(Room, KeepMySeatDeclinesRequestsForThirtySeconds) {
    host_and_guest(false);
    net.swap_incoming = 1;
    net.swap_name = "Ada";
    net.swap_seat = 0;
    // Keeping the seat answers this request with 0 and starts the declining period at time 1000,
    // so it ends at 1030.
    ASSERT_EQ(press("Swap seats?", {"Keep my seat"}, [&] { body(); }), Swept::Clicked);
    ASSERT_EQ(net.swap_answers.size(), 1u);
    EXPECT_EQ(net.swap_answers[0], 0);
    // The note shows the whole seconds left plus one: at 1000.5 there are 29.5 left, shown as 30,
    // and at 1013 there are 17 left, shown as 18.
    g_now += 0.5;
    EXPECT_TRUE(has(drawn_text(h, [&] { body(); }), "Declining seat requests for another 30 s."));
    g_now += 12.5;
    // A new request during the period must be answered without asking, which adds the second entry
    // to swap_answers.
    net.swap_incoming = 1;
    const std::string text = drawn_text(h, [&] { body(); });
    EXPECT_TRUE(has(text, "Declining seat requests for another 18 s.")) << text;
    EXPECT_EQ(net.swap_answers.size(), 2u) << "declined at once";
    const ImGuiWindow* swap = ImGui::FindWindowByName("Swap seats?");
    EXPECT_TRUE(!swap || !swap->Active) << "no dialog while declining";
    // Now 1031, one second past the end. The request waits for the player again, so the number of
    // answers stays at two and the note is gone.
    g_now += 18.0;
    net.swap_incoming = 1;
    frames([&] { body(); });
    EXPECT_EQ(net.swap_answers.size(), 2u) << "after 30 s the dialog asks again";
    EXPECT_FALSE(has(drawn_text(h, [&] { body(); }), "Declining seat requests"));
}

TEST_F(Room, GuestFollowsTheServiceHostKeepsItsEdits) {
    host_and_guest(false);
    m->np_room_settings_open = true;
    // 9 lies inside the range and arrives unchanged, which shows that a guest copies the service's
    // delay.
    net.delay = 9;
    frames([&] { body(); });
    EXPECT_EQ(m->np_input_delay, 9);
    net.delay = 25;
    h.frame([&] { body(); });
    EXPECT_EQ(m->np_input_delay, 20) << "clamped into 2..20 every frame";
    // Prediction has its own upper limit, so 30 becomes 16 and not 20.
    net.prediction = 30;
    h.frame([&] { body(); });
    EXPECT_EQ(m->np_input_prediction, 16);

    host_and_guest(true);
    // Clears the mark that the settings were already read; without this the host would not take
    // the service's value of 1 in the next frame.
    g_match_settings_synced = 0;
    net.delay = 1;
    h.frame([&] { body(); });
    EXPECT_EQ(m->np_input_delay, 2) << "first read, clamped";
    // The edit and the service now differ. A guest would end up at 5, but the host has done its
    // one read and keeps 12.
    m->np_input_delay = 12;
    net.delay = 5;
    frames([&] { body(); });
    EXPECT_EQ(m->np_input_delay, 12) << "the host's own edit stays";
}

TEST_F(Room, SeatRowsLatencyAndLinkNote) {
    host_and_guest(true);
    const std::string text = drawn_text(h, [&] { body(); });
    EXPECT_TRUE(has(text, "119 ms"));
    // The search works because "119 ms" does not contain "5 ms"; a match could only come from the
    // local player's own figure.
    EXPECT_FALSE(has(text, "5 ms")) << "the local player's latency is never shown";
    EXPECT_TRUE(has(text, "2 / 2 seated"));
    net.room_seats = 4;
    net.link_mode = 1;
    EXPECT_TRUE(has(drawn_text(h, [&] { body(); }), "Console B is empty"));
    // One player in seat 3 is enough to end the note, although seat 2 is still free.
    auto d = member(3, "Dee");
    net.members.push_back(d);
    EXPECT_FALSE(has(drawn_text(h, [&] { body(); }), "Console B is empty"));
}

// Tests the seat rules by calling them directly, with no frames and no mouse. The tables point
// into snap and ctx points at both, so all three have to stay in place together.
struct Seats : Room {
    LobbySnapshot snap{};
    LobbySeatTable tables[2]{};
    LobbySeatContext ctx{};
    // Copies the service's state into snap and then wires the tables and the context to it. Call
    // it again after members or seat counts change, or the rules will judge the old room.
    void build() {
        np_lobby_snapshot(m.get(), &net.t, &snap);
        tables[0] = {snap.players, snap.player_occupied, snap.seats, 0, 0, "P"};
        // The spectator table starts at spectator_base, so a row turns into a seat number by
        // adding the base: row 1 with base 8 is seat 9, labelled S2.
        tables[1] = {snap.spectators, snap.spectator_occupied, snap.spectator_seats, snap.spectator_base, 1, "S"};
        // The spectator table counts only when the room has spectator seats; otherwise the context
        // offers one table.
        ctx = {m.get(), &h.theme, &net.t, &snap, tables, snap.spectator_seats > 0 ? 2 : 1, 16.0f};
    }
};

TEST_F(Seats, GuestDragsOnlyHisOwnRow) {
    host_and_guest(false);
    net.spectators_allowed = 1;
    net.max_spectators = 2;
    net.spectator_base = 8;
    build();
    EXPECT_FALSE(lobby_seat_draggable(&ctx, 0, 0)) << "the host's row";
    EXPECT_TRUE(lobby_seat_draggable(&ctx, 0, 1)) << "his own row";
    // The arguments after the context are the seat dragged, the target table and the target row.
    lobby_seat_drop(&ctx, 0, 1, 0); // the host's row dropped by a guest
    EXPECT_TRUE(net.moves.empty());
    EXPECT_TRUE(net.moves_self.empty());
    lobby_seat_drop(&ctx, 1, 1, 1); // own row onto the empty S2
    ASSERT_EQ(net.moves_self.size(), 1u);
    EXPECT_EQ(net.moves_self[0], 9) << "spectator base plus the row";
    // A refused move names its target by label, and labels count from one, so row 0 of the
    // spectator table reads "S1".
    net.move_self_result = 1;
    lobby_seat_drop(&ctx, 1, 1, 0);
    EXPECT_STREQ(m->np_status, "Could not move to S1 (seat refused by the host).");
    // Functions in the service table may be null. With neither a move nor a swap on offer a drag
    // could achieve nothing, so even the player's own row is locked.
    net.t.seat_move_self = nullptr;
    net.t.seat_swap_request = nullptr;
    build();
    EXPECT_FALSE(lobby_seat_draggable(&ctx, 0, 1)) << "neither moving nor swapping offered";
}

TEST_F(Seats, SpectatorOntoTheHostsRowNeedsTheRoomsConsent) {
    auto a = member(0, "Ada");
    a.is_host = 1;
    // The local player is a spectator in seat 8. A swap with seat 0 would put the host among the
    // spectators, which is what the room has to allow.
    auto s = member(8, "Sam");
    s.spectator = 1;
    s.is_local = 1;
    net.members = {a, s};
    net.spectators_allowed = 1;
    net.max_spectators = 2;
    net.spectator_base = 8;
    build();
    lobby_seat_drop(&ctx, 8, 0, 0);
    EXPECT_STREQ(m->np_status, "This room cannot run the match with the host in the spectator table.");
    EXPECT_TRUE(net.swap_requests.empty());
    // No new build is needed: the permission is looked up at the moment of the drop.
    net.may_spectate = 1;
    lobby_seat_drop(&ctx, 8, 0, 0);
    ASSERT_EQ(net.swap_requests.size(), 1u);
    // The row is occupied, so the drop asks its holder for a swap and names the holder's seat, 0,
    // instead of moving at once.
    EXPECT_EQ(net.swap_requests[0], 0);
}

TEST_F(Seats, HostMovesOthersAndReportsARefusal) {
    host_and_guest(true);
    build();
    EXPECT_TRUE(lobby_seat_draggable(&ctx, 0, 1));
    // The fake records the move and then refuses it, so both the call and the message can be
    // checked.
    net.move_result = 1;
    auto c = member(2, "Cy");
    net.room_seats = 3;
    net.members.push_back(c);
    // The third seat was added after the first build, so the tables must be rebuilt before row 2
    // can be a target.
    build();
    lobby_seat_drop(&ctx, 1, 0, 2);
    ASSERT_EQ(net.moves.size(), 1u);
    EXPECT_STREQ(m->np_status, "Could not move Bob to P3.");
}

TEST_F(Room, TypedFramesAreClampedAndSent) {
    host_and_guest(true);
    m->np_room_settings_open = true;
    // Delay, prediction and rollback are all set to manual use, so that both number fields can be
    // typed into.
    m->np_manual_delay = m->np_manual_prediction = true;
    m->np_rollback = true;
    g_match_settings_synced = 0;
    frames([&] { body(); });
    ImGuiWindow* w = ImGui::FindWindowByName("Lobby Settings");
    ASSERT_NE(w, nullptr);
    ImGuiIO& io = ImGui::GetIO();
    const auto type = [&](const char* field, const char* text) {
        // The field's text box answers to the field's own id; a click selects its text.
        EXPECT_EQ(layout_test::sweep_click(
                      w, ImHashStr(field, 0, w->ID), [&] { h.frame([&] { body(); }); }, ImVec2(2, 2), ImVec2(6, 4)),
                  Swept::Clicked)
            << field;
        // The characters are queued and reach the field in the next frame, where they replace the
        // text that the click selected.
        io.AddInputCharactersUTF8(text);
        h.frame([&] { body(); });
        // Taking the focus away ends the edit, and the frame after it lets the screen pick up the
        // finished value. Checking before that frame would see the old number.
        ImGui::ClearActiveID();
        h.frame([&] { body(); });
    };
    type("##lobby_input_delay", "1");
    EXPECT_EQ(m->np_input_delay, 2);
    ASSERT_FALSE(net.delays_set.empty());
    // The service gets the clamped number and not the typed one: 1 goes out as 2, 25 as 20, and
    // the prediction of 30 as 16.
    EXPECT_EQ(net.delays_set.back(), 2);
    type("##lobby_input_delay", "25");
    EXPECT_EQ(m->np_input_delay, 20);
    EXPECT_EQ(net.delays_set.back(), 20);
    type("##lobby_input_prediction", "30");
    EXPECT_EQ(m->np_input_prediction, 16);
    ASSERT_FALSE(net.predictions_set.empty());
    EXPECT_EQ(net.predictions_set.back(), 16);
}

TEST_F(Room, ModFilesDialogReopensOnlyForANewFile) {
    mods_test::FakeMods mods;
    // The package and feature ids must equal those in the offer below, since that is how the room
    // finds which files the offer still needs.
    mods.add_feature("pkg", "feat").resources = {mods_test::resource("r1", "Disc of game A", "")};
    m->mod_provider = &mods.table;
    OstrelLauncherCLobbyModOffer offer{};
    std::strcpy(offer.package_id, "pkg");
    std::strcpy(offer.name, "Crossover");
    std::strcpy(offer.features, "feat");
    offer.installed = 1;
    net.offers = {offer};
    host_and_guest(false);
    const auto open = [] {
        const ImGuiWindow* w = ImGui::FindWindowByName("Mod files needed");
        return w && w->Active;
    };
    frames([&] { body(); });
    EXPECT_TRUE(open());
    // "Later" remembers the files listed at that moment, so drawing the same list again does not
    // bring the dialog back.
    ASSERT_EQ(press("Mod files needed", {"Later"}, [&] { body(); }), Swept::Clicked);
    frames([&] { body(); });
    EXPECT_FALSE(open()) << "the same list stays closed";
    // r2 was not on the remembered list, and one unknown file is enough to ask again.
    mods.features[0].resources.push_back(mods_test::resource("r2", "Disc of game B", ""));
    frames([&] { body(); });
    EXPECT_TRUE(open()) << "a new file reopens it";
    ASSERT_EQ(press("Mod files needed", {"Later"}, [&] { body(); }), Swept::Clicked);
    mods.features[0].resources[0].satisfied = 1; // one chosen: the list shrinks
    frames([&] { body(); });
    EXPECT_FALSE(open());
}

// Holds the last value sent by the stub for guest memory cards; -1 means that none was sent.
int g_guest_cards = -1;

TEST_F(Room, MemoryCardToggleOnlyOnTheSecondPlayerSeat) {
    m->profile = launcher_system_profile_named("PLAYSTATION");
    ASSERT_TRUE(lm_serves_psx(m.get()));
    g_rom_needed_later = 1; // the PS1 profile wants a verified disc: keep "Game ROM needed" closed
    net.t.set_memcard_offer = [](void*, int, int) {};
    net.t.set_guest_memcards_allowed = [](void*, int on) { g_guest_cards = on; };
    host_and_guest(true);
    // The guest has a card and offers it already, so the toggle starts in the on position.
    net.members[1].can_bring_card = net.members[1].has_slot1_card = net.members[1].offers_card = 1;
    auto s = member(8, "Sam");
    s.spectator = 1;
    net.members.push_back(s);
    net.spectators_allowed = 1;
    net.max_spectators = 2;
    net.spectator_base = 8;
    frames([&] { body(); });
    // Rebuilds the toggle's id the way ImGui nests ids: window, then table, then row, then label.
    // The row's part is the seat number, so the first spectator is 8 and not 0.
    const auto toggle_in = [&](const char* table_id, int seat) {
        ImGuiWindow* seats = layout_test::child("lobby_seats");
        const ImGuiID table = ImHashStr(table_id, 0, seats->ID);
        const ImGuiID row = ImHashData(&seat, sizeof seat, table);
        return layout_test::sweep_click(seats, ImHashStr("##p2_memcard", 0, row), [&] { h.frame([&] { body(); }); },
                                        ImVec2(2, 2), ImVec2(6, 4));
    };
    EXPECT_EQ(toggle_in("lobby_players", 0), Swept::Missing) << "P1";
    EXPECT_EQ(toggle_in("lobby_spectators", 8), Swept::Missing) << "S1";
    g_guest_cards = -1;
    ASSERT_EQ(toggle_in("lobby_players", 1), Swept::Clicked) << "P2";
    // The offer was on, so one click sends 0.
    EXPECT_EQ(g_guest_cards, 0) << "the host turns the offered card off";
}

TEST_F(Room, MatchStartChoosesDelayAndWindow) {
    // The window is the delay plus four: 7 gives 11 and 10 gives 14. A latency of 600 ends at a
    // delay of 20, the same upper limit as in the settings. With rollback off no window is sent.
    struct Case {
        int latency;
        bool rollback, manual_delay;
        int delay, window; // -1: not sent
    } cases[] = {{119, true, false, 7, 11}, {200, true, false, 10, 14}, {100, false, false, 7, -1},
                 {600, false, false, 20, -1}};
    for (const Case& c : cases) {
        // Sets the members up afresh, so that the latencies written by one case do not reach the
        // next.
        host_and_guest(true);
        net.members[1].latency_ms = c.latency;
        net.members[0].latency_ms = 900; // the host's own figure is left out
        // Emptied for each case, so a size of 1 below means that the value was sent once per
        // start.
        net.delays_set.clear();
        net.predictions_set.clear();
        m->np_rollback = c.rollback;
        m->np_manual_delay = c.manual_delay;
        np_start_match(m.get());
        ASSERT_EQ(net.delays_set.size(), 1u);
        EXPECT_EQ(net.delays_set[0], c.delay) << c.latency;
        if (c.window < 0) EXPECT_TRUE(net.predictions_set.empty());
        else {
            ASSERT_EQ(net.predictions_set.size(), 1u);
            EXPECT_EQ(net.predictions_set[0], c.window) << c.latency;
        }
        EXPECT_STREQ(m->np_status, "Starting match\xE2\x80\xA6");
    }
    net.predictions_set.clear();
    m->np_rollback = true;
    // A manual delay is used as it stands in place of one worked out from latency, and the window
    // still follows it: 2 + 4 = 6.
    m->np_manual_delay = true;
    m->np_input_delay = 2;
    np_start_match(m.get());
    ASSERT_EQ(net.predictions_set.size(), 1u);
    EXPECT_EQ(net.predictions_set[0], 6);
    // When the service refuses the start, the status explains it and the player stays in the room.
    net.start_result = 1;
    np_start_match(m.get());
    EXPECT_STREQ(m->np_status, "Could not start lobby (need at least two players, or server rejected start).");
    EXPECT_TRUE(net.in_lobby);
}

TEST_F(Room, PlayWaitsForASecondPlayer) {
    host_and_guest(true);
    // Takes Bob out, which leaves the host alone.
    net.members.pop_back();
    const auto footer = [&] {
        const ImVec2 p = ImGui::GetCursorScreenPos();
        lobby_room_footer(m.get(), &h.theme, p.x, 1000.0f, p.y + 600.0f);
    };
    // The button is found but disabled, and the count below confirms that clicking it starts
    // nothing.
    EXPECT_EQ(press("t", {"##lobby_play"}, footer, ImVec2(20, 10)), Swept::Disabled);
    EXPECT_EQ(net.count("start_match"), 0);
    host_and_guest(true);
    EXPECT_EQ(press("t", {"##lobby_play"}, footer, ImVec2(20, 10)), Swept::Clicked);
    EXPECT_EQ(net.count("start_match"), 1);
    ASSERT_EQ(press("t", {"Leave Lobby"}, footer, ImVec2(20, 10)), Swept::Clicked);
    EXPECT_EQ(net.count("leave_lobby"), 1);
    // Leaving does more than tell the service: it also returns the view to the lobby list.
    EXPECT_EQ(m->view, kViewNetplayLobbies);
}

// --- moderation and reports

// The rows drawn are read from the table itself: ImGui ends its text log at a popup's End.
TEST_F(Lobby, RemovingAnEntryStopsThatFramesTable) {
    // One blocked and two ignored players: both levels share one table, so three rows are
    // expected.
    ASSERT_EQ(ostrel_moderation_set("a1", "Ann", MODERATION_BLOCKED), 0);
    ASSERT_EQ(ostrel_moderation_set("b2", "Bob", MODERATION_IGNORED), 0);
    ASSERT_EQ(ostrel_moderation_set("c3", "Cy", MODERATION_IGNORED), 0);
    m->np_moderation_window = true;
    const auto draw = [&] { draw_moderation_dialog(m.get(), &h.theme); };
    frames(draw);
    ImGuiWindow* w = ImGui::FindWindowByName("Ignored & Blocked");
    ASSERT_NE(w, nullptr);
    // ImGui makes a table's id by hashing its label with the window's id as the seed; the same sum
    // finds the table from outside.
    ImGuiTable* table = ImGui::TableFindByID(ImHashStr("##mod_list", 0, w->ID));
    ASSERT_NE(table, nullptr);
    // CurrentRow counts from zero, so the last of three rows is 2.
    EXPECT_EQ(table->CurrentRow, 2) << "three rows";
    // The first button met from the top in the last column is the first row's "Remove".
    bool clicked = false;
    ImGuiIO& io = ImGui::GetIO();
    // Scans the right-hand 90 pixels from top to bottom and stops after the first click, so
    // exactly one entry is removed.
    for (float y = w->Pos.y; y < w->Pos.y + w->Size.y && !clicked; y += 3)
        for (float x = w->Pos.x + w->Size.x - 90; x < w->Pos.x + w->Size.x && !clicked; x += 10) {
            io.MousePos = ImVec2(x, y);
            h.frame(draw);
            // An id of 0 means that no item lies under the mouse at this point.
            if (GImGui->HoveredId == 0) continue;
            // An ImGui button fires on release, so the press and the release each need a frame of
            // their own.
            io.MouseDown[0] = true;
            h.frame(draw);
            io.MouseDown[0] = false;
            h.frame(draw);
            clicked = true;
        }
    // Moves the mouse away so that the next frame cannot touch the row that has moved up into its
    // place.
    io.MousePos = ImVec2(-1, -1);
    ASSERT_TRUE(clicked);
    EXPECT_EQ(ostrel_moderation_count(), 2);
    EXPECT_EQ(ostrel_moderation_level("a1"), MODERATION_NONE);
    // Removing an entry shifts the ones after it, so the loop must stop there and not go on with
    // old positions. The frame of the click thus ends at row 0.
    EXPECT_EQ(table->CurrentRow, 0) << "the table stopped after the removed row";
    h.frame(draw);
    EXPECT_EQ(table->CurrentRow, 1) << "the next frame shows the two left";
}

TEST_F(Lobby, ReportUsesTheFirstReasonForAStoredNine) {
    m->np_report_open = true;
    copy_str(m->np_report_message, sizeof m->np_report_message, "msg-9");
    copy_str(m->np_report_name, sizeof m->np_report_name, "Bob");
    // 9 lies outside the list of reasons; drawing the dialog puts it back to 0 before anything can
    // be sent.
    m->np_report_reason = 9;
    const auto draw = [&] { draw_netplay_report_modal(m.get(), &h.theme); };
    h.frame(draw);
    EXPECT_EQ(m->np_report_reason, 0) << "shown and sent as the first reason";
    // A failed report keeps the dialog open with its error, so the player can press the button
    // again.
    net.report_result = 1;
    ASSERT_EQ(press("Report Message", {"Send Report"}, draw), Swept::Clicked);
    EXPECT_STREQ(m->np_report_error, "Could not send the report. Are you still connected?");
    EXPECT_TRUE(m->np_report_open);
    net.report_result = 0;
    ASSERT_EQ(press("Report Message", {"Send Report"}, draw), Swept::Clicked);
    // The fake records the refused attempt too, so the one that succeeded is entry 1.
    ASSERT_EQ(net.reports.size(), 2u);
    EXPECT_EQ(net.reports[1], "msg-9|harassment|");
    EXPECT_FALSE(m->np_report_open);
    EXPECT_STREQ(m->np_status, "Report sent to the moderation queue.");
}

} // namespace
