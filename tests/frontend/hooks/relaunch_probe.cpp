// Test-only program: arms interval timers, blocks signals and relaunches itself with the
// arguments it was given; the new image reports what it inherited.
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/session/relaunch.h"

namespace {

// Runs in two passes told apart by an environment variable. The first arms these timers, blocks
// three signals, prints both counts and relaunches; the second prints the counts it finds and then
// its arguments, for the parent test to compare.
const int kTimers[] = {ITIMER_REAL, ITIMER_VIRTUAL, ITIMER_PROF};

int armed_timers() {
    int armed = 0;
    for (int which : kTimers) {
        itimerval t{};
        if (getitimer(which, &t) == 0 && (t.it_value.tv_sec || t.it_value.tv_usec)) ++armed;
    }
    return armed;
}

int blocked_signals() {
    sigset_t mask;
    sigemptyset(&mask);
    // With a null new set the call only reads the current mask, and SIG_BLOCK has no effect.
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    int blocked = 0;
    for (int sig = 1; sig < NSIG; ++sig)
        if (sigismember(&mask, sig) == 1) ++blocked;
    return blocked;
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("VDZ_RELAUNCHED")) {
        // Set before the relaunch so that the new image takes the other path; without it the
        // program would relaunch itself over and over.
        setenv("VDZ_RELAUNCHED", "1", 1);
        itimerval later{};
        // An hour is long enough that no timer fires, and ends the process, during the test.
        later.it_value.tv_sec = 3600;
        later.it_interval.tv_sec = 3600;
        for (int which : kTimers) setitimer(which, &later, nullptr);
        sigset_t mask;
        sigemptyset(&mask);
        sigaddset(&mask, SIGUSR1);
        sigaddset(&mask, SIGTERM);
        sigaddset(&mask, SIGALRM);
        sigprocmask(SIG_BLOCK, &mask, nullptr);
        // Left in the stdio buffer: the relaunch must flush it.
        std::printf("before pid=%d timers=%d blocked=%d\n", static_cast<int>(getpid()), armed_timers(),
                    blocked_signals());
        psx_relaunch_self(argc, argv);
        std::printf("relaunch failed: %s\n", std::strerror(errno));
        return 3;
    }
    std::printf("after pid=%d timers=%d blocked=%d\n", static_cast<int>(getpid()), armed_timers(), blocked_signals());
    for (int i = 0; i < argc; ++i) std::printf("arg <%s>\n", argv[i]);
    // Exit code 4 reports an argument vector that lacks its closing null.
    return argv[argc] == nullptr ? 0 : 4;
}
