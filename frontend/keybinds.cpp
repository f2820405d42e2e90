/*
 * Keeps the path of keybinds.ini, which starts out relative to the working directory until the
 * init call places it in a folder.
 */
#include "frontend/keybinds.h"

#include <sys/stat.h>

#include <string>

namespace psx::frontend {

namespace {
struct KeybindsState {
    std::string path = "keybinds.ini";
};
KeybindsState s_keybinds;

bool is_folder(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// An existing folder "/games" gives "/games/", a file "/games/a.bin" also gives "/games/", and a
// bare "a.bin" gives an empty string, meaning the working directory.
std::string folder_of(const std::string& p) {
    if (p.empty()) return {};
    if (p.back() == '/' || p.back() == '\\') return p;
    if (is_folder(p.c_str())) return p + "/";
    const size_t cut = p.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : p.substr(0, cut + 1);
}
} // namespace

// The pointer is valid only until the next psx_keybinds_init, which replaces the string.
const char* keybinds_ini_path() { return s_keybinds.path.c_str(); }

} // namespace psx::frontend

extern "C" {

int psx_keybinds_init(const char* path) {
    psx::frontend::s_keybinds.path = psx::frontend::folder_of(path ? path : "") + "keybinds.ini";
    return 0;
}

void psx_keybinds_sticks(const uint8_t*, int, uint8_t[4]) {}

} // extern "C"
