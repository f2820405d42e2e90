// The running program's own folder, which start-up and the front end both anchor the files
// they keep beside the executable on.
#pragma once

#include <filesystem>

// Folder of the running program: from APPIMAGE when set, else from the first program
// argument (through /proc/self/exe when it carries no folder); "." when nothing is known.
std::filesystem::path exe_dir_from_argv(const char* argv0);
// Absolute path of the program named by the first argument; empty for null or empty.
std::filesystem::path exe_file_from_argv(const char* argv0);
