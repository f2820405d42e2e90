/*
 * Takes an exclusive lock on a file inside the given folder without waiting: 1 means this process
 * holds it, 0 that another holder does, -1 that the attempt failed.
 */
#include "app/stages/program_set_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {
constexpr size_t kMaxFolderChars = 1180;

struct ProgramSetLock {
    int fd = -1;
} s_lock;
} // namespace

extern "C" int psx_program_set_lock_acquire(const char* folder) {
    if (!folder || !*folder) return -1;
    const size_t n = std::strlen(folder);
    if (n > kMaxFolderChars) return -1;
    if (s_lock.fd >= 0) return 1;
    std::string path(folder);
    if (path.back() != '/' && path.back() != '\\') path += '/';
    path += ".program-set.lock";
    // Close-on-exec: a compiler or relaunched copy we start must not inherit the lock.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // The lock lasts while this descriptor is open, so it is kept, not closed.
        s_lock.fd = fd;
        return 1;
    }
    // close may overwrite errno, so it is saved first.
    const int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? 0 : -1;
}
