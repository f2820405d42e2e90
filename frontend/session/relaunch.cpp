/*
 * Replaces the running process by a fresh start of its own executable, and reads back the
 * arguments it was started with. Both rely on /proc/self: the exe link names the program, with
 * argv[0] as fallback, and cmdline holds the arguments.
 */
#include "frontend/session/relaunch.h"

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

namespace {

constexpr size_t kExePathSize = 4096;

// The running executable as the kernel knows it; false when unknown or cut short.
bool self_exe_path(char* out, size_t size) {
    const ssize_t n = ::readlink("/proc/self/exe", out, size);
    // readlink adds no terminator and cuts a long path silently, so a result that fills the buffer
    // is refused; 4095 bytes is the longest path taken.
    if (n <= 0 || static_cast<size_t>(n) >= size) return false;
    out[n] = '\0';
    return true;
}

} // namespace

extern "C" void psx_relaunch_self(int /*argc*/, char** argv) {
    if (!argv || !argv[0]) return;
    char exe[kExePathSize];
    const char* path = self_exe_path(exe, sizeof exe) ? exe : argv[0];

    // Interval timers and the signal mask survive exec; the new instance starts clean.
    const itimerval disarmed{};
    for (int which : {ITIMER_REAL, ITIMER_VIRTUAL, ITIMER_PROF}) ::setitimer(which, &disarmed, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // A successful exec discards whatever is still buffered in user space.
    std::cout.flush();
    std::cerr.flush();
    std::clog.flush();
    std::fflush(nullptr);
    ::execv(path, argv);
}

std::vector<std::string> psx::frontend::process_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    size_t start = 0;
    while (start < all.size()) {
        // A zero byte ends each argument: "a\0\0b\0" gives "a", an empty string and "b".
        const size_t end = all.find('\0', start);
        const size_t stop = end == std::string::npos ? all.size() : end;
        args.emplace_back(all, start, stop - start);
        start = stop + 1;
    }
    return args;
}
