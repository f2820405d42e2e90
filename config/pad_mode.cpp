#include "config/pad_mode.h"

#include "config/file_replace.h"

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

    std::size_t header = 0;
    while (header < lines.size() && !is_controller_header(lines[header])) ++header;
    if (header == lines.size()) {
        // Appending leaves every byte already there, line ends included, as it was.
        std::string out = text;
        if (!out.empty() && out.back() != '\n') out += '\n';
        return out + "\n[controller]\n" + new_line + "\n";
    }

    std::size_t body_end = header + 1;
    while (body_end < lines.size() && !starts_with_char(lines[body_end], '[')) ++body_end;

    bool replaced = false;
    for (std::size_t i = header + 1; i < body_end && !replaced; ++i) {
        if (starts_with_char(lines[i], '#')) continue;
        if (assigns_key(lines[i], key)) {
            lines[i] = new_line;
            replaced = true;
        }
    }
    if (!replaced) {
        std::size_t insert_at = header + 1;
        for (std::size_t i = header + 1; i < body_end; ++i)
            if (first_non_blank(lines[i]) < lines[i].size()) insert_at = i + 1;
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

    const std::string edited = edit_controller_table(text, key, value);

    // Never write a file that the game.toml reader would then refuse.
    try {
        std::istringstream check(edited);
        const toml::value doc = toml::parse(check, target.string());
        if (toml::find<bool>(doc, "controller", key) != value) return refuse("the edit did not take");
    } catch (const std::exception& e) {
        return refuse(fmt::format("the edited text would not be valid TOML: {}", e.what()));
    }

    std::string why;
    if (!replace_file(target, edited, mode, why)) return refuse(why);
    return true;
}

} // namespace VAVAdadizV4
