#include "devices/chd/positioned_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vdz::chd {

PositionedFile::~PositionedFile() {
    if (fd_ >= 0) ::close(fd_);
}

PositionedFile::OpenResult PositionedFile::open(const char* path) {
    // Non-blocking so that a FIFO cannot stall the open; it fails the check below.
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return OpenResult::NotFound;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return OpenResult::NotRegular;
    size_ = static_cast<uint64_t>(st.st_size);
    return OpenResult::Ok;
}

bool PositionedFile::read_at(uint64_t offset, void* dst, uint64_t len) const {
    if (!fits(offset, len)) return false;
    auto* p = static_cast<uint8_t*>(dst);
    while (len > 0) {
        const ssize_t n = ::pread(fd_, p, len, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        offset += uint64_t(n);
        len -= uint64_t(n);
    }
    return true;
}

} // namespace vdz::chd
