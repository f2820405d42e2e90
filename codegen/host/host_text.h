// Fixed-size text and path helpers of the setup host. A text that does not fit its
// buffer is never cut: the helper fails and the caller declines the step.
#pragma once

#include <cstddef>

namespace codegen_host {

// Copies src (null counts as "") when it fits; otherwise dst becomes "" and the result is false.
bool copy_text(char* dst, size_t cap, const char* src);
template <size_t N>
bool copy_text(char (&dst)[N], const char* src) {
    return copy_text(dst, N, src);
}

// left + "/" + right, without the "/" when left is empty or already ends in "/". A "\" is
// an ordinary file-name character here, never a separator.
bool join_path(char* out, size_t cap, const char* left, const char* right);
template <size_t N>
bool join_path(char (&out)[N], const char* left, const char* right) {
    return join_path(out, N, left, right);
}

// Directory part: trailing separators stripped, cut at the last "/", stripped again;
// "." without a separator, "/" for a file directly under the file-system root.
bool dir_of(char* out, size_t cap, const char* path);
// Part after the last "/".
const char* file_name_part(const char* path);

void trim_trailing(char* text, const char* chars);
// Drops an incomplete UTF-8 sequence at the end of text.
void trim_partial_utf8(char* text);
bool contains(const char* text, const char* needle);
bool starts_with(const char* text, const char* prefix);

bool is_regular_file(const char* path);
bool is_directory(const char* path);
// Both exist and resolve to the same real path.
bool same_file(const char* a, const char* b);
bool real_path(char* out, size_t cap, const char* path);

// First line of a file without its line ending, or false when the file cannot be read or
// the line does not fit.
bool read_first_line(const char* path, char* out, size_t cap);

// Writes text and a newline (through a temporary file and a rename), or removes the file
// when text is empty. Failures are silent; the result says whether it worked.
bool write_line_file(const char* path, const char* text);
// The same, into the directory of an executable.
bool write_sidecar_near_exe(const char* exe_path, const char* file_name, const char* text);

} // namespace codegen_host
