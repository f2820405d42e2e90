/*
 * Builds one command line from an argument list by the Microsoft C runtime's quoting rules. The
 * join runs the quoting function twice per argument, first with a null buffer to measure and then
 * to write, so both passes have to produce the same length.
 */
#include "frontend/session/cmdline_quote.h"

#include <cstdlib>
#include <cstring>

namespace {

// An empty argument needs quotes or it would vanish when split. Backslashes alone need none, being
// special only before a quote.
bool needs_quotes(const char* arg) { return arg[0] == '\0' || std::strpbrk(arg, " \t\n\v\"") != nullptr; }

// Counts every character and stores those that fit below the capacity.
struct Writer {
    char* out;
    size_t cap;
    size_t length = 0;

    void put(char c) {
        if (out && length < cap) out[length] = c;
        ++length;
    }
    void repeat(char c, size_t n) {
        for (size_t i = 0; i < n; ++i) put(c);
    }
};

} // namespace

extern "C" {

size_t psx_win_cmdline_quote(const char* arg, char* out, size_t cap) {
    if (!arg) arg = "";
    Writer w{out, cap};
    if (!needs_quotes(arg)) {
        for (const char* p = arg; *p; ++p) w.put(*p);
    } else {
        w.put('"');
        const char* p = arg;
        while (*p) {
            size_t backslashes = 0;
            while (*p == '\\') {
                ++backslashes;
                ++p;
            }
            if (*p == '\0') {
                // Doubled so that the closing quote stays a quote.
                w.repeat('\\', backslashes * 2);
            } else if (*p == '"') {
                // One backslash before a quote becomes three: two encode the backslash, the third
                // escapes the quote.
                w.repeat('\\', backslashes * 2 + 1);
                w.put('"');
                ++p;
            } else {
                w.repeat('\\', backslashes);
                w.put(*p);
                ++p;
            }
        }
        w.put('"');
    }
    if (out && cap > 0) out[w.length < cap ? w.length : cap - 1] = '\0';
    return w.length;
}

char* psx_win_cmdline_join(int argc, const char* const* argv) {
    if (argc <= 0 || !argv) return static_cast<char*>(std::calloc(1, 1));
    // Each part adds one byte for a separator: "a" and "b" reserve 5 and use 4.
    size_t size = 1;
    for (int i = 0; i < argc; ++i) {
        const size_t part = psx_win_cmdline_quote(argv[i], nullptr, 0) + 1;
        if (size > static_cast<size_t>(-1) - part) return nullptr;
        size += part;
    }
    char* line = static_cast<char*>(std::malloc(size));
    if (!line) return nullptr;
    size_t at = 0;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) line[at++] = ' ';
        // The next separator overwrites this call's terminator.
        at += psx_win_cmdline_quote(argv[i], line + at, size - at);
    }
    line[at] = '\0';
    return line;
}
}
