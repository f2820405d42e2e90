// The console profile each game info gets, and the profiles' stored values against the
// values listed for each console, typed here from that list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher_fixtures.h"

namespace {

using launcher_test::GameInfo;
using launcher_test::new_model;

enum Offer { kNoOffer, kBiosOffer, kRendererOffer, kPadTypesOffer, kWindowSizeOffer, kResolutionOffer };

struct ChoiceCase {
    const char* system_name; // null: none
    Offer offer;
    const char* id;
};

TEST(LauncherProfileChoice, SystemNameOrOffersChooseTheProfile) {
    const ChoiceCase cases[] = {
        {"playstation", kNoOffer, "psx"},
        {"PLAYSTATION", kNoOffer, "psx"},
        {"GENESIS", kNoOffer, "genesis"},
        {"SEGA GENESIS", kNoOffer, "genesis"},
        {"FAMICOM DISK SYSTEM", kNoOffer, "nes"},
        {"famicom", kNoOffer, "nes"},
        {"Nintendo", kNoOffer, "nes"},
        {"NINTENDO ENTERTAINMENT SYSTEM", kNoOffer, "nes"},
        {"SUPER NINTENDO", kNoOffer, "snes"},
        {"NINTENDO 64", kNoOffer, "n64"},
        {"GAME BOY ADVANCE", kNoOffer, "gba"},
        {"game boy color", kNoOffer, "gbc"},
        {"GAME BOY", kNoOffer, "gb"},
        {"NINTENDO DS", kNoOffer, "nds"},
        {"MASTER SYSTEM", kNoOffer, "smsgg"},
        {"VIRTUAL BOY", kNoOffer, "vb"},
        {"GENESIS ", kNoOffer, "snes"}, // no name matches, no offer
        {"GENESIS ", kBiosOffer, "psx"},
        {nullptr, kBiosOffer, "psx"},
        {"", kRendererOffer, "psx"},
        {nullptr, kPadTypesOffer, "psx"},
        {nullptr, kWindowSizeOffer, "psx"},
        {nullptr, kResolutionOffer, "psx"},
        {nullptr, kNoOffer, "snes"},
        {"NINTENDO 64", kBiosOffer, "n64"}, // a name that matches wins over the offers
    };
    for (const ChoiceCase& c : cases) {
        GameInfo g;
        g.d.system_name = c.system_name;
        g.d.bios_choice_offered = c.offer == kBiosOffer;
        g.d.capability_flags[1] = c.offer == kRendererOffer;
        g.d.capabilities[0] = c.offer == kPadTypesOffer;
        g.d.capability_flags[0] = c.offer == kWindowSizeOffer;
        g.d.internal_resolution_offered = c.offer == kResolutionOffer;
        auto m = new_model();
        launcher_model_init(m.get(), nullptr, g.get(), nullptr);
        ASSERT_NE(m->profile, nullptr);
        EXPECT_STREQ(m->profile->id, c.id) << (c.system_name ? c.system_name : "(none)") << " offer " << c.offer;
        EXPECT_EQ(m->start_from_offered, std::strcmp(c.id, "psx") == 0);
    }
}

TEST(LauncherProfileChoice, NoGameInfoIsAnUnknownSnesGame) {
    auto m = new_model();
    launcher_model_init(m.get(), nullptr, nullptr, nullptr);
    EXPECT_STREQ(m->profile->id, "snes");
    EXPECT_STREQ(m->title, "Unknown Game");
    EXPECT_STREQ(m->region, "");
    EXPECT_EQ(m->player_count_max, 2);
    EXPECT_STREQ(m->media_noun, "ROM");
    EXPECT_EQ(m->assist_mask_action, -1);
    EXPECT_EQ(m->disc_selected, -1);
}

std::vector<std::string> button_names(const LauncherSystemProfile& p) {
    std::vector<std::string> out;
    for (int i = 0; i < p.button_count; ++i) {
        EXPECT_EQ(p.buttons[i].id, i) << p.id << " " << p.buttons[i].name;
        out.emplace_back(p.buttons[i].name);
    }
    return out;
}

std::vector<std::string> texts(const char* const* list, int count) {
    return list ? std::vector<std::string>(list, list + count) : std::vector<std::string>{};
}

std::vector<std::string> null_terminated(const char* const* list) {
    std::vector<std::string> out;
    for (; list && *list; ++list) out.emplace_back(*list);
    return out;
}

TEST(LauncherProfiles, PlayStationValues) {
    const LauncherSystemProfile& p = kSystemProfilePsx;
    EXPECT_STREQ(p.name, "PLAYSTATION");
    EXPECT_STREQ(p.ini_id, "psx");
    EXPECT_STREQ(p.media_noun, "Disc");
    EXPECT_EQ(p.key_mask, 134202257);
    const std::vector<std::string> buttons = button_names(p);
    ASSERT_EQ(buttons.size(), 24u);
    EXPECT_EQ(buttons.front(), "Up");
    EXPECT_EQ(buttons[4], "Triangle");
    EXPECT_EQ(buttons[15], "Select");
    EXPECT_EQ(buttons.back(), "R-Stick Right");
    EXPECT_EQ(texts(p.file_patterns, p.file_pattern_count),
              (std::vector<std::string>{"*.cue", "*.bin", "*.car", "*.chd"}));
    EXPECT_EQ(p.card_tab_mode, 2);
    EXPECT_EQ(p.card_tab_count, 2);
    EXPECT_EQ(p.max_players, 8);
    EXPECT_EQ(p.multitap_capable, 1);
    EXPECT_EQ(p.card_slots, 2);
    ASSERT_EQ(p.pad_type_count, 2);
    EXPECT_EQ(p.pad_types[1].mode, 3);
    EXPECT_STREQ(p.pad_types[1].label, "NeGcon");
    EXPECT_EQ(p.pad_types[1].buttons, 24);
    EXPECT_STREQ(p.pad_image_analog, "pad_analog.tga");
    EXPECT_STREQ(p.pad_image_digital, "pad_digital.tga");
    EXPECT_EQ(null_terminated(p.dashboard_panels), (std::vector<std::string>{"game", "controller", "save"}));
    EXPECT_EQ(null_terminated(p.settings_panels),
              (std::vector<std::string>{"video", "audio", "input", "system", "hotkeys"}));
    EXPECT_EQ(null_terminated(p.config_panels), (std::vector<std::string>{"controller_config"}));
    EXPECT_EQ(p.screen_kinds, nullptr);
    EXPECT_EQ(p.tabbed_dashboard, 1);
    EXPECT_EQ(p.host_verifies_media, 1);
    EXPECT_EQ(p.audio_card, 1);
    EXPECT_STREQ(p.brand_image, "brand_psx.tga");
    EXPECT_EQ(p.start_from, 1);
}

TEST(LauncherProfiles, BindOrdersAndScreenKinds) {
    const LauncherSystemProfile& n64 = kSystemProfileN64;
    EXPECT_EQ(std::vector<int32_t>(n64.gamepad_bind_order, n64.gamepad_bind_order + n64.bind_order_length),
              (std::vector<int32_t>{4, 5, 6, 7, 0, 1, 2, 3, 14, 15, 16, 17, 10, 11, 12, 13, 8, 9}));
    EXPECT_EQ(n64.screen_switches[1], 3);
    EXPECT_EQ(n64.screen_switches[2], 6);
    EXPECT_EQ(n64.accessory_ports, 1);
    EXPECT_STREQ(n64.wordmark_image, "wordmark_n64.tga");
    EXPECT_EQ(button_names(n64).back(), "Stick Right");
    const LauncherSystemProfile& snes = kSystemProfileSnes;
    EXPECT_EQ(std::vector<int32_t>(snes.gamepad_bind_order, snes.gamepad_bind_order + snes.bind_order_length),
              (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(snes.ini_id, nullptr);
    EXPECT_EQ(snes.key_mask, 51199);
    const std::vector<std::string> gb_kinds{"DMG",
                                            "Game Boy Pocket",
                                            "Game Boy Light",
                                            "Black & White",
                                            "Amber (Phosphor)",
                                            "Super Game Boy",
                                            "Super Game Boy (No Border)"};
    EXPECT_EQ(texts(kSystemProfileGb.screen_kinds, kSystemProfileGb.screen_kind_count), gb_kinds);
    EXPECT_EQ(texts(kSystemProfileGbc.screen_kinds, kSystemProfileGbc.screen_kind_count), gb_kinds);
    EXPECT_EQ(launcher_profile_screen_kind_count(&kSystemProfileGb), 7);
    EXPECT_EQ(texts(kSystemProfileGba.screen_kinds, kSystemProfileGba.screen_kind_count),
              (std::vector<std::string>{"Raw", "Unlit", "Frontlit", "Backlit", "Classic"}));
    EXPECT_EQ(launcher_profile_screen_kind_count(&kSystemProfilePsx), 4);
    EXPECT_EQ(texts(kBuiltinScreenKinds, 4), (std::vector<std::string>{"Raw", "CRT", "Composite", "Trinitron"}));
    EXPECT_EQ(kSystemProfileGenesis.ws_cells, 1);
    EXPECT_EQ(kSystemProfileNes.renderer_names[0], std::string("Accelerated"));
    EXPECT_EQ(kSystemProfileNes.renderer_names[1], std::string("Software"));
    EXPECT_EQ(kSystemProfile_smsgg.file_pattern_count, 0);
    EXPECT_EQ(kSystemProfile_smsgg.filter_label, nullptr);
    EXPECT_EQ(button_names(kSystemProfile_vb).front(), "Left Up");
}

struct ProfileRow {
    const LauncherSystemProfile* p;
    const char* id;
    const char* name;
    int buttons, max_players, multitap, card_slots, card_tab_mode, card_tab_count, key_mask, audio_card;
    const char* filter_label;
    std::vector<int32_t> switches;
};

TEST(LauncherProfiles, EveryProfilesScreenSwitchesAndCounts) {
    const ProfileRow rows[] = {
        {&kSystemProfilePsx, "psx", "PLAYSTATION", 24, 8, 1, 2, 2, 2, 134202257, 1, nullptr,
         {0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1, 1, 0, 0}},
        {&kSystemProfileSnes, "snes", "SUPER NINTENDO", 12, 2, 0, 1, 1, 1, 51199, 0, "SNES ROM (.sfc .smc .fig .swc)",
         {1, 3, 4, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {&kSystemProfileN64, "n64", "NINTENDO 64", 18, 4, 0, 1, 1, 1, 0, 0, "N64 ROM (.z64 .n64 .v64)",
         {1, 3, 6, 0, 1, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {&kSystemProfileGenesis, "genesis", "SEGA GENESIS", 12, 4, 1, 1, 1, 1, 0, 0,
         "Sega Genesis ROM (.bin/.md/.gen/.smd)", {1, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {&kSystemProfileGba, "gba", "GAME BOY ADVANCE", 10, 1, 0, 0, 1, 1, 1013, 0, "Game Boy Advance ROM (.gba)",
         {0, 0, 0, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {&kSystemProfileNes, "nes", "NINTENDO ENTERTAINMENT SYSTEM", 8, 4, 0, 0, 1, 1, 0, 1, "NES ROM (.nes)",
         {0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {&kSystemProfileGbc, "gbc", "GAME BOY COLOR", 8, 1, 0, 2, 1, 1, 0, 0, "Game Boy Color ROM (.gbc/.gb)",
         {0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {&kSystemProfileGb, "gb", "GAME BOY", 8, 1, 0, 2, 1, 1, 0, 0, "Game Boy ROM (.gb/.gbc)",
         {0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {&kSystemProfileNds, "nds", "NINTENDO DS", 12, 1, 0, 0, 0, 0, 0, 1, "Nintendo DS ROM (.nds .srl)",
         {0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
        {&kSystemProfile_smsgg, "smsgg", "MASTER SYSTEM", 12, 2, 0, 0, 0, 0, 2047, 0, nullptr,
         {0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {&kSystemProfile_vb, "vb", "VIRTUAL BOY", 14, 4, 0, 1, 1, 1, 2047, 0, "Virtual Boy ROM (.vb .vboy .bin)",
         {1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const ProfileRow& r : rows) {
        const LauncherSystemProfile& p = *r.p;
        SCOPED_TRACE(r.id);
        EXPECT_STREQ(p.id, r.id);
        EXPECT_STREQ(p.name, r.name);
        EXPECT_EQ(launcher_system_profile_named(r.name), r.p);
        EXPECT_EQ(p.button_count, r.buttons);
        EXPECT_EQ(p.max_players, r.max_players);
        EXPECT_EQ(p.multitap_capable, r.multitap);
        EXPECT_EQ(p.card_slots, r.card_slots);
        EXPECT_EQ(p.card_tab_mode, r.card_tab_mode);
        EXPECT_EQ(p.card_tab_count, r.card_tab_count);
        EXPECT_EQ(p.key_mask, r.key_mask);
        EXPECT_EQ(p.audio_card, r.audio_card);
        if (r.filter_label) EXPECT_STREQ(p.filter_label, r.filter_label);
        EXPECT_EQ(std::vector<int32_t>(p.screen_switches, p.screen_switches + kLauncherScreenSwitches), r.switches);
        EXPECT_EQ(p.host_verifies_media, p.id == std::string("psx") ? 1 : 0);
        EXPECT_EQ(p.memcard_probe, nullptr);
        EXPECT_EQ(p.describe_media, nullptr);
    }
}

} // namespace
