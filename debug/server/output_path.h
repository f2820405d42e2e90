// The one folder every debug file write lands in: the working directory when the server
// starts. A client path is taken relative to it; one that is absolute, climbs with "..",
// or passes through a symbolic link is refused, so a client cannot create or truncate a
// file anywhere else the process could reach.
#pragma once

#include <filesystem>
#include <string>

namespace psx::debug {

inline constexpr const char* kOutsideOutputFolder = "path outside the debug output folder";

// The folder (the working directory at the call); the server start sets it.
void output_folder_set_to_cwd();
void output_folder_set(const std::filesystem::path& folder); // tests
const std::filesystem::path& output_folder();

// The path a client named, inside the folder, with the folders inside it created. False
// with error set (kOutsideOutputFolder, or why a folder could not be made) otherwise.
bool output_path_resolve(const char* client_path, std::filesystem::path* out, std::string* error);

} // namespace psx::debug
