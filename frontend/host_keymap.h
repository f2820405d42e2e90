// The host hotkeys ([KeyMap] of config.ini). So far which file was chosen; the hotkeys
// themselves arrive with the keymap's own module.
#pragma once

#include <string>

namespace psx::frontend {

// Loads the hotkeys from config.ini at path, or the built-in ones for a null or empty path.
void host_keymap_load(const char* path);
// The path of the last load; empty for the built-in hotkeys.
const std::string& host_keymap_path();

} // namespace psx::frontend
