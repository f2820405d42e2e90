// The netplay actions, the lobby snapshot and the network settings file over the recording
// fake table.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/net/lobby_snapshot.h"
#include "launcher/net/network_settings.h"
#include "launcher/net/udp_ports.h"
#include "launcher_ui/netplay/lobby_footer_actions.h"
#include "launcher_ui/netplay/netplay_actions.h"
#include "netplay_fake.h"
#include "support/temp_dir.h"

namespace {

using netplay_test::FakeNet;
using netplay_test::model_with;
using netplay_test::member;

// Fills the ROM fields that np_try_launch looks at. Without this call the launch is refused for
// want of a verified disc, and rom_path is the text that later reaches the mod provider's commit
// as its disc argument.
void make_playable(LauncherModel* m) {
    m->rom_loaded = true;
    copy_str(m->rom_size_text, sizeof m->rom_size_text, "700 MB");
    copy_str(m->rom_path, sizeof m->rom_path, "/d/game.cue");
}

// The struct starts zeroed and strncpy stops one byte short of the field, so an overlong address
// is cut but still terminated. Passing 0 seats gives an entry that carries no room size, which
// makes the join fall back to the model's own limit.
OstrelLauncherCLobbyEntry entry(const char* address, int seats, int password = 0) {
    OstrelLauncherCLobbyEntry e{};
    std::strncpy(e.address, address, sizeof e.address - 1);
    e.max_players = seats;
    e.has_password = password;
    return e;
}

// Each row gets its own FakeNet and model, so call counts and status text start fresh. A code
// without wording of its own, such as "abc", is shown behind the general "Lobby error:" prefix,
// while known codes get a full sentence.
TEST(NetplayLastError, CodesBecomeTextsOnce) {
    struct Case {
        const char* code;
        // Picks between the two texts for "relay_unavailable": 1 blames a guest that is not
        // connected yet, 0 blames a port or endpoint that can't be reached.
        int ice;
        // When false, the table's cooldown function is set to null, and the message must then use
        // its built-in "Cooldown For Declining" wording.
        bool cooldown_slot;
        const char* status;
    };
    const Case cases[] = {
        {"abc", 0, true, "Lobby error: abc"},
        {"cooldown", 0, false, "Matchmaking: Cooldown For Declining"},
        {"need_players", 0, true, "Need two players before starting."},
        {"host_slot_fixed", 0, true, "Host stays in seat 1. Rearrange guests among the other seats."},
        {"relay_unavailable", 1, true,
         "Couldn't start through the host. A guest has no connection to you yet. Wait for each seat to show "
         "connected and remove any spectators."},
        {"relay_unavailable", 0, true,
         "Couldn't start through the host. A guest can't reach your port, or no public endpoint was found. Check "
         "port forwarding/UPnP and remove any spectators."},
    };
    for (const Case& c : cases) {
        FakeNet net;
        net.last_error = c.code;
        net.relay_ice = c.ice;
        if (!c.cooldown_slot) net.t.matchmaking_cooldown_text = nullptr;
        auto m = model_with(net);
        np_ingest_last_error(m.get(), &net.t);
        EXPECT_STREQ(m->np_status, c.status) << c.code;
        EXPECT_EQ(net.count("clear_last_error"), 1) << c.code;
        // The status is emptied by hand so that the second call can be judged. If the first call
        // had left the code in place, the same text would appear here again.
        m->np_status[0] = '\0';
        np_ingest_last_error(m.get(), &net.t);
        EXPECT_STREQ(m->np_status, "") << c.code << " is shown once";
    }
}

TEST(NetplayLastError, CooldownTextAndNameRejection) {
    {
        FakeNet net;
        net.last_error = "cooldown";
        // Unlike the cooldown row above, the table slot stays in place here and supplies a text,
        // which replaces the built-in wording after the "Matchmaking:" prefix.
        net.cooldown_null = false;
        net.cooldown = "Wait 2 minutes";
        auto m = model_with(net);
        np_ingest_last_error(m.get(), &net.t);
        EXPECT_STREQ(m->np_status, "Matchmaking: Wait 2 minutes");
    }
    {
        FakeNet net;
        net.last_error = "name_rejected";
        auto m = model_with(net);
        // A name has to be stored beforehand, or the later check for an empty name would prove
        // nothing. The rejection erases it, opens the name prompt and puts the reason in
        // np_name_error.
        copy_str(m->settings.np_display_name, sizeof m->settings.np_display_name, "Rude");
        np_ingest_last_error(m.get(), &net.t);
        EXPECT_STREQ(m->np_name_error, "That name can't be used. Please pick another one.");
        EXPECT_STREQ(m->settings.np_display_name, "");
        EXPECT_TRUE(m->np_name_prompt_open);
        EXPECT_TRUE(m->np_name_prompted);
        EXPECT_STREQ(m->np_status, "") << "the dialog carries it, not the status";
    }
    {
        FakeNet net;
        net.last_error = "lobby_name_rejected";
        net.t.clear_last_error = nullptr; // an absent slot is skipped
        auto m = model_with(net);
        np_ingest_last_error(m.get(), &net.t);
        EXPECT_STREQ(m->np_lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
        EXPECT_TRUE(m->np_host_lobby_open);
    }
}

// Holds every UDP port from 7778 for the 32 tries the guest bind makes.
struct HeldPorts {
    std::vector<int> fds;
    // Binds to INADDR_ANY because the guest's join binds to the wildcard address too, so the two
    // collide on the same port. With a first port of 7778 and 32 tries the range ends at 7809. A
    // port that can't be bound is closed and left out, so fds.size() falls below
    // LAUNCHER_PORT_TRIES when the range is not fully held by this object.
    HeldPorts() {
        for (int p = LAUNCHER_FIRST_GUEST_PORT; p < LAUNCHER_FIRST_GUEST_PORT + LAUNCHER_PORT_TRIES; ++p) {
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(p));
            a.sin_addr.s_addr = htonl(INADDR_ANY);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
                fds.push_back(fd);
            else
                ::close(fd);
        }
    }
    // Gives the ports back when the test ends, also after a skip, so that later join tests in the
    // same process can bind one.
    ~HeldPorts() {
        for (int fd : fds) ::close(fd);
    }
};

TEST(NetplayJoin, NoFreePortCallsNothing) {
    FakeNet net;
    net.lobbies.push_back(entry("room-1", 4));
    auto m = model_with(net);
    m->np_selected_lobby = 0;
    HeldPorts held;
    // Only a full hold makes the outcome certain. A port held by another program could be released
    // before the join tries it, and the join would then succeed. GTEST_SKIP leaves the test body
    // at once.
    if (held.fds.size() != LAUNCHER_PORT_TRIES) GTEST_SKIP() << "another program holds one of the ports";
    np_join_selected(m.get());
    EXPECT_STREQ(m->np_status, "No free UDP port near 7778. Try again.");
    EXPECT_EQ(net.count("join_lobby"), 0);
}

// Joins twice with the same model: first a "lan:" entry, then an online one. The second join has
// to undo the LAN flag and endpoint set by the first, so the order of the two halves matters.
TEST(NetplayJoin, LanEntryAndRoomSize) {
    FakeNet net;
    net.lobbies.push_back(entry("lan:10.0.0.5:7777", 0));
    auto m = model_with(net);
    m->np_selected_lobby = 0;
    np_join_selected(m.get());
    ASSERT_EQ(net.count("join_lobby"), 1);
    EXPECT_STREQ(net.join_password.c_str(), "");
    // rfind with start position 0 can match only at the beginning, so this is a "starts with"
    // check. The port after the colon is left open because it depends on which ports are free on
    // the machine.
    EXPECT_EQ(net.join_bind.rfind("0.0.0.0:", 0), 0u) << net.join_bind;
    EXPECT_TRUE(m->np_joined_lan);
    EXPECT_STREQ(m->np_lan_endpoint, "10.0.0.5:7777");
    // The LAN entry was made with 0 seats, so the room size comes from the model's maximum. The
    // online entry below states 6 seats and that number is used as it is.
    EXPECT_EQ(m->np_room_size, launcher_model_netplay_room_max_players(m.get(), 1));

    net.lobbies[0] = entry("room-9", 6);
    np_join_selected(m.get());
    EXPECT_FALSE(m->np_joined_lan);
    EXPECT_STREQ(m->np_lan_endpoint, "");
    EXPECT_EQ(m->np_room_size, 6);
}

// Walks one model through the refusals in turn: nothing selected, an index past the two entries, a
// room with a password, and finally a join that the service turns down.
TEST(NetplayJoin, RefusalsAndPasswords) {
    FakeNet net;
    net.lobbies.push_back(entry("lan:1.2.3.4:7777", 2));
    net.lobbies.push_back(entry("room", 2, 1));
    auto m = model_with(net);
    np_join_selected(m.get());
    EXPECT_STREQ(m->np_status, "Select a lobby from the server list.");
    m->np_selected_lobby = 5;
    np_join_selected(m.get());
    EXPECT_STREQ(m->np_status, "Selected lobby is no longer available.");
    m->np_selected_lobby = 1;
    // A leftover password is planted so the test can see that opening the prompt empties the
    // field. Otherwise an old password could be offered for a different room.
    copy_str(m->np_password, sizeof m->np_password, "old");
    np_join_selected(m.get());
    EXPECT_TRUE(m->np_password_prompt);
    EXPECT_STREQ(m->np_password, "");
    EXPECT_EQ(net.count("join_lobby"), 0) << "the password dialog joins";
    m->np_selected_lobby = 0;
    // The result code selects the message: -3 on a LAN entry gets the hint about the address, and
    // -1 gets the general text. Neither failure may leave np_joined_lan set, although the selected
    // entry is a LAN one.
    net.join_result = -3;
    np_join_selected(m.get());
    EXPECT_STREQ(m->np_status,
                 "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.");
    net.join_result = -1;
    np_join_selected(m.get());
    EXPECT_STREQ(m->np_status, "Could not join lobby.");
    EXPECT_FALSE(m->np_joined_lan);
}

struct Provider {
    int commit_result = 1;
    // While this is null the launcher falls back to "The mod operation failed."; once set, the
    // text is shown after "Cannot start:".
    const char* error = nullptr;
    int commits = 0;
    std::string path;
    OstrelLauncherCModProvider p{};
    Provider() {
        p.context = this;
        // A lambda without captures converts to the plain function pointer that the C struct
        // needs, so the state is reached through the context argument instead.
        p.commit_netplay = [](void* c, const char* disc) {
            auto* s = static_cast<Provider*>(c);
            ++s->commits;
            // Building a std::string from a null pointer is undefined, so a missing disc path is
            // recorded as empty.
            s->path = disc ? disc : "";
            return s->commit_result;
        };
        p.error = [](void* c) { return static_cast<Provider*>(c)->error; };
    }
};

// The fake hands out a launch in each block; the blocks differ in what happens next. An invalid
// record is ignored without a message, a missing disc refuses and clears the launch, a failed mod
// commit refuses but keeps it, and a good one is cleared and sets exit_code to 1.
TEST(NetplayLaunch, TakesRefusesOrKeepsPending) {
    {
        FakeNet net; // an invalid record
        net.take_result = 1;
        auto m = model_with(net);
        make_playable(m.get());
        np_try_launch(m.get());
        EXPECT_EQ(m->exit_code, 0);
        EXPECT_EQ(net.count("clear_launch_pending"), 0);
        EXPECT_STREQ(m->np_status, "");
    }
    {
        FakeNet net; // no verified disc
        net.take_result = 1;
        net.launch.valid = 1;
        auto m = model_with(net);
        // The noun is inserted into both the stderr line and the status, so the checks below
        // depend on this word.
        m->media_noun = "Disc";
        // Capturing has to begin before the call, and GetCapturedStderr ends it. The comparison is
        // exact, so any other output to stderr in between would fail the test.
        testing::internal::CaptureStderr();
        np_try_launch(m.get());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "netplay: launch refused: no verified Disc selected\n");
        EXPECT_STREQ(m->np_status, "Cannot start: select your Disc first.");
        EXPECT_EQ(net.count("clear_launch_pending"), 1);
        EXPECT_EQ(m->exit_code, 0);
    }
    {
        FakeNet net; // the mod commit refuses: the launch stays pending
        net.take_result = 1;
        net.launch.valid = 1;
        auto m = model_with(net);
        make_playable(m.get());
        Provider prov;
        prov.commit_result = 0;
        m->mod_provider = &prov.p;
        np_try_launch(m.get());
        EXPECT_EQ(prov.commits, 1);
        EXPECT_STREQ(m->mod_status, "The mod operation failed.");
        EXPECT_STREQ(m->np_status, "Cannot start: The mod operation failed.");
        EXPECT_EQ(net.count("clear_launch_pending"), 0);
        EXPECT_EQ(m->exit_code, 0);
        // The launch was not cleared, so calling again retries it. The provider now has an error
        // text of its own, and that takes the place of the general one.
        prov.error = "Missing donor disc";
        np_try_launch(m.get());
        EXPECT_STREQ(m->np_status, "Cannot start: Missing donor disc");
    }
    {
        FakeNet net; // a good one
        net.take_result = 1;
        net.launch.valid = 1;
        // Slot, session and peer get values other than zero so that the comparison of the whole
        // record below can notice a field that was not copied.
        net.launch.slot = 2;
        net.launch.session_id = 0xBEEF;
        std::strcpy(net.launch.peer, "10.0.0.9:7778");
        auto m = model_with(net);
        make_playable(m.get());
        Provider prov;
        m->mod_provider = &prov.p;
        np_try_launch(m.get());
        EXPECT_EQ(prov.path, "/d/game.cue");
        EXPECT_EQ(m->exit_code, 1);
        EXPECT_EQ(net.count("clear_launch_pending"), 1);
        // Compares the raw bytes of the record with the copy stored in the settings, which is
        // where the launch details have to be once exit_code is 1.
        EXPECT_EQ(std::memcmp(&m->settings.netplay_launch, &net.launch, sizeof net.launch), 0);
    }
}

OstrelLauncherCNetAddress address(const char* a, const char* label) {
    OstrelLauncherCNetAddress r{};
    std::strncpy(r.address, a, sizeof r.address - 1);
    std::strncpy(r.label, label, sizeof r.label - 1);
    return r;
}

// Follows the choice of host address down its fallbacks: the preferred address if it is listed,
// else the first listed one, else the single local address, else "Unavailable".
TEST(NetplayHostIp, PreferredOrFirstOrFallbacks) {
    FakeNet net;
    // The first two entries share an address under different labels. Duplicates are found by
    // address alone, so three entries become two.
    net.addresses = {address("192.168.1.4", "Wi-Fi"), address("192.168.1.4", "dup"), address("10.0.0.2", "VPN")};
    auto m = model_with(net);
    copy_str(m->np_preferred_ip, sizeof m->np_preferred_ip, "10.0.0.2");
    np_refresh_host_ip(m.get());
    EXPECT_EQ(m->np_address_count, 2) << "the repeated address is listed once";
    EXPECT_STREQ(m->np_host_ip, "10.0.0.2");
    // This address is not in the list. The first listed one is shown instead and also replaces the
    // preference, so a stale choice does not linger.
    copy_str(m->np_preferred_ip, sizeof m->np_preferred_ip, "172.16.0.1");
    np_refresh_host_ip(m.get());
    EXPECT_STREQ(m->np_host_ip, "192.168.1.4");
    EXPECT_STREQ(m->np_preferred_ip, "192.168.1.4");

    // With no address list the single local address is used, and it becomes a list of one with the
    // label "Local network".
    net.addresses.clear();
    net.local_address = "10.1.1.1";
    np_refresh_host_ip(m.get());
    ASSERT_EQ(m->np_address_count, 1);
    EXPECT_STREQ(m->np_addresses[0].label, "Local network");
    EXPECT_STREQ(m->np_host_ip, "10.1.1.1");
    net.local_address.clear();
    np_refresh_host_ip(m.get());
    EXPECT_STREQ(m->np_host_ip, "Unavailable");
    net.t.local_address = nullptr;
    net.t.local_address_get = nullptr;
    // The field still holds "Unavailable" from the call before. Planting another text makes sure
    // the next check sees a fresh write, now with both table functions absent.
    copy_str(m->np_host_ip, sizeof m->np_host_ip, "x");
    np_refresh_host_ip(m.get());
    EXPECT_STREQ(m->np_host_ip, "Unavailable");
}

// The test never calls np_refresh_host_ip itself, so a filled address list shows that opening the
// host dialog did the refresh.
TEST(NetplayHostIp, HostLobbyActionRefreshesTheAddresses) {
    FakeNet net;
    net.addresses = {address("192.168.5.5", "Ethernet")};
    auto m = model_with(net);
    copy_str(m->settings.np_display_name, sizeof m->settings.np_display_name, "Ada");
    np_host_lobby_action(m.get());
    ASSERT_TRUE(m->np_host_lobby_open);
    EXPECT_EQ(m->np_address_count, 1);
    EXPECT_STREQ(m->np_host_ip, "192.168.5.5");
}

TEST(NetplayLobbyList, LanAndOnlineRefresh) {
    FakeNet net;
    auto m = model_with(net);
    m->np_mode = 1;
    // An old selection and an old status are planted so that the refresh can be seen to clear
    // both. The selection is an index into the list, so keeping it across a new list could point
    // at another lobby.
    m->np_selected_lobby = 3;
    copy_str(m->np_status, sizeof m->np_status, "old");
    np_refresh_lobby_list(m.get());
    EXPECT_EQ(net.count("lan_discovery:1"), 1);
    EXPECT_EQ(net.count("request_lobby_list"), 1);
    EXPECT_STREQ(m->np_status, "");
    EXPECT_EQ(m->np_selected_lobby, -1);

    // In mode 2 the refresh needs a server connection. It passes on the display name and connects
    // when there is none; once connected it must not connect again, which is why the count stays
    // at 1 below.
    m->np_mode = 2;
    copy_str(m->settings.np_display_name, sizeof m->settings.np_display_name, "Ada");
    np_refresh_lobby_list(m.get());
    EXPECT_EQ(net.count("connect"), 1);
    EXPECT_EQ(net.display_names, std::vector<std::string>{"Ada"});
    EXPECT_STREQ(m->np_status, "Connecting to lobby server\xE2\x80\xA6");
    net.connected = 1;
    m->np_status[0] = '\0';
    np_refresh_lobby_list(m.get());
    EXPECT_EQ(net.count("connect"), 1) << "connected already";
    EXPECT_STREQ(m->np_status, "");

    m->netplay = nullptr; // without a table only the selection resets
    m->np_selected_lobby = 2;
    np_refresh_lobby_list(m.get());
    EXPECT_EQ(m->np_selected_lobby, -1);
}

// --- lobby snapshot

OstrelLauncherCModResource resource(const char* label, int required, int satisfied) {
    OstrelLauncherCModResource r{};
    std::strncpy(r.label, label, sizeof r.label - 1);
    r.required = required;
    r.satisfied = satisfied;
    return r;
}

struct Catalog {
    // package/feature -> resources
    std::vector<std::pair<std::string, std::vector<OstrelLauncherCModResource>>> res;
    OstrelLauncherCModProvider p{};
    // Returns a pointer into res, valid only until res is changed. An unknown pair gives null,
    // which the count callback turns into 0; the snapshot then has no label and shows the
    // feature's name.
    const std::vector<OstrelLauncherCModResource>* find(const char* pkg, const char* feat) const {
        const std::string key = std::string(pkg) + "/" + feat;
        for (const auto& e : res)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    Catalog() {
        p.context = this;
        p.feature_resource_count = [](void* c, const char* pkg, const char* feat) {
            const auto* v = static_cast<Catalog*>(c)->find(pkg, feat);
            return v ? static_cast<int>(v->size()) : 0;
        };
        // Copies the resource out and returns 1. For an unknown pair or an index out of range it
        // returns 0 and leaves the output untouched.
        p.feature_resource_get = [](void* c, const char* pkg, const char* feat, int i, OstrelLauncherCModResource* o) {
            const auto* v = static_cast<Catalog*>(c)->find(pkg, feat);
            if (!v || i < 0 || i >= static_cast<int>(v->size())) return 0;
            *o = (*v)[static_cast<size_t>(i)];
            return 1;
        };
    }
};

// Shows where the seat count comes from. An answer of 1 from the service is passed over for
// np_room_size, and if that is 0 the model's maximum is used.
TEST(LobbySnapshot, RoomSizeRule) {
    FakeNet net;
    auto m = model_with(net);
    LobbySnapshot s;
    net.room_seats = 1;
    m->np_room_size = 3;
    np_lobby_snapshot(m.get(), &net.t, &s);
    EXPECT_EQ(s.seats, 3) << "an answer of 1 is ignored";
    m->np_room_size = 0;
    np_lobby_snapshot(m.get(), &net.t, &s);
    EXPECT_EQ(s.seats, launcher_model_netplay_room_max_players(m.get(), 0));
    // The answer of 12 is stored in np_room_size in full, while the snapshot's own seat count
    // stops at 8.
    net.room_seats = 12;
    np_lobby_snapshot(m.get(), &net.t, &s);
    EXPECT_EQ(s.seats, 8);
    EXPECT_EQ(m->np_room_size, 12);
}

// One crowded lobby checks several rules together. With 4 seats, Host, Me and Files count as
// seated; the nameless member and the player in slot 9 do not.
TEST(LobbySnapshot, SeatsSpectatorsAndLists) {
    FakeNet net;
    net.room_seats = 4;
    net.spectators_allowed = 1;
    // Asking for 9 spectators yields only 4 spectator seats in the snapshot.
    net.max_spectators = 9;
    net.spectator_base = 10;
    auto host = member(0, "Host", 0);
    host.is_host = 1;
    host.mods_known = 1;
    // Host and Me also report missing files, yet only Files is listed further down: the host and
    // the local player are left out of needs_files.
    host.missing_files = 1;
    std::strcpy(host.needed_files, "pk/feat");
    auto me = member(1, "Me", 0);
    me.is_local = 1;
    me.mods_known = 1;
    me.missing_files = 2;
    std::strcpy(me.needed_files, "pk/feat");
    auto files = member(2, "Files");
    files.mods_known = 1;
    files.missing_files = 1;
    // Covers the awkward forms of the list: a repeat, an empty item and an item without a slash.
    // After dropping those, pk/feat gives "BIOS image" and pk/other, which the catalog lacks,
    // gives "other".
    std::strcpy(files.needed_files, "pk/feat;pk/feat;;junk;pk/other");
    auto nameless = member(3, "");
    auto far = member(9, "Far");
    // A spectator's seat is the slot minus the base: 11 - 10 = 1, hence spectators[1]. The one
    // called Below has slot 4, which would give -6, so it must be dropped before any indexing.
    auto watcher = member(11, "Watch");
    watcher.spectator = 1;
    auto below = member(4, "Below");
    below.spectator = 1;
    net.members = {host, me, files, nameless, far, watcher, below};
    Catalog cat;
    // The second resource is not required, so its label must not appear among the files a member
    // needs.
    cat.res.push_back({"pk/feat", {resource("BIOS image", 1, 0), resource("Optional", 0, 0)}});
    auto m = model_with(net);
    m->mod_provider = &cat.p;
    LobbySnapshot s;
    np_lobby_snapshot(m.get(), &net.t, &s);
    EXPECT_EQ(s.seats, 4);
    EXPECT_EQ(s.spectator_seats, 4);
    EXPECT_EQ(s.spectator_base, 10);
    EXPECT_EQ(s.seated, 3) << "the nameless member is not seated";
    EXPECT_EQ(s.player_occupied[3], 0);
    EXPECT_EQ(s.spectator_occupied[1], 1);
    EXPECT_STREQ(s.spectators[1].display_name, "Watch");
    EXPECT_EQ(s.spectator_occupied[0] + s.spectator_occupied[2] + s.spectator_occupied[3], 0)
        << "a spectator below the base is dropped";
    EXPECT_EQ(s.not_ready_count, 1);
    EXPECT_STREQ(s.not_ready_names, "Me") << "never the host";
    EXPECT_EQ(s.needs_files_count, 1);
    EXPECT_STREQ(s.needs_files, "Files (BIOS image, other)") << "each label once; an unknown pair names its feature";
    EXPECT_EQ(s.needs_rom, 1);
    EXPECT_EQ(s.link_lobby, 0);
}

// Both link values are set from the start, so the step from 3 to 4 seats is the only thing that
// turns the flag on.
TEST(LobbySnapshot, LinkLobbyOnlyFromFourSeats) {
    FakeNet net;
    net.link_mode = 1;
    net.link = 1;
    auto m = model_with(net);
    LobbySnapshot s;
    net.room_seats = 3;
    np_lobby_snapshot(m.get(), &net.t, &s);
    EXPECT_EQ(s.link_lobby, 0);
    net.room_seats = 4;
    np_lobby_snapshot(m.get(), &net.t, &s);
    EXPECT_EQ(s.link_lobby, 1);
    net.link_mode = 0;
    net.link = 0;
    np_lobby_snapshot(m.get(), &net.t, &s);
    EXPECT_EQ(s.link_lobby, 0);
    // link_mode is still 0 here, so the 1 expected below has to come from the other link value,
    // which is used when the mode function is absent.
    net.t.link_lobby_mode = nullptr;
    net.link = 1;
    np_lobby_snapshot(m.get(), &net.t, &s);
    EXPECT_EQ(s.link_lobby, 1);
}

// Checks the local player's own list, built from the offered mods that are installed and the
// required resources that are not yet satisfied.
TEST(LobbySnapshot, LocalMissingFilesAndEmptyTable) {
    FakeNet net;
    OstrelLauncherCLobbyModOffer a{}, b{};
    std::strcpy(a.package_id, "pk");
    std::strcpy(a.name, "Pack");
    a.installed = 1;
    // Features are separated by commas here, unlike the semicolons in a member's needed_files. The
    // empty item in the middle must be skipped.
    std::strcpy(a.features, "feat,,other");
    // The copy comes after the features are filled in, so b differs from a only in its package and
    // in not being installed. Its resource "Never" must therefore stay out of the result.
    b = a;
    b.installed = 0;
    std::strcpy(b.package_id, "absent");
    net.offers = {a, b};
    Catalog cat;
    cat.res.push_back({"pk/feat", {resource("Donor disc", 1, 0), resource("Done", 1, 1)}});
    // "Donor disc" is needed by both features but listed once, under the first. "Done" is already
    // satisfied, so with "Music" the total is 2.
    cat.res.push_back({"pk/other", {resource("Donor disc", 1, 0), resource("Music", 1, 0)}});
    cat.res.push_back({"absent/feat", {resource("Never", 1, 0)}});
    auto m = model_with(net);
    m->mod_provider = &cat.p;
    const auto files = lobby_local_missing_files(m.get(), &net.t);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].feature_id, "feat");
    EXPECT_STREQ(files[1].resource.label, "Music");
    EXPECT_EQ(files[1].mod_name, "Pack");
    LobbySnapshot s;
    np_lobby_snapshot(m.get(), &net.t, &s);
    EXPECT_EQ(s.local_missing_count, 2);
    EXPECT_STREQ(s.local_missing_labels, "Donor disc, Music");

    // Each function in this table is null. The snapshot struct is reused with a count of 2 still
    // in it, so the call has to reset old values as well as cope with the missing functions.
    OstrelLauncherCNetplay empty{};
    np_lobby_snapshot(m.get(), &empty, &s);
    EXPECT_EQ(s.seated, 0);
    EXPECT_EQ(s.local_missing_count, 0);
}

// --- network settings file

struct InTemp : ::testing::Test {
    vdz_test::TempDir dir;
    std::unique_ptr<vdz_test::ScopedCwd> cwd;
    void SetUp() override { cwd = std::make_unique<vdz_test::ScopedCwd>(dir.path()); }
    void TearDown() override { cwd.reset(); }
    std::filesystem::path file() const { return dir / "saves/netplay/network settings"; }
};

TEST_F(InTemp, SaveThenReadRestores) {
    FakeNet net;
    auto m = model_with(net);
    copy_str(m->np_lobby_url, sizeof m->np_lobby_url, "wss://lobby.example:443");
    copy_str(m->np_preferred_ip, sizeof m->np_preferred_ip, "192.168.0.7");
    copy_str(m->np_host_port, sizeof m->np_host_port, "7790");
    ASSERT_EQ(np_save_network_settings(m.get()), 1);
    EXPECT_EQ(vdz_test::read_file(file()),
              "lobby_url=wss://lobby.example:443\npreferred_ip=192.168.0.7\npreferred_port=7790\n");
    // The mask keeps just the read, write and execute bits, so a set-group bit inherited from the
    // parent directory does not upset the comparison.
    EXPECT_EQ(std::filesystem::status(dir / "saves/netplay").permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0755));
    // No partial file may remain beside the finished one after a successful save.
    EXPECT_FALSE(std::filesystem::exists(dir / "saves/netplay/network settings.part"));

    // A second model is used so that the values checked can only have come from the file. Reading
    // also copies the preferred address into np_host_ip and passes the lobby URL to the service
    // once.
    auto n = model_with(net);
    ASSERT_EQ(np_read_network_settings(n.get()), 1);
    EXPECT_STREQ(n->np_lobby_url, "wss://lobby.example:443");
    EXPECT_STREQ(n->np_preferred_ip, "192.168.0.7");
    EXPECT_STREQ(n->np_host_ip, "192.168.0.7");
    EXPECT_STREQ(n->np_host_port, "7790");
    EXPECT_EQ(net.lobby_urls, std::vector<std::string>{"wss://lobby.example:443"});
}

TEST_F(InTemp, EmptyPreferredWritesShownAndLineBreaksAreDropped) {
    FakeNet net;
    // The value contains line breaks followed by text that looks like further settings. Dropping
    // CR and LF joins it into one long lobby_url line, so a value can't add or override keys when
    // the file is read back.
    net.server_url = "wss://a\nlobby_url=evil\r\npreferred_port=1";
    auto m = std::make_unique<LauncherModel>();
    OstrelLauncherCGameInfo info{};
    OstrelLauncherCGameDescription d{};
    info.description = &d;
    d.netplay_offered = 1;
    d.netplay = &net.t;
    launcher_model_init(m.get(), nullptr, &info, nullptr);
    // No preferred address was set, so the text shown as host address is written instead, here
    // still the placeholder "Detecting...". The port is the default 7777.
    ASSERT_EQ(np_save_network_settings(m.get()), 1);
    EXPECT_EQ(vdz_test::read_lines(file()),
              (std::vector<std::string>{"lobby_url=wss://alobby_url=evilpreferred_port=1", "preferred_ip=Detecting...",
                                        "preferred_port=7777"}));
}

TEST_F(InTemp, ReadingRules) {
    std::filesystem::create_directories(dir / "saves/netplay");
    // Longer than the URL field, which keeps 255 characters and a terminator. The other 145 belong
    // to the same line and have to be skipped, or they would be taken for a line of their own.
    const std::string long_value(400, 'x');
    // Mixes CRLF and LF endings, a key in the wrong case, a line without "=" and an unknown key.
    // None of these may stop the reading, since valid lines follow them.
    vdz_test::write_file(file(),
                         "preferred_port=\r\n"
                         "Preferred_ip=9.9.9.9\n"
                         "no equals sign\n"
                         "preferred_ip=10.0.0.3\r\n"
                         "lobby_url=" +
                             long_value +
                             "\n"
                             "unknown=1\n");
    FakeNet net;
    auto m = model_with(net);
    m->netplay_enabled = false; // outside netplay mode the service is not told
    ASSERT_EQ(np_read_network_settings(m.get()), 1);
    EXPECT_STREQ(m->np_host_port, "7777") << "an empty value keeps the default";
    EXPECT_STREQ(m->np_preferred_ip, "10.0.0.3") << "no CR, case-sensitive keys";
    EXPECT_EQ(std::string(m->np_lobby_url), std::string(255, 'x')) << "cut at the field; the rest is skipped";
    EXPECT_EQ(net.count("set_lobby_url"), 0);

    auto fresh = model_with(net);
    std::filesystem::remove(file());
    // A directory at the file's path can't be read as a file, whatever rights the test runs with.
    // The read must return 0 and leave the defaults in the model as they were.
    std::filesystem::create_directory(file()); // unreadable as a file
    EXPECT_EQ(np_read_network_settings(fresh.get()), 0);
    EXPECT_STREQ(fresh->np_host_port, "7777");
    EXPECT_STREQ(fresh->np_host_ip, "Detecting...");
}

} // namespace
