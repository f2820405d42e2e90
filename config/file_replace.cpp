#include "config/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

namespace VAVAdadizV4 {

namespace {

constexpr std::string_view kTempMarker = ".tmp-";
constexpr std::size_t kTempSuffixLength = 6; // the XXXXXX that mkstemp fills

std::string temp_prefix(const std::filesystem::path& target) {
    return "." + target.filename().string() + std::string(kTempMarker);
}

bool is_temp_name_of(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + kTempSuffixLength || name.substr(0, prefix.size()) != prefix) return false;
    for (const char c : name.substr(prefix.size())) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alnum) return false;
    }
    return true;
}

// A temporary file is stale when no writer holds its lock: each writer locks
// its own until the rename, and the lock dies with the process. Only regular
// files are touched, and a name that is, or becomes, a symlink is never followed.
void remove_stale_temporaries(const std::filesystem::path& dir, const std::filesystem::path& target) {
    const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    const int walk_fd = ::dup(dfd);
    DIR* d = walk_fd < 0 ? nullptr : ::fdopendir(walk_fd);
    if (!d) {
        if (walk_fd >= 0) ::close(walk_fd);
        ::close(dfd);
        return;
    }
    const std::string prefix = temp_prefix(target);
    while (const dirent* e = ::readdir(d)) {
        if (!is_temp_name_of(e->d_name, prefix)) continue;
        const int fd = ::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {
        }, named{};
        const bool stale = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        // Unlink only the very file that was checked, not whatever took its name since.
        if (stale && ::fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino)
            (void)::unlinkat(dfd, e->d_name, 0);
        ::close(fd);
    }
    ::closedir(d);
    ::close(dfd);
}

} // namespace

bool replace_file_atomically(const std::filesystem::path& target, std::string_view data, mode_t mode,
                             ReplaceFailure* failure) {
    const auto fail = [failure](ReplaceFailure::Step step, int error_number) {
        if (failure) *failure = ReplaceFailure{step, error_number};
        return false;
    };
    const std::filesystem::path dir = target.parent_path();
    remove_stale_temporaries(dir, target);
    std::string tmpl = (dir / (temp_prefix(target) + "XXXXXX")).string();
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return fail(ReplaceFailure::Step::Create, errno);
    // Held until the rename, so that a writer of the same file in another
    // process does not take this temporary file for a dead one.
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    bool ok = ::fchmod(fd, mode) == 0;
    std::size_t done = 0;
    while (ok && done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    if (ok) ok = ::fsync(fd) == 0;
    int saved = errno;
    ReplaceFailure::Step step = ReplaceFailure::Step::Write;
    if (ok && ::rename(tmpl.c_str(), target.c_str()) != 0) {
        ok = false;
        saved = errno;
        step = ReplaceFailure::Step::Rename;
    }
    if (!ok) {
        ::unlink(tmpl.c_str());
        ::close(fd);
        return fail(step, saved);
    }
    // The data reached the disk before the rename; a late close error changes nothing.
    ::close(fd);
    // Make the rename itself durable; the file is already complete either way.
    const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool replace_file_atomically(const std::filesystem::path& target, const std::string& text, mode_t mode,
                             std::string* why) {
    ReplaceFailure failure;
    if (replace_file_atomically(target, std::string_view(text), mode, &failure)) return true;
    if (why) {
        const std::string reason = std::strerror(failure.error_number);
        *why = failure.step == ReplaceFailure::Step::Create
                   ? "cannot create a temporary file beside it (" + reason + ")"
                   : "write failed (" + reason + ")";
    }
    return false;
}

namespace {
void sync_directory(const std::filesystem::path& dir) {
    const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)::fsync(dfd);
        ::close(dfd);
    }
}
} // namespace

bool publish_temporary_file(const std::filesystem::path& temporary, const std::filesystem::path& target,
                            ReplaceFailure* failure) {
    const auto fail = [&](ReplaceFailure::Step step, int error_number) {
        ::unlink(temporary.c_str());
        if (failure) *failure = ReplaceFailure{step, error_number};
        return false;
    };
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail(ReplaceFailure::Step::Write, errno);
    const bool synced = ::fsync(fd) == 0;
    const int sync_error = errno;
    ::close(fd);
    if (!synced) return fail(ReplaceFailure::Step::Write, sync_error);
    if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(ReplaceFailure::Step::Rename, errno);
    sync_directory(target.parent_path());
    return true;
}

std::filesystem::path move_aside_numbered(const std::filesystem::path& from, const std::string& suffix,
                                          std::string* why) {
    constexpr int kMostCopies = 999;
    int last_error = 0;
    for (int n = 0; n <= kMostCopies; ++n) {
        std::filesystem::path to = from.string() + suffix + (n ? "." + std::to_string(n) : std::string());
        // No-replace, or where the file system has none a hard link, which refuses a taken name too.
        if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return to;
        int e = errno;
        if (e == EINVAL || e == ENOSYS) {
            if (::link(from.c_str(), to.c_str()) == 0) {
                ::unlink(from.c_str());
                return to;
            }
            e = errno;
        }
        last_error = e;
        if (e != EEXIST) break;
    }
    if (why) *why = last_error == EEXIST ? "every name for a copy is taken" : std::strerror(last_error);
    return {};
}

} // namespace VAVAdadizV4

namespace psx {

bool atomic_write_file(const std::filesystem::path& destination, std::string_view data, std::string* error) {
    const auto fail = [error](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (!destination.has_filename()) return fail("destination has no filename");
    VAVAdadizV4::ReplaceFailure failure;
    if (VAVAdadizV4::replace_file_atomically(destination, data, 0644, &failure)) return true;
    if (failure.step == VAVAdadizV4::ReplaceFailure::Step::Rename)
        return fail(std::system_category().message(failure.error_number));
    return fail("temporary write failed");
}

} // namespace psx
