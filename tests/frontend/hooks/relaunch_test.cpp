// A process relaunching itself: the same arguments, the same process, a clean start.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/session/relaunch.h"
#include "support/child_process.h"

namespace {

TEST(Relaunch, TheNewImageHasTheSameArgumentsAndProcessAndStartsClean) {
    const std::filesystem::path probe = VDZ_RELAUNCH_PROBE;
    // Started by bare name through PATH: the first argument alone would not find the
    // program again, so the relaunch has to ask the system for its executable.
    const std::vector<std::string> argv = {probe.filename().string(), "two words", "", "c:\\my dir\\", "\"quoted\""};
    const vdz_test::ChildResult r = vdz_test::run_child(argv, {"PATH=" + probe.parent_path().string()});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;

    int pid_before = -1, timers_before = -1, blocked_before = -1;
    int pid_after = -2, timers_after = -1, blocked_after = -1;
    ASSERT_EQ(
        std::sscanf(r.out.c_str(), "before pid=%d timers=%d blocked=%d", &pid_before, &timers_before, &blocked_before),
        3)
        << r.out;
    const size_t after = r.out.find("after pid=");
    ASSERT_NE(after, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + after, "after pid=%d timers=%d blocked=%d", &pid_after, &timers_after,
                          &blocked_after),
              3);
    EXPECT_EQ(timers_before, 3);
    EXPECT_EQ(blocked_before, 3);
    EXPECT_EQ(pid_after, pid_before);
    EXPECT_EQ(timers_after, 0);
    EXPECT_EQ(blocked_after, 0);

    std::string expected_args;
    for (const std::string& a : argv) expected_args += "arg <" + a + ">\n";
    EXPECT_EQ(r.out.substr(r.out.find('\n', after) + 1), expected_args);
}

TEST(Relaunch, NothingHappensWithoutArguments) {
    psx_relaunch_self(0, nullptr);
    char* empty[] = {nullptr};
    psx_relaunch_self(1, empty);
    SUCCEED(); // still this process
}

} // namespace
