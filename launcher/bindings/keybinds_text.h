// Text helpers and key names shared by the launcher's keyboard bind stores (the PS1 store
// and the generic two-player store). Codes: 0 unbound, 1..511 platform scan codes,
// 513..517 mouse buttons 1 to 5.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace oui_keybinds {

constexpr int32_t kMouseFirst = 513;
constexpr int32_t kMouseLast = 517;
// Bind-file lines are read up to this many characters; the rest of a longer line is
// skipped, never read as a line of its own.
constexpr size_t kLineLimit = 255;

std::string_view trim(std::string_view s);
std::string lower(std::string_view s);

// Calls on_line for each line of f, cut at kLineLimit and without its line end.
template <class F> void for_each_cut_line(std::FILE* f, F&& on_line) {
    std::string line;
    for (;;) {
        line.clear();
        int c;
        while ((c = std::fgetc(f)) != EOF && c != '\n')
            if (line.size() < kLineLimit) line.push_back(static_cast<char>(c));
        if (c == EOF && line.empty()) return;
        on_line(std::string_view(line));
        if (c == EOF) return;
    }
}

// Whether the path names something that exists (any kind of file).
bool path_exists(const char* path);
// The file opened for reading when it is a plain file that can be read, else null.
std::FILE* open_plain_file(const char* path);

} // namespace oui_keybinds

// The PS1 store's key names: the platform's name lookup first, then the store's aliases
// ("enter", "lshift", "mouse1", "lmb", ...); 0 for anything else.
int32_t psx_kb_name_to_scancode(const char* text);
// "None" for 0 or a code without a name, "Mouse1".."Mouse5", else the platform's name.
std::string psx_kb_scancode_to_name(int32_t code);

// The generic store's key names, also used by the NES store: the platform's name lookup,
// then "enter", "tab", "lshift", "backslash", "esc" and the like; 0 for anything else.
int32_t generic_kb_name_to_scancode(const char* text);
// "None" for 0 or a code without a name, else the platform's name.
std::string generic_kb_scancode_to_name(int32_t code);
