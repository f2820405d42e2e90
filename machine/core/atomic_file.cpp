/*
 * Builds a hidden temporary file in the target's own directory, fills and syncs it, then renames
 * it over the target; a failure after creation ends in the unlink.
 */
#include "machine/core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

bool write_all(int fd, const unsigned char* p, size_t n) {
    while (n) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may accept fewer bytes than asked, so the loop carries on from where it stopped.
        p += w;
        n -= (size_t)w;
    }
    return true;
}

} // namespace

extern "C" int psx_write_file_atomically(const char* path, const void* data, size_t size) {
    if (!path || !*path || (size && !data)) return 0;
    const std::string target(path);
    const size_t slash = target.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty()) return 0;
    // rename works only within one filesystem, hence the same directory: "saves/a.bin" gives
    // "saves/.a.bin.tmp-XXXXXX".
    std::string tmp = dir + "." + name + ".tmp-XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return 0;
    bool ok =
        ::fchmod(fd, 0644) == 0 && write_all(fd, static_cast<const unsigned char*>(data), size) && ::fsync(fd) == 0;
    // close stands first so the descriptor is released even when ok is already false.
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path) != 0) {
        ::unlink(tmp.c_str());
        return 0;
    }
    return 1;
}
