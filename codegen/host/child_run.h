// External programs of the setup host run from an argument vector, never through a
// shell: paths from the player's disk reach them byte for byte.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace codegen_host {

// The PATH search a shell would do, done here: the full path of an executable regular
// file. A name holding "/" is taken as it is.
bool path_lookup(const char* name, std::string* full);
// 1 and out = name when the name is found on PATH.
bool find_on_path(const char* name, char* out, size_t size);

enum class ChildOutput { Discard, Inherit };

// Runs the program and waits for it. The exit status, or -1 when it could not be started
// or did not exit normally. path_prefix, when given, is put in front of the child's PATH.
int run_program(const std::vector<std::string>& argv, ChildOutput output = ChildOutput::Discard,
                const char* path_prefix = nullptr);

// Shell-style rendering of an argument vector, for log lines only.
std::string command_text_for_log(const std::vector<std::string>& argv);

} // namespace codegen_host
