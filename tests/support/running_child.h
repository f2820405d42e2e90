// A program started with an argument vector (never through a shell) that keeps running
// while the test watches its output and signals it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/child_process.h"

namespace vdz_test {

class RunningChild {
  public:
    RunningChild(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {});
    ~RunningChild(); // a child still running is killed and reaped
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;

    // Reads output until text appears on standard output, the child closes it, or
    // max_polls reads of at most poll_ms each found nothing new. True when it appeared.
    bool wait_for_output(const std::string& text, int max_polls = 600, int poll_ms = 100);
    // The same for standard error.
    bool wait_for_error_output(const std::string& text, int max_polls = 600, int poll_ms = 100);
    void send(int signal);
    // Reads the rest of the output and reaps the child (exit status, or -1 when it was
    // ended by a signal). Kills it when it has not ended after max_polls quiet reads.
    ChildResult finish(int max_polls = 600, int poll_ms = 100);
    pid_t pid() const { return pid_; }
    const std::string& out() const { return result_.out; }
    const std::string& err() const { return result_.err; }

  private:
    bool read_once(int poll_ms); // false when nothing was read
    pid_t pid_ = -1;
    int fds_[2] = {-1, -1};
    ChildResult result_;
};

} // namespace vdz_test
