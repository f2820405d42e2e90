// Runs a program with an argument vector (never through a shell) and captures its output.
#pragma once

#include <string>
#include <vector>

namespace vdz_test {

struct ChildResult {
    int exit_status = -1; // -1 when it did not exit normally
    std::string out;      // standard output
    std::string err;      // standard error
};

ChildResult run_child(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {},
                      const std::string& stdin_file = "");

} // namespace vdz_test
