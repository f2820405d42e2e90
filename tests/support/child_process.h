// Runs a program with an argument vector (never through a shell) and captures its output.
#pragma once

#include <string>
#include <vector>

namespace vdz_test {

struct ChildResult {
    int exit_status = -1; // -1 when it did not exit normally
    int term_signal = 0;  // the signal that ended it, 0 when it exited
    std::string out;      // standard output
    std::string err;      // standard error
};

// Starts argv with extra_env added, standard input from stdin_file and its working folder
// dir (each when given); out and err receive the read ends of its output pipes. The
// child's pid, or -1 when it could not be started.
int spawn_child(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                const std::string& stdin_file, int* out, int* err, const std::string& dir = "");

ChildResult run_child(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {},
                      const std::string& stdin_file = "", const std::string& dir = "");

// The Python interpreter the build runs (the reference computations of several suites):
// the interpreter itself, so a start costs no version manager's scripts.
const char* python_interpreter();

} // namespace vdz_test
