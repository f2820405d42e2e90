// Text built fragment by fragment into a caller's fixed buffer, for the reports a failing process
// writes: nothing allocates, and a fragment that does not fit whole is left out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace psx::debug {

struct ReportText {
    char* buf;
    size_t cap;
    size_t len = 0;
    bool dropped = false; // some fragment did not fit

    ReportText(char* b, size_t c) : buf(b), cap(c) {
        if (buf && cap) buf[0] = '\0';
    }
    // A formatted fragment, kept only when it fits with its terminating zero.
    bool fmt(const char* f, ...) __attribute__((format(printf, 2, 3)));
    bool put(const char* text);
    bool put(const char* text, size_t n);
    // Bytes as two lower-case hex digits each.
    bool hex(const uint8_t* bytes, size_t n);
};

// Copies text with each double quote and backslash escaped; control characters below 0x20
// become a space when keep_controls, else are dropped. Stops before `size` would be
// overrun by the next escaped character. Returns the length.
size_t escape_json_text(char* out, size_t size, const char* text, bool keep_controls);

// Writes all of data to fd with write(2) (safe in a signal handler); false on an error.
bool write_whole(int fd, const char* data, size_t len);

} // namespace psx::debug
