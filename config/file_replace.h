// Replacing a file whole: the new text goes to a temporary file beside the target,
// reaches the disk, and only then takes the target's name, so a crash or a full disk
// mid-write leaves the previous file intact.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace VAVAdadizV4 {

// Writes text over target with the given permission bits; on failure the target is
// untouched, no temporary file is left and why (when given) says what failed.
bool replace_file_atomically(const std::filesystem::path& target, const std::string& text, mode_t mode,
                             std::string* why = nullptr);

// Which step of a replacement failed, and the system's error number at that step.
struct ReplaceFailure {
    enum class Step { None, Create, Write, Rename };
    Step step = Step::None;
    int error_number = 0;
};
// The same writer for bytes; a failure (when given) says which step failed.
bool replace_file_atomically(const std::filesystem::path& target, std::string_view data, mode_t mode,
                             ReplaceFailure* failure);

// Publishes a temporary file its writer has closed under target: its data reaches the disk,
// it takes target's name, and the rename itself is made durable. On failure the temporary
// is removed, the target is untouched and failure (when given) says which step failed.
bool publish_temporary_file(const std::filesystem::path& temporary, const std::filesystem::path& target,
                            ReplaceFailure* failure = nullptr);

// Moves a file aside to from + suffix, or when that name is taken to from + suffix +
// ".1", ".2", ... (the first free one, up to 999): never over an existing file, so every
// copy set aside before stays. The new name, or empty with why (when given) filled.
std::filesystem::path move_aside_numbered(const std::filesystem::path& from, const std::string& suffix,
                                          std::string* why = nullptr);

} // namespace VAVAdadizV4

namespace psx {

// The front end's name for the same writer (mode 0644). On failure error (when given)
// is "destination has no filename", "temporary write failed" or the system's message for
// a failed rename.
bool atomic_write_file(const std::filesystem::path& destination, std::string_view data, std::string* error);

} // namespace psx
