/*
 * Pulls single lines out of a LAN join message into the caller's buffer, and compares two versions
 * or two games after trimming. The extractors share copy_line and differ only in line index and
 * byte filter; the comparers share trimmed and differ in how they treat an empty text.
 */
#include "netplay/lan_join.h"

#include <string_view>

namespace {

// Copies line `line_feeds` (the one after that many line feeds) into out; null when the
// message has fewer line feeds.
const char* copy_line(const char* message, char* out, size_t size, int line_feeds, bool keep_utf8) {
    if (!out || !size) return message;
    out[0] = '\0';
    if (!message) return nullptr;
    const char* feed = nullptr;
    const char* p = message;
    // With line_feeds 2, a message of lines a, b and c yields c, and feed ends on the break after
    // b.
    for (int seen = 0; seen < line_feeds; ++seen) {
        while (*p && *p != '\n') ++p;
        if (!*p) return nullptr;
        feed = p++;
    }
    size_t n = 0;
    // n + 1 < size keeps a byte for the terminator: size 4 takes at most three characters.
    for (; *p && *p != '\n' && *p != '\r' && n + 1 < size; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const bool plain = c >= 32 && c <= 126;
        out[n++] = plain || (keep_utf8 && c >= 128) ? static_cast<char>(c) : '?';
    }
    out[n] = '\0';
    return feed;
}

// The view points into t, so it must not outlive that text; null reads as empty.
std::string_view trimmed(const char* t) {
    std::string_view s = t ? t : "";
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

} // namespace

extern "C" {

const char* netplay_lan_join_version(const char* message, char* out, size_t size) {
    return copy_line(message, out, size, 6, false);
}

const char* netplay_lan_join_game(const char* message, char* out, size_t size) {
    return copy_line(message, out, size, 7, true);
}

int netplay_lan_version_ok(const char* a, const char* b) {
    std::string_view x = trimmed(a), y = trimmed(b);
    if (x.empty()) x = "dev";
    if (y.empty()) y = "dev";
    return x == y ? 1 : 0;
}

int netplay_lan_game_ok(const char* a, const char* b) {
    // Testing x alone is enough, since an equal y is then not empty either.
    const std::string_view x = trimmed(a);
    return !x.empty() && x == trimmed(b) ? 1 : 0;
}

} // extern "C"
