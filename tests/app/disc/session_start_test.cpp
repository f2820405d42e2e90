// The session set-up and machine start as a player's run meets them: the program, headless,
// in a folder tree with the BIOS image the build makes and the demo's or the disc builders'
// images, from its first line to its exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app_disc_fixtures.h"
#include "program_tree.h"
#include "support/running_child.h"
#include "support/strace_opens.h"
#include "support/demo_sites.h"

namespace {

namespace fs = std::filesystem;

const std::string kBiosLine = "vavadadiz runtime: loading BIOS from ";
// The run goes on into the guest. The demo's code has no compiled translation in this
// build: the run survives the jump to it and ends when the guest returns, or at the timed
// exit of its first host frame.
const std::string kStarted = "vavadadiz runtime: executing from PC=0xBFC00000\n";

// The demo title's configuration naming the disc image given.
std::string demo_game(const fs::path& disc, const std::string& extra = "") {
    return "[game]\nname = \"vavadadiz demo\"\nid = \"VDZD-00042\"\nregion = \"NTSC-U\"\nexe = \"" VDZ_DEMO_EXE "\"\n" +
           (disc.empty() ? std::string() : "disc = \"" + disc.string() + "\"\n") + "disc_serials = [\"VDZD-00042\"]\n" +
           extra + "[ravedailer]\nseeds = \"" VDZ_SOURCE_DIR "/demo/seeds.toml\"\n" + vdz_test::demo_ravedailer_sites() +
           vdz_test::demo_cull_sites();
}

// A tree with the program at its root and the build's OpenBIOS in bios/.
struct SessionTree {
    app_test::ProgramTree tree;
    fs::path program = tree.place_program("vavadadiz");
    SessionTree() { place_bios(VDZ_OPENBIOS_BIN); }
    void place_bios(const fs::path& image) const {
        fs::create_directories(tree / "bios");
        fs::copy_file(image, tree / "bios/openbios.bin", fs::copy_options::overwrite_existing);
    }
    fs::path place_demo(const std::string& name) const {
        for (const char* file : {"demo.cue", "demo.bin", "demo.chd", "demo.iso"})
            if (!fs::exists(tree / file)) fs::copy_file(fs::path(VDZ_DEMO_DISC_DIR) / file, tree / file);
        return tree / name;
    }
    // From inside the tree: a BIOS named by a relative path is looked for in the working
    // directory first, and the build folder has one of its own.
    // `under`: a program the run goes through (a tracer and its switches), else none.
    vdz_test::ChildResult run(const std::vector<std::string>& args, std::vector<std::string> env = {},
                              const std::vector<std::string>& under = {}) const {
        std::vector<std::string> argv{"env", "-C", tree.root().string()};
        argv.insert(argv.end(), under.begin(), under.end());
        argv.push_back(program.string());
        argv.insert(argv.end(), args.begin(), args.end());
        env.push_back("VAVADADIZ_NO_FORWARD=1");
        env.push_back("PSX_HEADLESS=1");
        env.push_back("PSX_EXIT_AFTER_MS=1");
        env.push_back("PSX_FAIL_FAST_UNKNOWN_DISPATCH=0");
        return vdz_test::run_child(argv, env);
    }
};

// Line `text` appears, and `later` after it.
::testing::AssertionResult in_order(const std::string& all, const std::string& text, const std::string& later) {
    const size_t at = all.find(text);
    if (at == std::string::npos) return ::testing::AssertionFailure() << "missing: " << text << "\n" << all;
    if (all.find(later, at + text.size()) == std::string::npos)
        return ::testing::AssertionFailure() << "missing after it: " << later << "\n" << all;
    return ::testing::AssertionSuccess();
}

class DemoSession : public ::testing::TestWithParam<const char*> {};

TEST_P(DemoSession, BootsTheBundledBiosWithTheDisc) {
    SessionTree t;
    const fs::path disc = t.place_demo(GetParam());
    // OpenGL is the title's renderer; a headless run still draws in software.
    t.tree.write("game.toml", demo_game(disc, "[video]\nrenderer = \"opengl\"\n"));
    const auto r = t.run({});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const size_t at = r.out.find(kBiosLine);
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string bios = r.out.substr(at + kBiosLine.size(), r.out.find('\n', at) - at - kBiosLine.size());
    EXPECT_EQ(fs::path(bios), t.tree / "bios/openbios.bin");
    EXPECT_TRUE(in_order(r.out, "vavadadiz: renderer backend requested: software (headless)\n",
                         "vavadadiz: runtime disc roster registered=0 selected=0\n"));
    EXPECT_NE(r.out.find(kStarted), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("start refused"), std::string::npos) << r.err;
    // The cards are made in the writable-state folder, which defaults to the program's.
    EXPECT_EQ(fs::file_size(t.tree / "card1.mcd"), 131072u);
    EXPECT_EQ(fs::file_size(t.tree / "card2.mcd"), 131072u);
    EXPECT_TRUE(fs::exists(t.tree / ".program-set.lock")) << "every session holds its card folder";
}

INSTANTIATE_TEST_SUITE_P(CueAndChd, DemoSession, ::testing::Values("demo.cue", "demo.chd"));

// A start with --disc resolves, opens and identifies its image once: each file of the image
// (the cue sheet and its track file, the CHD, the ISO) is opened one time, by strace's count, and
// the drive mounts that same opening. The replay identity's digest thread ("psx-digest",
// known by the name it gives itself) hashes the image beside that, opening each file at most
// once more.
struct OpenedOnceCase {
    const char* disc;
    std::vector<std::string> files;
};

class DiscOpenedOnce : public ::testing::TestWithParam<OpenedOnceCase> {};

TEST_P(DiscOpenedOnce, ByTheWholeStart) {
    SessionTree t;
    const fs::path disc = t.place_demo(GetParam().disc);
    const fs::path trace = t.tree / "openat.trace";
    const auto r =
        t.run({"--disc", disc.string()}, {}, {VDZ_STRACE, "-f", "-qq", "-e", "trace=openat,prctl", "-o", trace.string()});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(kStarted), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("vavadadiz: runtime disc roster registered=0 selected=0\n"), std::string::npos) << r.out;
    const vdz_test::StraceOpens log(trace);
    ASSERT_TRUE(log.read()) << trace;
    for (const std::string& file : GetParam().files) {
        const vdz_test::FileOpens opened = log.of(t.tree / file);
        EXPECT_EQ(opened.opens, 1) << file << "\n" << opened.lines;
        EXPECT_LE(opened.digest_opens, 1) << file << "\n" << opened.lines;
    }
}

INSTANTIATE_TEST_SUITE_P(CueAndChd, DiscOpenedOnce,
                         ::testing::Values(OpenedOnceCase{"demo.cue", {"demo.cue", "demo.bin"}},
                                           OpenedOnceCase{"demo.chd", {"demo.chd"}},
                                           OpenedOnceCase{"demo.iso", {"demo.iso"}}),
                         // Named by the image: the default name prints the case's bytes, pointers
                         // included, so it changed from one process to the next.
                         [](const auto& info) {
                             const std::string disc = info.param.disc;
                             return disc == "demo.cue" ? "Cue" : disc == "demo.chd" ? "Chd" : "Iso";
                         });

TEST(SessionRefusals, NoDiscAnywhereWithAGameToml) {
    SessionTree t;
    t.tree.write("game.toml", demo_game({}));
    const auto r = t.run({});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(
        in_order(r.err, "vavadadiz: no disc image selected; exiting.\n", "vavadadiz: start refused (no_disc)\n"));
    EXPECT_EQ(r.err.find("wrong_disc"), std::string::npos);
    EXPECT_EQ(r.out.find(kBiosLine), std::string::npos) << "nothing after the refusal runs";
    EXPECT_FALSE(fs::exists(t.tree / "card1.mcd")) << "a refused start writes no card";
}

// Without a game.toml a --disc that cannot be used is refused too, not replaced by an
// empty drive the run would then pass off as that disc.
TEST(SessionRefusals, AnUnusableDiscOnTheCommandLineWithoutAGameToml) {
    SessionTree t;
    const fs::path gone = t.tree / "gone.cue";
    const auto r = t.run({"--disc", gone.string()});
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    EXPECT_TRUE(in_order(r.err, "Disc Image Not Found: ", "vavadadiz: start refused (no_disc)\n"));
    EXPECT_EQ(r.out.find(kBiosLine), std::string::npos) << "nothing after the refusal runs";
}

TEST(SessionRefusals, AnotherDiscOnTheCommandLine) {
    SessionTree t;
    t.tree.write("game.toml", demo_game(t.place_demo("demo.cue")));
    const fs::path other = app_disc_test::make_serial_iso(t.tree / "other.iso", "ABCD_000.01");
    const auto r = t.run({"--disc", other.string()});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(in_order(r.err, "Disc verification failed: ", "vavadadiz: start refused (wrong_disc)\n"));
    EXPECT_FALSE(fs::exists(t.tree / "card1.mcd"));
}

// A --bios the player names that this build does not use is never passed over in
// silence: the reason is on the console (and kept for the run's report), and the game
// starts on the bundled image.
TEST(SessionBios, AGivenBiosThatIsNotUsedIsExplained) {
    const struct {
        const char* name;
        size_t bytes; // 0: no file at all
        std::string says;
    } cases[] = {
        {"missing", 0, "BIOS Not Found: The PlayStation BIOS given was not found, so it is not used:\n"},
        {"short", 1000, "BIOS Mismatch: That BIOS (1000 bytes, CRC32 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionTree t;
        t.tree.write("game.toml", demo_game(t.place_demo("demo.cue")));
        const fs::path given = t.tree / (std::string(c.name) + ".bin");
        if (c.bytes) t.tree.write(given.filename().string(), std::string(c.bytes, '\x5A'));
        const auto r = t.run({"--bios", given.string()});
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        if (!c.bytes) {
            EXPECT_NE(r.err.find(given.string()), std::string::npos) << r.err;
        }
        EXPECT_NE(r.out.find(kBiosLine + (t.tree / "bios/openbios.bin").string() + "\n"), std::string::npos)
            << r.out;
    }
}

// Nesting 6,000 deep (12 KB) used to end the program with a stack overflow on every start.
// settings.toml is now a broken file like any other: set aside, the game runs; a --game file
// is refused like any file that does not parse.
TEST(SessionTomlNesting, DeepFilesAreBrokenFilesNotCrashes) {
    const std::string deep = "a = " + std::string(6000, '[') + std::string(6000, ']') + "\n";
    {
        SessionTree t;
        t.tree.write("game.toml", demo_game(t.place_demo("demo.cue")));
        t.tree.write("settings.toml", "[video]\nrenderer = \"software\"\n" + deep);
        const auto r = t.run({});
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_NE(r.err.find("Settings file ignored: settings.toml has a TOML syntax error"), std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(t.tree / "settings.toml"));
        EXPECT_TRUE(fs::exists(t.tree / "settings.toml.bad"));
        EXPECT_NE(r.out.find(kStarted), std::string::npos) << r.out;
    }
    {
        SessionTree t;
        t.place_demo("demo.cue");
        t.tree.write("deep.toml", demo_game(t.tree / "demo.cue") + "[extra]\n" + deep);
        const auto r = t.run({"--game", (t.tree / "deep.toml").string()});
        EXPECT_GT(r.exit_status, 0) << r.err;
        EXPECT_NE(r.err.find("nested more than 64 deep"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find(kBiosLine), std::string::npos);
    }
}

// A cue sheet whose second track file is missing falls back to its first file, and says so:
// the run has no CD audio.
TEST(SessionDiscNotices, ACueThatFallsBackToItsBinSaysSo) {
    SessionTree t;
    t.place_demo("demo.cue");
    t.tree.write("demo.cue",
                 "FILE \"demo.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                 "FILE \"demo (Track 2).bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
    t.tree.write("game.toml", demo_game(t.tree / "demo.cue"));
    const auto r = t.run({});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.err.find("Disc Image Warning: The cue sheet \"demo.cue\" does not resolve to a usable BINARY "
                         "payload; falling back to \"demo.bin\". CD audio tracks described by the cue will not be "
                         "available.\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find(kStarted), std::string::npos) << r.out;
}

// The demo's cue puts track 2 at sector 340 of its 640-sector file. Cut to 300 sectors the
// track would start past the file's end: refused, with why. A file that ends in part of a
// sector mounts, and the player is told the end is cut off.
TEST(SessionDiscNotices, ABinShorterThanItsCue) {
    const std::string whole = [] {
        std::ifstream in(fs::path(VDZ_DEMO_DISC_DIR) / "demo.bin", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    ASSERT_EQ(whole.size(), 640u * 2352u);
    {
        SessionTree t;
        t.place_demo("demo.cue");
        t.tree.write("demo.bin", whole.substr(0, 300 * 2352));
        t.tree.write("game.toml", demo_game(t.tree / "demo.cue"));
        const auto r = t.run({});
        EXPECT_EQ(r.exit_status, 1) << r.err;
        EXPECT_TRUE(in_order(r.err,
                             "Disc Could Not Be Mounted: Could not mount the disc image for TOC inspection (missing "
                             "track FILE or unreadable cue). Track 2 of the cue sheet starts at sector 340 of "
                             "\"demo.bin\", but that file holds only 300 sectors",
                             "vavadadiz: start refused (no_disc)\n"));
        EXPECT_EQ(r.out.find(kBiosLine), std::string::npos) << "nothing after the refusal runs";
    }
    {
        SessionTree t;
        t.place_demo("demo.cue");
        t.tree.write("demo.bin", whole + std::string(1000, '\0'));
        t.tree.write("game.toml", demo_game(t.tree / "demo.cue"));
        const auto r = t.run({});
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_NE(r.err.find("Disc Image Warning: \"demo.bin\" ends in a cut-off sector (1000 bytes), which is not "
                             "read: the copy may be incomplete.\n"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.out.find(kStarted), std::string::npos) << r.out;
    }
}

// A disc with nothing to boot never ends as a success: the BIOS finds no program, the run
// ends, and the status says it did not end as asked.
TEST(SessionDiscNotices, ARandomDiscNeverEndsWithZero) {
    SessionTree t;
    t.tree.write("game.toml", demo_game(t.place_demo("demo.cue")));
    std::string noise(1200 * 2352, '\0');
    uint32_t x = 12345;
    for (char& c : noise) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    t.tree.write("random.bin", noise);
    const std::vector<std::string> argv{"env", "-C", t.tree.root().string(), t.program.string(), "--disc",
                                        (t.tree / "random.bin").string()};
    // Killed after a minute without output, so a run that never ends fails instead of hanging.
    vdz_test::RunningChild child(argv, {"VAVADADIZ_NO_FORWARD=1", "PSX_HEADLESS=1"});
    const vdz_test::ChildResult r = child.finish();
    EXPECT_NE(r.exit_status, 0) << r.out << r.err;
    EXPECT_NE(r.exit_status, -1) << "ended by a signal" << r.out << r.err;
    EXPECT_EQ(r.out.find("execution completed") != std::string::npos,
              r.err.find("vavadadiz: the game stopped by itself at PC=") != std::string::npos)
        << r.out << r.err;
}

TEST(SessionRefusals, ABundledBiosThatIsNotTheBuildsOwn) {
    SessionTree t;
    t.place_bios(VDZ_OPENBIOS_VARIANT_BIN);
    t.tree.write("game.toml", demo_game(t.place_demo("demo.cue")));
    const auto r = t.run({});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(in_order(r.err, "Bundled BIOS Missing: ", "vavadadiz: no BIOS selected; exiting.\n"));
    EXPECT_TRUE(in_order(r.err, "vavadadiz: no BIOS selected; exiting.\n", "vavadadiz: start refused (no_bios)\n"));
    EXPECT_FALSE(fs::exists(t.tree / "card1.mcd"));
}

// A title whose configuration names the discs this build boots.
std::string program_set_game(const fs::path& disc1, const fs::path& disc2, bool program_discs) {
    return "[game]\nname = \"Set Title\"\nid = \"ABCD-00001\"\nexe = \"" VDZ_DEMO_EXE "\"\ndiscs = [\"" +
           disc1.string() + "\", \"" + disc2.string() + "\"]\ndisc_serials = [\"ABCD-00001\", \"ABCD-00002\"]\n" +
           (program_discs ? "program_discs = [1]\n" : "") + "[ravedailer]\nseeds = \"seeds.toml\"\n";
}

TEST(SessionProgramSet, AnotherProgramHoldsTheCardFolder) {
    SessionTree t;
    const fs::path d1 = app_disc_test::make_serial_iso(t.tree / "disc1.iso", "ABCD_000.01");
    const fs::path d2 = app_disc_test::make_serial_iso(t.tree / "disc2.iso", "ABCD_000.02");
    t.tree.write("game.toml", program_set_game(d1, d2, true));
    const fs::path cards = t.tree / "cards";
    fs::create_directories(cards);
    // Held here with flock itself: this test process may hold the module's own lock on
    // another folder already, from an admission run in process.
    const int held = ::open((cards / ".program-set.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    const auto r = t.run({"--memcard-dir", cards.string()});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(in_order(r.err, "Already running: Another program of this game is running from this folder.",
                         "vavadadiz: start refused (already_running)\n"));
    EXPECT_FALSE(fs::exists(cards / "card1.mcd"));
    ::close(held);
}

TEST(SessionProgramSet, EverySessionTakesTheLock) {
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "program_discs listed" : "no program_discs");
        SessionTree t;
        const fs::path d1 = app_disc_test::make_serial_iso(t.tree / "disc1.iso", "ABCD_000.01");
        const fs::path d2 = app_disc_test::make_serial_iso(t.tree / "disc2.iso", "ABCD_000.02");
        t.tree.write("game.toml", program_set_game(d1, d2, listed));
        const auto r = t.run({});
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_TRUE(fs::exists(t.tree / ".program-set.lock"));
    }
}

TEST(SessionDiscRoster, TheDiscNamedIsTheSelectedOneAndAnEmptyRouteIsRefused) {
    SessionTree t;
    const fs::path d1 = app_disc_test::make_serial_iso(t.tree / "disc1.iso", "ABCD_000.01");
    const fs::path d2 = app_disc_test::make_serial_iso(t.tree / "disc2.iso", "ABCD_000.02");
    t.tree.write("game.toml", program_set_game(d1, d2, false));

    auto r = t.run({"--disc", d2.string()});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find("vavadadiz: runtime disc roster registered=2 selected=2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(kStarted), std::string::npos) << r.out;

    // Set but empty is a route that cannot be admitted, not an absent one.
    r = t.run({"--disc", d2.string()}, {"PSX_INPUT_ROUTE_FILE="});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find("vavadadiz: prestart input route rejected\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find(kStarted), std::string::npos);
}

} // namespace

namespace {

// The backend a run asks for, by its configuration and command line.
TEST(SessionRenderer, TheBackendRequested) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> lines;
        int status = 0;
    };
    // A netplay session's start fails: this build has no transport.
    const Case cases[] = {
        {{"--renderer", "opengl"}, {"vavadadiz: renderer backend requested: software (headless)\n"}},
        {{"--renderer", "vulkan"}, {"vavadadiz: renderer backend requested: software (headless)\n"}},
        {{"--renderer", "software"}, {"vavadadiz: renderer backend requested: software\n"}},
        // The hidden OpenGL validation that follows cannot pass without the OpenGL renderer.
        {{"--headless-opengl"}, {"vavadadiz: renderer backend requested: opengl (hidden context)\n"}, 1},
        {{"--netplay", "--renderer", "vulkan"},
         {"vavadadiz: netplay \u2014 Vulkan present not yet CPU-auth; using software window (was vulkan)\n",
          "vavadadiz: renderer backend requested: software (netplay sim)\n"},
         1},
        {{"--netplay", "--renderer", "opengl"},
         {"vavadadiz: netplay \u2014 dual-raster (SW@1x CPU-auth + OpenGL present quality; no FBO readback)\n",
          "vavadadiz: renderer backend requested: opengl (netplay dual-raster)\n"},
         1},
    };
    SessionTree t;
    t.tree.write("game.toml", demo_game(t.place_demo("demo.cue")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const auto r = t.run(c.args);
        EXPECT_EQ(r.exit_status, c.status) << r.err;
        size_t at = 0;
        for (const std::string& line : c.lines) {
            at = r.out.find(line, at);
            ASSERT_NE(at, std::string::npos) << line << r.out;
        }
        EXPECT_EQ(r.out.find("renderer backend requested"), r.out.rfind("renderer backend requested"))
            << "one backend line";
    }
}

} // namespace
