// The command line scan and the launcher decision.
#include <gtest/gtest.h>

#include <string>

#include "app/stages/host_pause_probe.h"
#include "app/handover/launcher_decision.h"
#include "app/stages/startup_flags.h"
#include "app/stages/startup_options.h"
#include "app_test_util.h"
#include "support/temp_dir.h"

namespace {

using app_test::Argv;

// What one scan leaves behind: the options and the text printed to stderr. The g_ flags aren't
// copied, so a test must read them before it scans again.
struct Scan {
    StartupOptions opts;
    std::string err;
};

Scan scan(Argv args) {
    // These flags are global and outlive a scan. Without the zeroing, a --headless-opengl from one
    // test would still be in force in the next.
    g_headless = g_hidden_gl_context = g_hidden_window = g_replay_fast = 0;
    Scan s;
    // Defaults go in before the scan, which then overwrites the options it finds on the command
    // line; with no arguments the defaults are what remains.
    psx::app::startup_options_defaults(s.opts);
    psx::app::ArgumentStore store(args.argc());
    testing::internal::CaptureStderr();
    psx::app::scan_options(args.argc(), args.argv(), s.opts, store);
    s.err = testing::internal::GetCapturedStderr();
    return s;
}

const std::string kWarn = "vavadadiz: ignoring unexpected positional argument after BIOS selection: ";

// Creates files whose names contain spaces and makes their folder the current one, because the
// tests pass relative names. dir_ must stay declared before cwd_: cwd_ is built from its path and,
// as members are destroyed in reverse order, is gone before the folder is.
class OptionScan : public testing::Test {
  protected:
    void SetUp() override {
        vdz_test::write_file(dir_ / "a b", "x");
        vdz_test::write_file(dir_ / "p", "x");
        vdz_test::write_file(dir_ / "p q r", "x");
    }
    vdz_test::TempDir dir_;
    vdz_test::ScopedCwd cwd_{dir_.path()};
};

TEST_F(OptionScan, PathReaderJoinsWordsThatNameAnExistingFile) {
    auto s = scan({"vdz", "--bios", "a", "b"});
    EXPECT_STREQ(s.opts.bios_path, "a b");
    EXPECT_TRUE(s.opts.bios_chosen);
    EXPECT_EQ(s.err, "");

    // The longest existing candidate wins; the joining stops at the next "--" option.
    s = scan({"vdz", "--disc", "p", "q", "r", "--renderer", "opengl"});
    // "p" and "p q r" exist but "p q" does not, so the search must neither settle for the first
    // match nor stop at the gap.
    EXPECT_STREQ(s.opts.disc_path, "p q r");
    EXPECT_EQ(s.opts.renderer, 1);
    EXPECT_FALSE(s.opts.bios_chosen);
}

TEST_F(OptionScan, WordsNamingNothingStaySeparate) {
    auto s = scan({"vdz", "--bios", "c", "d"});
    EXPECT_STREQ(s.opts.bios_path, "c");
    // No file is called "c d", so --bios takes "c" alone. That leaves "d" as a positional argument
    // after the BIOS has been chosen, which is reported and dropped.
    EXPECT_EQ(s.err, kWarn + "d\n");

    s = scan({"vdz", "one.bin", "two.bin"});
    EXPECT_STREQ(s.opts.bios_path, "one.bin");
    // The first bare word becomes the BIOS path and uses up the single positional place; the
    // second one is reported.
    EXPECT_TRUE(s.opts.positional_taken);
    EXPECT_EQ(s.err, kWarn + "two.bin\n");
}

TEST(OptionScanTable, Values) {
    auto s = scan({"vdz", "--renderer", "metal"});
    // An unknown renderer name gives -1, where "software" gives 0 and "opengl" gives 1.
    EXPECT_EQ(s.opts.renderer, -1);
    EXPECT_FALSE(s.opts.bios_chosen) << "the value is consumed, not positional";

    s = scan({"vdz", "--debug-port", "9", "x.bin"});
    // The "9" belongs to --debug-port. If it were not consumed it would be taken as the BIOS path,
    // and x.bin would be warned about.
    EXPECT_STREQ(s.opts.bios_path, "x.bin");
    EXPECT_TRUE(s.opts.bios_chosen);
    EXPECT_EQ(s.err, "");

    s = scan({"vdz", "--bios"});
    // An option at the end of the line with no value changes nothing: the default path stays and
    // doesn't count as chosen.
    EXPECT_STREQ(s.opts.bios_path, "bios/SCPH1001.BIN");
    EXPECT_FALSE(s.opts.bios_chosen);

    const std::string eighty(80, 'h');
    s = scan({"vdz", "--net-bind", eighty});
    // The address is cut to 63 characters. Giving one also switches netplay on, without a separate
    // option.
    EXPECT_EQ(std::string(s.opts.netplay.bind), eighty.substr(0, 63));
    EXPECT_EQ(s.opts.netplay.enabled, 1);

    // 2^32 + 1 kept as 32 bits.
    s = scan({"vdz", "--net-session-id", "4294967297", "--net-slot", "2", "--net-delay", "3"});
    EXPECT_EQ(s.opts.netplay.session_id, 1u);
    EXPECT_EQ(s.opts.netplay.slot, 2);
    EXPECT_EQ(s.opts.netplay.delay, 3);

    s = scan({"vdz"});
    EXPECT_STREQ(s.opts.netplay.bind, "0.0.0.0:7777");
    EXPECT_EQ(s.opts.netplay.session_id, 1u);
    EXPECT_EQ(s.opts.netplay.enabled, 0);
}

TEST(OptionScanTable, FlagsAndLaterOptionsOverride) {
    auto s = scan({"vdz", "--renderer", "vulkan", "--renderer", "software", "--game-mode", "--no-game-mode",
                   "--window-title", "T", "--unknown", "--headless-opengl"});
    // Options are taken from left to right and the last one wins, so software replaces vulkan and
    // --no-game-mode undoes --game-mode.
    EXPECT_EQ(s.opts.renderer, 0);
    EXPECT_EQ(s.opts.game_mode_request, 0);
    EXPECT_STREQ(s.opts.window_title, "T");
    // --headless-opengl sets three things at once: no launcher, the headless flag and the hidden
    // GL context. The --unknown before it is passed over without a message and isn't taken as a
    // BIOS path.
    EXPECT_TRUE(s.opts.no_launcher);
    EXPECT_EQ(g_headless, 1);
    EXPECT_EQ(g_hidden_gl_context, 1);
    EXPECT_FALSE(s.opts.bios_chosen);
    EXPECT_EQ(s.err, "");

    s = scan({"vdz", "--netplay-query", "lobby", "--hidden-window", "--replay-fast"});
    EXPECT_TRUE(s.opts.launcher_requested);
    // "lobby" is the value of --netplay-query, which also asks for the launcher.
    EXPECT_FALSE(s.opts.bios_chosen);
    EXPECT_EQ(g_hidden_window, 1);
    EXPECT_EQ(g_replay_fast, 1);
}

TEST(OptionScanTable, LauncherOptionMarksThePregame) {
    app_test::ScopedEnv env;
    // Unset first, so a value inherited from the caller's environment can't pass for the one the
    // scan sets.
    env.unset("OSTREL_LAUNCHER_PREGAME");
    auto s = scan({"vdz", "--launcher"});
    EXPECT_TRUE(s.opts.launcher_requested);
    ASSERT_NE(std::getenv("OSTREL_LAUNCHER_PREGAME"), nullptr);
    EXPECT_STREQ(std::getenv("OSTREL_LAUNCHER_PREGAME"), "1");
}

struct DecisionCase {
    const char* name;
    psx::app::LauncherDecisionInput in;
    bool verdict;
    bool path;
};

// The rows fix the order of precedence. Headless and hidden window rule the launcher out even
// against --launcher. Next, --launcher beats --no-launcher, the variable and the setting, any of
// which alone is enough to skip it.
TEST(LauncherDecision, Table) {
    // headless, hidden, requested, no_launcher, env, skip
    const DecisionCase cases[] = {
        {"plain run", {false, false, false, false, false, false}, true, true},
        {"--launcher", {false, false, true, false, false, false}, true, true},
        {"--no-launcher", {false, false, false, true, false, false}, false, false},
        {"--launcher wins over --no-launcher", {false, false, true, true, false, false}, true, true},
        {"--launcher wins over PSX_NO_LAUNCHER", {false, false, true, false, true, false}, true, true},
        {"PSX_NO_LAUNCHER", {false, false, false, false, true, false}, false, false},
        {"skip_launcher", {false, false, false, false, false, true}, false, false},
        {"hidden window", {false, true, false, false, false, false}, false, false},
        {"headless", {true, false, false, false, false, false}, false, false},
        {"--headless --launcher", {true, false, true, true, false, false}, false, false},
        {"--hidden-window --launcher", {false, true, true, true, false, false}, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(psx::app::launcher_verdict(c.in), c.verdict) << c.name;
        EXPECT_EQ(psx::app::launcher_path_taken(c.in), c.path) << c.name;
    }
}

TEST(LauncherDecision, NoLauncherCountsWhateverItsValue) {
    // The variable counts by being present, so "0" and an empty value turn the launcher off just
    // as "1" does. PSX_HEADLESS and PSX_HIDDEN_WINDOW follow a different rule, tested below.
    for (const char* value : {"0", "", "1"}) {
        app_test::ScopedEnv env;
        env.set("PSX_NO_LAUNCHER", value);
        // Either of these two could also turn the launcher off and hide what PSX_NO_LAUNCHER does.
        env.unset("PSX_HEADLESS");
        env.unset("PSX_HIDDEN_WINDOW");
        auto s = scan({"vdz"});
        // Must follow the scan, because the scan helper zeroes the global flags and fills in fresh
        // options.
        psx::app::apply_startup_env(s.opts);
        EXPECT_FALSE(psx::app::decide_launcher(s.opts, false)) << "PSX_NO_LAUNCHER=\"" << value << "\"";
        EXPECT_EQ(g_launcher_runs, 0);
    }
    app_test::ScopedEnv env;
    env.unset("PSX_NO_LAUNCHER");
    auto s = scan({"vdz"});
    // The same options give both answers; the second argument alone, the title's wish to skip the
    // launcher, turns yes into no.
    EXPECT_TRUE(psx::app::decide_launcher(s.opts, false));
    EXPECT_FALSE(psx::app::decide_launcher(s.opts, true)) << "settings ask to skip it";
}

TEST(StartupEnvironment, HeadlessAndHiddenUseTheUsualRule) {
    struct Case {
        const char* value;
        bool on;
    };
    // Zero and the empty text mean off, and any other text tried here means on, so "yes" works
    // like "1".
    for (const Case& c : {Case{"0", false}, Case{"", false}, Case{"1", true}, Case{"yes", true}}) {
        app_test::ScopedEnv env;
        env.set("PSX_HEADLESS", c.value);
        env.set("PSX_HIDDEN_WINDOW", c.value);
        auto s = scan({"vdz"});
        psx::app::apply_startup_env(s.opts);
        EXPECT_EQ(g_headless, c.on ? 1 : 0) << c.value;
        EXPECT_EQ(g_hidden_window, c.on ? 1 : 0) << c.value;
        EXPECT_EQ(s.opts.no_launcher, c.on) << c.value;
    }
}

TEST(HostPauseProbe, NoMatchMeansNoRefusal) {
    // This build carries no netplay transport, so no match is ever active.
    EXPECT_FALSE(host_pause_refuse_netplay("menu"));
    // A null reason is accepted too, and the answer is the same.
    EXPECT_FALSE(host_pause_refuse_netplay(nullptr));
}

} // namespace
