// The persistent game options as the debug server shows them: the file and the options
// it keeps, one object.
#include <cstdio>
#include <string>

#include "debug/seams/mods.h"
#include "modrt/mod_runtime.h"

namespace {
// text as a JSON string body: quotes, backslashes and control characters escaped.
std::string escaped(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04X", c);
            out += u;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}
} // namespace

extern "C" int game_options_debug_json(char* buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    const VAVAdadizV4::GameOptionPersistence& p = VAVAdadizV4::game_option_persistence();
    std::string text = "{\"path\":\"" + escaped(p.path) + "\",\"count\":" + std::to_string(p.names.size()) +
                       ",\"options\":[";
    for (size_t i = 0; i < p.names.size(); ++i) {
        char item[96];
        std::snprintf(item, sizeof item, "\",\"address\":\"0x%08X\",\"size\":%u,\"min\":%d,\"max\":%d}",
                      p.addresses[i], static_cast<unsigned>(p.sizes[i]), p.minimums[i], p.maximums[i]);
        text += std::string(i ? "," : "") + "{\"name\":\"" + escaped(p.names[i]) + item;
    }
    text += "]}";
    // A text that does not fit is not cut into broken JSON: the empty object stands instead.
    if (text.size() >= size) text = size > 2 ? "{}" : "";
    std::snprintf(buffer, size, "%s", text.c_str());
    return static_cast<int>(text.size());
}
