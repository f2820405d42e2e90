// Finding and applying game.toml: the search order over package trees, the refusal of a
// broken file, the boot subset of a disc set and the overlay region floor, against
// hand-worked values.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/settings/game_config_apply.h"
#include "app/settings/host_options.h"
#include "app/stages/start_message_box.h"
#include "app/stages/start_refusal.h"
#include "app/stages/startup_flags.h"
#include "app/stages/startup_options.h"
#include "app_test_util.h"
#include "machine/clock/guest_clock.h"
#include "machine/memory/dirty_pages.h"
#include "program_tree.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "frontend/frame/turbo_audio_sink.h"

namespace fs = std::filesystem;
using app_test::ProgramTree;
using psx::app::GameStartValues;
using psx::app::TextRegion;

namespace {

// The text ends inside the [game] table, so further keys for that table, such as discs, have to
// follow it directly and come before kSeeds. Addresses and sizes are written in hex without a
// prefix: loading at 80010000 with a text size of 1000 puts the end of the text at 0x80011000.
const std::string kGame =
    "[game]\nname = \"Test Title\"\nid = \"SLES_123.45\"\nexe = \"bin/MAIN.EXE\"\n"
    "load_address = \"80010000\"\nentry_pc = \"80010000\"\ntext_size = \"1000\"\n"
    "stack_base = \"801FFF00\"\n";
// Opens a new table, so text added after it must start with a table header of its own. The tests
// do not write seeds.toml, and the configs load without it.
const std::string kSeeds = "[ravedailer]\nseeds = \"seeds.toml\"\n";

// What one run of the step left behind. A status of -1 means start-up goes on, 1 that the config
// was refused and 2 that the disc relocation was refused. The options are kept because the step
// writes the path of the config it found back into them.
struct Outcome {
    int status = 0;
    std::string out, err;
    GameStartValues start;
    StartupOptions opts;
};

// Runs the whole step as start-up does, for a program at `program`.
Outcome apply(const fs::path& program, const char* game_option = nullptr, const char* disc = nullptr) {
    Outcome o;
    psx::app::game_title_state_reset();
    o.opts.game_config_path = game_option;
    o.opts.disc_path = disc;
    const std::string argv0 = program.string();
    // GoogleTest allows one capture per stream at a time, so both are started just before the call
    // and collected right after it, with no check in between that could leave the function early.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    o.status = psx::app::load_and_apply_game_config(o.opts, argv0.c_str(), o.start);
    o.out = testing::internal::GetCapturedStdout();
    o.err = testing::internal::GetCapturedStderr();
    return o;
}

class GameConfigApply : public ::testing::Test {
  protected:
    void SetUp() override {
        // The step overwrites these two globals, so their values are saved here and put back in
        // TearDown. The order in the braces follows TextRegion: the floor first, then the low end
        // of the text.
        saved_ = {g_overlay_region_floor, g_text_image_lo};
        env_.unset("PSX_OVERLAY_REGION_FLOOR");
        env_.unset("PSX_TAS_RESUME_DISC_RELOCATION");
    }
    // GoogleTest runs this after a failed ASSERT too, so a test that stops early still restores
    // the shared state.
    void TearDown() override {
        g_overlay_region_floor = saved_.floor;
        g_text_image_lo = saved_.text_lo;
        psx::app::game_title_state_reset();
        psx::app::host_options_reset();
    }
    TextRegion saved_{};
    app_test::ScopedEnv env_;
};

TEST_F(GameConfigApply, SearchOrder) {
    const struct {
        const char* name;
        std::vector<const char*> files; // besides the program at x/y/bin/game
        const char* program;
        const char* game_option;
        const char* expected; // relative to the tree; null: none
    } cases[] = {
        {"stem_config_beside_wins",
         {"x/y/bin/game.game.toml", "x/game.toml"},
         "x/y/bin/game",
         nullptr,
         "x/y/bin/game.game.toml"},
        {"exe_extension_dropped", {"x/y/bin/game.game.toml"}, "x/y/bin/game.exe", nullptr, "x/y/bin/game.game.toml"},
        {"other_extension_kept", {"x/y/bin/game.game.toml"}, "x/y/bin/game.bin", nullptr, nullptr},
        {"two_folders_up", {"x/game.toml"}, "x/y/bin/game", nullptr, "x/game.toml"},
        {"beside_before_above", {"x/y/bin/game.toml", "x/game.toml"}, "x/y/bin/game", nullptr, "x/y/bin/game.toml"},
        {"game_option_found_beside",
         {"x/y/bin/cfg/alt.toml", "x/game.toml"},
         "x/y/bin/game",
         "cfg/alt.toml",
         "x/y/bin/cfg/alt.toml"},
        {"none", {}, "x/y/bin/game", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        ProgramTree tree;
        tree.write(c.program, "");
        for (const char* f : c.files) tree.write(f, kGame + kSeeds);
        // The working directory holds a game.toml that must never be read.
        tree.write("cwd/game.toml", kGame + kSeeds);
        // Declared after the tree and so destroyed before it. The write above has to come first,
        // because it creates the folder that is entered here.
        vdz_test::ScopedCwd cwd(tree / "cwd");
        const auto where = psx::app::locate_game_config(c.game_option, (tree / c.program).string().c_str());
        if (!c.expected) {
            // The dereference in the message is reached only when the check fails, which is when
            // the path does hold a value.
            EXPECT_FALSE(where.path.has_value()) << c.name << ": " << where.path->string();
            continue;
        }
        ASSERT_TRUE(where.path.has_value()) << c.name;
        // The search climbs out of the program's folder, so the path it gives may still contain
        // parent steps; it is brought to its plain form before comparing.
        EXPECT_EQ(fs::weakly_canonical(*where.path), tree / c.expected) << c.name;
    }
    // A --game value that names nothing stays as given.
    EXPECT_EQ(*psx::app::locate_game_config("no/such.toml", "/tmp/x/game").path, fs::path("no/such.toml"));
}

TEST_F(GameConfigApply, WithoutConfigTheDefaultsStay) {
    ProgramTree tree;
    tree.write("bin/game", "");
    const Outcome o = apply(tree / "bin/game");
    EXPECT_EQ(o.status, -1);
    EXPECT_EQ(o.start.title_text, "Gale Crest Sagas Rurazirora");
    EXPECT_TRUE(o.start.disc_roster.empty());
    EXPECT_TRUE(o.start.default_disc_path.empty());
    EXPECT_EQ(o.opts.game_config_path, nullptr);
    EXPECT_FALSE(psx::app::game_title_state().config_loaded);
    EXPECT_EQ(psx::app::game_title_state().title_name, "VAVAdadiz");
    EXPECT_EQ(o.out, "");
}

TEST_F(GameConfigApply, LoadedConfigIsReported) {
    ProgramTree tree;
    tree.write("bin/game", "");
    tree.write("bin/game.game.toml", kGame + kSeeds + "[runtime]\nwindow_title = \"Window\"\n");
    const Outcome o = apply(tree / "bin/game");
    ASSERT_EQ(o.status, -1) << o.err;
    const std::string path = (tree / "bin/game.game.toml").string();
    EXPECT_NE(o.out.find("vavadadiz: loaded game config " + path + " (Test Title, SLES_123.45)\n"), std::string::npos)
        << o.out;
    EXPECT_STREQ(o.opts.game_config_path, path.c_str());
    EXPECT_EQ(o.start.title_text, "Window");
    EXPECT_EQ(psx::app::game_title_state().title_name, "Test Title");
    EXPECT_TRUE(psx::app::game_title_state().config_loaded);
}

TEST_F(GameConfigApply, BrokenConfigIsRefusedWithoutABox) {
    ProgramTree tree;
    tree.write("bin/game", "");
    tree.write("bin/game.game.toml", "[game\nname = ");
    // Static so that the lambda can count without a capture. The separate assignment is needed
    // because a static is initialised only once, even when the test is repeated in the same
    // process.
    static int boxes = 0;
    boxes = 0;
    auto previous = psx::app::set_warning_box([](const char*, const char*) { ++boxes; });
    const uint8_t launcher = g_launcher_runs, headless = g_headless;
    g_launcher_runs = 1;
    g_headless = 0;
    psx_start_refusal_reset();
    const Outcome o = apply(tree / "bin/game");
    // Put back before the first check, since a failing ASSERT leaves the test at once and would
    // skip it.
    g_launcher_runs = launcher;
    g_headless = headless;
    psx::app::set_warning_box(previous);

    EXPECT_EQ(o.status, 1);
    const std::string path = (tree / "bin/game.game.toml").string();
    // An rfind from position 0 that returns 0 is a starts-with test; what follows the colon is the
    // error's own text and is not compared.
    EXPECT_EQ(o.err.rfind("vavadadiz: failed to load --game " + path + ": ", 0), 0u) << o.err;
    ASSERT_NE(psx_start_refusal_kind(), nullptr);
    EXPECT_STREQ(psx_start_refusal_kind(), "config_unreadable");
    EXPECT_STREQ(start_refusal_title(), "Configuration could not be read");
    EXPECT_EQ(std::string(start_refusal_message())
                  .rfind("This program could not read its configuration file and cannot start.\n\n", 0),
              0u);
    EXPECT_EQ(boxes, 0);
    psx_start_refusal_reset();
}

TEST_F(GameConfigApply, ProgramDiscsPickTheBootSubset) {
    ProgramTree tree;
    tree.write("bin/game", "");
    // Disc numbers count from 1, so [2] picks d2.cue. Both keys sit between kGame and kSeeds so
    // that they belong to [game].
    tree.write("bin/game.game.toml",
               kGame + "discs = [\"d1.cue\", \"d2.cue\", \"d3.cue\"]\nprogram_discs = [2]\n" + kSeeds);
    const Outcome o = apply(tree / "bin/game");
    ASSERT_EQ(o.status, -1) << o.err;
    EXPECT_NE(o.out.find("vavadadiz: program of a 3-disc set; this build boots 1 of them (first: set disc 2)\n"),
              std::string::npos)
        << o.out;
    ASSERT_EQ(o.start.disc_roster.size(), 1u);
    EXPECT_EQ(fs::path(o.start.default_disc_path).filename(), "d2.cue");
    // The roster shrinks to the discs this build boots, but the title state keeps the full set of
    // three.
    EXPECT_EQ(psx::app::game_title_state().all_discs.size(), 3u);
}

TEST_F(GameConfigApply, TasRelocationThatCannotBeMadeEndsWithStatusTwo) {
    ProgramTree tree;
    tree.write("bin/game", "");
    tree.write("bin/game.game.toml", kGame + kSeeds);
    env_.set("PSX_TAS_RESUME_DISC_RELOCATION", (tree / "reloc.toml").string());
    const Outcome o = apply(tree / "bin/game");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "tas-stateio: disc resource relocation rejected\n");
}

// The SHA-256 hashlib gives a file, and the disc digest of a cue sheet with its tracks.
std::string hashlib(const std::string& script, const std::vector<std::string>& args) {
    // The digests are worked out in Python, apart from the program's own code, so the two check
    // each other. The prefix defines h, the hex digest of a file, and the caller's script prints
    // its result from the paths in sys.argv.
    std::vector<std::string> argv{vdz_test::python_interpreter(), "-c",
                                  "import hashlib,sys\nh=lambda p: hashlib.sha256(open(p,'rb')"
                                  ".read()).hexdigest()\n" + script};
    argv.insert(argv.end(), args.begin(), args.end());
    const vdz_test::ChildResult r = vdz_test::run_child(argv);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns a string.
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // A SHA-256 is 64 hex digits; this drops the line end that print adds.
    return r.out.substr(0, 64);
}

TEST_F(GameConfigApply, TasRelocationMovesTheDiscListToTheCheckedCopies) {
    ProgramTree tree;
    // The old paths appear in the config and the relocation file but never exist on disk; only the
    // copies under new are written.
    const std::vector<std::string> old_discs{(tree / "old/d1.cue").string(), (tree / "old/d2.cue").string()};
    const std::vector<std::string> new_discs{(tree / "new/d1.cue").string(), (tree / "new/d2.cue").string()};
    std::string lines;
    for (int i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i + 1);
        tree.write("new/d" + n + ".cue", "FILE \"d" + n + ".bin\" BINARY\n  TRACK 01 MODE2/2352\n");
        // 4704 bytes are two raw sectors of the 2352 that the cue sheet names. Disc 1 is filled
        // with a and disc 2 with b, so their digests differ.
        tree.write("new/d" + n + ".bin", std::string(4704, char('a' + i)));
        // The disc digest is a hash of hashes: the hex digest of the cue sheet, a line feed and
        // the hex digest of the track file are joined and hashed again.
        const std::string digest = hashlib("print(hashlib.sha256((h(sys.argv[1])+'\\n'+h(sys.argv[2])).encode())"
                                           ".hexdigest())",
                                           {new_discs[size_t(i)], (tree / ("new/d" + n + ".bin")).string()});
        lines += n + "\t" + digest + "\t" + old_discs[size_t(i)] + "\t" + new_discs[size_t(i)] + "\n";
    }
    tree.write("bin/game", "");
    tree.write("bin/game.game.toml",
               kGame + "discs = [\"" + old_discs[0] + "\", \"" + old_discs[1] + "\"]\n" + kSeeds);
    tree.write("route.bin", "a route");
    // Both digests go into the relocation file, so they are taken once the config and the route
    // have their final contents.
    const std::string config_sha = hashlib("print(h(sys.argv[1]))", {(tree / "bin/game.game.toml").string()});
    const std::string route_sha = hashlib("print(h(sys.argv[1]))", {(tree / "route.bin").string()});
    // The parts come in this order: a format line, the config digest, the route digest, the number
    // of discs, then one line for each disc.
    tree.write("reloc.txt", "PSX-ROSTER-RELOCATION-1\n" + config_sha + "\n" + route_sha + "\n2\n" + lines);
    env_.set("PSX_TAS_RESUME_DISC_RELOCATION", (tree / "reloc.txt").string());
    env_.set("PSX_TAS_RESUME_STATE", (tree / "resume.state").string());
    env_.set("PSX_TAS_RESUME_COMPATIBLE_BUILD", "1");
    env_.set("PSX_INPUT_ROUTE_FILE", (tree / "route.bin").string());
    const Outcome o = apply(tree / "bin/game", nullptr, new_discs[0].c_str());
    ASSERT_EQ(o.status, -1) << o.err;
    EXPECT_EQ(psx::app::game_title_state().all_discs, new_discs);

    // Without the compatible-build promise the same file is refused.
    env_.set("PSX_TAS_RESUME_COMPATIBLE_BUILD", "yes");
    // Everything but the one variable is as before, so the refusal can only stem from its value: 1
    // is accepted and yes is not.
    const Outcome refused = apply(tree / "bin/game", nullptr, new_discs[0].c_str());
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "tas-stateio: disc resource relocation rejected\n");
}

TEST_F(GameConfigApply, TitleSwitchesAnnounceThemselves) {
    env_.unset("PSX_GUEST_CYCLE_SCALE");
    env_.unset("PSX_GCS_BATCH");
    const struct {
        const char* name;
        const char* tables;
        const char* out_line; // expected on standard output, or null
        const char* err_line; // expected on standard error, or null
    } cases[] = {
        {"both_deprecated", "[runtime]\nturbo_loads = true\noffer_turbo_loads = false\n",
         "vavadadiz: game.toml [runtime] turbo_loads / offer_turbo_loads is DEPRECATED and ignored; load "
         "acceleration is off unless the player enables the \"Fast Loading (host pacing)\" mod. Remove the key from "
         "game.toml.\n",
         nullptr},
        {"one_deprecated", "[runtime]\noffer_turbo_loads = true\n",
         "vavadadiz: game.toml [runtime] offer_turbo_loads is DEPRECATED", nullptr},
        {"audio_sink", "[runtime]\nturbo_audio_sink = true\n", "vavadadiz: turbo_audio_sink enabled (opt-in)\n",
         nullptr},
        {"jogcon", "[controller]\nexperimental_jogcon_force_feedback = true\n",
         "vavadadiz: EXPERIMENTAL JogCon force feedback on by the title's default (wheels only; the player setting "
         "overrides)\n",
         nullptr},
        {"cycle_scale", "[timing]\nguest_cycle_scale = 3\n", nullptr,
         "[timing] guest_cycle_scale 3 (instructions charge 1/3 of their guest cycles; VBlank/timers/CD/SPU/DMA "
         "unchanged)\n"},
        {"unknown_button", "[controller]\ndirect_shortcut = \"rewind\"\ndirect_shortcut_button = \"nosuch\"\n", nullptr,
         "vavadadiz: [controller] direct_shortcut 'rewind' / button 'nosuch' not recognised; ignored\n"},
    };
    for (const auto& c : cases) {
        ProgramTree tree;
        tree.write("bin/game", "");
        tree.write("bin/game.game.toml", kGame + kSeeds + c.tables);
        const Outcome o = apply(tree / "bin/game");
        // The scale is process-wide and the cycle_scale row sets it to 3. It goes back to 1 before
        // the ASSERT, which could otherwise leave the test with the guest clock still scaled.
        psx_guest_cycle_scale_set(1);
        ASSERT_EQ(o.status, -1) << c.name << o.err;
        // A null line means the stream is not checked for that row, not that it has to be empty.
        if (c.out_line) {
            EXPECT_NE(o.out.find(c.out_line), std::string::npos) << c.name << "\n" << o.out;
        }
        if (c.err_line) {
            EXPECT_NE(o.err.find(c.err_line), std::string::npos) << c.name << "\n" << o.err;
        }
    }
}

TEST_F(GameConfigApply, TurboAudioSinkOptInReachesTheFrame) {
    // Starting at 0 proves that the step itself sets the flag. TearDown does not restore it, so
    // the test sets it back at the end.
    g_turbo_audio_sink_enabled = 0;
    ProgramTree tree;
    tree.write("bin/game", "");
    tree.write("bin/game.game.toml", kGame + kSeeds + "[runtime]\nturbo_audio_sink = true\n");
    ASSERT_EQ(apply(tree / "bin/game").status, -1);
    EXPECT_EQ(g_turbo_audio_sink_enabled, 1);
    g_turbo_audio_sink_enabled = 0;
}

// The projection refresh hands gpu_ws_configure the anchor address itself: a flag of 1
// would have the sprite tags read the guest word at address 1.
TEST_F(GameConfigApply, SpriteAnchorAddressAndSquashReachTheTitleState) {
    ProgramTree tree;
    tree.write("bin/game", "");
    tree.write("bin/game.game.toml", kGame + kSeeds +
                                         "[widescreen]\nsprite_tag_funcs = [\"80031000\"]\n"
                                         "sprite_anchor_addr = \"800F1234\"\nhud_sprt_squash = true\n");
    const Outcome o = apply(tree / "bin/game");
    ASSERT_EQ(o.status, -1) << o.err;
    const auto& t = psx::app::game_title_state();
    EXPECT_EQ(t.sprite_anchor_addr, 0x800F1234u);
    EXPECT_TRUE(t.hud_sprt_squash);
}

TEST_F(GameConfigApply, DirectShortcutTakesTheGamepadCode) {
    ProgramTree tree;
    tree.write("bin/game", "");
    tree.write("bin/game.game.toml", kGame + kSeeds +
                                         "[controller]\ndirect_shortcut = \"fast_forward\"\n"
                                         "direct_shortcut_button = \"leftshoulder\"\n");
    const Outcome o = apply(tree / "bin/game");
    ASSERT_EQ(o.status, -1) << o.err;
    const auto& t = psx::app::game_title_state();
    EXPECT_EQ(t.direct_shortcut_action, 2);
    // The left shoulder is gamepad button 9: code 1000 + (1 << 9).
    EXPECT_EQ(t.direct_shortcut_button, 9);
    EXPECT_EQ(t.direct_shortcut_code, 1512u);
}

TEST(TextRegionLimits, HandWorkedCases) {
    // These are the values that stay when nothing replaces them. In tiny_text_keeps_both the text
    // ends at 0x8000, below 64K, so the result equals this start.
    const TextRegion start{0x98000, 0x10000};
    // Addresses lose their segment bits: 0x80010000 + 0x1000 gives a floor of 0x11000. A config
    // key replaces the text end, as 0x800A0000 gives 0xA0000, and the environment replaces both. A
    // key of 0xFFFF, or an environment value of 0x8000 with no bits from 16 to 28, is ignored and
    // the text end stays. Decimal is read too: 131072 is 0x20000.
    const struct {
        const char* name;
        uint32_t load, size;
        bool has_key;
        uint32_t key;
        const char* env;
        TextRegion expected;
    } cases[] = {
        {"text_end_is_the_floor", 0x80010000, 0x1000, false, 0, nullptr, {0x11000, 0x10000}},
        {"load_above_64k_is_text_lo", 0x80020000, 0x800, false, 0, nullptr, {0x20800, 0x20000}},
        {"tiny_text_keeps_both", 0x80000000, 0x8000, false, 0, nullptr, {0x98000, 0x10000}},
        {"key_above_ffff", 0x80010000, 0x1000, true, 0x800A0000, nullptr, {0xA0000, 0x10000}},
        {"key_ffff_ignored", 0x80010000, 0x1000, true, 0xFFFF, nullptr, {0x11000, 0x10000}},
        {"env_without_bits_16_to_28", 0x80010000, 0x1000, false, 0, "0x8000", {0x11000, 0x10000}},
        {"env_cached_segment", 0x80010000, 0x1000, false, 0, "0x80012345", {0x12345, 0x10000}},
        {"env_decimal", 0x80010000, 0x1000, false, 0, "131072", {0x20000, 0x10000}},
        {"env_empty", 0x80010000, 0x1000, false, 0, "", {0x11000, 0x10000}},
        {"env_wins_over_key", 0x80010000, 0x1000, true, 0x800A0000, "0x30000", {0x30000, 0x10000}},
    };
    for (const auto& c : cases) {
        const TextRegion r = psx::app::text_region_limits(c.load, c.size, c.has_key, c.key, c.env, start);
        EXPECT_EQ(r.floor, c.expected.floor) << c.name;
        EXPECT_EQ(r.text_lo, c.expected.text_lo) << c.name;
    }
}

TEST_F(GameConfigApply, OverlayRegionFloorFromTheEnvironment) {
    ProgramTree tree;
    tree.write("bin/game", "");
    tree.write("bin/game.game.toml", kGame + kSeeds);
    env_.set("PSX_OVERLAY_REGION_FLOOR", "0x8000");
    Outcome o = apply(tree / "bin/game");
    EXPECT_NE(o.out.find("vavadadiz: overlay_region_floor = 0x11000 (game text end), text_image_lo = "),
              std::string::npos)
        << o.out;
    env_.set("PSX_OVERLAY_REGION_FLOOR", "0x80012345");
    o = apply(tree / "bin/game");
    EXPECT_NE(o.out.find("vavadadiz: overlay_region_floor = 0x12345 (game text end)"), std::string::npos) << o.out;
    EXPECT_EQ(g_overlay_region_floor, 0x12345u);
}

// Through the program.

TEST(GameConfigProgram, BrokenConfigEndsTheStart) {
    ProgramTree tree;
    const fs::path game = tree.place_program("bin/game");
    tree.write("bin/game.game.toml", "[game\n");
    // Runs the program in a child process, which covers what the in-process tests cannot: that the
    // status of 1 becomes the exit code and that the refusal is reported on standard error.
    const auto r = app_test::run_program(game, {});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("vavadadiz: failed to load --game " + (tree / "bin/game.game.toml").string() + ": "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("vavadadiz: start refused (config_unreadable)\n"), std::string::npos) << r.err;
}

TEST(GameConfigProgram, ConfigBesideTheProgramWins) {
    ProgramTree tree;
    const fs::path game = tree.place_program("x/y/bin/game");
    tree.write("x/y/bin/game.game.toml", kGame + kSeeds);
    tree.write("x/game.toml", "[game\n"); // broken: reading it would end the start
    // The exit status is left unchecked; the loaded line alone shows which file was read.
    const auto r = app_test::run_program(game, {});
    EXPECT_NE(r.out.find("vavadadiz: loaded game config " + (tree / "x/y/bin/game.game.toml").string()),
              std::string::npos)
        << r.out << r.err;
}

} // namespace
