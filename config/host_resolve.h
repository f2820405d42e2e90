#pragma once
#include <filesystem>
#include <system_error>

namespace VAVAdadizV4 {

// Paths in the title's files are relative to a base folder (the project
// root), never to the folder of the file that names them. Nothing needs to
// exist; throws std::filesystem::filesystem_error only when the current
// directory cannot be determined.
std::filesystem::path host_resolve(const std::filesystem::path& base, const std::filesystem::path& value);

// The path joined to the working directory when it has no root; ec is cleared for a
// rooted path and says why otherwise.
std::filesystem::path host_absolute(const std::filesystem::path& p, std::error_code& ec);

} // namespace VAVAdadizV4
