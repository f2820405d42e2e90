// Building the model from the game info: player counts, the disc table, the views and
// their netplay notification, room seats, the user folder and a missing model.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher_fixtures.h"

namespace {

using launcher_test::GameInfo;
using launcher_test::new_model;

// One row: max_players as the game info gives it, and the player_count_max the model must hold
// after init.
struct PlayerCase {
    const char* system;
    int32_t given;
    int32_t expected;
};

// The ceiling depends on the console: 8 for PLAYSTATION, 4 for NINTENDO 64, 1 for GAME BOY. Zero
// is not clamped to the floor but read as "not given" and becomes 2, while a negative count does
// go to the floor: -5 gives 1.
TEST(LauncherModelInit, PlayerCountIsClampedToTheConsole) {
    const PlayerCase cases[] = {
        {"PLAYSTATION", 0, 2}, {"PLAYSTATION", 12, 8}, {"NINTENDO 64", 12, 4}, {"NINTENDO 64", 0, 2},
        {"PLAYSTATION", -5, 1}, {"GAME BOY", 4, 1},    {"PLAYSTATION", 5, 5},
    };
    for (const PlayerCase& c : cases) {
        GameInfo g;
        g.d.system_name = c.system;
        g.d.max_players = c.given;
        auto m = new_model();
        launcher_model_init(m.get(), nullptr, g.get(), nullptr);
        EXPECT_EQ(m->player_count_max, c.expected) << c.system << " " << c.given;
    }
}

// The usable discs are an unbroken run from the start of the table. Disc 3 has an empty path, so a
// table of four counts 2 and disc 4 is dropped although its own path is filled in.
TEST(LauncherModelInit, DiscCountStopsAtTheFirstEmptyDefaultPath) {
    const OstrelLauncherCDisc discs[] = {{1, "A", "/d/one.cue"}, {2, "B", "/d/two.cue"}, {3, "C", ""},
                                         {4, "D", "/d/four.cue"}};
    struct Case {
        int info_count;
        const OstrelLauncherCDisc* table;
        // The last two rows reach 0 in different ways: discs + 2 begins at the entry with the
        // empty path, and the null table must give 0 even though the count beside it says 4.
        int expected;
    } cases[] = {{4, discs, 2}, {1, discs, 1}, {0, discs, 0}, {4, discs + 2, 0}, {4, nullptr, 0}};
    for (const Case& c : cases) {
        GameInfo g;
        g.d.system_name = "PLAYSTATION";
        g.info.discs = c.table;
        g.info.disc_count = c.info_count;
        auto m = new_model();
        launcher_model_init(m.get(), nullptr, g.get(), nullptr);
        EXPECT_EQ(m->disc_count, c.expected) << c.info_count;
        // Index 0 is selected as soon as one disc counts, and -1 stands for no disc, so code that
        // indexes the table with disc_selected has to test for -1 first.
        EXPECT_EQ(m->disc_selected, c.expected > 0 ? 0 : -1);
    }
}

// disc_number counts from 1 and disc_selected from 0, so number 2 selects index 1. Numbers outside
// the table go to the nearest end: 9 selects index 2, and 0 or -4 selects index 0.
TEST(LauncherModelInit, TheBlocksDiscNumberSelectsTheDisc) {
    const OstrelLauncherCDisc discs[] = {{1, "A", "/d/one.cue"}, {2, "B", "/d/two.cue"}, {3, "C", "/d/three.cue"}};
    const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {9, 2}, {-4, 0}};
    for (const auto& [number, selected] : cases) {
        GameInfo g;
        g.info.discs = discs;
        g.info.disc_count = 3;
        OstrelLauncherCSettings s{};
        s.disc_number = number;
        auto m = new_model();
        launcher_model_init(m.get(), &s, g.get(), nullptr);
        EXPECT_EQ(m->disc_selected, selected) << number;
    }
}

// The lobby_view callback takes only an int and has no context pointer, so its calls are recorded
// in this global. It outlives each test, so a test that checks it must clear it first.
std::vector<int> g_notified;
void record_notify(int on) { g_notified.push_back(on); }

// Netplay callbacks with fixed answers. They are static so that they fit the table's plain
// function pointers, and they ignore the context argument. Only the room size varies, through
// seats.
struct NetplayStub {
    static int seats;
    static int room_size(void*, int) { return seats; }
    static int seat_ready(void*, int) { return 1; }
    static const char* user_name(void*) { return "Ada"; }
    static const char* display_name(void*) { return "Ada Lovelace"; }
};
// The value persists from test to test. Zero is an answer that init does not take as a seat count,
// as the first row of RoomSeatsAndNames shows.
int NetplayStub::seats = 0;

// Entries not set below stay null through the value initialisation, connect and lobby_size among
// them; a test that needs those adds them to its own copy. Callers pass the table by address, so
// they declare it before the model and it outlives it.
OstrelLauncherCNetplay netplay_table() {
    OstrelLauncherCNetplay t{};
    t.room_size = NetplayStub::room_size;
    t.seat_ready = NetplayStub::seat_ready;
    t.user_name = NetplayStub::user_name;
    t.display_name = NetplayStub::display_name;
    return t;
}

// The callback reports changes of the netplay state, not of the view. Views 3 and 8 turn it on
// with a 1, and view 0 turns it off with a 0. Going from 8 to 2 reports nothing: an ordinary page
// visited on the way leaves netplay active.
TEST(LauncherModelViews, NetplayViewsNotifyOnceAndTheDashboardEndsThem) {
    const OstrelLauncherCNetplay table = netplay_table();
    GameInfo g;
    g.d.system_name = "PLAYSTATION";
    g.d.netplay_offered = 1;
    g.d.netplay = &table;
    g.d.lobby_view = record_notify;
    auto m = new_model();
    launcher_model_init(m.get(), nullptr, g.get(), nullptr);
    // Cleared after init, so the list holds just what the steps below cause.
    g_notified.clear();

    // The steps run in order on one model and each depends on the state left by those before it,
    // so inserting or moving a row changes the expected lists of the later rows. Views 10 and -1
    // are out of range and land on view 0.
    struct Step {
        int view;
        int expected_view;
        std::vector<int> notified; // after the step, in all
    } steps[] = {
        {10, 0, {}},        {-1, 0, {}},        {1, 1, {}},         {3, 3, {1}},     {7, 7, {1}},
        {0, 0, {1, 0}},     {8, 8, {1, 0, 1}},  {2, 2, {1, 0, 1}},  {9, 9, {1, 0, 1}}, {0, 0, {1, 0, 1, 0}},
        {6, 6, {1, 0, 1, 0}},
    };
    for (const Step& s : steps) {
        launcher_model_set_view(m.get(), s.view);
        EXPECT_EQ(m->view, s.expected_view) << "after view " << s.view;
        EXPECT_EQ(g_notified, s.notified) << "after view " << s.view;
    }
}

TEST(LauncherModelViews, LeavingTheLobbyListLowersIt) {
    auto m = new_model();
    launcher_model_init(m.get(), nullptr, nullptr, nullptr);
    launcher_model_set_view(m.get(), 3);
    // Raised by hand, because there is no netplay table to raise it. Setting view 3 again must
    // keep the flag, since the view has not been left; only the move to view 7 lowers it.
    m->lobby_list_active = true;
    launcher_model_set_view(m.get(), 3);
    EXPECT_TRUE(m->lobby_list_active);
    launcher_model_set_view(m.get(), 7);
    EXPECT_FALSE(m->lobby_list_active);
    EXPECT_FALSE(m->netplay_view_active) << "netplay is not enabled";
}

// Views 8 and 9 are accepted by launcher_model_set_view but have no name, so they give the same
// "?" as an invalid number. The result is never null for these values and can be printed directly.
TEST(LauncherModelViews, NamesAndTheControllerPage) {
    const std::pair<int, const char*> names[] = {{0, "Dashboard"}, {1, "Settings"}, {2, "Controller"},
                                                 {3, "Netplay"},   {4, "Mods"},     {5, "Assist Tools"},
                                                 {6, "Credits"},   {7, "Lobby"},    {8, "?"},
                                                 {9, "?"},         {-1, "?"}};
    for (const auto& [view, name] : names) EXPECT_STREQ(launcher_view_name(view), name) << view;
    auto m = new_model();
    launcher_model_init(m.get(), nullptr, nullptr, nullptr);
    // Opening the page also switches to view 2. The player index is clamped to 0 to 7, so 12 gives
    // 7 and -3 below gives 0.
    launcher_model_open_config(m.get(), 12);
    EXPECT_EQ(m->config_player, 7);
    EXPECT_EQ(m->view, 2);
    launcher_model_open_config(m.get(), -3);
    EXPECT_EQ(m->config_player, 0);
}

// A room size below 2 is not taken: room_seats stays 0, and the room maximum falls back to the
// console's player count of 4. From 2 up the answer replaces the player count, even upwards: 12 is
// cut to 8 and raises the 4 given players to 8.
TEST(LauncherModelNetplay, RoomSeatsAndNames) {
    const OstrelLauncherCNetplay table = netplay_table();
    struct Case {
        int answer;
        int players;   // after init, PS1 with 4 players given
        int seats;     // the room seat count at init
        int room_max;  // launcher_model_netplay_room_max_players
    } cases[] = {{0, 4, 0, 4}, {1, 4, 0, 4}, {2, 2, 2, 2}, {3, 3, 3, 3}, {12, 8, 8, 8}};
    for (const Case& c : cases) {
        // Set before init, because init asks room_size for the seat count that the expectations
        // check.
        NetplayStub::seats = c.answer;
        GameInfo g;
        g.d.system_name = "PLAYSTATION";
        g.d.max_players = 4;
        g.d.netplay_offered = 1;
        g.d.netplay = &table;
        auto m = new_model();
        launcher_model_init(m.get(), nullptr, g.get(), nullptr);
        EXPECT_EQ(m->player_count_max, c.players) << c.answer;
        EXPECT_EQ(m->room_seats, c.seats) << c.answer;
        EXPECT_EQ(launcher_model_netplay_room_max_players(m.get(), 1), c.room_max) << c.answer;
        EXPECT_TRUE(m->seat_ready);
        // There is no settings block, so the name comes from user_name, and the lobby title is
        // built from it. lobby_display_name comes from the separate display_name callback, which
        // is why the stub answers the two differently.
        EXPECT_STREQ(m->settings.np_display_name, "Ada");
        EXPECT_STREQ(m->lobby_title, "Ada's Lobby");
        EXPECT_STREQ(m->lobby_display_name, "Ada Lovelace");
        EXPECT_STREQ(m->lobby_address, "127.0.0.1");
        EXPECT_STREQ(m->lobby_port, "7777");
        EXPECT_STREQ(m->lobby_address_probe, "Detecting...");
    }
    // A null model still gives 2, so a caller can size a room without checking the model first.
    EXPECT_EQ(launcher_model_netplay_room_max_players(nullptr, 0), 2);
}

// Each row feeds several independent clamps at once. The first row is in range and passes
// unchanged, apart from the shortcut number, which turns from 1-based into a 0-based index: 2
// becomes 1.
TEST(LauncherModelInit, ClampsOfTheDescription) {
    const char* const actions[] = {"Rewind", "Save states", "Fast-forward"};
    struct Case {
        // Inputs in the order they are assigned in the loop, followed on the next line by the
        // expected values in the same order. All are int32_t, so a value in the wrong column would
        // still compile.
        int32_t action_count, direct, ff_min, ff_max, host_count, pak_limit, pad_mode;
        int32_t want_actions, want_mask, want_min, want_max, want_host, want_pak, want_mode;
    } cases[] = {
        {3, 2, 10, 50, 10, 2, 1, 3, 1, 10, 50, 10, 2, 1},
        {3, 0, 0, 1, 0, 9, 5, 3, -1, 2, 2, 1, 4, 2},
        {12, 4, -3, 8, 1001, -1, -2, 8, 3, 2, 8, 1, 0, 0},
        {3, 4, 5, 3, 1000, 4, 2, 3, -1, 5, 5, 1000, 4, 2},
    };
    for (const Case& c : cases) {
        GameInfo g;
        g.d.shortcut_labels = actions;
        g.d.shortcut_count = c.action_count;
        g.d.direct_shortcut = c.direct;
        g.d.numbers[0] = c.ff_min;
        g.d.numbers[1] = c.ff_max;
        g.d.number = c.host_count;
        g.d.pak_limit = c.pak_limit;
        g.d.capabilities[2] = c.pad_mode;
        auto m = new_model();
        launcher_model_init(m.get(), nullptr, g.get(), nullptr);
        EXPECT_EQ(m->assist_action_count, c.want_actions);
        EXPECT_EQ(m->assist_mask_action, c.want_mask);
        EXPECT_EQ(m->ff_speed_min, c.want_min);
        EXPECT_EQ(m->ff_speed_max, c.want_max);
        EXPECT_EQ(m->host_count, c.want_host);
        EXPECT_EQ(m->pak_port_limit, c.want_pak);
        EXPECT_EQ(m->default_pad_mode, c.want_mode);
    }
}

// The folder is the text up to and including the last separator, slash or backslash, so a file
// name can be appended directly. A bare file name or a null path gives an empty folder.
TEST(LauncherModelInit, UserFolderIsTheSettingsFilesFolder) {
    // The folder part is 522 characters long. It must come out empty, not cut short, since a
    // shortened path would name a different folder. The string is a named local because the table
    // below keeps its c_str pointer.
    const std::string long_dir = "/" + std::string(520, 'x') + "/config.ini";
    const std::pair<const char*, const char*> cases[] = {{"/home/p/game/config.ini", "/home/p/game/"},
                                                         {"config.ini", ""},
                                                         {"C:\\games\\config.ini", "C:\\games\\"},
                                                         {long_dir.c_str(), ""},
                                                         {nullptr, ""}};
    for (const auto& [path, dir] : cases) {
        GameInfo g;
        g.d.config_ini_path = path;
        auto m = new_model();
        launcher_model_init(m.get(), nullptr, g.get(), nullptr);
        EXPECT_STREQ(launcher_model_user_dir(m.get()), dir) << (path ? path : "(none)");
    }
    // The result for a null model is empty text, not a null pointer; EXPECT_STREQ tells the two
    // apart.
    EXPECT_STREQ(launcher_model_user_dir(nullptr), "");
}

// An entry can be "(unbound)", a button the console has but nothing is assigned to, or empty, a
// button the console does not have.
TEST(LauncherModelInit, BindingLabelsAndNegcon) {
    GameInfo g;
    g.d.system_name = "PLAYSTATION";
    auto m = new_model();
    launcher_model_init(m.get(), nullptr, g.get(), nullptr);
    EXPECT_STREQ(m->key_label[0], "Up");
    EXPECT_STREQ(m->key_label[4], "X");
    EXPECT_STREQ(m->key_label[11], "RShift");
    EXPECT_STREQ(m->key_label[12], "(unbound)");
    EXPECT_STREQ(m->key_label[23], "(unbound)");
    EXPECT_STREQ(m->pad_label[0], "(unbound)");
    EXPECT_TRUE(launcher_model_negcon_mode_available(m.get()));
    EXPECT_EQ(m->job_progress, -1.0f);
    // The same model is initialised again without being cleared by the test, so init itself must
    // replace the PlayStation labels and empty the entries past the Game Boy's last button.
    g.d.system_name = "GAME BOY";
    launcher_model_init(m.get(), nullptr, g.get(), nullptr);
    EXPECT_FALSE(launcher_model_negcon_mode_available(m.get()));
    EXPECT_STREQ(m->key_label[7], "A");
    EXPECT_STREQ(m->key_label[8], "") << "the Game Boy has eight buttons";
}

// The calls without a result are checked simply by returning: a null access would end the test
// program. The queries must give their neutral answer: false, 0, null or -1.
TEST(LauncherModelInit, AMissingModelOrBlockIsNeutral) {
    launcher_model_init(nullptr, nullptr, nullptr, nullptr);
    launcher_model_set_view(nullptr, 3);
    launcher_model_open_config(nullptr, 1);
    launcher_model_set_start_entries(nullptr, nullptr, 4, nullptr);
    launcher_model_select_start(nullptr, 0);
    launcher_model_normalise_settings(nullptr);
    launcher_model_commit(nullptr, nullptr);
    launcher_model_request_restore_defaults(nullptr);
    launcher_model_cancel_restore_defaults(nullptr);
    launcher_model_restore_defaults(nullptr);
    launcher_model_request_skip_toggle(nullptr);
    launcher_model_skip_confirm(nullptr);
    launcher_model_skip_cancel(nullptr);
    EXPECT_FALSE(launcher_model_negcon_mode_available(nullptr));
    EXPECT_FALSE(launcher_model_start_from_available(nullptr));
    EXPECT_EQ(launcher_model_start_count(nullptr), 0);
    EXPECT_EQ(launcher_model_start_entry(nullptr, 0), nullptr);
    EXPECT_EQ(launcher_model_start_selected(nullptr), -1);
    // Both outputs start with values that differ from the expected ones, which proves that the
    // handover resets them even when there is no model to read.
    int slot = 5;
    const char* path = "x";
    EXPECT_EQ(launcher_model_start_handover(nullptr, &slot, &path), 0);
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(path, nullptr);
    EXPECT_FALSE(launcher_model_can_restore_defaults(nullptr));

    // Without a block the settings start from zero and are still normalised.
    auto m = new_model();
    // Filled with a nonzero pattern so that a field init forgets to set shows up as garbage
    // instead of passing by chance as zero.
    std::memset(m.get(), 0x5A, sizeof *m);
    launcher_model_init(m.get(), nullptr, nullptr, nullptr);
    // Normalising replaces a zero depth and interval with 50 and 15 and marks the first memory
    // card as inserted. Volume stays 0, because zero is a valid volume and not a sign of a missing
    // value.
    EXPECT_EQ(m->settings.rewind_depth, 50);
    EXPECT_EQ(m->settings.rewind_interval, 15);
    EXPECT_EQ(m->settings.memcard_inserted[0], 1);
    EXPECT_EQ(m->settings.Volume, 0);
    EXPECT_EQ(m->view, 0);
    EXPECT_EQ(m->start_selected, 0) << "zeroed; no list is shown";
    // The raw field is 0, but the accessor answers -1 while there is no start list, so callers
    // should ask the accessor.
    EXPECT_EQ(launcher_model_start_selected(m.get()), -1);
    // A null destination is accepted as well, since a model built without a block has none to
    // write back to.
    launcher_model_commit(m.get(), nullptr);
}

} // namespace

namespace {

int connect_yes(void*) { return 1; }
int lobby_size_one(void*) { return 1; }
int lobby_size_nine(void*) { return 9; }

// Opening the lobby needs only the netplay table, so view 3 comes up in all three cases. The lobby
// text and the room size also need connect: without it the text stays empty and a lobby size of 9
// is passed over for the default of 6. A size of 1 gives 6 too.
TEST(LauncherModelInit, AskedForTheLobbyItOpensTheLobbyList) {
    struct Case {
        int (*lobby_size)(void*);
        bool connect;
        int room_default;
        const char* lobby_text;
    } cases[] = {{lobby_size_nine, true, 9, "Welcome"}, {lobby_size_one, true, 6, "Welcome"},
                 {lobby_size_nine, false, 6, ""}};
    for (const Case& c : cases) {
        OstrelLauncherCNetplay table = netplay_table();
        table.connect = c.connect ? connect_yes : nullptr;
        table.lobby_size = c.lobby_size;
        GameInfo g;
        g.d.system_name = "PLAYSTATION";
        g.d.netplay_offered = 1;
        g.d.netplay = &table;
        g.d.open_lobby = 1;
        g.d.lobby_text = "Welcome";
        g.d.lobby_view = record_notify;
        // Cleared before init, because the notification that init itself sends is what this test
        // checks, and the previous case has left its own entry behind.
        g_notified.clear();
        auto m = new_model();
        launcher_model_init(m.get(), nullptr, g.get(), nullptr);
        EXPECT_EQ(m->view, 3);
        EXPECT_TRUE(m->lobby_list_active);
        EXPECT_EQ(g_notified, std::vector<int>{1});
        EXPECT_EQ(m->room_default, c.room_default);
        EXPECT_STREQ(m->lobby_text, c.lobby_text);
        launcher_model_set_view(m.get(), 7);
        EXPECT_EQ(g_notified, std::vector<int>{1}) << "announced once";
    }
    // Without the netplay table the request is ignored.
    GameInfo g;
    // Being offered is not enough: with no table, netplay stays disabled and the model starts on
    // view 0.
    g.d.netplay_offered = 1;
    g.d.open_lobby = 1;
    auto m = new_model();
    launcher_model_init(m.get(), nullptr, g.get(), nullptr);
    EXPECT_EQ(m->view, 0);
    EXPECT_FALSE(m->netplay_enabled);
}

// Zero marks an empty entry. The player's 7 and 9 survive, and the defaults fill the gaps, as 42
// and 43 do for the keys. The fourth entry stays 0 despite its default of 44, because only three
// actions are offered.
TEST(LauncherModelInit, AssistDefaultsFillOnlyEmptyEntries) {
    const char* const actions[] = {"Rewind", "Save states", "Fast-forward"};
    const int32_t keys[8] = {41, 42, 43, 44, 45, 46, 47, 48};
    const int32_t pads[8] = {1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008};
    OstrelLauncherCSettings s{};
    s.assist_keys[0] = 7;
    s.assist_pads[1] = 9;
    GameInfo g;
    g.d.shortcut_labels = actions;
    g.d.shortcut_count = 3;
    g.d.assist_default_keys = keys;
    g.d.assist_default_buttons = pads;
    auto m = new_model();
    launcher_model_init(m.get(), &s, g.get(), nullptr);
    EXPECT_EQ(std::vector<int32_t>(m->settings.assist_keys, m->settings.assist_keys + 4),
              (std::vector<int32_t>{7, 42, 43, 0}));
    EXPECT_EQ(std::vector<int32_t>(m->settings.assist_pads, m->settings.assist_pads + 4),
              (std::vector<int32_t>{1001, 9, 1003, 0}));
    // All eight defaults are kept in the model, even those past the offered actions.
    EXPECT_EQ(m->default_assist_keys[7], 48);

    // One table alone: the defaults are the player's current values.
    g.d.assist_default_keys = nullptr;
    // The same block serves again, because the first init filled the model's copy and left s
    // alone: its second key is still 0. With one table missing the other is not used either, so
    // the second pad default is the player's 9 and not 1002.
    launcher_model_init(m.get(), &s, g.get(), nullptr);
    EXPECT_EQ(m->settings.assist_keys[1], 0);
    EXPECT_EQ(m->default_assist_keys[0], 7);
    EXPECT_EQ(m->default_assist_buttons[1], 9);
}

int toolchain_ready() { return 1; }
// Writes both versions into the caller's buffers, cut to the given sizes, and returns nonzero to
// report an update.
int toolchain_versions(char* current, int current_size, char* latest, int latest_size) {
    std::snprintf(current, (size_t)current_size, "1.0");
    std::snprintf(latest, (size_t)latest_size, "1.1");
    return 1;
}

TEST(LauncherModelInit, SetupTextsOnlyWithTheFirstRunSetup) {
    for (bool setup : {false, true}) {
        GameInfo g;
        g.d.system_name = "PLAYSTATION";
        // The only input that differs between the two passes. The toolchain and text fields are
        // filled in both, so the empty results of the first pass come from this switch alone.
        g.info.codegen_host_present = setup;
        g.info.generate_title = "Prepare the disc";
        g.info.building_text = "Building";
        g.info.toolchain_offered = 1;
        g.info.toolchain_is_ready = toolchain_ready;
        g.info.toolchain_update_available = toolchain_versions;
        auto m = new_model();
        launcher_model_init(m.get(), nullptr, g.get(), nullptr);
        EXPECT_EQ(m->setup_offered, setup);
        // EXPECT_EQ compares addresses, so the model must hold the caller's own pointer. The text
        // therefore has to live as long as the model uses it.
        EXPECT_EQ(m->prepare_disc_title, setup ? g.info.generate_title : nullptr);
        EXPECT_EQ(m->rebuild_status, setup ? g.info.building_text : nullptr);
        EXPECT_EQ(m->toolchain_managed, setup);
        EXPECT_EQ(m->toolchain_ready, setup);
        // The model shows the latest version, 1.1, not the current 1.0.
        EXPECT_STREQ(m->toolchain_available, setup ? "1.1" : "");
        EXPECT_EQ(m->setup_wizard_shown, setup) << "no ROM is loaded";
    }
}

TEST(LauncherModelInit, TheDescriptionsNamesReachTheModel) {
    const char* const languages[] = {"English", "Deutsch"};
    GameInfo g;
    g.d.title = "Title";
    g.d.subtitle = "(Europe)";
    g.d.system_name = "PLAYSTATION";
    g.d.media_noun = "Disc";
    g.d.capabilities[0] = 1;
    g.d.capabilities[1] = 1;
    // Entry 2 is the pad mode, clamped to 0 to 2 as in ClampsOfTheDescription, and entry 4 arrives
    // unchanged as the aspect mask. The others act as on/off flags.
    g.d.capabilities[2] = 2;
    g.d.capabilities[3] = 1;
    g.d.capabilities[4] = 7;
    g.d.language_labels = languages;
    g.d.language_count = 2;
    g.d.rom_sidecar_name = "title.cfg";
    g.d.disc_selection_locked = 1;
    g.d.artwork_dir = "/art";
    g.d.flags[0] = 1;
    auto m = new_model();
    // The last argument is the proposed disc path. The other tests pass null for it, which leaves
    // the model with no ROM loaded.
    launcher_model_init(m.get(), nullptr, g.get(), "/discs/a.cue");
    EXPECT_STREQ(m->title, "Title");
    EXPECT_STREQ(m->region, "(Europe)");
    EXPECT_STREQ(m->media_noun, "Disc");
    EXPECT_TRUE(m->pad_types_offered);
    EXPECT_EQ(m->default_pad_mode, 2);
    EXPECT_TRUE(m->player_tabs_hidden);
    EXPECT_EQ(m->aspect_mask, 7);
    EXPECT_EQ(m->language_count, 2);
    EXPECT_STREQ(m->rom_sidecar_name, "title.cfg");
    EXPECT_TRUE(m->disc_selection_locked);
    EXPECT_STREQ(m->artwork_dir, "/art");
    EXPECT_TRUE(m->disc_hint_flag);
    EXPECT_STREQ(m->rom_path, "/discs/a.cue") << "the proposed path is loaded before the lock holds";
    EXPECT_TRUE(m->rom_loaded);
}

} // namespace
