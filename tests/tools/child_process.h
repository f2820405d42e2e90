#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vdz_tools_test {

struct ChildResult {
    int exit_code = -1; // -1 when the child did not exit normally
    std::string out;
    std::string err;
};

// Runs argv[0] (no shell) with its output captured; work_dir is kept for callers' symmetry.
ChildResult run_child(const std::vector<std::string>& argv, const std::filesystem::path& work_dir);

std::vector<uint8_t> read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

inline uint32_t le32(const std::vector<uint8_t>& b, size_t off) {
    return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 | uint32_t(b[off + 3]) << 24;
}
inline uint16_t le16(const std::vector<uint8_t>& b, size_t off) { return uint16_t(b[off] | b[off + 1] << 8); }
inline void put_le32(std::vector<uint8_t>& b, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = uint8_t(v >> (8 * i));
}

using ScratchDir = vdz_test::TempDir;

} // namespace vdz_tools_test
