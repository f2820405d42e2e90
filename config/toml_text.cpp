/*
 * Puts the size, UTF-8 and nesting checks in front of toml11, which gets a text only once it has
 * passed all three. The file reader opens a descriptor, refuses anything that is not a regular
 * file of acceptable size, gathers the bytes and hands them to the text reader, so both ways in
 * apply the same checks in the same order. The nesting check is one forward pass whose cursor,
 * current level and stack of open brackets live in an object made for that call. A refused text
 * leaves as toml::syntax_error, bytes that could not be had as TomlFileUnreadable.
 */
#include "config/toml_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <fmt/core.h>

namespace VAVAdadizV4 {

// The caller must keep i below text.size(), since the first byte is read unchecked. For E2 82 AC
// the lead byte gives n = 3, both followers lie in 80..BF, and the result is 3.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) return 1;
    // The second byte's range is what rules out overlong forms (E0, F0),
    // surrogates (ED) and code points past U+10FFFF (F4).
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 are left out because they could only start overlong forms of ASCII; like a stray
    // 80..BF they end in the 0 branch.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // This has to come before any follower is read. For a text that ends in E2 82, two bytes
    // remain where three are needed, so the answer is 0.
    if (text.size() - i < n) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return n;
}

// It advances by whole sequences, so the offset returned is that of the lead byte even when a
// later byte is the wrong one: 'a' followed by E2 28 gives 1, not 2.
std::size_t find_invalid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8_sequence_length(text, i);
        if (n == 0) return i;
        i += n;
    }
    return std::string_view::npos;
}

namespace {

bool bare_key_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// A cursor over the text that knows just enough TOML to count nesting: strings,
// comments, keys and brackets.
class NestingScan {
public:
    NestingScan(std::string_view text, std::size_t max_depth) : t_(text), max_(max_depth) {}

    // Keys are looked for at a line start only while no bracket is open, because a line break
    // inside an array does not begin a new key.
    std::size_t run() {
        while (i_ < t_.size()) {
            if (frames_.empty() && at_line_start_) {
                // A comment, a header or an unreadable line leaves at_line_start_ set and the
                // cursor on the line feed; the next call skips that line feed, so the loop still
                // advances.
                if (const std::size_t bad = line_start(); bad != npos) return bad;
                continue;
            }
            const char c = t_[i_];
            if (c == '"' || c == '\'') {
                skip_string();
            } else if (c == '#') {
                skip_line();
            } else if (c == '\n') {
                ++i_;
                at_line_start_ = frames_.empty();
            } else if (c == '[' || c == '{') {
                // The frame must take the level before it is raised. For a.b = [[1]] the key gives
                // level 1 and the brackets 2 and 3, so with max_depth 2 the offset of the second
                // bracket is returned.
                frames_.push_back({c, level_});
                if (++level_ > max_) return i_;
                ++i_;
                if (c == '{')
                    if (const std::size_t bad = inline_key(); bad != npos) return bad;
            } else if (c == ']' || c == '}') {
                // Either closing bracket ends the innermost frame, whatever opened it, and one
                // with nothing open is stepped over, so back() is not called on an empty stack.
                if (!frames_.empty()) {
                    level_ = frames_.back().level_before;
                    frames_.pop_back();
                }
                ++i_;
                at_line_start_ = false;
            } else if (c == ',') {
                ++i_;
                // After a comma an inline table expects another key, whose level is worked out
                // afresh from the frame; an array goes back to one level inside its bracket.
                if (!frames_.empty() && frames_.back().open == '{') {
                    if (const std::size_t bad = inline_key(); bad != npos) return bad;
                } else if (!frames_.empty()) {
                    level_ = frames_.back().level_before + 1;
                }
            } else {
                ++i_;
            }
        }
        return npos;
    }

private:
    static constexpr std::size_t npos = std::string_view::npos;
    // One open bracket. Restoring level_before at its close also takes back the levels that dotted
    // keys inside an inline table added.
    struct Frame {
        char open;
        std::size_t level_before;
    };

    // A header or a key at the start of a line outside any bracket.
    std::size_t line_start() {
        while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\r' || t_[i_] == '\n')) ++i_;
        if (i_ >= t_.size()) return npos;
        const std::size_t at = i_;
        if (t_[i_] == '#') {
            skip_line();
            return npos;
        }
        if (t_[i_] == '[') {
            const bool array_of_tables = i_ + 1 < t_.size() && t_[i_ + 1] == '[';
            i_ += array_of_tables ? 2 : 1;
            // An array of tables counts one level more than its name: [a.b] gives 2, [[a.b]] gives
            // 3.
            base_ = key_parts() + (array_of_tables ? 1 : 0);
            if (base_ > max_) return at;
            // The header's closing brackets are skipped with the rest of the line, so run() does
            // not take them for the end of a value.
            skip_line();
            return npos;
        }
        const std::size_t parts = key_parts();
        if (parts == 0) {
            skip_line(); // not a key: toml11 stops at this line
            return npos;
        }
        // The last part names the value, not a table, hence the minus one: c.d = 1 under [a.b]
        // gives 2 + 2 - 1 = 3.
        level_ = base_ + parts - 1;
        if (level_ > max_) return at;
        skip_blanks();
        if (i_ < t_.size() && t_[i_] == '=') ++i_;
        at_line_start_ = false;
        return npos;
    }

    // The key of an inline table's entry, right after its brace or comma.
    std::size_t inline_key() {
        while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\r' || t_[i_] == '\n')) ++i_;
        const std::size_t at = i_;
        const std::size_t parts = key_parts();
        // An empty table or a trailing comma has no key here; run() goes on from the cursor.
        if (parts == 0) return npos;
        // Needs an open frame, which both callers ensure. Nothing is subtracted here, because the
        // inline table itself is a level: { a.b = 1 } adds 2.
        level_ = frames_.back().level_before + parts;
        if (level_ > max_) return at;
        skip_blanks();
        if (i_ < t_.size() && t_[i_] == '=') ++i_;
        return npos;
    }

    // Number of parts of the dotted key at the cursor, which moves past it; 0 when
    // no key is there.
    std::size_t key_parts() {
        // A quoted part counts once whatever it contains, so a."b.c" has 2 parts.
        std::size_t parts = 0;
        for (;;) {
            skip_blanks();
            if (i_ >= t_.size()) break;
            if (t_[i_] == '"' || t_[i_] == '\'') {
                skip_string();
            } else if (bare_key_char(t_[i_])) {
                while (i_ < t_.size() && bare_key_char(t_[i_])) ++i_;
            } else {
                break;
            }
            ++parts;
            skip_blanks();
            if (i_ >= t_.size() || t_[i_] != '.') break;
            ++i_;
        }
        return parts;
    }

    // A basic or literal string, one-line or multi-line, from its opening quote.
    void skip_string() {
        const char q = t_[i_];
        const char triple[] = {q, q, q, '\0'};
        // Near the end of the text compare() sees fewer than three characters and reports a
        // difference, so no separate length test is needed.
        const bool multi_line = t_.compare(i_, 3, triple) == 0;
        i_ += multi_line ? 3 : 1;
        while (i_ < t_.size()) {
            const char c = t_[i_];
            if (q == '"' && c == '\\') {
                // Only double-quoted strings have escapes. Stepping over two bytes keeps an
                // escaped quote from ending the string.
                i_ += 2;
            } else if (multi_line && t_.compare(i_, 3, triple) == 0) {
                i_ += 3;
                // Up to two more quotes belong to the string itself.
                while (i_ < t_.size() && t_[i_] == q) ++i_;
                return;
            } else if (!multi_line && (c == q || c == '\n')) {
                // An unclosed one-line string stops in front of the line feed, so counting resumes
                // with the next line.
                if (c == q) ++i_;
                return;
            } else {
                ++i_;
            }
        }
        // A backslash as the last byte moves the cursor one past the end; this brings it back.
        i_ = std::min(i_, t_.size());
    }

    void skip_line() {
        while (i_ < t_.size() && t_[i_] != '\n') ++i_;
    }
    void skip_blanks() {
        while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t')) ++i_;
    }

    // Only a view, so the text must outlive the scan.
    std::string_view t_;
    std::size_t max_;
    std::size_t i_ = 0;
    std::size_t base_ = 0;  // tables of the last header
    std::size_t level_ = 0; // tables and arrays around the value being read
    bool at_line_start_ = true;
    std::vector<Frame> frames_;
};

[[noreturn]] void throw_at(const std::string& text, std::size_t offset, const std::string& source_name,
                           const std::string& what) {
    const auto before = text.begin() + static_cast<std::ptrdiff_t>(offset);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), before, '\n'));
    const std::size_t last_lf = offset == 0 ? std::string::npos : text.rfind('\n', offset - 1);
    const std::size_t column = last_lf == std::string::npos ? offset + 1 : offset - last_lf;
    throw toml::syntax_error(fmt::format("{}:{}:{}: {}", source_name, line, column, what), toml::source_location());
}

} // namespace

std::size_t find_excess_nesting(std::string_view text, std::size_t max_depth) {
    return NestingScan(text, max_depth).run();
}

std::string toml_too_large_reason(std::uintmax_t bytes) {
    return fmt::format("{} bytes; a settings file may hold at most {} MiB", bytes, kTomlMaxFileBytes >> 20);
}

std::string toml_too_large_text(const std::string& source_name, std::uintmax_t bytes) {
    return fmt::format("{}: file is too large ({})", source_name, toml_too_large_reason(bytes));
}

toml::value parse_toml_text(const std::string& text, const std::string& source_name) {
    if (text.size() > kTomlMaxFileBytes)
        throw toml::syntax_error(toml_too_large_text(source_name, text.size()), toml::source_location());
    const std::size_t bad = find_invalid_utf8(text);
    if (bad != std::string_view::npos)
        throw_at(text, bad, source_name,
                 fmt::format("byte 0x{:02X} is not part of a valid UTF-8 character; a TOML file must be UTF-8 text",
                             static_cast<unsigned char>(text[bad])));
    const std::size_t deep = find_excess_nesting(text);
    if (deep != std::string_view::npos)
        throw_at(text, deep, source_name,
                 fmt::format("tables and arrays are nested more than {} deep here; no settings file needs that many",
                             kTomlMaxNesting));
    std::istringstream in(text);
    return toml::parse(in, source_name);
}

toml::value parse_toml_file(const std::filesystem::path& path) {
    const auto fail = [&](const char* what, int err) {
        return TomlFileUnreadable(fmt::format("cannot {} {}: {}", what, path.string(), std::strerror(err)));
    };
    // Non-blocking, so that a pipe put in the file's place cannot stall the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) throw fail("open", errno);
    std::string text;
    // The type and size are asked of the open descriptor, not of the path, so they describe the
    // very file that is read below.
    struct stat st {};
    int err = 0;
    if (::fstat(fd, &st) != 0) {
        // Saved at once, because close() may change errno before the message is built.
        err = errno;
    } else if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw TomlFileUnreadable(fmt::format("cannot read {}: {}", path.string(),
                                             S_ISDIR(st.st_mode) ? "it is a folder, not a file" : "not a regular file"));
    } else if (static_cast<std::uintmax_t>(st.st_size) > kTomlMaxFileBytes) {
        ::close(fd);
        throw toml::syntax_error(toml_too_large_text(path.string(), static_cast<std::uintmax_t>(st.st_size)),
                                 toml::source_location());
    } else {
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n > 0) {
                text.append(chunk, static_cast<std::size_t>(n));
                // A file that grows while it is read stops at the bound all the same.
                if (text.size() > kTomlMaxFileBytes) break;
            } else if (n == 0) {
                // End of file. A read interrupted by a signal matches no branch and is simply
                // tried again.
                break;
            } else if (errno != EINTR) {
                err = errno;
                break;
            }
        }
    }
    ::close(fd);
    // Thrown only after the descriptor is closed. A text that outgrew the bound has err 0 and is
    // refused by parse_toml_text.
    if (err) throw fail("read", err);
    return parse_toml_text(text, path.string());
}

} // namespace VAVAdadizV4
