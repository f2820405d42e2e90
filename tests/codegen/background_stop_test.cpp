// The one stop of compiled-code hosting's background threads, which the runtime shutdown
// and the exit handler both call: the first call ends the compile's process and drains the
// preserve queue into a whole store, a later one finds nothing left to do.
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "capture_test_support.h"
#include "codegen/capture/background_stop.h"

namespace {

namespace fs = std::filesystem;
using capture_test::executed;
using capture_test::slurp;

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class BackgroundStopTest : public capture_test::CaptureTest {};

TEST_F(BackgroundStopTest, TheBackgroundStopEndsTheCompileAndDrainsThePreserveQueueOnce) {
    start_game();
    // With the writer held, the snapshot can't reach the store by itself, so a store that exists
    // after the stop was written by the stop's drain.
    psx::overlay_capture_hold_preserve_writer_for_tests(true);
    for (uint32_t p = 0x130000; p < 0x131000; ++p) g_psx_ram[p] = 0x5A;
    executed(0x130100);
    overlay_capture_before_dma(0x80130000u, 0x800);
    ASSERT_FALSE(fs::exists(store)); // the snapshot waits in the held queue

    const fs::path pid_file = tmp.path() / "compile.pid";
    // The rename makes the pid file appear with its content complete, so the poll below can't read
    // it half written. The exec then replaces the shell with sleep under the same pid, which makes
    // the recorded number that of the long-running process.
    const std::string command = "echo $$ > '" + pid_file.string() + ".part' && mv '" + pid_file.string() + ".part' '" +
                                pid_file.string() + "' && exec sleep 600";
    autocompile_configure(command.c_str(), tmp.path().c_str());
    ASSERT_TRUE(autocompile_request());
    // Waits at most 2000 * 5 ms = 10 s for the shell to start.
    for (int i = 0; i < 2000 && !fs::exists(pid_file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(pid_file));
    const pid_t child = static_cast<pid_t>(std::stol(slurp(pid_file)));
    // Signal 0 delivers nothing and only asks whether the process exists.
    ASSERT_EQ(::kill(child, 0), 0);

    EXPECT_FALSE(psx::codegen_background_stopped());
    testing::internal::CaptureStdout();
    codegen_background_stop();
    codegen_background_stop();
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(psx::codegen_background_stopped());
    EXPECT_FALSE(autocompile_busy());
    errno = 0;
    // ESRCH needs the child to be reaped as well as ended, since a zombie would still answer 0.
    EXPECT_EQ(::kill(child, 0), -1) << "the compile outlived the stop";
    EXPECT_EQ(errno, ESRCH);
    char report[16384];
    autocompile_report_json(report, sizeof report);
    // The comma belongs to the search text, so that 10 or 12 doesn't pass for 1.
    EXPECT_NE(std::string(report).find("\"runs_stopped_at_quit\":1,"), std::string::npos) << report;
    EXPECT_EQ(count_of(out, "outgoing snapshots queued"), 1u) << out;
    const std::string text = slurp(store);
    EXPECT_NE(text.find("\"load_addr\": \"0x80130000\""), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 3), "\n]\n");
    for (const auto& e : fs::recursive_directory_iterator(tmp.path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

} // namespace
