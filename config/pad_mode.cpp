#include "config/pad_mode.h"

#include "config/file_replace.h"
#include "config/toml_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <fmt/core.h>
#include <toml.hpp>

namespace VAVAdadizV4 {

namespace fs = std::filesystem;

namespace {

std::string ascii_lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::size_t first_non_blank(const std::string& line) {
    const std::size_t i = line.find_first_not_of(" \t");
    return i == std::string::npos ? line.size() : i;
}

bool starts_with_char(const std::string& line, char c) {
    const std::size_t i = first_non_blank(line);
    return i < line.size() && line[i] == c;
}

bool is_controller_header(const std::string& line) {
    if (!starts_with_char(line, '[')) return false;
    const std::size_t open = first_non_blank(line);
    const std::size_t close = line.find(']', open + 1);
    return close != std::string::npos && close > open + 1 &&
           line.compare(open + 1, close - open - 1, "controller") == 0;
}

// `key`, any run of blanks, then "=": also finds assignments written by hand
// with other spacing, which would otherwise end up defined twice.
bool assigns_key(const std::string& line, const std::string& key) {
    const std::size_t i = first_non_blank(line);
    if (line.compare(i, key.size(), key) != 0) return false;
    const std::size_t j = line.find_first_not_of(" \t", i + key.size());
    return j != std::string::npos && line[j] == '=';
}

bool is_bare_key(const std::string& key) {
    if (key.empty()) return false;
    for (char c : key) {
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Which lines begin inside a multi-line string (""" or '''): a line there is
// string content, never a table header, a key or a comment. The last entry is
// the state after the final line, true when a string is left open.
std::vector<bool> lines_inside_multiline_strings(const std::vector<std::string>& lines) {
    enum class Open { none, basic, literal };
    Open open = Open::none;
    std::vector<bool> inside;
    inside.reserve(lines.size() + 1);
    for (const std::string& s : lines) {
        inside.push_back(open != Open::none);
        std::size_t p = 0;
        while (p < s.size()) {
            if (open != Open::none) {
                const char quote = open == Open::basic ? '"' : '\'';
                if (open == Open::basic && s[p] == '\\') {
                    p += 2;
                    continue;
                }
                if (s.compare(p, 3, std::string(3, quote)) != 0) {
                    ++p;
                    continue;
                }
                // Up to two quotes of content may stand right before the closing three.
                while (p < s.size() && s[p] == quote) ++p;
                open = Open::none;
                continue;
            }
            const char c = s[p];
            if (c == '#') break;
            if (c == '"' || c == '\'') {
                if (s.compare(p, 3, std::string(3, c)) == 0) {
                    open = c == '"' ? Open::basic : Open::literal;
                    p += 3;
                    continue;
                }
                // A one-line string: a quote or a "#" inside it means nothing.
                for (++p; p < s.size() && s[p] != c; ++p)
                    if (c == '"' && s[p] == '\\') ++p;
            }
            ++p;
        }
    }
    inside.push_back(open != Open::none);
    return inside;
}

std::string edit_controller_table(const std::string& text, const std::string& key, bool value) {
    const std::string new_line = key + " = " + (value ? "true" : "false");
    const bool ended_with_lf = !text.empty() && text.back() == '\n';

    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        pos = nl + 1;
    }
    const std::vector<bool> in_string = lines_inside_multiline_strings(lines);
    const auto is_line_start = [&](std::size_t i, char c) { return !in_string[i] && starts_with_char(lines[i], c); };

    std::size_t header = 0;
    while (header < lines.size() && (in_string[header] || !is_controller_header(lines[header]))) ++header;
    if (header == lines.size()) {
        // Appending leaves every byte already there, line ends included, as it was.
        std::string out = text;
        if (!out.empty() && out.back() != '\n') out += '\n';
        return out + "\n[controller]\n" + new_line + "\n";
    }

    std::size_t body_end = header + 1;
    while (body_end < lines.size() && !is_line_start(body_end, '[')) ++body_end;

    bool replaced = false;
    for (std::size_t i = header + 1; i < body_end && !replaced; ++i) {
        if (in_string[i] || starts_with_char(lines[i], '#')) continue;
        if (assigns_key(lines[i], key)) {
            lines[i] = new_line;
            // A value that ran on over several lines goes with the line it began on.
            std::size_t last = i + 1;
            while (last < body_end && in_string[last]) ++last;
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i + 1),
                        lines.begin() + static_cast<std::ptrdiff_t>(last));
            replaced = true;
        }
    }
    if (!replaced) {
        std::size_t insert_at = header + 1;
        for (std::size_t i = header + 1; i < body_end; ++i)
            if (first_non_blank(lines[i]) < lines[i].size()) insert_at = i + 1;
        // Never between the lines of a string that is still open there.
        while (insert_at < body_end && in_string[insert_at]) ++insert_at;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at), new_line);
    }

    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    if (ended_with_lf) out += '\n';
    return out;
}

// Writes beside the target and renames over it, so a crash or a full disc
// never leaves a truncated game.toml behind.
bool replace_file(const fs::path& target, const std::string& text, mode_t mode, std::string& why) {
    return replace_file_atomically(target, text, mode, &why);
}

} // namespace

std::int32_t pad_mode_from_string(const std::string& word, std::int32_t fallback) {
    const std::string w = ascii_lower(word);
    if (w == "analog") return kPadModeAnalog;
    if (w == "digital") return kPadModeDigital;
    if (w == "hybrid")
        throw std::runtime_error(
            "[controller] pad mode \"hybrid\" is not selectable. Hybrid is a game-owned mod policy, not a game.toml "
            "value. Use \"analog\" or \"digital\" here.");
    return fallback;
}

std::int32_t pad_mode_from_settings_string(const std::string& word, std::int32_t fallback) {
    const std::string w = ascii_lower(word);
    if (w == "analog" || w == "hybrid") return kPadModeAnalog;
    if (w == "digital") return kPadModeDigital;
    if (w == "negcon") return kPadModeNegcon;
    return fallback;
}

const char* pad_mode_to_string(std::int32_t code) {
    if (code == kPadModeDigital) return "digital";
    if (code == kPadModeNegcon) return "negcon";
    return "analog";
}

bool upsert_game_toml_controller_bool(const fs::path& path, const std::string& key, bool value, std::string* error) {
    auto refuse = [&](const std::string& why) {
        if (error) *error = fmt::format("{}: {}; file left unchanged", path.string(), why);
        return false;
    };
    if (!is_bare_key(key)) return refuse(fmt::format("'{}' is not a plain [controller] key", key));

    // Edit the file a symlink points at rather than replacing the link.
    fs::path target = path;
    std::error_code ec;
    if (fs::is_symlink(path, ec)) {
        fs::path resolved = fs::canonical(path, ec);
        if (!ec) target = std::move(resolved);
    }

    std::string text;
    mode_t mode = 0644;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
        mode = st.st_mode & 07777;
        std::ifstream in(target, std::ios::binary);
        std::ostringstream buf;
        if (in) buf << in.rdbuf();
        if (!in || in.bad()) return refuse(fmt::format("cannot read it ({})", std::strerror(errno)));
        text = buf.str();
    } else if (errno != ENOENT) {
        return refuse(fmt::format("cannot read it ({})", std::strerror(errno)));
    }

    // The line edit reads bytes, but the check below hands the text to toml11,
    // which must never see anything but UTF-8.
    if (const std::size_t bad = find_invalid_utf8(text); bad != std::string::npos)
        return refuse(fmt::format("it is not UTF-8 text (byte 0x{:02X} at offset {})",
                                  static_cast<unsigned char>(text[bad]), bad));

    const std::string edited = edit_controller_table(text, key, value);

    // Never write a file that the game.toml reader would then refuse.
    try {
        const toml::value doc = parse_toml_text(edited, target.string());
        if (toml::find<bool>(doc, "controller", key) != value) return refuse("the edit did not take");
    } catch (const std::exception& e) {
        return refuse(fmt::format("the edited text would not be valid TOML: {}", e.what()));
    }

    std::string why;
    if (!replace_file(target, edited, mode, why)) return refuse(why);
    return true;
}

} // namespace VAVAdadizV4
