#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace vdz_test {

int spawn_child(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                const std::string& stdin_file, int* out_read, int* err_read, const std::string& dir) {
    int out[2], err[2];
    if (pipe(out) != 0) return -1;
    if (pipe(err) != 0) {
        close(out[0]);
        close(out[1]);
        return -1;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
        return -1;
    }
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        if (!stdin_file.empty()) {
            int fd = open(stdin_file.c_str(), O_RDONLY);
            if (fd >= 0) dup2(fd, 0);
        }
        for (const auto& kv : extra_env) putenv(strdup(kv.c_str()));
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    *out_read = out[0];
    *err_read = err[0];
    return pid;
}

ChildResult run_child(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                      const std::string& stdin_file, const std::string& dir) {
    ChildResult r;
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    const pid_t pid = spawn_child(argv, extra_env, stdin_file, &out[0], &err[0], dir);
    if (pid < 0) return r;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_fds = 2;
    char buf[4096];
    while (open_fds > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            } else {
                (i == 0 ? r.out : r.err).append(buf, (size_t)n);
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.term_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return r;
}

const char* python_interpreter() { return VDZ_TEST_PYTHON; }

} // namespace vdz_test
