/* A child of the background compiles: in a process group of its own (so that a stop reaches
 * every compiler it starts) and below the emulation thread's priority. */
#ifndef VDZ_CODEGEN_LOADER_GROUP_CHILD_H
#define VDZ_CODEGEN_LOADER_GROUP_CHILD_H

#include <sys/types.h>

namespace psx {

struct GroupChildSpec {
    const char* path; // the program; looked up in PATH when search_path
    bool search_path;
    char* const* argv; // null-terminated, built before the call
    char* const* envp; // null-terminated
    const char* cwd;   // null: the runtime's own
    int out_fd;        // standard output and error; -1: /dev/null
};

/* Starts the child (standard input /dev/null; exit 126 when cwd cannot be entered, 127 when
 * the program does not start); its pid, or -1. Between fork and exec the child calls only
 * async-signal-safe functions. */
pid_t group_child_spawn(const GroupChildSpec& spec);

} // namespace psx

#endif
