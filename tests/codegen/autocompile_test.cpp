// The background compile's child protocol, driven with small shell commands; time is the
// test's own clock, and each run is collected by joining its watcher.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "capture_test_support.h"

namespace {

using capture_test::slurp;

// The clock in milliseconds that the backoff is measured against. It moves only when a test moves
// it, so no test waits for real time.
uint64_t g_now = 1000;
uint64_t test_now() { return g_now; }

class AutocompileTest : public capture_test::CaptureTest {
  protected:
    void SetUp() override {
        CaptureTest::SetUp();
        g_now = 1000;
        psx::autocompile_set_clock(test_now);
    }
    // Undoes SetUp in reverse: the compile state is reset while the test clock is still installed,
    // then the clock goes, and the shared fixture comes last.
    void TearDown() override {
        psx::autocompile_reset_for_tests();
        psx::autocompile_set_clock(nullptr);
        CaptureTest::TearDown();
    }
    // One whole run of the command: start, let the child finish, collect.
    bool run(const std::string& command, bool then_idle = true) {
        // Standard output is captured for the whole run, and googletest allows one such capture at
        // a time, so a test may capture only stderr around this call. Returns false when the
        // request was refused, in which case there is nothing to wait for.
        testing::internal::CaptureStdout();
        autocompile_configure(command.c_str(), tmp.path().c_str());
        const bool started = autocompile_request();
        if (started) {
            EXPECT_TRUE(autocompile_busy());
            // Joining the watcher only ensures that the child has ended. The run still counts as
            // busy until the poll collects its result, so the order of these two calls matters.
            psx::autocompile_wait_for_tests();
            autocompile_poll_main();
            // Skipped when the result may ask for another run, because the poll can then start it
            // straight away.
            if (then_idle) EXPECT_FALSE(autocompile_busy());
        }
        out = testing::internal::GetCapturedStdout();
        return started;
    }
    std::string status() {
        char buf[16384];
        autocompile_status_json(buf, sizeof buf);
        return buf;
    }
    std::string report() {
        char buf[16384];
        autocompile_report_json(buf, sizeof buf);
        return buf;
    }
    std::string out;
    // Looks at the current streak of failures, not the total, so it tells how the latest collected
    // run ended.
    bool last_run_failed() { return status().find("\"consecutive_fails\":0,") == std::string::npos; }
};

TEST_F(AutocompileTest, AResultLineAndExitZeroSucceedAndRescan) {
    ASSERT_TRUE(run("echo 'PSX_SHARD_RESULT ok=1 failed=0 skipped=0 units=3'"));
    const std::string s = status();
    // One string checks the neighbouring fields together: one run, no failures, one rescan, no
    // retry wait, and the ok=1 of the result line passed on as shard_ok.
    EXPECT_NE(s.find("\"runs\":1,\"fails\":0,\"rescans\":1,\"last_exit\":0,\"consecutive_fails\":0,\"retry_ms\":0,"
                     "\"shard_ok\":1,"),
              std::string::npos)
        << s;
    EXPECT_NE(report().find("\"units_attempted\":1,\"units_compiled\":1,"), std::string::npos);
}

struct OutputCase {
    const char* name;
    std::string command;
    bool fails;
};

// Success needs all of it: exit code 0, a well-formed result line as the last line, and failed=0.
// Text after the result, even without a newline, makes the run fail.
TEST_F(AutocompileTest, OutputGrammar) {
    // The two sides of the line length limit: 1 + 1022 = 1023 characters are accepted, 1024 are
    // not.
    const std::string line1023 = "x" + std::string(1022, 'y'), line1024 = "x" + std::string(1023, 'y');
    const OutputCase cases[] = {
        {"no result line", "echo compiled; exit 0", true},
        {"bad exit", "echo 'PSX_SHARD_RESULT ok=1 failed=0 skipped=0'; exit 3", true},
        {"failed units", "echo 'PSX_SHARD_RESULT ok=1 failed=1 skipped=0'", true},
        {"word without =", "echo 'PSX_SHARD_RESULT ok=1 failed=0 skipped=0 extra'", true},
        {"indented result", "echo '  PSX_SHARD_RESULT ok=1 failed=0 skipped=0'", false}, // found in the tail
        {"CRLF", "printf 'PSX_SHARD_RESULT ok=2 failed=0 skipped=1\\r\\n'", false},
        {"line of 1023", "echo " + line1023 + "; echo 'PSX_SHARD_RESULT ok=0 failed=0 skipped=0'", false},
        {"unterminated last line", "echo 'PSX_SHARD_RESULT ok=0 failed=0 skipped=0'; printf partial", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed case leaves a backoff behind, and the clock does not move here, so without the
        // reset the next request would be refused.
        psx::autocompile_reset_for_tests();
        ASSERT_TRUE(run(c.command));
        EXPECT_EQ(last_run_failed(), c.fails) << status();
    }
    psx::autocompile_reset_for_tests();
    // The over-long line fails the run although a correct result line follows it.
    ASSERT_TRUE(run("echo " + line1024 + "; echo 'PSX_SHARD_RESULT ok=0 failed=0 skipped=0'"));
    EXPECT_TRUE(last_run_failed());
}

// A run that says some units wait for their better build (PENDING) is followed at once by the
// next run, without a capture asking; a failed run backs off whatever it says.
TEST_F(AutocompileTest, AResultWithUnitsPendingStartsTheNextRunAtOnceUnlessItFailed) {
    struct Case {
        const char* name;
        const char* result;
        int exit_code;
        bool next_run;
    };
    const Case cases[] = {
        {"one pending", "PSX_SHARD_RESULT ok=1 failed=0 skipped=0 units=1 PENDING=1", 0, true},
        {"pending before units", "PSX_SHARD_RESULT ok=3 failed=0 skipped=2 PENDING=3 units=5", 0, true},
        {"none pending", "PSX_SHARD_RESULT ok=1 failed=0 skipped=0 units=1 PENDING=0", 0, false},
        {"no such token", "PSX_SHARD_RESULT ok=1 failed=0 skipped=0 units=1", 0, false},
        {"a key that only begins so", "PSX_SHARD_RESULT ok=1 failed=0 skipped=0 PENDINGS=2", 0, false},
        {"failed units", "PSX_SHARD_RESULT ok=0 failed=1 skipped=0 units=1 PENDING=1", 1, false},
        {"bad exit", "PSX_SHARD_RESULT ok=1 failed=0 skipped=0 units=1 PENDING=1", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        psx::autocompile_reset_for_tests();
        // The marker file tells the first run from the second. It is removed for each case so that
        // the case's own result is printed first; the command finds it because it runs in tmp.
        std::filesystem::remove(tmp / "once");
        // The result the first run gives; a run after it finds its units built.
        ASSERT_TRUE(run(std::string("if [ -e once ]; then echo 'PSX_SHARD_RESULT ok=0 failed=0 skipped=1'; else touch "
                                    "once; echo '") +
                            c.result + "'; exit " + std::to_string(c.exit_code) + "; fi",
                        false));
        // The poll inside run() has already acted on PENDING, so a follow-up run is under way by
        // now and the run count includes it.
        EXPECT_EQ(autocompile_busy(), c.next_run) << status();
        EXPECT_NE(status().find(c.next_run ? "\"runs\":2," : "\"runs\":1,"), std::string::npos) << status();
        // Collects the follow-up run where there is one. Its result names no pending units, so the
        // chain ends there and all cases finish idle.
        psx::autocompile_wait_for_tests();
        autocompile_poll_main();
        EXPECT_FALSE(autocompile_busy()) << status();
    }
}

// Our own command runs as its words: a program in a folder whose name is shell syntax gets
// its arguments untouched, and nothing in them is run.
TEST_F(AutocompileTest, AProgramCommandRunsAsItsWordsWithoutTheShell) {
    // The folder name holds a blank, both kinds of quote and a command substitution; passing it
    // through a shell at any point would split it or create the file pwned.
    const std::filesystem::path dir = tmp.path() / "it's a \"dir\" $(touch pwned)";
    std::filesystem::create_directories(dir);
    const std::filesystem::path prog = dir / "compile";
    {
        // The block closes the script before it is started: Linux refuses to execute a file that
        // is still open for writing.
        std::ofstream f(prog);
        f << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > words.txt\n"
             "echo 'PSX_SHARD_RESULT ok=1 failed=0 skipped=0'\n";
    }
    std::filesystem::permissions(prog, std::filesystem::perms::owner_all);
    testing::internal::CaptureStdout();
    // The first word is the program, the rest are its arguments. The script writes one argument
    // per line, so a split or expanded word shows up in words.txt.
    psx::autocompile_configure_program({prog.string(), "a b", "$(touch pwned2)", "`x`;"}, tmp.path().c_str());
    ASSERT_TRUE(autocompile_request());
    psx::autocompile_wait_for_tests();
    autocompile_poll_main();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(last_run_failed()) << status();
    EXPECT_EQ(slurp(tmp.path() / "words.txt"), "a b\n$(touch pwned2)\n`x`;\n");
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "pwned"));
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "pwned2"));
}

TEST_F(AutocompileTest, FailedRunsBackOffOneTwoFourSecondsUpToFiveMinutes) {
    const uint64_t steps[] = {1000, 2000, 4000, 8000};
    for (uint64_t step : steps) {
        ASSERT_TRUE(run("exit 1"));
        // The wait doubles with each failure in a row and is counted from the test clock, which
        // stands still during the run: 1000, 2000, 4000, then 8000 ms.
        EXPECT_EQ(psx::autocompile_retry_at_for_tests(), g_now + step);
        EXPECT_FALSE(autocompile_request()); // refused before its time
        g_now += step;
    }
    // Goes on from 8000 with 16000, 32000, 64000, 128000 and 256000; the next doubling would be
    // 512000 and is held at 300000. Moving the clock exactly to the retry time is enough for a
    // request to be accepted again.
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(run("exit 1"));
        EXPECT_LE(psx::autocompile_retry_at_for_tests() - g_now, 300000u);
        g_now = psx::autocompile_retry_at_for_tests();
    }
    EXPECT_EQ(psx::autocompile_retry_at_for_tests() - g_now, 0u);
    ASSERT_TRUE(run("exit 1"));
    EXPECT_EQ(psx::autocompile_retry_at_for_tests() - g_now, 300000u);
    EXPECT_EQ(out, ""); // the warning came once, at the third failure
    // The reason still speaks of 3 failures after 17 of them: the text is made when the third
    // occurs and is not renewed. The rfind from position 0 tests for a prefix.
    ASSERT_NE(autocompile_degraded_reason(), nullptr);
    EXPECT_EQ(std::string(autocompile_degraded_reason())
                  .rfind("overlay autocompile failed 3 consecutive runs (last exit 1)", 0),
              0u);
    g_now = psx::autocompile_retry_at_for_tests();
    ASSERT_TRUE(run("echo 'PSX_SHARD_RESULT ok=0 failed=0 skipped=0'"));
    // A single success clears the wait completely; 0 means that no retry time is set.
    EXPECT_EQ(psx::autocompile_retry_at_for_tests(), 0u);
}

TEST_F(AutocompileTest, CommandLengthLimit) {
    // The prefix is 6 characters, so the command is exactly 8191 long. The shell would take
    // everything after the # as a comment.
    const std::string ok = "true #" + std::string(8191 - 6, 'x');
    testing::internal::CaptureStdout();
    autocompile_configure(ok.c_str(), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(autocompile_configured());
    // Drops the accepted command, so that the later check of autocompile_configured() shows the
    // refusal of the long one and not what was set before.
    psx::autocompile_reset_for_tests();
    const std::string too_long = ok + "x";
    testing::internal::CaptureStderr();
    autocompile_configure(too_long.c_str(), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "vavadadiz: overlay autocompile command is 8192 chars, over the 8191-char limit; autocompile "
              "DISABLED. Shorten the command (an @file for long --force-interior lists) instead of relying on "
              "truncation.\n");
    EXPECT_FALSE(autocompile_configured());
    EXPECT_FALSE(autocompile_request());
}

TEST_F(AutocompileTest, AQuotedInterpreterPathIsCheckedWhole) {
    const auto dir = tmp.path() / "tool chain";
    std::filesystem::create_directories(dir);
    const auto py = dir / "python3";
    { std::ofstream(py) << "#!/bin/sh\n"; }
    std::filesystem::permissions(py, std::filesystem::perms::owner_all);
    testing::internal::CaptureStdout();
    // The folder name has a blank, so the path has to be read up to its closing quote; cutting at
    // the blank would check a file that ends in tool. No request is made, so the stub never runs.
    autocompile_configure(("\"" + py.string() + "\" compile.py").c_str(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "vavadadiz: overlay autocompile interpreter: " + py.string() + "\n");
    EXPECT_EQ(autocompile_degraded_reason(), nullptr);
    testing::internal::CaptureStdout();
    // Single quotes work in the same way. A missing interpreter is noticed while configuring,
    // before any run.
    autocompile_configure(("'" + (dir / "missing").string() + "' x").c_str(), nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(autocompile_degraded_reason(), nullptr);
    EXPECT_NE(std::string(autocompile_degraded_reason()).find("\"" + (dir / "missing").string() + "\" is missing"),
              std::string::npos);
}

TEST_F(AutocompileTest, FailureClassesAreNamedUpToEight) {
    std::string cmd = "echo 'COMPILE ERROR in unit 3: cc failed'; echo 'a.c:1: error: bad thing';";
    // Nine classes, class0 to class8, one more than are kept by name. With the repeated class0
    // below there are 10 failure lines, of which only the one for class8 falls outside the named
    // classes.
    for (int i = 0; i < 9; ++i) cmd += " echo 'SHARD FAIL [class" + std::to_string(i) + "] unit';";
    cmd += " echo 'SHARD FAIL [class0] again'; echo 'PSX_SHARD_RESULT ok=0 failed=10 skipped=0'";
    testing::internal::CaptureStderr();
    ASSERT_TRUE(run(cmd));
    const std::string err = testing::internal::GetCapturedStderr();
    // The warning joins the failure with the compiler's own error line seen before it, not with
    // the general COMPILE ERROR line.
    EXPECT_NE(err.find("a unit failed and runs interpreted: SHARD FAIL [class0] unit | a.c:1: error: bad thing\n"),
              std::string::npos);
    EXPECT_NE(err.find("more than 8 failure classes; later classes are counted, not named\n"), std::string::npos);
    const std::string r = report();
    EXPECT_NE(r.find("\"fail_lines\":10,"), std::string::npos) << r;
    EXPECT_NE(r.find("\"fail_lines_in_unnamed_classes\":1,"), std::string::npos);
    EXPECT_NE(r.find("{\"class\":\"class0\",\"count\":2,\"first\":\"SHARD FAIL [class0] unit\","
                     "\"first_error\":\"a.c:1: error: bad thing\"}"),
              std::string::npos);
    EXPECT_EQ(r.find("\"class\":\"class8\""), std::string::npos);
    EXPECT_NE(r.find("{\"class\":\"class1\",\"count\":1,\"first\":\"SHARD FAIL [class1] unit\",\"first_error\":\"\"}"),
              std::string::npos); // the error text belongs to the first failure only
    // Three bytes hold just {} and its terminator. A report that does not fit is replaced by an
    // empty object, so the caller still gets valid JSON and not a cut-off piece.
    char tiny[3];
    EXPECT_EQ(autocompile_report_json(tiny, sizeof tiny), 2);
    EXPECT_STREQ(tiny, "{}");
}

TEST_F(AutocompileTest, TheChildGetsItsVariablesInItsOwnEnvironment) {
    autocompile_set_cache_paths("/cache dir", (tmp.path() / "caps.json").c_str());
    ASSERT_TRUE(
        run("echo \"$PSX_OVERLAY_LIVE_AUTOCOMPILE/$PSX_OVERLAY_FLAVOR/$PSX_OVERLAY_ARCH_ABI/"
            "$PSX_OVERLAY_CACHE_DIR\" > env.txt; pwd > cwd.txt; "
            "echo 'PSX_SHARD_RESULT ok=0 failed=0 skipped=0'"));
    // The double slash is the separator followed by the path's own leading slash. The blank in the
    // path arrives intact.
    EXPECT_EQ(slurp(tmp.path() / "env.txt"), "1/0/linux-x86_64//cache dir\n");
    EXPECT_EQ(std::getenv("PSX_OVERLAY_LIVE_AUTOCOMPILE"), nullptr); // start-up's environment is untouched
    // The temporary path is resolved first, so a link in it does not make it differ from the
    // directory that pwd prints.
    EXPECT_EQ(std::filesystem::canonical(tmp.path()).string() + "\n", slurp(tmp.path() / "cwd.txt"));
}

TEST_F(AutocompileTest, ToolchainHeaderCheck) {
    const auto inc = tmp.path() / "include";
    std::filesystem::create_directories(inc);
    // A missing header passes, so a toolchain that carries no hash is still usable; only a header
    // that names another hash is refused.
    EXPECT_TRUE(autocompile_check_toolchain_hash(inc.c_str(), 0x976cef21u)); // no header: not checked
    { std::ofstream(inc / "overlay_codegen_hash.h") << "#define PSX_OVERLAY_CODEGEN_HASH 0x976cef21u\n"; }
    EXPECT_TRUE(autocompile_check_toolchain_hash(inc.c_str(), 0x976cef21u));
    EXPECT_EQ(autocompile_degraded_reason(), nullptr);
    { std::ofstream(inc / "overlay_codegen_hash.h") << "#define PSX_OVERLAY_CODEGEN_HASH 0x12345678\n"; }
    // A mismatch returns false and also records a degraded reason with both hashes, while the
    // match above left the reason unset.
    EXPECT_FALSE(autocompile_check_toolchain_hash(inc.c_str(), 0x976cef21u));
    ASSERT_NE(autocompile_degraded_reason(), nullptr);
    EXPECT_NE(std::string(autocompile_degraded_reason())
                  .find("names codegen hash 0x12345678 but this runtime was "
                        "built with 0x976cef21"),
              std::string::npos);
}

} // namespace
