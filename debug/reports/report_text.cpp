/*
 * Appends whole fragments to a caller's buffer, escapes text for JSON strings and writes bytes to
 * a descriptor. The append calls share len and leave a zero at buf[len] after each success, so the
 * next one starts on that zero. A refused fragment sets dropped, and shorter ones may still be
 * added later.
 */
#include "debug/reports/report_text.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace psx::debug {

bool ReportText::fmt(const char* f, ...) {
    if (!buf || len >= cap) return dropped = true, false;
    va_list ap;
    va_start(ap, f);
    const int n = std::vsnprintf(buf + len, cap - len, f, ap);
    va_end(ap);
    // vsnprintf has already written a cut prefix, which the zero at buf[len] takes back. With 10
    // bytes left, 9 characters fit and 10 don't.
    if (n < 0 || static_cast<size_t>(n) >= cap - len) {
        buf[len] = '\0';
        dropped = true;
        return false;
    }
    len += static_cast<size_t>(n);
    return true;
}

bool ReportText::put(const char* text, size_t n) {
    if (!buf || len + n + 1 > cap) return dropped = true, false;
    std::memcpy(buf + len, text, n);
    len += n;
    buf[len] = '\0';
    return true;
}

bool ReportText::put(const char* text) { return put(text ? text : "", text ? std::strlen(text) : 0); }

bool ReportText::hex(const uint8_t* bytes, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    if (!buf || len + 2 * n + 1 > cap) return dropped = true, false;
    for (size_t i = 0; i < n; ++i) {
        buf[len++] = kDigits[bytes[i] >> 4];
        buf[len++] = kDigits[bytes[i] & 15];
    }
    buf[len] = '\0';
    return true;
}

size_t escape_json_text(char* out, size_t size, const char* text, bool keep_controls) {
    if (!out || size == 0) return 0;
    size_t n = 0;
    for (const char* p = text ? text : ""; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // With size 4, abc gives ab: at n = 2 the test is 5 > 4.
        if (n + 3 > size) break; // an escaped character and the zero must fit
        if (c == '"' || c == '\\') {
            out[n++] = '\\';
            out[n++] = static_cast<char>(c);
        } else if (c < 0x20) {
            if (keep_controls) out[n++] = ' ';
        } else {
            out[n++] = static_cast<char>(c);
        }
    }
    out[n] = '\0';
    return n;
}

bool write_whole(int fd, const char* data, size_t len) {
    while (len) {
        const ssize_t n = ::write(fd, data, len);
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 counts as failure too, so the loop can't spin.
        if (n <= 0) return false;
        data += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace psx::debug
