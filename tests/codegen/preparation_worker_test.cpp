// The preparation worker: where the capture store goes, which compiler the bundled
// toolchain names, and the background compile command it composes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "codegen/capture/overlay_capture.h"
#include "codegen/loader/autocompile.h"
#include "codegen/loader/overlay_loader.h"
#include "codegen/prepare/preparation_worker.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace psx::prepare;

// Missing parent folders are made first, so a test can name a deep path directly. Binary mode
// keeps line endings as given, which matters for text such as "\r\n". The temporary stream closes
// at the end of its statement, so the bytes are on disk before the caller goes on.
void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Gives each test its own temporary tree with a project root and an executable folder that share
// no ancestor below tmp, so a file found by walking up from one cannot be mistaken for the
// other's.
class PrepareTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Values inherited from the shell that started the tests would otherwise change which
        // store is chosen.
        for (const char* v : kVars) unsetenv(v);
        project = tmp / "project";
        // Eight levels deep, so that even the folder just beyond the upward search still lies
        // inside tmp and can be given a file.
        exe = tmp / "a" / "b" / "c" / "d" / "e" / "f" / "g" / "bin";
        fs::create_directories(project);
        fs::create_directories(exe);
    }
    // The environment and the state behind the three reset functions belong to the process, not to
    // the fixture, so without this a configured command or capture path would carry over into the
    // next test.
    void TearDown() override {
        for (const char* v : kVars) unsetenv(v);
        psx::autocompile_reset_for_tests();
        psx::overlay_capture_reset_for_tests();
        psx::overlay_loader_reset_for_tests();
    }
    // Runs the two steps in order: find the setting from the environment or files, then turn it
    // into a path. "GAME" shows up in the result when a capture root is set, not when a store file
    // is named or the default is used.
    fs::path store() { return choose_capture_store(find_capture_env(project, exe), exe, "GAME"); }

    // SetUp and TearDown clear exactly these names; a test that sets another variable must add it
    // here or the value leaks into later tests.
    static constexpr const char* kVars[] = {"PSX_OVERLAY_CAPTURES",        "PSX_OVERLAY_CAPTURE_ROOT",
                                            "PSX_OVERLAY_AUTOCOMPILE_CMD", "PSX_OVERLAY_AUTOCOMPILE_OFF",
                                            "PSX_OVERLAY_AUTOCOMPILE_CWD", "PSX_OVERLAY_ALLOW_STALE_TOOLCHAIN"};
    vdz_test::TempDir tmp;
    fs::path project, exe;
};

TEST_F(PrepareTest, NothingSetPutsTheStoreBesideTheExecutable) { EXPECT_EQ(store(), exe / "overlay_captures.json"); }

TEST_F(PrepareTest, ProcessEnvironmentResolvesAgainstTheProjectRoot) {
    // A root gains a folder for the game id and the default file name: "roots" becomes
    // project/roots/GAME/overlay_captures.json.
    setenv("PSX_OVERLAY_CAPTURE_ROOT", "roots", 1);
    EXPECT_EQ(store(), project / "roots" / "GAME" / "overlay_captures.json");
    setenv("PSX_OVERLAY_CAPTURES", "caps/../here/s.json", 1); // the store value wins over the root
    EXPECT_EQ(store(), project / "here" / "s.json");
    // An absolute value is taken as it stands, without the project root in front.
    setenv("PSX_OVERLAY_CAPTURES", (tmp / "abs.json").c_str(), 1);
    EXPECT_EQ(store(), tmp / "abs.json");
}

// One row of the table below. An empty text means that file is not written at all, so a row shows
// just the files that matter to it.
struct FileCase {
    const char* name;
    std::string project_file, dot_env, exe_file, ancestor7, ancestor8;
    std::string expect; // relative to tmp
};

TEST_F(PrepareTest, EnvironmentFiles) {
    const FileCase cases[] = {
        {"both keys in one file: the store wins, relative to the file",
         "PSX_OVERLAY_CAPTURE_ROOT=r\n"
         "PSX_OVERLAY_CAPTURES=s.json\n",
         "", "", "", "", "project/s.json"},
        {"the project root's file wins over the executable's", "PSX_OVERLAY_CAPTURES=p.json\n", "",
         "PSX_OVERLAY_CAPTURES=e.json\n", "", "", "project/p.json"},
        {".env in the project root", "", "# comment\n  PSX_OVERLAY_CAPTURE_ROOT = roots  \n", "", "", "",
         "project/roots/GAME/overlay_captures.json"},
        {"beside the executable", "", "", "PSX_OVERLAY_CAPTURES=e.json\n", "", "", "a/b/c/d/e/f/g/bin/e.json"},
        {"seven folders above the executable", "", "", "", "PSX_OVERLAY_CAPTURES=up.json\n", "", "a/up.json"},
        {"eight folders above is too far", "", "", "", "", "PSX_OVERLAY_CAPTURES=far.json\n",
         "a/b/c/d/e/f/g/bin/overlay_captures.json"},
        {"double quotes", "PSX_OVERLAY_CAPTURES=\"q d.json\"\n", "", "", "", "", "project/q d.json"},
        {"single quotes", "PSX_OVERLAY_CAPTURES='q s.json'\n", "", "", "", "", "project/q s.json"},
        {"an opening quote only", "PSX_OVERLAY_CAPTURES=\"open.json\n", "", "", "", "", "project/\"open.json"},
        {"two different quotes", "PSX_OVERLAY_CAPTURES=\"mixed.json'\n", "", "", "", "", "project/\"mixed.json'"},
        {"later lines override", "PSX_OVERLAY_CAPTURES=one.json\nnot a pair\nPSX_OVERLAY_CAPTURES=two.json\n", "", "",
         "", "", "project/two.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The order here pairs with the fields of FileCase by index, so the two must change
        // together.
        const fs::path files[] = {project / ".vavadadiz.env", project / ".env", exe / ".vavadadiz.env",
                                  tmp / "a" / ".vavadadiz.env", tmp / ".vavadadiz.env"};
        // Drops what the previous row wrote; otherwise a leftover project file would win over the
        // file the next row is about. Removing a file that does not exist is not an error.
        for (const auto& f : files) fs::remove(f);
        if (!c.project_file.empty()) write(files[0], c.project_file);
        if (!c.dot_env.empty()) write(files[1], c.dot_env);
        if (!c.exe_file.empty()) write(files[2], c.exe_file);
        // bin is the first folder; a is the seventh above it, tmp the eighth.
        if (!c.ancestor7.empty()) write(files[3], c.ancestor7);
        if (!c.ancestor8.empty()) write(files[4], c.ancestor8);
        EXPECT_EQ(store(), (tmp / c.expect).lexically_normal());
    }
}

// The plain .env name counts in the project root, as the table above shows, but not here, so the
// default store is expected.
TEST_F(PrepareTest, ADotEnvBesideTheExecutableIsNotRead) {
    write(exe / ".env", "PSX_OVERLAY_CAPTURES=no.json\n");
    EXPECT_EQ(store(), exe / "overlay_captures.json");
}

TEST_F(PrepareTest, AnUncreatableStoreFolderFallsBackBesideTheExecutable) {
    // A regular file stands where the store path needs a folder, so creating project/file/sub must
    // fail whatever rights the test runs with.
    write(project / "file", "x");
    setenv("PSX_OVERLAY_CAPTURES", "file/sub/s.json", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(store(), exe / "overlay_captures.json");
    // rfind with position 0 tests for a prefix: it gives 0 on a match at the start and npos
    // otherwise. The error text after the last colon is left unchecked.
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind(
                  "vavadadiz: cannot create overlay capture store " + (project / "file" / "sub").string() + ": ", 0),
              0u);
}

// A relative line is resolved against the toolchain folder and normalised. An empty line, or an
// absolute path that does not exist, gives an empty path, while a missing relative one throws,
// because it names a part of the bundle itself.
TEST_F(PrepareTest, CompilerLine) {
    const fs::path T = tmp / "tc";
    fs::create_directories(T / "bin");
    write(T / "bin" / "cc", "");
    EXPECT_EQ(resolve_overlay_compiler_path(T, "bin/../bin/cc"), T / "bin" / "cc");
    EXPECT_EQ(resolve_overlay_compiler_path(T, (tmp / "none" / "cc").string()), fs::path());
    EXPECT_EQ(resolve_overlay_compiler_path(T, ""), fs::path());
    try {
        resolve_overlay_compiler_path(T, "bin/missing-cc");
        // Without this, a call that returned normally would skip the catch block and the test
        // would pass unnoticed.
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "bundled overlay compiler is missing: " + (T / "bin/missing-cc").string());
    }
}

TEST_F(PrepareTest, SharedCompilerStoreChecks) {
    const fs::path T = tmp / "tc";
    const std::string digest(64, 'a');
    // The folder name carries the digest, and the marker file in the toolchain has to repeat it
    // for the compiler to be accepted.
    const fs::path clang = tmp / ("overlay-clang-" + digest) / "bin" / "clang";
    write(clang, "");
    // Rewrites the marker on each call, then folds both outcomes into one string: the exception's
    // text, or "accepted" when nothing was thrown.
    const auto message = [&](const std::string& marker, const std::string& line) {
        write(T / "compiler-store.sha256", marker);
        try {
            resolve_overlay_compiler_path(T, line);
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    const std::string tail = "; re-run the Toolcrate with --repair-shared-toolchain, or rebuild as portable";
    const std::string head = "shared overlay compiler unavailable or corrupt: ";
    EXPECT_EQ(message(digest + "\n", clang.string()), "accepted");
    // The same digest without its final newline is refused, and the message names the marker file.
    // The next case keeps the length at 64 but ends in "g", which is not a hex digit.
    EXPECT_EQ(message(digest, clang.string()), head + (T / "compiler-store.sha256").string() + tail);
    EXPECT_EQ(message(std::string(63, 'a') + "g\n", clang.string()),
              head + (T / "compiler-store.sha256").string() + tail);
    // With a marker present the compiler line must not be relative; the message then blames
    // compiler.txt, though this test never writes that file.
    EXPECT_EQ(message(digest + "\n", "bin/clang"), head + (T / "compiler.txt").string() + tail);
    // A well-formed marker that disagrees with the folder name is reported against the store
    // folder, two levels above the compiler.
    EXPECT_EQ(message(std::string(64, 'b') + "\n", clang.string()),
              head + clang.parent_path().parent_path().string() + tail);
}

// The composed command, run as it will be: a stand-in python prints the words it got.
TEST_F(PrepareTest, TheComposedCommandReachesTheProgramAsExactlyItsWords) {
    const fs::path T = tmp / "tool chain";
    const fs::path py = T / "python" / "bin" / "python3";
    // Prints its own path and then each argument on a line of its own, so a word that was split or
    // altered on the way shows up as different lines.
    write(py, "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done\n");
    fs::permissions(py, fs::perms::owner_all);
    // Spaces, both kinds of quote and a command substitution in one path. If a shell expanded it,
    // touch would leave a file named pwned in the working folder.
    const std::string hostile = (tmp / "it's a \"store\" $(touch pwned)" / "caps.json").string();
    AutocompilePaths p{
        py, T, hostile, T / "vavadadiz-game", tmp / "cache", tmp / "cc`x`", T / "tcc" / "tcc", std::nullopt, false};
    const std::vector<std::string> cmd = compose_autocompile_command(p, "gcc");
    // Fixes where a stray pwned file would land. The check in T further down covers a command that
    // changes to the toolchain folder first.
    vdz_test::ScopedCwd cwd(tmp.path());
    const auto r = vdz_test::run_child(cmd);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const std::vector<std::string> words = {py.string(),
                                            (T / "compile_overlays.py").string(),
                                            "--captures",
                                            hostile,
                                            "--game-toml",
                                            "game.toml",
                                            "--ravedailer",
                                            (T / "vavadadiz-game").string(),
                                            "--runtime-include",
                                            (T / "include").string(),
                                            "--project-root",
                                            T.string(),
                                            "--out-dir",
                                            (tmp / "cache").string(),
                                            "--compiler",
                                            "gcc",
                                            "--gcc",
                                            (tmp / "cc`x`").string()};
    std::string expect;
    for (const auto& w : words) expect += w + "\n";
    EXPECT_EQ(r.out, expect);
    EXPECT_FALSE(fs::exists(tmp / "pwned"));
    EXPECT_FALSE(fs::exists(T / "pwned"));
    const std::vector<std::string> tcc = compose_autocompile_command(p, "tcc");
    EXPECT_EQ(std::vector<std::string>(tcc.end() - 4, tcc.end()),
              (std::vector<std::string>{"--compiler", "tcc", "--tcc", (T / "tcc" / "tcc").string()}));
    // With no compiler path the command ends at the tier name, and the --gcc option is left out
    // instead of being passed an empty word.
    p.compiler.clear();
    const std::vector<std::string> gcc = compose_autocompile_command(p, "gcc");
    EXPECT_EQ(std::vector<std::string>(gcc.end() - 2, gcc.end()), (std::vector<std::string>{"--compiler", "gcc"}));
}

// A staged toolchain beside a fake executable, and one whole worker run.
class WorkerRun : public PrepareTest {
  protected:
    // Must run before run(), since it fills T and the worker's inputs. The header repeats the
    // loader's own hash, which makes the toolchain count as current; passing false leaves the
    // header to the test.
    void stage(bool with_hash_header) {
        T = exe / "overlay_toolchain";
        write(T / "python" / "bin" / "python3", "");
        if (with_hash_header) {
            char h[96];
            std::snprintf(h, sizeof h, "#define PSX_OVERLAY_CODEGEN_HASH 0x%08xu\n", overlay_loader_codegen_hash());
            write(T / "include" / "overlay_codegen_hash.h", h);
        }
        // No such file is created; its parent folder is what leads the worker to overlay_toolchain
        // and to the default store.
        in.program_path = (exe / "vavadadiz").string();
        in.project_root = project;
        in.game_id = "GAME";
    }
    // A test that calls this twice resets the autocompile and loader state in between, because
    // TearDown comes too late to separate the two runs.
    std::string run() {
        testing::internal::CaptureStdout();
        overlay_prepare_worker(in);
        return testing::internal::GetCapturedStdout();
    }
    fs::path T;
    OverlayWorkerInputs in;
};

TEST_F(WorkerRun, BundledToolchainComposesTheCommand) {
    stage(true);
    // One entry here and two in the next test cover the singular and plural wording of the
    // message.
    in.native_block_list = {0x80100000u};
    const std::string out = run();
    EXPECT_NE(out.find("vavadadiz: additive overlay capture store = " + (exe / "overlay_captures.json").string() +
                       " (+ .d history)\n"),
              std::string::npos);
    EXPECT_NE(out.find("vavadadiz: overlay native blocklist seeded with 1 entry\n"), std::string::npos);
    EXPECT_NE(out.find("vavadadiz: gcc tier using bundled toolchain (" + T.string() + ") with "), std::string::npos);
    EXPECT_NE(out.find("vavadadiz: overlay autocompile enabled ("), std::string::npos) << out;
    EXPECT_TRUE(autocompile_configured());
    EXPECT_STREQ(overlay_capture_path(), (exe / "overlay_captures.json").c_str());
}

TEST_F(WorkerRun, StaleToolchainComposesNothing) {
    stage(false);
    // A hash that does not match the loader's marks the toolchain as stale, so no command is
    // configured although python is in place.
    write(T / "include" / "overlay_codegen_hash.h", "#define PSX_OVERLAY_CODEGEN_HASH 0x1\n");
    in.native_block_list = {1, 2};
    const std::string out = run();
    EXPECT_NE(out.find("seeded with 2 entries\n"), std::string::npos);
    EXPECT_EQ(out.find("autocompile enabled"), std::string::npos) << out;
    EXPECT_FALSE(autocompile_configured());
    psx::autocompile_reset_for_tests();
    psx::overlay_loader_reset_for_tests();
    // "0" counts as not allowed, so merely setting the variable is not enough; "yes" below lets
    // the stale toolchain through.
    setenv("PSX_OVERLAY_ALLOW_STALE_TOOLCHAIN", "0", 1);
    EXPECT_EQ(run().find("autocompile enabled"), std::string::npos);
    psx::autocompile_reset_for_tests();
    psx::overlay_loader_reset_for_tests();
    setenv("PSX_OVERLAY_ALLOW_STALE_TOOLCHAIN", "yes", 1);
    EXPECT_NE(run().find("autocompile enabled"), std::string::npos);
}

TEST_F(WorkerRun, EnvironmentOverridesAndSwitchesOff) {
    stage(true);
    setenv("PSX_OVERLAY_AUTOCOMPILE_CMD", "echo hi", 1);
    setenv("PSX_OVERLAY_AUTOCOMPILE_OFF", "0", 1);
    std::string out = run();
    EXPECT_NE(out.find("vavadadiz: overlay autocompile command overridden by environment\n"), std::string::npos);
    EXPECT_TRUE(autocompile_configured());
    psx::autocompile_reset_for_tests();
    psx::overlay_loader_reset_for_tests();
    // The command override is still set from above, so this shows that switching off wins over it,
    // while the earlier "0" left autocompile on.
    setenv("PSX_OVERLAY_AUTOCOMPILE_OFF", "1", 1);
    out = run();
    EXPECT_NE(out.find("vavadadiz: overlay autocompile disabled by environment\n"), std::string::npos);
    EXPECT_FALSE(autocompile_configured());
}

TEST_F(WorkerRun, ARelativeCompilerLineToAMissingFileStopsTheWorker) {
    stage(true);
    // The trailing space and "\r\n" are trimmed before the path is resolved, as the expected
    // message ends in plain clang/bin/cc.
    write(T / "compiler.txt", "clang/bin/cc \r\n");
    testing::internal::CaptureStdout();
    OverlayWorkerThread worker;
    worker.start(in);
    const std::exception_ptr failure = worker.join(); // the thread keeps it for start-up
    // Capture ends before the assertion, which would return from the test on failure and leave
    // stdout captured for the next one.
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "bundled overlay compiler is missing: " + (T / "clang/bin/cc").string());
    }
    // A second join still reports the failure: reading it once does not clear it.
    EXPECT_FALSE(worker.join() == nullptr);
    // What was configured before the failure stays.
    EXPECT_STREQ(overlay_capture_path(), (exe / "overlay_captures.json").c_str());
}

TEST_F(WorkerRun, AFinishedWorkerLeavesNoFailure) {
    stage(true);
    testing::internal::CaptureStdout();
    OverlayWorkerThread worker;
    worker.start(in);
    // A null exception pointer converts to false, which is how a run without failure is told
    // apart.
    EXPECT_FALSE(worker.join());
    testing::internal::GetCapturedStdout();
}

} // namespace
