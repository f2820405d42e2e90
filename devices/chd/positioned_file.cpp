/*
 * Keeps one descriptor and the size taken at open, and reads with pread, which moves no shared
 * file position, so concurrent reads do not disturb each other.
 */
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
    // On a fresh object a refusal leaves size_ at 0, so later reads deliver nothing; the
    // destructor closes the descriptor.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return OpenResult::NotRegular;
    size_ = static_cast<uint64_t>(st.st_size);
    return OpenResult::Ok;
}

bool PositionedFile::read_at(uint64_t offset, void* dst, uint64_t len) const {
    // A range past the end fails before dst is touched; a short read may leave it partly filled.
    return fits(offset, len) && read_up_to(offset, dst, len) == len;
}

uint64_t PositionedFile::read_up_to(uint64_t offset, void* dst, uint64_t len) const {
    if (fd_ < 0 || offset >= size_) return 0;
    // Cannot wrap, as offset is below size_: size 100, offset 90, len 20 gives 10.
    if (len > size_ - offset) len = size_ - offset;
    auto* p = static_cast<uint8_t*>(dst);
    uint64_t got = 0;
    while (got < len) {
        const ssize_t n = ::pread(fd_, p + got, len - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += uint64_t(n);
    }
    return got;
}

} // namespace vdz::chd
