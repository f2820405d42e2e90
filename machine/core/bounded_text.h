// Appends formatted text to a caller's buffer, never past its end and always terminated;
// the JSON and report producers of the diagnostics write through it.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

namespace psx {

struct BoundedText {
    char* buf;
    size_t size;
    size_t len = 0;
    BoundedText(char* b, size_t n) : buf(b), size(n) {
        if (buf && size) buf[0] = 0;
    }
    size_t left() const { return size > len ? size - len : 0; }
    void put(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        if (!buf || left() <= 1) return;
        va_list ap;
        va_start(ap, fmt);
        const int n = std::vsnprintf(buf + len, left(), fmt, ap);
        va_end(ap);
        if (n > 0) len += (size_t)n < left() ? (size_t)n : left() - 1;
    }
    int done() const { return (int)len; }
};

} // namespace psx
