// A fresh directory under the system temp folder, removed with its contents on destruction.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vdz_test {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// Makes a directory the working directory for the object's lifetime.
class ScopedCwd {
  public:
    explicit ScopedCwd(const std::filesystem::path& dir);
    ~ScopedCwd();

  private:
    std::filesystem::path previous_;
};

std::string read_file(const std::filesystem::path& p);
// The file's lines without their line ends (a last line without one counts too).
std::vector<std::string> read_lines(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& bytes);
// The same for byte vectors; both throw std::runtime_error when the file cannot be used.
std::vector<uint8_t> read_bytes(const std::filesystem::path& p);
void write_bytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes);

} // namespace vdz_test
