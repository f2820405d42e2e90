// The two file functions that the manifest reader, resolve and the ZIP installer share:
// a whole file read into memory with a size cap, and the check on package-relative names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace VAVAdadizV4 {

// Largest file that read_file takes in (256 MiB): the whole of it is held in memory.
inline constexpr std::uint64_t kPackageFileMaxBytes = 268'435'456;

// Reads the whole file into `bytes`. Fails with "cannot open <path>" (also for anything
// that is not a regular file, so a FIFO in a package cannot stall the reader),
// "archive is too large" or "cannot read <path>"; `bytes` is unspecified after a failure.
bool read_file(const std::filesystem::path& file, std::vector<std::uint8_t>& bytes, std::string* error = nullptr);

// True for a relative name of 1 to 512 bytes that stays inside its folder: no leading
// "/" or "\", no drive prefix, no NUL byte, and no empty, "." or ".." element once "."
// elements are dropped and "x/.." pairs folded away. Backslashes after the first byte are
// ordinary characters.
bool safe_archive_name(const std::string& name);

} // namespace VAVAdadizV4
