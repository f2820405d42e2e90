// Run preparation after game.toml: settings.toml with its ".bad" copy, the player's values
// over the title's, the presentation switches, --memcard-dir, the game options and game
// mode, against hand-worked values.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/stages/game_mode_step.h"
#include "app/settings/host_options.h"
#include "app/stages/run_preparation.h"
#include "app/stages/run_settings.h"
#include "app/stages/start_message_box.h"
#include "app/stages/start_refusal.h"
#include "app/stages/startup_flags.h"
#include "app/stages/startup_options.h"
#include "app_test_util.h"
#include "frontend/input/devices/player_devices.h"
#include "frontend/session/mod_presentation.h"
#include "machine/core/env_switches.h"
#include "modrt/plan/mod_runtime.h"
#include "program_tree.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using psx::app::GameStartValues;
using psx::app::RunSettings;
using VAVAdadizV4::UserSettings;

namespace {

// Filled by record_box and compared as a whole list, so an extra box fails a test as surely as a
// missing one. A test that goes through several rounds clears it itself before each.
std::vector<std::string> g_boxes;
// Keeps the title only. The tests check the body of a warning through what was printed on standard
// error.
void record_box(const char* title, const char*) { g_boxes.emplace_back(title); }

struct Captured {
    std::string out, err;
};

// The code under test keeps its state in process-wide records: the title, the host options, the
// run settings and the refusal. The fixture resets them before and after each test, so neither an
// earlier test nor a later one sees leftovers. The options and start values are members and so
// begin anew with each test.
class RunPreparation : public ::testing::Test {
  protected:
    void SetUp() override {
        // Values from the shell or desktop that runs the tests would change the results, for
        // example a PSX_VSYNC set there, so they go before anything is read.
        for (const char* v : {"PSX_GTE_FOV_SCALE", "PSX_LOW_LATENCY_INPUT", "PSX_VSYNC", "PSX_SMOOTH_60FPS",
                              "PSX_FRAME_INTERPOLATION", "PSX_FRAME_INTERPOLATION_FPS", "PSX_GAME_MODE",
                              "XDG_CURRENT_DESKTOP", "GAMESCOPE_WAYLAND_DISPLAY", "SteamGamepadUI", "APPIMAGE"})
            env_.unset(v);
        psx::env::reset_all();
        psx::app::game_title_state_reset();
        psx::app::host_options_reset();
        psx::app::run_settings_reset();
        psx_start_refusal_reset();
        g_boxes.clear();
        // Stands in for the real warning box during the test. The hook it replaces is kept for
        // TearDown to put back.
        previous_box_ = psx::app::set_warning_box(record_box);
        // Game mode is refused in a headless run, so a flag left set by another test would turn
        // those checks around.
        g_headless = g_hidden_window = 0;
        psx::app::startup_options_defaults(opts_);
        // No such file is created. The path matters for its folder, where settings.toml is looked
        // for and on which relative paths are anchored.
        program_ = (dir_ / "vavadadiz").string();
    }
    void TearDown() override {
        psx::app::set_warning_box(previous_box_);
        psx::app::game_title_state_reset();
        psx::app::host_options_reset();
        psx::app::run_settings_reset();
        psx_start_refusal_reset();
        psx::env::reset_all();
    }
    // Runs f with both output streams redirected and returns what was printed. The result of f is
    // dropped, so callers bring a status out through a captured variable. GoogleTest allows one
    // capture per stream at a time, so calls must not be nested.
    template <typename F>
    Captured capture(F&& f) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        f();
        Captured c;
        c.out = testing::internal::GetCapturedStdout();
        c.err = testing::internal::GetCapturedStderr();
        return c;
    }
    // Step 2 alone, over a record made by hand.
    Captured apply(const UserSettings& s) {
        // Nothing is reset between calls: start_, opts_ and the run settings carry over, and
        // several tests build their second step on what the first one left.
        return capture([&] { psx::app::apply_player_settings(s, opts_, program_.c_str(), start_, run()); });
    }
    // A reference to the process-wide record, so a test can set a value here before apply to play
    // the part of the title's default.
    RunSettings& run() { return psx::app::run_settings(); }

    app_test::ScopedEnv env_;
    vdz_test::TempDir dir_;
    std::string program_;
    // Its paths are plain character pointers, so a string that a test points them at has to
    // outlive the calls that read it.
    StartupOptions opts_;
    GameStartValues start_;
    psx::app::WarningBoxFn previous_box_ = nullptr;
};

// Each broken file goes aside under a name of its own: the copies earlier runs set aside
// are the player's, and none is ever overwritten.
TEST_F(RunPreparation, BrokenSettingsKeepTheOlderBadCopiesAndWarnOnce) {
    // With this name taken, the first broken file has to go to ".bad.1" and the second to
    // ".bad.2".
    vdz_test::write_file(dir_ / "settings.toml.bad", "an older broken copy\n");
    // The first text breaks off inside a table header. The second has balanced brackets but nests
    // 6,000 arrays, and it has to end in the same syntax error warning and not in a crash.
    const std::vector<std::pair<std::string, std::string>> runs = {
        {"[video\nrenderer = \"vulkan\"\n", "settings.toml.bad.1"},
        {"a = " + std::string(6000, '[') + std::string(6000, ']') + "\n", "settings.toml.bad.2"},
    };
    bool first = true;
    for (const auto& [text, aside] : runs) {
        SCOPED_TRACE(aside);
        g_boxes.clear();
        vdz_test::write_file(dir_ / "settings.toml", text);
        // The count runs on from one broken file to the next, so each pass is measured against its
        // own starting value.
        const int before = start_warnings().count;
        int status = -1;
        // The whole preparation once; after that its first step alone.
        const Captured c = capture([&] {
            if (first)
                status = psx::app::prepare_run(opts_, program_.c_str(), start_);
            else
                EXPECT_TRUE(psx::app::read_player_settings(program_.c_str(), start_, run()).parse_failed);
        });
        first = false;
        EXPECT_EQ(status, -1) << "start-up goes on";
        // The file is moved, not copied, while its text survives unchanged under the new name.
        EXPECT_FALSE(fs::exists(dir_ / "settings.toml"));
        EXPECT_EQ(vdz_test::read_file(dir_ / aside), text);
        EXPECT_NE(c.err.find("Settings file ignored: settings.toml has a TOML syntax error, so ALL settings in it "
                             "were ignored this run"),
                  std::string::npos)
            << c.err;
        EXPECT_NE(c.err.find("The broken file was preserved as:\n" + (dir_ / aside).string()), std::string::npos)
            << c.err;
        EXPECT_EQ(g_boxes, std::vector<std::string>{"Settings file ignored"});
        EXPECT_EQ(start_warnings().count, before + 1);
        // The first text does name a renderer, after the break. -1 is what the field holds when
        // nothing has set it.
        EXPECT_EQ(run().renderer, -1) << "nothing of the broken file applies";
        EXPECT_EQ(start_.state_dir, dir_.path().string()) << "the state folder defaults to the executable's";
    }
    EXPECT_EQ(vdz_test::read_file(dir_ / "settings.toml.bad"), "an older broken copy\n");
}

// A folder, or a file this user may not read, is no syntax error: it is named for what it
// is and stays where it is.
TEST_F(RunPreparation, SettingsThatCannotBeReadStayInPlace) {
    // Each case makes something unreadable at the path of settings.toml and names the reason the
    // warning has to give.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, "it is a folder, not a file"},
        {"unreadable",
         [](const fs::path& p) {
             vdz_test::write_file(p, "[video]\nrenderer = \"software\"\n");
             ::chmod(p.c_str(), 0);
         },
         "Permission denied"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const fs::path settings = dir_ / "settings.toml";
        k.make(settings);
        // Mode 0 does not stop a superuser from reading, so access is asked whether the bits bind
        // here. The name is turned into a std::string because comparing two char pointers would
        // compare addresses, not text.
        if (std::string(k.name) == "unreadable" && ::access(settings.c_str(), R_OK) == 0) {
            fs::remove(settings);
            continue; // privileged users read every file
        }
        g_boxes.clear();
        UserSettings read;
        const Captured c = capture([&] { read = psx::app::read_player_settings(program_.c_str(), start_, run()); });
        // The same flag reports a file that could not be read and one that could not be parsed.
        // The unreadable file names a renderer, yet none may arrive in the record.
        EXPECT_TRUE(read.parse_failed);
        EXPECT_FALSE(read.has_renderer);
        EXPECT_TRUE(fs::exists(settings)) << "left in place";
        EXPECT_FALSE(fs::exists(dir_ / "settings.toml.bad"));
        EXPECT_NE(c.err.find("Settings file ignored: settings.toml could not be read, so ALL settings in it were "
                             "ignored this run"),
                  std::string::npos)
            << c.err;
        EXPECT_NE(c.err.find(k.says), std::string::npos) << c.err;
        EXPECT_NE(c.err.find("It was left in place:\n" + settings.string()), std::string::npos) << c.err;
        EXPECT_EQ(c.err.find("syntax error"), std::string::npos) << c.err;
        EXPECT_EQ(g_boxes, std::vector<std::string>{"Settings file ignored"});
        ::chmod(settings.c_str(), 0644);
        // remove_all takes a folder as well as a file, and the next case needs the path free.
        fs::remove_all(settings);
    }
}

TEST_F(RunPreparation, TheRememberedDiscAndTheSelectedDiscOfASet) {
    for (const char* name : {"one.cue", "two.cue"}) vdz_test::write_file(dir_ / name, "");
    UserSettings s;
    s.has_disc_path = true;
    s.disc_path = "one.cue"; // relative: anchored on the program's folder
    apply(s);
    // Compared as paths, not as text, so a doubled separator would not count as a difference.
    EXPECT_EQ(fs::path(start_.default_disc_path), dir_ / "one.cue");

    // Without a selection the remembered disc's place in the set numbers it.
    start_.disc_roster = {(dir_ / "one.cue").string(), (dir_ / "two.cue").string()};
    // No disc is selected yet. "two.cue" is the second entry of the set and numbering starts at 1,
    // so the remembered disc gives 2.
    s.disc_path = "two.cue";
    apply(s);
    EXPECT_EQ(start_.selected_disc_number, 2);

    // A selection picks its disc of the set over the remembered one.
    s.disc_path = "one.cue";
    // The two settings now disagree: the remembered disc is the first of the set and the selection
    // says 2. The selection decides both the number and the path.
    s.has_disc_selected = true;
    s.disc_selected = 2;
    apply(s);
    EXPECT_EQ(start_.selected_disc_number, 2);
    EXPECT_EQ(fs::path(start_.default_disc_path), dir_ / "two.cue");

    // --disc wins: nothing of the settings' disc applies.
    const std::string given = (dir_ / "one.cue").string();
    opts_.disc_path = given.c_str();
    // Emptied so that the path left by the call before cannot pass for a new one. With --disc
    // given it has to stay empty.
    start_.default_disc_path.clear();
    apply(s);
    EXPECT_EQ(start_.default_disc_path, "");
}

// Two things go wrong in one start: the settings are broken, which only warns, and then the card
// folder cannot be made, which refuses. The refusal gives its own kind but keeps the title of the
// earlier warning, and the player sees one box.
TEST_F(RunPreparation, ALaterRefusalCarriesTheSettingsWarning) {
    vdz_test::write_file(dir_ / "settings.toml", "[video\n");
    // A regular file in the middle of the path makes creating the folder fail for every user, the
    // superuser included, which permission bits would not do.
    vdz_test::write_file(dir_ / "blocker", "a file where the folder should go");
    const std::string memcard = (dir_ / "blocker/cards").string();
    opts_.memcard_dir = memcard.c_str();
    g_launcher_runs = 1;
    int status = 0;
    const Captured c = capture([&] { status = psx::app::prepare_run(opts_, program_.c_str(), start_); });
    // Process-wide and not among the things the fixture resets, so it is put back right after the
    // call.
    g_launcher_runs = 0;
    // 1 is a refusal and becomes the exit status of the program, while -1 in the other tests means
    // that start-up goes on.
    EXPECT_EQ(status, 1);
    EXPECT_NE(c.err.find("vavadadiz: cannot create --memcard-dir " + memcard + ": "), std::string::npos) << c.err;
    EXPECT_NE(c.err.find("vavadadiz: start refused (memcard_dir)\n"), std::string::npos);
    EXPECT_STREQ(psx_start_refusal_kind(), "memcard_dir");
    EXPECT_STREQ(start_refusal_title(), "Settings file ignored");
    EXPECT_EQ(g_boxes, std::vector<std::string>{"Settings file ignored"}) << "no second box";
}

TEST_F(RunPreparation, RelativeMemcardDirLandsBesideTheExecutable) {
    // One card path is absolute and one relative. Both have to give way to --memcard-dir, which
    // leaves the two card paths empty.
    vdz_test::write_file(dir_ / "settings.toml", "[memcard]\ncard1 = \"/elsewhere/a.mcd\"\ncard2 = \"b.mcd\"\n");
    // The ".." is resolved by name: the result is "cards" beside the program, and "saves" need not
    // exist.
    opts_.memcard_dir = "saves/../cards";
    int status = 0;
    const Captured c = capture([&] { status = psx::app::prepare_run(opts_, program_.c_str(), start_); });
    EXPECT_EQ(status, -1);
    EXPECT_EQ(start_.state_dir, (dir_ / "cards").string());
    EXPECT_TRUE(fs::is_directory(dir_ / "cards"));
    EXPECT_EQ(start_.card1_path, "");
    EXPECT_EQ(start_.card2_path, "");
    EXPECT_NE(c.out.find("vavadadiz: CLI writable-state directory = " + (dir_ / "cards").string() + "\n"),
              std::string::npos)
        << c.out;
}

// A pad value above 1000 is 1000 plus a mask of buttons, so the chord default 1272 is 1000 + (1 <<
// 4) + (1 << 8) and 2040 is 1000 + (1 << 4) + (1 << 10). The two share button 4. Smaller values
// are accepted only within certain ranges, and anything else falls back to the default.
TEST_F(RunPreparation, PlayerValuesOverTheTitle) {
    UserSettings s;
    s.has_rewind_pad = s.has_save_state_menu_pad = s.has_fast_forward_pad = s.has_fast_forward_toggle_pad = true;
    s.rewind_pad = 1000;             // not above 1000: the chord default
    s.save_state_menu_pad = 50;      // between the ranges: the chord default
    s.fast_forward_pad = 1001;       // kept
    s.fast_forward_toggle_pad = 105; // kept
    s.has_fast_forward_speed = true;
    // Above the limit, so it is cut to 5.0.
    s.fast_forward_speed = 7.26;
    apply(s);
    EXPECT_EQ(run().pads, (std::array<int32_t, 4>{1272, 2040, 1001, 105}));
    EXPECT_EQ(run().fast_forward_speed, 5.0);

    // Rounded to one decimal with the half going up: 22.5 tenths become 23, which is 2.3.
    s.fast_forward_speed = 2.25;
    // Accepted as it stands, while 27 in the next test is not, so 26 is the last value of its
    // range.
    s.save_state_menu_pad = 26;
    apply(s);
    EXPECT_EQ(run().fast_forward_speed, 2.3);
    EXPECT_EQ(run().pads[1], 26);
}

TEST_F(RunPreparation, PadDefaultsFollowTheTitlesShortcut) {
    auto& title = psx::app::game_title_state();
    title.gamepad_chords = false;
    title.direct_shortcut_action = 2; // fast forward on button 3
    title.direct_shortcut_button = 3;
    UserSettings s;
    s.has_rewind_pad = s.has_fast_forward_pad = s.has_fast_forward_toggle_pad = true;
    // All three values lie just outside what is accepted, so each result below is a default. Only
    // fast forward has a shortcut in this title, and the other two come out as 0.
    s.rewind_pad = 27;
    s.fast_forward_pad = 999;
    s.fast_forward_toggle_pad = 112;
    apply(s);
    EXPECT_EQ(run().pads[0], 0) << "chords off, not the shortcut";
    EXPECT_EQ(run().pads[2], 1008) << "1000 + (1 << 3)";
    EXPECT_EQ(run().pads[3], 0);
}

TEST_F(RunPreparation, FovScaleFromTheFileThenTheEnvironment) {
    UserSettings s;
    s.has_fov_scale = true;
    // Zero is outside the range, which excludes 0 and includes 8. It is reported and dropped, and
    // the environment's 1.5 then applies.
    s.fov_scale = 0;
    env_.set("PSX_GTE_FOV_SCALE", "1.5");
    psx::env::reset_all();
    Captured c = apply(s);
    EXPECT_EQ(c.err, "vavadadiz: settings.toml [video] fov_scale 0 ignored (must be > 0 and <= 8)\n");
    EXPECT_EQ(psx::app::host_options().fov_scale, 1.5);

    s.fov_scale = 2.0;
    // The reverse case: the file's 2.0 is good and the environment's 9 is too large. The bad value
    // is reported and does not disturb the one already taken from the file.
    env_.set("PSX_GTE_FOV_SCALE", "9");
    psx::env::reset_all();
    c = apply(s);
    EXPECT_EQ(c.err, "vavadadiz: PSX_GTE_FOV_SCALE=\"9\" ignored (must be a number > 0 and <= 8)\n");
    EXPECT_EQ(psx::app::host_options().fov_scale, 2.0);
}

TEST_F(RunPreparation, VulkanFallsBackWhenTheTitleDoesNotOfferIt) {
    UserSettings s;
    s.has_renderer = true;
    // 2 is Vulkan and 1 is OpenGL. The fixture's reset leaves the title without an offer of
    // Vulkan, so the first call falls back and says so.
    s.renderer = 2;
    const Captured c = apply(s);
    EXPECT_EQ(run().renderer, 1);
    EXPECT_EQ(c.out,
              "vavadadiz: settings requested Vulkan, but this game does not offer Vulkan in the launcher; using "
              "OpenGL.\n");
    psx::app::game_title_state().offer_vulkan = true;
    apply(s);
    EXPECT_EQ(run().renderer, 2);
}

TEST_F(RunPreparation, LockedControllerModeWins) {
    auto& title = psx::app::game_title_state();
    // With the lock set, the title's mode 2 stands against the player's 1, and the player's
    // multitap choice is not taken over either.
    title.runtime.lock_mode = true;
    title.runtime.has_pad_modes = true;
    title.runtime.p1_mode = 2;
    UserSettings s;
    s.has_pad_mode[0] = true;
    s.pad_mode[0] = 1;
    s.has_multitap_analog = true;
    s.multitap_analog = true;
    apply(s);
    EXPECT_EQ(start_.controller_mode, 2);
    EXPECT_FALSE(run().multitap_analog);
}

TEST_F(RunPreparation, TurningJogconFeedbackOffStopsTheWheel) {
    run().jogcon_force_feedback = true; // the title's default
    // A wheel in motion, set up by hand, so that clearing both fields shows the stop.
    psx::frontend::g_player.ffb_playing = 1;
    psx::frontend::g_player.ffb_state[0] = 0x1234;
    UserSettings s;
    s.has_jogcon_force_feedback = true;
    s.jogcon_force_feedback = false;
    Captured c = apply(s);
    EXPECT_EQ(c.out, "vavadadiz: EXPERIMENTAL JogCon wheel force feedback off (player setting)\n");
    EXPECT_EQ(psx::frontend::g_player.ffb_playing, 0);
    EXPECT_EQ(psx::frontend::g_player.ffb_state[0], 0);
    // The run settings already say off, so the same request is no change and prints nothing.
    c = apply(s);
    EXPECT_EQ(c.out, "") << "no change, no line";
}

TEST_F(RunPreparation, SettingsBiosPathYieldsToThePositionalOne) {
    UserSettings s;
    s.has_bios_path = true;
    s.bios_path = "bios/mine.bin";
    apply(s);
    // A relative path from the settings is anchored on the program's folder. A positional path,
    // below, stays exactly as typed.
    EXPECT_EQ(std::string(opts_.bios_path), (dir_ / "bios/mine.bin").string());
    EXPECT_TRUE(opts_.bios_chosen);

    // Drops the path that the first call stored. The settings still name their own, so only
    // positional_taken can hold it back.
    psx::app::startup_options_defaults(opts_);
    opts_.bios_path = "given.bin";
    opts_.positional_taken = true;
    apply(s);
    EXPECT_STREQ(opts_.bios_path, "given.bin");
}

TEST_F(RunPreparation, PresentationSwitches) {
    struct Case {
        const char* fps;
        int32_t want;
    };
    // 0 switches the rate off and 90 or 120 are taken, but 60 and 89 are too low and leave the
    // earlier value.
    for (const Case& c : {Case{"60", 45}, Case{"0", 0}, Case{"120", 120}, Case{"89", 45}, Case{"90", 90}}) {
        // No case asks for 45, so finding it again proves that the switch was ignored. It is set
        // in each pass because an accepted value overwrites it.
        run().frame_interpolation_fps = 45;
        env_.set("PSX_FRAME_INTERPOLATION_FPS", c.fps);
        psx::app::apply_presentation_switches(run());
        EXPECT_EQ(run().frame_interpolation_fps, c.want) << c.fps;
    }
    env_.set("PSX_VSYNC", "-1");
    env_.set("PSX_LOW_LATENCY_INPUT", "0");
    // A value other than 1 also counts as on, and the query below still answers 1.
    env_.set("PSX_SMOOTH_60FPS", "2");
    run().auto_skip_fmv = true;
    const Captured c = capture([&] { psx::app::apply_presentation_switches(run()); });
    EXPECT_EQ(run().vsync, -1);
    EXPECT_FALSE(run().low_latency_input);
    EXPECT_EQ(psx::app::host_options().low_latency_input, 0);
    EXPECT_TRUE(psx::app::g_smooth_60fps.load());
    EXPECT_EQ(psx_smooth_60fps_enabled(), 1); // the present path follows
    // Process-wide, so it is turned off here and not left to the tests that follow.
    psx_smooth_60fps_set(0);
    EXPECT_FALSE(run().auto_skip_fmv);
    EXPECT_EQ(c.out, "vavadadiz: Skip FMVs is mod-owned on PSX; ignoring the legacy Settings value\n");
}

TEST_F(RunPreparation, GameOptionsArmTheirPersistenceFile) {
    // Empty on purpose: only its path is needed, as game_options.toml is looked for beside it.
    vdz_test::write_file(dir_ / "game.toml", "");
    // Addresses are hexadecimal text without a prefix. The second option gives no limits, so its
    // minimum and maximum become the ends of the int32_t range.
    vdz_test::write_file(dir_ / "game_options.toml",
                         "[[option]]\nname = \"speed\"\naddr = \"80012340\"\nsize = 1\nmin = 1\nmax = 3\n"
                         "[[option]]\nname = \"volume\"\naddr = \"80012344\"\nsize = 2\n");
    const std::string config = (dir_ / "game.toml").string();
    opts_.game_config_path = config.c_str();
    start_.state_dir = (dir_ / "state").string();
    start_.expected_serial = "ABCD-00001";
    const Captured c = capture([&] { psx::app::arm_game_options(opts_, start_); });
    const std::string file = (dir_ / "state/ABCD-00001.options").string();
    EXPECT_EQ(c.out, "vavadadiz: game options persistence armed (2 field(s)) -> " + file + "\n");
    // The lists run in parallel: the same index in each describes one option, in the order of the
    // file.
    const auto& p = VAVAdadizV4::game_option_persistence();
    EXPECT_EQ(p.path, file);
    EXPECT_EQ(p.addresses, (std::vector<uint32_t>{0x80012340u, 0x80012344u}));
    EXPECT_EQ(p.sizes, (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(p.names, (std::vector<std::string>{"speed", "volume"}));
    EXPECT_EQ(p.minimums, (std::vector<int32_t>{1, INT32_MIN}));
    EXPECT_EQ(p.maximums, (std::vector<int32_t>{3, INT32_MAX}));

    // Without a serial the file is called "game.options". Arming again replaces the path of the
    // first call.
    start_.expected_serial.clear();
    capture([&] { psx::app::arm_game_options(opts_, start_); });
    EXPECT_EQ(VAVAdadizV4::game_option_persistence().path, (dir_ / "state/game.options").string());
}

TEST_F(RunPreparation, ABadGameOptionsFileIsIgnored) {
    vdz_test::write_file(dir_ / "game_options.toml", "[[option]]\nname = \"x\"\naddr = \"80000000\"\nsize = 4\n");
    // This game.toml is never written, since the path alone leads to the options file.
    const std::string config = (dir_ / "game.toml").string();
    opts_.game_config_path = config.c_str();
    const Captured c = capture([&] { psx::app::arm_game_options(opts_, start_); });
    // rfind with position 0 matches only at the very start, so the line has to begin with this
    // text. The reason after it is left open.
    EXPECT_EQ(c.err.rfind("vavadadiz: game_options.toml ignored: ", 0), 0u) << c.err;
    EXPECT_EQ(c.out, "");
}

TEST_F(RunPreparation, GameModeWithAndWithoutADisc) {
    env_.set("PSX_GAME_MODE", "1");
    // No such file exists. A disc named on the command line counts as set up without a look at the
    // disk.
    opts_.disc_path = "/any/disc.cue";
    Captured c = capture([&] { EXPECT_TRUE(psx::app::game_mode_step(opts_, start_, run())); });
    EXPECT_EQ(c.out, "vavadadiz: game mode (PSX_GAME_MODE): fullscreen, no launcher\n");
    EXPECT_TRUE(opts_.no_launcher);
    EXPECT_EQ(run().fullscreen, 1);
    EXPECT_FALSE(psx::app::final_launcher_decision(opts_, run()));

    // The first half turned the launcher off in the options and fullscreen on in the run settings.
    // Both are undone so that the second half shows its own effect.
    psx::app::startup_options_defaults(opts_);
    run().fullscreen = 0;
    start_.default_disc_path = (dir_ / "missing.cue").string(); // names nothing: no disc set up
    c = capture([&] { psx::app::game_mode_step(opts_, start_, run()); });
    EXPECT_EQ(c.out, "vavadadiz: game mode (PSX_GAME_MODE): fullscreen, launcher first (no disc set up yet)\n");
    EXPECT_FALSE(opts_.no_launcher);
    EXPECT_EQ(run().fullscreen, 0);
    // No disc set up: the launcher comes first, also over the skip setting when asked for.
    EXPECT_TRUE(psx::app::final_launcher_decision(opts_, run()));
    // The skip setting alone suppresses the launcher, and an explicit request for it wins over the
    // setting.
    run().skip_launcher = true;
    EXPECT_FALSE(psx::app::final_launcher_decision(opts_, run()));
    opts_.launcher_requested = true;
    EXPECT_TRUE(psx::app::final_launcher_decision(opts_, run()));
    opts_.launcher_requested = false;
    run().skip_launcher = false;

    // PSX_GAME_MODE is still set, so the headless flag alone makes the step return false and print
    // nothing.
    g_headless = 1;
    c = capture([&] { EXPECT_FALSE(psx::app::game_mode_step(opts_, start_, run())); });
    EXPECT_EQ(c.out, "");
    g_headless = 0;
}

// Through the program.

TEST(RunPreparationProgram, MemcardDirThatCannotBeCreatedRefusesTheStart) {
    app_test::ProgramTree tree;
    const fs::path game = tree.place_program("bin/game");
    // An empty file where a folder would be needed, so "cards" cannot be created below it.
    tree.write("bin/blocker", "");
    const std::string memcard = (tree / "bin/blocker/cards").string();
    const auto r = app_test::run_program(game, {"--memcard-dir", memcard});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("vavadadiz: cannot create --memcard-dir " + memcard + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("vavadadiz: start refused (memcard_dir)\n"), std::string::npos) << r.err;
}

TEST(RunPreparationProgram, ReadOnlyParentRefusesTheStart) {
    if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not bind the superuser";
    app_test::ProgramTree tree;
    const fs::path game = tree.place_program("bin/game");
    fs::create_directories(tree / "ro");
    ::chmod((tree / "ro").c_str(), 0555);
    const std::string memcard = (tree / "ro/cards").string();
    const auto r = app_test::run_program(game, {"--memcard-dir", memcard});
    ::chmod((tree / "ro").c_str(), 0755);
    EXPECT_EQ(r.exit_status, 1);
    // Here the system's own reason is part of the check, as a parent without write permission can
    // fail in only this way.
    EXPECT_NE(r.err.find("vavadadiz: cannot create --memcard-dir " + memcard + ": Permission denied"),
              std::string::npos)
        << r.err;
}

TEST(RunPreparationProgram, GameModeLineThroughTheProgram) {
    app_test::ProgramTree tree;
    const fs::path game = tree.place_program("bin/game");
    // The disc.bin it names is not created. The test looks only for the game mode line and leaves
    // the exit status unchecked.
    tree.write("bin/disc.cue", "FILE \"disc.bin\" BINARY\n");
    // Headless runs never take game mode; a hidden launcher keeps the window away.
    auto r = vdz_test::run_child({game.string(), "--game-mode", "--disc", (tree / "bin/disc.cue").string()},
                                 {"VAVADADIZ_NO_FORWARD=1", "SDL_VIDEODRIVER=dummy"});
    EXPECT_NE(r.out.find("vavadadiz: game mode (--game-mode): fullscreen, no launcher\n"), std::string::npos)
        << r.out << r.err;
}

} // namespace
