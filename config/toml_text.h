// TOML documents as every reader of this folder takes them in: the whole text
// is checked to be well-formed UTF-8 before toml11 sees a byte of it, because
// toml11 3.7 reads past its buffer on a stray byte inside a string or a key.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include <toml.hpp>

namespace VAVAdadizV4 {

// Length (1 to 4) of the well-formed UTF-8 sequence at text[i]; 0 when the bytes
// there are not one: a stray continuation byte, a cut-off sequence, an overlong
// form, a surrogate or a code point above U+10FFFF.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i);

// Offset of the first byte that is not part of well-formed UTF-8; npos when the
// whole text is.
std::size_t find_invalid_utf8(std::string_view text);

// Parses a whole document. Text that is not UTF-8 throws toml::syntax_error
// naming the line and column of the first bad byte; toml11's own errors pass
// through unchanged.
toml::value parse_toml_text(const std::string& text, const std::string& source_name);

// The same for a file read whole. A path that is not a regular file, or one that
// cannot be read, throws std::runtime_error.
toml::value parse_toml_file(const std::filesystem::path& path);

} // namespace VAVAdadizV4
