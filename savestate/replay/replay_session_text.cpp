/*
 * Turns a mask of digest parts into a comma-joined list of names, and picks one value out of
 * newline-separated key=value text. Neither function keeps state between calls.
 */
#include "savestate/replay/replay_session_text.h"

#include <cstring>

namespace psx::savestate {

std::string replay_digest_parts_text(uint32_t mask) {
    static constexpr const char* kNames[] = {"core", "av", "aux", "ext"};
    std::string out;
    for (int bit = 0; bit < 4; ++bit) {
        if (!(mask & (1u << bit))) continue;
        if (!out.empty()) out += ',';
        out += kNames[bit];
    }
    return out.empty() ? "none" : out;
}

void replay_line_value(const char* text, const char* key, char* out, size_t size) {
    if (!out || !size) return;
    out[0] = '\0';
    if (!text || !key) return;
    const size_t key_len = std::strlen(key);
    for (const char* line = text; *line;) {
        const char* end = std::strchr(line, '\n');
        const size_t len = end ? size_t(end - line) : std::strlen(line);
        // The length test keeps line[key_len] inside this line, and the '=' test stops "disc" from
        // matching "disc_id=7". An empty value, as in "disc=", still matches and ends the search.
        if (len > key_len && std::strncmp(line, key, key_len) == 0 && line[key_len] == '=') {
            size_t n = len - key_len - 1;
            if (n > size - 1) n = size - 1;
            std::memcpy(out, line + key_len + 1, n);
            out[n] = '\0';
            return;
        }
        if (!end) break;
        line = end + 1;
    }
}

} // namespace psx::savestate
