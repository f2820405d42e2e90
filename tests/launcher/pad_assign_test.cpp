// PS1 gamepads of the launcher's players: the per-frame matching of connected pads to
// players, pad profiles in input.ini, and the launch preparation that the runtime's
// input.ini reader and start-up's reading of the settings block then see.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "app/handover/launcher_settings_block.h"
#include "app/settings/game_config_apply.h"
#include "frontend/audio/host_volume.h"
#include "frontend/input/bindings/input_bindings.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/platform/launcher_input.h"
#include "launcher/bindings/pad_assign.h"
#include "launcher/model/player_input.h"
#include "launcher_fixtures.h"
#include "platform/platform.h"
#include "platform/platform_gamepad.h"
#include "support/temp_dir.h"

namespace {

using launcher_test::GameInfo;

constexpr const char* kGuidA = "030000005e040000ea02000000007801";
constexpr const char* kGuidB = "0300000054050000cc09000000006800";
constexpr const char* kEllipsis = "\xE2\x80\xA6";

LauncherPadDevice device(int id, const char* name, const char* guid) {
    LauncherPadDevice d{};
    d.instance_id = id;
    std::strncpy(d.name, name, sizeof d.name - 1);
    std::strncpy(d.guid, guid, sizeof d.guid - 1);
    return d;
}

struct Ps1 {
    GameInfo g;
    std::unique_ptr<LauncherModel> m = launcher_test::new_model();
    vdz_test::TempDir dir;
    std::string config = (dir / "config.ini").string();
    std::string keybinds = (dir / "keybinds.ini").string();
    // input.ini as it stands before the launcher reads it; empty for none.
    explicit Ps1(const std::string& input_ini = "", int players = 2, const char* system = "PLAYSTATION") {
        if (!input_ini.empty()) std::ofstream(dir / "input.ini") << input_ini;
        g.d.system_name = system;
        g.d.max_players = players;
        launcher_model_init(m.get(), nullptr, g.get(), nullptr);
        m->settings.multitap_on = players > 2;
        launcher_binds_load(m.get(), config.c_str(), keybinds.c_str());
    }
    std::string input_ini() const { return vdz_test::read_file(dir / "input.ini"); }
    // Player p (0-based) on a gamepad; instance -1 holds none.
    void pad(int p, const char* guid, int instance = -1, const char* name = nullptr) {
        launcher_model_set_source(m.get(), p, kSourceGamepad, instance, name, guid);
    }
    int claim(int p) const { return m->settings.input_pad_id[p]; }
    std::string guid(int p) const { return m->settings.input_guid[p]; }
    std::string name(int p) const { return m->pad_name[p]; }
};

std::string stored_pads(const char* guid_a, const char* name_a, const char* guid_b, const char* name_b) {
    return std::string("[gamepads]\n") + guid_a + " = " + name_a + "\n" + guid_b + " = " + name_b + "\n";
}

TEST(Ps1PadNames, ControllerNameFallback) {
    const struct {
        const char* guid;
        std::string name;
    } cases[] = {
        {"", "Controller"},
        {nullptr, "Controller"},
        {"abcdef", "Controller abcdef"},
        {"abcdefg", "Controller abcdefg"},
        {"abcdefgh", std::string("Controller ") + kEllipsis + "abcdefgh"},
        {kGuidA, std::string("Controller ") + kEllipsis + "00007801"},
    };
    for (const auto& c : cases) EXPECT_EQ(launcher_pad_controller_name(c.guid), c.name) << (c.guid ? c.guid : "null");
}

TEST(Ps1PadNames, HydrateFromStoreOrGuid) {
    Ps1 f(std::string("[gamepads]\n") + kGuidA + " = Arcade Stick\n");
    f.pad(0, kGuidA, -1, "Gamepad");
    f.pad(1, kGuidB, -1, "");
    launcher_binds_hydrate_psx_pad_names(f.m.get());
    EXPECT_EQ(f.name(0), "Arcade Stick");
    EXPECT_EQ(f.name(1), std::string("Controller ") + kEllipsis + "00006800");
    // A name the player already has stays.
    f.pad(0, kGuidA, -1, "Left Hand");
    launcher_binds_hydrate_psx_pad_names(f.m.get());
    EXPECT_EQ(f.name(0), "Left Hand");
}

TEST(Ps1PadSync, TwoPlayersOneGuidTwoIdenticalPads) {
    Ps1 f;
    f.pad(0, kGuidA, 9, "Pad");
    f.pad(1, kGuidA, -1, "Pad");
    const LauncherPadDevice two[] = {device(7, "Pad", kGuidA), device(9, "Pad", kGuidA)};
    launcher_binds_sync_psx_pad_sources(f.m.get(), two, 2);
    EXPECT_EQ(f.claim(0), 10) << "player 1 keeps the instance it holds";
    EXPECT_EQ(f.claim(1), 8) << "player 2 takes the other pad, never player 1's";
    EXPECT_EQ(f.m->pad_index[1], 7);
    EXPECT_EQ(psx_instance_claimed_by_other(f.m.get(), 1, 9), 1);
    EXPECT_EQ(psx_instance_claimed_by_other(f.m.get(), 0, 9), 0);
    // The same list again changes nothing.
    launcher_binds_sync_psx_pad_sources(f.m.get(), two, 2);
    EXPECT_EQ(f.claim(0), 10);
    EXPECT_EQ(f.claim(1), 8);

    // Player 2's pad is unplugged: only player 1's is left, which player 2 never takes.
    const LauncherPadDevice one[] = {device(9, "Pad", kGuidA)};
    launcher_binds_sync_psx_pad_sources(f.m.get(), one, 1);
    EXPECT_EQ(f.claim(0), 10);
    EXPECT_EQ(f.claim(1), 0);
    EXPECT_EQ(f.m->pad_index[1], 0);
    EXPECT_EQ(f.guid(1), kGuidA) << "the GUID stays for the reconnect";
    // It comes back under a new instance.
    const LauncherPadDevice back[] = {device(9, "Pad", kGuidA), device(12, "Pad", kGuidA)};
    launcher_binds_sync_psx_pad_sources(f.m.get(), back, 2);
    EXPECT_EQ(f.claim(0), 10);
    EXPECT_EQ(f.claim(1), 13);
}

TEST(Ps1PadSync, UnpluggedPadKeepsGuidAndShowsStoredName) {
    Ps1 f(std::string("[gamepads]\n") + kGuidA + " = Arcade Stick\n");
    f.pad(0, kGuidA, 4, "Some Pad");
    launcher_binds_sync_psx_pad_sources(f.m.get(), nullptr, 0);
    EXPECT_EQ(f.guid(0), kGuidA);
    EXPECT_EQ(f.name(0), "Arcade Stick");
    EXPECT_EQ(f.claim(0), 0);
    EXPECT_EQ(f.m->pad_index[0], 0);
    // Without a stored name an empty one becomes the controller name.
    f.pad(1, kGuidB, 5, "");
    launcher_binds_sync_psx_pad_sources(f.m.get(), nullptr, 0);
    EXPECT_EQ(f.name(1), std::string("Controller ") + kEllipsis + "00006800");
    EXPECT_EQ(f.claim(1), 0);
}

TEST(Ps1PadSync, DeviceNamesAgainstStoredNames) {
    Ps1 f(std::string("[gamepads]\n") + kGuidA + " = Arcade Stick\n");
    f.pad(0, kGuidA, -1, "Arcade Stick");
    const LauncherPadDevice generic[] = {device(3, "Gamepad", kGuidA)};
    launcher_binds_sync_psx_pad_sources(f.m.get(), generic, 1);
    EXPECT_EQ(f.claim(0), 4);
    EXPECT_EQ(f.name(0), "Arcade Stick") << "\"Gamepad\" is no name";
    EXPECT_NE(f.input_ini().find(std::string(kGuidA) + " = Arcade Stick\n"), std::string::npos);

    // A device's own new name is shown and remembered in [gamepads].
    const LauncherPadDevice named[] = {device(3, "Fight Pad Pro", kGuidA)};
    launcher_binds_sync_psx_pad_sources(f.m.get(), named, 1);
    EXPECT_EQ(f.name(0), "Fight Pad Pro");
    const std::string ini = f.input_ini();
    EXPECT_NE(ini.find(std::string("[gamepads]\n") + kGuidA + " = Fight Pad Pro\n"), std::string::npos) << ini;

    // A name the player chose wins over the device's.
    launcher_binds_rename_psx_gamepad(f.m.get(), 1, "My Stick");
    EXPECT_EQ(launcher_binds_psx_name_is_custom(kGuidA), 1);
    EXPECT_EQ(launcher_binds_psx_name_is_custom(""), 0);
    launcher_binds_sync_psx_pad_sources(f.m.get(), named, 1);
    EXPECT_EQ(f.name(0), "My Stick");
    EXPECT_NE(f.input_ini().find(std::string(kGuidA) + " = My Stick\n"), std::string::npos);
}

TEST(Ps1PadSync, PlayerWithoutGuidTakesAFreePad) {
    // Connected: the first device with a GUID that no other player holds.
    Ps1 f;
    f.pad(0, kGuidA, 2, "Pad A");
    f.pad(1, "", -1, nullptr);
    const LauncherPadDevice list[] = {device(2, "Pad A", kGuidA), device(5, "Mystery", ""),
                                      device(6, "Pad B", kGuidB)};
    launcher_binds_sync_psx_pad_sources(f.m.get(), list, 3);
    EXPECT_EQ(f.guid(1), kGuidB);
    EXPECT_EQ(f.claim(1), 7);
    EXPECT_EQ(f.name(1), "Pad B");

    // None connected, two stored: the first stored pad no other player uses, instance 0.
    Ps1 g(stored_pads(kGuidA, "Pad A", kGuidB, "Gamepad"));
    g.pad(0, kGuidA, -1, "Pad A");
    g.pad(1, "", -1, nullptr);
    launcher_binds_sync_psx_pad_sources(g.m.get(), nullptr, 0);
    EXPECT_EQ(g.guid(1), kGuidB);
    EXPECT_EQ(g.claim(1), 0);
    EXPECT_EQ(g.m->pad_index[1], 0);
    EXPECT_EQ(g.name(1), std::string("Controller ") + kEllipsis + "00006800");
    int count = launcher_binds_psx_known_count();
    EXPECT_EQ(count, 2);
    char guid[40], name[64];
    ASSERT_EQ(launcher_binds_psx_known_at(0, guid, sizeof guid, name, sizeof name), 1);
    EXPECT_STREQ(guid, kGuidA);
    EXPECT_STREQ(name, "Pad A");
    EXPECT_EQ(launcher_binds_psx_known_at(2, guid, sizeof guid, name, sizeof name), 0);

    // Every stored pad is in use: nothing is set.
    Ps1 h(std::string("[gamepads]\n") + kGuidA + " = Pad A\n");
    h.pad(0, kGuidA, -1, "Pad A");
    h.pad(1, "", -1, nullptr);
    launcher_binds_sync_psx_pad_sources(h.m.get(), nullptr, 0);
    EXPECT_EQ(h.guid(1), "");
    EXPECT_EQ(h.claim(1), 0);
}

TEST(Ps1PadSync, OnlyVisiblePlayersOfThePs1) {
    // Without the multitap a third player is not matched.
    Ps1 f("", 4);
    f.m->settings.multitap_on = 0;
    f.pad(2, kGuidA, -1, "Pad");
    const LauncherPadDevice list[] = {device(1, "Pad", kGuidA)};
    launcher_binds_sync_psx_pad_sources(f.m.get(), list, 1);
    EXPECT_EQ(f.claim(2), 0);
    f.m->settings.multitap_on = 1;
    launcher_binds_sync_psx_pad_sources(f.m.get(), list, 1);
    EXPECT_EQ(f.claim(2), 2);

    // Another console's model is left alone.
    Ps1 n64("", 2, "NINTENDO 64");
    n64.pad(0, kGuidA, -1, "Pad");
    launcher_binds_sync_psx_pad_sources(n64.m.get(), list, 1);
    launcher_binds_prepare_psx_launch(n64.m.get(), list, 1);
    launcher_binds_delete_psx_gamepad(n64.m.get(), 1);
    EXPECT_EQ(n64.claim(0), 0);
    EXPECT_EQ(n64.guid(0), kGuidA);
    EXPECT_EQ(launcher_binds_apply_psx_pad_profile(n64.m.get(), 0), 0);
}

TEST(Ps1PadProfiles, ApplySaveRenameDelete) {
    Ps1 f(std::string("[mapping.") + kGuidA + "]\ndeadzone = 33\nname = Arcade Stick\n");
    f.m->config_player = 0;
    f.pad(0, kGuidA, -1, "Gamepad");
    EXPECT_EQ(launcher_binds_apply_psx_pad_profile(f.m.get(), -5), 1) << "the player is clamped to 1";
    EXPECT_EQ(f.name(0), "Arcade Stick");
    EXPECT_EQ(f.m->settings.deadzone[0], 33);
    f.pad(1, kGuidB, -1, "Other");
    EXPECT_EQ(launcher_binds_apply_psx_pad_profile(f.m.get(), 1), 1);
    EXPECT_EQ(f.m->settings.deadzone[1], 10) << "a pad without a profile has the default";
    EXPECT_EQ(f.name(1), "Other");

    // Saving writes the name and the deadzone, clamped.
    f.m->settings.deadzone[1] = 250;
    launcher_binds_save_psx_gamepad(f.m.get(), 2);
    std::string ini = f.input_ini();
    EXPECT_NE(ini.find(std::string("[mapping.") + kGuidB + "]\ndeadzone  = 100\nname_custom = 0\n"),
              std::string::npos)
        << ini;
    EXPECT_NE(ini.find(std::string(kGuidB) + " = Other\n"), std::string::npos);

    // A name with line breaks stays one line of input.ini.
    launcher_binds_rename_psx_gamepad(f.m.get(), 2, "Left\n[mapping]\nup = a");
    EXPECT_EQ(f.name(1), "Left [mapping] up = a");
    ini = f.input_ini();
    EXPECT_NE(ini.find(std::string(kGuidB) + " = Left [mapping] up = a\n"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("\nup = a"), std::string::npos);
    // An empty name or a player without a pad renames nothing.
    launcher_binds_rename_psx_gamepad(f.m.get(), 2, "");
    launcher_binds_rename_psx_gamepad(f.m.get(), 3, "Ghost");
    launcher_binds_rename_psx_gamepad(f.m.get(), 9, "Ghost");
    EXPECT_EQ(f.input_ini(), ini);

    // Deleting a pad switches every player on it to the keyboard.
    f.pad(0, kGuidB, -1, "Other");
    launcher_binds_delete_psx_gamepad(f.m.get(), 2);
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(f.m->settings.input_source[p], kSourceKeyboard) << p;
        EXPECT_EQ(f.guid(p), "") << p;
    }
    ini = f.input_ini();
    EXPECT_EQ(ini.find(kGuidB), std::string::npos) << ini;
    EXPECT_NE(ini.find(std::string("[mapping.") + kGuidA + "]"), std::string::npos) << "the other pad stays";
}

TEST(Ps1PadLaunch, ProfilesForTheRuntimeAndStartUp) {
    Ps1 f(std::string("[gamepads]\n") + kGuidB + " = Fight Stick\n", 3);
    f.pad(0, kGuidA, -1, "Gamepad");
    f.pad(1, "", -1, nullptr);
    f.pad(2, kGuidB, -1, "Fight Stick");
    f.m->settings.deadzone[0] = 25;
    f.m->settings.deadzone[1] = 25; // the pads are alike: one profile serves both
    f.m->settings.deadzone[2] = -4;
    // Player 1's pad is connected twice over; player 2 takes the free one; player 3's is
    // not connected and reports itself only as "Gamepad" when it is.
    const LauncherPadDevice list[] = {device(4, "Pad", kGuidA), device(6, "Pad", kGuidA)};
    f.m->settings.input_pad_id[0] = 7;
    launcher_binds_prepare_psx_launch(f.m.get(), list, 2);
    EXPECT_EQ(f.claim(0), 7);
    EXPECT_EQ(f.guid(1), kGuidA);
    EXPECT_EQ(f.claim(1), 5);
    EXPECT_EQ(f.claim(2), 0);
    const std::string ini = f.input_ini();
    EXPECT_NE(ini.find(std::string("[gamepads]\n")), std::string::npos) << ini;
    EXPECT_NE(ini.find(std::string(kGuidA) + " = Pad\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find(std::string(kGuidB) + " = Fight Stick\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find(std::string("[mapping.") + kGuidA + "]\ndeadzone  = 25\nname_custom = 0\n"), std::string::npos)
        << ini;
    EXPECT_NE(ini.find(std::string("[mapping.") + kGuidB + "]\ndeadzone  = 0\nname_custom = 0\n"), std::string::npos)
        << ini;

    // The runtime's reader, beside the program, finds a profile for each pad.
    psx::frontend::g_guid_maps.clear();
    psx::frontend::load_input_config((f.dir / "vavadadiz").string().c_str());
    EXPECT_EQ(psx::frontend::g_guid_maps.count(kGuidA), 1u);
    EXPECT_EQ(psx::frontend::g_guid_maps.count(kGuidB), 1u);

    // Start-up reads player 1's GUID and claimed instance from the block.
    VAVAdadizV4::UserSettings rec;
    psx::app::GameTitleState title;
    psx::app::BlockContext ctx;
    ctx.title = &title;
    ctx.program_path = (f.dir / "vavadadiz").string();
    OstrelLauncherCSettings block;
    launcher_model_commit(f.m.get(), &block);
    const auto instance = psx::app::read_back_settings_block(block, rec, ctx);
    psx::frontend::host_volume_reset();
    ASSERT_TRUE(instance.has_value());
    EXPECT_EQ(*instance, 6);
    EXPECT_EQ(rec.pad_device[0], kGuidA);
}

TEST(Ps1PadLaunch, OnePadNeverServesTwoPlayers) {
    Ps1 f(std::string("[gamepads]\n") + kGuidA + " = Arcade Stick\n");
    f.pad(0, kGuidA, 3, "Arcade Stick");
    f.pad(1, "", -1, nullptr);
    const LauncherPadDevice one[] = {device(3, "Gamepad", kGuidA)};
    launcher_binds_prepare_psx_launch(f.m.get(), one, 1);
    EXPECT_EQ(f.claim(0), 4);
    EXPECT_EQ(f.guid(1), kGuidA) << "the only pad, as the choice of last resort";
    EXPECT_EQ(f.claim(1), 0) << "but not the instance player 1 holds";
    EXPECT_NE(f.input_ini().find(std::string(kGuidA) + " = Arcade Stick\n"), std::string::npos)
        << "\"Gamepad\" does not replace the stored name";
}

TEST(Ps1PadSync, PlatformGamepadsThroughThePoll) {
    namespace pf = psx::platform;
    ASSERT_TRUE(pf::gamepad_start()) << pf::last_error();
    Ps1 f;
    f.pad(0, "", -1, nullptr);
    f.pad(1, "", -1, nullptr);
    pf::VirtualGamepadDesc desc;
    desc.name = "Twin Pad"; // two of one model: one GUID
    const int32_t first = pf::virtual_gamepad_attach(desc);
    const int32_t second = pf::virtual_gamepad_attach(desc);
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    LauncherPadDevice pads[8];
    testing::internal::CaptureStderr(); // the poll's "gamepad opened" lines
    auto frame = [&] {
        const int n = launcher_input_poll(pads, 8, 0);
        launcher_binds_sync_psx_pad_sources(f.m.get(), pads, n);
        return n;
    };
    ASSERT_EQ(frame(), 2);
    ASSERT_STREQ(pads[0].guid, pads[1].guid);
    const std::string guid = pads[0].guid;
    EXPECT_EQ(f.guid(0), guid);
    EXPECT_EQ(f.guid(1), guid);
    EXPECT_EQ(f.claim(0), first + 1);
    EXPECT_EQ(f.claim(1), second + 1);
    EXPECT_EQ(f.name(1), "Twin Pad");

    // Player 1's pad is unplugged: it keeps the GUID and holds nothing; player 2 keeps its pad.
    ASSERT_TRUE(pf::virtual_gamepad_detach(first));
    EXPECT_EQ(frame(), 1);
    EXPECT_EQ(f.guid(0), guid);
    EXPECT_EQ(f.claim(0), 0);
    EXPECT_EQ(f.claim(1), second + 1);
    // Plugged back in, it is player 1's again.
    const int32_t again = pf::virtual_gamepad_attach(desc);
    ASSERT_NE(again, 0);
    EXPECT_EQ(frame(), 2);
    EXPECT_EQ(f.claim(0), again + 1);
    EXPECT_EQ(f.claim(1), second + 1);
    testing::internal::GetCapturedStderr();
    launcher_input_shutdown();
    pf::virtual_gamepad_detach(second);
    pf::virtual_gamepad_detach(again);
    pf::gamepad_stop();
}

} // namespace
