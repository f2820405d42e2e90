#pragma once
#include <filesystem>

namespace VAVAdadizV4 {

// Paths in the title's files are relative to a base folder (the project
// root), never to the folder of the file that names them. Nothing needs to
// exist; throws std::filesystem::filesystem_error only when the current
// directory cannot be determined.
std::filesystem::path host_resolve(const std::filesystem::path& base, const std::filesystem::path& value);

} // namespace VAVAdadizV4
