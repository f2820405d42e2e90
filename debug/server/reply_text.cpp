/*
 * Formats, escapes and reserves the text of replies, with a bound on each formatted item and each
 * escaped string.
 */
#include "debug/server/reply_text.h"

#include <cstdio>
#include <cstring>
#include <new>

#include <cstdarg>
#include <cstdio>

namespace psx::debug {

void append_fmt(std::string& out, const char* fmt, ...) {
    char item[1024];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(item, sizeof item, fmt, ap);
    va_end(ap);
    // vsnprintf returns the full length even when it cut the text: for 1500 only the 1023
    // characters held are appended. An error or empty result appends nothing.
    if (n > 0) out.append(item, static_cast<size_t>(n) < sizeof item ? static_cast<size_t>(n) : sizeof item - 1);
}

std::string json_escape_cut(const char* text, size_t limit) {
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        char piece[8];
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20)
            std::snprintf(piece, sizeof piece, "\\u%04X", c);
        else if (c == '"' || c == '\\')
            std::snprintf(piece, sizeof piece, "\\%c", c);
        else
            std::snprintf(piece, sizeof piece, "%c", c);
        if (out.size() + std::strlen(piece) > limit) break;
        out += piece;
    }
    return out;
}

bool reserve_reply(std::string& out, size_t bytes) {
    try {
        out.reserve(bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

} // namespace psx::debug
