// Players and their input: the players shown and the multitap, sources and the consoles
// that take them, pad modes, deadzones, the mouse sharing the ports with a pad, the
// capture of bindings and the map-all walk, names and the relay sentences. Sources set
// here go through start-up's device words and come back unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/handover/launcher_settings_block.h"
#include "frontend/audio/host_volume.h"
#include "launcher/bindings/binding_capture.h"
#include "launcher/model/player_input.h"
#include "launcher/net/relay_error_text.h"
#include "launcher_fixtures.h"

namespace {

using launcher_test::GameInfo;
using launcher_test::new_model;

using Offer = std::function<void(OstrelLauncherCGameDescription&)>;

// The offer runs after the system name and player count are set and before launcher_model_init, so
// it can override both and init sees all it adds. A null block starts the model without stored
// settings; a test that needs old values passes its own. The caller owns the returned model.
std::unique_ptr<LauncherModel> open_title(GameInfo& g, const char* system, int players, const Offer& offer = nullptr,
                                          const OstrelLauncherCSettings* block = nullptr) {
    g.d.system_name = system;
    g.d.max_players = players;
    if (offer) offer(g.d);
    auto m = new_model();
    launcher_model_init(m.get(), block, g.get(), nullptr);
    return m;
}

// Fills the first two capability slots with 1, which the pad mode tests need. Tests that want
// another mix write their own offer instead.
void offer_analog(OstrelLauncherCGameDescription& d) {
    d.capabilities[0] = 1;
    d.capabilities[1] = 1;
}

TEST(LauncherPlayers, Ps1ShowsTwoPlayersUntilTheMultitapIsOn) {
    GameInfo g;
    auto m = open_title(g, "PLAYSTATION", 4);
    EXPECT_TRUE(launcher_model_multitap_available(m.get()));
    EXPECT_EQ(launcher_model_visible_player_count(m.get()), 2);
    // The toggle is the one step between the counts of 2 and 4; max_players alone does not reveal
    // players 3 and 4.
    launcher_model_toggle_multitap(m.get());
    EXPECT_EQ(launcher_model_visible_player_count(m.get()), 4);
    // Index 3 is the fourth player, who vanishes when the multitap goes off. The open config must
    // then fall back to index 1, the last player still shown, or it would edit a hidden seat.
    launcher_model_open_config(m.get(), 3);
    launcher_model_toggle_multitap(m.get());
    EXPECT_EQ(launcher_model_visible_player_count(m.get()), 2);
    EXPECT_EQ(m->config_player, 1);

    GameInfo two;
    auto t = open_title(two, "PLAYSTATION", 2);
    EXPECT_FALSE(launcher_model_multitap_available(t.get()));
    // Two players fit the two ports, so the multitap is not available and the toggle has to leave
    // the setting at 0.
    launcher_model_toggle_multitap(t.get());
    EXPECT_EQ(t->settings.multitap_on, 0);
    // A null model counts as one player, so a caller can ask before a model exists.
    EXPECT_EQ(launcher_model_visible_player_count(nullptr), 1);
}

TEST(LauncherPlayers, TabsFollowTheVisiblePlayers) {
    GameInfo g;
    auto m = open_title(g, "PLAYSTATION", 4);
    EXPECT_EQ(launcher_model_player_tabs(m.get()), 2);
    // The setter clamps 12 to 7, the last of eight seats, and the getter clamps again to the tabs
    // shown, here 1. The stored tab may therefore be higher than the one read back, so read it
    // through the getter.
    launcher_model_set_player_tab(m.get(), 12);
    EXPECT_EQ(m->player_tab, 7);
    EXPECT_EQ(launcher_model_player_tab(m.get()), 1);
    EXPECT_EQ(launcher_model_card_tabs(m.get()), 2);
    // The card tab follows the same rule: 5 is past the two tabs and reads as 1.
    launcher_model_set_card_tab(m.get(), 5);
    EXPECT_EQ(launcher_model_card_tab(m.get()), 1);

    GameInfo one;
    auto o = open_title(one, "PLAYSTATION", 1);
    // One player gives 0 tabs, not 1: there is nothing to switch between, and the current tab is
    // still a usable index 0.
    EXPECT_EQ(launcher_model_player_tabs(o.get()), 0);
    EXPECT_EQ(launcher_model_player_tab(o.get()), 0);
    GameInfo snes;
    auto s = open_title(snes, "SUPER NINTENDO", 2);
    // Two players are not enough for tabs; with the same count the PlayStation title above has
    // them and this console has none.
    EXPECT_EQ(launcher_model_player_tabs(s.get()), 0);
    EXPECT_EQ(launcher_model_card_tabs(s.get()), 0);
}

// Seats outside the eight are clamped, not refused, when a source is cycled. Index 8 would be a
// ninth player and lands on index 7.
TEST(LauncherPlayers, CyclingPlayerNineChangesPlayerEight) {
    GameInfo g;
    auto m = open_title(g, "PLAYSTATION", 8);
    // A full copy, so that the later checks compare against values the cycling cannot change.
    const OstrelLauncherCSettings before = m->settings;
    launcher_model_cycle_player_src(m.get(), 8);
    EXPECT_EQ(m->settings.input_source[7], before.input_source[7] + 1);
    // The clamp must not spill into a neighbour, so the other seven seats are compared too.
    for (int p = 0; p < 7; ++p) EXPECT_EQ(m->settings.input_source[p], before.input_source[p]) << p;
    // One step was taken above, so these four make five and bring the seat back to its first
    // source.
    for (int i = 0; i < 4; ++i) launcher_model_cycle_player_src(m.get(), 7);
    EXPECT_EQ(m->settings.input_source[7], before.input_source[7]); // five sources on the PS1

    GameInfo snes;
    auto s = open_title(snes, "SUPER NINTENDO", 2);
    // Source 2 is the last one this console takes, so one step wraps to 0 instead of reaching the
    // mouse at 3.
    s->settings.input_source[0] = 2;
    launcher_model_cycle_player_src(s.get(), 0);
    EXPECT_EQ(s->settings.input_source[0], 0); // three elsewhere
}

TEST(LauncherPlayers, PointerSourcesOnlyOnThePs1) {
    GameInfo snes;
    auto s = open_title(snes, "SUPER NINTENDO", 2);
    // Starts from 1 so that a refusal, which keeps 1, can be told from a fall back to 0.
    s->settings.input_source[0] = 1;
    // 3 and 4 are the pointer sources and 9 is no source at all. All three are ignored here and
    // leave the seat as it was.
    for (int type : {3, 4, 9}) {
        launcher_model_set_source(s.get(), 0, type, -1, nullptr, nullptr);
        EXPECT_EQ(s->settings.input_source[0], 1) << type;
    }
    EXPECT_FALSE(launcher_model_mouse_source_available(s.get()));
    EXPECT_FALSE(launcher_model_guncon_source_available(s.get()));
    // A negative type is treated differently from one that is too high: -2 becomes 0, no source,
    // and replaces the 1.
    launcher_model_set_source(s.get(), 0, -2, -1, nullptr, nullptr);
    EXPECT_EQ(s->settings.input_source[0], 0);

    GameInfo g;
    auto m = open_title(g, "PLAYSTATION", 2);
    launcher_model_set_source(m.get(), 1, 4, -1, nullptr, nullptr);
    EXPECT_EQ(m->settings.input_source[1], 4);
    EXPECT_STREQ(launcher_model_player_src_label(m.get(), 1), "GunCon");
    // Whether a source is a pointer depends on its number alone and needs no model; the boundary
    // lies between 2, the gamepad, and 3.
    EXPECT_TRUE(launcher_model_source_is_pointer(3));
    EXPECT_FALSE(launcher_model_source_is_pointer(2));
}

TEST(LauncherPlayers, SourcesSurviveStartUpsDeviceWords) {
    psx::app::GameTitleState title;
    psx::app::BlockContext ctx;
    ctx.title = &title;
    ctx.program_path = "/nowhere/bin/vavadadiz";
    // Goes through all five PS1 sources, because a device word that one side writes and the other
    // does not know would lose the player's choice at the next start.
    for (int type = 0; type <= 4; ++type) {
        // A fresh model for each source keeps the name and GUID of one pass out of the next.
        GameInfo g;
        auto m = open_title(g, "PLAYSTATION", 2);
        // The GUID is passed with all types on purpose. The model has to drop it for those that
        // are not a gamepad, which the check on the next block shows.
        launcher_model_set_source(m.get(), 0, type, 1, "Arcade Stick", "03000000-stick");
        EXPECT_EQ(m->settings.input_source[0], type);
        // Start-up turns the block into settings.toml's device word and seeds the next block from it.
        VAVAdadizV4::UserSettings rec;
        psx::app::read_back_settings_block(m->settings, rec, ctx);
        // Zeroed first, so a source or GUID found in it afterwards came from the record and not
        // from the old block.
        OstrelLauncherCSettings next{};
        psx::app::seed_settings_block(next, rec, ctx);
        EXPECT_EQ(next.input_source[0], type) << rec.pad_device[0];
        // With type 2 the GUID makes the whole round trip; with the other four the field must come
        // back empty.
        EXPECT_STREQ(next.input_guid[0], type == 2 ? "03000000-stick" : "") << rec.pad_device[0];
    }
    psx::frontend::host_volume_reset();
}

// Follows one seat through changes of source: what a gamepad leaves behind has to go when the next
// source has no use for it.
TEST(LauncherPlayers, GamepadSourceKeepsItsPadAndOthersClearIt) {
    GameInfo g;
    auto m = open_title(g, "PLAYSTATION", 2, [](auto& d) { d.mouse_offered = 1; });
    // With no name given, the stored name falls back to "Gamepad" while the label shows the GUID,
    // which tells two unnamed pads apart.
    launcher_model_set_source(m.get(), 0, 2, 3, nullptr, "03000000-0001");
    EXPECT_STREQ(m->pad_name[0], "Gamepad");
    // The id is the pad index plus one: index 3 is stored as 4, which leaves 0 to mean no pad.
    EXPECT_EQ(m->settings.input_pad_id[0], 4);
    EXPECT_STREQ(launcher_model_player_src_label(m.get(), 0), "03000000-0001");
    // 100 characters are cut to 63, so the name and its terminating zero take 64 bytes.
    const std::string long_name(100, 'n');
    launcher_model_set_source(m.get(), 0, 2, 0, long_name.c_str(), nullptr);
    EXPECT_EQ(std::strlen(m->pad_name[0]), 63u);
    // The null GUID of the last call clears the one stored before; keeping it would tie the new
    // pad to the old one's identity.
    EXPECT_STREQ(m->settings.input_guid[0], "");
    // With neither a name nor a GUID, the label has only the generic word left.
    launcher_model_set_source(m.get(), 0, 2, 0, nullptr, nullptr);
    EXPECT_STREQ(launcher_model_player_src_label(m.get(), 0), "Gamepad");
    // A name and GUID passed along with the keyboard are ignored, and the gamepad's old values are
    // cleared together with its id.
    launcher_model_set_source(m.get(), 0, 1, 0, "Pad", "guid");
    EXPECT_STREQ(m->pad_name[0], "");
    EXPECT_STREQ(m->settings.input_guid[0], "");
    EXPECT_EQ(m->settings.input_pad_id[0], 0);
    // The mouse flag is one setting for the whole block, but only the first player's label
    // mentions it: player 2 on the keyboard reads plain "Keyboard" while the flag is still 1.
    m->settings.kb_mouse = 1;
    EXPECT_STREQ(launcher_model_player_src_label(m.get(), 0), "Keyboard + Mouse");
    launcher_model_set_source(m.get(), 1, 1, 0, nullptr, nullptr);
    EXPECT_STREQ(launcher_model_player_src_label(m.get(), 1), "Keyboard");
}

TEST(LauncherPlayers, PadModesTakeOnlyWhatTheConsoleHas) {
    GameInfo snes;
    auto s = open_title(snes, "SUPER NINTENDO", 2, offer_analog);
    s->settings.input_source[0] = 2;
    // The mode is written directly, past the setter, so the refusal that follows has a known value
    // to keep.
    s->settings.pad_mode[0] = 1;
    launcher_model_set_pad_mode(s.get(), 0, 3); // NeGcon is the PS1's
    EXPECT_EQ(s->settings.pad_mode[0], 1);
    // 7 is not refused as 3 was: it ends at 2, the highest mode this console takes.
    launcher_model_set_pad_mode(s.get(), 0, 7);
    EXPECT_EQ(s->settings.pad_mode[0], 2);
    // The source is changed without the setter so that nothing else moves; the next call then
    // meets a keyboard with mode 2.
    s->settings.input_source[0] = 1;
    launcher_model_set_pad_mode(s.get(), 0, 0); // a keyboard stays analog
    EXPECT_EQ(s->settings.pad_mode[0], 2);
    // Index 2 is the third player. The call is ignored and the seat keeps the 1 it got at
    // initialisation.
    launcher_model_set_pad_mode(s.get(), 2, 2); // only players 1 and 2 choose
    EXPECT_EQ(s->settings.pad_mode[2], 1);

    GameInfo g;
    auto m = open_title(g, "PLAYSTATION", 2, offer_analog);
    // On the PS1 the rule is reversed: 3 is accepted and 2 refused. Setting 3 first makes the
    // refusal visible, since the mode stays at 3.
    launcher_model_set_pad_mode(m.get(), 0, 3);
    EXPECT_EQ(m->settings.pad_mode[0], 3);
    launcher_model_set_pad_mode(m.get(), 0, 2); // not one of the PS1 profile's pad types
    EXPECT_EQ(m->settings.pad_mode[0], 3);
    // The count belongs to the console, not to the seat: seat 5 of a two-player title still has 24
    // buttons.
    EXPECT_EQ(launcher_model_active_button_count(m.get(), 5), 24);
    EXPECT_EQ(launcher_model_active_button_count(s.get(), 0), 12);
}

// Stored modes that a console does not have are repaired at initialisation, not at first use. One
// block is opened on two consoles and with a third offer to show that the result depends on the
// title.
TEST(LauncherPlayers, PadModesAtInitialisation) {
    OstrelLauncherCSettings block{};
    // The first four seats hold the stored modes 0, 2, 3 and 1, one of each, and the rest stay 0.
    const int32_t modes[8] = {0, 2, 3, 1, 0, 0, 0, 0};
    std::memcpy(block.pad_mode, modes, sizeof modes);
    // Makes the fourth player a keyboard player, which changes that seat's result on the SNES but
    // not on the PS1.
    block.input_source[3] = 1;

    GameInfo ps1;
    auto m = open_title(ps1, "PLAYSTATION", 2, offer_analog, &block);
    // 0 and 2 both become 1, 3 is kept, and the keyboard player's 1 stays 1.
    const int32_t ps1_modes[8] = {1, 1, 3, 1, 1, 1, 1, 1}; // the profile lists Auto and NeGcon
    for (int p = 0; p < 8; ++p) EXPECT_EQ(m->settings.pad_mode[p], ps1_modes[p]) << p;

    GameInfo snes;
    auto s = open_title(snes, "SUPER NINTENDO", 2, offer_analog, &block);
    // Here 2 is kept and 3 falls back to 1, the opposite of the PS1. The fourth seat goes from 1
    // to 2 because its source is the keyboard.
    const int32_t snes_modes[8] = {1, 2, 1, 2, 1, 1, 1, 1}; // the keyboard player goes analog
    for (int p = 0; p < 8; ++p) EXPECT_EQ(s->settings.pad_mode[p], snes_modes[p]) << p;

    GameInfo fixed;
    auto f = open_title(fixed, "PLAYSTATION", 2, [](auto& d) {
        d.capabilities[0] = 1;
        // With 2 in this slot all eight seats end at 2, whatever the block held. It even overrides
        // the 3 that the PS1 title above kept.
        d.capabilities[2] = 2;
    }, &block);
    for (int p = 0; p < 8; ++p) EXPECT_EQ(f->settings.pad_mode[p], 2) << p;
}

TEST(LauncherPlayers, AnalogNoteForTheTitleThatIgnoresTheStick) {
    GameInfo g;
    // Set before the model is opened, since the note depends on the title known there.
    g.d.title = "Marrow Tide";
    auto m = open_title(g, "PLAYSTATION", 2, offer_analog);
    EXPECT_STREQ(launcher_model_analog_note(m.get()), "this game does not use the analog stick");
    GameInfo other;
    other.d.title = "Gale Crest Sagas";
    auto o = open_title(other, "PLAYSTATION", 2, offer_analog);
    // No note is a null pointer, not an empty string, so a caller has to check before printing it.
    EXPECT_EQ(launcher_model_analog_note(o.get()), nullptr);
}

TEST(LauncherPlayers, DeadzoneCyclesInFivesAndSettersClamp) {
    GameInfo g;
    auto m = open_title(g, "PLAYSTATION", 2, [](auto& d) { d.deadzone_offered = 1; });
    // Pairs of start and expected value. The step goes to the next multiple of five, 47 to 50 and
    // 3 to 5; at 50 or above it wraps to 0, as 90 does; a negative value counts as 0 and so gives
    // 5.
    const std::pair<int32_t, int32_t> steps[] = {{47, 50}, {50, 0}, {3, 5}, {-8, 5}, {90, 0}};
    for (const auto& [from, to] : steps) {
        m->settings.deadzone[1] = from;
        launcher_model_cycle_deadzone_pct(m.get(), 1);
        EXPECT_EQ(m->settings.deadzone[1], to) << from;
    }
    // The last pair left this seat at 0, and the label writes that as a percentage instead of a
    // word for off.
    EXPECT_STREQ(launcher_model_deadzone_pct_label(m.get(), 1), "0%");
    // The third player has no deadzone to cycle: the call does nothing and is not moved to a
    // neighbouring seat.
    m->settings.deadzone[2] = 10;
    launcher_model_cycle_deadzone_pct(m.get(), 2);
    EXPECT_EQ(m->settings.deadzone[2], 10);
    // The delta clamps both the seat and the value: player 11 becomes index 7, and 98 + 5 = 103
    // becomes 100. It may go past the 50 at which cycling wraps.
    m->settings.deadzone[7] = 98;
    launcher_model_deadzone_delta(m.get(), 11, 5);
    EXPECT_EQ(m->settings.deadzone[7], 100);
    launcher_model_set_deadzone(m.get(), 0, -4);
    EXPECT_EQ(m->settings.deadzone[0], 0);

    // A title that does not offer the option still keeps what the player sets.
    GameInfo none;
    auto n = open_title(none, "PLAYSTATION", 2);
    n->settings.deadzone[0] = 47;
    launcher_model_cycle_deadzone_pct(n.get(), 0);
    EXPECT_EQ(n->settings.deadzone[0], 50);
    launcher_model_set_deadzone(n.get(), 0, 25);
    EXPECT_EQ(n->settings.deadzone[0], 25);
}

TEST(LauncherPlayers, TheDeadzoneStaysWithThePlayerWhenTheMouseTakesPortOne) {
    GameInfo g;
    // With one player the second port is free, which lets the mouse and another device share the
    // two ports.
    auto m = open_title(g, "PLAYSTATION", 1);
    launcher_model_set_primary_source(m.get(), kSourceKeyboard, -1, nullptr, nullptr);
    // Set while the keyboard is on port 1, so the value has to travel with the keyboard and not
    // stay with the port.
    launcher_model_set_deadzone(m.get(), 0, 25);
    launcher_model_set_primary_source(m.get(), kSourcePs1Mouse, -1, nullptr, nullptr);
    EXPECT_EQ(m->settings.input_source[0], kSourcePs1Mouse);
    EXPECT_EQ(m->settings.input_source[1], kSourceKeyboard) << "the keyboard moved to port 2";
    // Choosing the keyboard again brings it back from port 2 along with its deadzone. If only the
    // source came back, port 1 would not hold the 25 checked below.
    launcher_model_set_primary_source(m.get(), kSourceKeyboard, -1, nullptr, nullptr);
    EXPECT_EQ(m->settings.input_source[0], kSourceKeyboard);
    EXPECT_EQ(m->settings.deadzone[0], 25);
}

// One PS1 player with a named gamepad on port 1.
std::unique_ptr<LauncherModel> one_player_with_pad(GameInfo& g) {
    auto m = open_title(g, "PLAYSTATION", 1);
    launcher_model_set_source(m.get(), 0, 2, 0, "Pad A", "GUID-A");
    // Deadzone and mode are written directly, with values that stand out, so a test can tell that
    // the whole seat moved and not just the source.
    m->settings.deadzone[0] = 20;
    m->settings.pad_mode[0] = 3;
    return m;
}

TEST(LauncherMousePair, MouseMovesThePadToTheSecondPort) {
    GameInfo g;
    auto m = one_player_with_pad(g);
    // Stops the test here if the pair is not on offer, because all later checks rely on it.
    ASSERT_TRUE(launcher_model_mouse_pair_available(m.get()));
    launcher_model_set_primary_source(m.get(), 3, -1, nullptr, nullptr);
    // A reference, not a copy: the checks after the second change of source below read the live
    // settings through it.
    const OstrelLauncherCSettings& s = m->settings;
    EXPECT_EQ(s.input_source[0], 3);
    // The old seat must give up its name and GUID, otherwise the same pad would be listed on both
    // ports.
    EXPECT_STREQ(m->pad_name[0], "");
    EXPECT_STREQ(s.input_guid[0], "");
    EXPECT_EQ(s.input_source[1], 2);
    EXPECT_STREQ(m->pad_name[1], "Pad A");
    EXPECT_STREQ(s.input_guid[1], "GUID-A");
    EXPECT_EQ(s.deadzone[1], 20);
    EXPECT_EQ(s.pad_mode[1], 3);
    // The pad had index 0, so its id is 1, and the id moves with the rest of the seat.
    EXPECT_EQ(s.input_pad_id[1], 1);
    // The pair port counts from 1 and names the mouse's port, while the pad seat is an index from
    // 0. Both read 1 here, yet they mean port 1 and seat 1, which is port 2.
    EXPECT_EQ(launcher_model_mouse_pair_port(m.get()), 1);
    EXPECT_EQ(launcher_model_mouse_pair_pad_seat(m.get()), 1);

    // Keyboard on port 1 again: the mouse has no port left and player 2 is cleared.
    m->settings.input_source[1] = 3;
    launcher_model_set_primary_source(m.get(), 1, -1, nullptr, nullptr);
    EXPECT_EQ(s.input_source[0], 1);
    EXPECT_EQ(s.input_source[1], 0);
}

TEST(LauncherMousePair, OnePadCannotServeBothPorts) {
    GameInfo g;
    auto m = open_title(g, "PLAYSTATION", 1);
    launcher_model_set_source(m.get(), 0, 3, -1, nullptr, nullptr);
    // Sets up the mouse on port 1 and pad B on port 2, the state from which pad B is then chosen
    // for port 1.
    launcher_model_set_source(m.get(), 1, 2, 1, "Pad B", "GUID-B");
    // The pad chosen for port 1 is already on port 2. It moves over, and port 2 is emptied so that
    // one pad does not drive two players.
    launcher_model_set_primary_source(m.get(), 2, 1, "Pad B", "GUID-B");
    EXPECT_EQ(m->settings.input_source[0], 2);
    EXPECT_STREQ(m->pad_name[0], "Pad B");
    EXPECT_EQ(m->settings.input_source[1], 0);
    EXPECT_STREQ(m->pad_name[1], "");

    // Pad C differs from the chosen pad A in index, name and GUID, so port 2 has no reason to be
    // cleared.
    launcher_model_set_source(m.get(), 1, 2, 2, "Pad C", "GUID-C");
    launcher_model_set_primary_source(m.get(), 2, 0, "Pad A", "GUID-A");
    EXPECT_EQ(m->settings.input_source[1], 2); // another pad stays
}

TEST(LauncherMousePair, PortSwapExchangesWholeSeats) {
    GameInfo g;
    auto m = one_player_with_pad(g);
    launcher_model_set_primary_source(m.get(), 3, -1, nullptr, nullptr);
    // A value set by hand on the pad's seat. Finding 6 on seat 0 later proves that the pad index
    // is exchanged along with the settings.
    m->pad_index[1] = 6;
    // This has to be a copy: the swap changes m->settings, and the checks need both seats as they
    // were before.
    const OstrelLauncherCSettings before = m->settings;
    // The port counts from 1, so 2 puts the mouse on seat index 1 and the pad on seat 0.
    launcher_model_set_mouse_pair_port(m.get(), 2);
    const OstrelLauncherCSettings& s = m->settings;
    EXPECT_EQ(s.input_source[0], 2);
    EXPECT_EQ(s.input_source[1], 3);
    EXPECT_STREQ(m->pad_name[0], "Pad A");
    EXPECT_STREQ(s.input_guid[0], "GUID-A");
    EXPECT_EQ(s.deadzone[0], before.deadzone[1]);
    EXPECT_EQ(s.deadzone[1], before.deadzone[0]);
    EXPECT_EQ(s.pad_mode[0], before.pad_mode[1]);
    EXPECT_EQ(s.input_pad_id[0], before.input_pad_id[1]);
    EXPECT_EQ(m->pad_index[0], 6);
    EXPECT_EQ(launcher_model_mouse_pair_port(m.get()), 2);
    EXPECT_EQ(launcher_model_mouse_pair_pad_seat(m.get()), 0);
    // Asking for the port the mouse already has must not swap again, which would send it back to
    // port 1.
    launcher_model_set_mouse_pair_port(m.get(), 2); // already there
    EXPECT_EQ(s.input_source[1], 3);
}

TEST(LauncherMouse, SettersClampAndNeedTheOffer) {
    GameInfo g;
    auto m = open_title(g, "PLAYSTATION", 2, [](auto& d) {
        d.mouse_offered = 1;
        d.gyro_offered = 1;
    });
    // Starts from a named gamepad, so the switch to keyboard and mouse has something to clear.
    launcher_model_set_source(m.get(), 0, 2, 0, "Pad", "G");
    launcher_model_set_mouse_source(m.get(), true);
    // The keyboard's mouse is source 1 plus the kb_mouse flag, not the PS1 mouse, which is source
    // 3.
    EXPECT_EQ(m->settings.input_source[0], 1);
    EXPECT_STREQ(m->pad_name[0], "");
    EXPECT_EQ(m->settings.kb_mouse, 1);
    launcher_model_set_mouse_sensitivity(m.get(), 3.0f);
    EXPECT_FLOAT_EQ(m->settings.mouse_sensitivity, 0.5f);
    // NaN fails every comparison, so a plain clamp can let it through. The setter has to keep the
    // last good value, 0.5.
    launcher_model_set_mouse_sensitivity(m.get(), NAN);
    EXPECT_FLOAT_EQ(m->settings.mouse_sensitivity, 0.5f);
    // The gyro has a lower limit: 0.1 is raised to 0.25.
    launcher_model_set_gyro_sensitivity(m.get(), 0.1f);
    EXPECT_FLOAT_EQ(m->settings.gyro_sensitivity, 0.25f);
    // Negative codes below -1 are stored as -1, the unbound value.
    launcher_model_set_mouse_bind(m.get(), 2, -9);
    EXPECT_EQ(m->settings.mouse_bind[2], -1);
    // Index 3 is past the last bind and the call is dropped. Had the index been clamped to 2, the
    // value there would now be 5.
    launcher_model_set_mouse_bind(m.get(), 3, 5);
    EXPECT_EQ(m->settings.mouse_bind[2], -1);

    GameInfo none;
    auto n = open_title(none, "PLAYSTATION", 2);
    // 0.3 is under the upper limit of 0.5, so the missing offer is what keeps the value at 0. The
    // deadzone behaves differently and can be set without its offer.
    launcher_model_set_mouse_sensitivity(n.get(), 0.3f);
    launcher_model_set_gyro_sensitivity(n.get(), 2.0f);
    EXPECT_FLOAT_EQ(n->settings.mouse_sensitivity, 0.0f);
    EXPECT_FLOAT_EQ(n->settings.gyro_sensitivity, 0.0f);
}

TEST(LauncherCapture, MapAllVisitsEveryPs1ButtonInBindOrder) {
    GameInfo g;
    auto m = open_title(g, "PLAYSTATION", 2);
    // A gamepad source makes the walk capture pad buttons; capture_pad is checked right after it
    // begins.
    launcher_model_set_source(m.get(), 0, 2, 0, "Pad", "GUID");
    launcher_model_begin_map_all(m.get());
    EXPECT_TRUE(m->capture_pad);
    std::vector<int> visited;
    // The walk should end by clearing map_all after 24 buttons. The limit of 30 keeps a walk that
    // does not end from hanging the test.
    while (m->map_all && visited.size() < 30) {
        visited.push_back(m->capture_button);
        launcher_model_map_all_advance(m.get());
    }
    // The order is not that of the indices: after 0 to 3 it jumps to 16 to 19 and comes back for
    // 6, 5, 7, 4. Each of the 24 indices appears exactly once, so no button is skipped or asked
    // for twice.
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4, 20, 21, 22, 23, 8, 9, 10, 11, 14,
                                         15, 12, 13}));
    EXPECT_FALSE(m->capture_active);

    GameInfo snes;
    auto s = open_title(snes, "SUPER NINTENDO", 2);
    // The walk belongs to the PS1, so on another console the call starts nothing.
    launcher_model_begin_map_all(s.get());
    EXPECT_FALSE(s->map_all);
}

// One capture runs at a time, and a code is taken only by the half, key or pad, that is waiting
// for it. The test goes through buttons, assist actions, hotkeys and the camera in turn.
TEST(LauncherCapture, CapturedCodesLandInTheirHalf) {
    GameInfo g;
    auto m = open_title(g, "PLAYSTATION", 2, [](auto& d) { d.shortcut_count = 4; });
    // The config page picks the player whose row receives the codes, which is why they land in row
    // 1 below.
    launcher_model_open_config(m.get(), 1);
    launcher_model_begin_capture(m.get(), 5);
    launcher_model_set_captured_pad(m.get(), 9); // the key half is capturing
    EXPECT_EQ(m->settings.pad_code[1][5], 0);
    // The matching kind of code is stored and also ends the capture; the pad code before it did
    // neither.
    launcher_model_set_captured_key(m.get(), 44);
    EXPECT_EQ(m->settings.key_code[1][5], 44);
    EXPECT_FALSE(m->capture_active);

    launcher_model_begin_pad_capture(m.get(), 6);
    launcher_model_set_captured_pad(m.get(), 12);
    EXPECT_EQ(m->settings.pad_code[1][6], 12);

    // The buttons run from 0 to 23, so 24 is one too many and no capture starts.
    launcher_model_begin_capture(m.get(), 24);
    EXPECT_FALSE(m->capture_active);

    // The last argument picks the pad half, so the code goes to assist_pads and not to
    // assist_keys.
    launcher_model_begin_assist_capture(m.get(), 2, true);
    launcher_model_set_captured_pad(m.get(), 7);
    EXPECT_EQ(m->settings.assist_pads[2], 7);
    // With a shortcut_count of 4 the actions are 0 to 3, and 4 is refused.
    launcher_model_begin_assist_capture(m.get(), 4, false);
    EXPECT_FALSE(m->capture_active);

    launcher_model_begin_capture_slot(m.get(), 3, 1);
    EXPECT_TRUE(m->capture_slot_second);
    // 26 is the last hotkey. Starting its capture ends the button capture still open from the line
    // before.
    launcher_model_begin_hk_capture(m.get(), 26);
    EXPECT_FALSE(m->capture_active);
    EXPECT_TRUE(m->hotkey_capture);
    launcher_model_begin_camera_capture(m.get(), 11);
    EXPECT_FALSE(m->hotkey_capture);
    EXPECT_TRUE(m->camera_capture);
    // A refused start must not disturb what is running: 27 is no hotkey, and the camera capture
    // goes on.
    launcher_model_begin_hk_capture(m.get(), 27);
    EXPECT_TRUE(m->camera_capture);
}

TEST(LauncherCapture, AssistPadButtonCodes) {
    GameInfo g;
    auto m = open_title(g, "PLAYSTATION", 2, [](auto& d) {
        d.shortcut_count = 4;
        d.direct_shortcut = 2; // action 1 takes a button mask
    });
    struct Case {
        int action, button, code;
    };
    // A plain action stores the button plus one, so button 3 gives 4. Action 1 stores 1000 plus
    // the button's bit: button 3 gives 1000 + 8 = 1008 and button 0 gives 1001. Buttons outside 0
    // to 31 give 0, which means unbound.
    const Case cases[] = {{1, 3, 1008}, {0, 3, 4}, {2, 0, 1}, {1, 0, 1001}, {1, 32, 0}, {0, 32, 0}, {0, -1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(launcher_model_assist_pad_button_capture_binding(m.get(), c.action, c.button), c.code)
            << c.action << " " << c.button;
}

TEST(LauncherCapture, ResetsCopyTheDefaults) {
    OstrelLauncherCSettings defaults{};
    for (int b = 0; b < 24; ++b) {
        // Different numbers for each button and half, so a copy that is shifted or mixes keys with
        // pads shows up.
        defaults.key_code[2][b] = 100 + b;
        defaults.pad_code[2][b] = 200 + b;
    }
    static const int32_t kKeys[8] = {41, 42, 43, 44};
    static const int32_t kPads[8] = {1272, 2040, 1528, 0};
    GameInfo g;
    auto m = open_title(g, "PLAYSTATION", 4, [&](auto& d) {
        d.bindings_in_settings = 1;
        d.defaults = &defaults;
        d.shortcut_count = 4;
        d.assist_default_keys = kKeys;
        d.assist_default_buttons = kPads;
    });
    // Changed before the reset; without this the check for 42 could not show that the old value is
    // replaced.
    m->settings.assist_keys[1] = 7;
    launcher_model_reset_player_bindings(m.get(), 2);
    launcher_model_reset_assist_bindings(m.get());
    // Button 23 holds 100 + 23 = 123, so the copy reaches the last button.
    EXPECT_EQ(m->settings.key_code[2][23], 123);
    EXPECT_EQ(m->settings.pad_code[2][0], 200);
    // Player 1 was not reset and must not receive player 2's defaults.
    EXPECT_EQ(m->settings.key_code[1][0], 0);
    EXPECT_EQ(m->settings.assist_keys[1], 42);
    EXPECT_EQ(m->settings.assist_pads[0], 1272);
}

TEST(LauncherNames, ButtonsHotkeysAndSources) {
    EXPECT_STREQ(launcher_button_name(0), "Up");
    EXPECT_STREQ(launcher_button_name(11), "Select");
    // There are twelve names, 0 to 11. Beyond them the function returns "?" and not null, so the
    // result can be printed as it is.
    EXPECT_STREQ(launcher_button_name(12), "?");
    EXPECT_STREQ(launcher_hotkey_name(0), "Fullscreen");
    EXPECT_STREQ(launcher_hotkey_name(13), "Resume live solar");
    EXPECT_STREQ(launcher_hotkey_name(26), "Diagnostic capture mark");
    EXPECT_STREQ(launcher_hotkey_name(27), "?");
    EXPECT_STREQ(launcher_hotkey_name(-1), "?");
    EXPECT_STREQ(launcher_source_name(3), "PS1 Mouse");
    // Sources end at 4, the GunCon.
    EXPECT_STREQ(launcher_source_name(5), "?");
}

TEST(LauncherRelayText, SentencesByCode) {
    // The second argument picks between two sentences for the same code: 1 tells the host to wait
    // for the guest, 0 points at the port.
    EXPECT_STREQ(launcher_model_relay_error_text("relay_unavailable", 1),
                 "Couldn't start through the host. A guest has no connection to you yet. Wait for each seat to show "
                 "connected and remove any spectators.");
    EXPECT_STREQ(launcher_model_relay_error_text("relay_unavailable", 0),
                 "Couldn't start through the host. A guest can't reach your port, or no public endpoint was found. "
                 "Check port forwarding/UPnP and remove any spectators.");
    EXPECT_STREQ(launcher_model_relay_error_text("host_relay_spectators", 0),
                 "A match carried by the host can't include spectators. Remove them and press Play again.");
    // Unknown, empty and null codes give a null pointer, unlike the name functions with their "?".
    // The caller has to supply its own text.
    EXPECT_EQ(launcher_model_relay_error_text("relay_unknown", 1), nullptr);
    EXPECT_EQ(launcher_model_relay_error_text("", 1), nullptr);
    EXPECT_EQ(launcher_model_relay_error_text(nullptr, 0), nullptr);
}

TEST(LauncherPlayers, VirtualStylusFollowsTheOffer) {
    GameInfo g;
    auto m = open_title(g, "NINTENDO DS", 1, [](auto& d) { d.stylus_offered = 1; });
    EXPECT_TRUE(launcher_model_virtual_stylus_enabled(m.get()));
    launcher_model_toggle_virtual_stylus(m.get());
    // Off is stored as -1, not 0, so a choice to turn it off differs from a setting that was not
    // touched.
    EXPECT_EQ(m->settings.virtual_stylus, -1);
    launcher_model_toggle_virtual_stylus(m.get());
    EXPECT_EQ(m->settings.virtual_stylus, 1);
    GameInfo none;
    auto n = open_title(none, "NINTENDO DS", 1);
    // Without the offer the toggle does nothing and the setting stays 0.
    launcher_model_toggle_virtual_stylus(n.get());
    EXPECT_EQ(n->settings.virtual_stylus, 0);
}

} // namespace

namespace {

TEST(LauncherPlayers, TheMouseAndMotionCardsFollowTheTitlesOffers) {
    GameInfo plain;
    // Both flags are read straight after opening, so they are set at initialisation and no later
    // call is needed.
    auto m = open_title(plain, "PLAYSTATION", 1);
    EXPECT_FALSE(m->mouse_card);
    EXPECT_FALSE(m->motion_card);
    GameInfo offers;
    auto o = open_title(offers, "PLAYSTATION", 1, [](auto& d) {
        d.mouse_offered = 1;
        d.gyro_offered = 1;
    });
    EXPECT_TRUE(o->mouse_card);
    EXPECT_TRUE(o->motion_card);
}

} // namespace
