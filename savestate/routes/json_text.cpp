/*
 * Turns raw bytes into a quoted JSON literal in one pass, copying what needs no escape.
 */
#include "savestate/routes/json_text.h"

#include <cstdio>

namespace psx::savestate {

std::string json_text(std::string_view text) {
    std::string out = "\"";
    // Unsigned, so UTF-8 bytes from 0x80 up are not negative and miss the control-byte branch.
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(char(c));
        } else if (c < 0x20) {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04x", c);
            out += u;
        } else {
            out.push_back(char(c));
        }
    }
    return out + "\"";
}

} // namespace psx::savestate
