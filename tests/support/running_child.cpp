/*
 * Collects a child's two output pipes into one result while it runs. The wait methods and finish
 * all go through read_once, which polls both pipes, so waiting on one stream also drains the other
 * and the child does not stall on a full pipe.
 */
#include "support/running_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace vdz_test {

RunningChild::RunningChild(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env) {
    pid_ = spawn_child(argv, extra_env, "", &fds_[0], &fds_[1]);
}

RunningChild::~RunningChild() {
    // finish sets pid_ to -1, so a child already reaped is not signalled again.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : fds_)
        if (fd >= 0) close(fd);
}

bool RunningChild::read_once(int poll_ms) {
    // poll ignores negative descriptors, so a closed stream can stay in its slot.
    pollfd p[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
    if (fds_[0] < 0 && fds_[1] < 0) return false;
    if (poll(p, 2, poll_ms) <= 0) return false;
    bool any = false;
    char buf[4096];
    for (int i = 0; i < 2; ++i) {
        // A hang-up can arrive with data still buffered, so it is read too; end of file then shows
        // as a read of 0.
        if (fds_[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP))) continue;
        const ssize_t n = read(fds_[i], buf, sizeof buf);
        if (n <= 0) {
            close(fds_[i]);
            fds_[i] = -1;
        } else {
            (i == 0 ? result_.out : result_.err).append(buf, static_cast<size_t>(n));
        }
        // Closing a stream counts as progress as well, so callers do not take it for a quiet poll.
        any = true;
    }
    return any;
}

bool RunningChild::wait_for_output(const std::string& text, int max_polls, int poll_ms) {
    // Only polls without progress count, so a child that keeps printing is not cut off by the
    // limit.
    for (int quiet = 0; quiet < max_polls;) {
        if (result_.out.find(text) != std::string::npos) return true;
        // Tested after the search, so text that came just before the stream closed is still found.
        if (fds_[0] < 0) return false;
        if (!read_once(poll_ms)) ++quiet;
    }
    return result_.out.find(text) != std::string::npos;
}

bool RunningChild::wait_for_error_output(const std::string& text, int max_polls, int poll_ms) {
    for (int quiet = 0; quiet < max_polls;) {
        if (result_.err.find(text) != std::string::npos) return true;
        if (fds_[1] < 0) return false;
        if (!read_once(poll_ms)) ++quiet;
    }
    return result_.err.find(text) != std::string::npos;
}

void RunningChild::send(int signal) {
    if (pid_ > 0) kill(pid_, signal);
}

ChildResult RunningChild::finish(int max_polls, int poll_ms) {
    for (int quiet = 0; (fds_[0] >= 0 || fds_[1] >= 0) && quiet < max_polls;)
        if (!read_once(poll_ms)) ++quiet;
    // A pipe still open here means the quiet limit ran out; the kill lets the waitpid below
    // return.
    if (fds_[0] >= 0 || fds_[1] >= 0) kill(pid_, SIGKILL);
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
        result_.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result_.term_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    pid_ = -1;
    return result_;
}

} // namespace vdz_test
