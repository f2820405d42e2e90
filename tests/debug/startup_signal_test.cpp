// A soft-exit signal during start-up ends the process at once; from the end of start-up on
// it is recorded for the run's next frame. Each case in a child process of its own, which
// installs the program's handlers and sends itself SIGINT.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "debug/reports/crash_trace.h"

namespace {

// The child's wait status; the child leaves with _exit, past the at-exit report.
int child_status(bool startup_done) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        psx_crash_trace_install_handlers();
        if (startup_done) psx_soft_exit_startup_done();
        ::raise(SIGINT);
        ::_exit(psx_soft_exit_signal() == SIGINT ? 0 : 3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST(StartupSignal, DuringStartUpSigintEndsTheProcess) {
    const int status = child_status(false);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the process went on after SIGINT";
    EXPECT_EQ(WTERMSIG(status), SIGINT);
}

TEST(StartupSignal, AfterStartUpSigintIsRecordedForTheNextFrame) {
    const int status = child_status(true);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
