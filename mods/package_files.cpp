#include "mods/package_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace VAVAdadizV4 {

namespace {

bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

} // namespace

bool read_file(const std::filesystem::path& file, std::vector<std::uint8_t>& bytes, std::string* error) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever.
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail(error, "cannot open " + file.string());
    const off_t end = ::lseek(fd.get(), 0, SEEK_END);
    if (end < 0) return fail(error, "cannot read " + file.string());
    if (static_cast<std::uint64_t>(end) > kPackageFileMaxBytes) return fail(error, "archive is too large");
    bytes.assign(static_cast<std::size_t>(end), 0);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(error, "cannot read " + file.string()); // error, or the file shrank
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool safe_archive_name(const std::string& name) {
    if (name.empty() || name.size() > 512) return false;
    if (name.front() == '/' || name.front() == '\\') return false;
    if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') return false;
    // The system calls stop at a NUL: "..\0/x" passes the element check below as a
    // three-byte element but opens "..", the folder above the package.
    if (name.find('\0') != std::string::npos) return false;

    // A trailing separator leaves an empty last element in the normal form.
    for (const std::filesystem::path& element : std::filesystem::path(name).lexically_normal()) {
        const std::string& text = element.native();
        if (text.empty() || text == "." || text == "..") return false;
    }
    return true;
}

} // namespace VAVAdadizV4
