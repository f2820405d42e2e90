#include "codegen/loader/group_child.h"

#include <fcntl.h>
#include <unistd.h>

namespace psx {

pid_t group_child_spawn(const GroupChildSpec& s) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        (void)::nice(10);
        if (s.cwd && ::chdir(s.cwd) != 0) ::_exit(126);
        const int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) ::dup2(devnull, 0);
        const int out = s.out_fd >= 0 ? s.out_fd : devnull;
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        // The compiler gets its standard streams and nothing else of this process's (the
        // debug server's sockets, the files the run holds open).
        ::close_range(3, ~0u, 0);
        if (s.search_path)
            ::execvpe(s.path, s.argv, s.envp);
        else
            ::execve(s.path, s.argv, s.envp);
        ::_exit(127);
    }
    // As the child does, so that a stop reaches its group whichever of the two runs first.
    if (pid > 0) ::setpgid(pid, pid);
    return pid;
}

} // namespace psx
