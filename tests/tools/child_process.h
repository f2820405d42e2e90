#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vdz_tools_test {

struct ChildResult {
  int exit_code = -1;  // -1 when the child did not exit normally
  std::string out;
  std::string err;
};

// Runs argv[0] (a path, no shell) with its output captured in scratch files
// under work_dir.
ChildResult run_child(const std::vector<std::string>& argv,
                      const std::filesystem::path& work_dir);

std::vector<uint8_t> read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

inline uint32_t le32(const std::vector<uint8_t>& b, size_t off) {
  return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 |
         uint32_t(b[off + 3]) << 24;
}
inline uint16_t le16(const std::vector<uint8_t>& b, size_t off) {
  return uint16_t(b[off] | b[off + 1] << 8);
}
inline void put_le32(std::vector<uint8_t>& b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + i] = uint8_t(v >> (8 * i));
}

// A fresh directory removed again when the object goes away.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace vdz_tools_test
