/*
 * Sets one key in an INI file by reading it whole into lines, changing or adding one line, and
 * writing everything back. The writer finds the section first, then an active line for the key,
 * then a commented-out one, and falls back to inserting a new line.
 */
#include "launcher/bindings/ini_kv_write.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "config/file_replace.h"
#include "launcher/bindings/ascii_text.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view skip_blanks(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    return s;
}

using launcher_text::iequal;

bool is_blank_line(std::string_view s) { return skip_blanks(s).empty(); }

// A header's name: the text after "[" up to the first "]" (or the end); false for other lines.
bool header_name(std::string_view line, std::string_view* name) {
    line = skip_blanks(line);
    if (line.empty() || line.front() != '[') return false;
    line.remove_prefix(1);
    *name = line.substr(0, line.find(']'));
    return true;
}

// The line, after blanks, holds key whole: optional blanks and "=" follow it.
bool sets_key(std::string_view text, std::string_view key) {
    // The first part of the text is compared alone, so the blanks and "=" check that follows
    // decides whether the key ended there: for Turbo, "TurboToggle = F9" leaves "Toggle = F9" and
    // is refused.
    if (text.size() < key.size() || !iequal(text.substr(0, key.size()), key)) return false;
    return skip_blanks(text.substr(key.size())).starts_with('=');
}

std::vector<std::string> read_lines(const char* path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    // A missing file gives no lines, so the writer then starts a new one from the header and the
    // entry.
    if (!in) return lines;
    std::ostringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    size_t pos = 0;
    // Text ending in a line feed adds no empty last line: "a\nb\n" gives two lines, so repeated
    // writes do not lengthen the file.
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!last && !line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        pos = end + 1;
    }
    return lines;
}

} // namespace

void launcher_ini_kv_write(const char* path, const char* section, const char* key, const char* value) {
    if (!path || !*path || !section || !key) return;
    std::vector<std::string> lines = read_lines(path);
    char buf[768];
    std::snprintf(buf, sizeof buf, "%s = %s", key, value ? value : "");
    const std::string entry = buf;

    size_t header = lines.size();
    // While nothing is found, header equals lines.size(); the first matching section ends the
    // loop.
    for (size_t i = 0; i < lines.size() && header == lines.size(); ++i) {
        std::string_view name;
        if (header_name(lines[i], &name) && iequal(name, section)) header = i;
    }
    if (header < lines.size()) {
        size_t end = header + 1;
        std::string_view unused;
        while (end < lines.size() && !header_name(lines[end], &unused)) ++end;
        size_t target = end;
        // Active lines get their own pass first, so a commented example above the real setting is
        // not switched on beside it.
        for (size_t i = header + 1; i < end && target == end; ++i) {
            const std::string_view t = skip_blanks(lines[i]);
            if (!t.starts_with('#') && sets_key(t, key)) target = i;
        }
        for (size_t i = header + 1; i < end && target == end; ++i) {
            std::string_view t = skip_blanks(lines[i]);
            if (t.starts_with('#')) t = skip_blanks(t.substr(1));
            if (sets_key(t, key)) target = i;
        }
        if (target < end) {
            lines[target] = entry;
        } else {
            // The entry goes after the section's last line with text, which keeps the blank lines
            // before the next header below it.
            size_t after = header + 1;
            for (size_t i = header + 1; i < end; ++i)
                if (!is_blank_line(lines[i])) after = i + 1;
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after), entry);
        }
    } else {
        if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
        // The buffer can be reused here because entry already holds its own copy.
        std::snprintf(buf, sizeof buf, "[%.95s]", section);
        lines.emplace_back(buf);
        lines.push_back(entry);
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    // Through a temporary name: a crash mid-write leaves the player's settings whole.
    psx::atomic_write_file(path, text, nullptr);
}
