// A file system of a few pages of our own, mounted over a folder for the rest of this test
// process (and the children it starts): a tmpfs in a mount namespace of the process's own,
// entered as root or, for any other user, inside a user namespace. Filling it leaves a
// really full disk: writes fail with ENOSPC as on a player's full drive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace vdz_test {

// Mounts a tmpfs of bytes over folder (which must exist). False with why filled when this
// machine does not let the process make a mount namespace (a container without the rights):
// the caller skips.
bool mount_small_filesystem(const std::filesystem::path& folder, std::uint64_t bytes, std::string* why);

// The same for a scope: unmounted (lazily) when it ends, so the folder can be removed.
class SmallFilesystem {
  public:
    SmallFilesystem(const std::filesystem::path& folder, std::uint64_t bytes);
    ~SmallFilesystem();
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& why_not() const { return why_; }
    // Makes it read-only (every create fails with EROFS); false when that failed.
    bool make_read_only();

  private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string why_;
};

// Fills the file system that holds folder with one file until it is full, then gives back
// about leave bytes (whole pages). The filler's path.
std::filesystem::path fill_filesystem(const std::filesystem::path& folder, std::uint64_t leave);

// Free bytes on the file system that holds folder.
std::uint64_t free_bytes(const std::filesystem::path& folder);

} // namespace vdz_test
