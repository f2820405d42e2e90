/*
 * Turns a bind file into a list of lines and back, and recognises the line that sets a given key,
 * so a store can change its own lines and keep the rest.
 */
#include "launcher/bindings/bind_file_lines.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/file_replace.h"

namespace oui_bind_lines {

bool read(const char* path, std::vector<std::string>* out) {
    std::vector<std::string>& lines = *out;
    lines.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code ec;
        // An error while checking for the file also returns false, as it might exist.
        return !std::filesystem::exists(path, ec) && !ec;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        lines.push_back(std::move(line));
        // Steps over the newline. "a\nb\n" and "a\nb" both give two lines, so write ends the last
        // line even where the file did not.
        pos = end + 1;
    }
    return true;
}

bool write(const char* path, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) {
        text += l;
        text += '\n';
    }
    return VAVAdadizV4::replace_file_atomically(path, text, 0644);
}

std::string_view skip_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

bool sets_key(std::string_view line, std::string_view key) {
    line = skip_blanks(line);
    if (!line.starts_with(key)) return false;
    // With key "Up", "  Up = 4" matches and "UpKey=4" does not. Case matters.
    return skip_blanks(line.substr(key.size())).starts_with('=');
}

} // namespace oui_bind_lines
