// TOML documents as every reader of this folder takes them in: the whole text
// is checked to be well-formed UTF-8 before toml11 sees a byte of it, because
// toml11 3.7 reads past its buffer on a stray byte inside a string or a key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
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

// Deepest nesting of tables and arrays a document may have. toml11 parses
// every nested array or inline table with a recursive call, so a small file
// of brackets alone would run it out of stack; no real file comes near this.
inline constexpr std::size_t kTomlMaxNesting = 64;

// Offset of the first bracket or key that takes the document's nesting past
// max_depth (tables of a header or a dotted key, arrays and inline tables, one
// level each); npos when it never does. Strings and comments are skipped. The
// scan needs no well-formed text: whatever it cannot read as a key still has
// its brackets counted.
std::size_t find_excess_nesting(std::string_view text, std::size_t max_depth = kTomlMaxNesting);

// Largest TOML file any reader takes: the player's files are a few KiB, a mod manifest a few
// dozen; toml11 needs about a second per MiB, so a file far past this would hold start-up
// for minutes. Larger files are refused unread, as a syntax error is.
inline constexpr std::size_t kTomlMaxFileBytes = std::size_t(4) << 20;

// The refusal of a text or file larger than kTomlMaxFileBytes, as its reader reports it:
// "<source>: file is too large (<reason>)", the reason naming its size and the bound.
std::string toml_too_large_reason(std::uintmax_t bytes);
std::string toml_too_large_text(const std::string& source_name, std::uintmax_t bytes);

// Parses a whole document. Text larger than kTomlMaxFileBytes, not UTF-8, or nested deeper than
// kTomlMaxNesting, throws toml::syntax_error naming the line and column of the
// first bad byte; toml11's own errors pass through unchanged.
toml::value parse_toml_text(const std::string& text, const std::string& source_name);

// A file whose bytes could not be read at all, as opposed to one that reads but
// does not parse.
struct TomlFileUnreadable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The same for a file read whole. A path that is not a regular file, or one that
// cannot be read, throws TomlFileUnreadable; a file larger than kTomlMaxFileBytes throws
// toml::syntax_error with toml_too_large_text before a byte of it is read.
toml::value parse_toml_file(const std::filesystem::path& path);

} // namespace VAVAdadizV4
