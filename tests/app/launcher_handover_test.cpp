// The launcher hand-over with a scripted launcher in place of the window: every outcome,
// the sidecar files, settings.toml, the multitap choice in game.toml, the disc table and
// the stand-in under SDL's dummy video driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/settings/game_config_apply.h"
#include "app/settings/host_options.h"
#include "app/handover/launcher_bios_and_card_callbacks.h"
#include "app/handover/launcher_game_info.h"
#include "app/handover/launcher_disc_callbacks.h"
#include "app/handover/launcher_handover.h"
#include "app/stages/run_preparation.h"
#include "app/stages/run_settings.h"
#include "app/stages/start_message_box.h"
#include "app/stages/startup_flags.h"
#include "app/stages/startup_options.h"
#include "app_test_util.h"
#include "startup_state_reset.h"
#include "config/game_config.h"
#include "debug/reports/crash_trace.h"
#include "launcher/launcher_c_api.h"
#include "machine/core/env_switches.h"
#include "program_tree.h"
#include "startup/session_values.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct Script {
    int outcome = OSTREL_LAUNCHER_PLAY;
    // Runs after seen has been copied, so seen holds what the launcher was given and not what the
    // player changed.
    std::function<void(OstrelLauncherCSettings&)> edit;
    std::string boot_path;
    // What the launcher was shown.
    int calls = 0;
    std::string title;
    // Starts at -1 so that a launcher that was never called cannot be mistaken for one shown no
    // discs, which is 0.
    int disc_count = -1;
    // Kept only to compare with null. The disc numbers are copied out during the call, so the
    // table need not outlive it.
    const OstrelLauncherCDisc* discs = nullptr;
    std::vector<int> disc_numbers;
    OstrelLauncherCSettings seen{};
    // A shallow copy: the tests follow its title and defaults pointers after the hand-over has
    // returned, so what they point to has to outlive the call.
    OstrelLauncherCGameDescription description{};
    std::vector<std::string> languages;
    std::string disc_path;
    uint32_t setup_required = 0;
    OstrelLauncherVerifyDiscFn verify_disc = nullptr;
};
// Global because the window function is a plain function pointer with no user argument through
// which a test could pass its script.
Script g_script;

// Plays the launcher's part: record first, then edit, then answer. The order matters, as the edit
// changes the very block that seen is copied from.
int scripted(const char* title, OstrelLauncherCSettings* block, const OstrelLauncherCGameInfo* game, const char*,
             const char* disc_path, char* boot_path, int boot_path_size) {
    Script& s = g_script;
    ++s.calls;
    s.disc_path = disc_path ? disc_path : "";
    s.setup_required = game->setup_required;
    s.verify_disc = game->verify_disc;
    s.title = title;
    s.seen = *block;
    s.disc_count = game->disc_count;
    s.discs = game->discs;
    // Appends without clearing, so a test that hands over twice must assign a fresh Script in
    // between or it would see both runs' numbers.
    for (int i = 0; i < game->disc_count; ++i) s.disc_numbers.push_back(game->discs[i].number);
    if (game->description) {
        s.description = *game->description;
        for (int i = 0; i < game->description->language_count; ++i)
            s.languages.emplace_back(game->description->language_labels[i]);
    }
    if (s.edit) s.edit(*block);
    // An empty path tells the hand-over that no disc was picked. A longer one is cut to the
    // caller's buffer and still terminated.
    std::snprintf(boot_path, (size_t)boot_path_size, "%s", s.boot_path.c_str());
    return s.outcome;
}

// A complete title without optional sections. Tests append their own tables, such as [controller],
// to the end of this text.
const std::string kGame =
    "[game]\nname = \"Test Title\"\nid = \"SLES_123.45\"\nexe = \"bin/MAIN.EXE\"\n"
    "load_address = \"80010000\"\nentry_pc = \"80010000\"\ntext_size = \"1000\"\n"
    "stack_base = \"801FFF00\"\n[ravedailer]\nseeds = \"seeds.toml\"\n";

class LauncherHandover : public ::testing::Test {
  protected:
    void SetUp() override {
        // These variables could come in from the shell that runs the tests and change the settings
        // or skip the launcher, so each test starts without them.
        for (const char* v : {"PSX_GTE_FOV_SCALE", "PSX_LOW_LATENCY_INPUT", "PSX_VSYNC", "PSX_FRAME_INTERPOLATION_FPS",
                              "APPIMAGE", "PSX_NO_LAUNCHER"})
            env_.unset(v);
        env_.set("SDL_VIDEODRIVER", "dummy");
        app_test::reset_startup_state();
        g_headless = g_hidden_window = 0;
        g_script = Script{};
        ostrel_launcher_test_set_run_window(scripted);
        psx::app::startup_options_defaults(opts_);
        program_ = (dir_ / "vavadadiz").string();
        // Takes the warning box away for the test, so that no dialog can wait for a click. The old
        // function is kept for TearDown to put back.
        previous_box_ = psx::app::set_warning_box(nullptr);
    }
    void TearDown() override {
        ostrel_launcher_test_set_run_window(nullptr);
        psx::app::set_warning_box(previous_box_);
        app_test::reset_startup_state();
    }
    // game.toml (when given) and the run preparation, then the hand-over.
    int hand_over(const std::string& game_toml = "") {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // An empty text means that no title is loaded, not that an empty file is written. The
        // launcher then shows the general title PSX.
        if (!game_toml.empty()) {
            vdz_test::write_file(dir_ / "game.toml", game_toml);
            // The option holds only a pointer, so the path lives in a member that lasts as long as
            // opts_ does.
            config_ = (dir_ / "game.toml").string();
            opts_.game_config_path = config_.c_str();
            psx::app::load_and_apply_game_config(opts_, program_.c_str(), start_);
        }
        // The preparation comes after the title's values and before the launcher, which is the
        // order the hand-over relies on for the settings it shows.
        psx::app::prepare_run(opts_, program_.c_str(), start_);
        const int status = psx::app::run_launcher_handover(opts_, program_.c_str(), start_);
        // Both captures are ended before returning, because GoogleTest allows one capture of a
        // stream at a time and a test may hand over again.
        out_ = testing::internal::GetCapturedStdout();
        err_ = testing::internal::GetCapturedStderr();
        return status;
    }

    app_test::ScopedEnv env_;
    vdz_test::TempDir dir_;
    std::string program_, config_, out_, err_;
    StartupOptions opts_;
    psx::app::GameStartValues start_;
    psx::app::WarningBoxFn previous_box_ = nullptr;
};

// Closing the window is a normal end with status 0, yet the width changed before closing must
// still reach settings.toml. The pattern starts at a line break, so only a key at the start of a
// line counts.
TEST_F(LauncherHandover, ClosedWindowSavesTheSettingsAndEnds) {
    g_script.outcome = OSTREL_LAUNCHER_CLOSED;
    g_script.edit = [](OstrelLauncherCSettings& b) { b.window_width = 1600; };
    EXPECT_EQ(hand_over(), 0);
    EXPECT_NE(out_.find("vavadadiz: launcher closed; exiting.\n"), std::string::npos) << out_;
    EXPECT_STREQ(psx_crash_trace_exit_origin(), "launcher_closed");
    const std::string saved = vdz_test::read_file(dir_ / "settings.toml");
    EXPECT_TRUE(std::regex_search(saved, std::regex("\nwindow_width *= 1600\n"))) << saved;
    EXPECT_EQ(g_script.title, "PSX - Launcher");
}

// Unlike a closed window, a stop saves nothing: settings.toml must not even be created.
TEST_F(LauncherHandover, AStopFromAVerificationEndsWithStatusOne) {
    g_script.outcome = OSTREL_LAUNCHER_STOP;
    EXPECT_EQ(hand_over(), 1);
    EXPECT_FALSE(fs::exists(dir_ / "settings.toml"));
}

TEST_F(LauncherHandover, PlayWithoutABiosBootsOpenBios) {
    // An earlier BIOS choice is on disk, so the test can tell a cleared bios.cfg from one that was
    // never written.
    vdz_test::write_file(dir_ / "bios.cfg", "bios/old.bin\n");
    fs::create_directories(dir_ / "discs");
    vdz_test::write_file(dir_ / "discs/game.cue", "FILE \"game.bin\" BINARY\n");
    g_script.edit = [](OstrelLauncherCSettings& b) { std::memset(b.bios_path, 0, sizeof b.bios_path); };
    g_script.boot_path = (dir_ / "discs/game.cue").string();
    EXPECT_EQ(hand_over(), -1) << err_;
    EXPECT_STREQ(opts_.bios_path, "bios/openbios.bin");
    EXPECT_EQ(vdz_test::read_file(dir_ / "bios.cfg"), "\n");
    // The sidecar keeps the path relative to the program's folder, while the running session gets
    // the full path checked below.
    EXPECT_EQ(vdz_test::read_file(dir_ / "disc.cfg"), "discs/game.cue\n");
    EXPECT_EQ(std::string(opts_.disc_path), (dir_ / "discs/game.cue").string());
    EXPECT_TRUE(fs::exists(dir_ / "settings.toml"));
    EXPECT_FALSE(psx::startup::session_values().keep_lobby);
}

// The block's codes are not the run's values, and the hand-over translates them: VSync 3 arrives
// as -1, ff_speed 73 as 5.0 and pad code 27 as 1272. A mapping changed on one side only would show
// here.
TEST_F(LauncherHandover, PlayAppliesTheChoices) {
    g_script.edit = [](OstrelLauncherCSettings& b) {
        b.VSync = 3;
        b.ff_speed = 73;
        b.assist_pads[0] = 27;
        b.render_thread = 1;
        b.record_replay = 1;
    };
    EXPECT_EQ(hand_over(), -1);
    const auto& run = psx::app::run_settings();
    EXPECT_EQ(run.vsync, -1);
    EXPECT_EQ(run.fast_forward_speed, 5.0);
    EXPECT_EQ(run.pads[0], 1272);
    EXPECT_TRUE(run.render_thread);
    EXPECT_TRUE(run.record_from_boot);
    EXPECT_EQ(g_script.seen.WindowScale, 1) << "no width chosen yet";
}

TEST_F(LauncherHandover, ChangedMultitapChoiceEditsOneLineOfGameToml) {
    const std::string toml = kGame + "[controller]\nmultitap_analog = true\n";
    g_script.edit = [](OstrelLauncherCSettings& b) {
        b.multitap_on = 1;
        b.multitap_analog = 0;
    };
    // Written ahead of hand_over(), which writes the same text again, because the hash to compare
    // with must come from the file before the launcher touches it.
    vdz_test::write_file(dir_ / "game.toml", toml);
    const uint32_t hash_before =
        VAVAdadizV4::overlay_codegen_config_hash(VAVAdadizV4::load_game_config(dir_ / "game.toml"));
    EXPECT_EQ(hand_over(toml), -1) << err_;
    const std::string after = vdz_test::read_file(dir_ / "game.toml");
    std::istringstream a(toml), b(after);
    std::string la, lb;
    int differing = 0, lines = 0;
    // Stops at the end of the shorter text, so lines added or lost at the end go unseen here. The
    // newline count below covers them.
    while (std::getline(a, la) && std::getline(b, lb)) {
        ++lines;
        if (la != lb) {
            ++differing;
            EXPECT_EQ(lb, "multitap_analog = false");
        }
    }
    EXPECT_EQ(differing, 1) << after;
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), std::count(toml.begin(), toml.end(), '\n'));
    // The player's choice must not change the hash that overlay code generation takes from the
    // configuration.
    EXPECT_EQ(VAVAdadizV4::overlay_codegen_config_hash(VAVAdadizV4::load_game_config(dir_ / "game.toml")), hash_before);
    EXPECT_EQ(g_script.title, "Test Title - Launcher");
}

// The script leaves the block as it was, so the file has to stay the same byte for byte.
TEST_F(LauncherHandover, UnchangedMultitapLeavesGameTomlAlone) {
    const std::string toml = kGame + "[controller]\nmultitap_analog = true\n";
    EXPECT_EQ(hand_over(toml), -1) << err_;
    EXPECT_EQ(vdz_test::read_file(dir_ / "game.toml"), toml);
}

// A single disc gives the player nothing to choose, so the launcher gets a count of 0 and a null
// table. Two discs are numbered from 1.
TEST_F(LauncherHandover, DiscTableOnlyForSeveralDiscs) {
    start_.disc_roster = {(dir_ / "one.cue").string()};
    EXPECT_EQ(hand_over(), -1);
    EXPECT_EQ(g_script.disc_count, 0);
    EXPECT_EQ(g_script.discs, nullptr);

    g_script = Script{};
    start_.disc_roster = {(dir_ / "one.cue").string(), (dir_ / "two.cue").string()};
    EXPECT_EQ(hand_over(), -1);
    EXPECT_EQ(g_script.disc_count, 2);
    EXPECT_EQ(g_script.disc_numbers, (std::vector<int>{1, 2}));
}

TEST_F(LauncherHandover, NetplayLaunchFillsTheSessionsRecord) {
    g_script.edit = [](OstrelLauncherCSettings& b) {
        OstrelLauncherCNetplayLaunch& n = b.netplay_launch;
        n.valid = 1;
        n.slot = 1;
        n.input_player = 2;
        n.session_id = 77;
        n.delay = 3;
        std::memset(n.bind, 'x', sizeof n.bind); // no terminator: cut at 63
        std::snprintf(n.peer, sizeof n.peer, "10.0.0.2:7777");
        // Only one switch is set, so force_turn must become 1 while ice_hub stays 0. This catches
        // switches that are read from the wrong bit.
        n.switches = OSTREL_NETPLAY_SWITCH_FORCED_TURN;
        n.has_second_peer = 1;
    };
    EXPECT_EQ(hand_over(), -1);
    const PsxNetplayConfig& np = opts_.netplay;
    EXPECT_EQ(np.enabled, 1);
    EXPECT_EQ(np.slot, 1);
    EXPECT_EQ(np.input_player, 2);
    EXPECT_EQ(np.session_id, 77u);
    EXPECT_EQ(np.delay, 3);
    EXPECT_EQ(std::string(np.bind), std::string(63, 'x'));
    EXPECT_STREQ(np.peer, "10.0.0.2:7777");
    EXPECT_EQ(np.force_turn, 1);
    EXPECT_EQ(np.ice_hub, 0);
    // The script sets neither the slot count nor the peer mask. Two slots and a mask of all ones
    // are what the hand-over ends up with for this launch.
    EXPECT_EQ(np.slots, 2);
    EXPECT_EQ(np.peer_blocks[0], 0xFFFFFFFFu);
    // Only a netplay launch keeps the lobby: the plain PLAY test above expects false.
    EXPECT_TRUE(psx::startup::session_values().keep_lobby);
    EXPECT_NE(out_.find("vavadadiz: launcher netplay slot=1 slots=2 mask=0xffffffff bind=" + std::string(63, 'x') +
                        " peer=10.0.0.2:7777 session=77\n"),
              std::string::npos)
        << out_;
}

TEST_F(LauncherHandover, TheStandInShowsNoWindowAndTheSessionGoesOn) {
    // Removes the script that SetUp installed, so the launcher's own run function answers under
    // the dummy driver.
    ostrel_launcher_test_set_run_window(nullptr);
    vdz_test::write_file(dir_ / "settings.toml", "[video]\nvsync = \"vrr\"\nwindow_width = 1000\n");
    EXPECT_EQ(hand_over(), -1) << err_;
    const auto& run = psx::app::run_settings();
    EXPECT_EQ(run.vsync, 2) << "the values in effect stay";
    EXPECT_EQ(run.window_width, 1000u);
    EXPECT_FALSE(fs::exists(dir_ / "bios.cfg"));
    // With no launcher result there is nothing to store, so the file must keep its exact text and
    // not be written again with the same values.
    EXPECT_EQ(vdz_test::read_file(dir_ / "settings.toml"), "[video]\nvsync = \"vrr\"\nwindow_width = 1000\n");
    EXPECT_EQ(ostrel_launcher_preserve_sdl(), 1);
}

// Restore Defaults copies the block the launcher is given beside the settings: the settings
// of a fresh record, with the player's own files (cards, BIOS) as they are.
TEST_F(LauncherHandover, TheDefaultsBlockHoldsFreshSettingsAndThePlayersFiles) {
    // Aspect, fullscreen and skip_launcher all differ from a fresh record, so a player's setting
    // that slipped into the defaults block would show.
    vdz_test::write_file(dir_ / "settings.toml", "[video]\naspect_ratio = \"16:9\"\nfullscreen = 1\n[launcher]\n"
                                                 "skip_launcher = true\n[memcard]\ncard1 = \"mine.mcd\"\n");
    EXPECT_EQ(hand_over(), -1) << err_;
    EXPECT_EQ(g_script.description.vsync_offered, 1);
    EXPECT_EQ(g_script.seen.widescreen, 1);
    EXPECT_EQ(g_script.seen.SkipLauncher, 1);
    EXPECT_EQ(g_script.seen.Fullscreen, 1);
    const OstrelLauncherCSettings* d = g_script.description.defaults;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->widescreen, 0) << "4:3";
    EXPECT_EQ(d->DisplayAspect, 0);
    EXPECT_EQ(d->SkipLauncher, 0);
    EXPECT_EQ(d->Fullscreen, 0);
    EXPECT_STREQ(d->memcard_path[0], g_script.seen.memcard_path[0]);
    // Shows that the comparison above was made on the player's card and not on two empty paths.
    EXPECT_NE(std::string(d->memcard_path[0]).find("mine.mcd"), std::string::npos) << d->memcard_path[0];
    EXPECT_STREQ(d->bios_path, g_script.seen.bios_path);
}

TEST_F(LauncherHandover, WindowWidthSeedsTheScale) {
    vdz_test::write_file(dir_ / "settings.toml", "[video]\nwindow_width = 1000\n");
    EXPECT_EQ(hand_over(), -1);
    // The scale is worked out from the saved width, 1000 giving 3, while the exact width travels
    // beside it unchanged.
    EXPECT_EQ(g_script.seen.WindowScale, 3);
    EXPECT_EQ(g_script.seen.window_width, 1000);
}

TEST_F(LauncherHandover, DiscCallbacksAndTheLaunchReadyDisc) {
    // A track file named with --disc reaches the launcher as its cue sheet; it is no PS1 disc,
    // so setup is still needed.
    vdz_test::write_file(dir_ / "game.cue", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
    // Twenty raw sectors of 2352 bytes, all zero: a track the cue sheet can point to, with no PS1
    // disc content in it.
    vdz_test::write_file(dir_ / "game.bin", std::string(2352 * 20, '\0'));
    // opts_ keeps only the pointer, so this string has to live through the hand-over.
    const std::string bin = (dir_ / "game.bin").string();
    opts_.disc_path = bin.c_str();
    EXPECT_EQ(hand_over(kGame), -1) << err_;
    EXPECT_EQ(fs::path(g_script.disc_path).filename(), "game.cue");
    EXPECT_EQ(g_script.setup_required, 1u);
    EXPECT_EQ(g_script.verify_disc, &ae_disc_verify);
    EXPECT_EQ(g_script.description.prepare_disc, nullptr) << "no converter beside the program";

    g_script = Script{};
    fs::create_directories(dir_ / "tools");
    // An empty file is enough: the offer depends on the converter being there, and nothing runs it
    // during this test.
    vdz_test::write_file(dir_ / "tools" / "prepare_disc.py", "");
    EXPECT_EQ(hand_over(kGame), -1) << err_;
    EXPECT_EQ(g_script.description.prepare_disc, &ae_prepare_disc);
    EXPECT_STREQ(g_script.description.prepare_disc_label, "Convert 2448-byte dump…");
}

// Everything the launcher shows about a title comes from game.toml, the serial or the program's
// folder. The language goes over as a position in the list, so fr, listed second, becomes index 1.
TEST_F(LauncherHandover, TheGameInfoDescribesTheTitle) {
    const std::string toml =
        kGame +
        "[localization]\nlanguage = \"fr\"\n"
        "languages = [{code = \"en\", label = \"English\"}, {code = \"fr\", label = \"French\"}]\n";
    EXPECT_EQ(hand_over(toml), -1) << err_;
    const OstrelLauncherCGameDescription& d = g_script.description;
    EXPECT_STREQ(d.title, "Test Title");
    EXPECT_STREQ(d.subtitle, "(Europe)") << "from the SLES serial";
    EXPECT_STREQ(d.system_name, "PLAYSTATION");
    EXPECT_STREQ(d.system_id, "psx");
    EXPECT_EQ(std::string(d.config_ini_path), (dir_ / "config.ini").string());
    EXPECT_STREQ(d.media_noun, "Disc");
    EXPECT_EQ(d.renderer_count, 2);
    EXPECT_STREQ(d.renderer_labels[1], "OpenGL (Recommended)");
    EXPECT_EQ(d.shortcut_count, 4);
    EXPECT_EQ(d.shortcut_defaults_given, 0) << "chords on, no direct shortcut";
    EXPECT_EQ(d.capabilities[4], 7);
    EXPECT_EQ(d.numbers[0] * 100 + d.numbers[1], 1050);
    EXPECT_EQ(d.verify_bios, &ae_bios_verify);
    EXPECT_EQ(g_script.languages, (std::vector<std::string>{"English", "French"}));
    EXPECT_EQ(g_script.seen.language_index, 1);
}

// False means the launcher's own defaults apply, which is so only with chords on and no direct
// shortcut. The action number picks the entry: action 0 fills pads[0] with 1002, action 2 fills
// pads[2] with 1008. With chords off and action -1 the result is still true, because four zeros
// are then the title's own answer.
TEST(LauncherShortcutDefaults, FollowTheChordsAndTheDirectShortcut) {
    psx::app::GameTitleState t;
    std::array<int32_t, 4> pads{};
    EXPECT_FALSE(psx::app::shortcut_default_pads(t, pads));
    t.direct_shortcut_action = 0;
    t.direct_shortcut_button = 1;
    ASSERT_TRUE(psx::app::shortcut_default_pads(t, pads));
    EXPECT_EQ(pads, (std::array<int32_t, 4>{1002, 2040, 1528, 0}));
    t.gamepad_chords = false;
    t.direct_shortcut_action = 2;
    t.direct_shortcut_button = 3;
    ASSERT_TRUE(psx::app::shortcut_default_pads(t, pads));
    EXPECT_EQ(pads, (std::array<int32_t, 4>{0, 0, 1008, 0}));
    t.direct_shortcut_action = -1;
    ASSERT_TRUE(psx::app::shortcut_default_pads(t, pads));
    EXPECT_EQ(pads, (std::array<int32_t, 4>{0, 0, 0, 0}));
}

// The dummy video driver has no OpenGL: the launcher window cannot open and the session
// goes on without launcher results.
TEST(LauncherHandoverProgram, NoWindowUnderTheDummyDriver) {
    app_test::ProgramTree tree;
    const fs::path game = tree.place_program("bin/game");
    fs::create_directories(tree / "bin/bios");
    // The program looks for its BIOS beside itself, and the session needs one to go on after the
    // launcher fails.
    fs::copy_file(VDZ_OPENBIOS_BIN, tree / "bin/bios/openbios.bin");
    // A separate process shows the whole start with no script installed, including the exit status
    // that a call inside the test could not give.
    const auto r = vdz_test::run_child({game.string(), "--launcher"},
                                       {"VAVADADIZ_NO_FORWARD=1", "SDL_VIDEODRIVER=dummy", "PSX_LAUNCHER_BOOT_TIMING=1",
                                        "PSX_EXIT_AFTER_MS=1", "PSX_FAIL_FAST_UNKNOWN_DISPATCH=0"});
    const std::string all = r.out + r.err;
    // This timing mark shows that the launcher was tried and came back. Without it, a start that
    // skipped the launcher would pass as well.
    EXPECT_NE(all.find("host:after_run_window"), std::string::npos) << all;
    // 0xBFC00000 is the MIPS reset address, where the BIOS begins, so this line shows that the
    // guest started.
    EXPECT_NE(r.out.find("vavadadiz runtime: executing from PC=0xBFC00000\n"), std::string::npos)
        << "the session goes on\n"
        << all;
    // No disc: the BIOS finds nothing to run and the guest stops, which is not an end the
    // player asked for.
    EXPECT_EQ(r.exit_status, 1) << all;
    EXPECT_FALSE(fs::exists(tree / "bin/settings.toml")) << "nothing read back, nothing saved";
}

} // namespace
