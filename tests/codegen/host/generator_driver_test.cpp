// The launcher's Generate, rebuild and optimise actions against a scripted fake CLI.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/stages/startup_services.h"
#include "codegen/host/bios_adoption.h"
#include "driver_fixture.h"

namespace {

using namespace host_test;
using namespace codegen_host;
using Args = std::vector<std::string>;

// What one host call returned, with both text buffers copied so that they outlive the call.
struct Outcome {
    int ok;
    std::string out, error;
};

// Both buffers start empty, so a text the host does not write reads as "". Without a log the
// callback is null as well, which covers the call without progress reporting.
Outcome generate(const std::string& disc, ProgressLog* log = nullptr) {
    char out[512] = "", error[1024] = "";
    int ok = host_prepare_generate(disc.c_str(), out, sizeof out, error, sizeof error,
                                   log ? ProgressLog::record : nullptr, log);
    return {ok, out, error};
}

// Wraps two host calls with the same signature; pgo picks the optimising one. The disc may be null
// for a plain rebuild.
Outcome rebuild(const char* disc, bool pgo = false, ProgressLog* log = nullptr) {
    char out[512] = "", error[1024] = "";
    int ok =
        pgo ? host_pgo_optimize(disc, out, sizeof out, error, sizeof error, log ? ProgressLog::record : nullptr, log)
            : host_rebuild_game(disc, out, sizeof out, error, sizeof error, log ? ProgressLog::record : nullptr, log);
    return {ok, out, error};
}

// Apply fills the launcher's info structure from the project on disk. The default project has no
// generated sources, so setup is required, and the Generate and rebuild hooks are connected.
TEST(GeneratorDriver, ApplyOpensTheWizardWhileSourcesAreMissing) {
    HostRun run;
    run.apply();
    EXPECT_EQ(run.info.codegen_host_present, 1u);
    EXPECT_EQ(run.info.setup_required, 1u);
    EXPECT_EQ(run.info.setup_requires_generate, 1u);
    EXPECT_EQ(run.info.generate_offered, 1u);
    EXPECT_STREQ(run.info.generate_title, "Generate BIOS + game C & rebuild");
    EXPECT_STREQ(run.info.generate_done_text, "Sources ready — building…");
    EXPECT_STREQ(run.info.setup_button_label, "Generate & rebuild…");
    EXPECT_STREQ(run.info.setup_help_text, kCodegenConfig.help_generate);
    // The launcher calls the host through these pointers, so each must be the host's own function
    // and not merely non-null.
    EXPECT_EQ(run.info.prepare_generate, &host_prepare_generate);
    EXPECT_EQ(run.info.rebuild, &host_rebuild_game);
    EXPECT_EQ(run.info.rebuild_after_generate, 1u);
    EXPECT_EQ(run.info.relaunch_after_build, 1u);
    EXPECT_EQ(run.info.toolchain_offered, 1u);
    EXPECT_NE(run.info.toolchain_is_ready, nullptr);
    EXPECT_EQ(run.info.persist_setup, &host_persist_setup);
    // The default project names no disc set.
    EXPECT_EQ(run.info.disc_count, 0);
    // No build directory exists yet: the product still points into build-release.
    EXPECT_EQ(std::string(host_state().product_exe), run.project.product().string());
}

// The stamp serves to detect a Generate that left the sources missing. Once the sources are there
// it has no further use, and apply deletes it even though it is only ten seconds old.
TEST(GeneratorDriver, ApplyWithSourcesPresentDropsTheGenerateStamp) {
    HostRun run;
    run.project.add_sources();
    run.project.write(".vavadadiz_last_generate", std::to_string(kNow - 10) + "\n");
    run.apply();
    EXPECT_EQ(run.info.setup_required, 0u);
    EXPECT_FALSE(fs::exists(run.project.root() / ".vavadadiz_last_generate"));
}

TEST(GeneratorDriver, ForcedSetupOpensTheWizardEvenWithSources) {
    HostRun run;
    run.project.add_sources();
    // Set before apply, which reads it. The test above has the same sources and expects
    // setup_required to be 0.
    run.env.set("RIVU_VIZED_OZURI_OSTREL_FORCE_SETUP", "1");
    run.apply();
    EXPECT_EQ(run.info.setup_required, 1u);
    EXPECT_EQ(run.info.setup_requires_generate, 1u);
}

TEST(GeneratorDriver, WithoutAProjectOnlyAForcedSetupAsksForTheWizard) {
    HostRun run;
    // Overrides the root that HostRun set, pointing it at a folder that does not exist.
    run.env.set(kRootVar, (run.project.temp() / "nowhere").string());
    run.apply();
    EXPECT_EQ(run.info.codegen_host_present, 1u);
    EXPECT_EQ(run.info.setup_required, 0u);
    // Without a project there is nothing to generate, so the hook stays null although the host
    // reports itself present.
    EXPECT_EQ(run.info.prepare_generate, nullptr);
}

// A single entry is an ordinary game, not a set, so neither the disc list nor the hook for storing
// several discs is filled.
TEST(GeneratorDriver, DiscSetFromGameTomlNeedsTwoDiscs) {
    HostRun run;
    run.project.write("game.toml", "[game]\ndiscs = [\"only.cue\"]\n");
    run.apply();
    EXPECT_EQ(run.info.disc_count, 0);
    EXPECT_EQ(run.info.persist_setup_discs, nullptr);

    // Its constructor resets the shared host state, so from here on the checks concern this second
    // project. It is destroyed before the first one.
    HostRun two;
    // Packs the awkward cases into one file: a commented-out key, the same key in another table, a
    // tab before the equals sign, an array over several lines with a comment inside, and a later
    // key whose string must not be collected.
    two.project.write("game.toml",
                      "# discs = [\"commented.cue\"]\n"
                      "[other]\n"
                      "discs = [\"elsewhere.cue\", \"x.cue\"]\n"
                      "[game]\n"
                      "  discs\t= [ \"disc1.cue\",  # first\n"
                      "    \"/abs/disc2.chd\", \"sub/disc3.cue\"\n"
                      "  ]\n"
                      "after = \"ignored.cue\"\n");
    two.apply();
    ASSERT_EQ(two.info.disc_count, 3);
    const fs::path root = two.project.root();
    EXPECT_EQ(two.info.discs[0].number, 1);
    EXPECT_EQ(two.info.discs[0].label, nullptr);
    // Relative entries are joined to the project root, absolute ones are kept as written. Numbers
    // start at 1 and follow the order in the file.
    EXPECT_EQ(std::string(two.info.discs[0].path), (root / "disc1.cue").string());
    EXPECT_EQ(std::string(two.info.discs[1].path), "/abs/disc2.chd");
    EXPECT_EQ(std::string(two.info.discs[2].path), (root / "sub/disc3.cue").string());
    EXPECT_EQ(two.info.discs[2].number, 3);
    EXPECT_EQ(two.info.persist_setup_discs, &host_persist_setup_discs);
}

// Follows a successful Generate from the command line to the files it leaves behind.
TEST(GeneratorDriver, GenerateHandsTheCliItsArgumentsAndStampsSuccess) {
    HostRun run;
    run.project.write("disc.cue", "FILE \"disc.bin\" BINARY\n");
    // The product folder must exist for the copy of disc.cfg checked at the end.
    fs::create_directories(run.project.build_dir());
    run.apply();
    ProgressLog log;
    const std::string disc = (run.project.root() / "disc.cue").string();
    Outcome r = generate(disc, &log);
    ASSERT_EQ(r.ok, 1) << r.error;
    EXPECT_EQ(r.out, disc);
    const fs::path root = run.project.root();
    auto calls = run.project.calls("generate");
    ASSERT_EQ(calls.size(), 1u);
    // Comparing the whole list fixes the order and also shows that nothing extra is passed, such
    // as --bios when no BIOS was chosen.
    EXPECT_EQ(calls[0], (Args{(root / "vavadadiz/vavadadiz_cli.py").string(), "generate", "--project-root",
                              root.string(), "--config", (root / "game.toml").string(), "--disc", disc, "--gen-marker",
                              "SLZX_640.27_dispatch.c", "--json-progress"}));
    EXPECT_TRUE(log.saw("Starting psxostrel generate…", 0.02f));
    EXPECT_TRUE(log.saw("Generate complete", 1.0f));
    // The stamp is the host clock in seconds, so the fixed clock makes its content exact.
    EXPECT_EQ(vdz_test::read_file(root / ".vavadadiz_last_generate"), std::to_string(kNow) + "\n");
    // The chosen disc is kept for the next start: project, working folder and product folder.
    EXPECT_EQ(vdz_test::read_file(root / "disc.cfg"), disc + "\n");
    EXPECT_EQ(vdz_test::read_file(run.project.temp() / "disc.cfg"), disc + "\n");
    EXPECT_EQ(vdz_test::read_file(run.project.build_dir() / "disc.cfg"), disc + "\n");
}

// The order of the checks decides the text: before apply no project is known, so the tools are
// reported as missing even though a disc was named. After apply the empty disc is what remains.
TEST(GeneratorDriver, GenerateRefusesWithoutToolsOrDisc) {
    HostRun run;
    Outcome r = generate("x.cue");
    EXPECT_EQ(r.error, "Local codegen tools are not available.");
    run.apply();
    r = generate("");
    EXPECT_EQ(r.error, "No disc selected.");
    EXPECT_TRUE(run.project.calls("generate").empty());
}

TEST(GeneratorDriver, PhaseLogAndErrorEventsBecomeProgress) {
    HostRun run;
    run.apply();
    // A phase event shows its message, or its phase name if the message is empty or absent, or a
    // null text if it has neither. Without pct the fraction is -1. Events are read from stderr as
    // well as stdout.
    run.project.plan(R"({"generate": {"lines": [
        "{\"event\":\"phase\",\"phase\":\"link\",\"message\":\"\",\"pct\":0.5}",
        "{\"event\":\"phase\",\"phase\":\"scan\"}",
        "{\"event\":\"phase\",\"message\":\"Writing C\",\"phase\":\"emit\",\"pct\": 0.75}",
        "{\"event\":\"phase\"}",
        "{\"event\":\"log\",\"message\":\"a log line\"}",
        {"stderr": "{\"event\":\"error\",\"message\":\"on stderr\"}"},
        "{\"event\":\"log\",\"message\":\"\"}"
    ]}})");
    ProgressLog log;
    ASSERT_EQ(generate("d.cue", &log).ok, 1);
    EXPECT_TRUE(log.saw("link", 0.5f));
    EXPECT_TRUE(log.saw("scan", -1.0f));
    EXPECT_TRUE(log.saw("Writing C", 0.75f));
    EXPECT_TRUE(log.saw("<null>", -1.0f));
    EXPECT_TRUE(log.saw("a log line", -1.0f));
    EXPECT_TRUE(log.saw("on stderr", -1.0f));
    // The last event carries an empty message, which must be dropped instead of blanking the
    // launcher's text.
    for (const auto& [text, f] : log.events) EXPECT_NE(text, "");
}

// One scripted CLI failure: the plan is the JSON for the fake CLI's rebuild command, the rest is
// what the host must report.
struct FailureCase {
    const char* name;
    const char* rebuild_plan;
    const char* error;
    int exit_code;
};

// The text comes from the best source available: an error event first, then a line containing
// FAILED, then the last plain line. With none of these the exit code stands alone.
TEST(GeneratorDriver, RebuildFailuresBecomeShortTexts) {
    const std::string long_piece(479, 'x');
    // "trailing log" follows the FAILED line and still loses to it. JSON-like lines that are
    // broken or carry no message are not shown as plain text. A CLI killed by a signal counts as
    // exit 1, and exit 3 gets the disc verification wording in place of the general one.
    const FailureCase cases[] = {
        {"failed line", R"({"lines": ["compiling", "ninja: build stopped: FAILED step", "trailing log"], "exit": 2})",
         "vavadadiz rebuild failed (exit 2): ninja: build stopped: FAILED step", 2},
        {"plain last line", R"({"lines": ["just text"], "exit": 5})", "vavadadiz rebuild failed (exit 5): just text",
         5},
        {"silent", R"({"exit": 4})", "vavadadiz rebuild failed (exit 4).", 4},
        {"signal", R"({"lines": [], "signal": 9})", "vavadadiz rebuild failed (exit 1).", 1},
        {"broken json", R"({"lines": ["{\"event\":", "{not json at all", "{\"event\":\"log\"}"], "exit": 6})",
         "vavadadiz rebuild failed (exit 6).", 6},
        {"error event",
         R"({"lines": ["{\"event\":\"error\",\"message\":\"cmake missing\"}", "later text"], "exit": 7})",
         "vavadadiz rebuild failed (exit 7): cmake missing", 7},
        {"wrong dump", R"({"exit": 3})", "Disc verification failed (wrong dump).", 3},
        {"refused", R"({"lines": ["{\"event\":\"error\",\"message\":\"serial mismatch\"}"], "exit": 3})",
         "Disc verification failed: serial mismatch", 3},
    };
    for (const FailureCase& c : cases) {
        HostRun run;
        run.apply();
        run.project.plan(std::string("{\"rebuild\": ") + c.rebuild_plan + "}");
        Outcome r = rebuild(nullptr);
        EXPECT_EQ(r.ok, 0) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
        // The raw code is kept beside the text, so callers need not parse it out of the message.
        EXPECT_EQ(host_state().last_exit_code, c.exit_code) << c.name;
    }
    // An error message longer than the kept text is cut to its first 479 bytes.
    HostRun run;
    run.apply();
    // The cut applies to the message alone; the prefix with the exit code is added in front and
    // stays whole.
    run.project.plan(R"({"rebuild": {"lines": ["{\"event\":\"error\",\"message\":\")" + std::string(2000, 'm') +
                     R"(\"}"], "exit": 2}})");
    EXPECT_EQ(rebuild(nullptr).error, "vavadadiz rebuild failed (exit 2): " + std::string(479, 'm'));
}

TEST(GeneratorDriver, PathsTooLongForTheirBuffersDeclineQuietly) {
    HostRun run;
    // A project root deeper than the root buffer: no project, no hand-over, no crash.
    fs::path deep = run.project.temp();
    while (deep.string().size() < 1100) deep /= std::string(100, 'd');
    // Builds a complete project at the deep path, with game.toml and the CLI in place, so its
    // length is the one reason left to decline it.
    fs::create_directories(deep / "vavadadiz");
    vdz_test::write_file(deep / "game.toml", "[game]\n");
    write_executable(deep / "vavadadiz/vavadadiz_cli.py", "");
    run.env.set(kRootVar, deep.string());
    run.apply();
    EXPECT_EQ(run.info.codegen_host_present, 1u);
    EXPECT_EQ(run.info.setup_required, 0u);
    EXPECT_EQ(run.info.prepare_generate, nullptr);
    // The root stays empty instead of holding a shortened path, which could name a different
    // folder.
    EXPECT_STREQ(host_state().project_root, "");

    // A name file whose first line does not fit keeps the configured product name.
    HostRun named;
    // The name file in the build folder can replace the configured product name. Its 300
    // characters do not fit, and a cut name would point to an executable that does not exist.
    named.project.write("build-release/vavadadiz_exe_name-psx-runtime.txt", std::string(300, 'n') + "\n");
    named.apply();
    EXPECT_EQ(std::string(host_state().product_exe), named.project.product().string());

    // A bios.cfg line longer than a path buffer names nothing.
    named.project.write("bios.cfg", std::string(2000, 'b') + "\n");
    char out[1100];
    EXPECT_FALSE(codegen_host::resolve_bios_arg(out, sizeof out));
}

// Covers two limits: the line reader's piece size and the size of the caller's error buffer.
TEST(GeneratorDriver, OverlongLinesArePiecesAndTextsAreCutWhole) {
    HostRun run;
    run.apply();
    // 40000 bytes: pieces of 16383, the last one holds the tail and "FAILED".
    std::string line = std::string(40000, 'x') + " FAILED \xE2\x82\xAC";
    // 40000 bytes make two pieces of 16383 and a tail of 7234 x characters followed by FAILED.
    // That tail is the piece reported, cut to 479 bytes, so the word FAILED selects it without
    // appearing in the text.
    run.project.plan(R"({"rebuild": {"lines": [")" + line + R"("], "exit": 2}})");
    Outcome r = rebuild(nullptr);
    ASSERT_EQ(r.ok, 0);
    EXPECT_EQ(r.error, "vavadadiz rebuild failed (exit 2): " + std::string(479, 'x'));

    // A small caller buffer never ends inside a UTF-8 character.
    run.project.plan(R"({"rebuild": {"lines": ["\u20ac\u20ac\u20ac FAILED"], "exit": 2}})");
    // 40 bytes leave 39 for text. The prefix takes 35, so 4 remain: one three-byte euro sign fits,
    // and the first byte of the next is left out rather than stored alone.
    char error[40];
    // Null output, null callback and zero size are accepted together, since a caller may want just
    // the error.
    ASSERT_EQ(host_rebuild_game(nullptr, nullptr, 0, error, sizeof error, nullptr, nullptr), 0);
    std::string prefix = "vavadadiz rebuild failed (exit 2): ";
    EXPECT_EQ(std::string(error), prefix + "\xE2\x82\xAC");
}

TEST(GeneratorDriver, RebuildRunsTheCliAndReturnsTheProduct) {
    HostRun run;
    run.apply();
    // Has the fake CLI create the executable, because the host checks for it after the command
    // succeeds.
    run.project.plan(R"({"rebuild": {"make_product": true}})");
    ProgressLog log;
    Outcome r = rebuild(nullptr, false, &log);
    ASSERT_EQ(r.ok, 1) << r.error;
    EXPECT_EQ(r.out, run.project.product().string());
    const fs::path root = run.project.root();
    auto calls = run.project.calls("rebuild");
    ASSERT_EQ(calls.size(), 1u);
    // No --disc appears, as none was given, and a plain rebuild turns profiling off with --no-pgo.
    EXPECT_EQ(calls[0], (Args{(root / "vavadadiz/vavadadiz_cli.py").string(), "rebuild", "--project-root",
                              root.string(), "--config", (root / "game.toml").string(), "--build-dir",
                              run.project.build_dir().string(), "--target", "psx-runtime", "--exe-basename",
                              kProductName, "--no-pgo", "--prune-after", "build-intermediates", "--json-progress"}));
    EXPECT_TRUE(log.saw("Checking native build tools…", 0.02f));
    EXPECT_TRUE(log.saw("Starting rebuild (cmake)…", 0.05f));
    EXPECT_TRUE(log.saw("Build complete", 1.0f));
}

// The default plan exits with success but creates nothing. The exit code alone is not trusted: the
// product has to exist, and the error names the path that was expected.
TEST(GeneratorDriver, RebuildThatLeavesNoProductFails) {
    HostRun run;
    run.apply();
    Outcome r = rebuild(nullptr);
    EXPECT_EQ(r.error, "Build succeeded but binary missing: " + run.project.product().string());
}

TEST(GeneratorDriver, RebuildNeedsTheBuildTools) {
    HostRun run;
    run.apply();
    // One missing tool is enough, and the check comes before the CLI is started, as the empty call
    // list confirms.
    run.tools.remove("ninja");
    Outcome r = rebuild(nullptr);
    EXPECT_EQ(r.error,
              "Native build tools are missing. Install CMake, Ninja, Python 3, and C/C++ compilers with your package "
              "manager, then check tools again.");
    EXPECT_TRUE(run.project.calls("rebuild").empty());
}

// Optimising checks the generated sources first and the disc second, and both refusals come before
// any build time is spent.
TEST(GeneratorDriver, OptimiseNeedsSourcesAndAPlayableDiscBeforeAnythingRuns) {
    HostRun run;
    run.apply();
    // The disc is missing too at this point, but the sources are reported because they are checked
    // first.
    EXPECT_EQ(rebuild("missing.cue", true).error,
              "Generated game C is missing — finish Generate & rebuild in the setup wizard first.");
    run.project.add_sources();
    EXPECT_EQ(rebuild((run.project.root() / "missing.cue").c_str(), true).error,
              "Select a playable disc image before optimizing FMV.");
    EXPECT_TRUE(run.project.calls("rebuild").empty());

    run.project.write("disc.cue", "x");
    run.project.plan(R"({"rebuild": {"make_product": true}})");
    const std::string disc = (run.project.root() / "disc.cue").string();
    ASSERT_EQ(rebuild(disc.c_str(), true).ok, 1);
    auto calls = run.project.calls("rebuild");
    ASSERT_EQ(calls.size(), 1u);
    // The last five arguments are what set this run apart: the disc is passed on, and --force-pgo
    // with --pgo-video stand where a plain rebuild has --no-pgo.
    Args tail(calls[0].end() - 5, calls[0].end());
    EXPECT_EQ(tail, (Args{"--disc", disc, "--force-pgo", "--pgo-video", "--json-progress"}));
}

// The result that the fake verifier hands out. It is shared by the tests and keeps its content
// between them, so each test using it sets the fields it depends on.
OstrelLauncherCDiscVerify g_verify_template{};
int fake_verify(const char* path, OstrelLauncherCDiscVerify* result) {
    *result = g_verify_template;
    return 1;
}

// A refusal by the generator overrides the launcher's own verdict for that disc. The verifier
// keeps answering 1, the host turns it into 3, and a successful Generate lifts the override.
TEST(GeneratorDriver, RefusedDiscVerifiesAsRefusedUntilAGenerateSucceeds) {
    HostRun run;
    std::strcpy(g_verify_template.serial, "SLZX-64027");
    std::strcpy(g_verify_template.expected, "SLZX-64027");
    g_verify_template.tracks = 2;
    g_verify_template.verdict = 1;
    // Must be set before apply, which puts the host's function in its place and lets that function
    // call this one.
    run.info.verify_disc = fake_verify;
    run.apply();
    ASSERT_EQ(run.info.verify_disc, &host_disc_verify);

    const std::string disc = "/games/dump/disc.cue";
    // The refusal takes both parts: exit code 3 and the refused_given_disc flag in the error
    // event.
    run.project.plan(R"({"generate": {"lines": [
        "{\"event\":\"error\",\"message\":\"not the expected disc\",\"refused_given_disc\":true}"], "exit": 3}})");
    Outcome r = generate(disc);
    EXPECT_EQ(r.error, "Disc verification failed: not the expected disc");

    OstrelLauncherCDiscVerify v{};
    EXPECT_EQ(run.info.verify_disc(disc.c_str(), &v), 1);
    EXPECT_EQ(v.verdict, 3u);
    // The start-up note records the overridden verdict together with the serial supplied by the
    // verifier.
    EXPECT_NE(std::string(psx_start_launcher_note("disc")).find("verdict=refused serial=SLZX-64027"),
              std::string::npos);
    // The same disc written with backslashes is still the refused one.
    v = {};
    // Paths are compared with slashes and backslashes treated alike, so another spelling cannot
    // bypass the refusal.
    run.info.verify_disc("\\games\\dump\\disc.cue", &v);
    EXPECT_EQ(v.verdict, 3u);

    // After this success the same path must give the verifier's own verdict again.
    run.project.plan(R"({"generate": {"exit": 0}})");
    ASSERT_EQ(generate(disc).ok, 1);
    v = {};
    run.info.verify_disc(disc.c_str(), &v);
    EXPECT_EQ(v.verdict, 1u);
}

// Two limits on the refusal: exit 3 alone does not create one, and it is held for one disc at a
// time.
TEST(GeneratorDriver, RefusalNeedsTheFlagAndAnotherDiscClearsIt) {
    HostRun run;
    // Wipes the serial and track count that another test may have left in the shared result.
    g_verify_template = {};
    g_verify_template.verdict = 1;
    run.info.verify_disc = fake_verify;
    run.apply();
    // Exit 3 without the flag: a bad dump, not a refusal of this disc.
    run.project.plan(R"({"generate": {"lines": ["{\"event\":\"error\",\"message\":\"bad\"}"], "exit": 3}})");
    generate("/a.cue");
    OstrelLauncherCDiscVerify v{};
    run.info.verify_disc("/a.cue", &v);
    EXPECT_EQ(v.verdict, 1u);

    // Records a refusal directly, with exit code 3 and the flag set, so no CLI run is needed.
    psx_setup_refusal_after_prepare("/a.cue", 3, 1);
    // Another disc gets its normal verdict, and asking about it also drops the stored refusal for
    // the first one.
    run.info.verify_disc("/b.cue", &v);
    EXPECT_EQ(v.verdict, 1u);
    run.info.verify_disc("/a.cue", &v);
    EXPECT_EQ(v.verdict, 1u); // forgotten once another disc verified
}

TEST(GeneratorDriver, StagedBiosThatVanishedStopsGenerate) {
    HostRun run;
    run.apply();
    const fs::path bios = run.project.temp() / "mine.bin";
    vdz_test::write_file(bios, std::string(16, 'b'));
    // Stages the BIOS while the file still exists; it is removed afterwards to imitate a file that
    // vanishes between setup and Generate.
    host_persist_setup(nullptr, nullptr, bios.c_str());
    EXPECT_EQ(vdz_test::read_file(run.project.root() / "bios.cfg"), bios.string() + "\n");
    fs::remove(bios);
    Outcome r = generate("d.cue");
    // A choice that has become invalid stops the run with its path in the message. Generating
    // without the BIOS would silently ignore what the player chose.
    EXPECT_EQ(r.error, "Staged BIOS not found: " + bios.string());
    EXPECT_TRUE(run.project.calls("generate").empty());
}

TEST(GeneratorDriver, BiosFromASideFileIsPassedAndKept) {
    HostRun run;
    run.apply();
    const fs::path bios = run.project.temp() / "bios dir" / "scph.bin";
    fs::create_directories(bios.parent_path());
    vdz_test::write_file(bios, "b");
    // The folder name contains a space and the line ends in two more. The inner space belongs to
    // the path, the trailing ones must be trimmed.
    run.project.write("bios.cfg", bios.string() + "  \n");
    ASSERT_EQ(generate("d.cue").ok, 1);
    auto calls = run.project.calls("generate");
    ASSERT_EQ(calls.size(), 1u);
    // The last three arguments are --gen-marker, its value and --json-progress, so this range is
    // the four just before them.
    EXPECT_EQ(Args(calls[0].end() - 7, calls[0].end() - 3), (Args{"--bios", bios.string(), "--bios-stem", "SCPH1001"}));
    // The BIOS the generator used stays chosen for the next start.
    EXPECT_EQ(vdz_test::read_file(run.project.root() / "bios.cfg"), bios.string() + "\n");
}

// The side files are written to three folders, and a null argument leaves the matching file as it
// is while an empty string removes it.
TEST(GeneratorDriver, PersistSetupWritesAndRemovesSideFiles) {
    HostRun run;
    run.apply();
    // Creates the product folder, the third place that receives the files.
    fs::create_directories(run.project.build_dir());
    const fs::path bios = run.project.temp() / "b.bin";
    vdz_test::write_file(bios, "b");
    host_persist_setup(nullptr, "/d/disc.cue", bios.c_str());
    for (const fs::path& dir : {run.project.root(), run.project.temp(), run.project.build_dir()}) {
        EXPECT_EQ(vdz_test::read_file(dir / "bios.cfg"), bios.string() + "\n") << dir;
        EXPECT_EQ(vdz_test::read_file(dir / "disc.cfg"), "/d/disc.cue\n") << dir;
    }
    // An empty BIOS is the choice to run without one: the side files go.
    host_persist_setup(nullptr, nullptr, "");
    // Records that a decision was made, so the missing files are not taken for an open question
    // that would start a new BIOS search.
    EXPECT_TRUE(host_state().bios_decided);
    for (const fs::path& dir : {run.project.root(), run.project.temp(), run.project.build_dir()})
        EXPECT_FALSE(fs::exists(dir / "bios.cfg")) << dir;

    // The gap for disc two is written as an empty line, so the third path stays on line three and
    // the position still gives the disc number.
    const char* discs[] = {"/d/one.cue", nullptr, "/d/three.cue"};
    host_persist_setup_discs(nullptr, discs, 3, nullptr);
    EXPECT_EQ(vdz_test::read_file(run.project.root() / "disc.cfg"), "/d/one.cue\n\n/d/three.cue\n");
    EXPECT_EQ(host_state().wizard_disc_count, 3);
    // With no disc named at all the earlier list stays, so an empty form cannot erase it.
    const char* none[] = {"", nullptr};
    host_persist_setup_discs(nullptr, none, 2, nullptr);
    EXPECT_EQ(vdz_test::read_file(run.project.root() / "disc.cfg"), "/d/one.cue\n\n/d/three.cue\n");
}

// The note needs a stamp no older than 21600 seconds, which is six hours: that exact age still
// counts and one second more does not. A stamp in the future, zero, text or nothing at all gives
// no note.
TEST(GeneratorDriver, LoopNoteOnlyForARecentGenerateThatLeftSourcesMissing) {
    struct Case {
        std::string stamp;
        bool note;
    } cases[] = {
        {std::to_string(kNow - 60), true},
        {std::to_string(kNow - 21600), true},
        {std::to_string(kNow - 21601), false},
        {std::to_string(kNow + 5), false},
        {"0", false},
        {"soon", false},
        {"", false},
    };
    for (const Case& c : cases) {
        HostRun run;
        // A dispatch file under another name is what the note should list as evidence. The
        // unrelated short.c must not appear in the list.
        run.project.write("generated/OTHER_123_dispatch.c", "x");
        run.project.write("generated/short.c", "x");
        run.project.write(".vavadadiz_last_generate", c.stamp + "\n");
        run.apply();
        const char* note = host_loop_breaker_note();
        EXPECT_EQ(note != nullptr, c.note) << c.stamp;
        if (note) {
            EXPECT_EQ(std::string(note),
                      "A Generate completed here recently, yet the launcher still cannot find "
                      "generated/SLZX_640.27_dispatch.c and the BIOS backends under vavadadiz/generated/. generated/ "
                      "contains: OTHER_123_dispatch.c. Running Generate again will very likely loop — please report "
                      "this to the port maintainer: the project's boot-EXE names disagree.");
            // The note also replaces the normal help text, so the player sees it in the wizard
            // before pressing Generate again.
            EXPECT_STREQ(run.info.setup_help_text, note);
        }
    }
}

TEST(GeneratorDriver, LoopNoteWhenOnlyTheBiosBackendIsMissing) {
    HostRun run;
    // With the game's own dispatch file in place, the note must blame the BIOS backends alone and
    // add advice about the BIOS image size.
    run.project.add_game_dispatch();
    run.project.write(".vavadadiz_last_generate", std::to_string(kNow - 1) + "\n");
    run.apply();
    const char* note = host_loop_breaker_note();
    ASSERT_NE(note, nullptr);
    std::string text = note;
    EXPECT_EQ(text.find("cannot find the BIOS backends under vavadadiz/generated/. generated/ contains: "
                        "SLZX_640.27_dispatch.c."),
              text.find("cannot find"));
    EXPECT_NE(text.find("it must be exactly 512 KB"), std::string::npos);
}

// The CLI can report the toolchain it used in a result event, and the host has to keep that beyond
// the run.
TEST(GeneratorDriver, ReportedToolchainDirectoryIsRememberedForLaterChecks) {
    HostRun run;
    run.apply();
    const fs::path tc = run.project.temp() / "tc";
    fs::create_directories(tc / "bin");
    run.project.plan(R"({"generate": {"lines": ["{\"event\":\"result\",\"toolchain_bin\":\")" + (tc / "bin").string() +
                     R"(\"}"]}})");
    ASSERT_EQ(generate("d.cue").ok, 1);
    // Two forms of the same place: the host state keeps the bin folder as reported, while the
    // environment variable gets its parent, the toolchain's root.
    EXPECT_EQ(std::string(host_state().reported_toolchain_bin), (tc / "bin").string());
    EXPECT_EQ(std::string(std::getenv("VAVADADIZ_TOOLCHAIN_DIR")), tc.string());
}

TEST(GeneratorDriver, HostilePathsReachTheCliAndHelperByteForByte) {
    // Quotes, command substitutions, spaces and a closing backslash all sit in the project
    // folder's name, so they are part of every path derived from the root.
    const std::string nasty = "my proj \"q\" $(touch pwned) `touch pwned2` 'x' \\";
    HostRun run(nasty);
    run.apply();
    const fs::path root = run.project.root();
    const fs::path disc1 = root / "disc $(touch pwned).cue";
    const fs::path disc2 = root / "disc `touch pwned2` \"2\".cue";
    const fs::path bios = root / "bios $HOME `id` \"b\".bin";
    // The files must exist, since the host checks the BIOS before it starts the CLI.
    for (const fs::path& p : {disc1, disc2, bios}) vdz_test::write_file(p, "x");
    const std::string d1 = disc1.string(), d2 = disc2.string();
    const char* discs[] = {d1.c_str(), d2.c_str()};
    host_persist_setup_discs(nullptr, discs, 2, bios.c_str());

    ASSERT_EQ(generate(d1).ok, 1);
    const std::string cli = (root / "vavadadiz/vavadadiz_cli.py").string();
    const std::string config = (root / "game.toml").string();
    auto gen = run.project.calls("generate");
    ASSERT_EQ(gen.size(), 1u);
    // Exact equality shows that no character was quoted, expanded or lost on the way to the
    // process.
    EXPECT_EQ(gen[0], (Args{cli, "generate", "--project-root", root.string(), "--config", config, "--disc", d1,
                            "--bios", fs::canonical(bios).string(), "--bios-stem", "SCPH1001", "--gen-marker",
                            "SLZX_640.27_dispatch.c", "--json-progress"}));
    // Choosing two discs makes Generate run this helper as well, and it receives the full set in
    // order while the generator gets the first disc.
    auto helper = run.project.calls("update_disc_set");
    ASSERT_EQ(helper.size(), 1u);
    EXPECT_EQ(helper[0], (Args{(root / "vavadadiz/tools/new_project_layout/update_disc_set.py").string(), "--game-toml",
                               config, d1, d2}));
    // If any path had passed through a shell, its touch would have left one of these files.
    for (const auto& e : fs::recursive_directory_iterator(run.project.temp()))
        EXPECT_TRUE(e.path().filename() != "pwned" && e.path().filename() != "pwned2") << e.path();
}

TEST(GeneratorDriver, DiscSetHelperFailureOnlyWarns) {
    HostRun run;
    run.apply();
    const char* discs[] = {"/d/1.cue", "/d/2.cue"};
    // Two discs are needed, as the helper's job is to record a set.
    host_persist_setup_discs(nullptr, discs, 2, nullptr);
    run.project.plan(R"({"update_disc_set": {"exit": 1}})");
    ProgressLog log;
    // Generate still succeeds, because the boot disc is enough to go on. The warning comes at the
    // same 0.03 fraction as the step it follows, so the progress bar does not move back.
    ASSERT_EQ(generate("/d/1.cue", &log).ok, 1);
    EXPECT_TRUE(log.saw("Recording the disc set…", 0.03f));
    EXPECT_TRUE(log.saw("Could not record every disc — continuing with the boot disc.", 0.03f));
}

} // namespace
