// Takes the program-set lock in a folder as a separate process would.
//   lock_probe <folder>              prints the result
//   lock_probe <folder> spawn-child  also starts a long-lived child (its pid printed) and
//                                    exits, leaving the child running
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "app/stages/program_set_lock.h"

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    // Descriptors our parent left open (its output pipes) would keep its reader waiting
    // for as long as the long-lived child runs.
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    const int r = psx_program_set_lock_acquire(argv[1]);
    std::printf("%d\n", r);
    if (argc > 2 && std::strcmp(argv[2], "spawn-child") == 0) {
        // The child's output goes nowhere, so whoever reads ours is not kept waiting.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
        char sleep_name[] = "sleep";
        char forever[] = "600"; // bounded, in case the test dies before it kills the child
        char* child_argv[] = {sleep_name, forever, nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "sleep", &actions, nullptr, child_argv, environ) != 0) return 3;
        posix_spawn_file_actions_destroy(&actions);
        std::printf("%d\n", (int)pid);
    }
    return 0;
}
