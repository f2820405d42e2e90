// Replacing a file whole: the new text goes to a temporary file beside the target,
// reaches the disk, and only then takes the target's name, so a crash or a full disk
// mid-write leaves the previous file intact.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace VAVAdadizV4 {

// Writes text over target with the given permission bits; on failure the target is
// untouched, no temporary file is left and why (when given) says what failed.
bool replace_file_atomically(const std::filesystem::path& target, const std::string& text, mode_t mode,
                             std::string* why = nullptr);

} // namespace VAVAdadizV4

namespace psx {

// The front end's name for the same writer (mode 0644): nonzero on success, else error
// (when given) says why.
inline int atomic_write_file(const char* path, const std::string& text, std::string* error) {
    if (!path || !*path) {
        if (error) *error = "empty path";
        return 0;
    }
    return VAVAdadizV4::replace_file_atomically(path, text, 0644, error) ? 1 : 0;
}

} // namespace psx
