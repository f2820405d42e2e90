// Line helpers of the bind stores that rewrite their own lines in a file shared with a
// runtime (the Genesis and Game Boy stores): the file as lines and back, replaced whole
// through a temporary name so a crash mid-write keeps the old file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace oui_bind_lines {

// The file's lines without their line ends ("\r" before "\n" dropped); none for a missing
// file. False when the file is there but cannot be read: it must then not be replaced.
bool read(const char* path, std::vector<std::string>* lines);
// Every line followed by "\n", through a temporary file and a rename; false when it failed.
bool write(const char* path, const std::vector<std::string>& lines);
// Text after leading blanks and tabs.
std::string_view skip_blanks(std::string_view s);
// Whether line, after leading blanks, starts with key and then optional blanks and "=".
bool sets_key(std::string_view line, std::string_view key);

} // namespace oui_bind_lines
