/*
 * Gives the bind stores ASCII-style text trimming and lowercasing, and file checks based on stat.
 */
#include "launcher/bindings/keybinds_text.h"

#include <sys/stat.h>

#include <cctype>

namespace oui_keybinds {

std::string_view trim(std::string_view s) {
    // The cast matters: isspace is undefined for negative char values other than EOF.
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool path_exists(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0;
}

std::FILE* open_plain_file(const char* path) {
    struct stat st {};
    // Checking the type before opening turns away directories and pipes, which fopen might accept
    // or block on.
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    return std::fopen(path, "rb");
}

} // namespace oui_keybinds
