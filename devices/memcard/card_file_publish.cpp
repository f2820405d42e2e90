#include "devices/memcard/card_file_publish.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>

#include "devices/memcard/memcard.h"

namespace psx::memcard {
namespace {

constexpr int kAttempts = 32;

struct PublishState {
    // Part of every temporary name, with the process id, so that two writers never share one.
    uint32_t sequence = 0;
};
PublishState s_publish;

PublishResult failed(const char* step, int error) { return {PublishOutcome::Failed, error, step}; }

// Takes a finished temporary file to the card's path. Keep uses a no-replace rename, or
// on a file system without one a hard link, which fails the same way on an existing name.
int move_into_place(const char* temp, const char* path, IfExists if_exists) {
    if (if_exists == IfExists::Replace) return std::rename(temp, path);
    if (renameat2(AT_FDCWD, temp, AT_FDCWD, path, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    if (link(temp, path) != 0) return -1;
    unlink(temp);
    return 0;
}

// The rename is only durable once the folder entry is on disk too.
void sync_folder_of(const std::string& path) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) folder = ".";
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    if (fsync(fd) != 0 && errno != EINVAL)
        std::fprintf(stderr, "[memcard] %s: folder sync failed after writing the card\n", path.c_str());
    close(fd);
}

// "<pid>.<sequence>", both decimal: the tail of a temporary name this writer makes.
bool temporary_tail(const char* tail, unsigned long* pid) {
    char* end = nullptr;
    if (*tail < '0' || *tail > '9') return false;
    *pid = std::strtoul(tail, &end, 10);
    if (*end != '.' || end[1] < '0' || end[1] > '9') return false;
    for (const char* c = end + 1; *c; ++c)
        if (*c < '0' || *c > '9') return false;
    return true;
}

// A writer that was killed mid-write is gone; one that still runs may be writing now.
bool writer_is_gone(unsigned long pid) {
    if (pid == (unsigned long)getpid()) return true; // this process writes none before its cards load
    if (pid == 0 || pid > (unsigned long)INT32_MAX) return true;
    return kill((pid_t)pid, 0) != 0 && errno == ESRCH;
}

} // namespace

int clear_stale_card_temporaries(const std::string& path) {
    const std::filesystem::path card(path);
    const std::string prefix = card.filename().string() + ".tmp.";
    std::filesystem::path folder = card.parent_path();
    if (folder.empty()) folder = ".";
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* e = readdir(dir)) {
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
        unsigned long pid = 0;
        if (!temporary_tail(e->d_name + prefix.size(), &pid) || !writer_is_gone(pid)) continue;
        struct stat st {};
        if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (unlinkat(dirfd(dir), e->d_name, 0) == 0) ++removed;
    }
    closedir(dir);
    return removed;
}

PublishResult publish_card_file(const std::string& path, const uint8_t* image, const uint8_t* trailer,
                                size_t trailer_length, IfExists if_exists) {
    // Room for the longest slot path and the widest process id and sequence number.
    char temp[MEMCARD_PATH_MAX + 64];
    int fd = -1;
    int create_error = 0;
    for (int attempt = 0; attempt < kAttempts && fd < 0; ++attempt) {
        const int n = std::snprintf(temp, sizeof temp, "%s.tmp.%lu.%u", path.c_str(), (unsigned long)getpid(),
                                    s_publish.sequence++);
        if (n < 0 || (size_t)n >= sizeof temp) return failed("temporary name too long", ENAMETOOLONG);
        fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) create_error = errno;
    }
    if (fd < 0) return failed("cannot create a temporary file", create_error);
    // The card keeps the permissions it has; the temporary file starts private.
    struct stat existing {};
    if (stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) (void)fchmod(fd, existing.st_mode & 07777);

    FILE* f = fdopen(fd, "wb");
    if (!f) {
        const int e = errno;
        close(fd);
        unlink(temp);
        return failed("cannot open the temporary file", e);
    }
    errno = 0;
    bool ok = std::fwrite(image, 1, MEMCARD_IMAGE_BYTES, f) == MEMCARD_IMAGE_BYTES;
    if (ok && trailer_length) ok = std::fwrite(trailer, 1, trailer_length, f) == trailer_length;
    if (ok) ok = std::fflush(f) == 0;
    if (!ok) {
        const int e = errno;
        std::fclose(f);
        unlink(temp);
        return failed("cannot write the temporary file", e);
    }
    const bool synced = fsync(fd) == 0;
    const int sync_error = errno;
    const bool closed = std::fclose(f) == 0;
    if (!synced || !closed) {
        const int e = !synced ? sync_error : errno;
        unlink(temp);
        return failed("cannot sync the temporary file", e);
    }
    if (move_into_place(temp, path.c_str(), if_exists) != 0) {
        const int e = errno;
        unlink(temp);
        if (e == EEXIST && if_exists == IfExists::Keep) return {PublishOutcome::AlreadyExists, e, "file exists"};
        return failed("cannot rename the temporary file over the card", e);
    }
    sync_folder_of(path);
    return {PublishOutcome::Published, 0, ""};
}

} // namespace psx::memcard
