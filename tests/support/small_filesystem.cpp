/*
 * Puts a size-limited tmpfs over a folder inside a mount namespace private to the process, and
 * fills or measures a file system. mount_small_filesystem has to enter the namespace, cut mount
 * propagation and then mount, in that order. SmallFilesystem does this for a scope and remembers
 * whether it worked, which its destructor and make_read_only both check first.
 */
#include "small_filesystem.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace vdz_test {

namespace {

bool write_proc(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The kernel wants each id map in a single write, so a short write counts as failure and is
    // not continued.
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

bool fail(std::string* why, const std::string& what) {
    if (why) *why = what + ": " + std::strerror(errno);
    return false;
}

} // namespace

bool mount_small_filesystem(const std::filesystem::path& folder, std::uint64_t bytes, std::string* why) {
    if (::geteuid() == 0) {
        if (::unshare(CLONE_NEWNS) != 0) return fail(why, "unshare(CLONE_NEWNS)");
    } else {
        // The ids are read before unshare: in a new user namespace with no map yet, both calls
        // would return the overflow id.
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        // Linux refuses CLONE_NEWUSER to a process with more than one thread, so an ordinary user
        // must get here before any thread starts.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return fail(why, "unshare(CLONE_NEWUSER | CLONE_NEWNS)");
        // setgroups must be denied before an unprivileged process may write gid_map. For uid 1000
        // the map is "0 1000 1": root inside stands for 1000 outside, for one id.
        if (!write_proc("/proc/self/setgroups", "deny") ||
            !write_proc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !write_proc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return fail(why, "user namespace maps");
    }
    // Nothing of ours reaches the machine's own mount table.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return fail(why, "private mounts");
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        return fail(why, "mount tmpfs");
    return true;
}

SmallFilesystem::SmallFilesystem(const std::filesystem::path& folder, std::uint64_t bytes) : folder_(folder) {
    mounted_ = mount_small_filesystem(folder, bytes, &why_);
}

SmallFilesystem::~SmallFilesystem() {
    if (mounted_) (void)::umount2(folder_.c_str(), MNT_DETACH);
}

bool SmallFilesystem::make_read_only() {
    // A remount replaces the flags, so nosuid and nodev are given again to keep them.
    return mounted_ && ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                               nullptr) == 0;
}

std::filesystem::path fill_filesystem(const std::filesystem::path& folder, std::uint64_t leave) {
    const std::filesystem::path filler = folder / ".filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + filler.string());
    const std::vector<char> block(65536, 'f');
    std::uint64_t written = 0;
    for (;;) {
        const ssize_t n = ::write(fd, block.data(), block.size());
        if (n > 0) {
            // A short write near the end still counts, and the loop tries again until write
            // reports an error.
            written += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break; // ENOSPC: full
    }
    // With 1048576 bytes written and leave at 8192, the file is cut to 1040384. A leave beyond
    // what was written empties it.
    const std::uint64_t keep = written > leave ? written - leave : 0;
    (void)::ftruncate(fd, static_cast<off_t>(keep));
    ::close(fd);
    return filler;
}

std::uint64_t free_bytes(const std::filesystem::path& folder) {
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0) return 0;
    // f_bavail counts blocks open to unprivileged users, in units of f_frsize. A result of 0 can
    // also mean that statvfs failed.
    return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

} // namespace vdz_test
