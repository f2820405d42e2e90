// A read-only regular file read by offset; every read is bounded by the size
// taken at open, so offsets from a damaged header cannot reach past it.
#pragma once

#include <cstdint>

namespace vdz::chd {

class PositionedFile {
  public:
    PositionedFile() = default;
    ~PositionedFile();
    PositionedFile(const PositionedFile&) = delete;
    PositionedFile& operator=(const PositionedFile&) = delete;

    enum class OpenResult { Ok, NotFound, NotRegular };
    OpenResult open(const char* path);

    bool read_at(uint64_t offset, void* dst, uint64_t len) const;
    // Up to len bytes from offset, fewer where the file ends (or ended since the open,
    // when it shrank) or a read fails; returns how many arrived.
    uint64_t read_up_to(uint64_t offset, void* dst, uint64_t len) const;
    bool fits(uint64_t offset, uint64_t len) const { return offset <= size_ && len <= size_ - offset; }
    uint64_t size() const { return size_; }

  private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

} // namespace vdz::chd
