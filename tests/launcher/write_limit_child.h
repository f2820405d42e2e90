// Runs a piece of code in a forked child whose files cannot grow past a limit, so a write
// is cut short the way a full disk or quota cuts it: the write returns short instead of
// the process being killed.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace launcher_test {

// The child's result (what body returned, as an exit status 0..255), or -1 when it did
// not exit normally.
inline int run_with_file_size_limit(rlim_t bytes, const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, bytes};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(254);
        _exit(body() & 0xFF);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

} // namespace launcher_test
