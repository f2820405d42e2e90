// The hand-over to the built product, the self-check and diagnostics switches, the side
// files synced into the product's folder and the relaunch, run in child processes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/host/host_handover.h"
#include "driver_fixture.h"
#include "support/child_process.h"

namespace {

using namespace host_test;
using Args = std::vector<std::string>;
using vdz_test::ChildResult;

// The setup host under test, which run_host starts by default as a child process. The tests judge
// a hand-over from outside: by the files the started product leaves beside itself, and by the
// host's own output when it carries on instead.
const std::string kHost = VDZ_SETUP_HOST;
// A project folder name with spaces, quotes, command substitutions and a trailing backslash. If a
// path holding it went through a shell, the touch commands would leave files named pwned or
// pwned2.
const std::string kNasty = "my proj \"q\" $(touch pwned) `touch pwned2` 'x' \\";

// Clears what the machine's own environment could bring into a child.
void scrub(ScopedEnv& env) {
    for (const char* var : {"VAVADADIZ_NO_FORWARD", "PSX_NO_LAUNCHER", "PSX_HEADLESS", "VAVADADIZ_DIAGNOSTIC",
                            "RIVU_VIZED_OZURI_OSTREL_FORCE_SETUP", "RIVU_VIZED_OZURI_OSTREL_BUILD_DIR", "APPIMAGE",
                            "PYTHON", "BRAMCOR_PYTHON"})
        env.unset(var);
}

// Puts the project's own child environment first and the caller's entries after it, so a test can
// add variables for one run without changing its own process.
ChildResult run_host(const HostProject& p, const Args& args, const Args& env = {}, const std::string& exe = kHost) {
    Args argv{exe};
    argv.insert(argv.end(), args.begin(), args.end());
    Args e = p.child_env();
    e.insert(e.end(), env.begin(), env.end());
    return vdz_test::run_child(argv, e);
}

// The file is evidence of a start at some time, not of the latest run. A test that starts the same
// product twice has to delete it in between.
bool forwarded(const fs::path& product) { return fs::exists(product.parent_path() / "product_argv"); }

// Arguments are separated by NUL, the one byte an argument cannot contain, so "a b" comes back as
// one argument and not two.
Args product_args(const fs::path& product) { return read_nul_separated(product.parent_path() / "product_argv"); }

// Keys of a JSON object in order, read by Python's own parser.
std::string json_keys(const fs::path& tmp, const std::string& json) {
    // Yields two lines, the keys joined by commas and then the decoded project_root, so the check
    // covers the escaping of quotes and backslashes in the path too. If the parser rejects the
    // text, its message is returned and shows up in the failed comparison.
    vdz_test::write_file(tmp / "report.json", json);
    auto r = vdz_test::run_child({python3_path(), "-c",
                                  "import json,sys; d=json.load(open(sys.argv[1])); print(','.join(d)); "
                                  "print(d['project_root'])",
                                  (tmp / "report.json").string()});
    return r.exit_status == 0 ? r.out : "invalid JSON: " + r.err;
}

// The order counts: Python keeps the keys as they stand in the object, and the joined list is
// compared as one string.
const char* const kSelfCheckKeys =
    "display_name,project_root,expected_bios_stem,expected_bios_id,expected_bios_crc32,game_dispatch,"
    "game_dispatch_present,bios_backends_present,sources_missing,diagnostic_dir,diagnostic_build_present,"
    "diagnostic_marker,diagnostic_mode_requested,overlay_cache_configured,toolchain_ready,toolchain_note";

TEST(Handover, SelfCheckReportsAndExitsByWhatIsMissing) {
    ScopedEnv env;
    scrub(env);
    HostProject p(kNasty);
    // The key appears twice, the second time indented and with a tab before the equals sign. The
    // report has to say true, so that second line must be recognised and must win.
    p.write("game.toml", "[runtime]\noverlay_cache = false\n  overlay_cache\t= true\n");
    for (const std::string& exe : {kHost, std::string(VDZ_MAIN_EXE)}) {
        ChildResult r = run_host(p, {"--setup-selfcheck"}, {}, exe);
        // The exit status tells the cases apart: 2 for a project with generated sources missing, 0
        // when they are present, and 1 when no project is found.
        EXPECT_EQ(r.exit_status, 2) << exe;
        EXPECT_EQ(json_keys(p.temp(), r.out), std::string(kSelfCheckKeys) + "\n" + p.root().string() + "\n");
        EXPECT_NE(r.out.find("  \"display_name\": \"rivu-vized-ozuri-\",\n"), std::string::npos);
        EXPECT_NE(r.out.find("  \"expected_bios_crc32\": \"0x37157331\",\n"), std::string::npos);
        EXPECT_NE(r.out.find("  \"game_dispatch\": \"generated/SLZX_640.27_dispatch.c\",\n"), std::string::npos);
        EXPECT_NE(r.out.find("  \"sources_missing\": true,\n"), std::string::npos);
        EXPECT_NE(r.out.find("  \"overlay_cache_configured\": true,\n"), std::string::npos);
    }

    // The dispatch file alone is not enough; the status stays 2 until a BIOS backend is there as
    // well.
    p.add_game_dispatch();
    EXPECT_EQ(run_host(p, {"--setup-selfcheck"}).exit_status, 2); // still no BIOS backend
    p.add_bios_backend();
    ChildResult r = run_host(p, {"--setup-selfcheck", "--diagnostic"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_NE(r.out.find("  \"game_dispatch_present\": true,\n"), std::string::npos);
    EXPECT_NE(r.out.find("  \"bios_backends_present\": true,\n"), std::string::npos);
    EXPECT_NE(r.out.find("  \"diagnostic_mode_requested\": true,\n"), std::string::npos);
    // The self-check wins over diagnostics collection.
    r = run_host(p, {"--collect-diagnostics", "--setup-selfcheck"});
    EXPECT_EQ(r.exit_status, 0);
    // Output that opens with a brace is the JSON report, and the empty call list below shows that
    // the diagnostics command was not run.
    EXPECT_EQ(r.out.rfind("{\n", 0), 0u);
    EXPECT_TRUE(p.calls("diagnostics").empty());
}

TEST(Handover, SelfCheckWithoutAProject) {
    ScopedEnv env;
    scrub(env);
    vdz_test::TempDir empty;
    // The working directory and the root variable both lead to the empty folder, so neither can
    // supply a project.
    vdz_test::ScopedCwd cwd(empty.path());
    env.set(kRootVar, empty.path().string());
    ChildResult r = vdz_test::run_child({kHost, "--setup-selfcheck"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "{\"error\": \"project root not found\"}\n");
}

TEST(Handover, CollectDiagnosticsPassesTheRootUntouched) {
    ScopedEnv env;
    scrub(env);
    HostProject p(kNasty);
    // A relative touch run by a shell would land in the working directory, so it is set to the
    // folder that the recursive search below covers.
    vdz_test::ScopedCwd cwd(p.temp());
    ChildResult r = run_host(p, {"--collect-diagnostics"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    auto calls = p.calls("diagnostics");
    ASSERT_EQ(calls.size(), 1u);
    // The root must arrive as a single argument, byte for byte, despite its spaces and quotes.
    EXPECT_EQ(calls[0], (Args{(p.root() / "vavadadiz/vavadadiz_cli.py").string(), "diagnostics", "--project-root",
                              p.root().string()}));
    for (const auto& e : fs::recursive_directory_iterator(p.temp()))
        EXPECT_TRUE(e.path().filename() != "pwned" && e.path().filename() != "pwned2") << e.path();

    // The command's own status is not passed on: its 5 becomes a plain 1.
    p.plan(R"({"diagnostics": {"exit": 5}})");
    EXPECT_EQ(run_host(p, {"--collect-diagnostics"}).exit_status, 1);

    // An empty BRAMCOR_PYTHON and a PATH holding only an empty folder leave no interpreter to
    // find, which brings out the message instead of a call.
    FakeTools empty_path(p.temp() / "nothing");
    r = run_host(p, {"--collect-diagnostics"}, {"BRAMCOR_PYTHON=", "PATH=" + empty_path.dir().string()});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err,
              "vavadadiz-codegen: no usable Python; install Python 3 or the portable toolchain, then rerun "
              "--collect-diagnostics\n");
}

// `args` and `env` go to the host, and `product_args` is what the product must then receive. That
// last field is compared only when `forwards` is true, so the other rows leave it empty.
struct ForwardCase {
    const char* name;
    Args args;
    Args env;
    bool forwards;
    Args product_args;
};

TEST(Handover, ForwardsToTheBuiltProductWithTheRightArguments) {
    // An empty or "0" VAVADADIZ_NO_FORWARD counts as off. The host appends --launcher unless the
    // arguments or the environment already settle the mode. An empty PSX_NO_LAUNCHER still counts
    // as set, while PSX_HEADLESS=0 does not count. A --replay with no file after it does not
    // settle the mode, so it becomes --replay --launcher.
    const ForwardCase cases[] = {
        {"plain", {}, {}, true, {"--launcher"}},
        {"NO_FORWARD=0 still forwards", {}, {"VAVADADIZ_NO_FORWARD=0"}, true, {"--launcher"}},
        {"empty NO_FORWARD", {}, {"VAVADADIZ_NO_FORWARD="}, true, {"--launcher"}},
        {"NO_FORWARD=1", {}, {"VAVADADIZ_NO_FORWARD=1"}, false, {}},
        {"NO_FORWARD=yes", {}, {"VAVADADIZ_NO_FORWARD=yes"}, false, {}},
        {"forced setup", {}, {"RIVU_VIZED_OZURI_OSTREL_FORCE_SETUP=1"}, false, {}},
        {"own arguments", {"--game", "a b", "--no-launcher"}, {}, true, {"--game", "a b", "--no-launcher"}},
        {"headless", {"--headless"}, {}, true, {"--headless"}},
        {"launcher already", {"--launcher"}, {}, true, {"--launcher"}},
        {"replay", {"--replay", "x.zuridi"}, {}, true, {"--replay", "x.zuridi"}},
        {"replay without a file", {"--replay"}, {}, true, {"--replay", "--launcher"}},
        {"PSX_NO_LAUNCHER empty", {}, {"PSX_NO_LAUNCHER="}, true, {}},
        {"PSX_HEADLESS=1", {}, {"PSX_HEADLESS=1"}, true, {}},
        {"PSX_HEADLESS=0", {}, {"PSX_HEADLESS=0"}, true, {"--launcher"}},
    };
    for (const ForwardCase& c : cases) {
        ScopedEnv env;
        scrub(env);
        // A new project for each row, so that a product_argv left by one row cannot pass for a
        // hand-over in the next.
        HostProject p;
        p.add_sources();
        fs::path product = p.add_product();
        ChildResult r = run_host(p, c.args, c.env);
        EXPECT_EQ(forwarded(product), c.forwards) << c.name << ": " << r.err;
        // Exactly one outcome is allowed: either the product starts or the host reports that it
        // continued, never both and never neither.
        EXPECT_EQ(r.out.find("setup host continued") != std::string::npos, !c.forwards) << c.name;
        if (c.forwards) {
            EXPECT_EQ(product_args(product), c.product_args) << c.name;
            // The product runs in the project root and not in its own build folder.
            EXPECT_EQ(vdz_test::read_file(product.parent_path() / "product_cwd"), p.root().string() + "\n") << c.name;
            EXPECT_NE(r.err.find("vavadadiz-codegen: setup host forwarding to product build:\n  " + product.string()),
                      std::string::npos)
                << c.name;
        }
    }
}

// Each half leaves out one condition: the first project has a product but no sources, the second
// has sources but no product. Either way the host carries on itself.
TEST(Handover, NothingStartsWithoutSourcesOrProduct) {
    ScopedEnv env;
    scrub(env);
    HostProject p;
    fs::path product = p.add_product();
    ChildResult r = run_host(p, {});
    EXPECT_FALSE(forwarded(product)); // sources missing
    EXPECT_NE(r.out.find("setup host continued"), std::string::npos);

    HostProject q;
    q.add_sources();
    r = run_host(q, {});
    EXPECT_NE(r.out.find("setup host continued"), std::string::npos);
    EXPECT_EQ(r.exit_status, 0);
}

TEST(Handover, TheProductStartedItselfNeverForwards) {
    ScopedEnv env;
    scrub(env);
    HostProject p;
    p.add_sources();
    fs::create_directories(p.build_dir());
    // The host binary itself is placed at the product's path. It must notice that the product it
    // would start is the running program, or it would hand over to itself again and again.
    fs::copy_file(kHost, p.product());
    ChildResult r = run_host(p, {}, {}, p.product().string());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_NE(r.out.find("setup host continued"), std::string::npos);
    EXPECT_EQ(r.err.find("forwarding"), std::string::npos);
}

TEST(Handover, NameFileChoosesTheProduct) {
    ScopedEnv env;
    scrub(env);
    HostProject p;
    p.add_sources();
    // Only the first line names the product. Its trailing space, tab and carriage return are
    // dropped and the inner space is kept, which gives "Custom Name".
    p.write("build-release/vavadadiz_exe_name-psx-runtime.txt", "Custom Name \t\r\nsecond line\n");
    // The default product is created only to borrow its contents and is then removed, so a start
    // can come only from the custom name.
    write_executable(p.build_dir() / "Custom Name", vdz_test::read_file(p.add_product()));
    fs::remove(p.product());
    ChildResult r = run_host(p, {"--x"});
    EXPECT_EQ(product_args(p.build_dir() / "Custom Name"), (Args{"--x", "--launcher"})) << r.err;

    HostProject q;
    q.add_sources();
    // A name that is blank after trimming counts as no name, and the default product is used.
    q.write("build-release/vavadadiz_exe_name-psx-runtime.txt", " \t\n");
    fs::path product = q.add_product();
    run_host(q, {});
    EXPECT_TRUE(forwarded(product));

    HostProject missing;
    missing.add_sources();
    missing.add_product();
    // A name that points to nothing does not fall back to the default product, although that one
    // exists here; the host continues instead.
    missing.write("build-release/vavadadiz_exe_name-psx-runtime.txt", "Not_Built\n");
    r = run_host(missing, {});
    EXPECT_NE(r.out.find("setup host continued"), std::string::npos);
}

TEST(Handover, DiagnosticProductIsBuiltOnDemandAndNeverSeesTheSwitch) {
    ScopedEnv env;
    scrub(env);
    HostProject p;
    p.add_sources();
    fs::path product = p.add_product();
    FakeTools tools(p.temp() / "fakebin");
    tools.add_standard_set();
    // The diagnostic folder starts without a product, so the one that gets forwarded to must come
    // from this planned rebuild.
    p.plan(R"({"rebuild": {"make_product": true}})");
    ChildResult r = run_host(p, {"--diagnostic", "--x"}, {"PATH=" + tools.dir().string()});
    const fs::path diag = p.root() / "build-diagnostic" / kProductName;
    ASSERT_TRUE(forwarded(diag)) << r.err;
    // --diagnostic is meant for the host and is taken out, while the unknown --x is passed on and
    // --launcher is appended as usual.
    EXPECT_EQ(product_args(diag), (Args{"--x", "--launcher"}));
    auto calls = p.calls("rebuild");
    ASSERT_EQ(calls.size(), 1u);
    // Only the last four arguments are compared, which leaves the start of the rebuild command
    // free to change.
    Args tail(calls[0].end() - 4, calls[0].end());
    EXPECT_EQ(tail, (Args{"--diagnostic-only", "--diagnostic-dir", (p.root() / "build-diagnostic").string(),
                          "--json-progress"}));

    // Once built, it is used directly.
    fs::remove(diag.parent_path() / "product_argv");
    r = run_host(p, {"--diagnostic"}, {"PATH=" + tools.dir().string()});
    EXPECT_EQ(product_args(diag), (Args{"--launcher"}));
    // The count still includes the first build, so 1 means the second run did not rebuild.
    EXPECT_EQ(p.calls("rebuild").size(), 1u);

    // A failed diagnostic build falls back to the normal product.
    HostProject q;
    q.add_sources();
    fs::path normal = q.add_product();
    // The planned output line and exit status both have to turn up in the warning, so the user can
    // see why the normal build was started.
    q.plan(R"({"rebuild": {"lines": ["link FAILED"], "exit": 2}})");
    r = run_host(q, {"--diagnostic"}, {"PATH=" + tools.dir().string()});
    EXPECT_EQ(product_args(normal), (Args{"--launcher"}));
    EXPECT_NE(r.err.find("vavadadiz-codegen: diagnostic build failed (vavadadiz rebuild failed (exit 2): link FAILED); "
                         "starting the normal build."),
              std::string::npos)
        << r.err;
}

TEST(Handover, ProductSideFilesFollowTheProject) {
    // Null and "" differ here: null creates no file, while "" creates an empty one. The first line
    // of the product's file decides. "\r\n/old.cue\n" therefore counts as empty, although a path
    // follows, and is replaced. What is copied loses trailing blanks but keeps leading ones: "
    // /p.cue \t\n\n" becomes "  /p.cue\n".
    struct Case {
        const char* name;
        const char* project_disc; // null: no project disc.cfg
        const char* product_disc; // null: no product disc.cfg
        const char* expected;     // null: no product disc.cfg afterwards
    } cases[] = {
        {"product has a path", "/project.cue\n", "/mine.cue\n", "/mine.cue\n"},
        {"product empty", "/project.cue\n", "", "/project.cue\n"},
        {"product starts with an empty line", "/project.cue\n", "\r\n/old.cue\n", "/project.cue\n"},
        {"product missing", "  /p.cue \t\n\n", nullptr, "  /p.cue\n"},
        {"project blank", " \n\n", nullptr, nullptr},
        {"project missing", nullptr, "", ""},
    };
    for (const Case& c : cases) {
        HostRun run;
        run.apply();
        fs::create_directories(run.project.build_dir());
        if (c.project_disc) run.project.write("disc.cfg", c.project_disc);
        const fs::path dst = run.project.build_dir() / "disc.cfg";
        if (c.product_disc) vdz_test::write_file(dst, c.product_disc);
        // Called directly in the test process. The product itself need not exist, since its path
        // only tells where disc.cfg belongs.
        codegen_host::sync_project_disc_cfg_to_product(run.project.product().c_str());
        EXPECT_EQ(fs::exists(dst), c.expected != nullptr) << c.name;
        if (c.expected) {
            EXPECT_EQ(vdz_test::read_file(dst), c.expected) << c.name;
        }
    }
}

TEST(Handover, OversizedProjectDiscListIsNotCutIntoTheProduct) {
    HostRun run;
    run.apply();
    fs::create_directories(run.project.build_dir());
    std::string list;
    while (list.size() <= 8239) list += "/games/a-long-folder-name/disc-image-file-name.cue\n";
    // The list ends up as 162 lines of 51 bytes, 8262 in all, the first whole line past 8239.
    run.project.write("disc.cfg", list);
    codegen_host::sync_project_disc_cfg_to_product(run.project.product().c_str());
    // Nothing may be written at all: a list cut in the middle would end in a broken path that
    // looks like a real entry.
    EXPECT_FALSE(fs::exists(run.project.build_dir() / "disc.cfg"));
}

TEST(Handover, ProductSettingsAreNeverReplaced) {
    HostRun run;
    run.apply();
    fs::create_directories(run.project.build_dir());
    const fs::path dst = run.project.build_dir() / "settings.toml";
    // Large enough to show that the settings are copied whole, with no cut like the one the disc
    // list has to avoid.
    std::string settings(40000, 's');
    run.project.write("settings.toml", settings);
    codegen_host::sync_project_settings_to_product(run.project.product().c_str());
    EXPECT_EQ(vdz_test::read_file(dst), settings);
    // No temporary file may stay beside the finished copy.
    EXPECT_FALSE(fs::exists(run.project.build_dir() / "settings.toml.setup.tmp"));

    // Once the product has settings they stay, even when the project's change later. This is
    // stricter than disc.cfg, where an empty product file is filled in.
    run.project.write("settings.toml", "changed = true\n");
    codegen_host::sync_project_settings_to_product(run.project.product().c_str());
    EXPECT_EQ(vdz_test::read_file(dst), settings);
}

TEST(Handover, ForwardSyncsSideFilesIntoTheProductFolder) {
    ScopedEnv env;
    scrub(env);
    HostProject p;
    p.add_sources();
    fs::path product = p.add_product();
    p.write("disc.cfg", "/project/disc.cue\n");
    p.write("settings.toml", "[video]\n");
    // An empty disc.cfg is filled from the project and the absent settings.toml is created, so one
    // hand-over covers both kinds of sync.
    vdz_test::write_file(product.parent_path() / "disc.cfg", "");
    run_host(p, {});
    ASSERT_TRUE(forwarded(product));
    EXPECT_EQ(vdz_test::read_file(product.parent_path() / "disc.cfg"), "/project/disc.cue\n");
    EXPECT_EQ(vdz_test::read_file(product.parent_path() / "settings.toml"), "[video]\n");
}

TEST(Handover, RelaunchWritesTheDiscAndBiosAndStartsTheLauncher) {
    ScopedEnv env;
    scrub(env);
    HostProject p;
    vdz_test::ScopedCwd cwd(p.temp());
    fs::create_directories(p.build_dir());
    const fs::path relauncher = p.temp() / "relaunch" / "setup-host";
    // The recording product is copied to another path and the original removed, so only the path
    // given to the relaunch can leave a product_argv.
    write_executable(relauncher, vdz_test::read_file(p.add_product()));
    fs::remove(p.product());
    p.write("bios.bin", "b");
    // A path relative to the project. The relaunch has to turn it into an absolute one, because
    // the copy in the build folder would otherwise point to the wrong place.
    p.write("bios.cfg", "bios.bin\n");
    const std::string disc = "/games/disc $(touch pwned).cue";

    ChildResult r = run_host(p, {"--relaunch-test", relauncher.string(), disc});
    EXPECT_EQ(product_args(relauncher), (Args{"--launcher"})) << r.err;
    EXPECT_EQ(vdz_test::read_file(relauncher.parent_path() / "product_cwd"), p.root().string() + "\n");
    EXPECT_NE(r.err.find("vavadadiz-codegen: relaunching " + relauncher.string()), std::string::npos);
    // The build folder, the working directory and the project root each get the disc, with its
    // $(...) written as plain text.
    for (const fs::path& dir : {p.build_dir(), p.temp(), p.root()})
        EXPECT_EQ(vdz_test::read_file(dir / "disc.cfg"), disc + "\n") << dir;
    // Canonical, because the temporary folder may itself be reached through a symbolic link.
    const std::string bios = fs::canonical(p.root() / "bios.bin").string();
    EXPECT_EQ(vdz_test::read_file(p.build_dir() / "bios.cfg"), bios + "\n");
    EXPECT_EQ(vdz_test::read_file(p.root() / "bios.cfg"), bios + "\n");
    EXPECT_FALSE(fs::exists(p.temp() / "pwned"));

    // With an empty path there is nothing to start, so the run has to end with status 1 and a
    // message.
    r = run_host(p, {"--relaunch-test", "", disc});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("vavadadiz-codegen: relaunch requested but no path\n"), std::string::npos);
}

} // namespace
